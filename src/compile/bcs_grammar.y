// The BCS grammar and its lexer: compiled scripts as text, in any of the
// four dialects (the reader tells them apart by what it finds, not by
// the game's style). A trigger may lack its flag, numbers and strings,
// or carry a point (PST); an action may lack its third number (reported,
// then taken as 0) and its strings (taken from the names of its second
// and third objects); an object is 12 numbers (BG1, BG2, IWD1), 13
// (IWD2) or 14 (PST) before its name.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::bcs_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
// One shift/reduce conflict, on STRING after an action's numbers,
// resolved by shifting: an action with one string has it as its first.
%expect 1

%param {kemlu::Lexbuf& lexbuf}
%parse-param {kemlu::script& result}

%code requires {
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compile/bcs.h"
#include "base/parsing.h"

namespace kemlu::bcs_grammar {
/// What follows a trigger's first two numbers, before its object.
struct Trigger_tail {
  std::int32_t flag = 0;
  std::int32_t int2 = 0;
  std::int32_t int3 = 0;
  kemlu::point point;
  std::string str1;
  std::string str2;
};
}  // namespace kemlu::bcs_grammar
}

%code provides {
namespace kemlu::bcs_grammar {
/// The grammar entry: the script of the whole buffer (the empty script
/// for an empty text).
script bcs_file(Lexbuf& lexbuf);
}  // namespace kemlu::bcs_grammar
}

%code {
#include "base/format.h"

namespace kemlu::bcs_grammar {
parser::symbol_type yylex(Lexbuf& lexbuf);

namespace {

// An object from the numbers before its name, the name and the numbers
// after it, in the dialect that the count of numbers before the name
// gives.
object_param make_object(const std::vector<std::int32_t>& n, const rect& r, std::string name,
                         const std::vector<std::int32_t>& after) {
  object_param o;
  switch (n.size()) {
    case 12:
      o.ea = n[0]; o.general = n[1]; o.race = n[2]; o.character_class = n[3]; o.specific = n[4];
      o.gender = n[5]; o.alignment = n[6];
      o.id1 = n[7]; o.id2 = n[8]; o.id3 = n[9]; o.id4 = n[10]; o.id5 = n[11];
      break;
    case 13:
      if (after.size() < 2)
        parsing::parse_error(sprintf("OB list has 13 entries and only %d after its name", after.size()));
      o.ea = n[0]; o.general = n[1]; o.race = n[2]; o.subrace = n[3]; o.specific = n[4];
      o.gender = n[5]; o.alignment = n[6]; o.character_class = n[7];
      o.id1 = n[8]; o.id2 = n[9]; o.id3 = n[10]; o.id4 = n[11]; o.id5 = n[12];
      o.avclass = after[0];
      o.classmask = after[1];
      break;
    case 14:
      o.ea = n[0]; o.faction = n[1]; o.team = n[2]; o.general = n[3]; o.race = n[4];
      o.character_class = n[5]; o.specific = n[6]; o.gender = n[7]; o.alignment = n[8];
      o.id1 = n[9]; o.id2 = n[10]; o.id3 = n[11]; o.id4 = n[12]; o.id5 = n[13];
      break;
    default:
      parsing::parse_error(sprintf("OB list has %d entries", n.size()));
  }
  o.name = std::move(name);
  o.rect = r;
  return o;
}

}  // namespace
}  // namespace kemlu::bcs_grammar
}

%token END 0 "end of file"
%token SC CR CO TR RS RE AC OB
%token LPAREN "(" RPAREN ")" LBRACKET "[" RBRACKET "]" NOT "!" PERIOD "." COMMA ","
%token <std::int32_t> INTEGER
%token <std::string> STRING
%nterm <kemlu::script> script crs
%nterm <kemlu::cr> cr
%nterm <std::vector<kemlu::trigger>> triggers
%nterm <kemlu::trigger> trigger
%nterm <kemlu::bcs_grammar::Trigger_tail> trigger_tail
%nterm <std::vector<kemlu::response>> responses
%nterm <kemlu::response> response
%nterm <std::vector<kemlu::action>> actions
%nterm <kemlu::action> action
%nterm <std::int32_t> int3_opt
%nterm <std::optional<std::string>> string_opt
%nterm <kemlu::object_param> object
%nterm <std::vector<std::int32_t>> integers
%nterm <kemlu::rect> rect_opt

%%

start: script { result = std::move($1); }
     ;

script: %empty { }
      | SC crs SC { $$ = std::move($2); }
      ;

crs: %empty { }
   | crs cr { $$ = std::move($1); $$.push_back(std::move($2)); }
   ;

cr: CR CO triggers CO RS responses RS CR { $$ = cr{std::move($3), std::move($6)}; }
  ;

triggers: %empty { }
        | triggers trigger { $$ = std::move($1); $$.push_back(std::move($2)); }
        ;

trigger: TR INTEGER INTEGER trigger_tail object TR {
           Trigger_tail& t = $4;
           $$ = trigger{$2, t.flag == 1, $3, t.int2, std::move(t.str1), std::move(t.str2), std::move($5), t.point,
                        t.int3};
         }
       ;

trigger_tail: %empty { }
            | INTEGER INTEGER INTEGER STRING STRING {
                $$ = Trigger_tail{$1, $2, $3, {}, std::move($4), std::move($5)};
              }
            | INTEGER INTEGER INTEGER "[" INTEGER "," INTEGER "]" STRING STRING {
                $$ = Trigger_tail{$1, $2, $3, kemlu::point{$5, $7}, std::move($9), std::move($10)};
              }
            ;

responses: %empty { }
         | responses response { $$ = std::move($1); $$.push_back(std::move($2)); }
         ;

