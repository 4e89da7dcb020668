// Commands and platform services: the output filter, running commands
// with and without --log-extern, the version query against small helper
// scripts (one that answers, one that says nothing, one that never ends),
// starting programs with an argument vector and an environment, the
// viewer command, the names of setup copies, the registry stand-ins, the
// platform's identification and the deferred commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "base/arch.h"
#include "base/arch2.h"
#include "platform/case_ins.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "support/test_support.h"
#include "base/util.h"
#include "base/version.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Output_capture;
using testing::Temp_dir;
namespace fs = std::filesystem;

using testing::failure_of;

// ---------------------------------------------------------------------------
// The output filter.

TEST(Output_filter, DropsWhatABareCarriageReturnOverwrites) {
  // A bare CR cuts its line: what stood before the first one stays, and the rest up to the LF is
  // dropped, so "10%\r20%\r30%\n" becomes "10%\n". CRs directly before an LF count as part of the
  // line end, so "a\r\r\nb" gives "a\nb".
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"10%\r20%\r30%\nfinal\n", "10%\nfinal\n"},
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"plain text", "plain text"},
      {"\rgone\nkept", "\nkept"},
      {"a\r\r\nb", "a\nb"},
      {"tail\r", "tail"},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A filter carries state from one call to the next, so each case needs a fresh one.
    arch::Output_filter f = arch::create_filter();
    EXPECT_EQ(f(c.in), c.out) << ::testing::PrintToString(std::string(c.in));
  }
}

TEST(Output_filter, GivesTheSameTextHoweverTheOutputIsCutIntoPieces) {
  // Every text of up to 7 characters over "a", CR and LF, cut at every
  // place into two pieces and at every pair of places into three.
  const char alphabet[] = {'a', '\r', '\n'};
  for (int length = 0; length <= 7; ++length) {
    int count = 1;
    for (int i = 0; i < length; ++i) count *= 3;
    for (int code = 0; code < count; ++code) {
      std::string text;
      // The base-3 digits of code pick the characters, lowest digit first, so that counting up
      // visits every text of this length once. With length 3, code 5 has the digits 2, 1, 0 and
      // gives LF, CR, "a".
      for (int i = 0, c = code; i < length; ++i, c /= 3) text += alphabet[c % 3];
      std::string whole = arch::create_filter()(text);
      // Both cut places run from 0 to length and may coincide, so empty pieces are fed in too; i
      // equal to j is the cut into two.
      for (int i = 0; i <= length; ++i)
        for (int j = i; j <= length; ++j) {
          // One filter takes all three pieces in order, because a CR at the end of a piece can
          // only be judged by what the next piece begins with.
          arch::Output_filter f = arch::create_filter();
          std::string pieces = f(text.substr(0, i));
          pieces += f(text.substr(i, j - i));
          pieces += f(text.substr(j));
          ASSERT_EQ(pieces, whole) << ::testing::PrintToString(text) << " cut at " << i << " and " << j;
        }
    }
  }
}

// ---------------------------------------------------------------------------
// Running commands.

class Commands : public ::testing::Test {
 protected:
  // The old folder is saved by the initialiser list, before the body changes it. Cached folder
  // listings are dropped because relative names now mean other files.
  Commands() : old_cwd(fs::current_path()) {
    testing::reset_util_flags();
    fs::current_path(dir.path());
    platform::forget_listings();
  }
  // The body runs before the members are destroyed, so the process has left the temporary folder
  // by the time dir goes away. The global state and flags are reset here so that no test leaves
  // them set for the next.
  ~Commands() override {
    arch::state = arch::State{};
    fs::current_path(old_cwd);
    platform::forget_listings();
    testing::reset_util_flags();
  }
  fs::path old_cwd;
  Temp_dir dir;
};

TEST_F(Commands, WithLogExternTheConsoleGetsEverythingAndTheLogTheFilteredText) {
  arch::state.log_extern_flag = true;
  Output_capture cap(true);
  // " 2>&1" is added at the end: it takes the error stream of the last
  // command of the line.
  int status = arch::exec_command("printf '10%%\\r20%%\\r30%%\\nfinal\\n'; sh -c 'echo oops >&2; exit 3'", false);
  // The status is that of the last command on the line, the inner sh that exits with 3.
  EXPECT_EQ(status, 3);
  EXPECT_EQ(cap.console(), "10%\r20%\r30%\nfinal\noops\n");
  EXPECT_EQ(cap.log(), "10%\nfinal\noops\n");
}

