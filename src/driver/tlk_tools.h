// The string-table tools of the command line: showing entries of the
// loaded string tables (--string, --strfind), exporting them as a TRA
// file (--traify-tlk), building a new male table from TRA files
// (--make-tlk), appending texts as new strings (--strapp) and merging the
// entries of other TLK files into the male table (--tlkmerge).
//
// Owns: what these modes print and how they change the loaded tables.
// Does not: read or write TLK files (tlk), resolve or queue new strings
// (dc), or write the tables back: a changed table reaches the disk only
// through the end-of-run save, which the driver does under --tlkout and
// --ftlkout.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/load.h"

namespace kemlu::tlk_tools {

/// A range of indices, both ends included, as --min and --max give it.
struct Range {
  std::optional<int> min;
  std::optional<int> max;
};

/// The shown form of entry i of a table: its text quoted, followed by
/// " [SOUND]" when it has a sound; "<Invalid Strref %d>" outside it.
std::string shown(const tlk_table& table, long long i);

/// The --string lines of the indices, each as it would be printed: with
/// neither end of the range given, the indices in the order given; with
/// either, every index from the range's start (0 when missing) to its end
/// (the male table's last index when missing) instead. An entry whose
/// female form is not empty and differs from the male one gives
/// "String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", any other
/// "String #%d is %s\n".
std::string string_lines(const game& g, const std::vector<int>& indices, const Range& range);

/// The --strfind lines: "String #%d is %s\n" for every entry of the male
/// table, in index order, whose text one of the patterns (case-insensitive
/// regular expressions) occurs in. No patterns: nothing.
std::string strfind_lines(const game& g, const std::vector<std::string>& patterns);

/// The --traify-tlk TRA text: for each index of the range (by default the
/// whole male table) whose male text one of the patterns occurs in (every
/// index without patterns), "@%-5d =" with the index plus number, then the
/// male entry, then the female entry when a female table is loaded and its
/// entry differs in text or sound, then "\n"; an entry is " " and its text
/// quoted, followed by " [SOUND]" when it has a sound. A range that
/// reaches outside the male table fails with "index out of bounds" before
/// anything is made.
std::string traify_tlk_text(const game& g, const Range& range, int number, const std::vector<std::string>& patterns);

/// --make-tlk: the TRA files, last given first (the list as the options
/// keep it, newest first), each parsed with reports and logged as "[%s]
/// has %d translation strings\n"; every entry must be a text ("make_tlk"
/// otherwise). Their entries, earlier-given files first, make a new male
/// table as long as the highest number + 1 (1 with no entries), whose
/// other entries are empty with flags 7; a later entry of a number wins.
/// Logs "New TLK will have %d entries\n". The male table is replaced and
/// marked modified, its text index rebuilt and the numbering of new
/// strings restarted after it; the female table stays as it is, padded
/// with copies of the new entries past its end when it is shorter. A
/// negative entry number fails with "index out of bounds" before the
/// table changes.
void make_tlk(game& g, const std::vector<std::string>& tra_files_newest_first);

/// --strapp: each text, last given first (the list newest first), becomes
/// a new string with that male and female text and no sounds, resolved on
/// the game: an equal entry is reused, else it is queued for the end of
/// the run (once per text).
void append_texts(game& g, const std::vector<std::string>& texts_newest_first);

/// --tlkmerge: each TLK file in the order given overwrites the entries of
/// the male table that both have; the table does not grow and is marked
/// modified.
void merge_tables(game& g, const std::vector<std::string>& files);

/// The driver's calls at their places in the run, reading the run's
/// options: --make-tlk, then --traify-tlk (which empties the --strfind
/// list); --string, then --strfind (on standard output only); --strapp;
/// --tlkmerge.
void run_table_builders(game& g);
void run_listings(const game& g);
void run_appends(game& g);
void run_merges(game& g);

}  // namespace kemlu::tlk_tools
