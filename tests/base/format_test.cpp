// printf-style formatting of messages.
#include <gtest/gtest.h>

#include "base/format.h"

namespace kemlu {
namespace {

TEST(Format, Table) {
  EXPECT_EQ(sprintf("%-30s %7.3f\n", "TOTAL", 3.0), "TOTAL                            3.000\n");
  EXPECT_EQ(sprintf("%9d", 42), "       42");
  EXPECT_EQ(sprintf("%8s.%3s", "SW1H01", "ITM"), "  SW1H01.ITM");
  // For strings a precision acts as a minimum width and does not cut as it does in C: "%.10s" pads
  // "abc" to ten characters and "%.2s" leaves "abcdef" whole.
  EXPECT_EQ(sprintf("%.10s|", "abc"), "       abc|");
  EXPECT_EQ(sprintf("%.2s|", "abcdef"), "abcdef|");
  EXPECT_EQ(sprintf("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(sprintf("%5s|", "abcdefg"), "abcdefg|");
  EXPECT_EQ(sprintf("%d %ld %i %u", -1, 7L, 3, 4u), "-1 7 3 4");
  EXPECT_EQ(sprintf("%x %X %08x", 255, 255, 255), "ff FF 000000ff");
  // A number given to %c is taken as a character code, so 66 prints "B".
  EXPECT_EQ(sprintf("%c%c", 'a', 66), "aB");
  EXPECT_EQ(sprintf("100%%"), "100%");
  // The "%!" prints nothing.
  EXPECT_EQ(sprintf("{%s} Queried (pid = %d)%!", "x", 5), "{x} Queried (pid = 5)");
  // A conversion without an argument left yields empty text.
  EXPECT_EQ(sprintf("%s and %s", "one"), "one and ");
  EXPECT_EQ(sprintf("%s", std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(sprintf("%d", 2147483647LL + 1), "2147483648");
  EXPECT_EQ(sprintf("%s", 12), "12");
}

}  // namespace
}  // namespace kemlu
