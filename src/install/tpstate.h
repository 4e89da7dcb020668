// The installer's run-wide state and the installed-mods log as the
// installation engine asks about it: which mod a TP2 name denotes, whether
// a component is installed (or only taken off for a while), which language
// a mod was installed in, whether a component may be acted on under
// --safe-exit, the summary printed at the end of the run, and the text of
// Kemlu.log, written whole and atomically.
//
// Owns: the installer state (safe_exit, clear_memory, the at-exit summary,
// the include caches, the macro and function tables, the READLN answers,
// interactive), the log's text and the numbering of a TP2's components.
// Does not: read Kemlu.log (the log grammar does) or know what a
// component is called (the caller renders comments; see
// Comment_renderer).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tp/settings.h"
#include "tp/tp.h"

namespace kemlu::tpstate {

/// One line of the summary printed at the end of the run: the result
/// ("SUCCESSFULLY INSTALLED     " ...) and the component's name.
struct Exit_message {
  std::string result;
  std::string component;
  bool operator==(const Exit_message&) const = default;
};

/// A macro as DEFINE_ACTION_MACRO or DEFINE_PATCH_MACRO left it: its
/// local declarations and its body.
template <class Body>
struct Macro {
  Tp_Local_Declaration_list locals;
  Body body;
};

/// An answer that ACTION_READLN or PATCH_READLN read: the expression of
/// the variable's name and the text typed.
struct Readln_answer {
  Ref<pe_str> variable;
  std::string answer;
};

/// The installer state shared by the TP2 installation, the action and
/// patch interpreters and the uninstaller; one instance for the run. The
/// tables are shared by every TP2 of the run: a later definition of a
/// name replaces the earlier one.
struct State {
  bool safe_exit = false;     ///< --safe-exit: the log is saved around every component
  bool clear_memory = false;  ///< --clear-memory: CLEAR_MEMORY after every action
  /// The at-exit summary, newest first; one entry per component name.
  std::vector<Exit_message> strings_to_print_at_exit;
  /// INCLUDEd libraries by file name, and PATCH_INCLUDEd ones.
  std::unordered_map<std::string, Tp_Action_list> include_cache{5};
  std::unordered_map<std::string, Tp_Patch_list> patch_include_cache{5};
  std::unordered_map<std::string, Macro<Tp_Action_list>> action_macros{10};
  std::unordered_map<std::string, Macro<Tp_Patch_list>> patch_macros{10};
  std::unordered_map<std::string, Tp_Action::DEFINE_ACTION_FUNCTION> action_functions{10};
  std::unordered_map<std::string, Tp_Action::DEFINE_PATCH_FUNCTION> patch_functions{10};
  /// The READLN answers of the component being installed, newest first.
  std::vector<Readln_answer> readln_answers;
  /// Questions may be asked; cleared for good before the first final
  /// re-install of the run.
  bool interactive = true;
};
extern State state;

/// The answer that an ACTION_READLN or PATCH_READLN of variable takes.
/// While interactive: the next line of standard input (End_of_file at the
/// end of input), recorded at the front of readln_answers. Otherwise the
/// first of the answers replayed for the component (whatever variable it
/// was recorded for), dropped from the list; with none left, "Not enough
/// backed up entries in your replies" (no line end) and Failure("Missing
/// READLN strings").
std::string readln_answer(const Ref<pe_str>& variable);

// Queries of settings.the_log. Each walks it from the oldest entry;
// an entry "matches" a name when log_match holds for its tp2 and that name.

/// Whether two TP2 names denote one mod: equal once each is upper-cased,
/// cut to its base name (after the last "/", "\" or ":") and stripped of
/// one leading "SETUP-".
bool log_match(std::string_view a, std::string_view b);
/// Some matching entry is not Permanently_Uninstalled.
bool any_installed(std::string_view tp2);
/// Some matching entry for component n is not Permanently_Uninstalled (a
/// component taken off for a while counts as installed).
bool already_installed(std::string_view tp2, int n);
/// Some matching entry for component n is Temporarily_Uninstalled.
bool temporarily_uninstalled(std::string_view tp2, int n);
/// The language of the first matching entry that is not
/// Permanently_Uninstalled.
std::optional<int> installed_lang_index(std::string_view tp2);
/// Whether component n may be installed or uninstalled without breaking
/// the stack order: always without --safe-exit or when it is not
/// installed; under --safe-exit only when no other installed component is
/// newer than it.
bool safe_to_handle(std::string_view tp2, int n);

// Component numbering. The components of a TP2 are numbered in file order
// by one counter that starts at -1: a component's DESIGNATED n (the last
// one when it has several) first sets the counter to n - 1; then the
// counter goes up by one and is the component's number. So the numbers
// are 0, 1, 2 ... until a DESIGNATED jump, and may repeat after one.

/// The component numbers of a TP2, in file order.
std::vector<int> component_numbers(const Tp_File& tp);
/// The first component numbered n. When there is none: with warn,
/// "%s's %dth component not found." (tp_filename, n; no line end) through
/// log_or_print; then Not_found.
const Tp_Mod& get_nth_module(const Tp_File& tp, int n, bool warn);
/// The largest of 0 and every component number: the inclusive upper bound
/// of the numbers to try with get_nth_module.
int get_last_module_index(const Tp_File& tp);

/// Records a component's result for the summary, replacing any earlier
/// result of the same component name.
void append_to_strings_to_print_at_exit(std::string message, std::string component);

/// The listing of the_log, one "%s %2d %2d %s %s\n" line per entry, to the
/// debug log when one is open, else to standard output.
void print_log();

/// The three parts of an entry's comment in Kemlu.log, formatted: group
/// is the SUBCOMPONENT group followed by " -> " (or empty), name the
/// component's name, version ": " followed by the TP2's VERSION (or
/// empty). Line breaks inside them are the writer's business.
struct Comment_parts {
  std::string group;
  std::string name;
  std::string version;
};
/// Finds an entry's comment parts in its TP2 file, in the entry's own
/// language; fails when the TP2 cannot be read or has no such component.
/// The TP2 front end provides it (reading each TP2 and TRA file once per
/// log it renders).
using Comment_renderer = std::function<Comment_parts(const log_entry&)>;

/// The header line of Kemlu.log that names the fields, with the comment
/// part ("// [Subcomponent Name -> ] ...") unless quick is set.
std::string log_header(bool quick);
/// The text of Kemlu.log for a log, oldest entry first. Without
/// settings.quick_log each entry gets the comment that comment renders
/// ("??? -> ???: ???" when it fails or is empty); CR and LF inside the
/// comment become blanks. Permanently uninstalled entries are written as
/// "// Recently Uninstalled: " comments; temporarily uninstalled ones are
/// left out with an "Internal Error" line on the console. With print set,
/// "Saving This Log:\n" and the listing of the_log come first (log_or_print);
/// with header set, the text starts with the three header lines. Lines
/// end in LF.
std::string sprintf_log(const std::vector<log_entry>& log, const Comment_renderer& comment, bool print, bool header);
/// Writes the_log to settings.log_name in the current folder, with header,
/// after printing it: the file is replaced whole, never left half written.
/// Fails with Sys_error when it cannot be written (the old file stays).
void save_log(const Comment_renderer& comment);

}  // namespace kemlu::tpstate