response: RE INTEGER actions RE { $$ = response{$2, std::move($3)}; }
        ;

actions: %empty { }
       | actions action { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

action: AC INTEGER object object object INTEGER INTEGER INTEGER INTEGER int3_opt string_opt string_opt AC {
          action a;
          a.id = $2;
          a.actor = std::move($3);
          a.object2 = std::move($4);
          a.object3 = std::move($5);
          a.int1 = $6;
          a.point = kemlu::point{$7, $8};
          a.int2 = $9;
          a.int3 = $10;
          a.str1 = $11 ? std::move(*$11) : a.object2.name;
          a.str2 = $12 ? std::move(*$12) : a.object3.name;
          $$ = std::move(a);
        }
      ;

int3_opt: %empty {
            parsing::report("PARSE", "non-optional ACTION parameter omitted, defaulting to 0");
            $$ = 0;
          }
        | INTEGER { $$ = $1; }
        ;

string_opt: %empty { }
          | STRING { $$ = std::move($1); }
          ;

object: OB integers rect_opt STRING integers OB { $$ = make_object($2, $3, std::move($4), $5); }
      ;

integers: %empty { }
        | integers INTEGER { $$ = std::move($1); $$.push_back($2); }
        ;

rect_opt: %empty { }
        | "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]" { $$ = rect{$2, $4, $6, $8}; }
        ;

%%

namespace kemlu::bcs_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_word_char(int c) { return is_letter(c) || is_digit(c) || c == '#' || c == '-' || c == '.' || c == '_'; }

[[noreturn]] void invalid_character(Lexbuf& lb) {
  const char c = static_cast<char>(lb.peek());
  lb.advance();
  parsing::str_adj(lb);
  parsing::lex_error(sprintf("invalid character [%s]", std::string(1, c)));
}

// A keyword: the eight words of the format, exactly so.
parser::symbol_type word(Lexbuf& lb) {
  while (is_word_char(lb.peek())) lb.advance();
  parsing::Location loc = parsing::accept_token(lb);
  const std::string_view w = lb.lexeme();
  if (w.size() == 2) {
    switch (w[0] << 8 | w[1]) {
      case 'S' << 8 | 'C': return parser::make_SC(loc);
      case 'C' << 8 | 'R': return parser::make_CR(loc);
      case 'C' << 8 | 'O': return parser::make_CO(loc);
      case 'T' << 8 | 'R': return parser::make_TR(loc);
      case 'R' << 8 | 'S': return parser::make_RS(loc);
      case 'R' << 8 | 'E': return parser::make_RE(loc);
      case 'A' << 8 | 'C': return parser::make_AC(loc);
      case 'O' << 8 | 'B': return parser::make_OB(loc);
      default: break;
    }
  }
  parsing::lex_error(sprintf("invalid keyword [%s]", w));
}

parser::symbol_type number(Lexbuf& lb) {
  if (lb.peek() == '-') lb.advance();
  while (is_digit(lb.peek())) lb.advance();
  parsing::Location loc = parsing::accept_token(lb);
  std::optional<std::int32_t> n = parsing::read_int32(lb.lexeme());
  if (!n) parsing::lex_error(sprintf("integer out of range [%s]", lb.lexeme()));
  return parser::make_INTEGER(*n, loc);
}

// A text between two equal delimiters (no escapes, line feeds allowed),
// or an invalid character when the closing one is missing.
parser::symbol_type delimited(Lexbuf& lb, char delimiter) {
  const std::string& text = lb.text();
  const size_t open = lb.pos();
  const size_t close = text.find(delimiter, open + 1);
  if (close == std::string::npos) invalid_character(lb);
  lb.advance(close + 1 - open);
  parsing::Location loc = parsing::accept_token(lb);
  return parser::make_STRING(text.substr(open + 1, close - open - 1), loc);
}

// A text between five tildes on each side.
parser::symbol_type wide_string(Lexbuf& lb) {
  const std::string& text = lb.text();
  const size_t open = lb.pos();
  const size_t close = text.find("~~~~~", open + 5);
  if (close == std::string::npos) {
    lb.advance(text.size() - open);
    parsing::str_adj(lb);
    parsing::lex_error("unterminated ~~~~~ string");
  }
  lb.advance(close + 5 - open);
  parsing::Location loc = parsing::accept_token(lb);
  return parser::make_STRING(text.substr(open + 5, close - open - 5), loc);
}

}  // namespace

parser::symbol_type yylex(Lexbuf& lb) {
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
      case '"':
      case '%':
        return delimited(lb, static_cast<char>(c));
      case '~':
        if (lb.text().compare(lb.pos(), 5, "~~~~~") == 0) return wide_string(lb);
        return delimited(lb, '~');
      case '(': lb.advance(); return parser::make_LPAREN(parsing::accept_token(lb));
      case ')': lb.advance(); return parser::make_RPAREN(parsing::accept_token(lb));
      case '[': lb.advance(); return parser::make_LBRACKET(parsing::accept_token(lb));
      case ']': lb.advance(); return parser::make_RBRACKET(parsing::accept_token(lb));
      case '!': lb.advance(); return parser::make_NOT(parsing::accept_token(lb));
      case '.': lb.advance(); return parser::make_PERIOD(parsing::accept_token(lb));
      case ',': lb.advance(); return parser::make_COMMA(parsing::accept_token(lb));
      default:
        break;
    }
    if (is_letter(c)) return word(lb);
    if (is_digit(c) || (c == '-' && is_digit(lb.peek(1)))) return number(lb);
    invalid_character(lb);
  }
}

script bcs_file(Lexbuf& lexbuf) {
  script result;
  parser p(lexbuf, result);
  parsing::run(p);
  return result;
}

}  // namespace kemlu::bcs_grammar
