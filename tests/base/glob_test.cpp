// The wildcard expansion of file names: matching within a component,
// order in flat folders and in "**" trees, the pattern without
// wildcards, and the length limits. The trees are in memory.
#include <gtest/gtest.h>

#include "base/arch.h"
#include "support/memory_disk.h"
#include "base/util.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Disk_in_use;
using testing::Memory_disk;
using Paths = std::vector<std::string>;

using testing::failure_of;

// Gathers the paths in the order glob hands them to its callback. The tests compare whole vectors,
// so a wrong order or a path reported twice fails as surely as a missing one.
Paths expand(const std::string& pattern) {
  Paths got;
  arch::glob(pattern, [&](const std::string& p) { got.push_back(p); });
  return got;
}

// A pattern that ends in ".*" also takes a name without a dot: "*.*" matches "README" and "foo.*"
// matches "foo", but not "foobar". "*" accepts the empty text, while "?" needs one character.
// Folding reaches past ASCII, so 0xE9 matches 0xC9.
TEST(Wildcard_match, MatchesOneComponentWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.itm", "SW1H01.ITM", true},   {"*.itm", "x.itmx", false},   {"?.itm", "a.itm", true},
      {"?.itm", "ab.itm", false},      {"a*b*c", "aXbYbc", true},    {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXcYb", false},       {"*", "", true},              {"?", "", false},
      {"\xE9*", "\xC9T\xC9", true},    {"*.*", "README", true},      {"foo.*", "foo", true},
      {"foo.*", "foobar", false},      {"*.*", "a.b.c", true},       {"**", "anything", true},
      {"x*y", "xy", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arch::wildcard_match(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
}

class Glob : public ::testing::Test {
 protected:
  Glob() : disk("/game"), in_use(disk) {}
  // Members are built in declaration order and destroyed in reverse, so disk must stay above
  // in_use, which is constructed from it.
  Memory_disk disk;
  Disk_in_use in_use;
};

// Matching ignores case but sorting does not: "A.itm" and "README" come before "a.ITM2" and
// "b.itm". A component without wildcards keeps the pattern's spelling and separator, so
// "MYMOD/?.itm" yields "MYMOD/A.itm" although the folder was added as "mymod".
TEST_F(Glob, AFlatFolderGivesItsMatchingFilesSortedByBytes) {
  for (const char* f : {"b.itm", "A.itm", "c.spl", "README", "a.ITM2"}) disk.add_file("/game/mymod/"s + f);
  disk.add_dir("/game/mymod/x.itm");  // a folder whose name matches
  disk.add_file("/game/mz/y.spl");
  disk.add_file("/game/top.spl");
  const struct {
    const char* pattern;
    Paths paths;
  } cases[] = {
      {"mymod\\*.itm", {"mymod\\A.itm", "mymod\\b.itm"}},
      {"mymod/*.ITM", {"mymod/A.itm", "mymod/b.itm"}},
      {"MYMOD/?.itm", {"MYMOD/A.itm", "MYMOD/b.itm"}},
      {"mymod/*.*", {"mymod/A.itm", "mymod/README", "mymod/a.ITM2", "mymod/b.itm", "mymod/c.spl"}},
      {"m*/*.spl", {"mymod/c.spl", "mz/y.spl"}},
      {"m*\\y.spl", {"mymod\\y.spl", "mz\\y.spl"}},  // the rest has no wildcard: formed, not looked for
      {"*.spl", {"top.spl"}},
      {"/game/mz/*", {"/game/mz/y.spl"}},
      {"mymod/*.bcs", {}},
      {"nowhere/*.itm", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.pattern), c.paths) << c.pattern;
}

// No lookup decides the result: the disk holds just mymod/b.itm, yet the missing file, the missing
// folder and even the empty pattern come back as one path each.
TEST_F(Glob, APatternWithoutWildcardsIsReportedOnceAsItIs) {
  disk.add_file("/game/mymod/b.itm");
  for (const char* pattern : {"mymod/b.itm", "mymod/missing.itm", "no\\such\\folder\\", "", "C:\\x"})
    EXPECT_EQ(expand(pattern), Paths{pattern}) << pattern;
}

TEST_F(Glob, DoubleStarGoesThroughEveryLevelFolderFirstThenDepthFirst) {
  for (const char* f : {"t/a.itm", "t/z/b.itm", "t/z/deep/c.itm", "t/B/d.itm", "t/B/e.spl", "t/z/deep/f.spl"})
    disk.add_file("/game/"s + f);
  disk.add_dir("/game/t/empty");
  const struct {
    const char* pattern;
    Paths paths;
  } cases[] = {
      {"t/**/*.itm", {"t/a.itm", "t/B/d.itm", "t/z/b.itm", "t/z/deep/c.itm"}},
      {"t\\**\\*.spl", {"t\\B\\e.spl", "t\\z\\deep\\f.spl"}},
      {"t/**", {"t/a.itm", "t/B/d.itm", "t/B/e.spl", "t/z/b.itm", "t/z/deep/c.itm", "t/z/deep/f.spl"}},
      {"t/**/deep/*.itm", {"t/z/deep/c.itm"}},
      {"**/d.*", {"t/B/d.itm"}},
      {"t/z/**/*.spl", {"t/z/deep/f.spl"}},
      {"t/**/*.bam", {}},
      {"t/a**", {"t/a.itm"}},  // not a "**" component: an ordinary wildcard
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.pattern), c.paths) << c.pattern;
}

TEST_F(Glob, OverlongPathsAndPatternsFailWithAClearMessage) {
  // With this folder the short path has 190 + 1 + 9 = 200 characters and the long one 190 + 1 + 22
  // = 213; the limit on paths lies between them.
  std::string folder(190, 'd');
  disk.add_file("/game/" + folder + "/short.itm");
  disk.add_file("/game/" + folder + "/a-rather-long-name.itm");
  Paths got;
  EXPECT_EQ(failure_of([&] { arch::glob(folder + "/*.itm", [&](const std::string& p) { got.push_back(p); }); }),
            "Failure(\"Path too long: [" + folder + "/a-rather-long-name.itm]\")");
  EXPECT_TRUE(got.empty());  // the first in byte order was already too long
  // The overlong name is still in the folder but does not match "s*.itm", so it causes no failure.
  EXPECT_EQ(expand(folder + "/s*.itm"), Paths{folder + "/short.itm"});

  std::string pattern = std::string(521, 'p') + "/*.itm";
  EXPECT_EQ(pattern.size(), arch::glob_pattern_limit);
  EXPECT_EQ(expand(pattern), Paths{});
  pattern += "x";
  EXPECT_EQ(failure_of([&] { expand(pattern); }), "Failure(\"Pattern too long: [" + pattern + "]\")");
  // The message repeats the whole pattern, so just its first 28 characters are compared.
  EXPECT_EQ(failure_of([&] { expand(std::string(100000, '*')); }).substr(0, 28), "Failure(\"Pattern too long: [");
}

}  // namespace
}  // namespace kemlu
