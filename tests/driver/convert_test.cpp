// The conversions of files named on the command line, end to end: the
// kemlu binary run in a temporary folder on a small game. DLG files
// printed as D (and TRA) and compiled back to the same bytes, the options
// of the printing, the order and destination of several dialogues,
// --transitive over dialogues that lead into each other, translations
// and --testtrans, and the failures that end the run or do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compile/dlg.h"
#include "tp/load_files.h"
#include "support/dlg_fixture.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "support/script_tables.h"
#include "support/test_support.h"
#include "game/tlk.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::dlg_bytes;
using testing::exit_;
using testing::goto_;
using testing::Output_capture;
using testing::Program_result;
using testing::Program_run;
using testing::said;
using testing::tlk_text;
namespace fs = std::filesystem;

const std::string kemlu = KEMLU_BINARY;

dlg::trans to(dlg::next n, std::optional<int> reply = std::nullopt) {
  dlg::trans t = dlg::make_trans_of_next(std::move(n));
  if (reply) t.reply = tlk_string::string_ref(*reply);
  return t;
}

class Convert : public ::testing::Test {
 protected:
  Convert() {
    for (int i = 1; i <= 12; ++i) game.dialog.push_back(tlk_text("text " + std::to_string(i)));
    game.dialog[5].sound = "SND5";
    // A and B lead into each other; B's second state is reached from A.
    // The texts are as the compiler writes them (a line end after each
    // ")"), so that a compile gives the same bytes.
    dlg::trans shout = to(exit_, 4);
    shout.action = "DisplayStringHead(Myself,8)\n";
    game.file("override/A.DLG", dlg_bytes("A", {said(1, {to(goto_("B", 0), 2), to(goto_("A", 1))}, "True()\n"),
                                                said(3, {to(goto_("B", 1)), shout})}));
    game.resource("data\\dlg.bif", "B.DLG",
                  dlg_bytes("B", {said(5, {to(goto_("A", 0), 6)}), said(1, {to(goto_("A", 1), 7)})}));
    testing::add_script_tables(game);
    game.build();
  }

  Program_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {kemlu, "--game", game.path(), "--no-exit-pause"});
    return testing::run_program(Program_run{args, "", dir.str(), {{"TERM", "xterm"}}, ""});
  }
  std::string banner() const {
    return "[" + kemlu + "] Kemlu version 21400\n[" + game.path() + "/chitin.key] 1 BIFFs, 1 resources\n[" +
           game.path() + "/dialog.tlk] 13 string entries\n[" + kemlu + "] Using scripting style \"BG1\"\n";
  }
  std::string header(const std::string& arg, const std::string& source) const {
    return "// creator  : " + kemlu + " (version 21400)\n// argument : " + arg + "\n// game\t\t : " + game.path() +
           "\n// source\t : " + source + "\n// dialog\t : " + game.path() + "/dialog.tlk\n// dialogF  : (none)\n\n";
  }
  std::string read(const std::string& rel) const { return dir.read(rel); }

  testing::Game_fixture game;
  testing::Temp_dir dir;
};

const std::string a_d =
    "BEGIN ~A~\n"
    "\nIF ~True()\n~ THEN BEGIN 0 // from: 1.0\n"  // B 1.0 is not read: B was not loaded
    "  SAY #1 /* ~text 1~ */\n"
    "  IF ~~ THEN REPLY #2 /* ~text 2~ */ EXTERN ~B~ 0\n"
    "  IF ~~ THEN GOTO 1\n"
    "END\n"
    "\nIF ~~ THEN BEGIN 1 // from: 0.1\n"
    "  SAY #3 /* ~text 3~ */\n"
    "  IF ~~ THEN EXTERN ~B~ 1\n"
    "  IF ~~ THEN REPLY #4 /* ~text 4~ */ DO ~DisplayStringHead(Myself,8)\n~ EXIT\n"
    "END\n";

