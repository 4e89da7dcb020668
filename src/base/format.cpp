// printf-style formatting that is safe for texts holding any bytes.
#include "base/format.h"

#include <cstdio>

namespace kemlu {

namespace {

// Expands a format string in one pass from left to right, copying plain text and replacing each
// conversion with the next argument. format_args parses flags, width and precision into a
// Conversion, then hands texts to pad_text and numbers to c_number. Arguments carry their own
// kind, so a conversion letter that does not match the argument leads to a cast or to text output,
// never to a misread value. The position in the format and the index of the next argument are the
// only state, and both only move forward.
struct Conversion {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = -1;
  int precision = -1;
};

void pad_text(std::string& out, std::string_view s, const Conversion& sp) {
  // Width and precision both act as a minimum width for texts.
  int w = std::max(sp.width, sp.precision);
  // The test w > 0 comes first so that an unset width of -1 is not turned into a huge size_t.
  // "%5s" with "abc" gives a fill of 2.
  size_t fill = (w > 0 && static_cast<size_t>(w) > s.size()) ? static_cast<size_t>(w) - s.size() : 0;
  if (!sp.left) out.append(fill, ' ');
  out.append(s);
  if (sp.left) out.append(fill, ' ');
}

// Numbers go through the C library with a rebuilt conversion.
void c_number(std::string& out, const Conversion& sp, char conv, const Fmt_arg* a) {
  // The conversion is put together in the order C requires: flags, width, precision, length,
  // letter. "%-8d" becomes "%-8lld", which matches the long long passed below.
  std::string f = "%";
  if (sp.left) f += '-';
  if (sp.zero) f += '0';
  if (sp.plus) f += '+';
  if (sp.space) f += ' ';
  if (sp.alt) f += '#';
  if (sp.width >= 0) f += std::to_string(sp.width);
  if (sp.precision >= 0) f += '.' + std::to_string(sp.precision);
  char buf[512];
  int n = 0;
  bool floating = conv == 'f' || conv == 'e' || conv == 'g' || conv == 'F' || conv == 'E' || conv == 'G';
  if (floating) {
    f += conv;
    // The value is cast to the exact type the rebuilt conversion expects, because a mismatch in a
    // variadic call is undefined. A null a counts as 0.
    double v = !a ? 0.0 : a->kind == Fmt_arg::FLOAT ? a->f : a->kind == Fmt_arg::INT ? double(a->i) : double(a->u);
    n = std::snprintf(buf, sizeof buf, f.c_str(), v);
  } else {
    f += "ll";
    f += conv;
    if (conv == 'd' || conv == 'i') {
      long long v = !a ? 0 : a->kind == Fmt_arg::INT ? a->i : a->kind == Fmt_arg::UINT ? (long long)a->u : (long long)a->f;
      n = std::snprintf(buf, sizeof buf, f.c_str(), v);
    } else {
      // A negative integer is shown as its 64-bit pattern, so -1 under %x prints sixteen f digits.
      unsigned long long v = !a ? 0 : a->kind == Fmt_arg::UINT ? a->u : a->kind == Fmt_arg::INT ? (unsigned long long)a->i : (unsigned long long)a->f;
      n = std::snprintf(buf, sizeof buf, f.c_str(), v);
    }
  }
  // snprintf returns the length it wanted to write, which can exceed the buffer; the cap of 511
  // keeps append inside what was written.
  if (n > 0) out.append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

}  // namespace

std::string format_args(std::string_view fmt, std::span<const Fmt_arg> args) {
  std::string out;
  out.reserve(fmt.size() + 16 * args.size());
  size_t next = 0;
  // Hands out arguments in order and gives null once they run out, so each caller must handle
  // null.
  auto take = [&]() -> const Fmt_arg* { return next < args.size() ? &args[next++] : nullptr; };
  size_t i = 0;
  while (i < fmt.size()) {
    char c = fmt[i];
    if (c != '%') {
      size_t j = fmt.find('%', i);
      if (j == std::string_view::npos) j = fmt.size();
      out.append(fmt.substr(i, j - i));
      i = j;
      continue;
    }
    // start keeps the position of the "%", so that an unfinished or unknown conversion can be
    // copied whole.
    size_t start = i++;
    if (i >= fmt.size()) {
      out += '%';
      break;
    }
    if (fmt[i] == '%') { out += '%'; ++i; continue; }
    if (fmt[i] == '!') { ++i; continue; }
    Conversion sp;
    for (; i < fmt.size(); ++i) {
      char f = fmt[i];
      if (f == '-') sp.left = true;
      else if (f == '0') sp.zero = true;
      else if (f == '+') sp.plus = true;
      else if (f == ' ') sp.space = true;
      else if (f == '#') sp.alt = true;
      else break;
    }
    // Reads a "*" or a run of digits into dst and leaves dst untouched when there is neither. A
    // "*" takes an argument ahead of the value itself; -6 there means width 6, aligned left.
    auto number = [&](int& dst) {
      if (i < fmt.size() && fmt[i] == '*') {
        const Fmt_arg* a = take();
        dst = a ? static_cast<int>(a->kind == Fmt_arg::UINT ? a->u : a->i) : 0;
        if (dst < 0) { sp.left = true; dst = -dst; }
        ++i;
        return;
      }
      if (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') {
        dst = 0;
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') dst = dst * 10 + (fmt[i++] - '0');
      }
    };
    number(sp.width);
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A point with no digits after it means precision 0, unlike the -1 of a missing point.
      sp.precision = 0;
      number(sp.precision);
    }
    // Length modifiers are read and dropped: integers always go out as long long.
    while (i < fmt.size() && (fmt[i] == 'l' || fmt[i] == 'h' || fmt[i] == 'L' || fmt[i] == 'z' || fmt[i] == 'j' ||
                              fmt[i] == 'n' /* the native-int %nd */))
      ++i;
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    char conv = fmt[i++];
    switch (conv) {
      case 's': {
        const Fmt_arg* a = take();
        if (!a) { pad_text(out, "", sp); break; }
        if (a->kind == Fmt_arg::TEXT) pad_text(out, a->s, sp);
        else if (a->kind == Fmt_arg::INT) pad_text(out, std::to_string(a->i), sp);
        else if (a->kind == Fmt_arg::UINT) pad_text(out, std::to_string(a->u), sp);
        else pad_text(out, std::to_string(a->f), sp);
        break;
      }
      case 'c': {
        const Fmt_arg* a = take();
        char ch = !a ? '\0' : a->kind == Fmt_arg::TEXT ? (a->s.empty() ? '\0' : a->s[0])
                  : static_cast<char>(a->kind == Fmt_arg::UINT ? a->u : a->i);
        // pad_text would treat a precision as a minimum width, so it is cleared here: "%.5c"
        // prints one character, not five columns.
        Conversion t = sp;
        t.precision = -1;
        pad_text(out, std::string_view(&ch, 1), t);
        break;
      }
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
      case 'f': case 'e': case 'g': case 'F': case 'E': case 'G': {
        const Fmt_arg* a = take();
        if (a && a->kind == Fmt_arg::TEXT) {
          pad_text(out, a->s, sp);
        } else {
          c_number(out, sp, conv, a);
        }
        break;
      }
      default:
        // No argument is taken here, so the next known conversion still receives it.
        out.append(fmt.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace kemlu
