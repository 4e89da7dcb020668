// The dialogue model and the game's dialogue file format, "DLG V1.0".
// A dialogue is an array of states; each state says one text, may be
// guarded by a trigger and offers transitions (the player's answers and
// where the conversation goes next). This unit owns the model that the D
// grammar builds, the dialogue compiler changes and the D printer prints,
// the reader (load_dlg) and the writer (save_dlg), and the run-wide table
// of "// from:" links that the reader fills. It does not resolve texts
// into string-table entries (that is the game-text unit's work) and does
// not know D source.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compile/dc.h"

namespace kemlu::dlg {

/// Where a transition goes. A loaded dialogue holds only EXIT and
/// ABSOLUTE, and the writer accepts only those; SYMBOLIC and the two
/// COPY_TRANS forms live between parsing D source and the end of the
/// dialogue compiler. EXIT is the one constant kind; the others are
/// numbered from 0 in the order given.
struct next {
  enum Kind { EXIT = -1, ABSOLUTE = 0, SYMBOLIC = 1, COPY_TRANS = 2, COPY_TRANS_LATE = 3 };
  Kind kind = EXIT;
  std::string dialogue;          ///< target dialogue (every kind but EXIT)
  int state_number = 0;          ///< ABSOLUTE
  std::string label;             ///< SYMBOLIC, COPY_TRANS, COPY_TRANS_LATE
  bool if_file_exists = false;   ///< SYMBOLIC

  static next exit() { return {}; }
  static next absolute(std::string dialogue, int state) { return {ABSOLUTE, std::move(dialogue), state, {}, false}; }
  static next symbolic(std::string dialogue, std::string label, bool if_file_exists) {
    return {SYMBOLIC, std::move(dialogue), 0, std::move(label), if_file_exists};
  }
  static next copy_trans(std::string dialogue, std::string label) {
    return {COPY_TRANS, std::move(dialogue), 0, std::move(label), false};
  }
  static next copy_trans_late(std::string dialogue, std::string label) {
    return {COPY_TRANS_LATE, std::move(dialogue), 0, std::move(label), false};
  }
  bool operator==(const next&) const = default;
};

/// The kind of a journal entry that a transition adds.
enum journal_kind { JOURNAL = 0, SOLVED_JOURNAL = 1, UNSOLVED_JOURNAL = 2 };

/// A journal entry of a transition: its kind and its text.
struct journal_entry {
  journal_kind kind = JOURNAL;
  tlk_string text;
  bool operator==(const journal_entry&) const = default;
};

/// One transition of a state: the player's answer (if any), what it adds
/// to the journal, its guard and action texts and its target. flags holds
/// the file's flag bits other than those the other fields stand for.
struct trans {
  int flags = 0;
  std::optional<tlk_string> reply;
  std::optional<journal_entry> journal;
  std::optional<std::string> trigger;
  std::optional<std::string> action;
  dlg::next next;
  bool operator==(const trans&) const = default;
};

/// One state: the text spoken, the transitions in order, the state trigger
/// ("" for none), the weight that orders the state-trigger table, and the
/// label by which D source names the state (the state number in decimal
/// in a loaded dialogue).
struct state {
  tlk_string say;
  std::vector<dlg::trans> trans;
  std::string trigger;
  std::optional<int> weight;
  std::string label;
  bool operator==(const state&) const = default;
};

/// One dialogue: its resource name (upper-cased), its states (a state's
/// number is its index) and the header's flags word.
struct dlg {
  std::string name;
  std::vector<kemlu::dlg::state> states;
  int flags = 0;
  bool operator==(const dlg&) const = default;
};

/// A transition that leads into a state: (source dialogue, source state,
/// transition index).
struct from_link {
  std::string dialogue;
  int state = 0;
  int trans_index = 0;
  bool operator==(const from_link&) const = default;
};

/// A state that transitions lead into: (target dialogue, state number).
struct from_key {
  std::string dialogue;
  int state = 0;
  bool operator==(const from_key&) const = default;
};
struct from_key_hash {
  size_t operator()(const from_key& k) const noexcept {
    return std::hash<std::string>()(k.dialogue) * 31 + static_cast<size_t>(k.state);
  }
};

/// Run-wide state of the unit.
struct Dlg_state {
  /// Every ABSOLUTE transition read while emit_from_comments is set, by
  /// the state it leads to; the links of a key in the order read. Never
  /// emptied.
  std::unordered_map<from_key, std::vector<from_link>, from_key_hash> from_links{511};
  /// Set at start-up; --nofrom clears it.
  bool emit_from_comments = true;
};
extern Dlg_state dlg_state;

/// Transition flag bits of the file format.
inline constexpr int flag_has_reply = 0x1;
inline constexpr int flag_has_trigger = 0x2;
inline constexpr int flag_has_action = 0x4;
inline constexpr int flag_exit = 0x8;
inline constexpr int flag_has_journal = 0x10;
inline constexpr int flag_unsolved_journal = 0x40;
inline constexpr int flag_solved_journal = 0x100;

/// Reads a DLG file held in memory (timed as "unmarshal DLG") and logs
/// "[%s.DLG] loaded\n" with the name given. A file that is not a dialogue
/// (too short for a signature, or another signature), one shorter than
/// the header, one with a negative count, and one whose state, transition
/// or text tables lie outside the file fail with a Failure naming the
/// dialogue, after the message that describes the damage; a damaged file
/// never reads as an empty dialogue that could be written over the game's.
/// A trigger or action text whose range lies outside the file is reported
/// and read as the empty text.
dlg load_dlg(std::string_view name, std::string_view bytes);

/// Appends the complete DLG file for d to buffer (timed as "marshal DLG")
/// and logs the counts. Every state's label becomes its number first (d
/// is changed so). Fails before appending anything when a text is not a
/// string-table index or a target is not EXIT or ABSOLUTE.
void save_dlg(dlg& d, std::string& buffer);

/// A state saying say under label with the given transitions; no trigger,
/// no weight.
state make_state_trans(tlk_string say, std::string label, std::vector<trans> transitions);
/// A state saying say under label with one transition to the SYMBOLIC
/// target (dialogue, target_label).
state make_state(tlk_string say, std::string label, std::string dialogue, std::string target_label);
/// A transition with only a target.
trans make_trans_of_next(kemlu::dlg::next n);
/// A copy of the transition (texts are values, so nothing is shared that
/// could be changed through the copy).
trans duplicate_trans(const trans& t);

/// The string-table index of a STRING_REF; fails with "tlk_ify: ls" for
/// a local string and "tlk_ify: ts" for a translation reference.
int tlk_ify(const tlk_string& s);

/// Every ")" followed by a run of blanks, tabs, carriage returns and
/// newlines becomes ")" and line_end (the file format's "\r\n" unless
/// given).
std::string convert_raw_text(std::string_view text, std::string_view line_end = "\r\n");

}  // namespace kemlu::dlg
