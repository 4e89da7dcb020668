// Offset arrays through the real grammar, on a small item: the headers,
// the general effects and one header's effects, through the shorthands and
// written out, with the failures of a bad size, a read outside the file
// and a count no file could hold (the defining and walking kinds:
// tparray_test).
#include <gtest/gtest.h>

#include "base/util.h"
#include "base/var.h"
#include "support/engine_run.h"
#include "support/snippet.h"

namespace kemlu {
namespace {

// The elements' texts, oldest key first.
std::vector<std::string> elements(const std::string& array) {
  std::vector<std::string> out;
  for (const std::string& e : testing::array_walk(array)) out.push_back(e.substr(e.find('=') + 1));
  return out;
}

void put(std::string& b, size_t at, unsigned v, int size) {
  for (int i = 0; i < size; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An item of two 56-byte headers from 0x72 and its effects from 0xE2: one
// general effect, and the first header's two effects from index 1.
std::string item() {
  std::string b(0xE2, '\0');
  b.replace(0, 8, "ITM V1  ");
  put(b, 0x64, 0x72, 4);  // headers
  put(b, 0x68, 2, 2);
  put(b, 0x6a, 0xE2, 4);  // effects
  put(b, 0x6e, 0, 2);     // general effects: index, count
  put(b, 0x70, 1, 2);
  put(b, 0x72 + 0x1e, 2, 2);  // header 0: effect count, first index
  put(b, 0x72 + 0x20, 1, 2);
  return b;
}

struct Case {
  std::string patch;
  std::vector<std::string> elements;
  std::string failure = "";
  std::string printed = "";
};

TEST(TppatchArrays, OffsetArraysOfAnItem) {
  const std::string illegal = "ERROR: illegal 2-byte read from offset 300 of 226-byte file snippet\n";
  const std::vector<Case> cases = {
      {"GET_OFFSET_ARRAY a ITM_V10_HEADERS", {"114", "170"}},
      {"GET_OFFSET_ARRAY a 0x64 4 0x68 2 0 0 0x38", {"114", "170"}},
      {"GET_OFFSET_ARRAY a ITM_V10_GEN_EFFECTS", {"226"}},
      {"GET_OFFSET_ARRAY2 a 0x72 ITM_V10_HEAD_EFFECTS", {"274", "322"}},
      {"GET_OFFSET_ARRAY2 a 0x72 0x6a 4 0x1e 2 0x20 2 48", {"274", "322"}},
      // 32-bit arithmetic, any length.
      {"GET_OFFSET_ARRAY a 0x64 4 0x68 2 0 0 ~-8~", {"114", "106"}},
      {"GET_OFFSET_ARRAY a 0x64 4 0x68 2 0 0 0x7fffffff", {"114", "-2147483535"}},
      // Sizes other than 0, 2 and 4 fail before anything is bound.
      {"GET_OFFSET_ARRAY a 0x64 1 0x68 2 0 0 0x38", {}, "Failure(\"TP_PatchGetOffsetArray internal\")"},
      {"GET_OFFSET_ARRAY a 0x64 4 0x68 3 0 0 0x38", {}, "Failure(\"TP_PatchGetOffsetArray internal\")"},
      {"GET_OFFSET_ARRAY a 0x64 4 300 2 0 0 0x38", {}, "Failure(\"snippet: read out of bounds (GET_OFFSET_ARRAY)\")",
       illegal},
      {"GET_OFFSET_ARRAY a ~-1~ 4 0x68 2 0 0 0x38", {},
       "Failure(\"snippet: read out of bounds (GET_OFFSET_ARRAY)\")",
       "ERROR: illegal 4-byte read from offset -1 of 226-byte file snippet\n"},
      // The count 0x00E20002 read from 0x68: no 226-byte file holds that many.
      {"GET_OFFSET_ARRAY a 0x64 4 0x68 4 0 0 0x38", {},
       "Failure(\"snippet: count out of bounds (GET_OFFSET_ARRAY)\")",
       "ERROR: GET_OFFSET_ARRAY count 14811138 is beyond the 226-byte file snippet\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patch);
    testing::Snippet_game game;
    const testing::Run r = testing::try_patches(c.patch, item());
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(elements("a"), c.elements);
    EXPECT_EQ(r.buffer, item());
    // Only a completed patch makes the array known.
    EXPECT_EQ(var::state.array_key_table.contains("a"), c.failure.empty());
  }
}

TEST(TppatchArrays, NoEntriesStillMakeTheArrayKnown) {
  testing::Snippet_game game;
  std::string b = item();
  put(b, 0x68, 0, 2);
  const testing::Run r =
      testing::try_patches("GET_OFFSET_ARRAY a ITM_V10_HEADERS PHP_EACH a AS k => v BEGIN PATCH_PRINT ~pass~ END", b);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.printed, "");
  ASSERT_TRUE(var::state.array_key_table.contains("a"));
  EXPECT_EQ(var::state.array_key_table.find("a")->size(), 0u);

  // Keys already recorded stay, and the new ones come after them.
  ASSERT_EQ(testing::try_patches("DEFINE_ASSOCIATIVE_ARRAY a BEGIN x => y END GET_OFFSET_ARRAY a ITM_V10_HEADERS",
                                 item())
                .failure,
            "");
  EXPECT_EQ(elements("a"), (std::vector<std::string>{"y", "114", "170"}));
}

TEST(TppatchArrays, DebugLineUnderDebugVorn) {
  testing::Snippet_game game;
  util_state.debug_internal_flag = true;
  const testing::Run r = testing::try_patches("GET_OFFSET_ARRAY2 a 0x72 ITM_V10_HEAD_EFFECTS", item());
  util_state.debug_internal_flag = false;
  EXPECT_EQ(r.printed, "offset 226 count 2 index 1 length 48\n");
}

}  // namespace
}  // namespace kemlu
