// The BAF grammar: whole scripts, and the trigger and action lists of the
// texts inside D files, on the same tables (a pseudo-token that the entry
// functions put in front of the input chooses the start symbol).
// Semantic actions compile as they reduce: each trigger and action is
// checked and built by the compiler (baf.h) at once, and game texts are
// resolved when they are read, so a parse yields finished values.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::baf_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
%expect 0

%param {kemlu::baf_grammar::Lexer& lexer}
%parse-param {kemlu::baf_grammar::Result& result}

%code requires {
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compile/baf.h"
#include "compile/bcs.h"
#include "base/parsing.h"

namespace kemlu::baf_grammar {
/// The grammar's lexer: the BAF lexer over a buffer, after the
/// pseudo-token that chooses the start symbol.
struct Lexer {
  Lexbuf& lexbuf;
  int start_token;
  bool start_sent = false;
};

/// What one parse gave, by start symbol.
struct Result {
  kemlu::script script;
  std::vector<kemlu::trigger> triggers;
  std::vector<kemlu::action> actions;
};
}  // namespace kemlu::baf_grammar
}

%code provides {
namespace kemlu::baf_grammar {
/// A whole script: its blocks in file order.
script baf_file(Lexbuf& lexbuf);
/// A list of triggers (the text of a D trigger).
std::vector<trigger> trigger_list(Lexbuf& lexbuf);
/// A list of actions (the text of a D action).
std::vector<action> action_list(Lexbuf& lexbuf);
}  // namespace kemlu::baf_grammar
}

%code {
#include "compile/baflexer.h"

namespace kemlu::baf_grammar {
// The start pseudo-token first, then the tokens of the text.
parser::symbol_type yylex(Lexer& lexer) {
  if (!lexer.start_sent) {
    lexer.start_sent = true;
    return parser::symbol_type(lexer.start_token, parsing::Location{});
  }
  return baflexer::initial(lexer.lexbuf);
}
}  // namespace kemlu::baf_grammar
}

// END is a keyword of BAF, so the end of input has a name of its own.
%token END_OF_INPUT 0 "end of file"
%token START_SCRIPT START_TRIGGERS START_ACTIONS
%token IF THEN END RESPONSE ANYONE ACTIONOVERRIDE
%token LPAREN "(" RPAREN ")" LBRACKET "[" RBRACKET "]" PERIOD "." COMMA "," NOT "!"
%token <std::string> SYMBOL STRING TILDE_STRING
%token <std::int32_t> INTEGER TRANS_REF

%nterm <kemlu::script> blocks
%nterm <kemlu::cr> block
%nterm <std::vector<kemlu::trigger>> triggers
%nterm <kemlu::trigger> trigger
%nterm <bool> not_opt
%nterm <std::vector<kemlu::response>> responses
%nterm <kemlu::response> response
%nterm <std::vector<kemlu::action>> actions
%nterm <kemlu::action> action override_target
%nterm <std::vector<kemlu::baf::baf_arg>> args arg_list
%nterm <kemlu::baf::baf_arg> arg
%nterm <std::vector<kemlu::baf::bracket_item>> items item_list
%nterm <kemlu::baf::bracket_item> bracket_item
%nterm <std::optional<kemlu::rect>> rect_opt
%nterm <std::string> sound_opt

%%

start: START_SCRIPT blocks { result.script = std::move($2); }
     | START_TRIGGERS triggers { result.triggers = std::move($2); }
     | START_ACTIONS actions { result.actions = std::move($2); }
     ;

blocks: %empty { }
      | blocks block { $$ = std::move($1); $$.push_back(std::move($2)); }
      ;

block: IF triggers THEN responses END { $$ = cr{std::move($2), std::move($4)}; }
     ;

triggers: %empty { }
        | triggers trigger { $$ = std::move($1); $$.push_back(std::move($2)); }
        ;

trigger: not_opt SYMBOL "(" args ")" { $$ = baf::compile_trigger($2, $1, $4); }
       ;

not_opt: %empty { $$ = false; }
       | NOT { $$ = true; }
       ;

responses: %empty { }
         | responses response { $$ = std::move($1); $$.push_back(std::move($2)); }
         ;

