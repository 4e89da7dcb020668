// The run driver end to end: the kemlu binary started in a temporary
// folder. Exit statuses and the lines that go with them, the "Enter
// arguments" prompt, the debug log and its timings, fatal errors, the exit
// pause and the --tlkout check.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "driver/options.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "game/tlk.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using testing::Program_result;
using testing::Program_run;
using testing::Temp_dir;
namespace fs = std::filesystem;

const std::string kemlu = KEMLU_BINARY;
// The first line of a started run. It names the binary as it was called, so it is built from the
// same path that kemlu_run passes as the first argument.
const std::string banner = "[" + kemlu + "] Kemlu version 21400\n";

// The expected option listing is kept as a fixture file, so a change to an option's help text has
// to be made there too.
std::string usage_listing() { return testing::read_file(std::string(KEMLU_FIXTURES) + "/usage.txt"); }

// Runs the binary with a temporary folder of the test's own as its working directory, so relative
// names in the arguments and files written through dir meet in the same place.
class Driver : public ::testing::Test {
 protected:
  // input is what the program reads as standard input; empty means end of input at the first read.
  // term is the value for TERM, and std::nullopt gives none. The default "xterm" keeps the listing
  // from stopping at its pauses.
  Program_result kemlu_run(std::vector<std::string> args, std::string input = "",
                           std::optional<std::string> term = "xterm") {
    args.insert(args.begin(), kemlu);
    return testing::run_program(Program_run{args, input, dir.str(), {{"TERM", term}}, ""});
  }
  Temp_dir dir;
};

TEST_F(Driver, StatusesOfRunsThatEndEarly) {
  const std::string listing = usage_listing();
  // Both streams are compared whole, so a line that moves from one to the other fails the case.
  // Parsing stops at --help, which is why --bogus after it goes unreported. A line typed at the
  // prompt starts the run over with those arguments: "--exit" prints the banner a second time, and
  // "--help" with a carriage return before its line end still works and lists twice, once for the
  // empty command line and once for itself.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"--help"}, "", 0, banner, listing},
      {{"-help"}, "", 0, banner, listing},
      {{"--yes", "--help", "--bogus"}, "", 0, banner, listing},
      {{"--exit"}, "", 0, banner, ""},
      {{"--language"}, "", 2, banner, kemlu + ": option `--language' needs an argument.\n" + listing},
      {{"--language", "x"},
       "",
       2,
       banner,
       kemlu + ": wrong argument `x'; option `--language' expects an integer.\n" + listing},
      {{"--game=foo"}, "", 2, banner, kemlu + ": unknown option `--game=foo'.\n" + listing},
      {{"--yes", "mymod.xyz"}, "", 4, banner + "Unknown argument: [mymod.xyz]\n\n", listing},
      // No arguments: the listing, then the prompt.
      {{}, "\n", 4, banner + "\nEnter arguments: ", listing},
      {{}, "", 4, banner + "\nEnter arguments: ", listing},  // end of input: no answer
      {{}, "--exit\n", 0, banner + "\nEnter arguments: " + banner, listing},
      {{}, "--help\r\n", 0, banner + "\nEnter arguments: " + banner, listing + listing},
      {{}, "--language x\n", 2, banner + "\nEnter arguments: " + banner,
       listing + kemlu + ": wrong argument `x'; option `--language' expects an integer.\n" + listing},
  };
  for (const auto& c : cases) {
    auto r = kemlu_run(c.args, c.input);
    // The cases share one loop, so a failure has to say which arguments and input it belongs to.
    std::string what = ::testing::PrintToString(c.args) + " input " + ::testing::PrintToString(c.input);
    EXPECT_EQ(r.status, c.status) << what;
    EXPECT_EQ(r.out, c.out) << what;
    EXPECT_EQ(r.err, c.err) << what;
  }
}

TEST_F(Driver, TheListingPagesUnlessTheTerminalIsAnXterm) {
  // A pause before entries 11, 22, ... 110 of the 117.
  std::string paged = options::usage_header() + "\n";
  int n = 0;
  for (const auto& e : options::build_table()) {
    if (++n % 11 == 0) paged += "\n\t\tPress Enter For More Options\n";
    paged += "  " + e.key + " " + e.help + "\n";
  }
  // The two help lines come after the table and are not counted for the pauses.
  paged += "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
  // Ten line ends answer the ten pauses, since 117 / 11 is 10 in whole numbers. "xterm-256color"
  // still pages, so a value that merely begins with "xterm" does not turn paging off.
  auto r = kemlu_run({"--help"}, std::string(10, '\n'), "xterm-256color");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, paged);

  // With no more input at a pause the run ends through a fatal error.
  r = kemlu_run({"--help"}, "\n", std::nullopt);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "\nFATAL ERROR: End_of_file\n");
  // One line answers the first pause; the second finds the end of input.
  const std::string pause = "\n\t\tPress Enter For More Options\n";
  // Searching from one past the first match finds the second pause. The output must stop right
  // after that text, so the entry that follows it is not printed.
  size_t second = paged.find(pause, paged.find(pause) + 1);
  EXPECT_EQ(r.err, paged.substr(0, second + pause.size()));
}

