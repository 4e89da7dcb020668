// Kit extraction: the character kits a game's tables already hold,
// turned into installation-script text. For every kit of KITLIST.2DA
// numbered above a given number it writes one ADD_KIT action with the
// kit's rows and columns of the class tables, copies the kit's ability
// table (CLAB file) and the spells that table grants into the output
// folder, and then writes COPY and SAY snippets for that folder.
//
// Owns: what is read of each table and the ADD_KIT text. Does not:
// install kits (ADD_KIT does), or write the snippets (automate does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/automate.h"
#include "game/load.h"

namespace kemlu::kit {

/// What stands in the script for a table line that is not there.
inline constexpr std::string_view missing_line = "!XXX YOU MUST FIX ME XXX!";

/// The row of a kit: the first line whose first word is the kit's name
/// (the whole name, compared exactly). None: "Kit.extract: cannot find
/// line starting with ~%s~\n" on the console and missing_line.
std::string get_line(const std::vector<std::string>& lines, const std::string& kit);

/// The column of a kit: the first line that has the name among its words
/// is the header (the name's last position there, plus one for the row
/// labels, is the column); every later line gives its word in that
/// column, and a line too short for it fails. Empty when no line names the
/// kit.
std::vector<std::string> get_col(const std::vector<std::string>& lines, const std::string& kit);

/// The spells an ability table grants: from every word that has at least
/// five characters and "_" as its third, the name after that prefix
/// (AP_SPWI101 grants SPWI101), in order, each once.
std::vector<std::string> granted_spells(const std::vector<std::string>& lines);

/// The whole mode: every kit numbered above n gets its ADD_KIT text
/// through out and its CLAB table written into dir (then the spells the
/// tables grant, and the COPY and SAY snippets of dir, minimum 0). A
/// start table that cannot be read fails the mode. A kit that fails (a
/// number that is no number, a table or file name that would leave dir,
/// a column a line lacks ...) prints "\nKit.extract: ~%s~\n\t%s\n\n" (its
/// KITLIST line, the failure), writes none of its text, sets the run's
/// error status to 1, and the next kit follows.
void extract(game& g, const automate::Writer& out, const std::string& dir, int n);

/// --extract-kits, when its number is above 0: extract to the output
/// destination and its folder.
void run_mode(game& g);

}  // namespace kemlu::kit
