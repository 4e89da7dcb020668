// Uninstalling: taking one component off again from the records its
// install left in its backup folder, and taking components off in stack
// order, so that a component is only removed once every component
// installed after it has been taken off (and marked for re-install).
//
// A component's backup folder is the TP2's BACKUP folder, "/", and the
// component number n. Its records, each named WORD.n:
//
// | record | written by | read here by |
// |---|---|---|
// | UNINSTALL | the backing-up opener (util.h): every path written, once | the COPY step |
// | MAPPINGS | the backing-up opener: "path copy" for a file that existed, "path" for a new one | the COPY step |
// | MOVE | the MOVE action: "source destination", in the MAPPINGS line form | the MOVE step |
// | UNSETSTR | record_strset_uninstall_info (here): the string-table undo list | the STRSET step |
// | ARGS, READLN | the component installer: its answers | deleted by an interactive removal |
//
// Paths in the records are relative to the game folder (the current
// folder) and are read back exactly as written, through the file-name
// layer. The steps consume their records: UNINSTALL, MAPPINGS, MOVE and
// UNSETSTR are deleted once read; ARGS and READLN only by an interactive
// removal, so that a component taken off for a while keeps the answers it
// is re-installed with.
//
// Every problem while taking a component off (a missing record, a backup
// copy that cannot be restored, a move that cannot be undone, a string
// entry out of range) is printed on the console, counted as a warning and
// sets the run's error status; the removal goes on where it safely can
// and reports that it was not clean.
//
// Owns: the UNSETSTR format, the reading of the MOVE record, the AT walk
// over a component's actions, the log transitions of an uninstall
// (Installed, Temporarily_Uninstalled, Permanently_Uninstalled) and the
// count of problems (state). Does not: re-install what it took off (the
// component installer does, at the end of the TP2 installation), write
// Kemlu.log, or write the records it reads.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tpuninstall {

/// Run-wide state of the unit.
struct State {
  /// Problems reported while taking components off (each also a
  /// warning); a removal is clean when it adds none.
  long long problems = 0;
};
extern State state;

/// Reads and parses a TP2 file by name (tp_entry::handle_tp2_filename in
/// the program), failing when it cannot.
using Tp2_reader = std::function<Ref<Tp_File>(const std::string& name)>;

/// The order of the four steps COPY (restore written files), MOVE (undo
/// moves), AT (run uninstall commands) and STRSET (undo string changes):
/// the words of the TP2's UNINSTALL_ORDER flags in flag order, upper-cased,
/// then the words they leave out in the order MOVE, STRSET, COPY, AT (the
/// default order). A word that is none of the four fails with "WORD not
/// allowed in UNINSTALL_ORDER", a repeated one with "WORD already had an
/// UNINSTALL_ORDER" (WORD as written). Flags naming some steps but not
/// all print "\nWARNING: some UNINSTALL_ORDER commands are not
/// specified\n\n". The TP2 installation calls it before installing
/// anything, so that a bad order fails first.
std::vector<std::string> validate_uninstall_order(const Tp_File& tp_file);

/// The backup folder of component n of a TP2 (BACKUP "/" n), and the
/// record WORD.n in it.
std::string backup_folder(const Tp_File& tp_file, int n);
std::string record_path(const Tp_File& tp_file, const std::string& word, int n);

/// Takes component n of tp_file off from its backup folder: the four
/// steps in validate_uninstall_order's order, timed as "tp2 uninstall";
/// then, when interactive, deletes its READLN and ARGS records and
/// removes the backup folder, and the BACKUP folder, when they are left
/// empty. tp2 names the mod in messages.
///
/// - MOVE: the moves of the MOVE record are undone newest first (so a
///   chain a -> b, b -> c comes back); a move that cannot be undone prints
///   "ERROR: unable to move [%s] back to [%s]: %s\n" and the older moves
///   are left alone. A missing record is no error.
/// - STRSET: the entries of the UNSETSTR record are put back, newest
///   change first, so the entry from before the first change remains. An
///   entry beyond the string tables prints "WARNING: Cannot uninstall
///   STRING_SET #%d, out of range 0 -- %d\n"; an unreadable record
///   "WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n"
///   and the rest is not undone. No record: a line in the debug log only.
/// - COPY: "Will uninstall %3d files for [%s] component %d.\n", then for
///   every path of UNINSTALL: a file that MAPPINGS gives a copy for gets
///   it back ("  Restoring backed-up [%s]\n"; the copy is moved into
///   place, so it leaves the backup folder); a file is never deleted
///   before its copy is known to be there: a missing copy prints "ERROR:
///   cannot restore [%s] from [%s]: %s\n" and leaves the file as it is;
///   a copy that cannot be put in place prints the same and stays in the
///   backup folder. A file the component created is deleted, and one
///   that cannot be prints "ERROR: cannot delete [%s]\n". Without MAPPINGS (the
///   records of older installs) the file is deleted and the copy looked
///   for in the backup folder under the path's base name, then under the
///   path with its separators made dots. A restored chitin.key (of the
///   current folder) is loaded as the game's index. Then "Uninstalled
///   %3d files for [%s] component %d.\n".
/// - AT: handle_at_uninstall of the component with both kinds of command
///   when interactive, the plain ones otherwise.
///
/// A failure that stops a step (a missing UNINSTALL record, a component
/// the TP2 no longer has, an INCLUDE that cannot be read) skips the
/// steps after it and prints "Error Uninstalling [%s] component %d:\n%s\n".
/// Fails only when UNINSTALL_ORDER is bad (before anything is touched).
/// Returns whether the removal was clean; when it was not, every problem
/// has been printed and counted as a warning, and the run's error status
/// is set. The component installer's rollback calls it with interactive
/// false.
bool uninstall_tp2_component(game& g, const Tp_File& tp_file, const std::string& tp2, int n, bool interactive);

