// The automate snippets: the fields each file kind gives, the bounds of
// the strings that are emitted, per-file failures, the per-game minimum,
// and the generated text read back by the real script grammar.
#include "driver/automate.h"

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/game_fixture.h"
#include "support/resource_fixture.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "tp/tp_entry.h"

namespace kemlu {
namespace {

using testing::Effect_record;
using testing::Output_capture;

// A string table of 10 entries "male 0".."male 9" (7 with a sound) and
// its female twin.
class Automate : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      male.push_back(testing::tlk_text("male " + std::to_string(i), i == 7 ? "SND7" : ""));
      female.push_back(testing::tlk_text("female " + std::to_string(i)));
    }
  }
  std::string run_folder(const std::vector<std::string>& folders, int min) {
    std::string text;
    automate::automate(use->get(), folders, min, [&](std::string_view s) { text += s; });
    return text;
  }
  void load(bool with_female = true) {
    fixture.dialog = male;
    if (with_female) fixture.dialogf = female;
    fixture.build();
    use = std::make_unique<testing::Game_in_use>(fixture);
  }
  tlk_table male, female;
  testing::Game_fixture fixture;
  std::unique_ptr<testing::Game_in_use> use;
  testing::Temp_dir dir;
};

std::string cre_file(const testing::Fields& fields) { return testing::with_fields("CRE V1.0" + std::string(600, '\0'), fields); }

TEST_F(Automate, AFolderOfEveryKind) {
  load();
  dir.write("mod/a.itm", testing::item_file("ITM V1  ", {{8, 3}, {12, 5}, {84, 9}},
                                            {{139, 6}, {12, 8}, {139, 2}}));
  dir.write("mod/b.spl", testing::item_file("SPL V1  ", {{8, 7}, {84, 5}}, {{139, 10}, {139, 9}}));
  dir.write("mod/c.sto", testing::with_fields("STOR" + std::string(20, '\0'), {{12, 6}}));
  dir.write("mod/d.cre", cre_file({{8, 5}, {164, 6}, {168, 4}, {560, 9}}));
  dir.write("mod/e.eff", testing::eff_file(139, 8));
  dir.write("mod/f.eff", testing::eff_file(12, 8));
  dir.write("mod/g.are", testing::area_file("AREAV1.0", {5, 0, 9}));
  dir.write("mod/h.are", testing::area_file("AREAV9.1", {6}));
  dir.write("mod/i.are", testing::area_file("AREAV2.0", {6}));
  dir.write("mod/j.2da", "2DA V1.0\n0\nA B\n");
  dir.write("mod/k.itm", "");
  dir.write("mod/l.itm", "ITM V1  " + std::string(4, '\0') + str_of_int(5) + "xx");
  dir.write("mod/sub/m.itm", testing::item_file("ITM V1  ", {{12, 5}}, {}));
  testing::Current_dir here(dir.str());
  Output_capture out;
  const std::string text = run_folder({"mod"}, 4);
  auto copy = [](const std::string& name) {
    return sprintf("\nCOPY %-30s %-30s\n", "~mod/" + name + "~", "~override/" + name + "~");
  };
  EXPECT_EQ(text, copy("a.itm") +
                      "  SAY NAME2 ~male 5~ ~female 5~\n"
                      "  SAY DESC ~male 9~ ~female 9~\n"
                      "  SAY 0x76 ~male 6~ ~female 6~\n" +
                      copy("b.spl") +
                      "  SAY NAME1 ~male 7~ [SND7] ~female 7~\n"
                      "  SAY 0xa6 ~male 9~ ~female 9~\n" +
                      copy("c.sto") + "  SAY NAME2 ~male 6~ ~female 6~\n" + copy("d.cre") +
                      "  SAY NAME1 ~male 5~ ~female 5~\n"
                      "  SAY 0xa4 ~male 6~ ~female 6~\n"
                      "  SAY 0x230 ~male 9~ ~female 9~\n" +
                      copy("e.eff") + "  SAY 0x1c ~male 8~ ~female 8~\n" + copy("f.eff") + copy("g.are") +
                      "  SAY 0x264 ~male 5~ ~female 5~\n"
                      "  SAY 0x3ec ~male 9~ ~female 9~\n" +
                      copy("h.are") + "  SAY 0x264 ~male 6~ ~female 6~\n" + copy("i.are") +
                      "  // AREAV2.0 files not supported\n" + copy("j.2da") + copy("l.itm") +
                      "  SAY NAME2 ~male 5~ ~female 5~\n");
  EXPECT_EQ(out.console(), "Not automating [mod/j.2da]\n"
                           "Error automating [mod/l.itm] : Invalid_argument(\"index out of bounds\") \n");
}

TEST_F(Automate, OnlyStringsAboveTheMinimumAndInsideTheTableAreEmitted) {
  load(false);
  struct Case {
    int value, min;
    bool emitted;
  } cases[] = {
      {9, 4, true},    // the last entry
      {10, 4, false},  // one past the table
      {4, 4, false},   // the minimum itself is the game's
      {5, 4, true},    {0, -5, false},  // 0 never, whatever the minimum
      {-1, -5, false}, {1, 0, true},    {1, 1, false},
  };
  for (const Case& c : cases) {
    std::string text;
    automate::consider(str_of_int(c.value), 0, "L", use->get(), c.min, [&](std::string_view s) { text += s; });
    // Without a female table the line ends in a blank.
    EXPECT_EQ(text, c.emitted ? "  SAY L ~male " + std::to_string(c.value) + "~ \n" : "") << c.value << " " << c.min;
  }
}

