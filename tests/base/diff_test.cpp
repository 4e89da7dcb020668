// Text normalisation, get_patch and do_patch with its verdicts on the
// hunks that did not apply.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/diff.h"
#include "base/error.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::diff {
namespace {

using testing::Output_capture;

TEST(Normalise, CarriageReturnsAndFinalNewline) {
  // fixnl does what fixdouble does and then adds a final LF if one is missing. Emptiness is judged
  // after the CRs are gone, so "\r\r" stays empty rather than becoming a line. A NUL byte is
  // ordinary text.
  struct Case {
    std::string in, fixdouble, fixnl;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n", "a\nb\n"},
      {"a\nb", "a\nb", "a\nb\n"},
      {"a\r", "a", "a\n"},
      {"\r\r", "", ""},
      {"", "", ""},
      {"\n", "\n", "\n"},
      {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b\n", 4)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fixdouble(c.in), c.fixdouble) << c.in;
    EXPECT_EQ(fixnl(c.in), c.fixnl) << c.in;
  }
}

TEST(GetPatch, NormalisesBothTexts) {
  EXPECT_EQ(get_patch("a\nb\n", "a\nb\n", 3), "");
  EXPECT_EQ(get_patch("a\nb", "a\nb\n", 3), "");
  EXPECT_EQ(get_patch("a\r\nb\r\n", "a\nb", 3), "");
  EXPECT_EQ(get_patch("a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", 1), "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n");
  EXPECT_EQ(get_patch("", "", 3), "");
  // An empty old text is written as start 0 with count 0.
  EXPECT_EQ(get_patch("", "new\n", 3), "@@ -0,0 +1,1 @@\n+new\n");
}

// The flags are reset on both sides of each test, so neither earlier tests nor these can influence
// others. The members are initialised in the order declared, so patch must stay below the two
// texts it is made from.
struct Patch_fixture : ::testing::Test {
  void SetUp() override { testing::reset_util_flags(); }
  void TearDown() override { testing::reset_util_flags(); }

  const std::string base = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n";
  const std::string target = "a\nB\nc\nd\ne\nf\ng\nh\nI\nj\n";
  // Two hunks: b -> B, i -> I.
  const std::string patch = get_patch(base, target, 1);
};

TEST_F(Patch_fixture, AppliesForward) {
  ASSERT_EQ(patch, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n@@ -8,3 +8,3 @@\n h\n-i\n+I\n j\n");
  Output_capture cap;
  const patch_outcome r = do_patch(base, patch, true);
  EXPECT_EQ(r.text, target);
  EXPECT_EQ(r.failed, 0);
  // This counts only changes that were found already present, not hunks applied by this call.
  EXPECT_EQ(r.applied, 0);
  EXPECT_EQ(cap.console(), "");
}

TEST_F(Patch_fixture, CrLfTextsComeBackWithLfOnly) {
  auto crlf = [](const std::string& s) {
    std::string out;
    // Each LF becomes CR LF and other characters are copied as they are.
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  Output_capture cap;
  EXPECT_EQ(do_patch(crlf(base), patch, false).text, target);
  EXPECT_EQ(do_patch(crlf(base), crlf(patch), false).text, target);
  // Cutting two characters removes the whole last CR LF, so the final line has no end; the result
  // still gets one.
  const std::string no_final = crlf(base).substr(0, crlf(base).size() - 2);
  EXPECT_EQ(do_patch(no_final, crlf(patch), false).text, target);
  EXPECT_EQ(cap.console(), "");
}

TEST_F(Patch_fixture, ChangesAlreadyPresentAreCountedAsApplied) {
  Output_capture cap;
  const patch_outcome r = do_patch(target, patch, false);
  EXPECT_EQ(r.text, target);
  EXPECT_EQ(r.failed, 0);
  // Both hunks are rejected because their old lines are gone, but their new lines are found in the
  // text. That is no failure, so the long report is not printed.
  EXPECT_EQ(r.applied, 2);
  EXPECT_EQ(cap.console(), "*** CHUNK ALREADY APPLIED:\n*** CHUNK ALREADY APPLIED:\n");
}

TEST_F(Patch_fixture, ConflictingHunkFailsAndTheOtherStillApplies) {
  const std::string other = "a\nb\nc\nd\ne\nf\ng\nh\nx\nj\n";  // i became x
  Output_capture cap;
  const patch_outcome r = do_patch(other, patch, false);
  EXPECT_EQ(r.text, "a\nB\nc\nd\ne\nf\ng\nh\nx\nj\n");
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.applied, 0);
  // The report quotes the whole patch and the text as it was given, not the partly patched result.
  EXPECT_EQ(cap.console(), "!!! FAILED PATCH CHUNK:\nThe following patch:\n\n" + patch +
                               "\n\nfailed on the following text:\n\n" + other + "\n\n");
}

TEST_F(Patch_fixture, VerboseShowsEachRejectedHunkIndented) {
  const std::string half = "a\nB\nc\nd\ne\nf\ng\nh\nx\nj\n";  // first applied, second conflicts
  Output_capture cap;
  const patch_outcome r = do_patch(half, patch, true);
  EXPECT_EQ(r.text, half);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(r.applied, 1);
  const std::string report = "The following patch:\n\n" + patch +
                             "\n\nfailed on the following text:\n\n" + half + "\n\n";
  // Each verdict is followed by its hunk, indented by four blanks; a context line keeps its own
  // leading blank and so shows five. The report comes once, after all verdicts.
  EXPECT_EQ(cap.console(),
            "*** CHUNK ALREADY APPLIED:\n"
            "    @@ -1,3 +1,3 @@\n     a\n    -b\n    +B\n     c\n\n"
            "!!! FAILED PATCH CHUNK:\n"
            "    @@ -8,3 +8,3 @@\n     h\n    -i\n    +I\n     j\n\n" +
                report);
}

TEST_F(Patch_fixture, VerdictsGoToTheLogAndTheReportToBoth) {
  const std::string other = "a\nb\nc\nd\ne\nf\ng\nh\nx\nj\n";
  Output_capture cap(true);
  do_patch(other, patch, false);
  const std::string report = "The following patch:\n\n" + patch +
                             "\n\nfailed on the following text:\n\n" + other + "\n\n";
  // With a log open, a verdict goes to the log alone, as log_or_print does, while the report goes
  // to both, as log_and_print does.
  EXPECT_EQ(cap.log(), "!!! FAILED PATCH CHUNK:\n" + report);
  EXPECT_EQ(cap.console(), report);
}

TEST_F(Patch_fixture, RejectedHeaderWithoutCountsIsTheWrongFormat) {
  // A hunk written with its counts left out applies like any other, but
  // when it is rejected its verdict cannot be decided.
  Output_capture cap;
  EXPECT_EQ(do_patch(base, "@@ -2 +2 @@\n-b\n+B\n", false).text, "a\nB\nc\nd\ne\nf\ng\nh\ni\nj\n");
  EXPECT_EQ(cap.console(), "");
  EXPECT_THROW(do_patch(base, "@@ -2 +2 @@\n-q\n+Q\n", false), Not_found);
  EXPECT_EQ(cap.console(), "do_patch: chunk from Xdiff.diff has wrong format.");
}

TEST_F(Patch_fixture, MalformedPatchFailurePassesOn) {
  Output_capture cap;
  try {
    do_patch(base, "@@ -1,1 +1,1 @@\n?a\n", false);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    // The failure raised for the bad "?" line reaches the caller unchanged. Only the start of the
    // message is compared, which leaves the source position in it free to move.
    EXPECT_TRUE(e.message().starts_with("src/xdiff.cpp:")) << e.message();
  }
}

TEST_F(Patch_fixture, EmptyTextsAndPatches) {
  Output_capture cap;
  // The patch that creates a text has an empty old side, and the one below an empty new side.
  EXPECT_EQ(do_patch("", get_patch("", "new\n", 3), false).text, "new\n");
  EXPECT_EQ(do_patch("new\n", get_patch("new\n", "", 3), false).text, "");
  EXPECT_EQ(do_patch(base, "", false).text, base);
  EXPECT_EQ(do_patch(base, get_patch(base, base, 3), false).text, base);
  EXPECT_EQ(cap.console(), "");
}

TEST(RoundTrip, GetPatchThenDoPatchReproducesTheTarget) {
  for (unsigned seed = 0; seed < 200; ++seed) {
    std::mt19937 rng(seed);
    // With only six different words, lines repeat often, so hunks must land in the right place
    // among equal lines. About a quarter of the lines end in CR LF.
    auto make = [&](size_t lines) {
      std::string s;
      for (size_t i = 0; i < lines; ++i) s += "w" + std::to_string(rng() % 6) + (rng() % 4 ? "\n" : "\r\n");
      return s;
    };
    const std::string a = make(1 + rng() % 40);
    // About one seed in five compares a text with itself, which gives an empty patch.
    const std::string b = rng() % 5 ? make(1 + rng() % 40) : a;
    SCOPED_TRACE("seed " + std::to_string(seed));
    Output_capture cap;
    // The seed also varies the context from 0 to 3 lines; 0 leaves a hunk nothing but its changed
    // lines.
    const patch_outcome r = do_patch(a, get_patch(a, b, static_cast<int>(seed % 4)), false);
    // The target is compared in its normalised form, since CRs do not survive the patch.
    EXPECT_EQ(r.text, fixnl(b));
    EXPECT_EQ(r.failed + r.applied, 0);
    EXPECT_EQ(cap.console(), "");
  }
}

}  // namespace
}  // namespace kemlu::diff
