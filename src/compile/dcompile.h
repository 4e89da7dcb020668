// The dialogue compiler: turns the actions of one or more D files into
// finished dialogues against the loaded game. It keeps the table of the
// dialogues in work (created by BEGIN or loaded from the game), applies
// the actions in fixed phases (IF_FILE_EXISTS, BEGIN, APPEND_EARLY,
// loading, COPY_TRANS, the actions themselves, COPY_TRANS_LATE), expands
// chains and interjections, and finally resolves every text into a
// string-table number and every symbolic target into a state number, so
// that each dialogue of the table can be written as a DLG file.
//
// Owns: the dialogue table and the queue of actions waiting for the next
// compile. Does not: parse D source (the D grammar), resolve texts (the
// game-text unit does, and numbers new strings), or write DLG files (the
// mod-file entry points save the table and clear it after each compile).
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/d_action.h"
#include "compile/dlg.h"
#include "game/load.h"

namespace kemlu::dcompile {

/// A D action waiting for a compile, with the D file it came from (named
/// in the compiler's error messages).
struct queued_action {
  std::string file;
  d_action action;
};

/// The dialogues of one compile, by upper-cased name (so "foo" and "FOO"
/// are one dialogue), in the order they were first entered. Entries stay
/// where they are while others are added, so a reference to one stays
/// good until the table is cleared.
class Dialogue_table {
 public:
  struct Entry {
    std::string name;  ///< upper-cased: the name the dialogue is saved under
    dlg::dlg dialogue;
  };

  /// The dialogue of that name (any case), or nullptr.
  dlg::dlg* find(std::string_view name);
  const dlg::dlg* find(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  /// Enters d under name upper-cased; the name must not be there yet.
  dlg::dlg& insert(std::string_view name, dlg::dlg d);
  void clear();
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  std::deque<Entry>::iterator begin() { return entries_.begin(); }
  std::deque<Entry>::iterator end() { return entries_.end(); }
  std::deque<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::deque<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  std::deque<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};

/// Run-wide state of the compiler. Both parts live from one clear_state
/// to the next: actions are queued, one compile runs, its dialogues are
/// saved, everything is cleared.
struct State {
  /// Every dialogue created or loaded by the current compile, changed in
  /// place by its actions; the result of dc.
  Dialogue_table available_dlgs;
  /// The actions for the next compile, in the order it runs them.
  std::deque<queued_action> pending_d_actions;
};
extern State state;

/// Puts the actions of one D file, in file order, in front of the actions
/// already queued (so the file queued last runs first).
void queue_d_actions(const std::string& file, std::vector<d_action> actions);

/// Compiles the actions against the game, in their order. The result is
/// the content of state.available_dlgs: every dialogue is then fully
/// resolved (STRING_REF texts, EXIT and ABSOLUTE targets). A failure is
/// reported as "ERROR: PHASE [FILE]: FAILURE" and passed on; the table
/// is left as far as it got, for the caller to clear. A dialogue name
/// holding "/", "\", ":" or ".." is refused before anything is loaded.
void dc(game& g, std::deque<queued_action> actions);

/// dc on the queued actions, which leave the queue.
void compile_pending(game& g);

/// Empties the dialogue table and the action queue.
void clear_state();

/// Enters the dialogue in the table when it is not there yet: read from
/// the game (override folders first) and converted. With quiet, a
/// dialogue the game lacks (or holds as an empty file) is left out
/// silently; otherwise the lookup's failure passes on. A damaged DLG
/// file always fails, and so does a name holding "/", "\", ":" or "..",
/// before any lookup.
void make_available(std::string_view why, game& g, const std::string& name, bool quiet);

/// The state number that label names in the dialogue. In a dialogue of
/// the table: the one state carrying that label, else the label read as
/// an integer (with a counted warning), else the failure "cannot resolve
/// label". For a dialogue outside the compile: the label read as an
/// integer (checking, under MISSING_EXTERN, that the game has the
/// dialogue), else "cannot resolve label". The number is not checked
/// against the dialogue's states.
int resolve_label(game& g, const std::string& dialogue, const std::string& label);

/// Appends the state to the table's dialogue of that name; returns its
/// number (the former state count). Fails when the dialogue is not in
/// the table.
int append_state(const std::string& name, dlg::state s);

/// The keyword of the action's kind: "CREATE", "APPEND" ... "CHAIN3".
std::string_view action_to_str(const d_action& a);

/// Whether the game holds a non-empty dialogue of that name (override
/// folders included; nothing printed; any failure counts as missing).
bool d_file_exists(game& g, const std::string& name);

/// Applies one action to the dialogues of the table (the actions phase
/// of a compile); the chain forms call it again for the actions they
/// generate. The action's states and transitions may be moved out.
void process_action(game& g, d_action& a);

}  // namespace kemlu::dcompile
