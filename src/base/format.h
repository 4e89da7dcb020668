// printf-style formatting for every message of the program.
//
// Texts may hold NUL bytes and any byte value; they pass through
// unchanged. A number between "%" and "s" is a minimum width, also after a
// point: "%.10s" pads to 10 columns and never cuts the text. Shorter texts
// are padded with blanks on the left, or on the right with "-".
// Supported conversions: d i u ld lld x X o c s f e g %% and "%!", which
// (as in the scripts that use these formats) only asks for a flush and
// prints nothing. Unknown conversions are copied as written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kemlu {

/// One argument of a format: an integer, a float or a text.
struct Fmt_arg {
  enum Kind { INT, UINT, FLOAT, TEXT } kind;
  long long i = 0;
  unsigned long long u = 0;
  double f = 0;
  std::string_view s;

  template <class T>
    requires(std::is_integral_v<T> && std::is_signed_v<T>)
  Fmt_arg(T v) : kind(INT), i(v) {}  // NOLINT
  template <class T>
    requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>)
  Fmt_arg(T v) : kind(UINT), u(v) {}  // NOLINT
  Fmt_arg(bool v) : kind(INT), i(v) {}  // NOLINT
  Fmt_arg(double v) : kind(FLOAT), f(v) {}  // NOLINT
  Fmt_arg(std::string_view v) : kind(TEXT), s(v) {}  // NOLINT
  Fmt_arg(const std::string& v) : kind(TEXT), s(v) {}  // NOLINT
  Fmt_arg(const char* v) : kind(TEXT), s(v ? v : "(null)") {}  // NOLINT
};

/// Formats fmt with args. Missing arguments print as nothing; surplus
/// arguments are ignored.
std::string format_args(std::string_view fmt, std::span<const Fmt_arg> args);

template <class... A>
std::string sprintf(std::string_view fmt, const A&... args) {
  const std::array<Fmt_arg, sizeof...(A)> a{Fmt_arg(args)...};
  return format_args(fmt, a);
}

}  // namespace kemlu
