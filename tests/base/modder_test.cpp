// Diagnostics for mod authors.
#include <gtest/gtest.h>

#include "base/modder.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

// The option table and the utility flags are global, so they are reset both before and after a
// test; otherwise a mode set here would reach later tests.
class Modder : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    modder::state.modder_table.clear();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(Modder, OffUntilSetAndWarnOnceFlagSetDirectly) {
  EXPECT_EQ(modder::get("SETUP_TRA"), modder_mode::NONE);
  {
    testing::Output_capture cap;
    modder::handle_deb("SETUP_TRA", "msg");
    EXPECT_EQ(cap.console(), "");
  }
  // The table is still empty here: the flag alone turns NONE into WARN.
  util_state.modder_flag = true;  // the legacy MODDER flag
  EXPECT_EQ(modder::get("ICT2_ACTIONS"), modder_mode::WARN);
}

TEST_F(Modder, SetModderIsCaseInsensitive) {
  modder::set_modder({{"missing_extern", "fail"}});
  EXPECT_EQ(modder::get("Missing_Extern"), modder_mode::FAIL);
  // Once one option is set, those not named read as WARN, not NONE.
  EXPECT_EQ(modder::get("SETUP_TRA"), modder_mode::WARN);
  // A new call replaces the earlier settings, so MISSING_EXTERN drops from FAIL back to WARN.
  modder::set_modder({});
  EXPECT_EQ(modder::get("MISSING_EXTERN"), modder_mode::WARN);
}

TEST_F(Modder, ModeIsCheckedBeforeOption) {
  try {
    // Both names are wrong here, and the mode is the one reported.
    modder::set_modder({{"bogus", "loud"}});
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Unknown MODDER mode: loud");
  }
  try {
    modder::set_modder({{"bogus", "warn"}});
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "Unknown MODDER option: BOGUS");
  }
}

TEST_F(Modder, HandleDebPerMode) {
  modder::set_modder({{"SETUP_TRA", "WARN"}, {"AREA_VARIABLES", "FAIL"}, {"MISSING_RESREF", "NONE"}});
  testing::Output_capture cap;
  modder::handle_deb("SETUP_TRA", "w;");
  EXPECT_TRUE(util_state.errors_flag);
  // Cleared by hand, so that the checks below show that neither FAIL nor handle_msg sets it.
  util_state.errors_flag = false;
  EXPECT_THROW(modder::handle_deb("AREA_VARIABLES", "f;"), Modder_error);
  EXPECT_FALSE(util_state.errors_flag);
  modder::handle_deb("MISSING_RESREF", "n;");
  modder::handle_msg("SETUP_TRA", "m;");
  modder::handle_msg("MISSING_RESREF", "x;");
  EXPECT_FALSE(util_state.errors_flag);
  // The FAIL text "f;" was printed before the throw; the two NONE texts are absent.
  EXPECT_EQ(cap.console(), "w;f;m;");
}

}  // namespace
}  // namespace kemlu
