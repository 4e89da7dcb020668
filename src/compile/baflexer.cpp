// The BAF lexer. Each call skips blanks and comments and returns the
// longest token at the buffer's position (on equal length the earlier
// rule wins); every character it consumes passes through the position
// bookkeeping of the parse driver.
//
// The NOT sign takes the one character before it along when that
// character could begin no longer token there (a blank, a line feed, a
// comma, a bracket, another "!" ...): " !" and "\n!" are single NOT
// tokens, so a line feed inside one is counted by the walk over the
// token's text like any other.
#include "compile/baflexer.h"

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/format.h"
#include "base/latin1.h"

namespace kemlu::baflexer {

namespace {

using parser = baf_grammar::parser;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '#' || c == '!'; }

// The character at the buffer's position begins no token.
[[noreturn]] void empty_token(Lexbuf& lb) {
  lb.advance();
  parsing::str_adj(lb);
  throw Failure("lexing: empty token");
}

// A word: one of the six keywords in any letter case, or a symbol as
// written.
parser::symbol_type word(Lexbuf& lb) {
  while (is_word_char(lb.peek())) lb.advance();
  const parsing::Location loc = parsing::accept_token(lb);
  const std::string_view w = lb.lexeme();
  switch (w.size()) {
    case 2:
      if (equal_nocase(w, "IF")) return parser::make_IF(loc);
      break;
    case 3:
      if (equal_nocase(w, "END")) return parser::make_END(loc);
      break;
    case 4:
      if (equal_nocase(w, "THEN")) return parser::make_THEN(loc);
      break;
    case 6:
      if (equal_nocase(w, "ANYONE")) return parser::make_ANYONE(loc);
      break;
    case 8:
      if (equal_nocase(w, "RESPONSE")) return parser::make_RESPONSE(loc);
      break;
    case 14:
      if (equal_nocase(w, "ACTIONOVERRIDE")) return parser::make_ACTIONOVERRIDE(loc);
      break;
    default:
      break;
  }
  return parser::make_SYMBOL(std::string(w), loc);
}

std::int32_t int32_of(std::string_view digits_text, std::string_view token) {
  const std::optional<std::int32_t> n = parsing::read_int32(digits_text);
  if (!n) parsing::lex_error(sprintf("integer out of range [%s]", token));
  return *n;
}

// "-"? digits, or "0x" and decimal digits read as hexadecimal (a
// hexadecimal letter is not part of the number).
parser::symbol_type number(Lexbuf& lb) {
  if (lb.peek() == '0' && lb.peek(1) == 'x' && is_digit(lb.peek(2))) {
    lb.advance(2);
  } else if (lb.peek() == '-') {
    lb.advance();
  }
  while (is_digit(lb.peek())) lb.advance();
  const parsing::Location loc = parsing::accept_token(lb);
  return parser::make_INTEGER(int32_of(lb.lexeme(), lb.lexeme()), loc);
}

// "#" then a letter, '_', '-' or '!' and word characters: a symbol; "#",
// blanks and digits: a number (the form of response weights).
parser::symbol_type hash(Lexbuf& lb) {
  const int next = lb.peek(1);
  if (is_letter(next) || next == '_' || next == '-' || next == '!') {
    lb.advance(2);
    while (is_word_char(lb.peek())) lb.advance();
    const parsing::Location loc = parsing::accept_token(lb);
    return parser::make_SYMBOL(std::string(lb.lexeme()), loc);
  }
  size_t k = 1;
  while (lb.peek(k) == ' ' || lb.peek(k) == '\t') ++k;
  if (!is_digit(lb.peek(k))) empty_token(lb);
  const size_t first_digit = k;
  while (is_digit(lb.peek(k))) ++k;
  lb.advance(k);
  const parsing::Location loc = parsing::accept_token(lb);
  return parser::make_INTEGER(int32_of(lb.lexeme().substr(first_digit), lb.lexeme()), loc);
}

// "@" and digits.
parser::symbol_type trans_ref(Lexbuf& lb) {
  size_t k = 1;
  while (is_digit(lb.peek(k))) ++k;
  lb.advance(k);
  const parsing::Location loc = parsing::accept_token(lb);
  return parser::make_TRANS_REF(int32_of(lb.lexeme().substr(1), lb.lexeme()), loc);
}

// A text between two equal delimiters (no escapes, line feeds allowed);
// without its closing delimiter the opening one begins no token.
parser::symbol_type delimited(Lexbuf& lb, char delimiter, bool tilde_kind) {
  const std::string& text = lb.text();
  const size_t open = lb.pos();
  const size_t close = text.find(delimiter, open + 1);
  if (close == std::string::npos) empty_token(lb);
  lb.advance(close + 1 - open);
  const parsing::Location loc = parsing::accept_token(lb);
  std::string value = text.substr(open + 1, close - open - 1);
  return tilde_kind ? parser::make_TILDE_STRING(std::move(value), loc) : parser::make_STRING(std::move(value), loc);
}

// A text between five delimiters on each side: five tildes make a text,
// five double quotes a symbol.
parser::symbol_type wide(Lexbuf& lb, std::string_view five, bool symbol) {
  const std::string& text = lb.text();
  const size_t open = lb.pos();
  const size_t close = text.find(five, open + 5);
  if (close == std::string::npos) {
    lb.advance(text.size() - open);
    parsing::str_adj(lb);
    parsing::lex_error("unterminated ~~~~~ string");
  }
  lb.advance(close + 5 - open);
  const parsing::Location loc = parsing::accept_token(lb);
  std::string value = text.substr(open + 5, close - open - 5);
  return symbol ? parser::make_SYMBOL(std::move(value), loc) : parser::make_STRING(std::move(value), loc);
}

// Whether the character at the buffer's position, followed by "!", is
// taken into a NOT token: it must not begin a word, number or
// parenthesis, and a quote, tilde or percent sign must not open a text
// that is closed later (that text would be the longer match).
bool not_takes(const Lexbuf& lb, int c) {
  if (lb.peek(1) != '!') return false;
  if (is_letter(c) || is_digit(c) || c == '_' || c == '-' || c == '#' || c == '(' || c == ')') return false;
  if (c == '"' || c == '~' || c == '%') return lb.text().find(static_cast<char>(c), lb.pos() + 2) == std::string::npos;
  return true;
}

constexpr std::string_view five_quotes = "\"\"\"\"\"";
constexpr std::string_view five_tildes = "~~~~~";

bool at(const Lexbuf& lb, std::string_view s) { return lb.text().compare(lb.pos(), s.size(), s) == 0; }

}  // namespace

