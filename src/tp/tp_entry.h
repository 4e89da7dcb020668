// How the program reads installation scripts and the installed-mods log:
// the three script entries by file kind (each reads its source with the
// legacy grammar first, without reports, and only when that attempt fails
// in any way with the full grammar, with reports), the by-name entries
// the installer and the driver use, the queue of TP2 files still to be
// processed, and the reading of Kemlu.log.
//
// Owns: the two-grammar rule, the TP2 queue, load_log and the care of an
// unreadable log. Does not: hold either grammar (tp_legacy_grammar.y,
// tp_grammar.h), install anything, render log comments or write the log
// (install/log_comments.h, install/tpstate.h).
#pragma once

#include <deque>
#include <string>

#include "base/parsing.h"
#include "tp/tp.h"

namespace kemlu::tp_entry {

/// Run-wide state of the entry points.
struct State {
  /// TP2 files to process after the current one, oldest first; the
  /// driver drains it.
  std::deque<std::string> tp2_queue;
};
extern State state;

/// A whole TP2 file, an action library (TPA, TPH) and a patch library
/// (TPP), timed as "Parsing TP2 files", "Parsing TPA files" and "Parsing
/// TPP files". The legacy grammar reads the source first, silently; when
/// it fails for any reason, the full grammar reads it again from the
/// start, with reports, and its result or failure is the answer. Effects
/// of the first attempt's reductions (strings set, translations resolved,
/// local strings collected, diagnostics switched on) stay done.
///
/// A library that the legacy grammar accepted only up to a stray token
/// (an END or BEGIN after a complete action list, a token after a complete
/// patch list that may follow one elsewhere) is kept as read, and a
/// warning naming the file and the line where reading stopped is printed
/// and counted.
Ref<Tp_File> parse_tp2_file(const parse_source& source);
Tp_Action_list parse_tpa_file(const parse_source& source);
Tp_Patch_list parse_tpp_file(const parse_source& source);

/// parse_tp2_file of the named file (the in-memory file table first, then
/// the disk through the file-name layer), with tp_filename set to name as
/// given.
Ref<Tp_File> handle_tp2_filename(const std::string& name);
/// parse_tpa_file and parse_tpp_file of the named file.
Tp_Action_list handle_tph_filename(const std::string& name);
Tp_Patch_list handle_tpp_filename(const std::string& name);

/// Puts a TP2 file at the end of the queue, with a line in the debug log.
void enqueue_tp2_filename(const std::string& name);

/// Reads settings.log_name with the log grammar into settings.the_log
/// (TP2 names upper-cased, every entry Installed), replacing what it held.
/// Any failure (a missing log included) gives the empty log after
/// "WARNING: parsing log [%s]: %s\n". A log file that exists but cannot
/// be read is first renamed aside (LOG.unreadable, or LOG.unreadable.N
/// when that is taken), with a warning naming the new file, so that the
/// next save of the log does not destroy the record; when it cannot be
/// moved, loading fails.
void load_log();

}  // namespace kemlu::tp_entry
