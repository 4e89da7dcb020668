// The two value types of game text that the string tables, the loaded
// game and every parser share: lse, a text written in a source (what a new
// string is made of), and tlk_string, a reference to game text. Turning a
// reference into a string-table number or display text is the game-text
// unit's work (compile/dc.h); this header only defines the values and
// their hashes.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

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
  /// STRING_REF: the index; TRANS_REF: the translation number;
  /// LOCAL_STRING: 0, or the place the translation tools collected it at
  /// (dc::collect_string), which equality and hashing ignore.
  int number = 0;
  lse local;       ///< LOCAL_STRING only

  static tlk_string string_ref(int index) { return {STRING_REF, index, {}}; }
  static tlk_string local_string(lse l) { return {LOCAL_STRING, 0, std::move(l)}; }
  static tlk_string trans_ref(int n) { return {TRANS_REF, n, {}}; }
  bool operator==(const tlk_string& o) const {
    if (kind != o.kind) return false;
    return kind == LOCAL_STRING ? local == o.local : number == o.number;
  }
};

/// Hashes of all four texts (and of the kind and number), for the maps
/// that find an equal string without a scan.
struct lse_hash {
  size_t operator()(const lse& l) const;
};
struct tlk_string_hash {
  size_t operator()(const tlk_string& t) const;
};

}  // namespace kemlu
