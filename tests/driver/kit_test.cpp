// Kit extraction on a small set of kit tables: rows found by the whole
// kit name (BERSERKER is a prefix of BERSERKERX, whose rows come first),
// missing rows and ability tables, kit tables named twice, a kit that
// fails between two that do not, and the ADD_KIT text read back by the
// real script grammar.
#include "driver/kit.h"

#include <gtest/gtest.h>

#include "base/util.h"
#include "support/game_fixture.h"
#include "support/resource_fixture.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "tp/tp_entry.h"

namespace kemlu {
namespace {

using testing::Output_capture;

// The slashes and the 74 asterisks between them form one block comment of the script grammar, so
// parsing the extracted text back yields no action for it.
const std::string separator = "\n\n/" + std::string(74, '*') + "/\n\n";

// Holds a game in f with its kit tables and an output folder beside it. SetUp writes the tables
// without building the game, so a test can still remove one before load(). Call load() before
// extract(), which reads the game through in_use.
class Kit : public ::testing::Test {
 protected:
  void SetUp() override {
    // String numbers are positions in this list, so the ten fillers put "Berserker" at 10, the
    // number that KITLIST and SPCL321.SPL refer to.
    f.dialog.clear();
    for (int i = 0; i < 10; ++i) f.dialog.push_back(testing::tlk_text("string " + std::to_string(i)));
    f.dialog.push_back(testing::tlk_text("Berserker"));                       // 10
    f.dialog.push_back(testing::tlk_text("BERSERKER"));                       // 11
    f.dialog.push_back(testing::tlk_text("Berserker help", "HELPSND"));       // 12
    f.dialog.push_back(testing::tlk_text("Other"));                           // 13
    // The second table differs from the first at string 11 alone, which is why just one SAY line
    // of the BERSERKER kit carries two texts.
    f.dialogf = f.dialog;
    (*f.dialogf)[11] = testing::tlk_text("BERSERKERIN");
    // The first word of a row is the kit's number. BADKIT has a slash in FILE to make it fail, and
    // the last row ends in a carriage return that must not reach "0x00008000 2" in the output.
    table("KITLIST",
          "       ROWNAME LOWER MIXED HELP FILE PROF UNUSABLE CLASS\n"
          "1 BERSERKER 10 11 12 CLABFI02 0 0x00004000 2\n"
          "2 BADKIT 13 13 13 sub/EVIL 0 0x00004000 2\n"
          "3 BERSERKERX 13 13 13 CLABMISS 0 0x00008000 2\r\n");
    table("CLASWEAP", "   A B C\nBERSERKERX 1 1 1\nBERSERKER 0 1 0\n");
    // The header has no word above the row names, so header word n, counted from 0, stands over
    // row word n + 1. BERSERKER is header word 3, and word 4 of the LARGE_SWORD row is 2.
    table("WEAPPROF", "  ID FIGHTER BERSERKERX BERSERKER\nLARGE_SWORD 89 2 1 2\nSMALL_SWORD 90 2 0 1\n");
    // The rows repeat the name of their table, so tables swapped in the output would show.
    for (const char* t : {"ABCLASRQ", "ABCLSMOD", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT"})
      table(t, std::string("   A B\nBERSERKERX x ") + t + "\nBERSERKER 1 " + t + "\n");
    table("DUALCLAS", "   A B\nBERSERKER 0 1\n");  // none for BERSERKERX
    // K_F_H is named four times here but must be listed once for a kit, and the "*" cells name no
    // table.
    table("KITTABLE", "   A B C D E F G\nHUMAN K_F_H K_F_E K_F_H * * * *\nELF K_F_H\n");
    // The KIT column decides which kits a table belongs to: kits 1 and 3 here, but just kit 1 in
    // K_F_E.
    table("K_F_H", "   KIT\n0 1\n1 3\n");
    table("K_F_E", "   KIT\n0 1\n");
    table("25STWEAP", "   BERSERKERX BERSERKER\nROW1 1 2\nROW2 3 4\n");
    table("LUABBR", "  ABBREV\nBERSERKERXX Zz\nBERSERKER FiB\n");  // none for BERSERKERX
    // SPCL321 is granted twice but must be copied once, SPCL322 has no file in the game, and
    // ../SPX would lead out of the output folder.
    table("CLABFI02", "  1 2 3\nABILITY1 GA_SPCL321 **** AP_SPCL322\nABILITY2 **** **** GA_SPCL321\nABILITY3 GA_../SPX\n");
    table("CLABFI01", "  1\nABILITY1 ****\n");
    // String number 10 at offset 8 is what the snippet later shows as NAME1 ~Berserker~.
    f.file("override/SPCL321.SPL", testing::item_file("SPL V1  ", {{8, 10}}, {}));
    out = dir.str() + "/out";
    std::filesystem::create_directory(out);
  }
  void table(const std::string& name, const std::string& body) {
    f.file("override/" + name + ".2DA", "2DA V1.0\n*\n" + body);
  }
  std::string extract(int n) {
    std::string text;
    kit::extract(in_use->get(), [&](std::string_view s) { text += s; }, out, n);
    return text;
  }
  void load() {
    f.build();
    in_use = std::make_unique<testing::Game_in_use>(f);
  }
  // A failed kit sets this global status to 1, and the next test in the process must start from 0.
  void TearDown() override { util_state.return_value = 0; }
  // The snippet's COPY line of a file in the output folder.
  std::string copy(const std::string& name) const {
    // Both names are padded to 30 columns: "~override/CLABFI02.2DA~" has 23 characters, so seven
    // spaces stand before the line end.
    return sprintf("\nCOPY %-30s %-30s\n", "~" + out + "/" + name + "~", "~override/" + name + "~");
  }

  testing::Game_fixture f;
  // Declared after f, so it is destroyed first, while the game it was made from still exists.
  std::unique_ptr<testing::Game_in_use> in_use;
  testing::Temp_dir dir;
  std::string out;
};

TEST_F(Kit, EveryKitAboveTheNumberBecomesAddKitText) {
  load();
  Output_capture cap;
  const std::string text = extract(0);
  // Column values are each written between two spaces, so 2 and 1 become " 2  1 ".
  const std::string berserker = "ADD_KIT ~BERSERKER~\n"
                                "~BERSERKER 0 1 0~\n"
                                "~BERSERKER 2  1 ~\n"
                                "~BERSERKER 1 ABCLASRQ~\n"
                                "~BERSERKER 1 ABCLSMOD~\n"
                                "~BERSERKER 1 ABDCDSRQ~\n"
                                "~BERSERKER 1 ABDCSCRQ~\n"
                                "~BERSERKER 1 ALIGNMNT~\n"
                                "~BERSERKER 0 1~\n"
                                "~" + out + "/CLABFI02.2DA~\n"
                                "~ K_F_E  K_F_H ~\n"
                                "~0x00004000 2~\n"
                                "~FiB~\n"
                                "~ 2  4 ~\n"
                                "SAY ~Berserker~\n"
                                "SAY ~BERSERKER~ ~BERSERKERIN~\n"
                                "SAY ~Berserker help~ [HELPSND]\n" + separator;
  // No ability table of its own: the plain fighter's, under its name. No
  // row in DUALCLAS and LUABBR.
  const std::string berserkerx = "ADD_KIT ~BERSERKERX~\n"
                                 "~BERSERKERX 1 1 1~\n"
                                 "~BERSERKERX 1  0 ~\n"
                                 "~BERSERKERX x ABCLASRQ~\n"
                                 "~BERSERKERX x ABCLSMOD~\n"
                                 "~BERSERKERX x ABDCDSRQ~\n"
                                 "~BERSERKERX x ABDCSCRQ~\n"
                                 "~BERSERKERX x ALIGNMNT~\n"
                                 "~!XXX YOU MUST FIX ME XXX!~\n"
                                 "~" + out + "/CLABMISS.2DA~\n"
                                 "~ K_F_H ~\n"
                                 "~0x00008000 2~\n"
                                 "~YOU~\n"
                                 "~ 1  3 ~\n"
                                 "SAY ~Other~\n"
                                 "SAY ~Other~\n"
                                 "SAY ~Other~\n" + separator;
  // The COPY lines follow the text of both kits, since they describe the folder as a whole and not
  // one kit.
  const std::string copies =
      copy("CLABFI02.2DA") + copy("CLABMISS.2DA") + copy("SPCL321.SPL") + "  SAY NAME1 ~Berserker~ ~Berserker~\n";
  EXPECT_EQ(text, berserker + berserkerx + copies);
  EXPECT_EQ(testing::read_file(out + "/CLABFI02.2DA"), testing::read_file(f.at("override/CLABFI02.2DA")));
  EXPECT_EQ(testing::read_file(out + "/CLABMISS.2DA"), testing::read_file(f.at("override/CLABFI01.2DA")));
  EXPECT_FALSE(file_exists(out + "/SPCL322.SPL"));  // granted, but the game lacks it

  // The kit in between failed alone, and the run will end with status 1.
  const std::string console = cap.console();
  EXPECT_NE(console.find("\nKit.extract: ~2 BADKIT 13 13 13 sub/EVIL 0 0x00004000 2~\n"
                         "\tFailure(\"[sub/EVIL] is no file name for the output folder\")\n\n"),
            std::string::npos)
      << console;
  EXPECT_EQ(util_state.return_value, 1);
  EXPECT_NE(console.find("Kit.extract: cannot find line starting with ~BERSERKERX~\n"), std::string::npos);
  EXPECT_FALSE(file_exists(dir.str() + "/sub/EVIL.2DA"));
  // A spell with an unusable name costs a warning, not the kit: BERSERKER, whose table grants it,
  // is still written in full.
  EXPECT_NE(console.find("WARNING: Kit.extract: spell not copied: [../SPX] is no file name for the output folder\n"),
            std::string::npos);
}

TEST_F(Kit, TheTextReadsBackAsTheKitsRows) {
  load();
  Output_capture cap;
  const Tp_Action_list actions = tp_entry::parse_tpa_file(parse_source::text("kits.tpa", extract(0)));
  ASSERT_EQ(actions.size(), 5u);  // two kits, three copies
  const Tp_Kit& k = actions[0]->as<Tp_Action::ADD_KIT>().kit;
  EXPECT_EQ(k.kit_name, "BERSERKER");
  EXPECT_EQ(k.kit_clasweap, "BERSERKER 0 1 0");
  EXPECT_EQ(k.kit_weapprof, "BERSERKER 2  1 ");
  EXPECT_EQ(k.kit_abclsmod, "BERSERKER 1 ABCLSMOD");
  EXPECT_EQ(k.kit_alignmnt, "BERSERKER 1 ALIGNMNT");
  EXPECT_EQ(k.kit_dualclas, "BERSERKER 0 1");
  EXPECT_EQ(k.kit_clab, out + "/CLABFI02.2DA");
  EXPECT_EQ(k.kit_kittable, " K_F_E  K_F_H ");
  EXPECT_EQ(k.kit_unusable, "0x00004000 2");
  EXPECT_EQ(k.kit_luabbr, "FiB");
  // Unlike the KITTABLE text, which keeps its spaces, " 2  4 " is split into words.
  EXPECT_EQ(k.kit_25stweap, (Texts{"2", "4"}));
  // The four parts are the text and sound of the first form, then those of the second.
  EXPECT_EQ(k.kit_mixed, tlk_string::local_string({"BERSERKER", "", "BERSERKERIN", ""}));
  // With a single text in the SAY line, the second form repeats the first, sound included.
  EXPECT_EQ(k.kit_help, tlk_string::local_string({"Berserker help", "HELPSND", "Berserker help", "HELPSND"}));
}

TEST_F(Kit, FromTheLastKitOnlyTheSnippetsOfTheFolder) {
  load();
  Output_capture cap;
  // This spell was not put there by an extraction, yet it gets its lines: the snippets come from
  // what lies in the folder.
  dir.write("out/MINE.SPL", testing::item_file("SPL V1  ", {{12, 13}}, {}));
  EXPECT_EQ(extract(3), copy("MINE.SPL") + "  SAY NAME2 ~Other~ ~Other~\n");
  // BADKIT is number 2, so starting after 3 never reaches it and the status stays 0.
  EXPECT_EQ(util_state.return_value, 0);
}

// The binary: the kits after the number given, the failed kit reported and
// the run ended normally with status 1.
TEST_F(Kit, TheOptionEndsTheRunWithStatus1AfterAFailedKit) {
  // Built but not loaded here, because the binary opens the game itself.
  f.build();
  testing::Program_run r;
  r.argv = {KEMLU_BINARY, "--no-exit-pause", "--game", f.path(), "--extract-kits", "1", "--out", "out"};
  r.cwd = dir.str();
  const testing::Program_result res = testing::run_program(r);
  EXPECT_EQ(res.status, 1) << res.out << res.err;
  // The closing tilde matters: without it the search would also hit BERSERKERX, which is expected
  // in the output.
  EXPECT_EQ(res.out.find("ADD_KIT ~BERSERKER~"), std::string::npos);
  EXPECT_NE(res.out.find("\nKit.extract: ~2 BADKIT"), std::string::npos) << res.out;
  EXPECT_NE(res.out.find("ADD_KIT ~BERSERKERX~\n"), std::string::npos) << res.out;
  EXPECT_EQ(res.out.find("FATAL ERROR"), std::string::npos) << res.out;
  EXPECT_EQ(testing::read_file(out + "/CLABMISS.2DA"), testing::read_file(f.at("override/CLABFI01.2DA")));
}

TEST_F(Kit, AMissingStartTableFailsTheMode) {
  // Done before load(), so the game is built without the table.
  std::filesystem::remove(f.at("override/LUABBR.2DA"));
  load();
  Output_capture cap;
  // A table that the mode needs from the start ends the extraction itself, whereas a failing kit
  // is reported and skipped.
  EXPECT_EQ(testing::failure_of([&] { extract(0); }),
            "Failure(\"resource [LUABBR.2DA] not found for 'extract kit'\")");
}

TEST(KitTables, RowsColumnsAndGrantedSpells) {
  // As a pattern, "A.B" would also match the A+B row, and as a prefix it would match A.BC, which
  // comes first.
  const std::vector<std::string> lines = {"2DA V1.0", "*", "  A.B A+B", "A.BC 1 2", "A+B 3 4", "A.B 5 6"};
  Output_capture cap;
  // The whole name, not a pattern and not a prefix, from the line's start.
  EXPECT_EQ(kit::get_line(lines, "A.B"), "A.B 5 6");
  // Read as a pattern, "A+B" would not even match its own name.
  EXPECT_EQ(kit::get_line(lines, "A+B"), "A+B 3 4");
  EXPECT_EQ(kit::get_line(lines, "A"), kit::missing_line);
  // Comparing the whole console also shows that the two successful lookups above printed nothing.
  EXPECT_EQ(cap.console(), "Kit.extract: cannot find line starting with ~A~\n");
  // A+B is header word 1, so word 2 of each row is taken, giving 2, 4 and 6.
  EXPECT_EQ(kit::get_col(lines, "A+B"), (std::vector<std::string>{"2", "4", "6"}));
  EXPECT_TRUE(kit::get_col(lines, "NONE").empty());
  // Y needs word 2 of each row, but "S 1" has just words 0 and 1.
  EXPECT_EQ(testing::failure_of([&] { kit::get_col({"  X Y", "R 1 2", "S 1"}, "Y"); }),
            "Failure(\"no column 2 for Y in [S 1]\")");
  // The first three characters of a cell are dropped, whatever they are, so ab_cd gives cd. X_Y
  // leaves nothing and "****" is skipped. Repeats are dropped and the order of first appearance is
  // kept.
  EXPECT_EQ(kit::granted_spells({"  1 2", "A GA_SPWI101 AP_SPWI101 X_Y ab_cd", "B **** GA_SPWI101 GA_SPPR1"}),
            (std::vector<std::string>{"SPWI101", "cd", "SPPR1"}));
}

}  // namespace
}  // namespace kemlu
