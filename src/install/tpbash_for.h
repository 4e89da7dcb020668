// The file search of the two BASH_FOR loops (ACTION_BASH_FOR over
// actions, PATCH_BASH_FOR over patches): which files a list of
// (directory, match option, pattern) triples finds, in the order the
// loops visit them, and the BASH_FOR_* variables each pass sees.
//
// Owns: the search and the variables' names. Does not: run the loops'
// bodies (each loop does).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tp/tp.h"

namespace kemlu::tpbash_for {

/// The files the triples find, in visiting order. Directory and pattern
/// are %variable%-substituted, all of them first. For each triple in
/// order the pattern is compiled folding case (literally under
/// EXACT_MATCH, else as a regular expression) and each regular file of
/// the directory whose name it matches at the start (not necessarily to
/// the end) is taken as directory + "/" + name, upper-cased. Files found
/// later are visited earlier: the last file of the last triple comes
/// first. A directory that does not exist finds nothing, silently; one
/// that cannot be searched (not a directory, unreadable, a bad pattern)
/// finds what was taken before the failure, with "WARNING: %s: cannot
/// search [%s]: %s\n" (kind, directory, failure) and a recorded warning.
std::vector<std::string> find_files(std::string_view kind, const Str_Reg_list& search);

/// Binds the texts BASH_FOR_DIRECTORY (the path's folder), BASH_FOR_FILESPEC
/// (the path), BASH_FOR_FILE (its last component), BASH_FOR_RES (that
/// without its last dot and extension) and the integer BASH_FOR_SIZE (the
/// file's size, -1 when it has none now).
void bind_variables(const std::string& path);

}  // namespace kemlu::tpbash_for
