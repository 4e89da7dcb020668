// The output destination: folders and files given to --out and --append,
// the file opened only when used, and the names of derived files.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/outdest.h"
#include "platform/case_ins.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using outdest::theout;
using testing::Output_capture;
using testing::Temp_dir;
namespace fs = std::filesystem;

// The output destination is global too, so each test starts and ends with it reset, in a temporary
// directory holding one folder named out.
class Out : public ::testing::Test {
 protected:
  Out() : old_cwd(fs::current_path()) {
    fs::current_path(dir.path());
    // This folder has to exist on disk: a name that is an existing folder sets theout.dir, while
    // other names set theout.file.
    fs::create_directory(dir.path() / "out");
    platform::forget_listings();
    outdest::reset();
    testing::reset_util_flags();
  }
  ~Out() override {
    // A file may still be open as the destination here; it is given up before the process leaves
    // the directory.
    outdest::reset();
    testing::reset_util_flags();
    fs::current_path(old_cwd);
    platform::forget_listings();
  }
  fs::path old_cwd;
  Temp_dir dir;
};

// A folder says where derived files go but names no file to print to, so the channel stays
// standard output.
TEST_F(Out, AFolderKeepsPrintingOnStandardOutput) {
  outdest::set_theout(false, "out");
  EXPECT_EQ(theout.dir, "out");
  EXPECT_EQ(theout.file, "");
  EXPECT_EQ(outdest::channel(), stdout);
}

TEST_F(Out, AFileIsOpenedAtFirstUseOnly) {
  outdest::set_theout(false, "never.txt");
  outdest::set_theout(false, "gen.txt");
  EXPECT_FALSE(fs::exists(dir.path() / "never.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "gen.txt"));
  // The first output opens gen.txt. never.txt was replaced as the destination before anything was
  // printed, so it is not created at all.
  outdest::print_theout("%s=%d\n", "a", 1);
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // The 4 bytes of the first line and these 4 make the 8 compared below.
  outdest::output_theout(std::string("b\0c\n", 4));
  outdest::flush_theout();
  EXPECT_EQ(dir.read("gen.txt"), std::string("a=1\nb\0c\n", 8));
  EXPECT_FALSE(fs::exists(dir.path() / "never.txt"));
}

TEST_F(Out, OutReplacesAndAppendAddsAtTheEnd) {
  // The old text is longer than the new one, so a file overwritten without being emptied first
  // would show a leftover tail.
  dir.write("old.txt", "a much longer older text\n");
  dir.write("log.txt", "first\n");
  // The test wrote these files directly, so remembered listings are dropped before OLD.TXT is
  // looked up regardless of case.
  platform::forget_listings();
  outdest::set_theout(false, "OLD.TXT");  // the file on disk, under any spelling
  outdest::output_theout("new\n");
  outdest::flush_theout();
  EXPECT_EQ(dir.read("old.txt"), "new\n");
  outdest::set_theout(true, "log.txt");
  EXPECT_TRUE(theout.append);
  outdest::output_theout("second\n");
  outdest::flush_theout();
  EXPECT_EQ(dir.read("log.txt"), "first\nsecond\n");
}

TEST_F(Out, AFileThatCannotBeOpenedFailsWhereItIsUsed) {
  // Naming the file succeeds although its folder does not exist. The error appears at the first
  // output, because that is when the file is opened.
  outdest::set_theout(false, "missing/folder/x.txt");
  EXPECT_THROW(outdest::output_theout("x"), Sys_error);
}

TEST_F(Out, AWriteThatFailedIsReportedWhenTheFileIsClosed) {
  // On Linux this device accepts being opened but refuses data with the error for a full disk. The
  // short text waits in the buffer, so output_theout succeeds and the error shows only on closing.
  outdest::set_theout(false, "/dev/full");
  outdest::output_theout("lost\n");
  EXPECT_EQ(testing::failure_of([] { outdest::close_theout(); }), "Sys_error(\"/dev/full: No space left on device\")");
  EXPECT_EQ(outdest::channel(), stdout);  // back to the start-up destination

  // Naming another file closes the first, with the same check.
  outdest::set_theout(false, "/dev/full");
  outdest::output_theout("lost\n");
  EXPECT_THROW(outdest::set_theout(false, "next.txt"), Sys_error);

  // After the failed close a new destination must work as usual, without the earlier error coming
  // back.
  outdest::set_theout(false, "fine.txt");
  outdest::output_theout("kept\n");
  outdest::close_theout();
  EXPECT_EQ(dir.read("fine.txt"), "kept\n");
}

TEST_F(Out, DerivedFileNames) {
  struct Case {
    std::vector<const char*> outs;  // --out arguments, in order
    // The input name, the extensions that may be removed, and the expected name. Extensions match
    // in any case, and only one is removed: foo.d.tra with TRA and D gives foo.d. A file given to
    // --out replaces the name, while a folder replaces its directory part.
    const char* name;
    std::vector<std::string> extensions;
    const char* result;
  } cases[] = {
      {{}, "a/foo.tra", {"TRA"}, "a/foo"},
      {{}, "a/foo.d", {"TRA"}, "a/foo.d"},
      {{"x.tra"}, "in.d", {"tra"}, "x"},
      {{"x.tra"}, "in.d", {"D"}, "x.tra"},
      {{"out"}, "mods/foo.d", {"TRA"}, "out/foo.d"},
      {{"out"}, "mods\\foo.Tra", {"TRA"}, "out/foo"},
      {{"out"}, "foo", {"D"}, "out/foo."},
      {{"out/"}, "foo.d", {"D"}, "out/foo"},
      {{"a.txt", "out"}, "in.d", {"D"}, "in"},  // both set: the name itself
      {{}, "foo.d.tra", {"TRA", "D"}, "foo.d"},
      {{}, "dir.d/foo", {"D"}, "dir.d/foo"},
  };
  for (const auto& c : cases) {
    // Destinations add up: a file followed by a folder leaves both set. Without the reset, one row
    // would change the next.
    outdest::reset();
    for (const char* o : c.outs) outdest::set_theout(false, o);
    EXPECT_EQ(outdest::handle_out_boringness(c.name, c.extensions), c.result) << c.name;
  }
}

TEST_F(Out, DerivedNamesAreExplainedWhenDebugging) {
  util_state.debug_internal_flag = true;
  Output_capture out;
  outdest::set_theout(false, "a.txt");
  // With a file and a folder both set, neither is used and the name in.d only loses its extension.
  // The messages say so, and after the reset the second call reports that there is no destination.
  outdest::set_theout(false, "out");
  outdest::handle_out_boringness("in.d", {"D"});
  outdest::reset();
  outdest::handle_out_boringness("in.d", {"D"});
  EXPECT_EQ(out.console(),
            "\n\nhandle_out_boringness received in.d as a file name.\n"
            "You're a pervert, decide where to put your stuff!\n"
            "handle_out_boringness returns in\n"
            "\n\nhandle_out_boringness received in.d as a file name.\n"
            "no --out\n"
            "handle_out_boringness returns in\n");
}

}  // namespace
}  // namespace kemlu
