// Small helpers shared by the benchmark programs.
#pragma once

#include <chrono>
#include <random>
#include <string>

namespace kemlu::bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/// A plausible string-table text, numbered so that every n differs.
inline std::string text_of(std::mt19937& rng, int n) {
  static const char* words[] = {"the", "party", "sword", "of", "Imoen", "gold", "travel", "north", "beware",
                                "dragon", "quest", "reward", "inn", "keeper", "magic", "scroll"};
  std::string s = "Entry " + std::to_string(n) + ":";
  const int count = 5 + static_cast<int>(rng() % 16);
  for (int i = 0; i < count; ++i) {
    s += ' ';
    s += words[rng() % 16];
  }
  return s;
}

}  // namespace kemlu::bench
