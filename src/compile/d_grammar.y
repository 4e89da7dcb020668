// The D grammar, with the grammars of TRA files and of the installed-mods
// log on the same tables. A pseudo-token that the entry functions put in
// front of the input chooses the start symbol. Semantic actions do their
// work at once: trigger and action texts are checked, @n resolved, !n
// stored and multi-text states and CHAIN2 forms expanded while the file
// is read.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::d_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%locations
%expect 0

%param {kemlu::d_grammar::Lexer& lexer}
%parse-param {kemlu::d_grammar::Result& result}

%code requires {
#include "compile/d_grammar_internal.h"
}

%code provides {
namespace kemlu::d_grammar {
/// A D file's actions in source order, then the CHAIN2 and APPENDI
/// actions made inside state lists, newest first.
std::vector<d_action> d_file(Lexbuf& lexbuf);
/// A TRA file's (number, text) entries in file order.
std::vector<std::pair<int, tlk_string>> tra_file(Lexbuf& lexbuf);
/// The installed-mods log's entries in file order (TP2 name as written,
/// status Installed). A word after an entry's two numbers is its comment
/// unless two numbers follow that word too: then it begins the next entry.
std::vector<log_entry> log_file(Lexbuf& lexbuf);
}  // namespace kemlu::d_grammar
}

%code {
#include "compile/dlexer.h"

namespace kemlu::d_grammar {
// The start pseudo-token first, then the tokens of the text.
parser::symbol_type yylex(Lexer& lexer) {
  if (!lexer.start_sent) {
    lexer.start_sent = true;
    return parser::symbol_type(lexer.start_token, parsing::Location{});
  }
  return dlexer::initial(lexer.lexbuf);
}
}  // namespace kemlu::d_grammar
}

// END is a keyword of D, so the end of input has a name of its own.
%token END_OF_INPUT 0 "end of file"
%token START_D START_TRA START_LOG
%token ADD_STATE_TRIGGER ADD_TRANS_TRIGGER ADD_TRANS_ACTION ALTER_TRANS APPEND APPEND_EARLY APPENDI
%token BEGIN BRANCH CHAIN2 CHAIN3 COPY_TRANS COPY_TRANS_LATE DO END
%token EQUALS "=" EQUALSEQUALS "=="
%token EXIT EXTEND_BOTTOM EXTEND_BOTTOM_REGEXP EXTEND_TOP EXTEND_TOP_REGEXP EXTERN FLAGS GOTO IF
%token IF_FILE_EXISTS INTERJECT INTERJECT_COPY_TRANS INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS3
%token INTERJECT_COPY_TRANS4 JOURNAL SOLVED_JOURNAL UNSOLVED_JOURNAL
%token PLUS "+"
%token REPLACE REPLACE_ACTION_TEXT REPLACE_ACTION_TEXT_PROCESS REPLACE_ACTION_TEXT_REGEXP
%token REPLACE_ACTION_TEXT_PROCESS_REGEXP REPLACE_SAY REPLACE_STATE_TRIGGER REPLACE_TRANS_ACTION
%token REPLACE_TRANS_TRIGGER REPLACE_TRIGGER_TEXT REPLACE_TRIGGER_TEXT_REGEXP REPLY SAY SET_WEIGHT
%token STRING_CONCAT "^"
%token THEN WEIGHT
%token <std::string> SOUND STRING INLINED_FILE
%token <int> STRING_REF TRANS_REF FORCED_STRING_REF

%nterm <std::vector<kemlu::d_action>> actions
%nterm <kemlu::d_action> action
%nterm <std::string> begin_head append_head append_early_head replace_head dialogue_head
%nterm <std::string> string state_trigger state_label trans_trigger_word
%nterm <std::pair<std::optional<std::string>, std::string>> appendi_head
%nterm <std::optional<std::string>> opt_line_if opt_do trans_trigger_opt
%nterm <bool> opt_iff
%nterm <int> opt_flags_word opt_position
%nterm <std::optional<int>> opt_weight
%nterm <std::vector<std::string>> words opt_do_words
%nterm <std::vector<kemlu::dlg::state>> state_list state_item state
%nterm <std::vector<kemlu::tlk_string>> say_texts
%nterm <kemlu::tlk_string> text
%nterm <kemlu::d_grammar::Lse_text> lse_text
%nterm <std::string> opt_sound
%nterm <std::vector<kemlu::dlg::trans>> transitions
%nterm <kemlu::dlg::trans> transition trans_start trans_features
%nterm <kemlu::d_grammar::Feature> feature
%nterm <kemlu::dlg::next> target
%nterm <std::vector<std::pair<std::string, kemlu::alter_value>>> alter_changes
%nterm <std::vector<kemlu::d_grammar::Chain2_text>> chain2_texts
%nterm <kemlu::d_grammar::Chain_head> chain_head
%nterm <std::optional<std::pair<std::optional<int>, std::string>>> opt_chain_if
%nterm <std::vector<kemlu::chain_entry>> chain_lines
%nterm <kemlu::chain_entry> chain_line
%nterm <std::vector<kemlu::chain_entry>> chain_groups
%nterm <kemlu::d_grammar::Chain_group> chain_group
%nterm <std::vector<kemlu::dlg::trans>> chain_ending
%nterm <std::string> interject_head ict_head ict2_head ict3_head ict4_head