response: RESPONSE INTEGER actions { $$ = response{$2, std::move($3)}; }
        ;

actions: %empty { }
       | actions action { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

/* The closing parenthesis of ActionOverride may be left out. */
action: SYMBOL "(" args ")" { $$ = baf::compile_action($1, $3); }
      | ACTIONOVERRIDE "(" arg "," override_target ")" { $$ = baf::override_actor($3, std::move($5)); }
      | ACTIONOVERRIDE "(" arg "," override_target { $$ = baf::override_actor($3, std::move($5)); }
      ;

override_target: SYMBOL "(" args ")" { $$ = baf::compile_action($1, $3); }
               ;

args: %empty { }
    | arg_list { $$ = std::move($1); }
    ;

arg_list: arg { $$.push_back(std::move($1)); }
        | arg_list "," arg { $$ = std::move($1); $$.push_back(std::move($3)); }
        ;

/* A symbol followed by empty parentheses is that symbol applied to
   Myself. */
arg: SYMBOL rect_opt { $$ = baf::baf_arg::with_rect(baf::baf_arg::symbol(std::move($1)), $2); }
   | SYMBOL "(" ")" rect_opt {
       $$ = baf::baf_arg::with_rect(baf::baf_arg::compound(std::move($1), baf::baf_arg::symbol("Myself")), $4);
     }
   | SYMBOL "(" arg ")" rect_opt {
       $$ = baf::baf_arg::with_rect(baf::baf_arg::compound(std::move($1), std::move($3)), $5);
     }
   | INTEGER rect_opt { $$ = baf::baf_arg::with_rect(baf::baf_arg::integer($1), $2); }
   | STRING rect_opt { $$ = baf::baf_arg::with_rect(baf::baf_arg::string(std::move($1)), $2); }
   | "[" items "]" rect_opt { $$ = baf::baf_arg::with_rect(baf::baf_arg::bracket(std::move($2)), $4); }
   | TILDE_STRING sound_opt {
       $$ = baf::game_text(lse{$1, $2, $1, $2}, {parsing::span_of(@1), parsing::span_of(@2), {}, {}});
     }
   | TILDE_STRING sound_opt TILDE_STRING sound_opt {
       $$ = baf::game_text(lse{std::move($1), std::move($2), std::move($3), std::move($4)},
                           {parsing::span_of(@1), parsing::span_of(@2), parsing::span_of(@3), parsing::span_of(@4)});
     }
   | TRANS_REF { $$ = baf::translation_ref($1); }
   ;

items: %empty { }
     | item_list { $$ = std::move($1); }
     ;

item_list: bracket_item { $$.push_back(std::move($1)); }
         | item_list "." bracket_item { $$ = std::move($1); $$.push_back(std::move($3)); }
         ;

bracket_item: INTEGER { $$ = baf::bracket_item::of_int($1); }
    | ANYONE { $$ = baf::bracket_item::of_int(0); }
    | SYMBOL { $$ = baf::bracket_item::of_symbol(std::move($1)); }
    ;

rect_opt: %empty { }
        | "[" INTEGER "." INTEGER "." INTEGER "." INTEGER "]" { $$ = kemlu::rect{$2, $4, $6, $8}; }
        ;

sound_opt: %empty { }
         | "[" SYMBOL "]" { $$ = std::move($2); }
         ;

%%

namespace kemlu::baf_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

namespace {

Result run_parse(Lexbuf& lexbuf, parser::token::token_kind_type start) {
  Lexer lexer{lexbuf, start};
  Result result;
  parser p(lexer, result);
  parsing::run(p);
  return result;
}

}  // namespace

script baf_file(Lexbuf& lexbuf) { return std::move(run_parse(lexbuf, parser::token::TOK_START_SCRIPT).script); }

std::vector<trigger> trigger_list(Lexbuf& lexbuf) {
  return std::move(run_parse(lexbuf, parser::token::TOK_START_TRIGGERS).triggers);
}

std::vector<action> action_list(Lexbuf& lexbuf) {
  return std::move(run_parse(lexbuf, parser::token::TOK_START_ACTIONS).actions);
}

}  // namespace kemlu::baf_grammar
