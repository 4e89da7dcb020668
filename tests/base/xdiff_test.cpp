// Memory files, the line diff and the patcher with its rule for placing
// hunks whose line numbers have moved.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/xdiff.h"

namespace kemlu::xdiff {
namespace {

// Tests the memory files first, then the diff, then the patcher that reads the diff's output.
// Expected values come from hand-written hunks, from an independent longest-common-subsequence
// table, and from round trips in which patching the old text must give the new one and reverse
// patching must give the old one back. The random tests use fixed seeds, so a failure can be
// repeated. This helper and the next walk a memory file by asking for the first block and then the
// next until null.
std::vector<long> block_sizes(mmfile& f) {
  std::vector<long> sizes;
  long size = 0;
  for (const char* p = xdl_mmfile_first(f, &size); p; p = xdl_mmfile_next(f, &size))
    sizes.push_back(size);
  return sizes;
}

std::string joined(mmfile& f) {
  std::string s;
  long size = 0;
  // Appends by the reported size, since a block is a run of bytes with no terminator to rely on.
  for (const char* p = xdl_mmfile_first(f, &size); p; p = xdl_mmfile_next(f, &size)) s.append(p, size);
  return s;
}

TEST(Mmfile, PlainWritesFillEveryBlock) {
  mmfile f;
  ASSERT_EQ(xdl_init_mmfile(f, 8, 0), 0);
  EXPECT_EQ(xdl_write_mmfile(f, "0123456789abcdefghij", 20), 20);
  EXPECT_EQ(xdl_write_mmfile(f, "KLMNOP", 6), 6);
  // The first write leaves 4 bytes in the third block. The second fills it with 4 more and puts
  // its last 2 in a fourth.
  EXPECT_EQ(block_sizes(f), (std::vector<long>{8, 8, 8, 2}));
  EXPECT_EQ(joined(f), "0123456789abcdefghijKLMNOP");
  xdl_free_mmfile(f);
  // A freed file has no blocks, so the walk ends at once.
  EXPECT_TRUE(block_sizes(f).empty());
}

TEST(Mmfile, AtomicWritesLandWholeInOneBlock) {
  mmfile f;
  ASSERT_EQ(xdl_init_mmfile(f, 8, XDL_MMF_ATOMIC), 0);
  EXPECT_EQ(xdl_write_mmfile(f, "abcde", 5), 5);
  EXPECT_EQ(xdl_write_mmfile(f, "fg", 2), 2);        // fits after "abcde"
  EXPECT_EQ(xdl_write_mmfile(f, "hijkl", 5), 5);     // does not: new block
  EXPECT_EQ(xdl_write_mmfile(f, std::string(20, 'z').data(), 20), 20);  // bigger than a block
  // 5 + 2 = 7 bytes share the first block of 8. The next 5 do not fit in the 1 byte left and start
  // a second, and the 20 bytes get a block of their own size instead of being split.
  EXPECT_EQ(block_sizes(f), (std::vector<long>{7, 5, 20}));
  EXPECT_EQ(joined(f), "abcdefghijkl" + std::string(20, 'z'));
  xdl_free_mmfile(f);
}

TEST(Mmfile, RefusesBadBlockSizesAndUninitialisedFiles) {
  mmfile f;
  EXPECT_EQ(xdl_init_mmfile(f, 0, 0), -1);
  // After a refused initialisation the file has no usable block size, and writing reports -1.
  EXPECT_EQ(xdl_write_mmfile(f, "x", 1), -1);
  // Starts at a value that cannot be the answer, so the check below shows that size is set to 0
  // even when null is returned.
  long size = 99;
  EXPECT_EQ(xdl_mmfile_first(f, &size), nullptr);
  EXPECT_EQ(size, 0);
}

// ---------------------------------------------------------------------------
// Diff output

struct Diff_case {
  const char* name;
  std::string a, b;
  // Unchanged lines wanted around each change; a negative count is treated as 0.
  int context;
  std::string hunks;
};

TEST(Diff, HunkFormat) {
  const std::string ten = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n";
  const Diff_case cases[] = {
      {"equal texts", "a\nb\n", "a\nb\n", 3, ""},
      {"both empty", "", "", 3, ""},
      {"one change with context", "a\nb\nc\n", "a\nB\nc\n", 1, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"context cut at the ends", "a\nb\nc\n", "a\nB\nc\n", 5, "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"insert at the top", "a\n", "x\na\n", 0, "@@ -0,0 +1,1 @@\n+x\n"},
      {"append at the end", "a\n", "a\nb\n", 0, "@@ -1,0 +2,1 @@\n+b\n"},
      {"delete everything", "a\nb\n", "", 3, "@@ -1,2 +0,0 @@\n-a\n-b\n"},
      {"from nothing", "", "a\n", 3, "@@ -0,0 +1,1 @@\n+a\n"},
      {"final newline lost", "a\n", "a", 0,
       "@@ -1,1 +1,1 @@\n-a\n+a\n\\ No newline at end of file\n"},
      {"negative context is none", "a\nb\nc\n", "a\nB\nc\n", -2, "@@ -2,1 +2,1 @@\n-b\n+B\n"},
      {"close changes share a hunk", ten, "1\nX\n3\n4\n5\n6\nY\n8\n9\n10\n", 2,
       "@@ -1,9 +1,9 @@\n 1\n-2\n+X\n 3\n 4\n 5\n 6\n-7\n+Y\n 8\n 9\n"},
      {"distant changes do not", ten, "1\nX\n3\n4\n5\n6\nY\n8\n9\n10\n", 1,
       "@@ -1,3 +1,3 @@\n 1\n-2\n+X\n 3\n@@ -6,3 +6,3 @@\n 6\n-7\n+Y\n 8\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(xdiff_diff(c.a, c.b, c.context), c.hunks);
  }
}

// Random texts over a small alphabet, so that equal lines recur and the
// diff has real choices to make.
std::vector<std::string> random_lines(std::mt19937& rng, size_t count, unsigned alphabet) {
  std::vector<std::string> lines;
  // A small alphabet repeats lines: with 2 there are only "l0" and "l1".
  for (size_t i = 0; i < count; ++i) lines.push_back("l" + std::to_string(rng() % alphabet) + "\n");
  return lines;
}

// Takes the lines by value, so the caller keeps the unedited list to compare with.
std::vector<std::string> random_edit(std::mt19937& rng, std::vector<std::string> lines,
                                     unsigned alphabet, unsigned edits) {
  for (unsigned e = 0; e < edits; ++e) {
    // The position may be one past the last line. An insertion then appends, while a deletion or
    // replacement there changes nothing.
    size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
    size_t len = 1 + rng() % 4;
    switch (rng() % 3) {
      case 0: {  // insert
        // The wider alphabet lets in some lines that the source text cannot contain.
        auto add = random_lines(rng, len, alphabet + 3);
        lines.insert(lines.begin() + at, add.begin(), add.end());
        break;
      }
      case 1:  // delete
        // The end is cut to the list's length. With 5 lines, position 3 and length 4 it deletes
        // the last two.
        lines.erase(lines.begin() + at, lines.begin() + std::min(lines.size(), at + len));
        break;
      default:  // replace
        for (size_t k = at; k < std::min(lines.size(), at + len); ++k)
          lines[k] = "r" + std::to_string(rng() % (alphabet + 2)) + "\n";
    }
  }
  return lines;
}

std::string text_of(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l;
  return s;
}

std::string without_final_newline(std::string s) {
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

TEST(Diff, SeededRandomEditsRoundTrip) {
  for (unsigned seed = 0; seed < 400; ++seed) {
    std::mt19937 rng(seed);
    const unsigned alphabet = 2 + seed % 12;
    const auto src_lines = random_lines(rng, rng() % 80, alphabet);
    std::string src = text_of(src_lines);
    std::string dst = text_of(random_edit(rng, src_lines, alphabet, rng() % 10));
    // The two remainders are chosen independently, so the final newline is missing from neither,
    // one or both texts; seed 38, for instance, takes it from both.
    if (seed % 7 == 3) src = without_final_newline(src);
    if (seed % 11 == 5) dst = without_final_newline(dst);
    const int context = static_cast<int>(seed % 5);
    SCOPED_TRACE("seed " + std::to_string(seed));

    const std::string d = xdiff_diff(src, dst, context);
    if (src == dst) {
      EXPECT_EQ(d, "");
    }
    // For equal texts the diff is empty, and patching with it must return the source unchanged.
    const patch_result fwd = xdiff_patch(src, d);
    EXPECT_EQ(fwd.text, dst);
    EXPECT_EQ(fwd.rejects, "");
    // The same diff is used backwards, so it must hold the removed lines as well as the added
    // ones.
    const patch_result rev = xdiff_revpatch(dst, d);
    EXPECT_EQ(rev.text, src);
    EXPECT_EQ(rev.rejects, "");
  }
}

size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // Cell [i][j] is the length of the longest common subsequence of the first i and first j lines.
  // Row and column 0 stay 0 for the empty prefix, which is why both sizes are one larger.
  std::vector<std::vector<size_t>> t(a.size() + 1, std::vector<size_t>(b.size() + 1, 0));
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j)
      t[i][j] = a[i - 1] == b[j - 1] ? t[i - 1][j - 1] + 1 : std::max(t[i - 1][j], t[i][j - 1]);
  return t[a.size()][b.size()];
}

TEST(Diff, RemovesAndAddsNoMoreLinesThanNeeded) {
  for (unsigned seed = 0; seed < 500; ++seed) {
    std::mt19937 rng(seed + 1000);
    const unsigned alphabet = 2 + seed % 4;
    const auto a = random_lines(rng, rng() % 16, alphabet);
    const auto b = random_lines(rng, rng() % 16, alphabet);
    // With no context, only added and removed lines appear between the headers.
    const std::string d = xdiff_diff(text_of(a), text_of(b), 0);
    size_t removed = 0, added = 0;
    // Steps from line start to line start. The output ends with a newline, so the search always
    // succeeds; a failed one would wrap the position back to 0 and repeat for ever.
    for (size_t pos = 0; pos < d.size(); pos = d.find('\n', pos) + 1) {
      removed += d[pos] == '-';
      added += d[pos] == '+';
    }
    const size_t common = lcs_length(a, b);
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The shortest edit keeps a longest common subsequence and touches the rest: for 10 and 8
    // lines with 6 in common, 4 are removed and 2 added.
    EXPECT_EQ(removed, a.size() - common);
    EXPECT_EQ(added, b.size() - common);
  }
}

TEST(Diff, LargeTextsWithLittleInCommonStillRoundTrip) {
  // Two lines only, reshuffled: the search runs into its cost limit and
  // has to cut pieces at the furthest point reached. Output spans many
  // memory-file blocks.
  std::mt19937 rng(7);
  const auto a = random_lines(rng, 20000, 2);
  const auto b = random_lines(rng, 20000, 2);
  const std::string sa = text_of(a), sb = text_of(b);
  const std::string d = xdiff_diff(sa, sb, 3);
  EXPECT_GT(d.size(), 8192u);
  // The diff need not be the shortest here, but it must still turn one text into the other in both
  // directions.
  EXPECT_EQ(xdiff_patch(sa, d).text, sb);
  EXPECT_EQ(xdiff_revpatch(sb, d).text, sa);
}

// ---------------------------------------------------------------------------
// Patching

// Filler lines "f1".."fN", with "X\nY\n" starting at each given line.
std::string base_with_xy(int lines, std::vector<int> at) {
  std::string s;
  for (int i = 1; i <= lines; ++i) {
    if (std::find(at.begin(), at.end(), i) != at.end()) {
      s += "X\nY\n";
      ++i;
    } else {
      s += "f" + std::to_string(i) + "\n";
    }
  }
  return s;
}

std::string replace_y_at(std::string base, int line) {
  size_t pos = 0;
  // Skips as many newlines as the number given, which names the X line, and so stops at the Y line
  // below it. "Y\n" and "Z\n" have equal length, so calls can be nested without moving other
  // lines.
  for (int i = 1; i < line + 1; ++i) pos = base.find('\n', pos) + 1;  // start of line+1
  return base.replace(pos, 2, "Z\n");
}

TEST(Patch, HunkIsPlacedAtItsLineOrTheNearestMatch) {
  // The hunk expects "X", "Y" at line 10 and turns Y into Z.
  const std::string patch = "@@ -10,2 +10,2 @@\n X\n-Y\n+Z\n";
  struct Case {
    const char* name;
    std::vector<int> xy_at;
    int applied_at;  // 0: rejected
  } cases[] = {
      {"exact position", {10}, 10},
      {"exact position wins over a nearer-looking one", {7, 10, 12}, 10},
      {"moved down", {13}, 13},
      {"moved up", {6}, 6},
      {"nearest above beats farther below", {8, 13}, 8},
      {"nearest below beats farther above", {7, 12}, 12},
      {"at equal distance above wins", {7, 13}, 7},
      {"far away still found", {38}, 38},
      {"at the first line", {1}, 1},
      {"nowhere", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = base_with_xy(40, c.xy_at);
    const patch_result r = xdiff_patch(base, patch);
    if (c.applied_at) {
      EXPECT_EQ(r.text, replace_y_at(base, c.applied_at));
      EXPECT_EQ(r.rejects, "");
    } else {
      EXPECT_EQ(r.text, base);
      // A hunk that fits nowhere leaves the text alone and is handed back whole.
      EXPECT_EQ(r.rejects, patch);
    }
  }
}

TEST(Patch, HunksApplyInOrderWithoutReusingLines) {
  // Both hunks expect "X", "Y". The second names line 2, but lines 10-11
  // went to the first hunk, so it goes to the next match after them.
  const std::string base = base_with_xy(30, {10, 20});
  const std::string patch = "@@ -10,2 +10,2 @@\n X\n-Y\n+Z\n@@ -2,2 +2,2 @@\n X\n-Y\n+Z\n";
  EXPECT_EQ(xdiff_patch(base, patch).text, replace_y_at(replace_y_at(base, 10), 20));
  // With no match left after the first hunk the second is rejected.
  const patch_result r = xdiff_patch(base_with_xy(30, {10}), patch);
  EXPECT_EQ(r.text, replace_y_at(base_with_xy(30, {10}), 10));
  // The hunk comes back with its header as given, while the first hunk's change is kept.
  EXPECT_EQ(r.rejects, "@@ -2,2 +2,2 @@\n X\n-Y\n+Z\n");
}

TEST(Patch, DiffAppliesToATextWhoseLinesHaveMoved) {
  std::string v1, v2;
  for (int i = 1; i <= 60; ++i) {
    v1 += "line " + std::to_string(i) + "\n";
    v2 += (i % 15 == 0 ? "CHANGED " : "line ") + std::to_string(i) + "\n";
  }
  const std::string d = xdiff_diff(v1, v2, 3);
  // The user's copy has three lines more at the top and two fewer in the
  // middle, so every hunk sits a few lines from where its header says.
  auto edit = [](std::string s) {
    s.insert(0, "extra a\nextra b\nextra c\n");
    size_t at = s.find("line 36\n");
    return s.erase(at, std::string("line 36\nline 37\n").size());
  };
  const patch_result r = xdiff_patch(edit(v1), d);
  EXPECT_EQ(r.text, edit(v2));
  EXPECT_EQ(r.rejects, "");
  EXPECT_EQ(xdiff_revpatch(edit(v2), d).text, edit(v1));
}

TEST(Patch, RejectedHunksAreCopiedAsWritten) {
  const std::string base = "a\nb\nc\nd\ne\nf\ng\nh\n";
  const std::string good = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
  const std::string bad = "@@ -5,3 +5,3 @@ trailing words\n e\n-q\n+Q\n g\n";
  const patch_result r = xdiff_patch(base, good + bad);
  EXPECT_EQ(r.text, "a\nB\nc\nd\ne\nf\ng\nh\n");
  EXPECT_EQ(r.rejects, bad);
  // A patch text without a final newline still gives whole lines.
  EXPECT_EQ(xdiff_patch(base, without_final_newline(bad)).rejects, bad);
}

TEST(Patch, ReverseTakesOutAddedLinesAndPutsBackRemovedOnes) {
  const std::string patch = "@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n";
  EXPECT_EQ(xdiff_revpatch("a\nB\nc\n", patch).text, "a\nb\nc\n");
  // Going backwards the hunk looks for "B" and finds "b". The reject is in its original direction,
  // not turned round.
  const patch_result r = xdiff_revpatch("a\nb\nc\n", patch);  // not applied yet
  EXPECT_EQ(r.text, "a\nb\nc\n");
  EXPECT_EQ(r.rejects, patch);
}

TEST(Patch, ReadsTheUsualVariantsOfTheFormat) {
  struct Case {
    const char* name;
    std::string base, patch, result;
  } cases[] = {
      {"counts left out mean one line", "a\nb\nc\n", "@@ -2 +2 @@\n-b\n+B\n", "a\nB\nc\n"},
      {"file-name lines and comments are skipped", "a\nb\n",
       "diff -u old new\n--- old\n+++ new\n@@ -1,2 +1,2 @@\n a\n-b\n+c\nend of mail\n", "a\nc\n"},
      {"an empty line is an empty context line", "a\n\nb\n", "@@ -1,3 +1,3 @@\n a\n\n-b\n+B\n",
       "a\n\nB\n"},
      {"missing final newline marker", "a\nb", "@@ -2,1 +2,1 @@\n-b\n\\ No newline at end of file\n+c\n",
       "a\nc\n"},
      {"empty patch", "a\n", "", "a\n"},
      {"into an empty text", "", "@@ -0,0 +1,2 @@\n+a\n+b\n", "a\nb\n"},
      {"insertion past the end goes at the end", "a\nb\n", "@@ -9,0 +10,1 @@\n+z\n", "a\nb\nz\n"},
      {"insertion after a named line", "a\nb\n", "@@ -1,0 +2,1 @@\n+z\n", "a\nz\nb\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counts in the header decide where a hunk ends, so "end of mail" is read as a comment and
    // not as a bad line.
    const patch_result r = xdiff_patch(c.base, c.patch);
    EXPECT_EQ(r.text, c.result);
    EXPECT_EQ(r.rejects, "");
  }
}

TEST(Patch, MalformedPatchesFailNamingTheStep) {
  const char* patches[] = {
      "@@ -1,1 +1,1\n-a\n+b\n",               // header not closed
      "@@ -x,1 +1,1 @@\n-a\n+b\n",            // not a number
      "@@ -1,2 +1,2 @@\n a\n",                // cut short
      "@@ -1,1 +1,1 @@\n*a\n+b\n",            // a line of no kind
      "@@ -1,1 +1,1 @@\n-a\n-b\n+c\n",        // more lines than counted
      "@@ -99999999999999999,1 +1,1 @@\n-a\n+b\n",
  };
  for (const char* p : patches) {
    SCOPED_TRACE(p);
    // Malformed text has to be refused in both directions.
    for (bool reverse : {false, true}) {
      try {
        reverse ? xdiff_revpatch("a\n", p) : xdiff_patch("a\n", p);
        // Records the problem without leaving the test, so the remaining patches are still tried.
        ADD_FAILURE() << "no failure";
      } catch (const Failure& e) {
        const std::string m = e.message();
        // The message starts with a source position and ends in "failed"; the part between is left
        // open so that the test does not depend on line numbers.
        EXPECT_TRUE(m.starts_with("src/xdiff.cpp:") && m.ends_with(" failed")) << m;
      }
    }
  }
}

TEST(Patch, TruncatedAndCorruptedPatchesFailCleanly) {
  std::mt19937 rng(99);
  const auto a = random_lines(rng, 40, 5);
  const std::string sa = text_of(a);
  const std::string sb = text_of(random_edit(rng, a, 5, 6));
  const std::string d = xdiff_diff(sa, sb, 2);
  // Besides showing that there is something to damage, this keeps the remainder by p.size() below
  // from dividing by zero.
  ASSERT_FALSE(d.empty());
  // Results are ignored, since a damaged patch may still be valid. Only a Failure is caught, so
  // another exception would end the test as failed.
  auto survives = [&](const std::string& p) {
    for (bool reverse : {false, true}) {
      try {
        reverse ? xdiff_revpatch(sb, p) : xdiff_patch(sa, p);
      } catch (const Failure&) {
        // a clear failure is fine; anything else escapes the test
      }
    }
  };
  // Runs from the empty patch to the complete one, with a cut at every byte between, so headers,
  // line bodies and newlines are all broken off somewhere.
  for (size_t cut = 0; cut <= d.size(); ++cut) survives(d.substr(0, cut));
  // Characters with a meaning in the patch format, with a digit, a letter and NUL among them, so
  // that damage often changes the structure and not just the text of a line.
  const char bytes[] = {'@', '-', '+', ' ', '\\', '\n', ',', '9', 'x', '\0'};
  for (int k = 0; k < 2000; ++k) {
    std::string p = d;
    for (int e = 0; e < 3; ++e) p[rng() % p.size()] = bytes[rng() % sizeof bytes];
    survives(p);
  }
}

TEST(Patch, UnknownModeIsRefused) {
  mmfile base, patch;
  xdl_init_mmfile(base, block_size, XDL_MMF_ATOMIC);
  xdl_init_mmfile(patch, block_size, XDL_MMF_ATOMIC);
  // Returning 0 tells the caller that the output was accepted. One sink serves for both the
  // patched text and the rejects.
  auto sink = [](std::span<const std::string_view>) { return 0; };
  EXPECT_EQ(xdl_patch(base, patch, 'x', sink, sink), -1);
  // The same empty files succeed with a known mode, which shows that the mode alone caused the -1.
  EXPECT_EQ(xdl_patch(base, patch, XDL_PATCH_NORMAL, sink, sink), 0);
}

TEST(Patch, FailingOutputStopsTheRun) {
  mmfile a, b;
  xdl_init_mmfile(a, block_size, XDL_MMF_ATOMIC);
  xdl_init_mmfile(b, block_size, XDL_MMF_ATOMIC);
  // The two texts must differ, because equal ones give an empty diff and leave nothing for the
  // sink to refuse.
  xdl_write_mmfile(a, "a\n", 2);
  xdl_write_mmfile(b, "b\n", 2);
  auto refuse = [](std::span<const std::string_view>) { return -1; };
  // The sink's negative result comes back to the caller as -1.
  EXPECT_EQ(xdl_diff(a, b, 3, refuse), -1);
}

}  // namespace
}  // namespace kemlu::xdiff
