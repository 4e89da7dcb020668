// The encrypted text tables of the game engine: IDS and 2DA files that
// begin with two 0xFF bytes hold their text XORed with the engine's fixed
// 64-byte key. This unit tells such files apart and decrypts them; the
// resource lookup decides when to ask.
#pragma once

#include <string>
#include <string_view>

namespace kemlu::xor_crypt {

/// Longer than two bytes, and the first two are 0xFF.
bool is_encrypted(std::string_view bytes);
/// The text after the two 0xFF bytes, its byte i XORed with key byte
/// i mod 64.
std::string decrypt(std::string_view bytes);

}  // namespace kemlu::xor_crypt
