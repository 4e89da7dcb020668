// Reading files whole, the in-memory file table, size and folder tests,
// folder creation, large copies, exact-count transfers and file names as
// texts. These run on real temporary folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/case_ins.h"
#include "base/stats.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Output_capture;
using testing::Temp_dir;

using testing::failure_of;

// Builds real files in a temporary folder, runs the loading, copying, listing and deleting
// functions on them, and compares return values, failure texts from failure_of, and the console
// and log text held by Output_capture. Names are often asked for in another case or with other
// separators than on disk, because lookups are expected to find them anyway. The util flags and
// the in-memory file table outlive a test, so the fixture resets the flags on both sides of it and
// empties the table afterwards. The FileNames tests at the end work on plain text and need no
// fixture.
class Util_file : public ::testing::Test {
 protected:
  Util_file() {
    testing::reset_util_flags();
    platform::forget_listings();
  }
  ~Util_file() override {
    testing::reset_util_flags();
    // The table is global: an entry left here would be returned by load_file in a later test that
    // asks for the same path.
    inlined_files.table.clear();
  }
  // Joins by plain text and normalises nothing, so odd case, backslashes and doubled separators
  // reach the function under test as written.
  std::string at(const std::string& rel) const { return dir.str() + "/" + rel; }
  Temp_dir dir;
};

TEST_F(Util_file, LoadFileReadsTheWholeFileAndLogsIt) {
  // The s suffix keeps the whole literal, 8 + 4 = 12 bytes. A plain C string would end at the NUL
  // and the test would lose the bytes that matter.
  std::string bytes = "KEY V1  \0\xFF\r\n"s;
  dir.write("Data/chitin.key", bytes);
  stats::reset();
  Output_capture cap(true);
  EXPECT_EQ(load_file(at("DATA/CHITIN.KEY")), bytes);
  // The log repeats the path as the caller spelled it, not the spelling found on disk.
  EXPECT_EQ(cap.log(), "[" + at("DATA/CHITIN.KEY") + "] loaded, 12 bytes\n");
  EXPECT_EQ(cap.console(), "");
  EXPECT_EQ(stats::state.timings.count("loading files"), 1u);
}

TEST_F(Util_file, TheInMemoryTableComesFirstAndComparesNamesExactly) {
  std::string path = dir.write("lib.tpa", "on disk");
  inlined_files.add(path, "first");
  // Adding a path a second time replaces the text: "inlined" is what comes back, not "first".
  inlined_files.add(path, "inlined");
  // With the timings emptied here, finding them still empty below shows that the table answered
  // without a timed disk load.
  stats::reset();
  Output_capture cap(true);
  std::string text = load_file(path);
  EXPECT_EQ(text, "inlined");
  text[0] = 'X';
  EXPECT_EQ(load_file(path), "inlined");  // the table keeps its own copy
  EXPECT_EQ(cap.log(), "");
  EXPECT_TRUE(stats::state.timings.empty());
  // Another spelling of the name is not the table's entry.
  EXPECT_EQ(load_file(at("LIB.TPA")), "on disk");
  // "/./" leads to the same file on disk but is a different text, so the table does not match and
  // the disk is read.
  EXPECT_EQ(load_file(dir.str() + "/./lib.tpa"), "on disk");
}

