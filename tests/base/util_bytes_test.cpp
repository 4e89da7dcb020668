// The little-endian byte codec and the small text helpers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/util.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using namespace std::string_literals;

using testing::failure_of;

// The one failure text expected whenever an offset or length does not fit, for reads and writes
// alike, so the tables below need to list only the calls.
const std::string oob = "Invalid_argument(\"index out of bounds\")";

TEST(ByteCodec, ReadsAtEveryBoundaryOfTheBuffer) {
  // With 6 bytes, the last valid offsets are 2 for four bytes, 4 for a short and 5 for a byte.
  const std::string s = "\x01\x02\x03\x04\xFF\x80"s;  // 6 bytes
  EXPECT_EQ(int32_of_str_off(s, 0), 0x04030201);
  // Bytes 03 04 FF 80, lowest first, set the top bit, so the 32-bit result is negative. The short
  // in the next check is not sign-extended and stays 0x80FF, or 33023.
  EXPECT_EQ(int32_of_str_off(s, 2), static_cast<std::int32_t>(0x80FF0403u));
  EXPECT_EQ(short_of_str_off(s, 4), 0x80FF);
  EXPECT_EQ(byte_of_str_off(s, 5), 0x80);
  EXPECT_EQ(short_of_str(s), 0x0201);
  EXPECT_EQ(int_of_str(s), 0x04030201);

  // Each entry is one step past a valid offset, except the huge one. 1LL << 40 has all of its low
  // 32 bits zero, so an offset cut to 32 bits would become 0 and the read would wrongly succeed.
  const struct {
    const char* what;
    std::function<void()> read;
  } out_of_range[] = {
      {"int32 at size-3", [&] { int32_of_str_off(s, 3); }},
      {"int at size-3", [&] { int_of_str_off(s, 3); }},
      {"uint32 at size-3", [&] { uint32_of_str_off(s, 3); }},
      {"int32 at -1", [&] { int32_of_str_off(s, -1); }},
      {"short at size-1", [&] { short_of_str_off(s, 5); }},
      {"short at -1", [&] { short_of_str_off(s, -1); }},
      {"byte at size", [&] { byte_of_str_off(s, 6); }},
      {"byte at -1", [&] { byte_of_str_off(s, -1); }},
      {"byte at a huge offset", [&] { byte_of_str_off(s, 1LL << 40); }},
      {"int of a short string", [] { int_of_str("abc"); }},
      {"short of an empty string", [] { short_of_str(""); }},
  };
  for (const auto& c : out_of_range) EXPECT_EQ(failure_of(c.read), oob) << c.what;
}

