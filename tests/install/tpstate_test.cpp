// The installed-mods log: the name rule, the queries over a mixed log,
// the --safe-exit stack rule, the at-exit summary, and Kemlu.log byte for
// byte for a table of log states, replaced whole on disk.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/case_ins.h"
#include "support/test_support.h"
#include "install/tpstate.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Output_capture;
using testing::Temp_dir;
namespace fs = std::filesystem;
using enum log_status;

// Language comes before component and both are plain ints, so swapped arguments would still
// compile. The status precedes the comment here, the reverse of log_entry's own field order, so
// that most rows can leave the comment out.
log_entry entry(std::string tp2, int lang, int comp, log_status st = Installed,
                std::optional<std::string> comment = std::nullopt) {
  return log_entry{std::move(tp2), lang, comp, std::move(comment), st};
}

// The tests write to settings and tpstate::state, which outlive a single test. The constructor
// copies both and the destructor puts them back, so a log or a safe_exit flag set in one test
// can't change the next.
class Log : public ::testing::Test {
 protected:
  Log() {
    testing::reset_util_flags();
    saved = settings;
    saved_state = tpstate::state;
  }
  ~Log() override {
    settings = saved;
    tpstate::state = saved_state;
  }
  Installer_settings saved;
  tpstate::State saved_state;
};

TEST_F(Log, NameRule) {
  // The rows expect a folder or drive part, letter case and one leading "SETUP-" to be ignored on
  // both sides. "SETUP-SETUP-X.TP2" thus comes down to "SETUP-X.TP2", while "SETUP-X.TP2" comes
  // down to "X.TP2", and the two differ.
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"setup-mymod.tp2", "MYMOD.TP2", true},
      {"MYMOD.TP2", "C:/mods/Setup-MyMod.Tp2", true},
      {"setup-mymod.tp2", "C:/mods/Setup-MyMod.Tp2", true},
      {"mymod/SETUP-MYMOD.TP2", "mods\\mymod.tp2", true},
      {"d:setup-mymod.tp2", "mymod.tp2", true},
      {"MYMOD2.TP2", "MYMOD.TP2", false},
      {"MYMOD2.TP2", "setup-mymod.tp2", false},
      {"SETUP-SETUP-X.TP2", "X.TP2", false},  // one "SETUP-" only
      {"SETUP-SETUP-X.TP2", "setup-x.tp2", false},
      {"SETUP-SETUP-X.TP2", "SETUP-X.TP2", false},
      {"SETUP-SETUP-X.TP2", "setup-Setup-x.tp2", true},
      {"\xe9t\xe9.tp2", "SETUP-\xc9T\xc9.TP2", true},  // Latin-1 letters fold
  };
  // Each pair is tried both ways round, since the rule has to be symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(tpstate::log_match(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(tpstate::log_match(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

TEST_F(Log, QueriesOverAMixedLog) {
  // Every A entry has its own language number, so the number returned by installed_lang_index
  // shows which entry was picked. The spellings with and without "SETUP-" must count as one mod.
  settings.the_log = {
      entry("SETUP-A.TP2", 1, 0, Permanently_Uninstalled),
      entry("SETUP-A.TP2", 2, 1, Temporarily_Uninstalled),
      entry("A.TP2", 3, 2),
      entry("B.TP2", 0, 0, Permanently_Uninstalled),
  };
  EXPECT_FALSE(tpstate::already_installed("a.tp2", 0));  // permanently gone
  EXPECT_TRUE(tpstate::already_installed("a.tp2", 1));   // only taken off
  EXPECT_TRUE(tpstate::already_installed("mods/setup-a.tp2", 2));
  EXPECT_FALSE(tpstate::already_installed("a.tp2", 3));
  EXPECT_TRUE(tpstate::temporarily_uninstalled("A.TP2", 1));
  EXPECT_FALSE(tpstate::temporarily_uninstalled("A.TP2", 2));
  EXPECT_FALSE(tpstate::temporarily_uninstalled("A.TP2", 0));
  EXPECT_TRUE(tpstate::any_installed("setup-a.tp2"));
  EXPECT_FALSE(tpstate::any_installed("b.tp2"));
  EXPECT_FALSE(tpstate::any_installed("c.tp2"));
  EXPECT_EQ(tpstate::installed_lang_index("a.tp2"), 2);  // first entry that is not gone
  EXPECT_EQ(tpstate::installed_lang_index("b.tp2"), std::nullopt);
  EXPECT_EQ(tpstate::installed_lang_index("c.tp2"), std::nullopt);
}

