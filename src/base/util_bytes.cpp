// The little-endian byte codec of game files and the small text helpers.
// Owns: bounds-checked 8, 16 and 32-bit reads and writes at an offset,
// fixed-size name fields. Does not touch files.
#include <cstring>

#include "base/util.h"

namespace kemlu {

namespace {

// Fails unless n bytes starting at off lie inside a string of size len.
void check(size_t len, long long off, long long n) {
  // The offset is compared with len first, so the subtraction on the next line cannot wrap. With
  // len 10, off 8 and n 4, the 4 exceeds the 2 bytes left and the call fails; off 10 with n 0
  // passes.
  if (off < 0 || n < 0 || static_cast<unsigned long long>(off) > len ||
      static_cast<unsigned long long>(n) > len - static_cast<size_t>(off))
    out_of_bounds();
}

std::uint32_t u32(std::string_view s, long long off) {
  check(s.size(), off, 4);
  // Going through unsigned char keeps a byte such as 0xFF at 255; a plain signed char would spread
  // its sign over the upper bits of the result.
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[off + i])); };
  return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

void put_le(std::string& s, long long off, std::uint32_t v, int bytes) {
  check(s.size(), off, bytes);
  // Bits above the requested width are dropped without complaint: 0x12345 written as 2 bytes
  // stores 45 23.
  for (int i = 0; i < bytes; ++i) s[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string le(std::uint32_t v, int bytes) {
  std::string s(bytes, '\0');
  put_le(s, 0, v, bytes);
  return s;
}

}  // namespace

std::int32_t int32_of_str_off(std::string_view s, long long off) { return static_cast<std::int32_t>(u32(s, off)); }
int int_of_str_off(std::string_view s, long long off) { return int32_of_str_off(s, off); }
int int_of_str(std::string_view s) { return int_of_str_off(s, 0); }
long long uint32_of_str_off(std::string_view s, long long off) { return u32(s, off); }

int short_of_str_off(std::string_view s, long long off) {
  check(s.size(), off, 2);
  // The result is 0 to 65535 and never negative. Bytes FE FF give 65534, which signed_short_of
  // turns into -2.
  return static_cast<unsigned char>(s[off]) | static_cast<unsigned char>(s[off + 1]) << 8;
}
int short_of_str(std::string_view s) { return short_of_str_off(s, 0); }

int byte_of_str_off(std::string_view s, long long off) {
  check(s.size(), off, 1);
  return static_cast<unsigned char>(s[off]);
}

// Meant for values already in 0 to 255, as byte_of_str_off returns them: 200 becomes -56, 127
// stays 127.
int signed_byte_of(int n) { return n > 127 ? n - 256 : n; }
int signed_short_of(int n) { return n > 32767 ? n - 65536 : n; }

std::string str_of_int32(std::int32_t n) { return le(static_cast<std::uint32_t>(n), 4); }
std::string str_of_int(long long n) { return le(static_cast<std::uint32_t>(n), 4); }
std::string str_of_short(long long n) { return le(static_cast<std::uint32_t>(n), 2); }
std::string str_of_byte(long long n) { return le(static_cast<std::uint32_t>(n), 1); }

std::string str_to_exact_size(std::string_view s, long long size) {
  if (size < 0) out_of_bounds();
  // Clamping to the shorter length lets one function both cut and pad; the resize below fills what
  // is left with zero bytes.
  std::string r(s.substr(0, static_cast<size_t>(std::min<long long>(size, s.size()))));
  r.resize(static_cast<size_t>(size), '\0');
  return r;
}

void write_int(std::string& s, long long off, long long n) { put_le(s, off, static_cast<std::uint32_t>(n), 4); }
void write_int32(std::string& s, long long off, std::int32_t n) { put_le(s, off, static_cast<std::uint32_t>(n), 4); }
void write_short(std::string& s, long long off, long long n) { put_le(s, off, static_cast<std::uint32_t>(n), 2); }

void write_byte(std::string& s, long long off, long long n) {
  // Unlike write_short, which truncates, an unfit value is refused here. Negative values wrap
  // once: -1 stores 255 and -256 stores 0.
  if (n < -256 || n > 255) throw Invalid_argument("byte value out of range");
  check(s.size(), off, 1);
  s[off] = static_cast<char>(n < 0 ? n + 256 : n);
}

void write_resref(std::string& s, long long off, std::string_view name) {
  check(s.size(), off, 8);
  // Padding to the full 8 bytes overwrites any tail of a longer old name; a new name beyond 8
  // bytes is cut.
  std::string field = str_to_exact_size(name, 8);
  std::memcpy(s.data() + off, field.data(), 8);
}

std::string get_string_of_size(std::string_view s, long long off, long long size) {
  check(s.size(), off, size);
  std::string_view field = s.substr(static_cast<size_t>(off), static_cast<size_t>(size));
  // Without a zero byte, find returns npos and substr keeps the whole field.
  return std::string(field.substr(0, field.find('\0')));
}

std::string strip(std::string_view s) {
  if (s.size() < 2) out_of_bounds();
  return std::string(s.substr(1, s.size() - 2));
}

std::string collapse_cr(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  // Each byte is compared with its neighbour in the input, not in the result, so a run of any
  // length shrinks to one: CR CR CR LF becomes CR LF.
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i > 0 && s[i - 1] == '\r')) r += s[i];
  return r;
}

}  // namespace kemlu