TEST_F(Util_file, LoadFileReportsMissingEmptyAndOversizedFiles) {
  std::string missing = at("missing.itm");
  {
    // A capture in its own block starts with an empty console, so each comparison covers the
    // output of its own step alone.
    Output_capture cap;
    EXPECT_EQ(failure_of([&] { load_file(missing); }),
              "Sys_error(\"" + missing + ": No such file or directory\")");
    EXPECT_EQ(cap.console(), "ERROR: error loading [" + missing + "]\n");
    // A missing file makes file_size return -1, where load_file raises a failure.
    EXPECT_EQ(file_size(missing), -1);
  }

  std::string empty = dir.write("empty.2da", "");
  {
    Output_capture cap;
    EXPECT_EQ(load_file(empty), "");
    EXPECT_EQ(cap.console(), "");
    // An empty file loads as empty text in both modes; the modder flag only adds the warning.
    util_state.modder_flag = true;
    EXPECT_EQ(load_file(empty), "");
    EXPECT_EQ(cap.console(), "WARNING: [" + empty + "] is a 0 byte file\n");
  }

  // Sparse files: one byte over the limit fails, the limit itself loads.
  std::string big = dir.write("big.tlk", "");
  // Extending by truncate gives the length without writing 16 MB of data: 16777211 + 1 = 16777212
  // bytes.
  ASSERT_EQ(::truncate(big.c_str(), max_file_size + 1), 0);
  {
    Output_capture cap;
    // Too large a file raises Failure instead of Sys_error, and two lines are printed: the first
    // gives the size and limit, the second is the general loading error.
    EXPECT_EQ(failure_of([&] { load_file(big); }), "Failure(\"error loading " + big + "\")");
    EXPECT_EQ(cap.console(), "ERROR: [" + big + "] has size 16777212: TOO BIG FOR KEMLU (max 16777211)\n"
                             "ERROR: error loading [" + big + "]\n");
  }
  ASSERT_EQ(::truncate(big.c_str(), max_file_size), 0);
  EXPECT_EQ(load_file(big).size(), static_cast<size_t>(max_file_size));

  Output_capture cap;
  // A folder is no loadable file: the system's own error text is passed on after the usual console
  // line.
  EXPECT_EQ(failure_of([&] { load_file(dir.str()); }), "Sys_error(\"" + dir.str() + ": Is a directory\")");
  EXPECT_EQ(cap.console(), "ERROR: error loading [" + dir.str() + "]\n");
}

TEST_F(Util_file, SizeExistenceAndFolderTests) {
  dir.write("Override/x.itm", "12345");
  const struct {
    std::string name;
    long long size;
    bool folder;
  } cases[] = {
      {"override\\X.ITM", 5, false},
      {"OVERRIDE", 4096, true},
      {"override/none.itm", -1, false},
      {"x.itm/deeper", -1, false},
  };
  for (const auto& c : cases) {
    std::string p = at(c.name);
    // The size of a folder depends on the file system, so it is only required not to be negative.
    // The 4096 in the table merely makes the existence check below expect true.
    if (c.folder) EXPECT_GE(file_size(p), 0) << c.name;
    else EXPECT_EQ(file_size(p), c.size) << c.name;
    EXPECT_EQ(file_exists(p), c.size >= 0) << c.name;
    EXPECT_EQ(is_directory(p), c.folder) << c.name;
  }
}

TEST_F(Util_file, FolderListingsComeInReverseOfTheSortedOrder) {
  for (const char* n : {"b.tp2", "A.tra", "c.D", "a.baf"}) dir.write(n, "");
  // Sorting ignores case: a.baf comes before A.tra because 'b' is less than 't', then the whole
  // order is reversed. By byte value 'A' would sort before 'a' and the two would change places.
  // The entries "." and ".." are part of the result.
  std::vector<std::string> want = {"c.D", "b.tp2", "A.tra", "a.baf", "..", "."};
  EXPECT_EQ(list_of_files_in_directory(dir.str()), want);
  // A missing folder, and below a plain file named as a folder, give an empty list, not a failure.
  EXPECT_TRUE(list_of_files_in_directory(at("nothing")).empty());
  EXPECT_TRUE(list_of_files_in_directory(at("b.tp2")).empty());
}