TEST_F(Convert, DlgPrintedAsDCompilesBackToTheSameDialogue) {
  auto r = run({"A.DLG"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string a_d_fixed = [] {
    std::string s = a_d;
    s.replace(s.find("// from: 1.0"), 12, "// from:");
    return s;
  }();
  EXPECT_EQ(read("A.d"), header("A.DLG", game.path() + "/override/A.DLG") + a_d_fixed);
  EXPECT_EQ(r.out, banner() + "[A.DLG] loaded\n[./A.d] created from [A.DLG]\n");

  fs::create_directory(dir.path() / "out");
  r = run({"A.d", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("out/A.dlg"), load_file(game.at("override/A.DLG")));
  EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;  // the texts were checked

  // From the archive, with texts, coupled TRA files, without header.
  r = run({"b.dlg", "--trans", "--noheader"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[./B.tra] created as translation file\n"), std::string::npos) << r.out;
  EXPECT_EQ(read("B.d"),
            "BEGIN ~B~\n"
            "\nIF ~~ THEN BEGIN 0 // from:\n"
            "  SAY @1 /* ~text 5~ [SND5] #5 */\n"
            "  IF ~~ THEN REPLY @2 /* ~text 6~ #6 */ EXTERN ~A~ 0\n"
            "END\n"
            "\nIF ~~ THEN BEGIN 1 // from:\n"
            "  SAY @3 /* ~text 1~ #1 */\n"
            "  IF ~~ THEN REPLY @4 /* ~text 7~ #7 */ EXTERN ~A~ 1\n"
            "END\n");
  EXPECT_EQ(read("B.tra"),
            "// B translation file\n@1   = ~text 5~ [SND5]\n@2   = ~text 6~\n@3   = ~text 1~\n@4   = ~text 7~\n");
  r = run({"B.tra", "B.d", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("out/B.dlg"), game.resource_bytes("B.DLG"));
  EXPECT_EQ(r.out.find("strings were not saved"), std::string::npos) << r.out;
}

TEST_F(Convert, OptionsOfThePrinting) {
  struct Case {
    std::vector<std::string> args;
    std::string d_text;
  } cases[] = {
      {{"--nocom"},
       "BEGIN ~A~\n\nIF ~True()\n~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN REPLY #2 EXTERN ~B~ 0\n  IF ~~ THEN GOTO 1\nEND\n"
       "\nIF ~~ THEN BEGIN 1\n  SAY #3\n  IF ~~ THEN EXTERN ~B~ 1\n  IF ~~ THEN REPLY #4 DO ~DisplayStringHead(Myself,8)\n~ EXIT\nEND\n"},
      {{"--noheader", "--nofrom", "--text", "1"},
       "BEGIN ~A~\n\nIF ~~ THEN BEGIN 1\n  SAY ~text 3~ /* #3 */\n  IF ~~ THEN EXTERN ~B~ 1\n"
       "  IF ~~ THEN REPLY ~text 4~ /* #4 */ DO ~DisplayStringHead(Myself,8)\n~ EXIT\nEND\n"},
      {{"--nocom", "--toplevel"},
       "BEGIN ~A~\n\nIF ~True()\n~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN REPLY #2 EXTERN ~B~ 0\n  IF ~~ THEN GOTO 1\nEND\n"},
      {{"--nocom", "1-5", "0"}, "(both states)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("A.DLG");
    auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read("A.d"), c.d_text == "(both states)" ? cases[0].d_text : c.d_text)
        << ::testing::PrintToString(c.args);
  }
  auto r = run({"A.DLG", "--trans", "--transref", "--nocom"});
  // The action's reference comes before the reply's (a transition's
  // pieces are printed from its end back).
  EXPECT_EQ(read("A.tra"), "@1   = #1 /* ~text 1~ */\n@2   = #2 /* ~text 2~ */\n@3   = #3 /* ~text 3~ */\n"
                           "@4   = #8 /* ~text 8~ */\n@5   = #4 /* ~text 4~ */\n");
}

TEST_F(Convert, TransitivePrintingOfDialoguesThatLeadIntoEachOther) {
  auto r = run({"A.DLG", "--transitive", "--noheader", "--trans"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Printed twice; the second time B's links into A are known. B's
  // states, printed commented out, lead back into A, whose states are
  // printed already.
  EXPECT_EQ(read("A.d"),
            "BEGIN ~A~\n"
            "\nIF ~True()\n~ THEN BEGIN 0 // from: B:0.0\n"
            "  SAY @1 /* ~text 1~ #1 */\n"
            "  IF ~~ THEN REPLY @2 /* ~text 2~ #2 */ EXTERN ~B~ 0\n"
            "  IF ~~ THEN GOTO 1\n"
            "END\n"
            "\n/* IF ~~ THEN BEGIN B 0 // from: A:0.0\n"
            "  SAY @3 /* ~text 5~ [SND5] #5 */\n"
            "  IF ~~ THEN REPLY @4 /* ~text 6~ #6 */ GOTO 0\n"
            "END */\n"
            "\nIF ~~ THEN BEGIN 1 // from: B:1.0 0.1\n"
            "  SAY @5 /* ~text 3~ #3 */\n"
            "  IF ~~ THEN EXTERN ~B~ 1\n"
            "  IF ~~ THEN REPLY @7 /* ~text 4~ #4 */ DO ~DisplayStringHead(Myself,@6)\n~ EXIT\n"
            "END\n"
            "\n/* IF ~~ THEN BEGIN B 1 // from: A:1.0\n"
            "  SAY @1 /* ~text 1~ #1 */\n"
            "  IF ~~ THEN REPLY @8 /* ~text 7~ #7 */ GOTO 1\n"
            "END */\n");
  // The TRA file of the second pass holds every text its D file uses.
  EXPECT_EQ(read("A.tra"),
            "// A translation file\n@1   = ~text 1~\n@2   = ~text 2~\n@3   = ~text 5~ [SND5]\n@4   = ~text 6~\n"
            "@5   = ~text 3~\n@6   = ~text 8~\n@7   = ~text 4~\n@8   = ~text 7~\n");
  size_t created = 0;
  for (size_t at = 0; (at = r.out.find("[./A.d] created from [A.DLG]", at)) != std::string::npos; ++at) ++created;
  EXPECT_EQ(created, 2u);

  // Still compiles to the same dialogue.
  fs::create_directory(dir.path() / "out");
  r = run({"A.tra", "A.d", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("out/A.dlg"), load_file(game.at("override/A.DLG")));
}

TEST_F(Convert, SeveralDialoguesAndWhereTheyGo) {
  // The last argument is printed first.
  auto r = run({"A.DLG", "B.DLG", "--noheader", "--nocom"});
  EXPECT_LT(r.out.find("[./B.d] created"), r.out.find("[./A.d] created")) << r.out;
  EXPECT_TRUE(fs::exists(dir.path() / "A.d"));
  EXPECT_TRUE(fs::exists(dir.path() / "B.d"));

  // One output file: the second replaces the first, unless appended.
  r = run({"A.DLG", "B.DLG", "--noheader", "--nocom", "--out", "both.d"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("both.d").rfind("BEGIN ~A~\n", 0), 0u);
  EXPECT_EQ(read("both.d").find("BEGIN ~B~"), std::string::npos);
  r = run({"A.DLG", "B.DLG", "--noheader", "--nocom", "--append", "all.d"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string all = read("all.d");
  EXPECT_EQ(all.rfind("BEGIN ~B~\n", 0), 0u) << all;
  EXPECT_NE(all.find("BEGIN ~A~\n"), std::string::npos) << all;
  // An output folder; an absolute output file.
  fs::create_directory(dir.path() / "sub");
  r = run({"A.DLG", "--out", "sub"});
  EXPECT_TRUE(fs::exists(dir.path() / "sub/A.d"));
  const std::string absolute = dir.str() + "/sub/abs.d";
  r = run({"A.DLG", "--out", absolute, "--trans"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(absolute));
  EXPECT_TRUE(fs::exists(dir.path() / "sub/abs.tra"));
}

TEST_F(Convert, FailuresThatEndTheRunAndOnesThatDoNot) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"NONE.DLG"}, "ERROR: problem handling [NONE]: Failure(\"resource [NONE.DLG] not found for 'DLG decompile "
                     "command'\")\n"},
      {{"A.DLG", "--out", "noext"},
       "ERROR: problem handling [A]: Failure(\"cannot name the TRA file of [./noext]: it has no extension\")\n"},
      {{"broken.dlg"}, "ERROR: problem loading [BROKEN]: "},
  };
  dir.write("broken.dlg", "DLG V1.0");
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFATAL ERROR: "), std::string::npos) << r.out;
  }
  // A D file that does not parse ends the run after the parser's report.
  dir.write("bad.d", "BEGIN ~X~ IF");
  auto r = run({"bad.d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: parsing [bad.d]: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFATAL ERROR: Parsing.Parse_error\n"), std::string::npos) << r.out;
}

TEST_F(Convert, TranslationsAndTheirTest) {
  dir.write("t.tra", "@1 = ~text 3~\n@2 = ~not in the table~\n@3 = #7\n");
  auto r = run({"--testtrans", "t.tra"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, banner() + "[t.tra] has 3 translation strings\n@1 is #3\n@3 is #7\n"
                              "You did not specify '--tlkout dialog.tlk', so 1 strings were not saved.\n");
  // A missing translation file is no failure; a compiled one is read (the
  // test lists hidden entries too).
  dir.write("t.trb", load_files::encode_trb({{1, tlk_string::string_ref(9)}, {4, tlk_string::string_ref(2)}}));
  r = run({"--testtrans", "--transin", "none.tra", "t.tra", "t.trb"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("[t.trb] has 2 translation strings\n@1 is #3\n@3 is #7\n@1 is #9\n@4 is #2\n"), std::string::npos)
      << r.out;
}

const std::string script_baf =
    "IF\n"
    "  Global(\"a\",\"GLOBAL\",0)\n"
    "  !See(Player1)\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    SetGlobal(\"a\",\"GLOBAL\",1)\n"
    "    DisplayStringHead(Myself,3)\n"
    "  RESPONSE #50\n"
    "    SmallWait(2)\n"
    "END\n"
    "\n";

TEST_F(Convert, ScriptsCompiledAndPrintedBack) {
  dir.write("src/My.baf", script_baf);
  fs::create_directory(dir.path() / "out");
  auto r = run({"src/My.baf", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string bcs = read("out/My.bcs");
  EXPECT_EQ(bcs.rfind("SC\n", 0), 0u) << bcs;

  // Printed back: the same text; with comments, the texts named.
  fs::create_directory(dir.path() / "back");
  r = run({"out/My.bcs", "--out", "back", "--nocom"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("back/My.baf"), script_baf);
  r = run({"out/My.bcs", "--out", "back"});
  EXPECT_NE(read("back/My.baf").find("    DisplayStringHead(Myself,3)  // ~text 3~\n"), std::string::npos)
      << read("back/My.baf");
  // And compiled again, the same bytes.
  r = run({"back/My.baf", "--out", "back"});
  EXPECT_EQ(read("back/My.bcs"), bcs);

  // A bare script name is looked up in the game.
  game.file("override/INGAME.BCS", bcs);
  r = run({"INGAME.BCS", "--nocom"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("INGAME.baf"), script_baf);
}

TEST_F(Convert, ScriptFailures) {
  // A BCS file that cannot be read is reported and the next one printed.
  dir.write("bad.bcs", "SC\nCR\nnonsense");
  dir.write("good.bcs", "SC\nSC\n");
  auto r = run({"bad.bcs", "missing.bcs", "good.bcs"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR: problem handling [bad]: Parsing.Parse_error\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: problem handling [missing]: "), std::string::npos) << r.out;
  EXPECT_TRUE(fs::exists(dir.path() / "good.baf"));
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos) << r.out;

  // A BAF file that does not compile ends the run; nothing is written.
  dir.write("broken.baf", "IF Nonsense() THEN RESPONSE #100 SmallWait(1) END");
  dir.write("My.bcs", "old");
  dir.write("My.baf", script_baf + "IF");
  for (const char* name : {"broken.baf", "My.baf"}) {
    r = run({name});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("ERROR: problem loading [") + name + "]: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nFATAL ERROR: "), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "broken.bcs"));
  EXPECT_EQ(read("My.bcs"), "old");
}

}  // namespace
}  // namespace kemlu
