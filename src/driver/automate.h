// Script snippets for game files a mod author has made: for each area,
// creature, effect, item, spell or store file, a COPY of it into the
// override folder and, below it, one SAY patch for every field that holds
// a string reference to a string the author added to the game's string
// table (references at or below a minimum are the game's own).
//
// Owns: the fields read from each file kind, the snippet text, and the
// per-game minimum string number. Does not: decide where the text goes
// (the caller hands a writer) or run the snippets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/load.h"

namespace kemlu::automate {

/// Where the generated text goes.
using Writer = std::function<void(std::string_view)>;

/// The default minimum, kept once the game has been identified.
struct State {
  std::optional<int> default_min;
};
extern State state;

/// The minimum for a game: the first of TOB 74107, BG2 62169, TOTSC
/// 24124, BG1 22186, TOTLM 34502, HOW 34502, IWD1 34502, PST 106497 and
/// IWD2 41422 whose name ENGINE_IS recognises (the expansions before the
/// games they extend), else 0. Identified once for the run.
int default_min(game& g);

/// One field: when the 32-bit value r at offset lies above min, above 0
/// and inside the male string table, "  SAY LABEL M F\n" with the quoted
/// male and female entries (F empty without a female table). A field
/// outside bytes fails with the out-of-bounds error.
void consider(std::string_view bytes, long long offset, std::string_view label, const game& g, int min,
              const Writer& out);

/// The SAY lines of one file, by its extension: STO, ITM, SPL, CRE, EFF
/// and ARE (V1.0 and V9.1; another version gets a "not supported"
/// comment line). Another extension prints "Not automating [%s]\n". A
/// failure (a short file, a bad signature) prints "Error automating [%s] :
/// %s \n"; what was written for the file stays.
void process(const std::string& file, const game& g, int min, const Writer& out);

/// For each folder in order (a regular file in the list is passed over),
/// each non-empty regular file in listing order: "\nCOPY ~PATH~
/// ~override/NAME~\n" (each field padded to 30) and its SAY lines. A
/// folder that cannot be listed fails with Sys_error.
void automate(const game& g, const std::vector<std::string>& folders, int min, const Writer& out);
/// The SAY lines of one file, without a COPY line.
void automate_file(const game& g, const std::string& file, int min, const Writer& out);

/// --automate (the whole list) and then --automate-file, each when given,
/// to the output destination (opened first), with --automate-min or the
/// game's default minimum.
void run_modes(game& g);

}  // namespace kemlu::automate