%%

start: START_D actions { result.actions = std::move($2); }
     | START_TRA tra_entries
     | START_LOG log_items
     ;

/* ---- D files ---------------------------------------------------------- */

actions: %empty { }
       | actions action { $$ = std::move($1); $$.push_back(std::move($2)); }
       ;

action:
    begin_head opt_flags_word state_list {
      $$ = make_action(d_action::Create{dlg::dlg{std::move($1), std::move($3), $2}});
    }
  | append_head state_list END {
      $$ = make_action(d_action::Append{{std::move($1), false, std::move($2)}});
      reset_unit();
    }
  | APPEND IF_FILE_EXISTS dialogue_head state_list END {
      $$ = make_action(d_action::Append{{std::move($3), true, std::move($4)}});
      reset_unit();
    }
  | append_early_head state_list END {
      $$ = make_action(d_action::Append_early{{std::move($1), false, std::move($2)}});
      reset_unit();
    }
  | APPEND_EARLY IF_FILE_EXISTS dialogue_head state_list END {
      $$ = make_action(d_action::Append_early{{std::move($3), true, std::move($4)}});
      reset_unit();
    }
  | EXTEND_TOP dialogue_head words opt_position transitions END {
      $$ = make_action(d_action::Extend_top{{std::move($2), std::move($3), $4, std::move($5)}});
      reset_unit();
    }
  | EXTEND_BOTTOM dialogue_head words opt_position transitions END {
      $$ = make_action(d_action::Extend_bottom{{std::move($2), std::move($3), $4, std::move($5)}});
      reset_unit();
    }
  | replace_head state_list END {
      $$ = make_action(d_action::Replace{std::move($1), std::move($2)});
      reset_unit();
    }
  | REPLACE_SAY STRING STRING text {
      $$ = make_action(d_action::Replace_say{dialogue_name($2), std::move($3), std::move($4)});
    }
  | REPLACE_STATE_TRIGGER dialogue_head STRING STRING words {
      $$ = make_action(d_action::Replace_state_trigger{
          {std::move($2), labels($3, std::move($5)), verify_trigger_list($4)}});
      reset_unit();
    }
  | ADD_STATE_TRIGGER dialogue_head STRING STRING words {
      $$ = make_action(d_action::Add_state_trigger{
          {std::move($2), labels($3, std::move($5)), verify_trigger_list($4)}});
      reset_unit();
    }
  | ADD_TRANS_TRIGGER dialogue_head STRING STRING words opt_do_words {
      $$ = make_action(d_action::Add_trans_trigger{
          std::move($2), labels($3, std::move($5)), verify_trigger_list($4), std::move($6)});
      reset_unit();
    }
  | ADD_TRANS_ACTION dialogue_head BEGIN words END BEGIN words END STRING {
      $$ = make_action(d_action::Add_trans_action{
          std::move($2), std::move($4), integers($7), verify_action_list($9)});
      reset_unit();
    }
  | ALTER_TRANS STRING BEGIN words END BEGIN words END BEGIN alter_changes END {
      $$ = make_action(d_action::Alter_trans{dialogue_name($2), std::move($4), integers($7), std::move($10)});
    }
  | REPLACE_TRANS_ACTION dialogue_head BEGIN words END BEGIN words END STRING STRING {
      $$ = make_action(d_action::Replace_trans_action{
          {std::move($2), std::move($4), integers($7), std::move($9), std::move($10)}});
      reset_unit();
    }
  | REPLACE_TRANS_TRIGGER dialogue_head BEGIN words END BEGIN words END STRING STRING {
      $$ = make_action(d_action::Replace_trans_trigger{
          {std::move($2), std::move($4), integers($7), std::move($9), std::move($10)}});
      reset_unit();
    }
  | SET_WEIGHT STRING STRING STRING_REF {
      $$ = make_action(d_action::Set_weight{std::move($2), std::move($3), $4});
    }
  | REPLACE_TRIGGER_TEXT STRING STRING STRING {
      $$ = make_action(d_action::Replace_trigger_text{dialogue_name($2), std::move($3), std::move($4), false});
    }
  | REPLACE_TRIGGER_TEXT_REGEXP STRING STRING STRING {
      $$ = make_action(d_action::Replace_trigger_text{dialogue_name($2), std::move($3), std::move($4), true});
    }
  | REPLACE_ACTION_TEXT STRING STRING STRING words {
      $$ = make_action(d_action::Replace_action_text{
          dialogue_names($2, $5), std::move($3), std::move($4), false});
    }
  | REPLACE_ACTION_TEXT_PROCESS STRING STRING STRING words {
      $$ = make_action(d_action::Replace_action_text{
          dialogue_names($2, $5), std::move($3), verify_action_list($4), false});
    }
  | REPLACE_ACTION_TEXT_REGEXP STRING STRING STRING words {
      $$ = make_action(d_action::Replace_action_text{
          dialogue_names($2, $5), std::move($3), std::move($4), true});
    }
  | REPLACE_ACTION_TEXT_PROCESS_REGEXP STRING STRING STRING words {
      $$ = make_action(d_action::Replace_action_text{
          dialogue_names($2, $5), std::move($3), verify_action_list($4), true});
    }
  | CHAIN3 chain_head chain_lines chain_groups chain_ending {
      $$ = make_action(d_action::Chain3{chain3($2, std::move($3), std::move($4), std::move($5))});
    }
  | interject_head STRING STRING chain_groups chain_ending {
      $$ = make_action(d_action::Chain3{interject($1, $2, $3, std::move($4), std::move($5), false, false)});
    }
  | ict_head STRING STRING chain_groups END {
      $$ = make_action(d_action::Chain3{interject($1, $2, $3, std::move($4), copy_trans_ending($1, $2), false, false)});
    }
  | ict2_head STRING STRING chain_groups END {
      $$ = make_action(d_action::Chain3{interject($1, $2, $3, std::move($4), copy_trans_ending($1, $2), true, false)});
    }
  | ict3_head STRING STRING chain_groups END {
      $$ = make_action(d_action::Chain3{interject($1, $2, $3, std::move($4), copy_trans_ending($1, $2), false, true)});
    }
  | ict4_head STRING STRING chain_groups END {
      $$ = make_action(d_action::Chain3{interject($1, $2, $3, std::move($4), copy_trans_ending($1, $2), true, true)});
    }
  ;

