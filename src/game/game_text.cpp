// Hashes of the game-text values (see game_text.h).
#include "game/game_text.h"

#include <functional>

namespace kemlu {

namespace {

size_t mix(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

size_t lse_hash::operator()(const lse& l) const {
  const std::hash<std::string> h;
  size_t s = h(l.male);
  s = mix(s, h(l.male_sound));
  s = mix(s, h(l.female));
  return mix(s, h(l.female_sound));
}

size_t tlk_string_hash::operator()(const tlk_string& t) const {
  const size_t k = static_cast<size_t>(t.kind);
  // Only what equality compares is hashed: the number of a local string is left out, because two
  // local strings with equal texts are equal whatever their numbers, and equal values must hash
  // alike.
  if (t.kind == tlk_string::LOCAL_STRING) return mix(k, lse_hash{}(t.local));
  return mix(k, std::hash<int>{}(t.number));
}

}  // namespace kemlu
