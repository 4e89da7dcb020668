// The IDS grammar and its two lexers. A file is an optional leading
// symbol (ignored), then entries: a number, the symbol (consecutive
// symbol tokens joined with nothing between them) and, in TRIGGER.IDS
// and ACTION.IDS, the formal arguments in parentheses, each
// "KIND:Name*IdsFile" with the star, the IDS file name and the comma
// optional. The lexers differ only in the characters a symbol may hold.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::ids_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
// Three shift/reduce conflicts, all on STRING inside a formal, all
// resolved by shifting: a symbol after the name continues the name (it
// never starts an IDS file name without a star), and a symbol after the
// IDS file name continues it (it never starts the next formal without a
// comma).
%expect 3

%param {kemlu::ids_grammar::Lexer& lexer}
%parse-param {std::vector<kemlu::ids>& result}

%code requires {
#include <cstdint>
#include <string>
#include <vector>

#include "compile/ids.h"
#include "base/parsing.h"

namespace kemlu::ids_grammar {
/// The lexer of one parse: the buffer and the variant that reads it.
struct Lexer {
  Lexbuf& lexbuf;
  ids_lexer variant;
};
}  // namespace kemlu::ids_grammar
}

%code provides {
namespace kemlu::ids_grammar {
/// The grammar entry: the entries of the whole buffer, in file order.
std::vector<ids> ids_file(Lexbuf& lexbuf, ids_lexer variant);
}  // namespace kemlu::ids_grammar
}

%code {
#include "base/format.h"

namespace kemlu::ids_grammar {
parser::symbol_type yylex(Lexer& lexer);
}  // namespace kemlu::ids_grammar
}

%token END 0 "end of file"
%token LPAREN "(" RPAREN ")" STAR "*" COMMA "," COLON ":"
%token <std::string> STRING
%token <std::int32_t> INTEGER
%nterm <std::vector<kemlu::ids>> file entries
%nterm <kemlu::ids> entry
%nterm <std::string> words
%nterm <std::vector<kemlu::formal_arg>> formals_opt formals
%nterm <kemlu::formal_arg> formal
%nterm <kemlu::arg_kind> kind

%%

start: file { result = std::move($1); }
     ;

file: entries { $$ = std::move($1); }
    | STRING entries { $$ = std::move($2); }
    ;

entries: %empty { }
       | entries entry { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

entry: INTEGER words formals_opt { $$ = ids{$1, std::move($2), std::move($3)}; }
     ;

words: %empty { }
     | STRING words { $$ = std::move($1); $$ += $2; }
     ;

formals_opt: %empty { }
           | "(" formals ")" { $$ = std::move($2); }
           ;

formals: %empty { }
       | formals formal { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

formal: kind ":" words star_opt words comma_opt { $$ = formal_arg{$1, std::move($3), std::move($5)}; }
      ;

star_opt: %empty | "*" ;

comma_opt: %empty | "," ;

kind: STRING {
        if ($1 == "O") $$ = arg_kind::O;
        else if ($1 == "A") $$ = arg_kind::A;
        else if ($1 == "P") $$ = arg_kind::P;
        else if ($1 == "S") $$ = arg_kind::S;
        else if ($1 == "I") $$ = arg_kind::I;
        else parsing::parse_error(sprintf("unknown argument type [%s]", $1));
      }
    | INTEGER { $$ = arg_kind::O; }
    ;

%%

namespace kemlu::ids_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool starts_symbol(int c) { return c == '#' || c == '_' || is_letter(c); }

bool continues_symbol(ids_lexer variant, int c) {
  switch (c) {
    case ' ': case '!': case '#': case '\'': case '-': case '.': case '/': case '_':
      return true;
    case '(': case ')': case ',': case '?':
      return variant == ids_lexer::Idslexer2;
    default:
      return is_digit(c) || is_letter(c);
  }
}

[[noreturn]] void invalid_character(Lexbuf& lb) {
  const char c = static_cast<char>(lb.peek());
  lb.advance();
  parsing::str_adj(lb);
  parsing::lex_error(sprintf("invalid character [%s]", std::string(1, c)));
}

// A symbol whose first character is at the buffer's position: the run of
// continuation characters after it, without its trailing spaces.
parser::symbol_type symbol(Lexer& lx) {
  Lexbuf& lb = lx.lexbuf;
  lb.advance();
  while (lb.peek() != -1 && continues_symbol(lx.variant, lb.peek())) lb.advance();
  parsing::Location loc = parsing::accept_token(lb);
  std::string_view text = lb.lexeme();
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return parser::make_STRING(std::string(text), loc);
}

// A number at the buffer's position: "0x" and hexadecimal digits, or an
// optional minus and decimal digits. Its value must fit in 32 bits.
parser::symbol_type number(Lexbuf& lb) {
  if (lb.peek() == '0' && lb.peek(1) == 'x' && is_hex_digit(lb.peek(2))) {
    lb.advance(2);
    while (is_hex_digit(lb.peek())) lb.advance();
  } else {
    if (lb.peek() == '-') lb.advance();
    while (is_digit(lb.peek())) lb.advance();
  }
  parsing::Location loc = parsing::accept_token(lb);
  std::optional<std::int32_t> n = parsing::read_int32(lb.lexeme());
  if (!n) parsing::lex_error(sprintf("integer out of range [%s]", lb.lexeme()));
  return parser::make_INTEGER(*n, loc);
}

}  // namespace

parser::symbol_type yylex(Lexer& lx) {
  Lexbuf& lb = lx.lexbuf;
  for (;;) {
    lb.begin_lexeme();
    const int c = lb.peek();
    switch (c) {
      case -1: return parser::make_END(parsing::accept_token(lb));
      case ' ':
      case '\f':
      case '\r':
        lb.advance();
        parsing::str_adj(lb);
        continue;
      case '\t':
      case '\n':
      case '/':
        if (parsing::skip_layout(lb)) continue;
        invalid_character(lb);
      case '(':
        if (lx.variant == ids_lexer::Idslexer2 && lb.peek(1) != -1 && continues_symbol(lx.variant, lb.peek(1)))
          return symbol(lx);
        lb.advance();
        return parser::make_LPAREN(parsing::accept_token(lb));
      case '*':
        if (lx.variant == ids_lexer::Idslexer2 && lb.peek(1) != -1 && continues_symbol(lx.variant, lb.peek(1)))
          return symbol(lx);
        lb.advance();
        return parser::make_STAR(parsing::accept_token(lb));
      case ')':
        lb.advance();
        return parser::make_RPAREN(parsing::accept_token(lb));
      case ',':
        lb.advance();
        return parser::make_COMMA(parsing::accept_token(lb));
      case ':':
        lb.advance();
        return parser::make_COLON(parsing::accept_token(lb));
      default:
        break;
    }
    if (starts_symbol(c)) return symbol(lx);
    if (is_digit(c) || (c == '-' && is_digit(lb.peek(1)))) return number(lb);
    invalid_character(lb);
  }
}

std::vector<ids> ids_file(Lexbuf& lexbuf, ids_lexer variant) {
  std::vector<ids> result;
  Lexer lexer{lexbuf, variant};
  parser p(lexer, result);
  parsing::run(p);
  return result;
}

}  // namespace kemlu::ids_grammar
