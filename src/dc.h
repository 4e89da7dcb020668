// Game-text references: the tlk_string that every parser of the program
// produces, and lse, a text written in a source. Resolution of references
// into string-table entries, the new strings of the run and the
// translation tables are added to this unit by the code that owns them.
#pragma once

#include <string>

namespace kemlu {

/// A new string as written in a source: male text and sound, female text
/// and sound ("" for no sound). Equal when all four texts are equal.
struct lse {
  std::string male;
  std::string male_sound;
  std::string female;
  std::string female_sound;
  bool operator==(const lse&) const = default;
};

/// A reference to game text: a string-table index, a local string or a
/// translation reference @n. Kinds are numbered in this order.
struct tlk_string {
  enum Kind { STRING_REF = 0, LOCAL_STRING = 1, TRANS_REF = 2 };
  Kind kind = STRING_REF;
  int number = 0;  ///< STRING_REF: the index; TRANS_REF: the translation number
  lse local;       ///< LOCAL_STRING only

  static tlk_string string_ref(int index) { return {STRING_REF, index, {}}; }
  static tlk_string local_string(lse l) { return {LOCAL_STRING, 0, std::move(l)}; }
  static tlk_string trans_ref(int n) { return {TRANS_REF, n, {}}; }
  bool operator==(const tlk_string& o) const {
    if (kind != o.kind) return false;
    return kind == LOCAL_STRING ? local == o.local : number == o.number;
  }
};

}  // namespace kemlu