parser::symbol_type initial(Lexbuf& lb) {
  for (;;) {
    lb.begin_lexeme();
    const int c = lb.peek();
    if (c == -1) return parser::make_END_OF_INPUT(parsing::accept_token(lb));
    if (not_takes(lb, c)) {
      lb.advance(2);
      return parser::make_NOT(parsing::accept_token(lb));
    }
    switch (c) {
      case ' ':
      case '\f':
      case '\r':
        // A run of blanks at once, short of one that a NOT takes along.
        do {
          lb.advance();
        } while ((lb.peek() == ' ' || lb.peek() == '\f' || lb.peek() == '\r') && lb.peek(1) != '!');
        parsing::str_adj(lb);
        continue;
      case '\t':
      case '\n':
      case '/':
        if (parsing::skip_layout(lb)) continue;
        empty_token(lb);
      case '(': lb.advance(); return parser::make_LPAREN(parsing::accept_token(lb));
      case ')': lb.advance(); return parser::make_RPAREN(parsing::accept_token(lb));
      case '[': lb.advance(); return parser::make_LBRACKET(parsing::accept_token(lb));
      case ']': lb.advance(); return parser::make_RBRACKET(parsing::accept_token(lb));
      case '.': lb.advance(); return parser::make_PERIOD(parsing::accept_token(lb));
      case ',': lb.advance(); return parser::make_COMMA(parsing::accept_token(lb));
      case '!': lb.advance(); return parser::make_NOT(parsing::accept_token(lb));
      case '#': return hash(lb);
      case '@':
        if (is_digit(lb.peek(1))) return trans_ref(lb);
        empty_token(lb);
      case '"':
        if (at(lb, five_quotes)) return wide(lb, five_quotes, true);
        return delimited(lb, '"', false);
      case '~':
        if (at(lb, five_tildes)) return wide(lb, five_tildes, false);
        return delimited(lb, '~', true);
      case '%': return delimited(lb, '%', true);
      default:
        break;
    }
    if (is_letter(c) || c == '_') return word(lb);
    if (is_digit(c) || (c == '-' && is_digit(lb.peek(1)))) return number(lb);
    empty_token(lb);
  }
}

}  // namespace kemlu::baflexer
