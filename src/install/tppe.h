// TEMPORARY stand-in for the value-expression evaluator, so that the
// macro, function and patch-flow kinds can be built and tested before the
// evaluator's own unit lands. It evaluates only the few kinds those tests
// use and is deleted (reverted) before that unit is merged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tppe {

std::int32_t eval_pe(std::string_view buffer, game& g, const Patch_Exp& e);
std::string eval_pe_str(const pe_str& s);
std::string eval_pe_tlk_str(game& g, const pe_tlk_str& t);
inline bool is_true(std::int32_t v) { return v != 0; }

}  // namespace kemlu::tppe
