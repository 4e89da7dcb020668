// Saved-game archives (SAV): the files of a saved game bundled one after
// another, each compressed on its own, unpacked into a list of (name,
// data) members and packed back, so that scripts can edit a saved game's
// contents.
//
// Owns: the archive layout. Does not: interpret the members. An archive
// whose last entry is cut short keeps those bytes, untouched, and packing
// writes them back, so an edited saved game is never silently shortened.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace kemlu::sav {

/// One file of a saved game: its stored name, terminating NUL included,
/// and its uncompressed bytes.
struct member {
  std::string name;
  std::string data;
  bool operator==(const member&) const = default;
};

/// An unpacked archive: the members in file order, and the bytes of an
/// incomplete last entry (empty for a sound archive), kept as they were
/// so that packing can put them back.
struct archive {
  std::deque<member> members;
  std::string incomplete_tail;
};

/// Unpacks an archive with the signature "SAV V1.0" or "SAV V1  " (else
/// fails with "Unknown SAV signature"). A member that does not inflate to
/// its stated size fails with the decompression failure. An entry cut
/// short at the end prints "WARNING: saved-game archive: its last entry
/// (%d bytes at offset %d) is incomplete; it is kept as it is\n", records
/// a warning and is kept in incomplete_tail. Under --debug-vorn prints
/// "%s:\tu %d\tc %d\n" for each member.
archive sav_of_str(std::string_view bytes);

/// Packs an archive as "SAV V1.0", each member compressed at level (0 to
/// 9), followed by the incomplete tail unchanged, and empties it. A
/// failure leaves the archive as it was.
std::string str_of_sav(int level, archive& a);

}  // namespace kemlu::sav
