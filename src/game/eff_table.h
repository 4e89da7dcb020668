// The names of the engine's 320 effect opcodes, and an item file (ITM)
// described in words: magical or not, enchantment, cost, the effects it
// gives when equipped and each ability with its effects.
//
// Owns: the opcode names and the description's wording. Does not: read
// spells or effect files (the game-loading unit lists their effects).
#pragma once

#include <string>
#include <string_view>

namespace kemlu::eff_table {

/// The number of named opcodes (0 to opcode_count - 1).
inline constexpr int opcode_count = 320;

/// The name of effect opcode n; a number outside 0 to 319 fails with the
/// out-of-bounds error.
std::string_view name_of_opcode(int n);

/// The readable description of an item file. An item whose tables point
/// past its end fails with the out-of-bounds error, as does an effect
/// whose opcode (or, for opcode 101, the opcode it names) has no name.
std::string describe_itm(std::string_view bytes);

}  // namespace kemlu::eff_table