TEST_F(Log, SafeExitKeepsTheStackOrder) {
  // The last two entries are newer than B but not installed, so they must be skipped when looking
  // for the top of the stack.
  settings.the_log = {
      entry("A.TP2", 0, 0),
      entry("B.TP2", 0, 0),
      entry("A.TP2", 0, 1, Permanently_Uninstalled),
      entry("C.TP2", 0, 5, Temporarily_Uninstalled),
  };
  // Without --safe-exit everything may be handled.
  EXPECT_TRUE(tpstate::safe_to_handle("A.TP2", 0));
  tpstate::state.safe_exit = true;
  EXPECT_TRUE(tpstate::safe_to_handle("B.TP2", 0));   // newest installed
  EXPECT_FALSE(tpstate::safe_to_handle("A.TP2", 0));  // B is newer
  EXPECT_TRUE(tpstate::safe_to_handle("A.TP2", 7));   // not installed
  EXPECT_TRUE(tpstate::safe_to_handle("A.TP2", 1));   // permanently uninstalled: not installed
  // A temporarily uninstalled component counts as present for already_installed, but not as
  // installed for the stack rule, so it may be handled.
  EXPECT_TRUE(tpstate::safe_to_handle("setup-c.tp2", 5));
}

TEST_F(Log, SummaryKeepsTheLastResultOfAComponent) {
  tpstate::append_to_strings_to_print_at_exit("SUCCESSFULLY INSTALLED     ", "Fix spells");
  tpstate::append_to_strings_to_print_at_exit("SUCCESSFULLY INSTALLED     ", "Portraits");
  tpstate::append_to_strings_to_print_at_exit("NOT INSTALLED DUE TO ERRORS", "Fix spells");
  // The later result for "Fix spells" takes over the slot of the earlier one instead of going to
  // the end, so the order of first appearance is kept.
  std::vector<tpstate::Exit_message> expected = {
      {"NOT INSTALLED DUE TO ERRORS", "Fix spells"},
      {"SUCCESSFULLY INSTALLED     ", "Portraits"},
  };
  EXPECT_EQ(tpstate::state.strings_to_print_at_exit, expected);
}

TEST_F(Log, ListingGoesToTheLogWhenOneIsOpen) {
  // The numbers are padded to width two, so 0 is printed as " 0" and 12 as "12". Tildes inside a
  // comment are printed as they are, and an entry without a comment still ends in a blank after
  // its status.
  settings.the_log = {entry("SETUP-A.TP2", 0, 12, Installed, "Big ~one~"), entry("b.tp2", 3, 1, Temporarily_Uninstalled)};
  {
    // The inner block ends this capture before the second one starts.
    Output_capture out;
    tpstate::print_log();
    EXPECT_EQ(out.console(),
              "SETUP-A.TP2  0 12 Installed ~Big ~one~~\n"
              "b.tp2  3  1 Temporarily_Uninstalled \n");
  }
  Output_capture out(true);
  tpstate::print_log();
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(out.log(), "SETUP-A.TP2  0 12 Installed ~Big ~one~~\nb.tp2  3  1 Temporarily_Uninstalled \n");
}

const char* header_full =
    "// Log of Currently Installed Kemlu Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n";
// Differs from the full header only in the third line, which stops after the component number
// because quick logs carry no names.
const char* header_quick =
    "// Log of Currently Installed Kemlu Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