TEST_F(Automate, ACreatureGivesAtMost102Fields) {
  load();
  testing::Fields all = {{8, 1}, {12, 1}};
  for (int at = 164; at <= 560; at += 4) all.push_back({at, 2});
  std::vector<std::string> lines;
  automate::process(dir.write("x.cre", cre_file(all)), use->get(), 0,
                    [&](std::string_view s) { lines.emplace_back(s); });
  ASSERT_EQ(lines.size(), 102u);
  EXPECT_EQ(lines[2], "  SAY 0xa4 ~male 2~ ~female 2~\n");
  EXPECT_EQ(lines[101], "  SAY 0x230 ~male 2~ ~female 2~\n");
}

TEST_F(Automate, FilesFoldersAndFailures) {
  load();
  const std::string sto = dir.write("s.sto", testing::with_fields(std::string(16, '\0'), {{12, 3}}));
  std::string text;
  const automate::Writer out = [&](std::string_view s) { text += s; };
  // One file: its SAY lines alone; a file in the folder list is passed over.
  automate::automate_file(use->get(), sto, 0, out);
  automate::automate(use->get(), {sto}, 0, out);
  EXPECT_EQ(text, "  SAY NAME2 ~male 3~ ~female 3~\n");
  // An effect file of another kind fails that file only.
  Output_capture cap;
  automate::automate_file(use->get(), dir.write("bad.eff", "EFF V1.0" + std::string(40, '\0')), 0, out);
  EXPECT_NE(cap.console().find("Error automating ["), std::string::npos);
  EXPECT_NE(cap.console().find("] : Failure(\"not a valid EFF v2.0 file (wrong sig)\") \n"), std::string::npos);
  // A missing folder fails the mode.
  EXPECT_NE(testing::failure_of([&] { automate::automate(use->get(), {dir.str() + "/none"}, 0, out); })
                .find("Sys_error"),
            std::string::npos);
}

TEST_F(Automate, TheMinimumIsTheMostSpecificGamesOwn) {
  struct Case {
    std::vector<std::string> areas;
    int min;
  } cases[] = {
      {{}, 0},
      {{"AR0083"}, 62169},
      {{"AR0083", "AR6111"}, 74107},  // the expansion installed
      {{"AR0125"}, 22186},
      {{"AR0125", "AR2003"}, 24124},
      {{"AR2116"}, 34502},
      {{"AR2116", "AR9109", "AR9715"}, 34502},
      {{"AR0104A"}, 106497},
      {{"AR6050"}, 41422},
  };
  for (const Case& c : cases) {
    testing::Game_fixture f;
    for (const std::string& a : c.areas) f.file("override/" + a + ".ARE", "AREAV1.0");
    f.build();
    testing::Game_in_use in_use(f);
    automate::state.default_min.reset();
    EXPECT_EQ(automate::default_min(in_use.get()), c.min) << ::testing::PrintToString(c.areas);
    // Kept for the run once known.
    f.file("override/AR0104A.ARE", "AREAV1.0");
    EXPECT_EQ(automate::default_min(in_use.get()), c.min);
  }
  automate::state.default_min.reset();
}

// The binary, end to end: the snippets go to the output file and read back
// as COPY actions whose patches are the SAY lines.
TEST_F(Automate, TheGeneratedTextIsAScript) {
  fixture.dialog = male;
  fixture.build();
  testing::Temp_dir work;
  work.write("mod/a.itm", testing::item_file("ITM V1  ", {{12, 5}, {84, 7}}, {{139, 6}}));
  work.write("mod/b.are", testing::area_file("AREAV1.0", {8}));
  work.write("one.sto", testing::with_fields(std::string(16, '\0'), {{12, 9}}));
  testing::Program_run r;
  r.argv = {KEMLU_BINARY, "--no-exit-pause", "--game", fixture.path(), "--automate", "mod", "--automate-file",
            "one.sto", "--automate-min", "5", "--out", "out.tpa"};
  r.cwd = work.str();
  const testing::Program_result res = testing::run_program(r);
  ASSERT_EQ(res.status, 0) << res.out << res.err;
  const std::string text = work.read("out.tpa");
  // The item's NAME2 (5) is the game's at --automate-min 5.
  EXPECT_EQ(text.find("male 5"), std::string::npos) << text;
  // The lone store adds a patch of its own: read it as the last COPY's.
  const Tp_Action_list actions = tp_entry::parse_tpa_file(parse_source::text("out.tpa", text));
  ASSERT_EQ(actions.size(), 2u) << text;
  std::vector<size_t> patches;
  for (const Ref<Tp_Action>& a : actions) patches.push_back(a->as<Tp_Action::COPY>().copy.copy_patches.size());
  EXPECT_EQ(patches, (std::vector<size_t>{2, 2})) << text;  // DESC and 0x76; the region and the store
  const Tp_Copy& first = actions[0]->as<Tp_Action::COPY>().copy;
  EXPECT_EQ(first.copy_files, (Text_pairs{{"mod/a.itm", "override/a.itm"}}));
  const auto& say = first.copy_patches[0]->as<Tp_Patch::SAY>();
  EXPECT_EQ(say.text, tlk_string::local_string({"male 7", "SND7", "male 7", "SND7"}));
}

}  // namespace
}  // namespace kemlu
