// The string-table tools. In the process, on a small game with a male and
// a female table: what --string, --strfind and --traify-tlk print (and
// that the TRA text reads back as the entries), the table --make-tlk
// builds, --strapp reusing and queueing strings, --tlkmerge of a longer
// table. Then the modes end to end through the kemlu binary: the order
// of --string values, --min, output on standard output only, --traify-tlk
// taking the --strfind patterns, and the tables written with --tlkout
// (replaced whole, the old file untouched under another link).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/parsing.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "driver/tlk_tools.h"
#include "game/tlk.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "support/test_support.h"

namespace kemlu::tlk_tools {
namespace {

using testing::failure_of;
using testing::Output_capture;
using testing::tlk_text;
namespace fs = std::filesystem;

const std::string kemlu = KEMLU_BINARY;

tlk_table male_table() {
  return {tlk_text("zero"),          tlk_text("Longsword +1"), tlk_text("SWORD", "SW"),
          tlk_text("shield"),        tlk_text("a ~tilde~ and \"quotes\""), tlk_text("five"),
          tlk_text("six", "SIXM"),   tlk_text("seven")};
}
// Equal to the male table but for entry 5 (text) and 6 (sound).
tlk_table female_table() {
  tlk_table t = male_table();
  t[5] = tlk_text("cinq");
  t[6] = tlk_text("six", "SIXF");
  return t;
}

tlk_table read_tlk(const std::string& path) {
  const Output_capture quiet;
  return tlk::load_tlk(path);
}

std::vector<std::pair<int, tlk_string>> parse_tra(const std::string& text) {
  const Output_capture quiet;
  return parsing::parse_file(true, parse_source::text("x.tra", text), "tra", d_grammar::tra_file);
}

// ---------------------------------------------------------------------------
// In the process.

class Tables : public ::testing::Test {
 protected:
  Tables() {
    fixture.dialog = male_table();
    fixture.dialogf = female_table();
    fixture.build();
    loaded.emplace(fixture);
    dc::state.next_new_string_index = static_cast<int>(g().dialog.size());
  }
  ~Tables() override { dc::state = saved; }

  game& g() { return loaded->get(); }

