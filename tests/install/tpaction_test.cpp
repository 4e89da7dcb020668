// The action interpreter's frame: dispatch and the failure policy.
#include <gtest/gtest.h>

#include "base/error.h"
#include "base/util.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "tp/settings.h"

namespace kemlu {
namespace {

// A failing action sets the error status and says the installation stops;
// under --continue it is a warning instead and the list goes on.
TEST(TpactionPolicy, AFailureStopsOrBecomesAWarning) {
  testing::Game_fixture f;
  f.build();
  testing::Game_in_use g(f);
  const std::string script = "COPY_LARGE ~a~ ~b~\nCOPY_LARGE ~c~ ~d~";
  {
    testing::Output_capture out;
    util_state.return_value = 0;
    EXPECT_THROW(testing::run_actions(script), Failure);
    EXPECT_EQ(out.console(), "Stopping installation because of error.\n");
    EXPECT_EQ(util_state.return_value, 1);
  }
  {
    testing::Output_capture out;
    util_state.return_value = 0;
    settings.continue_on_error = true;
    testing::run_actions(script);
    settings.continue_on_error = false;
    EXPECT_EQ(out.console(),
              "WARNING: Continuing despite [Failure(\"COPY_LARGE is not built yet\")]\n"
              "WARNING: Continuing despite [Failure(\"COPY_LARGE is not built yet\")]\n");
    EXPECT_EQ(util_state.return_value, 0);
  }
}

}  // namespace
}  // namespace kemlu
