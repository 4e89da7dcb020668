// The command-line parser: integers, every option kind, the error lines
// and their statuses, the paged usage listing, and the expansion of
// @files and wildcards.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "driver/myarg.h"
#include "platform/case_ins.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using myarg::Action;
using testing::Temp_dir;
namespace fs = std::filesystem;

// Decimal numbers must fit a signed 32-bit int, while prefixed ones may use all 32 bits and wrap:
// 0xFFFFFFFF is -1, but 2147483648 is refused. Underscores may follow a digit, not come first or
// straight after a prefix. A leading zero does not mean octal, and signs other than minus and
// surrounding spaces are refused.
TEST(Myarg, Integers) {
  struct Case {
    const char* text;
    std::optional<int> value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-7", -7},
      {"007", 7},
      {"1_000", 1000},
      {"1__0_", 10},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0o17", 15},
      {"0O7", 7},
      {"0b101", 5},
      {"0B1_1", 3},
      {"-0x10", -16},
      {"0xFFFFFFFF", -1},
      {"0x80000000", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"0x100000000", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+5", std::nullopt},
      {"_1", std::nullopt},
      {"0x", std::nullopt},
      {"0x_1", std::nullopt},
      {"12a", std::nullopt},
      {"0b102", std::nullopt},
      {"0o8", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(myarg::int_of_string(c.text), c.value) << '"' << c.text << '"';
  // An option name where a number belongs must throw and not become some default value.
  EXPECT_THROW(myarg::int_of_string_exn("--yes"), Failure);
  try {
    myarg::int_of_string_exn("z");
  } catch (const Error& e) {
    EXPECT_EQ(e.text(), "Failure(\"int_of_string\")");
  }
}

// Runs the parser over a small table and records what the actions saw.
class Parse : public ::testing::Test {
 protected:
  // Messages go to a memory file that the tests can compare, and the terminal type is "xterm" so
  // that the listing never waits for Enter.
  Parse() {
    myarg::state.err = err.get();
    myarg::state.terminal_type = "xterm";
    // There is one entry for each kind of action, two that throw, and one with an empty name that
    // just prints a heading in the listing. The actions write to log and flag of this object, so
    // the table must not outlive it.
    table = {
        {"-u", Action::Unit([this] { log.push_back("unit"); }), "\tunit"},
        {"-s", Action::Set(flag), "\tset"},
        {"-c", Action::Clear(flag), "\tclear"},
        {"--str", Action::String([this](const std::string& x) { log.push_back("str " + x); }), "X\tstring"},
        {"--int", Action::Int([this](int x) { log.push_back("int " + std::to_string(x)); }), "X\tint"},
        {"--float", Action::Float([this](double x) { log.push_back("float " + std::to_string(x)); }), "X\tfloat"},
        {"--tuple",
         Action::Tuple({Action::String([this](const std::string& x) { log.push_back("t.str " + x); }),
                      Action::Int([this](int x) { log.push_back("t.int " + std::to_string(x)); })}),
         "X Y\ttuple"},
        {"--rest", Action::Rest([this](const std::string& x) { log.push_back("rest " + x); }), "X...\trest"},
        {"--list", Action::List([this](const std::string& x) { log.push_back("list " + x); }), "X...\tlist"},
        {"--bad", Action::Unit([] { throw myarg::Bad("this is bad"); }), "\tbad"},
        {"--fail", Action::Unit([] { throw Failure("boom"); }), "\tfail"},
        {"", Action::Unit([] {}), "\nHeader:\n"},
    };
  }
  // The parser's state is global. It must stop pointing at err before that member is destroyed.
  ~Parse() override {
    myarg::state.err = stderr;
    myarg::state.current_index = 0;
  }

  // The exit status, or -1 when the parse returned.
  int parse(std::vector<std::string> args) {
    // The parser takes the first word as the program name, which begins its error lines.
    args.insert(args.begin(), "prog");
    // The position in the command line lives in the global state, so each parse in a test has to
    // start again from 0.
    myarg::state.current_index = 0;
    try {
      myarg::parse(args, table, [this](const std::string& a) {
        if (a == "badanon") throw myarg::Bad("anonymous is bad");
        log.push_back("anon " + a);
      }, "HEADER");
    } catch (const Exit_process& x) {
      return x.status;
    }
    // No exit status is negative here, so -1 cannot be mistaken for one.
    return -1;
  }
  std::string errors() { return err.text(); }
  // A line is two spaces, the name, a space and the help text. With its empty name, the heading
  // entry therefore begins with three spaces.
  std::string listing() {
    return "HEADER\n  -u \tunit\n  -s \tset\n  -c \tclear\n  --str X\tstring\n  --int X\tint\n  --float X\tfloat\n"
           "  --tuple X Y\ttuple\n  --rest X...\trest\n  --list X...\tlist\n  --bad \tbad\n  --fail \tfail\n"
           "   \nHeader:\n\n  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
  }

  myarg::Table table;
  std::vector<std::string> log;
  bool flag = false;
  testing::Memory_file err;
};

TEST_F(Parse, EveryKindInCommandLineOrder) {
  // An option that needs an argument takes the next word even when it looks like an option, as in
  // "--str -x". --rest swallows everything to the end, while --list stops at the next known
  // option: in "--list 1 2 -u 3" the -u runs and 3 is an anonymous word. Both accept having no
  // words.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> log;
  } cases[] = {
      {{"-u", "a", "--str", "-x", "b"}, {"unit", "anon a", "str -x", "anon b"}},
      {{"--int", "0x10", "--int", "-3", "--int", "1_0"}, {"int 16", "int -3", "int 10"}},
      {{"--float", "2.5"}, {"float 2.500000"}},
      {{"--tuple", "f.tp2", "2", "x"}, {"t.str f.tp2", "t.int 2", "anon x"}},
      {{"--rest", "1", "-u", "--int"}, {"rest 1", "rest -u", "rest --int"}},
      {{"--list", "1", "2", "-u", "3"}, {"list 1", "list 2", "unit", "anon 3"}},
      {{"--list", "-u"}, {"unit"}},
      {{"--list"}, {}},
      {{"--rest"}, {}},
      {{"", "x"}, {"anon ", "anon x"}},  // an empty argument is no option
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(parse(c.args), -1);
    EXPECT_EQ(log, c.log) << ::testing::PrintToString(c.args);
  }
  // Checked once after the loop, so none of the cases may have printed anything.
  EXPECT_EQ(errors(), "");
  EXPECT_EQ(parse({"-s"}), -1);
  EXPECT_TRUE(flag);
  // The flag is still true from the parse before, and options act in the order given, so -c has
  // the last word.
  EXPECT_EQ(parse({"-s", "-c"}), -1);
  EXPECT_FALSE(flag);
}

TEST_F(Parse, ErrorsPrintTheirLineAndTheListing) {
  // Usage errors end with status 2 and a line before the listing; a request for help ends with
  // status 0 and the listing alone. In the last case --help ends the parse before --str can
  // complain about its missing argument.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  } cases[] = {
      {{"--game=foo"}, 2, "prog: unknown option `--game=foo'.\n"},
      {{"--st"}, 2, "prog: unknown option `--st'.\n"},  // no abbreviations
      {{"--STR", "x"}, 2, "prog: unknown option `--STR'.\n"},
      {{"--int"}, 2, "prog: option `--int' needs an argument.\n"},
      {{"--int", "x"}, 2, "prog: wrong argument `x'; option `--int' expects an integer.\n"},
      {{"--tuple", "f.tp2"}, 2, "prog: option `--tuple' needs an argument.\n"},
      {{"--tuple", "f.tp2", "two"}, 2, "prog: wrong argument `two'; option `--tuple' expects an integer.\n"},
      {{"--bad"}, 2, "prog: this is bad.\n"},
      {{"badanon"}, 2, "prog: anonymous is bad.\n"},
      {{"-help"}, 0, ""},
      {{"--help"}, 0, ""},
      {{"-u", "--help", "--str"}, 0, ""},
  };
  for (const auto& c : cases) {
    // Empties the memory file between cases; its stream is then handed to the parser again.
    err.restart();
    myarg::state.err = err.get();
    EXPECT_EQ(parse(c.args), c.status) << ::testing::PrintToString(c.args);
    EXPECT_EQ(errors(), c.line + listing()) << ::testing::PrintToString(c.args);
  }
}

TEST_F(Parse, OtherFailuresOfActionsPassOn) {
  // Bad is turned into a usage error with status 2, but a Failure thrown by an action reaches the
  // caller.
  EXPECT_THROW(parse({"--fail"}), Failure);
  // A bad float is a plain Failure, unlike a bad integer, which gets its own error line.
  EXPECT_THROW(parse({"--float", "x"}), Failure);
  // An empty word is accepted as an anonymous argument but not inside --list.
  EXPECT_THROW(parse({"--list", "a", ""}), Invalid_argument);
  EXPECT_EQ(errors(), "");
}

TEST_F(Parse, TheListingPausesUnlessTheTerminalIsAnXterm) {
  myarg::Table big;
  // 23 options are enough for two pauses but not for a third.
  for (int i = 1; i <= 23; ++i) big.push_back({"-" + std::to_string(i), Action::Unit([] {}), "h"});
  // One newline answers each expected pause.
  std::string answers = "\n\n";
  std::FILE* in = fmemopen(answers.data(), answers.size(), "r");
  std::FILE* old_in = util_state.console_in;
  util_state.console_in = in;
  // The name has to be exactly "xterm" to suppress the pauses, so this variant still pauses.
  myarg::state.terminal_type = "xterm-256color";
  myarg::usage(big, "H");
  std::string expected = "H\n";
  for (int i = 1; i <= 23; ++i) {
    // The first pause comes after ten options and the next after eleven more, so the prompts stand
    // before options 11 and 22.
    if (i == 11 || i == 22) expected += "\n\t\tPress Enter For More Options\n";
    expected += "  -" + std::to_string(i) + " h\n";
  }
  expected += "  -help\t\tdisplay this list of options\n  --help\tdisplay this list of options\n";
  EXPECT_EQ(errors(), expected);
  // Both answers were read, nothing more.
  EXPECT_EQ(std::fgetc(in), EOF);
  std::fclose(in);

  // At the end of input the pause fails.
  in = fmemopen(answers.data(), 1, "r");
  util_state.console_in = in;
  myarg::state.terminal_type = "";
  EXPECT_THROW(myarg::usage(big, "H"), End_of_file);
  std::fclose(in);
  // The stream is closed by now, so the global must not keep pointing at it.
  util_state.console_in = old_in;
}

// The expansion, in a real folder made the current one.
class Expand : public ::testing::Test {
 protected:
  // The old folder is remembered before the change, because the destructor has to return to it.
  Expand() : old_cwd(fs::current_path()) {
    fs::current_path(dir.path());
    // Folder listings are cached, and after a change of folder a relative name would be answered
    // from the wrong one.
    platform::forget_listings();
    myarg::state.err = err.get();
  }
  // The body of the destructor runs before the members are destroyed, so the process has left the
  // temporary folder by the time dir removes it.
  ~Expand() override {
    myarg::state.err = stderr;
    fs::current_path(old_cwd);
    platform::forget_listings();
  }
  // Without forgetting the listings, a file written after an earlier lookup could stay invisible
  // to wildcards and to lookups that ignore case.
  void write(const std::string& rel, const std::string& text) {
    dir.write(rel, text);
    platform::forget_listings();
  }
  // The expansion, or the status and error text it ended with.
  std::vector<std::string> expand(std::vector<std::string> args) {
    args.insert(args.begin(), "prog");
    try {
      auto r = myarg::expand_command_line(args);
      // Removes the program name again, so the expected lists hold arguments alone.
      r.erase(r.begin());
      return r;
    } catch (const Exit_process& x) {
      // The error text is everything printed since the test began, not just by this call.
      return {"exit " + std::to_string(x.status), err.text()};
    }
  }

  fs::path old_cwd;
  Temp_dir dir;
  testing::Memory_file err;
};

using Strings = std::vector<std::string>;

TEST_F(Expand, AtFilesAndTheirQuoting) {
  // Words are split at spaces, tabs and line ends, a carriage return included. Quotes may start
  // inside a word, so a"b c"d becomes "ab cd", and "" gives an empty argument.
  write("args.txt", "--game  \"My Games/BG2\"\t--out\r\nx.d \"say \\\"hi\\\"\" a\"b c\"d \"\" @more.txt\n");
  // The name is written @more.txt above, so finding this file means ignoring case.
  write("More.txt", "--yes\n@sub/deeper.txt");
  write("sub/deeper.txt", "last");
  // Just the first @ is removed, so the file looked for is "@x". The two elements are the exit
  // status and the error text, not an expansion.
  EXPECT_EQ(expand({"first", "@args.txt", "@@x"}).size(), 2u);  // @x is missing
  EXPECT_EQ(expand({"first", "@args.txt", "end"}),
            (Strings{"first", "--game", "My Games/BG2", "--out", "x.d", "say \"hi\"", "ab cd", "", "--yes", "last",
                     "end"}));
  // An "@" elsewhere is kept; a quoted "@" from a file is expanded again
  // like any other word.
  write("q.txt", "\"@sub/deeper.txt\" a@b");
  EXPECT_EQ(expand({"x@y", "@q.txt"}), (Strings{"x@y", "last", "a@b"}));
  // The program name is never expanded.
  EXPECT_EQ(myarg::expand_command_line({"@args.txt"}), Strings{"@args.txt"});
}

TEST_F(Expand, FilesThatCannotBeReadEndTheProcess) {
  // The cycle closes through a different spelling, LOOP1, and must still be recognised instead of
  // being followed forever.
  write("loop1", "a @loop2");
  write("loop2", "@LOOP1");
  // The file names itself by another path, so comparing the names as written would not be enough.
  write("self", "@./self");
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(expand({"@missing.txt"}), (Strings{"exit 2", "Cannot open file missing.txt\n"}));
  EXPECT_EQ(expand({"@folder"}), (Strings{"exit 2", "Cannot open file missing.txt\nCannot open file folder\n"}));
  // Just the status is compared here; the text keeps growing and is checked as a whole at the end.
  EXPECT_EQ(expand({"@loop1"})[0], "exit 2");
  EXPECT_EQ(expand({"@self"})[0], "exit 2");
  EXPECT_EQ(err.text(),
            "Cannot open file missing.txt\nCannot open file folder\nCannot open file LOOP1\nCannot open file ./self\n");
}

TEST_F(Expand, Wildcards) {
  write("a.tp2", "");
  write("B.TP2", "");
  write("c.d", "");
  write("mods/x.tra", "");
  write("mods/y.tra", "");
  // Unlike in a usual shell, a leading dot does not hide a file from "*".
  write(".hidden.tp2", "");
  fs::create_directory(dir.path() / "folder.tp2");
  struct Case {
    std::vector<std::string> args;
    Strings result;
  } cases[] = {
      {{"*.tp2"}, {".hidden.tp2", "a.tp2", "B.TP2", "folder.tp2"}},
      {{"?.TP2"}, {"a.tp2", "B.TP2"}},
      {{"mods/*.TRA", "mods\\y.*"}, {"mods/x.tra", "mods/y.tra", "mods\\y.tra"}},
      {{"MODS/*"}, {"MODS/x.tra", "MODS/y.tra"}},
      {{"*.baf"}, {"*.baf"}},          // nothing matches: kept
      {{"m*/x.tra"}, {"m*/x.tra"}},    // wildcards only in the last component
      {{"nowhere/*"}, {"nowhere/*"}},
      {{"--biff-get", "c.*"}, {"--biff-get", "c.d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(expand(c.args), c.result) << ::testing::PrintToString(c.args);
  // The pattern comes out of a file here, so wildcards must be expanded after the @files.
  write("list.txt", "*.d");
  EXPECT_EQ(expand({"@list.txt"}), Strings{"c.d"});
}

}  // namespace
}  // namespace kemlu