/* The opening keyword and dialogue name of the forms that set the current
   unit as soon as they are read. */
begin_head: BEGIN STRING { $$ = set_unit($2); } ;
append_head: APPEND STRING { $$ = set_unit($2); } ;
append_early_head: APPEND_EARLY STRING { $$ = set_unit($2); } ;
replace_head: REPLACE STRING { $$ = set_unit($2); } ;
dialogue_head: STRING { $$ = set_unit($1); } ;
interject_head: INTERJECT STRING { $$ = set_unit($2); } ;
ict_head: INTERJECT_COPY_TRANS STRING { $$ = set_unit($2); } ;
ict2_head: INTERJECT_COPY_TRANS2 STRING { $$ = set_unit($2); } ;
ict3_head: INTERJECT_COPY_TRANS3 STRING { $$ = set_unit($2); } ;
ict4_head: INTERJECT_COPY_TRANS4 STRING { $$ = set_unit($2); } ;

opt_flags_word: %empty { $$ = 0; }
              | STRING { $$ = integer($1); }
              ;

opt_position: %empty { $$ = 0; }
            | STRING_REF { $$ = $1; }
            ;

words: %empty { }
     | words STRING { $$ = std::move($1); $$.push_back(std::move($2)); }
     ;

opt_do_words: %empty { }
            | DO words { $$ = std::move($2); }
            ;

alter_changes: %empty { }
             | alter_changes STRING STRING {
                 $$ = std::move($1);
                 $$.emplace_back($2, alter_value_of($2, $3));
               }
             ;

/* ---- States ----------------------------------------------------------- */

state_list: %empty { }
          | state_list state_item {
              $$ = std::move($1);
              for (auto& s : $2) $$.push_back(std::move(s));
            }
          ;

