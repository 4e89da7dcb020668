// The full installation-script grammar on the GLR engine: its parse
// tables, the names of its symbols, the reduction dispatch over the 487
// productions (the actions themselves are in the tp_reduce_*.cpp files),
// the merge of two readings of the same text, the user-action record the
// engine calls, one run of the engine from a start token over the
// installation-script lexer, and the full-grammar entries by file kind. It
// does not hold the legacy grammar or the two-grammar entry points.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "elkhound/glr.h"
#include "elkhound/lexer_interface.h"
#include "elkhound/parse_tables.h"
#include "elkhound/user_actions.h"
#include "base/parsing.h"
#include "tp/tp.h"
#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {

/// The start pseudo-tokens: which file kind a parse reads.
constexpr int START_FROM_TP = 7;
constexpr int START_FROM_TPA = 8;
constexpr int START_FROM_TPP = 9;

/// Nonterminals whose merges say more than the default warning.
constexpr int TP_ACTION_LIST_REV = 22;
constexpr int STRING_LSE_LIST_REV = 34;
constexpr int PATCH_EXP = 71;

constexpr int production_count = 487;

/// Everything the engine needs of the grammar, built once, on first use,
/// and only read afterwards (nested parses share it).
struct Grammar {
  elkhound::parse_tables tables;
  elkhound::user_actions actions;
  /// Terminal names by number, then one empty text (332 entries).
  std::vector<std::string> terminal_names;
  /// Nonterminal names by number, then one empty text (86 entries).
  std::vector<std::string> nonterminal_names;
  /// Entry p is production p; entry 487 is the guard that fails with
  /// "bad production index".
  std::vector<Production> productions;
};
const Grammar& grammar();

/// The reduction dispatch: production p's action on its arguments (the
/// engine's argument array). 487 fails with "bad production index",
/// numbers outside 0..487 with the out-of-bounds error, a production not
/// built yet with "production N (TEXT) is not built".
Value reduce(int production, const Value* args);

/// Two readings of nonterminal n over the same text; first reached the
/// stack first. Always gives first, after a warning: for Tp_Action_List_Rev
/// and String_Lse_List_Rev one line with the position of the current token
/// (console and debug log), for Patch_Exp a positioned report with both
/// readings printed as script text (console and debug log), and for any
/// other nonterminal "WARNING: no action to merge nonterm %s\n" on the
/// console only. No warning is counted.
Value merge(int nonterminal, const Value& first, const Value& second);

/// One run of the engine over lexer's tokens, primed with start (one of
/// the START_FROM_* tokens): the Start value. A text the grammar refuses
/// is the parse error "GLR parse error" after the engine's report;
/// failures of actions and of the lexer pass through unchanged.
Ref<Start> parse_tokens(int start, elkhound::LexerInterface& lexer);

/// One run of the engine over the text of lexbuf from start, with the
/// installation-script lexer: parse_tokens over a fresh lexer.
Ref<Start> parse(int start, Lexbuf& lexbuf);
/// The full grammar's entries for parsing::parse_file: a TP2 file, an
/// action library (TPA, TPH) and a patch library (TPP).
Ref<Tp_File> tp_file(Lexbuf& lexbuf);
Tp_Action_list tpa_file(Lexbuf& lexbuf);
Tp_Patch_list tpp_file(Lexbuf& lexbuf);

/// The value inside a Start of the wanted kind; any other kind fails with
/// "Elkhound internal".
Ref<Tp_File> tp_file_of(const Ref<Start>& s);
Tp_Action_list tpa_file_of(const Ref<Start>& s);
Tp_Patch_list tpp_file_of(const Ref<Start>& s);

/// For tests of a grammar still being built: gives each listed production
/// that has no action of its own the listed action (checked like the
/// grammar's own entries). Productions already built keep theirs.
void provide_unbuilt_for_tests(std::span<const Production> stand_ins);
/// Whether production p has an action.
bool is_built(int production);

}  // namespace kemlu::tp_grammar