TEST_F(Util_file, RecursiveMkdirTakesBothSeparatorsAndGoesOnAfterProblems) {
  // A relative path, from the current folder.
  auto old = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  std::filesystem::current_path(dir.path());
  // Listings are dropped after each change of the current folder, since a relative name now stands
  // for another place.
  platform::forget_listings();
  recursive_mkdir("a\\b/c", 0777);
  std::filesystem::current_path(old);
  platform::forget_listings();
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "c"));

  // A rooted one written with backslashes.
  std::string rooted = dir.str();
  // The leading slash is turned too, so the path starts with a backslash and must still count as
  // rooted. The trailing backslash added below must not make a further, unnamed folder.
  std::replace(rooted.begin(), rooted.end(), '/', '\\');
  recursive_mkdir(rooted + "\\x\\y\\", 0777);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x" / "y"));

  // Existing folders under other spellings are used; doubled separators
  // are harmless.
  recursive_mkdir(at("A//B/New"), 0777);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "b" / "New"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "A"));

  // A file in the way: both failures are reported, neither stops the walk.
  dir.write("f", "");
  Output_capture cap;
  recursive_mkdir(at("f/g"), 0777);
  EXPECT_EQ(cap.console(), "Problem Sys_error(\"" + at("f") + ": File exists\") on " + at("f") + ": util\n" +
                               "Problem Sys_error(\"" + at("f/g") + ": Not a directory\") on " + at("f/g") +
                               ": util\n");
  // An empty path raises a failure, unlike the problems above, which are printed while the walk
  // goes on.
  EXPECT_EQ(failure_of([] { recursive_mkdir("", 0777); }), "Invalid_argument(\"index out of bounds\")");
}

TEST_F(Util_file, CopyLargeFileCopiesInPiecesAndReplacesTheDestination) {
  std::string bytes;
  // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, NUL and line
  // ends included, so text handling or a misplaced piece would show.
  for (int i = 0; i < 25000; ++i) bytes += static_cast<char>(i * 7 % 256);
  std::string src = dir.write("Big.bif", bytes);
  // The old file is longer than the new one, 40000 against 25000 bytes, so a copy that did not cut
  // it would leave 15000 bytes of 'o' behind.
  dir.write("Override/old.bif", std::string(40000, 'o'));
  Output_capture cap(true);
  copy_large_file(src, at("override/OLD.BIF"), "test");
  EXPECT_TRUE(dir.read("Override/old.bif") == bytes);  // the spelling on disk is kept
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Override" / "OLD.BIF"));
  EXPECT_EQ(cap.log(), src + " copied to " + at("override/OLD.BIF") + ", 25000 bytes\n");
  // An empty source still has to create its destination. The last argument may be left out.
  copy_large_file(dir.write("empty", ""), at("empty.copy"));
  EXPECT_EQ(file_size(at("empty.copy")), 0);
}

TEST_F(Util_file, CopyLargeFileRefusesToCopyAFileOntoItself) {
  std::string src = dir.write("Data/area.bif", "precious");
  // A hard link is a second name for the same file, which no comparison of path texts could
  // detect.
  ASSERT_EQ(::link(src.c_str(), at("hard.bif").c_str()), 0);
  // Same path, same path in another case, and hard link: opening any of these for writing with
  // truncation would destroy the source, so the refusal has to come before the destination is
  // touched.
  for (const std::string& dst : {src, at("DATA/AREA.BIF"), at("hard.bif")}) {
    Output_capture cap;
    EXPECT_EQ(failure_of([&] { copy_large_file(src, dst); }),
              "Failure(\"cannot copy [" + src + "] onto itself\")");
    EXPECT_EQ(cap.console(), "ERROR: error copying [" + src + "]\n");
    EXPECT_EQ(dir.read("Data/area.bif"), "precious");
  }
  Output_capture cap;
  EXPECT_EQ(failure_of([&] { copy_large_file(at("none"), at("x")); }),
            "Sys_error(\"" + at("none") + ": No such file or directory\")");
  EXPECT_EQ(cap.console(), "ERROR: error copying [" + at("none") + "]\n");
}

TEST_F(Util_file, UnlinkFailuresOnlyReachTheLog) {
  std::string p = dir.write("gone.itm", "");
  Output_capture cap(true);
  // Deleting through another spelling works and logs nothing. The second call finds no file, and
  // its failure goes to the log without reaching the caller or the console.
  my_unlink(at("GONE.ITM"));
  EXPECT_FALSE(std::filesystem::exists(p));
  my_unlink(p);
  EXPECT_EQ(cap.console(), "");
  EXPECT_EQ(cap.log(), "Unable to Unlink [" + p + "]: Sys_error(\"" + p + ": No such file or directory\")\n");
}

