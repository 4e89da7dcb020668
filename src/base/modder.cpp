// Diagnostics for mod authors.
#include "base/modder.h"

#include "base/latin1.h"
#include "base/util.h"

namespace kemlu::modder {

// Keeps one mode per diagnostic option and lets it decide whether a message is dropped, printed,
// or printed and then raised. set_modder turns the diagnostics on and fills the table; handle_deb
// and handle_msg both ask get for the mode.
State state;

void set_modder(const std::vector<std::pair<std::string, std::string>>& pairs) {
  util_state.modder_flag = true;
  state.modder_table.clear();
  // Starting again from WARN drops the modes of an earlier call for options that pairs does not
  // name.
  for (const char* o : modder_options) state.modder_table[o] = modder_mode::WARN;
  for (const auto& [option, mode] : pairs) {
    std::string m = uppercase(mode);
    modder_mode mm;
    if (m == "FAIL") mm = modder_mode::FAIL;
    else if (m == "NONE") mm = modder_mode::NONE;
    else if (m == "WARN") mm = modder_mode::WARN;
    else throw Failure("Unknown MODDER mode: " + mode);
    std::string o = uppercase(option);
    auto it = state.modder_table.find(o);
    if (it == state.modder_table.end()) throw Failure("Unknown MODDER option: " + o);
    // Pairs take effect in order, so the last one for an option wins, and those before a failing
    // pair stay applied.
    it->second = mm;
  }
}

modder_mode get(std::string_view option) {
  if (!util_state.modder_flag) return modder_mode::NONE;
  auto it = state.modder_table.find(uppercase(option));
  // While the diagnostics are on, an option absent from the table still warns.
  return it == state.modder_table.end() ? modder_mode::WARN : it->second;
}

void handle_deb(std::string_view option, std::string_view msg) {
  modder_mode m = get(option);
  if (m == modder_mode::NONE) return;
  log_and_print("%s", msg);
  if (m == modder_mode::WARN) KEMLU_SET_ERRORS();
  else throw Modder_error(std::string(msg));
}

void handle_msg(std::string_view option, std::string_view msg) {
  if (get(option) != modder_mode::NONE) log_and_print("%s", msg);
}

}  // namespace kemlu::modder