// A renderer standing for the TP2 front end: comments of a few known
// components, a failure for everything else.
tpstate::Comment_parts fake_comment(const log_entry& e) {
  // The arrow and the colon belong to the parts themselves, so the three strings only need to be
  // joined.
  if (uppercase(e.tp2) == "SETUP-MYMOD.TP2" && e.component == 2) return {"Portraits -> ", "Large portraits", ": 1.2"};
  if (e.tp2 == "MYMOD.TP2" && e.component == 0) return {"", "Fix spells", ""};
  // Each CR and each LF becomes one blank. "Group\r\n -> " therefore turns into "Group", three
  // blanks and "-> ", the third blank being the one already there.
  if (uppercase(e.tp2) == "BREAKS.TP2") return {"Group\r\n -> ", "Two\nlines\r", ": v\r1"};
  throw Not_found();
}

TEST_F(Log, FileTextForATableOfLogStates) {
  struct Case {
    const char* what;
    std::vector<log_entry> log;
    bool quick;
    std::string text;
  } cases[] = {
      {"empty log", {}, false, header_full},
      {"empty log, quick", {}, true, header_quick},
      {"the example of the manual",
       {entry("SETUP-MYMOD.TP2", 0, 2), entry("MYMOD.TP2", 0, 0, Permanently_Uninstalled)},
       false,
       std::string(header_full) +
           "~SETUP-MYMOD.TP2~ #0 #2 // Portraits -> Large portraits: 1.2\n"
           "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // Fix spells\n"},
      {"quick: no comments at all",
       {entry("setup-mymod.tp2", 0, 2, Installed, "ignored"), entry("MYMOD.TP2", 1, 0, Permanently_Uninstalled)},
       true,
       std::string(header_quick) + "~SETUP-MYMOD.TP2~ #0 #2\n// Recently Uninstalled: ~MYMOD.TP2~ #1 #0\n"},
      {"names upper-cased, line breaks become blanks, CR LF two",
       {entry("breaks.tp2", 1, 3), entry("BREAKS.TP2", 0, -1)},
       false,
       std::string(header_full) +
           "~BREAKS.TP2~ #1 #3 // Group   -> Two lines : v 1\n"
           "~BREAKS.TP2~ #0 #-1 // Group   -> Two lines : v 1\n"},
      {"an unknown component falls back",
       {entry("SETUP-MYMOD.TP2", 0, 5), entry("OTHER.TP2", 2, 1)},
       false,
       std::string(header_full) + "~SETUP-MYMOD.TP2~ #0 #5 // ??? -> ???: ???\n~OTHER.TP2~ #2 #1 // ??? -> ???: ???\n"},
      {"temporarily uninstalled entries are left out",
       {entry("MYMOD.TP2", 0, 0, Temporarily_Uninstalled), entry("SETUP-MYMOD.TP2", 0, 2)},
       false,
       std::string(header_full) + "~SETUP-MYMOD.TP2~ #0 #2 // Portraits -> Large portraits: 1.2\n"},
  };
  for (const auto& c : cases) {
    // Set for every row, so a quick row doesn't affect the one after it.
    settings.quick_log = c.quick;
    Output_capture out;
    // The third argument turns the console listing off and the fourth asks for the header.
    EXPECT_EQ(tpstate::sprintf_log(c.log, fake_comment, false, true), c.text) << c.what;
    // Only the first entry is looked at, so a new row with a temporarily uninstalled entry further
    // down would need a different expectation. The size test keeps the empty logs from being
    // indexed.
    EXPECT_EQ(out.console(), std::string(c.log.size() && c.log[0].status == Temporarily_Uninstalled
                                             ? "Internal Error: saving a log with temporarily uninstalled module "
                                               "~MYMOD.TP2~ #0 #0 // Fix spells\n"
                                             : ""))
        << c.what;
  }
}

TEST_F(Log, WithoutHeaderOrRendererEveryCommentFallsBack) {
  std::vector<log_entry> log = {entry("A.TP2", 0, 0)};
  EXPECT_EQ(tpstate::sprintf_log(log, nullptr, false, false), "~A.TP2~ #0 #0 // ??? -> ???: ???\n");
}

