// How the installer and the driver read a mod's dialogue, script and
// translation files, by name or from text held in memory, and write what
// they compile: D files queued for the dialogue compiler and the
// resulting dialogues saved, a D text compiled into one DLG and DLG bytes
// printed as D, BAF files compiled into BCS, script texts read by their
// kind, TRA files and their compiled form (TRB) read into the
// translation table, and the reprinting of action texts for the D
// printer.
//
// Owns: the timing labels and error handling of each file kind, the TRB
// format. Does not: hold any grammar, compile (the dialogue compiler
// does), or read installation scripts and the installed-mods log
// (tp_entry.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "compile/bcs.h"
#include "compile/dc.h"
#include "compile/dprint.h"
#include "game/load.h"
#include "base/parsing.h"

namespace kemlu::load_files {

/// The in-memory counterpart of parsing::parse_file: entry runs on a
/// buffer over text, under a position named name, timed as label; success
/// logs "[%s] parsed\n" for mod authors. A failure f prints the
/// positioned report (while the parse driver's report switch is on, which
/// keeps the value the last parse_file left), then "ERROR: parsing [%s]:
/// %s\n", and passes on unchanged. Every position pushed from the start
/// is dropped when the call ends.
void parse_buffer_with(const std::string& name, std::string text, std::string_view label,
                       const std::function<void(Lexbuf&)>& entry);
template <class Entry>
auto parse_buffer(const std::string& name, std::string text, std::string_view label, Entry&& entry)
    -> std::invoke_result_t<Entry&, Lexbuf&> {
  std::optional<std::invoke_result_t<Entry&, Lexbuf&>> result;
  parse_buffer_with(name, std::move(text), label, [&](Lexbuf& lb) { result.emplace(entry(lb)); });
  return std::move(*result);
}

// ---------------------------------------------------------------------------
// Translations.

using tra_list = std::vector<std::pair<int, tlk_string>>;

/// The bytes of a TRB file holding the list: a TRA file's entries in
/// their compiled form.
std::string encode_trb(const tra_list& entries);
/// The list a TRB file holds. Anything that is not exactly such a file
/// (another signature, a count or a length that reaches past the end,
/// an unknown entry kind, bytes after the last entry) fails with "%s is
/// not a valid TRB file (...)" naming the file.
tra_list decode_trb(std::string_view name, std::string_view bytes);

/// Adds the translations of a TRA or TRB file (by its upper-cased
/// extension) to the top translation table; later entries of a number
/// hide earlier ones. A file that is neither on disk nor in memory is
/// skipped ("%s file not found. Skipping...\n" for mod authors). A TRB
/// file is read from the disk (timed as "parsing .trb files"; a failure
/// prints "TRB trouble: %s\n\n" and passes on), a TRA file parsed (timed
/// as "parsing .tra files"). Logs "[%s] has %d translation strings\n" and
/// clears using_setup_tra_strings.
void handle_tra_filename(const std::string& name);
/// The same reading without adding anything: a missing file gives the
/// empty list, a TRB failure passes on without the "TRB trouble" line,
/// and only a TRA file clears using_setup_tra_strings.
tra_list get_tra_list_filename(const std::string& name);

// ---------------------------------------------------------------------------
// Dialogues.

/// Parses a D file (timed as "parsing .d files") and queues its actions
/// for the next compile, in front of those queued before. On any failure
/// the compiler's state is cleared and the failure passes on.
void handle_d_filename(const std::string& name);
/// Compiles the queued actions ("process .D files") and writes every
/// dialogue of the compile as folder/NAME.dlg through the backing-up
/// opener ("saving files"); the compiler's state is cleared afterwards,
/// also after a failure. A dialogue that cannot be saved prints "ERROR:
/// problem saving [%s]: %s\n" and stops the saving; those saved before
/// it stay written. With nothing queued nothing is compiled or written.
void emit_dlg_files(game& g, const std::string& folder);
/// The DLG bytes of a D text that only creates one dialogue (else the
/// failure "COMPILE_D_TO_DLG -- must simply define a DLG"), compiled on
/// its own; the compiler's state is cleared in every case.
std::string handle_d_buffer(game& g, const std::string& name, const std::string& text);
/// DLG bytes printed as D text: no comments, no texts, no TRA output,
/// every state, action texts as they are.
std::string handle_dlg_buffer(game& g, const std::string& name, const std::string& bytes);

/// The action rewriter that the D printer's TRA output uses: the action
/// text parsed as BAF actions and printed back for the current game,
/// without comments, with string references printed by printer. Any
/// failure (no game loaded included) gives the text back unchanged.
std::string reprint_d_action(const std::string& text, const dprint::strref_printer& printer);

// ---------------------------------------------------------------------------
// Scripts.

/// A BAF file parsed into a script (timed as "parsing .baf files").
script handle_baf_filename(const std::string& name);
/// A BAF file compiled into override/BASE.bcs (BASE: its base name without
/// the extension) through the backing-up opener. The script is compiled in
/// full before the file is opened, so a failure leaves an existing file as
/// it was; it prints "ERROR: error compiling [%s]: %s\n" and passes on.
void compile_baf_filename(const std::string& name, game& g);
/// A script text read as BAF when name's upper-cased extension is "BAF"
/// ("parsing .baf files"), else as compiled-script text ("parsing .bcs
/// files").
script handle_script_buffer(const std::string& name, const std::string& text);

// ---------------------------------------------------------------------------
// Writing.

/// Writes bytes to path through the backing-up opener (binary or text
/// mode), with one write; a write or close that fails raises Sys_error.
void write_file(const std::string& path, std::string_view bytes, bool binary);
/// The same with a plain open (no backup) unless backup is set.
void write_file_internal(bool backup, const std::string& path, std::string_view bytes, bool binary);

}  // namespace kemlu::load_files
