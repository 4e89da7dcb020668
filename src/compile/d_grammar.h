// The D grammar and the two text formats that share its lexer and tables:
// translation files (TRA) and the installed-mods log. A D file becomes a
// list of d_action values; while it is parsed, trigger and action texts
// are checked through the hooks below, and @n references resolved and !n
// texts stored at once by the game-text unit (dc_hooks.h). This header
// holds the grammar's run-wide state, its hooks and counters; the grammar
// and its entries (d_file, tra_file, log_file, declared in the generated
// d_grammar.tab.hpp) are in d_grammar.y, the lexer in dlexer.cpp. What
// the actions do to dialogues is the dialogue compiler's business, not
// this unit's.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compile/d_action.h"
#include "compile/dc.h"
#include "base/parsing.h"
#include "compile/log_entry.h"

namespace kemlu::d_grammar {

/// The services that the script grammar lends the D grammar while it
/// parses. A hook left empty takes trigger and action texts unchanged.
/// (Game text goes to the game-text unit through dc::parse_hooks, as in
/// every grammar: see dc_hooks.h.)
struct Hooks {
  /// Parses a trigger (or action) list with the script grammar from the
  /// buffer given (its position is already pushed) and prints it back; a
  /// failure is reported as a warning and the text kept.
  std::function<std::string(Lexbuf&)> check_trigger_list;
  std::function<std::string(Lexbuf&)> check_action_list;
};

/// Run-wide state of the D grammar, shared by nested parses.
struct State {
  /// The dialogue that GOTO and "+" targets, multi-text states and CHAIN2
  /// speakers refer to.
  std::optional<std::string> current_unit;
  /// Actions made inside state lists (CHAIN2, APPENDI), oldest first; a
  /// D file's result ends with them, newest first.
  std::vector<d_action> pending_chains;
  /// Numbers the labels of generated chain states; never reset.
  int chain_label_counter = 0;
  /// Numbers chain entries; never reset.
  int c3du_counter = 0;
  Hooks hooks;
};
extern State state;

/// The next generated label: "!chain_1", "!chain_2" ...
std::string chain_label();
/// The chain-entry counter, then increases it (the first value is 0).
int get_c3du_counter();
/// The dialogue in current_unit; the parse error "No current unit (use
/// BEGIN)" when there is none.
std::string get_current_unit();

/// Checks a trigger (action) list at the current position: the text
/// parsed with the script grammar and printed back, or the text as
/// written after "WARNING: cannot verify trigger ~%s~: %s\n" when that
/// fails.
std::string verify_trigger_list(const std::string& text);
std::string verify_action_list(const std::string& text);

}  // namespace kemlu::d_grammar
