// The D printer: a dialogue (as read from a DLG file) printed back as D
// source that the D grammar reads, one BEGIN block whose states carry
// their numbers as labels, with the game's texts shown as string
// references, as the texts themselves, or as references into a
// translation (TRA) text written beside it. Also the comparison of two
// dialogues, which prints the REPLACE and APPEND blocks that turn one
// into the other.
//
// Owns: the printer's switches (comments, texts, string references in
// TRA lines, the selected states) and the numbering of TRA lines. The
// "// from:" switch and the links it prints belong to the dialogue unit
// (dlg.h), which records them while it reads. Does not: read or write
// files, nor parse action texts (the caller hands in the rewriter that
// reprints them).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/dlg.h"
#include "game/tlk.h"

namespace kemlu::dprint {

/// The dialogue states selected on the command line (N, or N-M), kept as
/// ranges so that a wide range costs nothing.
struct State_filter {
  std::vector<std::pair<int, int>> ranges;  ///< inclusive, command-line order
  bool contains(int state) const;
  bool operator==(const State_filter&) const = default;
};

/// Run-wide switches and tables of the printer.
struct State {
  /// Comments in the D text and the header line of TRA output; --nocom
  /// clears it (the script printer's comments follow it too).
  bool emit_comments = true;
  /// Without TRA output: the text itself, its reference in a comment.
  bool emit_text = false;
  /// TRA lines carry the string reference beside the text.
  bool emit_transref = false;
  /// Only the states of state_filter are printed while it is set.
  bool state_filter_on = false;
  State_filter state_filter;

  /// The last translation number given to a TRA line, and the texts
  /// already written to the current TRA output. Both start afresh with
  /// each TRA output, so every TRA text holds each entry its D text uses.
  int tra_counter = 0;
  std::unordered_map<std::string, int> tra_of_text{511};
};
extern State state;

/// The switches and the state selection back to their start-up values
/// (emit_from_comments of the dialogue unit included).
void reset_settings();

/// How a string reference inside an action text is to be printed.
using strref_printer = std::function<std::string(int)>;
/// Reprints an action text, references shown through the printer given.
using action_rewriter = std::function<std::string(const std::string&, const strref_printer&)>;

/// An action rewriter that gives the text back unchanged.
std::string keep_action(const std::string& action, const strref_printer&);

/// Prints d as D text, appended to buffer (timed as "emit D"):
/// - tlk and female are the game's string tables (female may be null);
/// - with tra_output, every text goes to it as a numbered TRA line
///   (numbered from @1 for each output; a text written once is referred
///   to by its number) and action texts pass through rewriter; the
///   caller writes the TRA text out;
/// - single_state prints only that state and no header or closing line;
/// - transitive also prints, commented out, the states of other
///   dialogues that transitions lead into (each once per call); toplevel
///   skips the states without a trigger.
/// A text that is not a string-table index, or a target that is not EXIT
/// or ABSOLUTE, ends the printing after "ERROR: problem emitting trans
/// %d: %s\n" and "ERROR: problem emitting state %d: %s\n".
void emit_d(const dlg::dlg& d, const std::string& out_name, const tlk_table& tlk, const tlk_table* female,
            std::string& buffer, std::string* tra_output, std::optional<int> single_state,
            const action_rewriter& rewriter, bool transitive, bool toplevel);

/// Appends the D text that turns initial into resulting: a REPLACE block
/// of the states that differ (states resulting lacks are replaced by
/// disabled copies of initial's, since states cannot be deleted), then an
/// APPEND block of the states initial lacks.
void dlg_compare(std::string& buffer, const dlg::dlg& initial, const dlg::dlg& resulting, const tlk_table& tlk,
                 const tlk_table* female, const action_rewriter& rewriter);

/// %variables% substituted, then every ")" followed by blanks, tabs and
/// line ends becomes ")" and one newline.
std::string convert_raw_text_out(const std::string& text);

}  // namespace kemlu::dprint
