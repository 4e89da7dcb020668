// Macros, functions and includes on the action side: the action
// libraries with their cache, the translation files, and definitions
// shared across the run. The calling convention itself is tested in
// tpcall_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "base/util.h"
#include "compile/dc.h"
#include "install/tpstate.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

// --debug-vorn for the length of a scope.
struct Debug_vorn {
  Debug_vorn() { util_state.debug_internal_flag = true; }
  ~Debug_vorn() { util_state.debug_internal_flag = false; }
};

// A library is parsed once per written name; its actions run at every
// INCLUDE; REINCLUDE reads it again and refreshes the cache.
TEST(TpactionCallInclude, ParsesOnceRunsEveryTimeAndRereadsOnReinclude) {
  testing::Engine_case e;
  e.write("lib.tpa", "OUTER_SET n = n + 1");
  testing::Output_capture out;
  Debug_vorn debug;
  testing::run_actions("OUTER_SET n = 0 INCLUDE ~lib.tpa~ INCLUDE ~lib.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "2");
  EXPECT_EQ(out.console(), "Loading lib.tpa...\nlib.tpa is already loaded, restoring the image...\n");

  e.write("lib.tpa", "OUTER_SET n = 100");
  testing::run_actions("INCLUDE ~lib.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "3") << "the cached text runs";
  testing::run_actions("REINCLUDE ~lib.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "100") << "the new text runs";
  testing::run_actions("INCLUDE ~lib.tpa~ INCLUDE ~./lib.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "100");
  EXPECT_EQ(tpstate::state.include_cache.size(), 2u) << "one entry per written name";
}

// Library names are %variable%-substituted and resolved like every name
// a script gives: either separator, any letter case.
TEST(TpactionCallInclude, NamesGoThroughSubstitutionAndTheFileNameLayer) {
  testing::Engine_case e;
  e.write("mymod/lib/foo.tpa",
          "OUTER_SET found = found + 1 DEFINE_ACTION_FUNCTION from_lib RET v BEGIN OUTER_SET v = 4 END");
  testing::run_actions(
      "OUTER_SET found = 0\n"
      "INCLUDE ~MyMod\\Lib\\Foo.TPA~\n"
      "OUTER_SPRINT mod ~MYMOD~\n"
      "INCLUDE ~%mod%/LIB/foo.tpa~\n"
      "LAF from_lib RET v = v END");
  EXPECT_EQ(testing::bound_text("found"), "2");
  EXPECT_EQ(testing::bound_text("v"), "4") << "definitions made by a library stay";
  EXPECT_EQ(tpstate::state.include_cache.count("MYMOD/LIB/foo.tpa"), 1u);
}

// A library that does not parse fails the action after the libraries
// before it have run, and the cache keeps what it held.
TEST(TpactionCallInclude, AParseFailureKeepsTheCache) {
  testing::Engine_case e;
  e.write("good.tpa", "OUTER_SET n = n + 1");
  e.write("bad.tpa", "OUTER_SET = = =");
  testing::Output_capture out;
  testing::run_actions("OUTER_SET n = 0");
  EXPECT_THROW(testing::run_actions("INCLUDE ~good.tpa~ ~bad.tpa~ ~good.tpa~"), Parse_error);
  EXPECT_EQ(testing::bound_text("n"), "1");
  EXPECT_EQ(tpstate::state.include_cache.count("bad.tpa"), 0u);

  e.write("good.tpa", "OUTER_SET = =");
  EXPECT_THROW(testing::run_actions("REINCLUDE ~good.tpa~"), Parse_error);
  testing::run_actions("INCLUDE ~good.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "2") << "the text parsed before still runs";

  EXPECT_THROW(testing::run_actions("INCLUDE ~missing.tpa~"), Error);
  EXPECT_EQ(tpstate::state.include_cache.count("missing.tpa"), 0u);
}

// A library that replaces itself while it runs finishes its old text.
TEST(TpactionCallInclude, ALibraryMayReincludeItself) {
  testing::Engine_case e;
  e.write("lib.tpa", "OUTER_SET n = n + 1 ACTION_IF n < 3 BEGIN REINCLUDE ~lib.tpa~ END OUTER_SET after = n");
  testing::run_actions("OUTER_SET n = 0 INCLUDE ~lib.tpa~");
  EXPECT_EQ(testing::bound_text("n"), "3");
  EXPECT_EQ(testing::bound_text("after"), "3");
}

// LOAD_TRA adds its files to the translation table in force, in order.
TEST(TpactionCallLoadTra, LoadsEveryFileInOrder) {
  testing::Engine_case e;
  e.write("a.tra", "@1 = ~one~");
  e.write("b.tra", "@2 = ~two~ @1 = ~uno~");
  dc::push_trans();
  testing::Output_capture out;
  testing::run_actions("OUTER_SPRINT x ~b~ LOAD_TRA ~a.tra~ ~%x%.tra~");
  testing::run_actions("LOAD_TRA ~missing.tra~");
  const dc::Translation_table& top = dc::top_trans();
  ASSERT_NE(top.find(1), nullptr);
  ASSERT_NE(top.find(2), nullptr);
  EXPECT_EQ(top.find(1)->value.local.male, "uno");
  EXPECT_EQ(top.find(2)->value.local.male, "two");
  dc::pop_trans();
  const std::string console = out.console();
  EXPECT_EQ(console.find("loading 2 tra files\n"), 0u) << console;
  EXPECT_NE(console.find("loading 1 tra file\n"), std::string::npos) << console;
}

// Definitions are kept for the whole run under their literal names, each
// kind in its own table.
TEST(TpactionCallDefine, StoresUnderTheLiteralNameInItsTable) {
  testing::Engine_case e;
  testing::run_actions(
      "DEFINE_ACTION_MACRO ~%m%~ BEGIN END\n"
      "DEFINE_PATCH_MACRO pm BEGIN END\n"
      "DEFINE_ACTION_FUNCTION Af BEGIN END\n"
      "DEFINE_PATCH_FUNCTION pf BEGIN END");
  const auto& s = tpstate::state;
  EXPECT_EQ(s.action_macros.count("%m%"), 1u);
  EXPECT_EQ(s.patch_macros.count("pm"), 1u);
  EXPECT_EQ(s.action_functions.count("Af"), 1u);
  EXPECT_EQ(s.action_functions.count("AF"), 0u);
  EXPECT_EQ(s.patch_functions.count("pf"), 1u);
  EXPECT_EQ(s.action_macros.size() + s.patch_macros.size() + s.action_functions.size() + s.patch_functions.size(),
            4u);
}

}  // namespace
}  // namespace kemlu