state_item: state { $$ = std::move($1); }
          | appendi_head state_list END {
              add_pending_chain(make_action(d_action::Append{{std::move($1.second), false, std::move($2)}}));
              restore_unit(std::move($1.first));
            }
          | CHAIN2 STRING STRING chain2_texts END STRING STRING {
              add_pending_chain(make_action(d_action::Chain{chain2($2, $3, std::move($4), $6, $7)}));
            }
          ;

appendi_head: APPENDI STRING {
                $$.first = saved_unit();
                $$.second = set_unit($2);
              }
            ;

state: IF opt_weight state_trigger opt_then opt_begin state_label SAY say_texts transitions END {
         $$ = make_states(std::move($3), $2, std::move($6), std::move($8), std::move($9));
       }
     ;

opt_weight: %empty { }
          | WEIGHT STRING_REF { $$ = $2; }
          ;

state_trigger: STRING { $$ = $1.empty() ? std::string() : verify_trigger_list($1); } ;

state_label: STRING { $$ = std::move($1); } ;

opt_then: %empty | THEN ;
opt_begin: %empty | BEGIN ;

say_texts: text { $$.push_back(std::move($1)); }
         | say_texts "=" text { $$ = std::move($1); $$.push_back(std::move($3)); }
         ;

/* ---- Transitions ------------------------------------------------------ */

transitions: %empty { }
           | transitions transition { $$ = std::move($1); $$.push_back(std::move($2)); }
           ;

transition: trans_features target { $$ = std::move($1); $$.next = std::move($2); }
          | COPY_TRANS STRING STRING { $$ = dlg::make_trans_of_next(dlg::next::copy_trans(dialogue_name($2), $3)); }
          | COPY_TRANS_LATE STRING STRING {
              $$ = dlg::make_trans_of_next(dlg::next::copy_trans_late(dialogue_name($2), $3));
            }
          ;

trans_start: IF trans_trigger_word opt_then { $$.trigger = optional_trigger($2); }
           | "+" trans_trigger_opt "+" text {
               if ($2) $$.trigger = optional_trigger(*$2);
               $$.reply = std::move($4);
             }
           ;

trans_trigger_word: STRING { $$ = std::move($1); } ;

trans_trigger_opt: %empty { }
                 | STRING { $$ = std::move($1); }
                 ;

trans_features: trans_start { $$ = std::move($1); }
              | trans_features feature { $$ = std::move($1); apply_feature($$, std::move($2)); }
              ;

feature: REPLY text { $$.kind = Feature::REPLY; $$.text = std::move($2); }
       | DO STRING { $$.kind = Feature::DO; $$.word = verify_action_list($2); }
       | JOURNAL text { $$.kind = Feature::JOURNAL; $$.journal = dlg::JOURNAL; $$.text = std::move($2); }
       | SOLVED_JOURNAL text { $$.kind = Feature::JOURNAL; $$.journal = dlg::SOLVED_JOURNAL; $$.text = std::move($2); }
       | UNSOLVED_JOURNAL text {
           $$.kind = Feature::JOURNAL;
           $$.journal = dlg::UNSOLVED_JOURNAL;
           $$.text = std::move($2);
         }
       | FLAGS STRING { $$.kind = Feature::FLAGS; $$.word = std::move($2); }
       ;

target: GOTO STRING { $$ = dlg::next::symbolic(get_current_unit(), $2, false); }
      | "+" STRING { $$ = dlg::next::symbolic(get_current_unit(), $2, false); }
      | EXTERN STRING STRING { $$ = dlg::next::symbolic(dialogue_name($2), $3, false); }
      | EXTERN IF_FILE_EXISTS STRING STRING { $$ = dlg::next::symbolic(dialogue_name($3), $4, true); }
      | EXIT { $$ = dlg::next::exit(); }
      ;

/* ---- Texts ------------------------------------------------------------ */

text: lse_text { $$ = local_string(std::move($1.text), $1.spans); }
    | STRING_REF { $$ = tlk_string::string_ref($1); }
    | TRANS_REF { $$ = resolve_trans_ref($1); }
    | FORCED_STRING_REF text { $$ = forced_string($1, $2); }
    ;

lse_text: string opt_sound { $$ = {lse{$1, $2, $1, $2}, {parsing::span_of(@1), parsing::span_of(@2), {}, {}}}; }
        | string opt_sound string opt_sound {
            $$ = {lse{std::move($1), std::move($2), std::move($3), std::move($4)},
                  {parsing::span_of(@1), parsing::span_of(@2), parsing::span_of(@3), parsing::span_of(@4)}};
          }
        ;

string: STRING { $$ = std::move($1); }
      | string "^" STRING { $$ = std::move($1); $$ += $3; }
      ;

