// A small list grammar for the parse driver's tests: items NAME = VALUE;
// where a value is a number, a ~text~ that the expression grammar parses,
// or a {text} that this grammar parses again (its value is the sum of
// the inner items). Both nested parses start from semantic actions while
// the outer parse runs.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::items_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
%expect 0

%param {kemlu::Lexbuf& lexbuf}
%parse-param {std::vector<kemlu::items_grammar::Item>& result}

%code requires {
#include <string>
#include <vector>

#include "base/parsing.h"

namespace kemlu::items_grammar {
/// One item: its name, its value, where the item lies and, for a nested
/// text, what the nested parse reported as its own location.
struct Item {
  std::string name;
  long long value = 0;
  parsing::Location where;
  parsing::Location inner;
};
}  // namespace kemlu::items_grammar
}

%code provides {
namespace kemlu::items_grammar {
/// The grammar entry: the items of the whole buffer, in order.
std::vector<Item> parse_items(Lexbuf& lexbuf);
}  // namespace kemlu::items_grammar
}

%code {
#include <cctype>

#include "calc_grammar.tab.hpp"

namespace kemlu::items_grammar {
parser::symbol_type yylex(Lexbuf& lexbuf);

namespace {
// The value and location of a nested text parsed with a grammar entry
// while this parse runs.
template <class Entry>
auto parse_inside(const std::string& text, Entry&& entry) {
  auto lb = parsing::lex_init_from_internal_string(parsing::the_context().file, text);
  auto r = entry(*lb);
  parsing::pop_context();
  return r;
}
}  // namespace
}  // namespace kemlu::items_grammar
}

%token END 0 "end of file"
%token <std::string> NAME CALC_TEXT ITEMS_TEXT
%token <long long> NUMBER
%token EQUALS "=" SEMI ";"
%nterm <std::vector<kemlu::items_grammar::Item>> items
%nterm <kemlu::items_grammar::Item> item value

%%

start: items { result = std::move($1); }
     ;

items: %empty { }
     | items item { $$ = std::move($1); $$.push_back(std::move($2)); }
     ;

item: NAME "=" value ";" { $$ = std::move($3); $$.name = std::move($1); $$.where = @$; }
    ;

value: NUMBER { $$.value = $1; }
     | CALC_TEXT {
         auto r = parse_inside($1, calc_grammar::parse_calc);
         $$.value = r.value;
         $$.inner = r.where;
       }
     | ITEMS_TEXT {
         auto inner = parse_inside($1, parse_items);
         for (const Item& i : inner) $$.value += i.value;
         if (!inner.empty()) $$.inner = {inner.front().where.begin, inner.back().where.end};
       }
     ;

%%

namespace kemlu::items_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

namespace {
[[noreturn]] void illegal(Lexbuf& lb) {
  parsing::str_adj(lb);
  parsing::lex_error("illegal character");
}
}  // namespace

parser::symbol_type yylex(Lexbuf& lb) {
  for (;;) {
    lb.begin_lexeme();
    int c = lb.peek();
    switch (c) {
      case -1: return parser::make_END(parsing::accept_token(lb));
      case ' ': lb.advance(); parsing::str_adj(lb); continue;
      case '\t': lb.advance(); parsing::tab(); continue;
      case '\n': lb.advance(); parsing::newline(); continue;
      case '=': lb.advance(); return parser::make_EQUALS(parsing::accept_token(lb));
      case ';': lb.advance(); return parser::make_SEMI(parsing::accept_token(lb));
      case '~': {
        lb.advance();
        while (lb.peek() != '~') {
          if (lb.peek() == -1) illegal(lb);
          lb.advance();
        }
        lb.advance();
        parsing::Location loc = parsing::accept_token(lb);
        std::string_view t = lb.lexeme();
        return parser::make_CALC_TEXT(std::string(t.substr(1, t.size() - 2)), loc);
      }
      case '{': {
        lb.advance();
        for (int depth = 1; depth > 0;) {
          int d = lb.peek();
          if (d == -1) illegal(lb);
          lb.advance();
          depth += d == '{' ? 1 : d == '}' ? -1 : 0;
        }
        parsing::Location loc = parsing::accept_token(lb);
        std::string_view t = lb.lexeme();
        return parser::make_ITEMS_TEXT(std::string(t.substr(1, t.size() - 2)), loc);
      }
      default: break;
    }
    if (std::isdigit(c)) {
      while (std::isalnum(lb.peek()) || lb.peek() == '_') lb.advance();
      parsing::Location loc = parsing::accept_token(lb);
      return parser::make_NUMBER(parsing::my_int_of_string(lb.lexeme()), loc);
    }
    if (std::isalpha(c) || c == '_') {
      while (std::isalnum(lb.peek()) || lb.peek() == '_') lb.advance();
      parsing::Location loc = parsing::accept_token(lb);
      return parser::make_NAME(std::string(lb.lexeme()), loc);
    }
    lb.advance();
    illegal(lb);
  }
}

std::vector<Item> parse_items(Lexbuf& lexbuf) {
  std::vector<Item> result;
  parser p(lexbuf, result);
  parsing::run(p);
  return result;
}

}  // namespace kemlu::items_grammar