TEST(ByteCodec, ThirtyTwoBitValuesKeepEveryBit) {
  // The values reach into the top two bits, where a narrower integer or a wrong sign extension
  // would show.
  const struct {
    std::string bytes;
    std::int32_t value;
    long long unsigned_value;
  } cases[] = {
      {"\xFF\xFF\xFF\xFF"s, -1, 4294967295LL},
      {"\x00\x00\x00\x80"s, INT32_MIN, 2147483648LL},
      {"\xFF\xFF\xFF\x7F"s, INT32_MAX, 2147483647LL},
      {"\x00\x00\x00\x40"s, 0x40000000, 0x40000000LL},
      {"\x01\x00\x00\xC0"s, static_cast<std::int32_t>(0xC0000001u), 0xC0000001LL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(int32_of_str_off(c.bytes, 0), c.value);
    EXPECT_EQ(int_of_str_off(c.bytes, 0), c.value);
    EXPECT_EQ(uint32_of_str_off(c.bytes, 0), c.unsigned_value);
    EXPECT_EQ(str_of_int32(c.value), c.bytes);
    EXPECT_EQ(str_of_int(c.value), c.bytes);
    // Signed and unsigned readings encode alike because only the low 32 bits count: -1 and
    // 4294967295 both give four FF bytes.
    EXPECT_EQ(str_of_int(c.unsigned_value), c.bytes);
  }
}

TEST(ByteCodec, SignedViewsAndEncoders) {
  const struct {
    int n, as_signed;
  } bytes[] = {{0, 0}, {127, 127}, {128, -128}, {255, -1}}, shorts[] = {{0, 0}, {255, 255}, {32767, 32767},
                                                                      {32768, -32768}, {65535, -1}};
  // Values from 128 up lose 256, so 128 becomes -128 and 255 becomes -1; shorts do the same with
  // 65536 from 32768 up.
  for (const auto& c : bytes) EXPECT_EQ(signed_byte_of(c.n), c.as_signed) << c.n;
  for (const auto& c : shorts) EXPECT_EQ(signed_short_of(c.n), c.as_signed) << c.n;
  // 70000 is 0x11170; the low 16 bits, 0x1170, are written lowest byte first as 70 11.
  EXPECT_EQ(str_of_short(70000), "\x70\x11"s);
  EXPECT_EQ(str_of_short(-1), "\xFF\xFF"s);
  EXPECT_EQ(str_of_byte(-1), "\xFF"s);
  EXPECT_EQ(str_of_byte(256), "\x00"s);
  // The encoder wraps instead of refusing: 300 - 256 is 44, or 0x2C.
  EXPECT_EQ(str_of_byte(300), "\x2C"s);
  EXPECT_EQ(str_of_int(0x100000001LL), "\x01\x00\x00\x00"s);
}

TEST(ByteCodec, WritesInPlaceAndRefuseWhatDoesNotFit) {
  std::string s(8, '\0');
  write_byte(s, 0, -1);
  write_byte(s, 1, 255);
  // -256 is the lowest value write_byte accepts, and its low byte is 0.
  write_byte(s, 2, -256);
  write_short(s, 3, 70000);
  EXPECT_EQ(s.substr(0, 5), "\xFF\xFF\x00\x70\x11"s);
  // 70000 - 65536 leaves 4464.
  EXPECT_EQ(short_of_str_off(s, 3), 4464);
  write_int(s, 4, -2);
  EXPECT_EQ(int_of_str_off(s, 4), -2);
  write_int32(s, 0, 0x7F000001);
  EXPECT_EQ(int32_of_str_off(s, 0), 0x7F000001);
  EXPECT_EQ(s.size(), 8u);

  // Kept to show that a refused write changes no byte, so the bounds must be checked before the
  // first one is stored.
  const std::string before = s;
  const struct {
    const char* what;
    std::function<void()> write;
  } out_of_range[] = {
      {"int at size-3", [&] { write_int(s, 5, 1); }},
      {"int32 at -1", [&] { write_int32(s, -1, 1); }},
      {"short at size-1", [&] { write_short(s, 7, 1); }},
      {"byte at size", [&] { write_byte(s, 8, 1); }},
      {"resref at 1", [&] { write_resref(s, 1, "A"); }},
  };
  for (const auto& c : out_of_range) EXPECT_EQ(failure_of(c.write), oob) << c.what;
  // Unlike str_of_byte, which wraps 256 to 0, write_byte refuses values outside -256 to 255.
  for (long long bad : {256LL, -257LL, 70000LL}) {
    EXPECT_EQ(failure_of([&] { write_byte(s, 0, bad); }), "Invalid_argument(\"byte value out of range\")");
  }
  EXPECT_EQ(s, before);
}

TEST(ByteCodec, FixedSizeNameFields) {
  std::string s = "XXXXXXXXXX";
  // The field is 8 bytes wide, here 1 to 8: six letters, then two zero bytes over the old X's. The
  // X's on either side stay.
  write_resref(s, 1, "SW1H01");
  EXPECT_EQ(s, "XSW1H01\0\0X"s);
  // Longer names are cut to 8 characters with no zero byte at the end.
  write_resref(s, 2, "TOOLONGNAME");
  EXPECT_EQ(s, "XSTOOLONGN"s);

  EXPECT_EQ(str_to_exact_size("0123456789", 8), "01234567");
  EXPECT_EQ(str_to_exact_size("ab", 4), "ab\0\0"s);
  EXPECT_EQ(str_to_exact_size("ab", 0), "");
  EXPECT_EQ(failure_of([] { str_to_exact_size("ab", -1); }), oob);

  const std::string field = "ABC\0\0\0\0\0DEFGHIJK"s;
  EXPECT_EQ(get_string_of_size(field, 0, 8), "ABC");
  EXPECT_EQ(get_string_of_size(field, 8, 8), "DEFGHIJK");
  // Offset 16 is the very end of the 16 bytes, which is allowed for a length of 0.
  EXPECT_EQ(get_string_of_size(field, 16, 0), "");
  // Reading stops at the first zero byte, even if more text follows within the field.
  EXPECT_EQ(get_string_of_size("A\0B"s, 0, 3), "A");
  // 9 + 8 is 17, one past the end.
  EXPECT_EQ(failure_of([&] { get_string_of_size(field, 9, 8); }), oob);
  EXPECT_EQ(failure_of([&] { get_string_of_size(field, 0, -1); }), oob);
}

TEST(TextUtilities, StripXorAndCarriageReturns) {
  // The first and last characters are dropped whatever they are, so at least two are needed.
  EXPECT_EQ(strip("~abc~"), "abc");
  EXPECT_EQ(strip("\"\""), "");
  EXPECT_EQ(failure_of([] { strip("x"); }), oob);
  EXPECT_EQ(failure_of([] { strip(""); }), oob);

  EXPECT_FALSE(bool_xor(false, false));
  EXPECT_TRUE(bool_xor(true, false));
  EXPECT_TRUE(bool_xor(false, true));
  EXPECT_FALSE(bool_xor(true, true));

  // Each run of carriage returns shrinks to one, whether or not a newline follows; a single one is
  // kept.
  EXPECT_EQ(collapse_cr("a\r\r\r\nb\rc\r\r"), "a\r\nb\rc\r");
  EXPECT_EQ(collapse_cr("\r\r"), "\r");
  EXPECT_EQ(collapse_cr("no returns\n\n"), "no returns\n\n");
}

}  // namespace
}  // namespace kemlu
