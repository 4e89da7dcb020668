// Range-checked header fields: the edges of a file, counts whose tables
// would reach past it (however large), and the message that names the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/util.h"
#include "install/tpfields.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

TEST(Tpfields, FieldsAndTablesInsideTheFilePass) {
  const std::string name = "ar0100.are";
  std::string bytes(16, '\0');
  write_int(bytes, 12, 0xFFFFFFFF);
  write_short(bytes, 0, 0xFFFF);
  const tpfields::Fields f("ADD_MAP_NOTE", name, bytes, "area");
  EXPECT_EQ(f.u32(12, "x"), 0xFFFFFFFFLL);
  EXPECT_EQ(f.u16(0, "x"), 0xFFFF);
  f.table(16, 0, 52, "map notes");  // an empty table at the very end
  f.table(0, 4, 4, "map notes");
}

TEST(Tpfields, WhatLiesPastTheEndFailsNamingTheFile) {
  const std::string name = "ar0100.are", bytes(16, '\0');
  const tpfields::Fields f("ADD_MAP_NOTE", name, bytes, "area");
  const std::string printed =
      "ERROR: ADD_MAP_NOTE: [ar0100.are] is a damaged area: its map notes lie past its 16 bytes\n";
  const std::string failure = "Failure(\"ar0100.are: damaged area\")";
  for (const auto& check : std::vector<std::function<void()>>{
           [&] { f.u32(13, "map notes"); },
           [&] { f.u16(15, "map notes"); },
           [&] { f.table(17, 0, 52, "map notes"); },
           [&] { f.table(0, 1, 17, "map notes"); },
           [&] { f.table(4, 0xFFFFFFFFLL, 264, "map notes"); },
           [&] { f.table(-1, 1, 1, "map notes"); },
       }) {
    testing::Output_capture out;
    EXPECT_EQ(testing::failure_of(check), failure);
    EXPECT_EQ(out.console(), printed);
  }
}

}  // namespace
}  // namespace kemlu
