// What the parsers do with game text as they read it: resolve @n on the
// game being loaded, store a !n text as string-table entry n, and collect
// every local string for the translation tools. Every grammar that reads
// game text calls these three through the one record below; the game-text
// unit fills it in. A hook left empty keeps the text as written: @n stays
// a TRANS_REF, !n stores nothing (the entry still reads as STRING_REF n)
// and nothing is collected.
#pragma once

#include <functional>

#include "dc.h"

namespace kemlu::dc {

/// The game-text services lent to the parsers while they parse.
struct Parse_hooks {
  /// @n as it is read: resolved on the game being loaded, or unchanged.
  std::function<tlk_string(const tlk_string&)> resolve_string_while_loading;
  /// !n text: stores the text as entry n at once; may fail, which ends
  /// the parse.
  std::function<void(int, const tlk_string&)> set_string_while_loading;
  /// Called with every local string a grammar builds.
  std::function<void(const tlk_string&)> collect_string;

  tlk_string resolve(const tlk_string& ts) const {
    return resolve_string_while_loading ? resolve_string_while_loading(ts) : ts;
  }
  void set(int index, const tlk_string& ts) const {
    if (set_string_while_loading) set_string_while_loading(index, ts);
  }
  void collect(const tlk_string& ts) const {
    if (collect_string) collect_string(ts);
  }
};
inline Parse_hooks parse_hooks;

}  // namespace kemlu::dc
