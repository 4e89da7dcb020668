// The five diagnostics for mod authors (SETUP_TRA, AREA_VARIABLES,
// MISSING_EXTERN, MISSING_RESREF, ICT2_ACTIONS), each set to FAIL, WARN
// or NONE by the MODDER flag of an installation script.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace kemlu {

enum class modder_mode { FAIL, WARN, NONE };

namespace modder {

inline constexpr const char* modder_options[] = {"SETUP_TRA", "AREA_VARIABLES", "MISSING_EXTERN",
                                                 "MISSING_RESREF", "ICT2_ACTIONS"};

struct State {
  std::map<std::string, modder_mode, std::less<>> modder_table;  ///< empty until set_modder
};
extern State state;

/// Turns the diagnostics on: every option WARN, then each (option, mode)
/// pair applied; fails with "Unknown MODDER mode: %s" or
/// "Unknown MODDER option: %s".
void set_modder(const std::vector<std::pair<std::string, std::string>>& pairs);
/// The mode of an option: NONE while the diagnostics are off.
modder_mode get(std::string_view option);
/// Prints msg unless NONE; WARN also counts a warning, FAIL raises
/// Modder_error after printing.
void handle_deb(std::string_view option, std::string_view msg);
/// Prints msg unless NONE; never raises.
void handle_msg(std::string_view option, std::string_view msg);

}  // namespace modder
}  // namespace kemlu
