// What depends on the operating system, seen from the rest of the
// program: the path and command conventions, running external commands,
// the platform's identification, the game install paths and the
// wildcard expansion of file names.
#pragma once

namespace kemlu::arch {

/// Joins folder and file names where the program builds them, and
/// separates the folders of archive names kept in chitin.key: one
/// backslash, as the games expect. The file-name layer takes it as a
/// separator on every platform.
inline constexpr const char* dir_separator = "\\";

}  // namespace kemlu::arch