TEST_F(Util_file, ExactCountTransfersRepeatAndReportShortOnes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  my_write(3, fds[1], "abc", "pipe");
  my_write(2, fds[1], "de", "pipe");
  ::close(fds[1]);
  char buf[10] = {};
  // The four bytes span both writes, "abc" and "de", and leave one byte, "e", in the pipe.
  my_read(4, fds[0], buf, "pipe");
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // Only "e" is left, and the closed write end turns the wait for more into end of file: 1 of 10
  // bytes. With that end open the read would block.
  EXPECT_EQ(failure_of([&] { my_read(10, fds[0], buf, "pipe"); }), "Failure(\"read 1 of 10 bytes from [pipe]\")");
  ::close(fds[0]);
  EXPECT_EQ(failure_of([&] { my_read(1, fds[0], buf, "closed"); }), "Sys_error(\"closed: Bad file descriptor\")");
}

// Slashes, backslashes and colons all end a component, so a dot before the last of them is no
// extension. The dot itself is in neither part: "trailing." and "trailing" would give the same
// pair.
TEST(FileNames, SplitAtTheLastDotOfTheLastComponent) {
  const struct {
    const char* name;
    const char* base;
    const char* ext;
  } cases[] = {
      {"a.b.c", "a.b", "c"},           {"dir.x\\file", "dir.x\\file", ""},
      {"dir.x/file", "dir.x/file", ""}, {"c:x.y", "c:x", "y"},
      {"drive.d:file", "drive.d:file", ""}, {"mymod/setup-mymod.tp2", "mymod/setup-mymod", "tp2"},
      {"noext", "noext", ""},          {"trailing.", "trailing", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto [base, ext] = split(c.name);
    EXPECT_EQ(base, c.base) << c.name;
    EXPECT_EQ(ext, c.ext) << c.name;
  }
}

// Both separators count, repeated or trailing ones are dropped, and a bare drive prefix gives the
// folder "C:.". Here extension keeps its dot, unlike split, and a leading dot alone starts no
// extension.
TEST(FileNames, WindowsBaseAndFolderNames) {
  const struct {
    const char* path;
    const char* base;
    const char* dir;
    const char* ext;
  } cases[] = {
      {"mymod/SETUP-MYMOD.TP2", "SETUP-MYMOD.TP2", "mymod", ".TP2"},
      {"a\\b\\c.baf", "c.baf", "a\\b", ".baf"},
      {"a\\b\\\\", "b", "a", ""},
      {"a//b", "b", "a", ""},
      {"C:\\game\\chitin.key", "chitin.key", "C:\\game", ".key"},
      {"C:chitin.key", "chitin.key", "C:.", ".key"},
      {"file.tar.gz", "file.tar.gz", ".", ".gz"},
      {".hidden", ".hidden", ".", ""},
      {"/", "/", "/", ""},
      {"\\x", "x", "\\", ""},
      {"", ".", ".", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(basename(c.path), c.base) << c.path;
    EXPECT_EQ(dirname(c.path), c.dir) << c.path;
    EXPECT_EQ(extension(c.path), c.ext) << c.path;
  }
}

// A name is not implicit when it starts with a separator, a letter and colon, or one or two dots
// followed by a separator. "1:x" has no drive letter and "..x" has no separator after its dots, so
// both are implicit.
TEST(FileNames, ImplicitNamesAndSlashes) {
  for (const char* n : {"/x", "\\x", "C:x", "c:\\x", "./x", ".\\x", "../x", "..\\x"}) EXPECT_FALSE(is_implicit(n)) << n;
  for (const char* n : {"x", "override/x.itm", ".x", "..x", "1:x", ""}) EXPECT_TRUE(is_implicit(n)) << n;
  EXPECT_EQ(slash_to_backslash("a/b\\c/"), "a\\b\\c\\");
  // The backslash stays in this result, so the two functions do not undo each other.
  EXPECT_EQ(backslash_to_slash("a/b\\c"), "a/b\\c");
}

}  // namespace
}  // namespace kemlu