TEST_F(Driver, ArgumentsFromAFile) {
  // The quotes keep the name with a space as one argument and are then dropped, and a line end
  // separates arguments as a space does.
  dir.write("args.txt", "--log \"my log.txt\"\n--exit\n");
  auto r = kemlu_run({"@args.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner);
  // The log shows the expanded command line; --exit skips the timings.
  EXPECT_EQ(dir.read("my log.txt"), "Kemlu v 21400 Log\n\n " + kemlu + " --log my log.txt --exit\n");

  r = kemlu_run({"--yes", "@missing.txt"});
  EXPECT_EQ(r.status, 2);
  // The argument file is expanded before the banner is printed, so standard output stays empty
  // here.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open file missing.txt\n");
}

TEST_F(Driver, FatalErrorsAreNeverSuccess) {
  auto r = kemlu_run({"--log", "k.debug", "--force-install-rest", "1", "--yes"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + "\nFATAL ERROR: Failure(\"int_of_string\")\n");
  // A run that ends in a fatal error still completes its log: the error comes first, then the
  // timings, which --exit leaves out.
  std::string log = dir.read("k.debug");
  EXPECT_NE(log.find("\nFATAL ERROR: Failure(\"int_of_string\")\n\n\t\tKemlu Timings\n"), std::string::npos) << log;
  EXPECT_NE(log.find("TOTAL"), std::string::npos);

  r = kemlu_run({"--script-style", "bg3"});
  EXPECT_EQ(r.status, 1);
  // The style is rejected before the "Using scripting style" line, so that line is absent.
  EXPECT_EQ(r.out, banner + "\nFATAL ERROR: Failure(\"unknown SCRIPT_STYLE\")\n");
}

TEST_F(Driver, ModsGivenToInstallAreReportedAsNotInstalled) {
  dir.write("mymod.tp2", "BACKUP ~b~ AUTHOR ~me~ BEGIN ~one~ COPY ~a~ ~override~\n");
  const std::string refused = "] not installed: this program does not install or uninstall TP2 components\n";
  // script.txt is not created: the refusal is expected to name it all the same. In both lists the
  // last argument is the name that the message must show.
  for (const auto& args : {std::vector<std::string>{"--nogame", "mymod.tp2"},
                           std::vector<std::string>{"--nogame", "--process-script", "script.txt"}}) {
    auto r = kemlu_run(args);
    EXPECT_EQ(r.status, 1) << args[1];
    EXPECT_NE(r.out.find("ERROR: [" + args.back() + refused), std::string::npos) << r.out;
  }
  // The COPY in the mod targets override, so a folder of that name would show that a component had
  // run.
  EXPECT_FALSE(fs::exists(dir.path() / "override"));
}

TEST_F(Driver, TheTlkoutCheck) {
  const std::string style = "[" + kemlu + "] Using scripting style \"BG2\"\n";
  dir.write("dialog.tlk", "TLK V1  ");
  // The file on disk is dialog.tlk, so this also checks that the name is found in another case,
  // while the messages keep the spelling that was given.
  auto r = kemlu_run({"--nogame", "--tlkout", "DIALOG.TLK"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + style + "[DIALOG.TLK] claims to be writeable.\n[DIALOG.TLK] claims to be a regular file.\n");
  // The check must leave an existing file's bytes alone, even though it tests for writing.
  EXPECT_EQ(dir.read("dialog.tlk"), "TLK V1  ");
  // A new file in a folder that takes it: nothing to say.
  r = kemlu_run({"--nogame", "--tlkout", "new.tlk"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + style);
  EXPECT_FALSE(fs::exists(dir.path() / "new.tlk"));
  // At this point the folder should hold just dialog.tlk. The count has to come before folder.tlk
  // is created below.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);  // the probe left nothing behind

  const std::string message =
      "\nERROR: The file [%s] cannot be written to.\n   Perhaps it is in use by another process (close "
      "ShadowKeeper, all Infinity\n   Engine games and editors, etc.). It may also be naturally read-only: use\n   "
      "Windows Explorer and right-click on the file to pull up its properties.\n   Make sure that the \"read-only\" "
      "box is NOT checked. Please fix this\n   problem and try again.\n";
  // Puts the name, as given on the command line, in place of the two characters "%s".
  auto error_for = [&](const std::string& name) {
    std::string m = message;
    m.replace(m.find("%s"), 2, name);
    return m;
  };
  fs::create_directory(dir.path() / "folder.tlk");
  // Standard input is empty, so the exit pause meets the end of input at once and the status stays
  // 1.
  r = kemlu_run({"--tlkout", "folder.tlk", "--nogame"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, banner + style + error_for("folder.tlk") + "\nFATAL ERROR: Sys_error(\"folder.tlk: Is a directory\")\n" +
                       "\nPress ENTER to exit.\n");
  // The pause waits for a line; --no-exit-pause skips it.
  r = kemlu_run({"--tlkout", "folder.tlk", "--no-exit-pause", "--nogame"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("Press ENTER"), std::string::npos);
  // The save writes beside the file: a folder that does not exist fails
  // before anything is installed.
  r = kemlu_run({"--tlkout", "nowhere/dialog.tlk", "--no-exit-pause", "--nogame"});
  EXPECT_EQ(r.status, 1);
  // Just the beginning is compared, which leaves the system's reason inside Sys_error open.
  EXPECT_TRUE(r.out.starts_with(banner + style + error_for("nowhere/dialog.tlk") + "\nFATAL ERROR: Sys_error(")) << r.out;
}

// The game is loaded once, after the options; its style is shown.
class Game_run : public ::testing::Test {
 protected:
  // The run starts in game.root(), so a relative output name such as new.tlk lands there, where
  // the tests look for it.
  Program_result kemlu_run(std::vector<std::string> args) {
    args.insert(args.begin(), kemlu);
    return testing::run_program(Program_run{args, "", game.root(), {{"TERM", "xterm"}}, ""});
  }
  std::string style_line(const char* style) { return "[" + kemlu + "] Using scripting style \"" + style + "\"\n"; }
  testing::Game_fixture game;
};

TEST_F(Game_run, StyleOfTheGameOrOfTheOption) {
  game.fill_standard().build();
  // A slash at the end of the game folder's name is accepted. The lines about the loaded game come
  // between banner and style, so the two ends are checked separately.
  auto r = kemlu_run({"--game", game.path() + "/"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with(banner)) << r.out;
  EXPECT_TRUE(r.out.ends_with(style_line("BG2"))) << r.out;
  r = kemlu_run({"--script-style", "iwd", "--game", game.path()});
  // The option overrides the game's own BG2. It is given in lower case as "iwd" and shown as
  // "IWD1".
  EXPECT_TRUE(r.out.ends_with(style_line("IWD1"))) << r.out;
  // The empty game needs no chitin.key.
  r = kemlu_run({"--nogame"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, banner + style_line("BG2"));
  r = kemlu_run({"--nogame", "--script-style", "PST"});
  EXPECT_EQ(r.out, banner + style_line("PST"));
}

TEST_F(Game_run, AMissingGameIsAFatalError) {
  // The game was not built, so the current folder has no chitin.key either. The message lists both
  // places searched, the named folder and ".".
  auto r = kemlu_run({"--game", game.root() + "/nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.starts_with(banner + "\nERROR: Unable to find CHITIN.KEY in:\n\t" + game.root() + "/nowhere\n\t.\n"))
      << r.out;
  EXPECT_TRUE(r.out.ends_with(
      "\nFATAL ERROR: Failure(\"Unable to find CHITIN.KEY: run me in an Infinity Engine game directory\")\n"))
      << r.out;
}

TEST_F(Game_run, ChangedStringTablesAreWrittenWhereTlkoutSays) {
  // dialog.tlk is shorter than dialogf.tlk (7 entries), so loading pads
  // it, and it has changed.
  game.fill_standard();
  // Set after fill_standard, which would otherwise supply its own table, and before build, which
  // writes the files. Two entries against seven means that five are added on loading.
  game.dialog = {testing::tlk_text("one"), testing::tlk_text("two", "SND")};
  game.build();
  auto r = kemlu_run({"--game", game.path(), "--tlkout", "new.tlk", "--ftlkout", "newf.tlk"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[new.tlk] created, 7 string entries\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("newf.tlk"), std::string::npos) << r.out;  // dialogf.tlk is as it was
  tlk_table written = tlk::load_tlk(game.root() + "/new.tlk");
  // Stops the test if the table is too short, before the entries are indexed.
  ASSERT_EQ(written.size(), 7u);
  EXPECT_EQ(written[0].text, "one");
  EXPECT_EQ(written[1].sound, "SND");
  EXPECT_FALSE(fs::exists(game.root() + "/newf.tlk"));

  // Nothing changed: nothing is written.
  game.dialog = tlk_table(7, testing::tlk_text("same"));
  game.build();
  // The file from the first run has to go, or the check at the end would find it and fail even if
  // this run wrote nothing. Both tables now have seven entries, so loading pads neither.
  fs::remove(game.root() + "/new.tlk");
  r = kemlu_run({"--game", game.path(), "--tlkout", "new.tlk"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists(game.root() + "/new.tlk"));
}

}  // namespace
}  // namespace kemlu