/// Writes the game's string-table undo list (g.strset_undo, newest first)
/// to the UNSETSTR record at path and empties it; nothing, and no record,
/// when the list is empty. The record is written whole or not at all: a
/// failure prints "WARNING: Unable to write STRING_SET uninstall info to
/// [%s]: %s\n", counts as a warning and keeps the list. The component
/// installer calls it after a component's actions, and before the
/// rollback of a failed one.
void record_strset_uninstall_info(game& g, const std::string& path);

/// The AT walk over the actions of the TP2's ALWAYS flags, then the
/// component's own: AT_UNINSTALL commands run when run_at_uninstall,
/// AT_INTERACTIVE_UNINSTALL ones when run_interactive (%NAME% substituted;
/// a command naming a .tp2 file is queued for TP2 processing instead;
/// unless EXACT, a VIEW, NOTEPAD or EXPLORER command goes to the viewer,
/// or is skipped under --skip-at-view; exit statuses are not looked at).
/// ACTION_IF evaluates its condition (without conversion reports) and
/// walks the chosen branch; a failure there ends that ACTION_IF, with a
/// warning when the part not walked held commands this walk would run.
/// INCLUDE and REINCLUDE walk the libraries that exist (parsed through
/// the include cache; one already being walked is not walked again
/// inside itself); MAKE_BIFF loads chitin.key again. No other action
/// runs. Any other failure passes on.
void handle_at_uninstall(const Tp_File& tp_file, const Tp_Mod& module, bool run_at_uninstall, bool run_interactive,
                         game& g);

/// Uninstalls component n of the mod tp2 in stack order and updates
/// settings.the_log: every component installed after it is taken off
/// first, newest first ("We must temporarily uninstall [%s] component
/// %d\n"; interactive false) and becomes Temporarily_Uninstalled, for the
/// TP2 installation to re-install; the component itself (with the
/// caller's interactive flag) becomes Permanently_Uninstalled. A
/// component already taken off for a while only runs its interactive
/// uninstall commands (the plain ones ran when it was taken off), loses
/// its READLN and ARGS records and becomes Permanently_Uninstalled. Each
/// TP2 is found with find_best_file (the log's name, then tp2 for the
/// component itself) and read with read_tp2.
///
/// Answers false, after a warning, when the component is not installed
/// ("Internal Error: trying to uninstall non-installed mod component
/// [%s] %d\n") or already uninstalled, when a TP2 cannot be read ("ERROR:
/// This Mod is too old (or too new) to uninstall that component for
/// you.\n..."; that entry and the older ones stay as they were), or when
/// the component's own removal was not clean. Fails with "Cannot perform
/// stack uninstalls in --safe-exit mode" (the log as it was) when a newer
/// component is installed under --safe-exit; a bad UNINSTALL_ORDER of
/// any TP2 on the way fails too, with the log recording what was taken
/// off before it. The component menu (uninstall and re-install) and the
/// UNINSTALL action call it.
bool uninstall(game& g, const Tp2_reader& read_tp2, const std::string& tp2, int n, bool interactive);

/// The first name that exists (a file or folder), trying each name and
/// then its base name; fails with "TP2 not found!" when none does.
std::string find_best_file(const std::vector<std::string>& names);

/// Loads chitin.key of the current folder (any letter case) as the game's
/// index, with no archive opened yet. Fails when it cannot be read or is
/// no KEY file.
void reload_key(game& g);

}  // namespace kemlu::tpuninstall