TEST_F(Commands, ALineEndSplitAcrossTwoReadsIsFilteredAsOne) {
  // The pipe is read 80 bytes at a time: the CR is the 80th byte.
  arch::state.log_extern_flag = true;
  Output_capture cap(true);
  // 79 characters and the CR fill one read exactly, which leaves the LF to open the next.
  std::string first(79, 'x');
  arch::exec_command("printf '" + first + "\\r\\nnext\\r\\n'", false);
  EXPECT_EQ(cap.log(), first + "\nnext\n");
}

TEST_F(Commands, SilencedOutputStillReachesTheLog) {
  arch::state.log_extern_flag = true;
  // The flag is set after the fixture's reset, and its destructor clears it again.
  util_state.silent_flag = true;
  Output_capture cap(true);
  arch::exec_command("echo quiet", true);
  EXPECT_EQ(cap.console(), "");
  EXPECT_EQ(cap.log(), "quiet\n");
}

TEST_F(Commands, ACommandThatCannotRunReportsThroughItsStatusAndTheLog) {
  arch::state.log_extern_flag = true;
  Output_capture cap(true);
  // 127 is the shell's status for a command it cannot find. Its complaint goes to the error
  // stream, which is how the program's name gets into the log.
  EXPECT_EQ(arch::exec_command("/no/such/program", false), 127);
  EXPECT_NE(cap.log().find("/no/such/program"), std::string::npos);
}

TEST_F(Commands, CommandsRunAsWrittenAndTheirStatusIsReturned) {
  // Both ways of running a command, with and without the log copy, must give the same results.
  for (bool log_extern : {false, true}) {
    arch::state.log_extern_flag = log_extern;
    Output_capture cap(true);
    // Slashes stay slashes, with exact set or not.
    EXPECT_EQ(arch::exec_command("printf a/b > out.txt", false), 0);
    EXPECT_EQ(dir.read("out.txt"), "a/b");
    EXPECT_EQ(arch::exec_command("exit 7", true), 7);
    // $$ is the shell's own pid, so the shell itself dies by signal 9, reported in the shell
    // manner as 128 plus the signal, 137.
    EXPECT_EQ(arch::exec_command("kill -9 $$", true), 128 + 9);
  }
}

TEST_F(Commands, FilesACommandMadeAreSeenUnderAnySpelling) {
  for (bool log_extern : {false, true}) {
    arch::state.log_extern_flag = log_extern;
    // Each pass needs its own name: the file from the first pass still exists in the second and
    // would break the check that it is absent.
    std::string name = log_extern ? "Made.TXT" : "Other.TXT";
    EXPECT_FALSE(file_exists(lowercase(name)));  // the folder's listing is cached now
    arch::exec_command("touch " + name, false);
    // This holds only if the listing cached by the check above is discarded once the command has
    // run.
    EXPECT_TRUE(file_exists(lowercase(name))) << name;
  }
}

// Two entries are the same only when both the text and the flag match. The third call finds its
// pair present and changes nothing, not even the order; the fourth differs in the flag and goes to
// the front.
TEST_F(Commands, DeferredCommandsAreKeptOnceNewestFirst) {
  arch::add_at_exit_command("a", false);
  arch::add_at_exit_command("b", false);
  arch::add_at_exit_command("a", false);
  arch::add_at_exit_command("a", true);
  EXPECT_EQ(arch::state.at_exit_commands,
            (std::vector<arch::At_exit_command>{{"a", true}, {"b", false}, {"a", false}}));
}

// ---------------------------------------------------------------------------
// Other programs and the version query.

