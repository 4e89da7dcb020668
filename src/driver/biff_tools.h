// The archive tools of the command line: listing what chitin.key and its
// archives hold (--list-biffs, --list-files, --biff), searching inside
// archived resources (--biff-type with --biff-str or --biff-value), pulling
// resources out into files (--biff-get and its list forms), and adding or
// dropping whole archives (--make-biff, --remove-biff).
//
// Owns: the walk over the index that each mode does, and what a mode
// prints. Does not: read or write the formats (key, biff), look resources
// up (load), or decide when a mode runs (the driver calls run_listings and
// run_archive_changes at their places in the run).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game/load.h"

namespace kemlu::biff_tools {

/// --list-biffs: "[%s]\t%9d bytes, %3d locations\n" per archive.
void list_biffs(const game& g);
/// --list-files: "%s.%s\n" per indexed resource.
void list_files(const game& g);
/// --biff: "[%s] contains %8s.%3s at index %d\n" for each resource of the
/// named archives (upper-case names, as listed).
void list_contents(const game& g, const std::vector<std::string>& archives);

/// How many bytes --biff-value V is compared over: 4 above 65535, 2 above
/// 255, else 1, taking V as its unsigned 32-bit pattern (so 0xFFFFFFFF,
/// which the option reads as -1, is a 4-byte value).
int value_width(int value);
/// Whether bytes hold value, over its width, little-endian and unsigned,
/// at offset (false when that does not fit inside bytes).
bool holds_value(std::string_view bytes, int value, int offset);

/// The archive search: with types and patterns, the resources of those
/// types that a pattern matches; otherwise, with types and a non-zero
/// value_at, the resources holding value there; otherwise, when types or
/// patterns were given, the warning that both are needed. Matches are
/// printed to the output destination.
void search(game& g, const std::vector<std::string>& types, const std::vector<std::string>& patterns, int value,
            int value_at);

/// --biff-get: for each pattern (a case-insensitive regular expression
/// matched from the name's start), every indexed "NAME.EXT" it matches is
/// written to folder + "/" + NAME.EXT: IDS and 2DA files decrypted, every
/// other resource streamed from its archive (a tileset as a complete TIS
/// file). Prints "[%s] created from [%s]\n" per file, "\nNo matches for:
/// %s\n" for a pattern that matches nothing, "\nERROR: %s\n" for a pattern
/// that does not compile and "[%s] --biff-get error: %s\n" for a file that
/// cannot be extracted; nothing of this ends the run.
void extract(game& g, const std::vector<std::string>& patterns, const std::string& folder);

/// --make-biff: packs the regular files directly inside folder into the
/// new archive data/FOLDER.bif (FOLDER.bif for PST) of the game folder and
/// rewrites the game's chitin.key with it (an archive of that name listed
/// before is replaced, old entries and all); the game then uses the new
/// index. A folder with no regular file changes nothing. Fails when the
/// folder cannot be listed or a file cannot be written.
void make_biff(game& g, const std::string& folder);
/// --remove-biff: rewrites the game's chitin.key without that archive and
/// its resources (the archive file stays); the game then uses the new
/// index. Fails with "BIFF not found in KEY (try --list-biffs)".
void remove_biff(game& g, const std::string& archive);

/// The driver's calls, reading the run's options: the listings (before
/// the mod reports), then the search, the extraction, --make-biff and
/// --remove-biff (after them).
void run_listings(game& g);
void run_archive_changes(game& g);

}  // namespace kemlu::biff_tools
