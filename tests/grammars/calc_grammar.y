// A small expression grammar for the parse driver's tests: sums,
// differences, products and quotients of integer literals, with
// parentheses and unary minus. Dividing by zero fails from the semantic
// action. The other test grammar parses texts with it from inside
// its semantic actions.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::calc_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
%expect 0

%param {kemlu::Lexbuf& lexbuf}
%parse-param {kemlu::calc_grammar::Result& result}

%code requires {
#include "base/parsing.h"

namespace kemlu::calc_grammar {
/// What a parse gives: the value and where the expression lies.
struct Result {
  long long value = 0;
  parsing::Location where;
};
}  // namespace kemlu::calc_grammar
}

%code provides {
namespace kemlu::calc_grammar {
/// The grammar entry: parses the whole buffer as one expression.
Result parse_calc(Lexbuf& lexbuf);
}  // namespace kemlu::calc_grammar
}

%code {
#include <cctype>

namespace kemlu::calc_grammar {
parser::symbol_type yylex(Lexbuf& lexbuf);
}  // namespace kemlu::calc_grammar
}

%token END 0 "end of file"
%token <long long> NUMBER
%token PLUS "+" MINUS "-" TIMES "*" DIVIDE "/" LPAREN "(" RPAREN ")"
%nterm <long long> expr term factor

%%

start: expr { result.value = $1; result.where = @1; }
     ;

expr: expr "+" term { $$ = $1 + $3; }
    | expr "-" term { $$ = $1 - $3; }
    | term
    ;

term: term "*" factor { $$ = $1 * $3; }
    | term "/" factor {
        if ($3 == 0) throw Failure("division by zero");
        $$ = $1 / $3;
      }
    | factor
    ;

factor: NUMBER
      | "-" factor { $$ = -$2; }
      | "(" expr ")" { $$ = $2; }
      ;

%%

namespace kemlu::calc_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

parser::symbol_type yylex(Lexbuf& lb) {
  for (;;) {
    lb.begin_lexeme();
    int c = lb.peek();
    switch (c) {
      case -1: return parser::make_END(parsing::accept_token(lb));
      case ' ': lb.advance(); parsing::str_adj(lb); continue;
      case '\t': lb.advance(); parsing::tab(); continue;
      case '\n': lb.advance(); parsing::newline(); continue;
      case '+': lb.advance(); return parser::make_PLUS(parsing::accept_token(lb));
      case '-': lb.advance(); return parser::make_MINUS(parsing::accept_token(lb));
      case '*': lb.advance(); return parser::make_TIMES(parsing::accept_token(lb));
      case '/': lb.advance(); return parser::make_DIVIDE(parsing::accept_token(lb));
      case '(': lb.advance(); return parser::make_LPAREN(parsing::accept_token(lb));
      case ')': lb.advance(); return parser::make_RPAREN(parsing::accept_token(lb));
      default: break;
    }
    if (c >= '0' && c <= '9') {
      while (std::isalnum(lb.peek()) || lb.peek() == '_') lb.advance();
      parsing::Location loc = parsing::accept_token(lb);
      return parser::make_NUMBER(parsing::my_int_of_string(lb.lexeme()), loc);
    }
    lb.advance();
    parsing::str_adj(lb);
    parsing::lex_error("illegal character");
  }
}

Result parse_calc(Lexbuf& lexbuf) {
  Result result;
  parser p(lexbuf, result);
  parsing::run(p);
  return result;
}

}  // namespace kemlu::calc_grammar
