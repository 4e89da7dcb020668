// The patch interpreter's frame: the reading kinds run once and only in
// process_patch1, a list is a left fold whose failures leave the effects
// of the patches before them, the timing sections and the names of
// separate buffers.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "install/tppatch.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

class TppatchFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    g_.emplace([](testing::Game_fixture& f) {
      f.dialog = {testing::tlk_text("male 0")};
      f.dialogf.reset();
    });
  }
  void TearDown() override { g_.reset(); }
  game& the_game() { return g_->get(); }

  std::optional<testing::Snippet_game> g_;
};

// The kinds process_patch1 runs are exactly the reading family.
TEST_F(TppatchFrame, TheReadingFamily) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"READ_BYTE 0 x", true},
      {"READ_SBYTE 0 x", true},
      {"READ_SHORT 0 x", true},
      {"READ_SSHORT 0 x", true},
      {"READ_LONG 0 x", true},
      {"READ_SLONG 0 x", true},
      {"READ_ASCII 0 x", true},
      {"READ_STRREF 0 x", true},
      {"READ_STRREF_FS 0 x", true},
      {"GET_STRREF 0 x", true},
      {"COUNT_REGEXP_INSTANCES ~a~ x", true},
      {"READ_2DA_ENTRY 0 0 0 x", true},
      {"COUNT_2DA_ROWS 0 x", true},
      {"COUNT_2DA_COLS x", true},
      {"READ_2DA_ENTRIES_NOW r 0", false},
      {"READ_2DA_ENTRY_FORMER r 0 0 x", false},
      {"WRITE_BYTE 0 1", false},
      {"SET x = 1", false},
      {"SPRINT x ~a~", false},
      {"PATCH_READLN x", false},
  };
  for (const auto& [script, reading] : cases) {
    SCOPED_TRACE(script);
    const Tp_Patch_list ps = testing::parse_patches(script);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(tppatch::is_read_kind(*ps[0]), reading);
  }
}

// A read given to process_patch2 binds its variable once and yields the
// buffer as it was; other kinds given to process_patch1 do nothing.
TEST_F(TppatchFrame, ReadsRunOnceAndOnlyInTheReadingPass) {
  var::state.debug_assign = true;
  {
    testing::Output_capture out;
    EXPECT_EQ(testing::run_patches("READ_BYTE 1 x", "AB"), "AB");
    const std::string console = out.console();
    size_t sets = 0;
    for (size_t at = console.find("SET "); at != std::string::npos; at = console.find("SET ", at + 1)) ++sets;
    EXPECT_EQ(sets, 1u) << console;
  }
  var::state.debug_assign = false;
  EXPECT_EQ(var::get_string_exact("%x%"), "66");

  testing::Output_capture out;
  const std::string buffer = "AB";
  for (const Ref<Tp_Patch>& p : testing::parse_patches("SET y = 1 WRITE_BYTE 0 7 PATCH_PRINT ~hi~ INSERT_BYTES 0 1"))
    tppatch::process_patch1("snippet", the_game(), buffer, *p);
  EXPECT_EQ(out.console(), "");
  EXPECT_FALSE(var::state.variables.contains("%y%"));
}

// An empty list yields its buffer; a failing patch leaves what the ones
// before it did to the buffer, the variables and the new strings.
TEST_F(TppatchFrame, ALeftFoldThatKeepsEarlierEffects) {
  EXPECT_EQ(testing::run_patches("", "abc"), "abc");

  std::string buffer(8, 'x');
  testing::Output_capture out;
  EXPECT_THROW(testing::run_patches_in_place("SET a = 1 SAY 0 ~new~ INSERT_BYTES 0 2 WRITE_BYTE 100 0 SET b = 2", buffer),
               Failure);
  EXPECT_EQ(buffer, std::string(2, '\0') + std::string("\x01\0\0\0", 4) + "xxxx");
  EXPECT_EQ(var::get_string_exact("%a%"), "1");
  EXPECT_FALSE(var::state.variables.contains("%b%"));
  ASSERT_EQ(dc::state.new_string_queue.size(), 1u);
  EXPECT_EQ(dc::state.new_string_queue[0].male, "new");
}

// The reading pass and the transforming match are timed apart.
TEST_F(TppatchFrame, TimingSections) {
  stats::reset();
  testing::run_patches("READ_BYTE 0 x WRITE_BYTE 0 x", "A");
  EXPECT_EQ(stats::state.timings.count("READ_*"), 1u);
  EXPECT_EQ(stats::state.timings.count("process_patch2"), 1u);
  stats::reset();
}

// A separate buffer is named by its keyword and its text as written, in
// double quotes with the escapes of failure texts.
TEST(TppatchNames, SeparateBufferNames) {
  EXPECT_EQ(tppatch::separate_buffer_name("INNER_PATCH", "a\"b"), "INNER_PATCH \"a\\\"b\"");
  EXPECT_EQ(tppatch::separate_buffer_name("INNER_PATCH_SAVE", "\\\n\t\r\b\x01\xff~"),
            "INNER_PATCH_SAVE \"\\\\\\n\\t\\r\\b\\001\\255~\"");
  EXPECT_EQ(tppatch::separate_buffer_name("INNER_PATCH_FILE", ""), "INNER_PATCH_FILE \"\"");
}

}  // namespace
}  // namespace kemlu