  dc::State saved = dc::state;
  testing::Game_fixture fixture;
  std::optional<testing::Game_in_use> loaded;
  testing::Temp_dir dir;
};

TEST_F(Tables, StringShowsEntriesInTheOrderGivenOrTheRange) {
  struct Case {
    std::vector<int> indices;
    Range range;
    std::string lines;
  } const cases[] = {
      // The list holds the values newest first: --string 5 --string 7.
      {{7, 5}, {}, "String #7 is ~seven~\nString #5 is ~five~ (MALE)\nString #5 is ~cinq~ (FEMALE)\n"},
      // A sound that differs makes two lines too; quoting follows the text.
      {{6, 4, 2},
       {},
       "String #6 is ~six~ [SIXM] (MALE)\nString #6 is ~six~ [SIXF] (FEMALE)\n"
       "String #4 is %a ~tilde~ and \"quotes\"%\nString #2 is ~SWORD~ [SW]\n"},
      {{99, -1}, {}, "String #99 is <Invalid Strref 99>\nString #-1 is <Invalid Strref -1>\n"},
      // A range replaces the indices given.
      {{0}, {6, std::nullopt}, "String #6 is ~six~ [SIXM] (MALE)\nString #6 is ~six~ [SIXF] (FEMALE)\n"
                               "String #7 is ~seven~\n"},
      {{0}, {std::nullopt, 1}, "String #0 is ~zero~\nString #1 is ~Longsword +1~\n"},
      {{0}, {8, 9}, "String #8 is <Invalid Strref 8>\nString #9 is <Invalid Strref 9>\n"},
      {{0}, {3, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(string_lines(g(), c.indices, c.range), c.lines);
  }
  // Without a female table an entry has one line.
  g().dialogf.reset();
  EXPECT_EQ(string_lines(g(), {5}, {}), "String #5 is ~five~\n");
}

TEST_F(Tables, StrfindMatchesAnywhereWithoutRegardToCase) {
  EXPECT_EQ(strfind_lines(g(), {"sword"}), "String #1 is ~Longsword +1~\nString #2 is ~SWORD~ [SW]\n");
  EXPECT_EQ(strfind_lines(g(), {"^sh.*d$", "fiv"}), "String #3 is ~shield~\nString #5 is ~five~\n");
  EXPECT_EQ(strfind_lines(g(), {"nothing here"}), "");
  EXPECT_EQ(strfind_lines(g(), {}), "");
  EXPECT_EQ(failure_of([&] { strfind_lines(g(), {"\\(open"}); }), "Failure(\"\\\\( group not closed by \\\\)\")");
}

TEST_F(Tables, TraifyTlkWritesEntriesThatReadBack) {
  const std::string all = traify_tlk_text(g(), {}, 0, {});
  EXPECT_EQ(all,
            "@0     = ~zero~\n"
            "@1     = ~Longsword +1~\n"
            "@2     = ~SWORD~ [SW]\n"
            "@3     = ~shield~\n"
            "@4     = %a ~tilde~ and \"quotes\"%\n"
            "@5     = ~five~ ~cinq~\n"
            "@6     = ~six~ [SIXM] ~six~ [SIXF]\n"
            "@7     = ~seven~\n");
  // Read back, each entry is the string the tables hold.
  const auto entries = parse_tra(all);
  ASSERT_EQ(entries.size(), 8u);
  for (const auto& [n, ts] : entries) {
    SCOPED_TRACE(n);
    const tlk_entry& m = g().dialog[static_cast<size_t>(n)];
    const tlk_entry& f = (*g().dialogf)[static_cast<size_t>(n)];
    EXPECT_EQ(ts, tlk_string::local_string(lse{m.text, m.sound, f.text, f.sound}));
  }

  EXPECT_EQ(traify_tlk_text(g(), {3, 4}, 1000, {}), "@1003  = ~shield~\n@1004  = %a ~tilde~ and \"quotes\"%\n");
  EXPECT_EQ(traify_tlk_text(g(), {std::nullopt, 2}, 0, {"SWORD"}), "@1     = ~Longsword +1~\n@2     = ~SWORD~ [SW]\n");
  EXPECT_EQ(traify_tlk_text(g(), {5, 4}, 0, {}), "");
  g().dialogf.reset();
  EXPECT_EQ(traify_tlk_text(g(), {5, 6}, 0, {}), "@5     = ~five~\n@6     = ~six~ [SIXM]\n");
  // A range outside the table fails before anything is made.
  for (const Range& r : {Range{-1, 2}, Range{6, 8}, Range{std::nullopt, 8}}) {
    SCOPED_TRACE(r.min.value_or(0));
    EXPECT_EQ(failure_of([&] { traify_tlk_text(g(), r, 0, {}); }), "Invalid_argument(\"index out of bounds\")");
  }
}

TEST_F(Tables, MakeTlkBuildsTheTableFromTraFiles) {
  const std::string a = dir.write("a.tra", "@2 = ~two~ [SND2]\n@9 = ~nine~\n@4 = ~four a~\n");
  const std::string b = dir.write("b.tra", "@4 = ~four b~ ~quatre~\n");
  Output_capture out;
  // --make-tlk a.tra --make-tlk b.tra: the list holds b first.
  make_tlk(g(), {b, a});
  EXPECT_EQ(out.console(), "[" + b + "] has 1 translation strings\n[" + a +
                               "] has 3 translation strings\nNew TLK will have 10 entries\n"
                               "*** " + g().dialogf_path + " has 2 too few entries, padding.\n");
  tlk_entry blank;
  blank.flags = 7;
  tlk_table want(10, blank);
  want[2] = tlk::lse_to_tlk_string(lse{"two", "SND2", "two", "SND2"}).first;
  want[9] = tlk::lse_to_tlk_string(lse{"nine", "", "nine", ""}).first;
  want[4] = tlk::lse_to_tlk_string(lse{"four b", "", "quatre", ""}).first;  // the later-given file wins
  EXPECT_EQ(g().dialog, want);
  EXPECT_TRUE(g().dialog_modified);
  // The female table keeps its entries and is as long as the male one.
  tlk_table female = female_table();
  female.insert(female.end(), want.begin() + 8, want.end());
  EXPECT_EQ(*g().dialogf, female);
  EXPECT_TRUE(g().dialogf_modified);
  // The text index and the numbering of new strings follow the new table.
  EXPECT_EQ(dc::resolve_tlk_string(g(), tlk_string::local_string(lse{"nine", "", "nine", ""})),
            tlk_string::string_ref(9));
  EXPECT_EQ(dc::state.next_new_string_index, 10);

  make_tlk(g(), {dir.write("empty.tra", "// nothing\n")});
  EXPECT_EQ(g().dialog, tlk_table(1, blank));
}

TEST_F(Tables, MakeTlkRefusesWhatIsNoText) {
  for (const std::string tra : {"@1 = ~one~\n@3 = #100\n", "@3 = @4\n"}) {
    SCOPED_TRACE(tra);
    const Output_capture quiet;
    EXPECT_EQ(failure_of([&] { make_tlk(g(), {dir.write("bad.tra", tra)}); }), "Failure(\"make_tlk\")");
    EXPECT_EQ(g().dialog, male_table());
    EXPECT_FALSE(g().dialog_modified);
  }
  const Output_capture quiet;
  EXPECT_EQ(failure_of([&] { make_tlk(g(), {dir.write("neg.tra", "@-1 = ~x~\n")}); }),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(failure_of([&] { make_tlk(g(), {dir.str() + "/missing.tra"}); }).substr(0, 9), "Sys_error");
  EXPECT_EQ(g().dialog, male_table());
}

TEST_F(Tables, StrappReusesEqualEntriesAndQueuesNewTextsOnce) {
  // --strapp X --strapp shield --strapp X: newest first.
  append_texts(g(), {"a new text", "shield", "a new text"});
  ASSERT_EQ(dc::state.new_string_queue.size(), 1u);
  EXPECT_EQ(dc::state.new_string_queue[0], (lse{"a new text", "", "a new text", ""}));
  EXPECT_EQ(dc::state.next_new_string_index, 9);
  // An entry whose female text differs is not the same string; variables
  // are substituted first.
  var::set_string("who", "fiv");
  append_texts(g(), {"%who%e"});
  ASSERT_EQ(dc::state.new_string_queue.size(), 2u);
  EXPECT_EQ(dc::state.new_string_queue[1].male, "five");
  EXPECT_EQ(g().dialog, male_table());
}

TEST_F(Tables, TlkmergeOverwritesTheEntriesBothTablesHave) {
  tlk_table longer;
  for (int i = 0; i < 12; ++i) longer.push_back(tlk_text("merged " + std::to_string(i)));
  const std::string file = dir.str() + "/longer.tlk";
  {
    const Output_capture quiet;
    tlk::save_tlk_file(file, longer);
  }
  tlk_table shorter = {tlk_text("first")};
  const std::string file2 = dir.str() + "/shorter.tlk";
  {
    const Output_capture quiet;
    tlk::save_tlk_file(file2, shorter);
  }
  {
    const Output_capture quiet;
    merge_tables(g(), {file, file2});
  }
  tlk_table want(longer.begin(), longer.begin() + 8);
  want[0] = shorter[0];
  EXPECT_EQ(g().dialog, want);
  EXPECT_TRUE(g().dialog_modified);
  EXPECT_EQ(*g().dialogf, female_table());
  EXPECT_EQ(dc::resolve_tlk_string(g(), tlk_string::local_string(lse{"merged 7", "", "seven", ""})),
            tlk_string::string_ref(7));
}

// ---------------------------------------------------------------------------
// End to end.

class Modes : public ::testing::Test {
 protected:
  Modes() {
    fixture.dialog = male_table();
    fixture.dialogf = female_table();
    fixture.build();
  }
  testing::Program_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {kemlu, "--game", fixture.path(), "--no-exit-pause"});
    return testing::run_program(testing::Program_run{args, "", dir.str(), {{"TERM", "xterm"}}, ""});
  }
  testing::Game_fixture fixture;
  testing::Temp_dir dir;
};

TEST_F(Modes, StringAndStrfindPrintOnStandardOutputOnly) {
  auto r = run({"--string", "5", "--string", "7", "--strfind", "SWORD", "--out", "out.txt", "--log", "x.log"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string lines =
      "String #7 is ~seven~\nString #5 is ~five~ (MALE)\nString #5 is ~cinq~ (FEMALE)\n"
      "String #1 is ~Longsword +1~\nString #2 is ~SWORD~ [SW]\n";
  EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
  EXPECT_EQ(dir.read("x.log").find("String #"), std::string::npos);

  r = run({"--string", "5", "--string", "7", "--min", "6"});
  EXPECT_NE(r.out.find("String #6 is ~six~ [SIXM] (MALE)\nString #6 is ~six~ [SIXF] (FEMALE)\n"
                       "String #7 is ~seven~\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("String #5"), std::string::npos) << r.out;
}

TEST_F(Modes, TraifyTlkTakesTheStrfindPatterns) {
  auto r = run({"--traify-tlk", "--strfind", "sword", "--traify#", "100", "--out", "t.tra"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("t.tra"), "@101   = ~Longsword +1~\n@102   = ~SWORD~ [SW]\n");
  EXPECT_EQ(r.out.find("String #"), std::string::npos) << r.out;

  r = run({"--traify-tlk", "--max", "8", "--out", "u.tra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FATAL ERROR: Invalid_argument(\"index out of bounds\")"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("u.tra"), "");
}

TEST_F(Modes, TablesReachTheDiskThroughTlkout) {
  const std::string tlk = fixture.at("dialog.tlk");
  const std::string old = testing::read_file(tlk);
  fs::create_hard_link(tlk, dir.path() / "old-link.tlk");
  dir.write("new.tra", "@0 = ~zero~\n@3 = ~three~\n");
  // zero is entry 0 of both tables again, so --strapp reuses it.
  auto r = run({"--make-tlk", "new.tra", "--strapp", "zero", "--strapp", "appended", "--tlkout", tlk});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  tlk_table t = read_tlk(tlk);
  ASSERT_EQ(t.size(), 5u) << r.out;
  EXPECT_EQ(t[0].text, "zero");
  EXPECT_EQ(t[1].text, "");
  EXPECT_EQ(t[3].text, "three");
  EXPECT_EQ(t[4].text, "appended");
  // The table was replaced whole: the old file is intact under its other
  // name, and nothing is left beside the new one.
  EXPECT_EQ(testing::read_file((dir.path() / "old-link.tlk").string()), old);
  for (const auto& e : fs::directory_iterator(fixture.path()))
    EXPECT_EQ(e.path().filename().string().find(".kemlu"), std::string::npos) << e.path();

  // --tlkmerge of a longer table, after the new strings were appended:
  // the 5 entries are padded to the female table's 8 as the game loads,
  // the new string is the 9th.
  tlk_table longer;
  for (int i = 0; i < 12; ++i) longer.push_back(tlk_text("merged " + std::to_string(i)));
  {
    const Output_capture quiet;
    tlk::save_tlk_file(dir.str() + "/longer.tlk", longer);
  }
  r = run({"--tlkin", tlk, "--strapp", "new one", "--tlkmerge", "longer.tlk", "--tlkout", "merged.tlk"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  t = read_tlk(dir.str() + "/merged.tlk");
  EXPECT_EQ(t, tlk_table(longer.begin(), longer.begin() + 9));

  // Without --tlkout nothing is written.
  r = run({"--strapp", "lost"});
  EXPECT_NE(r.out.find("You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace kemlu::tlk_tools
