// What the three parts of the dialogue compiler share: the bookkeeping of
// the compile that is running (where the states of BEGIN, APPEND and
// REPLACE went, the existence answers of the game, the label index of
// the final step), the COPY_TRANS expansion and the chain processing.
// Nothing outside the compiler includes this header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/d_action.h"
#include "compile/dlg.h"
#include "game/load.h"

namespace kemlu::dcompile::detail {

/// The compile that is running. The late COPY_TRANS pass works on the
/// states of BEGIN, APPEND_EARLY, APPEND and REPLACE where they were put
/// in the dialogues, as long as no later REPLACE has taken their place;
/// each placed state gets a token, and the dialogue remembers the token
/// of the state now at each number.
struct Compile {
  struct Placement {
    dlg::dlg* dialogue;
    int index;
    unsigned token;
  };
  /// The placements of each action, by the action's position in the list.
  std::vector<std::vector<Placement>> placements;
  /// Per dialogue, the token of the placed state at each number (0 for a
  /// state that no placement put there).
  std::unordered_map<const dlg::dlg*, std::vector<unsigned>> owners;
  /// The action now being applied (an index into placements).
  size_t action_index = 0;
  unsigned next_token = 0;

  /// Answers of d_file_exists and of the external-dialogue check, by
  /// upper-cased name: the game does not change during a compile.
  std::unordered_map<std::string, bool> exists;
  std::unordered_map<std::string, bool> extern_exists;

  /// While labels are resolved at the end nothing changes any more, so
  /// each dialogue's labels are indexed once: label -> (first state with
  /// it, how many states have it).
  bool labels_frozen = false;
  std::unordered_map<const dlg::dlg*, std::unordered_map<std::string, std::pair<int, int>>> label_index;

  /// Records that the state at index of d was put there by the current
  /// action.
  void place(dlg::dlg& d, int index);
  /// Whether the placement still holds its state.
  bool holds(const Placement& p) const;
};

/// The running compile, or nullptr outside one.
extern Compile* current;

/// The table's dialogue of that name; a failure when it is not there.
dlg::dlg& available(const std::string& name);

/// Refuses a dialogue name that would lead out of the folder the
/// dialogue is saved in.
void check_dialogue_name(const std::string& name);

/// The failure of an action that addresses state i of d directly when d
/// has no such state.
void check_state_number(std::string_view kind, const dlg::dlg& d, int i);

/// The text split at single blanks: a blank at the start or the end
/// gives no word, two blanks in a row an empty word.
std::vector<std::string> split_at_blanks(const std::string& text);

/// An integer written in D source (the integer reader's notations); the
/// failure "Not An Integer" otherwise.
int int_of_text(const std::string& text);

/// Replaces every transition of the list whose target is COPY_TRANS (or,
/// with late, COPY_TRANS_LATE) by copies of the transitions of the state
/// it names. With pass_action, a placeholder's own action is added after
/// each copy's action, as a chain's last line passes its action on to
/// the ending it leads into.
void expand_copy_trans(game& g, std::vector<dlg::trans>& list, bool late, bool pass_action = false);

/// "a\nb" when both are present, the one present, or none.
std::optional<std::string> join_actions(const std::optional<std::string>& first,
                                        const std::optional<std::string>& second);

/// The chain forms, applied in the actions phase.
void process_chain(game& g, const chain_record& c);
void process_chain3(game& g, const chain3_record& c);

}  // namespace kemlu::dcompile::detail