TEST_F(Log, PrintingShowsTheLogBeingSaved) {
  settings.the_log = {entry("A.TP2", 0, 0, Installed, "x")};
  Output_capture out;
  // The list passed in is empty, yet an entry is printed: the listing comes from settings.the_log,
  // not from the argument.
  tpstate::sprintf_log({}, nullptr, true, false);
  EXPECT_EQ(out.console(), "Saving This Log:\nA.TP2  0  0 Installed ~x~\n");
}

class Saved_log : public Log {
 protected:
  // save_log takes no path and writes to the current directory, so the test moves into a temporary
  // one. old_cwd is initialised before that move.
  Saved_log() : old_cwd(fs::current_path()) {
    fs::current_path(dir.path());
    platform::forget_listings();
  }
  // The old directory is restored before dir is destroyed, so the process isn't standing in the
  // temporary folder at that point.
  ~Saved_log() override {
    fs::current_path(old_cwd);
    platform::forget_listings();
  }
  fs::path old_cwd;
  Temp_dir dir;
};

TEST_F(Saved_log, ReplacesTheFileWhole) {
  // Writing over the old text without truncating would leave a tail of x characters.
  dir.write("Kemlu.log", std::string(50000, 'x'));  // longer than the new text
  ::chmod((dir.path() / "Kemlu.log").c_str(), 0640);
  fs::create_hard_link(dir.path() / "Kemlu.log", dir.path() / "old-link");
  settings.the_log = {entry("setup-mymod.tp2", 0, 2), entry("MYMOD.TP2", 0, 0, Permanently_Uninstalled)};
  Output_capture out;
  tpstate::save_log(fake_comment);
  EXPECT_EQ(dir.read("Kemlu.log"), std::string(header_full) +
                                       "~SETUP-MYMOD.TP2~ #0 #2 // Portraits -> Large portraits: 1.2\n"
                                       "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // Fix spells\n");
  // A new file took the old one's place: the other link still has the old text.
  EXPECT_EQ(dir.read("old-link"), std::string(50000, 'x'));
  // The replacement must take over mode 0640 from the old file rather than get default
  // permissions.
  EXPECT_EQ(fs::status(dir.path() / "Kemlu.log").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The listing shows names as stored and no comments, while the file has upper-cased names and
  // rendered comments.
  EXPECT_EQ(out.console(),
            "Saving This Log:\nsetup-mymod.tp2  0  2 Installed \nMYMOD.TP2  0  0 Permanently_Uninstalled \n");
  // Nothing else is left in the folder.
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
  // Kemlu.log and old-link; a leftover temporary file would make it three.
  EXPECT_EQ(n, 2);
}

TEST_F(Saved_log, KeepsTheSpellingOnDiskAndFailsWithoutTouchingIt) {
  dir.write("KEMLU.LOG", "old\n");
  settings.the_log = {};
  {
    Output_capture out;
    tpstate::save_log(nullptr);
  }
  EXPECT_EQ(dir.read("KEMLU.LOG"), header_full);
  // On a file system that ignores case both spellings reach one file, so Kemlu.log may exist as
  // long as it is the same file as KEMLU.LOG.
  EXPECT_FALSE(fs::exists(dir.path() / "Kemlu.log") && !fs::equivalent(dir.path() / "Kemlu.log", dir.path() / "KEMLU.LOG"));

  // A folder in the way: the save fails, and nothing is left behind.
  fs::remove(dir.path() / "KEMLU.LOG");
  dir.write("Kemlu.log/inside", "keep");
  // The folder was changed directly, without going through the platform layer, so its remembered
  // listings no longer hold.
  platform::forget_listings();
  settings.the_log = {entry("A.TP2", 0, 0)};
  Output_capture out;
  EXPECT_THROW(tpstate::save_log(nullptr), Sys_error);
  EXPECT_EQ(dir.read("Kemlu.log/inside"), "keep");
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
  // The iterator doesn't descend, so only the Kemlu.log folder itself is counted.
  EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace kemlu
