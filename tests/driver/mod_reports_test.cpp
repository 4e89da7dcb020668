// The mod and resource reports end to end, the kemlu binary run in a
// folder holding mods, their backup folders and Kemlu.log: the languages
// and components of a TP2 file, the change log of resources across the
// logged components (MAPPINGS paths with "/" and "\", and paths alone)
// and its failures, Kemlu.log rewritten with component names, and the
// effect lists of items, spells and effect files.
#include "driver/mod_reports.h"

#include <gtest/gtest.h>

#include "base/util.h"
#include "game/eff_table.h"
#include "support/game_fixture.h"
#include "support/resource_fixture.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "tp/load_files.h"

namespace kemlu {
namespace {

// The kemlu binary, without a game, in a folder of its own.
class In_folder : public ::testing::Test {
 protected:
  // Each call starts a new process in the same folder, so files written by one run or by the test
  // are there for the next. With --nogame the reports must work from the mod files alone.
  testing::Program_result run(std::vector<std::string> args) {
    testing::Program_run r;
    r.argv = {KEMLU_BINARY, "--nogame", "--no-exit-pause"};
    r.argv.insert(r.argv.end(), args.begin(), args.end());
    r.cwd = dir.str();
    return testing::run_program(r);
  }
  testing::Temp_dir dir;
};

// --- what a mod offers --------------------------------------------------------------

class TpReports : public In_folder {
 protected:
  // The first two components take their positions, 0 and 1, as numbers, and the others the
  // DESIGNATED ones, 10 and 12. The string @10 has nothing to do with component 10.
  void SetUp() override {
    dir.write("mymod.tp2",
              "BACKUP ~mymod/backup~\nAUTHOR ~me~\nVERSION @100\n"
              "LANGUAGE ~English~ english ~mymod/english/setup.tra~\n"
              "LANGUAGE ~Francais~ french ~mymod/french/setup.tra~\n"
              "BEGIN @1\nBEGIN @2 SUBCOMPONENT @10\nBEGIN ~Third~ DESIGNATED 10\nBEGIN @4 DESIGNATED 12\n");
    dir.write("mymod/english/setup.tra", "@1 = ~First~ @2 = ~Second~ @10 = ~Group~ @4 = ~Fourth~ @100 = ~v1~\n");
    // There is no @4 here, so the name of component 12 cannot be resolved in French.
    dir.write("mymod/french/setup.tra", "@1 = ~Premier~ @2 = ~Deuxieme~ @10 = ~Groupe~ @100 = ~v1 fr~\n");
  }
};

TEST_F(TpReports, ListLanguages) {
  auto r = run({"--list-languages", "mymod.tp2"});
  EXPECT_EQ(r.status, 0);
  // Languages are numbered from 0 in the order of the TP2 file, and these are the numbers that
  // --list-components takes.
  EXPECT_NE(r.out.find("\n0:English\n1:Francais\n"), std::string::npos) << r.out;
}

TEST_F(TpReports, ListComponentsInEachLanguage) {
  auto r = run({"--list-components", "mymod.tp2", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The TP2 name is put in upper case, a subcomponent group goes before the name with an arrow,
  // and the version follows the colon.
  EXPECT_NE(r.out.find("~MYMOD.TP2~ #0 #0 // First: v1\n"
                       "~MYMOD.TP2~ #0 #1 // Group -> Second: v1\n"
                       "~MYMOD.TP2~ #0 #10 // Third: v1\n"
                       "~MYMOD.TP2~ #0 #12 // Fourth: v1\n"),
            std::string::npos)
      << r.out;
  // French lacks @4: the name shows as undefined, after the error.
  r = run({"--list-components", "mymod.tp2", "1"});
  // A missing string is reported but does not stop the listing, whose four lines still follow.
  EXPECT_NE(r.out.find("ERROR: No translation provided for @4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("~MYMOD.TP2~ #1 #0 // Premier: v1 fr\n"
                       "~MYMOD.TP2~ #1 #1 // Groupe -> Deuxieme: v1 fr\n"
                       "~MYMOD.TP2~ #1 #10 // Third: v1 fr\n"
                       "~MYMOD.TP2~ #1 #12 // UNDEFINED STRING:   @4: v1 fr\n"),
            std::string::npos)
      << r.out;
  // The short form, and to a file.
  r = run({"--quick-log", "--out", "list.txt", "--list-components", "mymod.tp2", "0"});
  // The short form ends after the numbers. The whole file is compared, so nothing but the list may
  // go to the --out file.
  EXPECT_EQ(dir.read("list.txt"), "~MYMOD.TP2~ #0 #0\n~MYMOD.TP2~ #0 #1\n~MYMOD.TP2~ #0 #10\n~MYMOD.TP2~ #0 #12\n");
}

TEST_F(TpReports, ComponentNamesComeFromTrbFilesToo) {
  dir.write("trbmod.tp2", "BACKUP ~b~\nAUTHOR ~me~\nLANGUAGE ~English~ english ~trbmod/setup.trb~\nBEGIN @1\n");
  // A TRB file is binary and keyed by string number, so it is made with the program's own encoder.
  // The empty parts are the sounds.
  dir.write("trbmod/setup.trb", load_files::encode_trb({{1, tlk_string::local_string({"From the TRB", "", "From the TRB", ""})}}));
  auto r = run({"--list-components", "trbmod.tp2", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  // No VERSION is given in this TP2, so the line ends after the name, without a colon.
  EXPECT_NE(r.out.find("~TRBMOD.TP2~ #0 #0 // From the TRB\n"), std::string::npos) << r.out;
}

TEST_F(TpReports, AMissingTp2EndsTheRun) {
  auto r = run({"--list-components", "none.tp2", "0"});
  EXPECT_NE(r.out.find("FATAL ERROR: Sys_error"), std::string::npos) << r.out;
}

// --- what the installed mods did ------------------------------------------------------

class ModReports : public In_folder {
 protected:
  // Three logged components touch sw1h01.itm, each recorded differently: with a backup, with
  // backslashes and capitals, and with a backup file that does not exist. Some tests call this
  // again to restore the files they have replaced.
  void SetUp() override {
    dir.write("mymod.tp2",
              "BACKUP ~mymod/backup~\nAUTHOR ~me~\nVERSION ~v2~\n"
              "LANGUAGE ~English~ english ~mymod/english/setup.tra~\n"
              "BEGIN @1\nBEGIN @2 SUBCOMPONENT ~Group~\n");
    dir.write("mymod/english/setup.tra", "@1 = ~First~ @2 = ~Second~\n");
    dir.write("other.tp2", "BACKUP ~other/backup~\nAUTHOR ~me~\nBEGIN ~Other fix~\n");
    // The log names one mod in two spellings. Both must lead to mymod.tp2, and the old comment
    // after the first entry is not reused.
    dir.write("Kemlu.log", "~MYMOD.TP2~ #0 #0 // x\n~OTHER.TP2~ #0 #0\n~mymod.tp2~ #0 #1\n");
    // A line holds the changed file and then the backup of what was there before.
    dir.write("mymod/backup/0/MAPPINGS.0",
              "override/sw1h01.itm mymod/backup/0/sw1h01.itm\n"
              "CHITIN.KEY mymod/backup/0/chitin.key\n"
              "override/unasked.itm mymod/backup/0/unasked.itm\n");
    dir.write("mymod/backup/0/sw1h01.itm", "sword before mymod");
    dir.write("mymod/backup/0/chitin.key", "key before mymod");
    // Backslashes and capitals must still count as the same resource as override/sw1h01.itm.
    dir.write("other/backup/0/MAPPINGS.0", "OVERRIDE\\SW1H01.ITM other/backup/0/SW1H01.ITM\n");
    dir.write("other/backup/0/SW1H01.ITM", "sword before other");
    // A path without a backup means that no earlier file was saved. The second line names a backup
    // that is deliberately never written.
    dir.write("mymod/backup/1/MAPPINGS.1", "override/new.itm\noverride/sw1h01.itm mymod/backup/1/gone.itm\n");
    // Written just to create the folder that --out names.
    dir.write("out/keep", "");
  }
};

TEST_F(ModReports, TheChangeLogOfResourcesAcrossTheLoggedComponents) {
  // --change-log takes one name and --change-log-list takes names up to the next option, so four
  // resources are asked for here.
  auto r = run({"--out", "out", "--change-log", "sw1h01.itm", "--change-log-list", "chitin.key", "new.itm",
                "--change-log", "missing.itm"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The lines that name a requested resource, as read, in log order.
  size_t at = 0;
  for (const char* line : {"\noverride/sw1h01.itm mymod/backup/0/sw1h01.itm\n", "\nCHITIN.KEY mymod/backup/0/chitin.key\n",
                           "\nOVERRIDE\\SW1H01.ITM other/backup/0/SW1H01.ITM\n", "\noverride/new.itm\n",
                           "\noverride/sw1h01.itm mymod/backup/1/gone.itm\n"}) {
    // The search resumes at the start of the last match, not after it, because neighbouring lines
    // share the newline that ends one and begins the next. Since the lines differ, this still
    // proves their order.
    at = r.out.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << r.out;
  }
  // unasked.itm stands in the same MAPPINGS file as two requested resources, so its absence shows
  // that lines are filtered one by one.
  EXPECT_EQ(r.out.find("unasked"), std::string::npos);
  // Last given first; the component names in the entry's language; a
  // backup that is not there is not copied.
  EXPECT_NE(r.out.find("\n\n\nMods affecting MISSING.ITM:\n"
                       "\n\n\nMods affecting NEW.ITM:\n"
                       "00000: /* from game biffs */ ~MYMOD.TP2~ 0 1 // Group -> Second: v2\n"
                       "\n\n\nMods affecting CHITIN.KEY:\n"
                       "00000: ~MYMOD.TP2~ 0 0 // First: v2\n"
                       "\n\n\nMods affecting SW1H01.ITM:\n"
                       "00000: ~MYMOD.TP2~ 0 0 // First: v2\n"
                       "00001: ~OTHER.TP2~ 0 0 // Other fix\n"
                       "00002: ~MYMOD.TP2~ 0 1 // Group -> Second: v2\n"),
            std::string::npos)
      << r.out;
  // The number in the file name is that of the entry in the report, so 00001 is the state before
  // OTHER.TP2 changed the sword.
  EXPECT_EQ(dir.read("out/SW1H01.00000.ITM"), "sword before mymod");
  EXPECT_EQ(dir.read("out/SW1H01.00001.ITM"), "sword before other");
  EXPECT_EQ(dir.read("out/CHITIN.00000.KEY"), "key before mymod");
  // Entry 00002 names gone.itm, which does not exist. It keeps its place in the report but yields
  // no file.
  EXPECT_FALSE(file_exists(dir.str() + "/out/SW1H01.00002.ITM"));
  // For new.itm there was no backup path to copy from.
  EXPECT_FALSE(file_exists(dir.str() + "/out/NEW.00000.ITM"));
}

TEST_F(ModReports, TheChangeLogFailsOnBadRecords) {
  // The named file is replaced by the text, and the failure must then appear in the output.
  struct Case {
    std::string file, text, failure;
  } cases[] = {
      {"mymod/backup/1/MAPPINGS.1", "override/new.itm\n \t\noverride/x.itm\n",
       "\nFATAL ERROR: Failure(\"Empty line in a MAPPINGS file.\")\n"},
      {"Kemlu.log", "~MYMOD.TP2~ #0 #0\n~MYMOD.TP2~ #0 #7\n", "\nFATAL ERROR: Sys_error(\"mymod/backup/7/MAPPINGS.7"},
      {"Kemlu.log", "~OTHER.TP2~ #0 #0\n~NONE.TP2~ #0 #0\n", "\nFATAL ERROR: Sys_error(\"NONE.TP2"},
  };
  for (const Case& c : cases) {
    // Puts back what the previous case replaced, so that one bad file is tested at a time.
    SetUp();
    dir.write(c.file, c.text);
    auto r = run({"--change-log", "sw1h01.itm"});
    EXPECT_NE(r.out.find(c.failure), std::string::npos) << c.text << r.out;
    // The report must not begin before the records have been read: in the last case the OTHER.TP2
    // entry is good, yet nothing is reported.
    EXPECT_EQ(r.out.find("Mods affecting"), std::string::npos) << r.out;
  }
  // A line about a component the mod no longer has.
  SetUp();
  // The MAPPINGS file exists, so reading the records succeeds and the failure comes from looking
  // up component 5 in a TP2 file that has just component 0.
  dir.write("other/backup/5/MAPPINGS.5", "override/sw1h01.itm\n");
  dir.write("Kemlu.log", "~OTHER.TP2~ #0 #5\n");
  auto r = run({"--change-log", "sw1h01.itm"});
  EXPECT_NE(r.out.find("OTHER.TP2's 5th component not found.\nFATAL ERROR: Not_found\n"), std::string::npos) << r.out;
}

TEST_F(ModReports, SaveComponentsNameRewritesTheLogWithNames) {
  // --quick-log would leave the names out, but this option exists to write them, so they must
  // appear anyway.
  auto r = run({"--quick-log", "--save-components-name"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Order, language and component numbers are kept, while the mod names become upper case and the
  // old "// x" gives way to the real name.
  EXPECT_EQ(dir.read("Kemlu.log"),
            "// Log of Currently Installed Kemlu Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\n"
            "~MYMOD.TP2~ #0 #0 // First: v2\n"
            "~OTHER.TP2~ #0 #0 // Other fix\n"
            "~MYMOD.TP2~ #0 #1 // Group -> Second: v2\n");
}

TEST(ListEff, EffectsOfItemsSpellsAndEffectFiles) {
  testing::Game_fixture f;
  f.dialog.clear();
  // Creates strings 0 to 1234, so that the number used in SWORD.ITM is the last valid one.
  for (int i = 0; i < 1235; ++i) f.dialog.push_back(testing::tlk_text("string " + std::to_string(i)));
  f.dialog[1234] = testing::tlk_text("Shown text", "SHOWN");
  // An effect is an opcode and up to two parameters. Opcode 139 has its first parameter shown as a
  // string, and 101 its second as the name of another opcode, so {101, 0, 12} prints the name of
  // 12 in brackets. The 5 given to opcode 12 is not shown.
  f.file("override/SWORD.ITM", testing::item_file("ITM V1  ", {}, {{139, 1234}, {101, 0, 12}, {12, 5}}));
  f.file("override/SPELL.SPL", testing::item_file("SPL V1  ", {}, {{139, 1}}));
  f.build();
  testing::Temp_dir work;
  work.write("x.eff", testing::eff_file(101, 0, 139));
  // A file without effects still gets its heading, with nothing below it.
  work.write("y.itm", testing::item_file("ITM V1  ", {}, {}));
  testing::Program_run r;
  // Names after --list-eff are listed first, the last given on top, and then the plain file names
  // in their order. So SPELL.SPL and sword.itm come before x.eff and y.itm.
  r.argv = {KEMLU_BINARY, "--no-exit-pause", "--game", f.path(), "x.eff", "--list-eff", "sword.itm", "--list-eff",
            "SPELL.SPL", "y.itm", "--out", "effects.txt"};
  r.cwd = work.str();
  const auto res = testing::run_program(r);
  ASSERT_EQ(res.status, 0) << res.out << res.err;
  // Opcode names are taken from the program's table, so changing the wording of a name does not
  // break this test.
  auto name = [](int n) { return std::string(eff_table::name_of_opcode(n)); };
  EXPECT_EQ(work.read("effects.txt"), "[SPELL.SPL] has effects:\n"
                                      "\t" + name(139) + " ~string 1~ #1\n"
                                      "[sword.itm] has effects:\n"
                                      "\t" + name(139) + " ~Shown text~ [SHOWN] #1234\n"
                                      "\t" + name(101) + " (" + name(12) + ")\n"
                                      "\t" + name(12) + "\n"
                                      "[x.eff] has effects:\n"
                                      "\t" + name(101) + " (" + name(139) + ")\n"
                                      "[y.itm] has effects:\n");
  // An effect file of another kind, or a resource that is nowhere, ends
  // the run.
  for (const char* bad : {"bad.eff", "none.itm"}) {
    // Only the first round reads this file; writing it again for none.itm changes nothing.
    work.write("bad.eff", "EFF V1.0" + std::string(40, '\0'));
    r.argv = {KEMLU_BINARY, "--no-exit-pause", "--game", f.path(), bad};
    const auto failed = testing::run_program(r);
    EXPECT_NE(failed.out.find("\nFATAL ERROR: Failure(\""), std::string::npos) << failed.out;
  }
}

}  // namespace
}  // namespace kemlu
