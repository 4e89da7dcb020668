// Nested timing sections and the timing table.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/stats.h"

namespace kemlu {
namespace {

// Replaces the clock that the timing code reads with one that moves only when a test adds to t, so
// durations come out exact. The installed lambda holds this object's address, so the destructor
// takes it out before t goes away, and both ends reset the timings that tests share.
struct Fake_clock {
  double t = 0;
  Fake_clock() {
    stats::reset();
    stats::state.clock = [this] { return t; };
  }
  ~Fake_clock() {
    stats::state.clock = nullptr;
    stats::reset();
  }
};

// By the clock outer lasts 3.0, but the 2.0 spent in the two inner runs is taken off, leaving 1.0.
// TOTAL therefore equals the real elapsed time.
TEST(Stats, NestedSectionsAreNotCountedTwice) {
  Fake_clock clk;
  stats::time("outer", [&] {
    clk.t += 0.5;
    stats::time("inner", [&] { clk.t += 1.0; });
    stats::time("inner", [&] { clk.t += 1.0; });
    clk.t += 0.5;
  });
  EXPECT_DOUBLE_EQ(stats::state.timings["outer"], 1.0);
  EXPECT_DOUBLE_EQ(stats::state.timings["inner"], 2.0);
  EXPECT_EQ(stats::table_text("\n\t\tKemlu Timings\n"),
            "\n\t\tKemlu Timings\n"
            "outer                            1.000\n"
            "inner                            2.000\n"
            "TOTAL                            3.000\n");
  EXPECT_EQ(stats::state.frames.size(), 1u);
}

// The time must be charged, and the section's frame popped, while the exception passes through.
TEST(Stats, FailingSectionIsStillCharged) {
  Fake_clock clk;
  EXPECT_THROW(stats::time("bad", [&]() -> int {
                 clk.t += 2;
                 throw std::runtime_error("x");
               }),
               std::runtime_error);
  EXPECT_DOUBLE_EQ(stats::state.timings["bad"], 2.0);
  EXPECT_EQ(stats::state.frames.size(), 1u);
  EXPECT_EQ(stats::time("val", [] { return 7; }), 7);
}

TEST(Stats, EmptyTablePrintsHeaderAndTotal) {
  Fake_clock clk;
  EXPECT_EQ(stats::table_text("H\n"), "H\nTOTAL                            0.000\n");
}

}  // namespace
}  // namespace kemlu
