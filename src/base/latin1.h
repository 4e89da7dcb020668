// Letter case over ISO-8859-1, the one case rule of the program: 'A'-'Z'
// and 0xC0-0xD6, 0xD8-0xDE pair with the codes 0x20 higher; 0xD7, 0xDF,
// 0xF7 and 0xFF have no other case. No locale is consulted.
#pragma once

#include <string>
#include <string_view>

namespace kemlu {

constexpr unsigned char latin1_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

constexpr unsigned char latin1_lower(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  return c;
}

/// Letters of the word-boundary rule: A-Z, a-z and 0xC0-0xFF but 0xD7, 0xF7.
constexpr bool latin1_is_word_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

inline std::string uppercase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(latin1_upper(static_cast<unsigned char>(c)));
  return r;
}

inline std::string lowercase(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(latin1_lower(static_cast<unsigned char>(c)));
  return r;
}

inline bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (latin1_upper(static_cast<unsigned char>(a[i])) != latin1_upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

/// Orders texts by their upper-cased bytes (the order a Windows user sees).
inline int compare_nocase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = latin1_upper(static_cast<unsigned char>(a[i]));
    unsigned char y = latin1_upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace kemlu
