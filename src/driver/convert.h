// The conversions of files named on the command line: DLG dialogues
// printed as D source (with coupled TRA files on request), D source
// compiled into DLG files, BAF scripts compiled into BCS and BCS scripts
// printed as BAF; and the translation steps that go with them, loading
// the TRA and TRB files of the run and the --testtrans report. Each works
// on the one loaded game and writes into the output folder (or file) of
// --out / --append.
//
// Owns: the order and error handling of these steps. Does not: print or
// compile anything itself (the D printer, the entry points and the
// compilers do), nor decide when a step runs (the driver does).
#pragma once

#include <string>

#include "game/load.h"

namespace kemlu::convert {

/// Every DLG file of the command line printed as D: first all are read
/// (a bare name from the game, a path from the disk), then each is
/// printed to NAME.d in the output folder (or the output file), with
/// NAME.tra beside it under --trans, once, or twice under --transitive and
/// --full-from. A dialogue that cannot be read prints "ERROR: problem
/// handling [%s]: %s\n", one that cannot be printed "ERROR: problem
/// creating [%s] from [%s]: %s\n"; either ends the run.
void dlg_files_to_d(game& g);

/// Makes g the game the parsers resolve and set strings on, then loads
/// the --transin files and the TRA and TRB files of the command line, in
/// command-line order, into the current translation table.
void load_translations(game& g);

/// --testtrans: "@%d is #%d\n" to the output destination for every
/// translation whose text the loaded string table holds (the others
/// become new strings of the run).
void test_translations(game& g);

/// Parses the D files of the command line (newest first), then compiles
/// them and writes every resulting dialogue into the output folder. The
/// parsers' game is cleared before the dialogues are saved. Runs (and
/// clears the compiler) also when there are no D files.
void d_files_to_dlg(game& g);

/// Every BAF file of the command line, in order, compiled into BASE.bcs
/// in the output folder (a plain write, no backup). A file that cannot be
/// compiled prints "ERROR: problem loading [%s]: %s\n" and ends the run;
/// nothing is written for it.
void baf_files_to_bcs(game& g);

/// Every BCS (or BS) file of the command line, in order, printed as
/// BASE.baf in the output folder (comments under emit_comments). A file
/// that does not exist is looked up in the game. A script that cannot be
/// printed prints "ERROR: problem printing script [%s]: %s\n", one that
/// cannot be read "ERROR: problem handling [%s]: %s\n"; the next file is
/// converted either way.
void bcs_files_to_baf(game& g);

/// The output path of a DLG printed as D: the output file when --out or
/// --append named one (in the output folder unless the name starts at a
/// fixed place), else the output folder + "/" + NAME + ".d".
std::string d_path_of(const std::string& name);
/// The TRA file beside a D file: the path up to the dot of its extension,
/// then ".tra"; a path without an extension fails.
std::string tra_path_of(const std::string& d_path);

}  // namespace kemlu::convert
