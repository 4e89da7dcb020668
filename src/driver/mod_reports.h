// Reports on what a mod offers and what the installed mods did: the
// languages of a TP2 file and the log lines of its components in one
// language; Kemlu.log rewritten with the component names; the history of
// resources across the installed mods, from their backup folders (with a
// copy of every earlier version); and the effects an item, spell or
// effect file holds. Reports go to the output destination; none installs
// anything.
//
// Owns: --list-languages, --list-components, --save-components-name,
// --change-log and --list-eff. Does not: parse (the entry points do),
// format log lines or name components (the log writer and the log
// comments do), or read the game's formats (load does).
#pragma once

#include <string>
#include <vector>

#include "game/load.h"

namespace kemlu::mod_reports {

/// "%d:%s\n" (number from 0, name) for each language of the TP2 file, in
/// file order.
void list_languages(const std::string& tp2);

/// One Kemlu.log line for each component of the TP2 file, in ascending
/// number (numbers a DESIGNATED jump skips are left out, without a
/// message), as the log writer writes it for language: with the
/// component's name in that language, or the short form under
/// --quick-log; no header.
void list_components(const std::string& tp2, int language);

/// Reads Kemlu.log and writes it back whole with every component's name
/// (also under --quick-log, which it leaves as it was).
void save_components_name();

/// The change log of resources (names as given, any case, in this order).
/// Kemlu.log is read; then every MAPPINGS line of every logged component
/// that names one of the resources (in override/ or, for .EXE and .KEY
/// files, the game folder; "/" or "\" separating) is echoed on the
/// console. Then, per resource, "\n\n\nMods affecting %s:\n" and one
/// line per change, oldest first, numbered from 00000: the mod, language,
/// component and its name, "/* from game biffs */ " for a mod that
/// created the file; the backup copy of each earlier version is copied to
/// NAME.NNNNN.EXT in the output folder. A TP2 that cannot be read, a
/// missing MAPPINGS record, an empty MAPPINGS line ("Empty line in a
/// MAPPINGS file.") or a logged component the TP2 lacks fails the report.
void change_log(const std::vector<std::string>& resources);

/// For each resource ("NAME.EXT", or a file): "[%s] has effects:\n", then
/// a line per effect of the EFF, ITM or SPL file: its opcode's name, with
/// the quoted text and number of the string a display-string effect
/// (139) shows, or the name of the opcode an immunity effect (101) names.
/// A resource that cannot be found, an EFF file of another kind or an
/// opcode without a name fails.
void list_eff(game& g, const std::vector<std::string>& resources);

}  // namespace kemlu::mod_reports
