// The D lexer. Each call skips blanks and comments and returns the
// longest token at the buffer's position (on equal length the earlier
// rule wins); every character it consumes passes through the position
// bookkeeping of the parse driver.
#include "compile/dlexer.h"

#include <string_view>
#include <unordered_map>

#include "base/format.h"

namespace kemlu::dlexer {

namespace {

using parser = d_grammar::parser;
using token = parser::token;

// Words that are keywords, written exactly so (case matters), with their
// aliases.
const std::unordered_map<std::string_view, token::token_kind_type>& keywords() {
  // The table is built on the first call and shared by later ones. Its keys are views of string
  // literals, which live as long as the program; a key made from a temporary string would dangle.
  static const std::unordered_map<std::string_view, token::token_kind_type> table = [] {
    std::unordered_map<std::string_view, token::token_kind_type> t(211);
    // Several spellings can give one token: CHAIN and CHAIN3 both give TOK_CHAIN3, and EXTEND
    // gives TOK_EXTEND_BOTTOM, so the token kind does not tell an alias from the full word.
    const std::pair<std::string_view, token::token_kind_type> entries[] = {
        {"ADD_STATE_TRIGGER", token::TOK_ADD_STATE_TRIGGER},
        {"ADD_TRANS_ACTION", token::TOK_ADD_TRANS_ACTION},
        {"ADD_TRANS_TRIGGER", token::TOK_ADD_TRANS_TRIGGER},
        {"ALTER_TRANS", token::TOK_ALTER_TRANS},
        {"APPEND", token::TOK_APPEND},
        {"APPENDI", token::TOK_APPENDI},
        {"APPEND_EARLY", token::TOK_APPEND_EARLY},
        {"A_S_T", token::TOK_ADD_STATE_TRIGGER},
        {"A_T_T", token::TOK_ADD_TRANS_TRIGGER},
        {"BEGIN", token::TOK_BEGIN},
        {"BRANCH", token::TOK_BRANCH},
        {"CHAIN", token::TOK_CHAIN3},
        {"CHAIN2", token::TOK_CHAIN2},
        {"CHAIN3", token::TOK_CHAIN3},
        {"COPY_TRANS", token::TOK_COPY_TRANS},
        {"COPY_TRANS_LATE", token::TOK_COPY_TRANS_LATE},
        {"DO", token::TOK_DO},
        {"END", token::TOK_END},
        {"EXTEND", token::TOK_EXTEND_BOTTOM},
        {"EXTEND_BOTTOM", token::TOK_EXTEND_BOTTOM},
        {"EXTEND_BOTTOM_REGEXP", token::TOK_EXTEND_BOTTOM_REGEXP},
        {"EXTEND_TOP", token::TOK_EXTEND_TOP},
        {"EXTEND_TOP_REGEXP", token::TOK_EXTEND_TOP_REGEXP},
        {"EXTERN", token::TOK_EXTERN},
        {"EXIT", token::TOK_EXIT},
        {"FLAGS", token::TOK_FLAGS},
        {"GOTO", token::TOK_GOTO},
        {"IF", token::TOK_IF},
        {"IF_FILE_EXISTS", token::TOK_IF_FILE_EXISTS},
        {"INTERJECT", token::TOK_INTERJECT},
        {"INTERJECT_COPY_TRANS", token::TOK_INTERJECT_COPY_TRANS},
        {"INTERJECT_COPY_TRANS2", token::TOK_INTERJECT_COPY_TRANS2},
        {"INTERJECT_COPY_TRANS3", token::TOK_INTERJECT_COPY_TRANS3},
        {"INTERJECT_COPY_TRANS4", token::TOK_INTERJECT_COPY_TRANS4},
        {"I_C_T", token::TOK_INTERJECT_COPY_TRANS},
        {"I_C_T2", token::TOK_INTERJECT_COPY_TRANS2},
        {"I_C_T3", token::TOK_INTERJECT_COPY_TRANS3},
        {"I_C_T4", token::TOK_INTERJECT_COPY_TRANS4},
        {"JOURNAL", token::TOK_JOURNAL},
        {"REPLACE", token::TOK_REPLACE},
        {"REPLACE_ACTION_TEXT", token::TOK_REPLACE_ACTION_TEXT},
        {"REPLACE_ACTION_TEXT_PROCESS", token::TOK_REPLACE_ACTION_TEXT_PROCESS},
        {"REPLACE_ACTION_TEXT_PROCESS_REGEXP", token::TOK_REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"REPLACE_ACTION_TEXT_REGEXP", token::TOK_REPLACE_ACTION_TEXT_REGEXP},
        {"REPLACE_SAY", token::TOK_REPLACE_SAY},
        {"REPLACE_STATE_TRIGGER", token::TOK_REPLACE_STATE_TRIGGER},
        {"REPLACE_TRIGGER_TEXT", token::TOK_REPLACE_TRIGGER_TEXT},
        {"REPLACE_TRIGGER_TEXT_REGEXP", token::TOK_REPLACE_TRIGGER_TEXT_REGEXP},
        {"REPLACE_TRANS_ACTION", token::TOK_REPLACE_TRANS_ACTION},
        {"REPLACE_TRANS_TRIGGER", token::TOK_REPLACE_TRANS_TRIGGER},
        {"REPLY", token::TOK_REPLY},
        {"R_A_T", token::TOK_REPLACE_ACTION_TEXT},
        {"R_A_T_P_R", token::TOK_REPLACE_ACTION_TEXT_PROCESS_REGEXP},
        {"R_S_T", token::TOK_REPLACE_STATE_TRIGGER},
        {"R_T_T", token::TOK_REPLACE_TRIGGER_TEXT},
        {"SAY", token::TOK_SAY},
        {"SET_WEIGHT", token::TOK_SET_WEIGHT},
        {"SOLVED_JOURNAL", token::TOK_SOLVED_JOURNAL},
        {"THEN", token::TOK_THEN},
        {"UNSOLVED_JOURNAL", token::TOK_UNSOLVED_JOURNAL},
        {"WEIGHT", token::TOK_WEIGHT},
    };
    // emplace keeps the first entry of a repeated word, so a second line for the same word would
    // have no effect.
    for (const auto& [word, kind] : entries) t.emplace(word, kind);
    return t;
  }();
  return table;
}

// The argument is an int because peek gives -1 at the end of the input. That value fails all three
// tests here, which is what ends the scanning loops at the end of the text.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Digits may start a word, so a bare 12 comes out as a STRING token and not as a number token.
bool is_word_start(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'; }
// The characters #, - and . may stand inside a word but not start one: a#1-b.c is a single word,
// while #1 is a reference.
bool is_word_char(int c) { return is_word_start(c) || c == '#' || c == '-' || c == '.'; }

// The character at the buffer's position is one no rule reads.
[[noreturn]] void invalid_character(Lexbuf& lb) {
  // The character is read before the advance moves past it. Callers come here with the position
  // still at the start of the lexeme, so an unclosed text is reported by its opening delimiter.
  const char c = static_cast<char>(lb.peek());
  lb.advance();
  parsing::str_adj(lb);
  parsing::lex_error(sprintf("invalid character [%s]", std::string(1, c)));
}

// A text between two equal delimiters, or an invalid character when the
// closing one is missing.
parser::symbol_type delimited(Lexbuf& lb, char delimiter) {
  const std::string& text = lb.text();
  const size_t open = lb.pos();
  // The first equal delimiter closes the text; there is no escape for it, and line ends in between
  // become part of the text.
  const size_t close = text.find(delimiter, open + 1);
  if (close == std::string::npos) invalid_character(lb);
  // Both positions count from the start of the buffer, so they stay good after the advance. For
  // "ab" opening at 10, close is 13: 4 characters are consumed, and the 2 from position 11 form
  // the token.
  lb.advance(close + 1 - open);
  parsing::Location loc = parsing::accept_token(lb);
  return parser::make_STRING(text.substr(open + 1, close - open - 1), loc);
}

// #n, !n or @n: the reference's value, or an invalid character when no
// digit follows.
parser::symbol_type reference(Lexbuf& lb) {
  const int sigil = lb.peek();
  // k is the length of the lexeme so far, sigil included. For #-12 it becomes 2 after the minus
  // sign and 4 after the digits. Nothing is consumed until a digit is seen, so a failure reports
  // the sigil.
  size_t k = 1;
  if (lb.peek(k) == '-') ++k;
  if (!is_digit(lb.peek(k))) invalid_character(lb);
  while (is_digit(lb.peek(k))) ++k;
  lb.advance(k);
  parsing::Location loc = parsing::accept_token(lb);
  // The lexeme is complete after the advance; without its first character it is the number with
  // its optional minus sign.
  const int value = static_cast<int>(parsing::my_int_of_string(lb.lexeme().substr(1)));
  switch (sigil) {
    case '#': return parser::make_STRING_REF(value, loc);
    case '!': return parser::make_FORCED_STRING_REF(value, loc);
    // The caller passes on just three sigils, so what is left here is @.
    default: return parser::make_TRANS_REF(value, loc);
  }
}

}  // namespace

parser::symbol_type initial(Lexbuf& lb) {
  for (;;) {
    // Starting the lexeme afresh in each round keeps skipped blanks and comments out of the next
    // token's text.
    lb.begin_lexeme();
    const int c = lb.peek();
    switch (c) {
      case -1: return parser::make_END_OF_INPUT(parsing::accept_token(lb));
      case ' ':
      case '\f':
      case '\r':
        lb.advance();
        parsing::str_adj(lb);
        continue;
      case '\t':
      case '\n':
      case '/':
        // When skip_layout reports false the character is an error. invalid_character does not
        // return, so control cannot run on into the next case.
        if (parsing::skip_layout(lb)) continue;
        invalid_character(lb);
      case '=':
        // The longer token is tried first; otherwise == would come out as two EQUALS tokens.
        if (lb.peek(1) == '=') {
          lb.advance(2);
          return parser::make_EQUALSEQUALS(parsing::accept_token(lb));
        }
        lb.advance();
        return parser::make_EQUALS(parsing::accept_token(lb));
      case '+':
        lb.advance();
        return parser::make_PLUS(parsing::accept_token(lb));
      case '^':
        lb.advance();
        return parser::make_STRING_CONCAT(parsing::accept_token(lb));
      case '[': {
        const std::string& text = lb.text();
        const size_t open = lb.pos();
        // The first closing bracket ends the token, so brackets do not nest.
        const size_t close = text.find(']', open + 1);
        if (close == std::string::npos) invalid_character(lb);
        lb.advance(close + 1 - open);
        parsing::Location loc = parsing::accept_token(lb);
        return parser::make_SOUND(text.substr(open + 1, close - open - 1), loc);
      }
      case '"': return delimited(lb, '"');
      case '%': return delimited(lb, '%');
      case '~': {
        // Five tildes are tested first, since the opening ~~ would otherwise be read as an empty
        // text. The long form may hold single tildes: ~~~~~a~b~~~~~ gives a~b. With fewer than
        // five characters left, compare finds a difference and the short form applies.
        if (lb.text().compare(lb.pos(), 5, "~~~~~") != 0) return delimited(lb, '~');
        const std::string& text = lb.text();
        const size_t open = lb.pos();
        const size_t close = text.find("~~~~~", open + 5);
        if (close == std::string::npos) {
          // The rest of the buffer is consumed before the failure, which moves the position to the
          // end of the text. There is no falling back to the single-tilde form.
          lb.advance(text.size() - open);
          parsing::str_adj(lb);
          parsing::lex_error("unterminated ~~~~~ string");
        }
        lb.advance(close + 5 - open);
        parsing::Location loc = parsing::accept_token(lb);
        return parser::make_STRING(text.substr(open + 5, close - open - 5), loc);
      }
      case '#':
      case '!':
      case '@': return reference(lb);
      default: break;
    }
    // Characters without a case of their own arrive here, and those that cannot start a word are
    // refused.
    if (!is_word_start(c)) invalid_character(lb);
    size_t k = 1;
    while (is_word_char(lb.peek(k))) ++k;
    lb.advance(k);
    parsing::Location loc = parsing::accept_token(lb);
    const std::string_view word = lb.lexeme();
    const auto& kw = keywords();
    // The lookup waits for the whole word, so APPEND_EARLY is not taken for APPEND, and both do
    // and DO.x are ordinary STRING tokens.
    if (auto it = kw.find(word); it != kw.end()) return parser::symbol_type(it->second, loc);
    // The word is a view, so the token is given a string of its own.
    return parser::make_STRING(std::string(word), loc);
  }
}

}  // namespace kemlu::dlexer