opt_sound: %empty { }
         | SOUND { $$ = std::move($1); }
         ;

/* ---- Chains ----------------------------------------------------------- */

chain_head: opt_chain_if opt_iff STRING STRING {
              if ($1) {
                $$.weight = $1->first;
                $$.trigger = std::move($1->second);
              }
              $$.if_file_exists = $2;
              $$.dialogue = set_unit($3);
              $$.label = std::move($4);
            }
          ;

opt_chain_if: %empty { }
            | IF opt_weight STRING THEN { $$.emplace($2, verify_trigger_list($3)); }
            ;

opt_iff: %empty { $$ = false; }
       | IF_FILE_EXISTS { $$ = true; }
       ;

chain_lines: chain_line { $$.push_back(std::move($1)); }
           | chain_line "=" chain_lines { $$ = prefix_conditions(std::move($1), std::move($3)); }
           ;

chain_line: opt_line_if text opt_do {
              $$.condition = std::move($1);
              $$.text = std::move($2);
              $$.action = std::move($3);
            }
          ;

opt_line_if: %empty { }
           | IF STRING opt_then { $$ = verify_trigger_list($2); }
           ;

opt_do: %empty { }
      | DO STRING { $$ = verify_action_list($2); }
      ;

chain_groups: %empty { }
            | chain_group chain_groups { $$ = join_groups(std::move($1), std::move($2)); }
            ;

chain_group: "==" STRING chain_lines { $$ = speaker_group($2, false, std::move($3)); }
           | "==" IF_FILE_EXISTS STRING chain_lines { $$ = speaker_group($3, true, std::move($4)); }
           | BRANCH STRING BEGIN chain_groups END { $$ = branch_group($2, std::move($4)); }
           ;

chain_ending: END STRING STRING { $$.push_back(dlg::make_trans_of_next(dlg::next::symbolic(dialogue_name($2), $3, false))); }
            | EXTERN STRING STRING { $$.push_back(dlg::make_trans_of_next(dlg::next::symbolic(dialogue_name($2), $3, false))); }
            | COPY_TRANS STRING STRING { $$.push_back(dlg::make_trans_of_next(dlg::next::copy_trans(dialogue_name($2), $3))); }
            | COPY_TRANS_LATE STRING STRING {
                $$.push_back(dlg::make_trans_of_next(dlg::next::copy_trans_late(dialogue_name($2), $3)));
              }
            | EXIT { $$.push_back(dlg::make_trans_of_next(dlg::next::exit())); }
            | END transitions { $$ = std::move($2); }
            ;

chain2_texts: text { $$.push_back(Chain2_text{false, std::move($1)}); }
            | chain2_texts "=" text { $$ = std::move($1); $$.push_back(Chain2_text{false, std::move($3)}); }
            | chain2_texts "==" text { $$ = std::move($1); $$.push_back(Chain2_text{true, std::move($3)}); }
            ;

/* ---- TRA files -------------------------------------------------------- */

tra_entries: %empty
           | tra_entries TRANS_REF "=" text { result.tra.emplace_back($2, std::move($4)); }
           ;

/* ---- The installed-mods log ------------------------------------------- */

/* A word after an entry's two numbers is its comment, unless two numbers
   follow the word too: then the word begins the next entry. One token of
   look-ahead tells the two apart here, because an entry's name is always
   followed by a number and a comment never is. */
log_items: %empty
         | log_items STRING STRING_REF STRING_REF {
             result.log.push_back(log_entry{std::move($2), $3, $4, std::nullopt, log_status::Installed});
           }
         | log_items STRING { attach_log_comment(result.log, std::move($2)); }
         ;

%%

namespace kemlu::d_grammar {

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

std::vector<d_action> d_file(Lexbuf& lexbuf) {
  // Chains left behind by a parse that failed belong to no file.
  state.pending_chains.clear();
  Result r = run_parse(lexbuf, parser::token::TOK_START_D);
  std::vector<d_action> actions = std::move(r.actions);
  for (auto it = state.pending_chains.rbegin(); it != state.pending_chains.rend(); ++it)
    actions.push_back(std::move(*it));
  state.pending_chains.clear();
  return actions;
}

std::vector<std::pair<int, tlk_string>> tra_file(Lexbuf& lexbuf) {
  return run_parse(lexbuf, parser::token::TOK_START_TRA).tra;
}

std::vector<log_entry> log_file(Lexbuf& lexbuf) { return run_parse(lexbuf, parser::token::TOK_START_LOG).log; }

}  // namespace kemlu::d_grammar
