// What the parsers do with game text as they read it: resolve @n on the
// game being loaded, store a !n text as string-table entry n, and collect
// every local string, with where it stands, for the translation tools.
// Every grammar that reads game text calls these three through the one
// record below. A hook left empty (as in every run) goes to the game-text
// unit: dc::resolve_string_while_loading, set_string_while_loading and
// collect_string (dc.h), which act on dc::state.game_while_loading and
// dc::state.collected_strings. Tests of a grammar may fill a hook to see
// each call the grammar makes.
#pragma once

#include <functional>

#include "compile/dc.h"

namespace kemlu::dc {

/// The game-text services lent to the parsers while they parse.
struct Parse_hooks {
  /// @n as it is read: resolved on the game being loaded, or unchanged.
  std::function<tlk_string(const tlk_string&)> resolve_string_while_loading;
  /// !n text: stores the text as entry n at once; may fail, which ends
  /// the parse.
  std::function<void(int, const tlk_string&)> set_string_while_loading;
  /// Called with every local string a grammar builds (without its place).
  std::function<void(const tlk_string&)> collect_string;

  tlk_string resolve(const tlk_string& ts) const {
    return resolve_string_while_loading ? resolve_string_while_loading(ts) : dc::resolve_string_while_loading(ts);
  }
  void set(int index, const tlk_string& ts) const {
    if (set_string_while_loading) set_string_while_loading(index, ts);
    else dc::set_string_while_loading(index, ts);
  }
  /// ts as a grammar builds it, standing at spans of the text being
  /// read: the place's number, or 0 when a hook took the string.
  int collect(const tlk_string& ts, const Literal_spans& spans) const {
    if (!collect_string) return dc::collect_string(ts, spans);
    collect_string(ts);
    return 0;
  }
};
inline Parse_hooks parse_hooks;

}  // namespace kemlu::dc