class Programs : public Commands {
 protected:
  // A helper script in the current folder.
  std::string script(const std::string& name, const std::string& body) {
    std::string path = dir.write(name, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    // The bare name is enough, since the fixture made the script's folder the current one.
    return name;
  }
  // The pid that the query printed.
  static int queried_pid(const std::string& console) {
    // The searched text is 7 characters long, so atoi starts right at the number and stops at the
    // closing parenthesis. Without a match the result is 0, which the callers' checks for a
    // positive pid turn into a test failure.
    size_t at = console.find("(pid = ");
    return at == std::string::npos ? 0 : std::atoi(console.c_str() + at + 7);
  }
};

TEST_F(Programs, TheVersionComesFromTheFirstLineOfTheOtherCopy) {
  const struct {
    const char* body;
    int version;
  } cases[] = {
      {"echo '[setup-mymod.exe] Kemlu version 21400'\necho 'version 9'\n", 21400},
      {"echo 'KEMLU VERSION 246'\n", 246},
      {"printf 'version 17'\n", 17},  // no line end before the child ends
      {"echo 'no number here'\n", -1},
      {"exit 0\n", -1},  // says nothing
      {"echo 'version 5' >&2\n", -1},  // the error stream does not count
      // Arguments and environment as the query gives them.
      {"[ $# -eq 2 ] && [ \"$1\" = --game ] && [ \"$2\" = bar ] && [ -z \"${HOME+set}\" ] && echo version 3\n", 3},
      // Much on the error stream first: the query keeps reading.
      {"i=0; while [ $i -lt 2000 ]; do echo 'noise noise noise noise noise noise noise noise noise' >&2; "
       "i=$((i+1)); done; echo version 8\n",
       8},
  };
  for (const auto& c : cases) {
    std::string name = script("setup-copy.exe", c.body);
    Output_capture cap;
    EXPECT_EQ(arch::get_version(name, 5000), c.version) << c.body;
    // The pid cannot be known beforehand, so it is read back from the message and then used to
    // build the exact text expected. The equality also shows that none of the child's own output
    // reaches the console.
    int pid = queried_pid(cap.console());
    EXPECT_GT(pid, 0);
    EXPECT_EQ(cap.console(), "{setup-copy.exe} Queried (pid = " + std::to_string(pid) + ")");
  }
}

TEST_F(Programs, ACopyThatNeverEndsGivesNoVersionWithinTheTimeout) {
  // A version counts as soon as its line is complete, even if the child runs on, hence 12. An
  // unfinished line counts only when the output ends, which "version 4" never reaches. In the
  // second case the sleeping grandchild can outlive the shell and hold the output open, so waiting
  // for end of file after stopping the shell could hang.
  const struct {
    const char* body;
    int version;
  } cases[] = {
      {"exec sleep 1000\n", -1},
      {"sleep 1000\n", -1},  // the shell waits for its own child
      {"echo version 12\nexec sleep 1000\n", 12},
      {"printf 'version 4'\nexec sleep 1000\n", -1},  // the line never ends
  };
  for (const auto& c : cases) {
    std::string name = script("setup-slow.exe", c.body);
    Output_capture cap;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(arch::get_version(name, 400), c.version) << c.body;
    auto took = std::chrono::steady_clock::now() - start;
    // The bound is generous next to the timeout but far below the 1000 seconds of sleep, so
    // passing means that the query itself gave up.
    EXPECT_LT(took, std::chrono::seconds(3)) << c.body;
    int pid = queried_pid(cap.console());
    // This must stop the test on failure: kill with pid 0 or -1 addresses a whole set of processes
    // instead of one child.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A child that was killed but
    // not waited for would still exist as a zombie, so the failing call proves both steps.
    EXPECT_NE(::kill(pid, 0), 0) << "the copy was stopped and waited for";
  }
}

TEST_F(Programs, ACopyThatCannotBeStartedGivesNoVersion) {
  // The file is written without execute permission, so it exists but cannot be run; the other name
  // does not exist at all.
  dir.write("setup-text.exe", "not a program");
  for (const char* name : {"setup-text.exe", "setup-missing.exe"}) {
    Output_capture cap;
    EXPECT_EQ(arch::get_version(name, 2000), -1);
    EXPECT_EQ(cap.console(), "{"s + name + "} Queried (pid = -1)");
  }
}

TEST_F(Programs, TheProgramIsFoundUnderAnySpelling) {
  // The file has the lower-case name only, so the query below must look it up without regard to
  // case.
  script("setup-mymod.exe", "echo version 30\n");
  Output_capture cap;
  EXPECT_EQ(arch::get_version("SETUP-MYMOD.EXE", 5000), 30);
}

TEST_F(Programs, AProgramGetsItsWordsItsEnvironmentAndItsStreams) {
  std::string name = script("show", "for a in \"$@\"; do echo \"[$a]\"; done; echo \"FOO=$FOO\"; cat; echo err >&2\n");
  platform::Pipe in = platform::make_pipe(), out = platform::make_pipe();
  // The first word is the program's own name and is not echoed. The words are joined to a command
  // line and split again by the Windows rules, so the single element with quotes arrives as two
  // words, "one" and "two three". Output and error stream share one pipe, which keeps their order.
  int pid = arch::create_process_env(name, {"show", "one \"two three\"", "four"}, {"FOO=bar"}, in.read, out.write,
                                     out.write);
  ASSERT_GT(pid, 0);
  platform::close_descriptor(in.read);
  // While this process holds a write end of the output pipe open, the read loop below would never
  // see the end of file.
  platform::close_descriptor(out.write);
  ASSERT_EQ(::write(in.write, "input\n", 6), 6);
  // The script's cat copies its input until end of file, so without this close the child would not
  // finish.
  platform::close_descriptor(in.write);
  std::string got;
  char buf[256];
  // The output is drained before the child is waited for, since a child blocked on a full pipe
  // would never exit. The loop ends at 0 for end of file or at a negative value for an error.
  for (long n; (n = ::read(out.read, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  platform::close_descriptor(out.read);
  EXPECT_EQ(platform::wait_child(pid), 0);
  EXPECT_EQ(got, "[one]\n[two three]\n[four]\nFOO=bar\ninput\nerr\n");
}

TEST(Command_line_words, ReadsACommandLineAsAWindowsProgramDoes) {
  using W = std::vector<std::string>;
  const struct {
    const char* line;
    W words;
  } cases[] = {
      {"Kemlu-Backup --game bar", {"Kemlu-Backup", "--game", "bar"}},
      {"  a \t b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"\"", {""}},
      {"a\\b c:\\dir\\", {"a\\b", "c:\\dir\\"}},
      {"a\\\"b", {"a\"b"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(arch::command_line_words(c.line), c.words) << c.line;
}

TEST(Version_of_line, FindsTheNumberAfterTheLastVersionWord) {
  // The last "version" that is followed by a number wins, so in "version 12 then version x" the 12
  // stands. Without such a word the whole line must be one integer, which may be negative. A
  // number too large for an int gives -1, like no number at all.
  const struct {
    const char* line;
    int version;
  } cases[] = {
      {"[setup-a.exe] Kemlu version 21400", 21400},
      {"Version 12 then VERSION 34 and more", 34},
      {"version 12 then version x", 12},
      {"version 7\r", 7},
      {"versions 3", -1},
      {"version", -1},
      {"version -3", -1},
      {"42", 42},
      {"-42", -42},
      {"4 2", -1},
      {"version 99999999999", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(arch::version_of_line(c.line), c.version) << c.line;
}

// ---------------------------------------------------------------------------
// The viewer and setup names.

TEST(View_command, RewritesTheViewingWordsAtTheStart) {
  arch::state.view_command = "xdg-open";
  // Only the matched word at the very start is replaced and the rest of the text is kept, so
  // "viewer.exe x" loses "view" and becomes "xdg-opener.exe x". Even a leading blank prevents the
  // match.
  const struct {
    const char* command;
    const char* rewritten;
    bool rewrites;
  } cases[] = {
      {"notepad readme.txt", "xdg-open readme.txt", true},
      {"NotePad mymod/readme.txt", "xdg-open mymod/readme.txt", true},
      {"EXPLORER mymod", "xdg-open mymod", true},
      {"view http://example.org", "xdg-open http://example.org", true},
      {"viewer.exe x", "xdg-opener.exe x", true},
      {"echo notepad", "echo notepad", false},
      {" notepad x", " notepad x", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arch::handle_view_command(c.command, false), c.rewritten) << c.command;
    // With the second argument true, a viewing command comes back empty, while other commands pass
    // through unchanged.
    EXPECT_EQ(arch::handle_view_command(c.command, true), c.rewrites ? "" : c.command) << c.command;
  }
  arch::state = arch::State{};
}

TEST(View_command, IsTheDesktopOpenerWhenThereIsOneElseEcho) {
  Temp_dir bin;
  std::string opener = bin.write("xdg-open", "#!/bin/sh\n");
  const char* old = std::getenv("PATH");
  // The value is copied at once, because the pointer from getenv need not survive the setenv calls
  // that follow.
  std::string saved = old ? old : "";
  ::setenv("PATH", ("/nonexistent:" + bin.str()).c_str(), 1);
  arch::state.view_command.reset();
  EXPECT_EQ(arch::view_command(), "echo");  // there, but not executable
  ::chmod(opener.c_str(), 0755);
  // The answer "echo" is remembered as well, so it has to be cleared before the opener can be
  // found.
  arch::state.view_command.reset();
  EXPECT_EQ(arch::view_command(), "xdg-open");
  ::setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(arch::view_command(), "xdg-open");  // looked for once
  arch::state.view_command.reset();
  EXPECT_EQ(arch::view_command(), "echo");
  ::setenv("PATH", saved.c_str(), 1);
  arch::state = arch::State{};
}

TEST(Setup_names, AreSetupDashAndAnExeOrNoExtension) {
  // The name needs "setup-" in front, in any case, and then either text without a dot or an .exe
  // part. More may follow the .exe, as in "setup-mymod.exe.old", and nothing need stand before it,
  // as in "setup-.exe".
  const struct {
    const char* name;
    bool is_setup;
  } cases[] = {
      {"setup-mymod.exe", true},  {"SETUP-MyMod.EXE", true},   {"setup-mymod.exe.old", true},
      {"Setup-a.Exe", true},      {"setup-mymod", true},       {"setup-.exe", true},
      {"setup-mymod.tp2", false}, {"setup-mymod.debug", false}, {"setup-", false},
      {"xsetup-a.exe", false},    {"mysetup-a.exe", false},    {"setup.exe", false},
      {"setup_a.exe", false},     {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(arch::is_kemlu_executable(c.name), c.is_setup) << c.name;
}

// ---------------------------------------------------------------------------
// Registry stand-ins and identification.

TEST(Registry, KnowsNoGameAndNoUserAccountControl) {
  // The kinds match in any letter case but only as a whole: "iwd " with its trailing blank is
  // refused below.
  for (const char* kind : {"bg", "BG", "bg2", "Bg2", "iwd", "IWD2", "pst", "PsT"})
    EXPECT_EQ(arch::game_path_by_type(kind), ".") << kind;
  for (const char* kind : {"bg3", "", "iwd ", "torment"})
    EXPECT_EQ(failure_of([&] { arch::game_path_by_type(kind); }), "Failure(\"Unknown game: "s + kind + "\")");
  EXPECT_FALSE(arch::check_UAC());
  EXPECT_EQ(platform::app_path("BG2Main.Exe"), std::nullopt);
  EXPECT_EQ(platform::enable_lua(), std::nullopt);
}

TEST(Registry, InstallPathsListEveryGameThenTheTwoFixedFolders) {
  // The five dots correspond to the five distinct kinds accepted in the test above.
  EXPECT_EQ(arch::install_paths(), (std::vector<std::string>{".", ".", ".", ".", ".",
                                                             "C:\\Program Files\\Black Isle\\BGII - SoA\\",
                                                             "D:\\Program Files\\Black Isle\\BGII - SoA\\"}));
}

TEST(Identification, IsTheSameAsTheScriptsSee) {
#if defined(__x86_64__)
  EXPECT_EQ(arch2::architecture(), "amd64");
#endif
  EXPECT_EQ(arch2::operating_system(), "unix");
  EXPECT_EQ(arch2::program_version(), version);
  EXPECT_STREQ(arch2::os_type, "Unix");
  // The separator is a backslash although the system is reported as Unix.
  EXPECT_STREQ(arch::dir_separator, "\\");
  // The escaped parentheses form the group, which takes what follows the "=" up to the line end:
  // "HD0:=C:\games" yields "C:\games".
  EXPECT_STREQ(arch::cd_path_regexp, "^[CH]D[0-9]+.*=\\([^\r\n]*\\)");
}

}  // namespace
}  // namespace kemlu
