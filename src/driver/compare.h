// The comparison emitters of the command line: given an old and a new
// version of a resource, the installation-script text that turns the one
// into the other on another installation. Bytes become a COPY with
// WRITE_BYTE patches (--cmp-*), dialogues an inline D file and COMPILE
// (--dcmp-*), texts and compiled scripts an inline unified diff applied
// with APPLY_BCS_PATCH (--textcmp-*, --bcmp-*), string tables an inline
// TRA file and STRING_SET actions (--tlkcmp-*); --tcmp-* lists the
// translations one TRA file (or folder of them) lacks, and --bcmp-orig
// with --bcmp-patch applies a diff to a file.
//
// Owns: the text of each emitter and the handling of its failures. Does
// not: diff texts (diff), compare dialogues (dprint), read the formats
// (tlk, dlg, bcs) or run what it emits.
#pragma once

#include <optional>
#include <string>

#include "game/load.h"

namespace kemlu::compare {

/// One version of a compared resource: the name it is shown by and its
/// bytes.
struct Version {
  std::string name;
  std::string bytes;
};

/// The old version for the new one at path to: the file from, read whole
/// and named as written, when given; else the game's resource of the
/// same name and extension as to's base name (looked up under the label
/// "cmp-from"), named by that base name.
Version old_version(game& g, const std::optional<std::string>& from, const std::string& to);
/// A resource named on the command line: split at its last dot and read
/// with the game's lookup under label (a path with a folder part from
/// there), named as written.
Version resource_version(game& g, const std::string& label, const std::string& name);

/// The byte comparison: "COPY_EXISTING ~F~ ~override~" (from_game) or
/// "COPY ~F~ ~Y~", the comment line, then INSERT_BYTES or DELETE_BYTES
/// when the lengths differ and a WRITE_BYTE for every byte that differs
/// after that.
std::string byte_script(const Version& old, const Version& to, bool from_game);

/// The dialogue comparison: the D text that turns the old dialogue into
/// the new one inline as ".../F", and "COMPILE ~.../F~". Each dialogue is
/// named by its base name without the extension; the texts are shown
/// from the game's string tables.
std::string dlg_script(const game& g, const Version& old, const Version& to);

/// The BAF source of a compiled script, without comments.
std::string script_source(game& g, const Version& v);

/// The text comparison: the unified diff (20 lines of context) inline as
/// ".../Y.patch", the comment line and the COPY or COPY_EXISTING with
/// APPLY_BCS_PATCH. With script, the texts are the two scripts' sources
/// and the copy decompiles, patches and compiles again (from the game:
/// from the scripts folder when Y's extension is BS).
std::string patch_script(const Version& old, const Version& to, bool from_game, bool script);

/// What applying a diff to a text gave.
struct Patched {
  std::string text;
  bool changed = false;  ///< the text differs from the original's
  int applied = 0;       ///< hunks found already applied
};
/// --bcmp-orig X with --bcmp-patch P: P applied to X, reporting failed
/// hunks. Failed hunks print "ERROR: Cannot apply patch %s (%d bad
/// chunks).\n" and fail with "Cannot Apply Patch"; hunks already applied
/// print "WARNING: %d chunks in patch file %s already applied.\n". A
/// text that differs from X only by its line ends (the diff reads texts
/// with LF line ends and a final one) is unchanged.
Patched apply_patch(const Version& x, const Version& patch);

/// The string-table comparison: every index of the range (by default up
/// to the shorter table's end) whose entries differ in text or in sound
/// (letter case aside) gets a TRA line @(1000000 + index) of to's entry,
/// inline as ".../tlkcmp.tra", then LOAD_TRA and a STRING_SET each: of the
/// index, or with use_strings of from's text. A range outside either table
/// fails with "index out of bounds" before anything is made.
std::string tlk_script(const tlk_table& from, const tlk_table& to, std::optional<int> min, std::optional<int> max,
                       bool use_strings);

/// The translation comparison of two TRA files: the entries of a whose
/// number no entry of b has, as TRA lines under a comment line, or a
/// comment that there are none. A file that cannot be read or parsed
/// gives "\nThe ENTIRE FILE [%s] is missing:\n\t%s\n" for b, and prints
/// "Skipping [%s] and [%s] : %s\n" on standard output.
std::string tra_compare(const game& g, const std::string& a, const std::string& b);
/// --tcmp-from X --tcmp-to Y: X and Y compared when X is a regular file,
/// else every regular file X/E with Y/E, in listing order, to the output
/// destination. A name X without status fails before anything is
/// compared.
void tra_compare_paths(const game& g, const std::string& x, const std::string& y);

/// The comparisons the run's options ask for, in their fixed order, each
/// on the last values given: bytes, dialogues, texts, scripts, the patch
/// check, string tables, translations.
void run_modes(game& g);

}  // namespace kemlu::compare
