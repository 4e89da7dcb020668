// Translation rewriting. The traify core over small sources of every kind:
// what the rewritten source and its TRA text are, that the rewritten D and
// BAF sources compile with their TRA text into the same DLG and BCS bytes
// as the originals, and that rewritten scripts parse again into the same
// tree with references in place of the texts; the numbering with an old
// TRA file and --traify#, comments, backslashes. Then the four modes end to
// end through the kemlu binary on a small game: output names and the
// success line, failures that write nothing, untraify, forceify found and
// not found (and run twice), TRB files read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/parsing.h"
#include "base/util.h"
#include "compile/bcs.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "compile/dc_hooks.h"
#include "driver/traify.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "support/script_tables.h"
#include "support/test_support.h"
#include "tp/load_files.h"
#include "tp/tp_dump.h"
#include "tp/tp_entry.h"

namespace kemlu::traify {
namespace {

using testing::failure_of;
using testing::Output_capture;
using testing::tlk_text;
namespace fs = std::filesystem;

const std::string kemlu = KEMLU_BINARY;

// ---------------------------------------------------------------------------
// The core, in the process, on a small game whose script tables let D and
// BAF texts compile.

class Core : public ::testing::Test {
 protected:
  Core() {
    fixture.dialog = {tlk_text("zero"), tlk_text("Sword")};
    testing::add_script_tables(fixture);
    fixture.build();
    loaded.emplace(fixture);
    dc::state.next_new_string_index = static_cast<int>(g().dialog.size());
  }
  ~Core() override { dc::state = saved; }

  game& g() { return loaded->get(); }

  Rewritten rewrite(const std::string& kind, const std::string& text, const Options& o = {}) {
    const Output_capture quiet;
    return traify_text("x." + lowercase(kind), kind, text, o);
  }

  // What a text compiles into, with a TRA text in force.
  template <class F>
  std::string with_tra(const std::string& tra, F compile) {
    const Output_capture quiet;
    dc::push_trans();
    dc::add_trans_strings(parsing::parse_file(true, parse_source::text("x.tra", tra), "tra", d_grammar::tra_file));
    dc::state.game_while_loading = &g();
    std::string bytes = compile();
    dc::state.game_while_loading = nullptr;
    dc::pop_trans();
    return bytes;
  }
  std::string dlg_of(const std::string& d, const std::string& tra) {
    return with_tra(tra, [&] { return load_files::handle_d_buffer(g(), "x.d", d); });
  }
  std::string bcs_of(const std::string& baf, const std::string& tra) {
    return with_tra(tra, [&] {
      std::string bytes;
      bcs::save_bcs(g(), script_output::to_buffer(bytes), load_files::handle_script_buffer("x.baf", baf));
      return bytes;
    });
  }

  dc::State saved = dc::state;
  testing::Game_fixture fixture;
  std::optional<testing::Game_in_use> loaded;
};

struct Case {
  std::string source;
  std::string rewritten;
  std::string tra;
};

TEST_F(Core, DTextsBecomeReferencesInTheirPlaces) {
  const std::string head = "BEGIN foo\nIF ~True()~ THEN BEGIN s0\n";
  const std::string tail = "\nIF ~~ THEN EXIT END\n";
  const Case cases[] = {
      // Equal texts share one entry, whatever their quotes; a comment, a
      // trigger and the texts of an action (parsed on their own) stay.
      {"SAY ~Yes~ // ~Yes~\n IF ~Global(\"Yes\",\"GLOBAL\",1)~ THEN REPLY %Yes% DO "
       "~DisplayStringHead(Myself,%Yes%)~ EXIT /* \"Yes\" */ IF ~~ THEN REPLY \"Yes\" EXIT",
       "SAY @0 // ~Yes~\n IF ~Global(\"Yes\",\"GLOBAL\",1)~ THEN REPLY @0 DO "
       "~DisplayStringHead(Myself,%Yes%)~ EXIT /* \"Yes\" */ IF ~~ THEN REPLY @0 EXIT",
       "@0    = ~Yes~\n"},
      // A text between five tildes is written so in the TRA file.
      {"SAY ~~~~~He said \"~hi~\" 100%~~~~~", "SAY @0", "@0    = ~~~~~He said \"~hi~\" 100%~~~~~\n"},
      // A female text and the sounds leave the male text's place with
      // the blanks between them; the same text standing alone elsewhere
      // is a text of its own and keeps its place.
      {"SAY ~He~ [SNDM] ~She~ [SNDF] IF ~~ THEN REPLY ~She~ EXIT", "SAY @0    IF ~~ THEN REPLY @1 EXIT",
       "@0    = ~He~ [SNDM] ~She~ [SNDF]\n@1    = ~She~\n"},
      {"SAY ~Hi~ [SNDM]", "SAY @0 ", "@0    = ~Hi~ [SNDM]\n"},
      // A female sound alone is kept too.
      {"SAY ~Hi~ [SNDM] ~Hi~ [SNDF]", "SAY @0   ", "@0    = ~Hi~ [SNDM] ~Hi~ [SNDF]\n"},
      // Backslashes are text like any other.
      {"SAY ~a\\b \\\\ \\1 \\n~", "SAY @0", "@0    = ~a\\b \\\\ \\1 \\n~\n"},
      // A chain of pieces is one text; a text holding a tilde goes
      // between double quotes.
      {"SAY ~a~ ^ %b~% ^ \"c\"", "SAY @0", "@0    = \"ab~c\"\n"},
      // A forced number stays in front of its text.
      {"SAY !1 ~Sword~", "SAY !1 @0", "@0    = ~Sword~\n"},
      // A text of nothing stays as it is.
      {"SAY ~~", "SAY ~~", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string d = head + c.source + tail;
    const Rewritten r = rewrite("D", d);
    EXPECT_EQ(r.source, head + c.rewritten + tail);
    EXPECT_EQ(r.tra, c.tra);
    EXPECT_EQ(dlg_of(r.source, r.tra), dlg_of(d, ""));
  }
}

TEST_F(Core, BafTextsBecomeReferences) {
  const std::string baf =
      "IF\n  Global(\"Yes\",\"GLOBAL\",1) // ~Yes~\nTHEN\n  RESPONSE #100\n"
      "    DisplayStringHead(Myself,~Yes~)\n    DisplayStringHead(Myself,%Yes%)\n"
      "    DisplayStringHead(Myself,~No~ [SND1] ~Non~)\n    SetGlobal(\"No\",\"GLOBAL\",1)\nEND\n";
  const Rewritten r = rewrite("BAF", baf);
  EXPECT_EQ(r.source,
            "IF\n  Global(\"Yes\",\"GLOBAL\",1) // ~Yes~\nTHEN\n  RESPONSE #100\n"
            "    DisplayStringHead(Myself,@0)\n    DisplayStringHead(Myself,@0)\n"
            "    DisplayStringHead(Myself,@1  )\n    SetGlobal(\"No\",\"GLOBAL\",1)\nEND\n");
  EXPECT_EQ(r.tra, "@0    = ~Yes~\n@1    = ~No~ [SND1] ~Non~\n");
  EXPECT_EQ(bcs_of(r.source, r.tra), bcs_of(baf, ""));
}

// The tree a script parses into, with every local string replaced by what
// a TRA text gives its reference.
std::string tree_of(const std::string& kind, const std::string& text) {
  const Output_capture quiet;
  const dc::Parse_hooks saved = dc::parse_hooks;
  dc::parse_hooks.set_string_while_loading = [](int, const tlk_string&) {};
  struct Restore {
    const dc::Parse_hooks& saved;
    ~Restore() { dc::parse_hooks = saved; }
  } restore{saved};
  const parse_source s = parse_source::text("x." + lowercase(kind), text);
  if (kind == "TP2") return tp_dump::dump(*tp_entry::parse_tp2_file(s));
  if (kind == "TPP") return tp_dump::dump(tp_entry::parse_tpp_file(s));
  return tp_dump::dump(tp_entry::parse_tpa_file(s));
}

TEST_F(Core, ScriptTextsBecomeReferences) {
  struct Script_case {
    std::string kind;
    Case c;
    /// What the original's tree shows in place of each reference.
    std::vector<std::pair<std::string, std::string>> texts;
  } const cases[] = {
      {"TP2",
       {"BACKUP ~backup~ AUTHOR ~me~ // ~Component~\nBEGIN ~Component~ SUBCOMPONENT ~Group~\n"
        "PRINT ~He~ [s] ~She~ PRINT \"Group\" COPY ~a.itm~ ~override~ SAY 0 ~Sword~\n",
        "BACKUP ~backup~ AUTHOR ~me~ // ~Component~\nBEGIN @0 SUBCOMPONENT @1\n"
        "PRINT @2   PRINT @1 COPY ~a.itm~ ~override~ SAY 0 @3\n",
        "@0    = ~Component~\n@1    = ~Group~\n@2    = ~He~ [s] ~She~\n@3    = ~Sword~\n"},
       {{"(LOCAL_STRING \"Component\" \"\" \"Component\" \"\")", "(TRANS_REF 0)"},
        {"(LOCAL_STRING \"Group\" \"\" \"Group\" \"\")", "(TRANS_REF 1)"},
        {"(LOCAL_STRING \"He\" \"s\" \"She\" \"\")", "(TRANS_REF 2)"},
        {"(LOCAL_STRING \"Sword\" \"\" \"Sword\" \"\")", "(TRANS_REF 3)"}}},
      // Read by the full grammar (the legacy one refuses the loop at the
      // end, after having read the rest): its readings that give up (a
      // male text followed by a name, a key taken for a female text) leave
      // no trace.
      {"TPA",
       {"STRING_SET ~a~ ~text~ ~b~ ~text2~\nPRINT ~He~ ~She~ OUTER_SPRINT v ~Hi~ /* ~Hi~ */ PRINT !1 ~Sword~\n"
        "ACTION_FOR_EACH x IN a b BEGIN PRINT ~%x%~ END\n",
        "STRING_SET ~a~ @0 ~b~ @1\nPRINT @2  OUTER_SPRINT v @3 /* ~Hi~ */ PRINT !1 @4\n"
        "ACTION_FOR_EACH x IN a b BEGIN PRINT @5 END\n",
        "@0    = ~text~\n@1    = ~text2~\n@2    = ~He~ ~She~\n@3    = ~Hi~\n@4    = ~Sword~\n@5    = ~%x%~\n"},
       {{"(LOCAL_STRING \"text\" \"\" \"text\" \"\")", "(TRANS_REF 0)"},
        {"(LOCAL_STRING \"text2\" \"\" \"text2\" \"\")", "(TRANS_REF 1)"},
        {"(LOCAL_STRING \"He\" \"\" \"She\" \"\")", "(TRANS_REF 2)"},
        {"(LOCAL_STRING \"Hi\" \"\" \"Hi\" \"\")", "(TRANS_REF 3)"},
        {"(LOCAL_STRING \"%x%\" \"\" \"%x%\" \"\")", "(TRANS_REF 5)"}}},
      {"TPP",
       {"SAY 0x10 ~Hi~ PATCH_PRINT ~Bye~ SPRINT v ~Hi~\n", "SAY 0x10 @0 PATCH_PRINT @1 SPRINT v @0\n",
        "@0    = ~Hi~\n@1    = ~Bye~\n"},
       {{"(LOCAL_STRING \"Hi\" \"\" \"Hi\" \"\")", "(TRANS_REF 0)"},
        {"(LOCAL_STRING \"Bye\" \"\" \"Bye\" \"\")", "(TRANS_REF 1)"}}},
  };
  for (const Script_case& sc : cases) {
    SCOPED_TRACE(sc.c.source);
    const Rewritten r = rewrite(sc.kind, sc.c.source);
    EXPECT_EQ(r.source, sc.c.rewritten);
    EXPECT_EQ(r.tra, sc.c.tra);
    std::string expected = tree_of(sc.kind, sc.c.source);
    for (const auto& [text, ref] : sc.texts)
      for (size_t at = expected.find(text); at != std::string::npos; at = expected.find(text, at))
        expected.replace(at, text.size(), ref);
    EXPECT_EQ(tree_of(sc.kind, r.source), expected);
  }
}

TEST_F(Core, NumbersFromAnOldTraFileAndTheRunningNumber) {
  const std::string d = "BEGIN foo IF ~~ THEN BEGIN s SAY ~Hello~ IF ~~ THEN REPLY ~New~ REPLY ~Bye~ EXIT END";
  auto old = [](std::vector<std::pair<int, std::string>> entries) {
    std::vector<std::pair<int, tlk_string>> list;
    for (auto& [n, text] : entries) list.emplace_back(n, tlk_string::local_string({text, "", text, ""}));
    return list;
  };
  struct Numbering {
    Options options;
    std::string rewritten;
    std::string tra;
    int next;
  } const cases[] = {
      {{}, "SAY @0 IF ~~ THEN REPLY @1 REPLY @2", "@0    = ~Hello~\n@1    = ~New~\n@2    = ~Bye~\n", 3},
      {{{}, 100, false},
       "SAY @100 IF ~~ THEN REPLY @101 REPLY @102",
       "@100  = ~Hello~\n@101  = ~New~\n@102  = ~Bye~\n",
       103},
      // Old numbers are kept, old entries come first, new ones count on
      // from above the highest old number or from --traify#.
      {{old({{7, "Hello"}, {3, "Bye"}, {5, "Unused"}}), 0, false},
       "SAY @7 IF ~~ THEN REPLY @8 REPLY @3",
       "@7    = ~Hello~\n@3    = ~Bye~\n@5    = ~Unused~\n@8    = ~New~\n",
       9},
      {{old({{7, "Hello"}}), 100, false},
       "SAY @7 IF ~~ THEN REPLY @100 REPLY @101",
       "@7    = ~Hello~\n@100  = ~New~\n@101  = ~Bye~\n",
       102},
      // The first of two old entries of one text gives its number.
      {{old({{1, "Bye"}, {2, "Bye"}}), 0, false},
       "SAY @3 IF ~~ THEN REPLY @4 REPLY @1",
       "@1    = ~Bye~\n@2    = ~Bye~\n@3    = ~Hello~\n@4    = ~New~\n",
       5},
      // Comments follow the references made.
      {{old({{3, "Hello"}}), 0, true},
       "SAY @3 /* Hello */ IF ~~ THEN REPLY @4 /* New */ REPLY @5 /* Bye */",
       "@3    = ~Hello~\n@4    = ~New~\n@5    = ~Bye~\n",
       6},
  };
  for (const Numbering& c : cases) {
    SCOPED_TRACE(c.tra);
    const Rewritten r = rewrite("D", d, c.options);
    EXPECT_EQ(r.source, "BEGIN foo IF ~~ THEN BEGIN s " + c.rewritten + " EXIT END");
    EXPECT_EQ(r.tra, c.tra);
    EXPECT_EQ(r.next_number, c.next);
  }
  EXPECT_EQ(failure_of([&] { rewrite("D", d, Options{{{1, tlk_string::string_ref(5)}}, 0, false}); }),
            "Failure(\"traify1\")");
}

TEST_F(Core, CommentsNeverEndEarlyNorRepeat) {
  Options o{{{3, tlk_string::local_string({"Hello", "", "Hello", ""})}}, 0, true};
  // A reference that already has its comment is not a text: it stays.
  const std::string done = "BEGIN foo IF ~~ THEN BEGIN s SAY @3 /* Hello */ IF ~~ THEN EXIT END";
  EXPECT_EQ(rewrite("D", done, o).source, done);
  // Comment marks in a text are broken up, so the comment ends where it
  // should and the source reads back the same.
  const std::string d = "BEGIN foo IF ~~ THEN BEGIN s SAY ~a */ b /* c~ IF ~~ THEN EXIT END";
  const Rewritten r = rewrite("D", d, o);
  EXPECT_EQ(r.source, "BEGIN foo IF ~~ THEN BEGIN s SAY @4 /* a * / b / * c */ IF ~~ THEN EXIT END");
  EXPECT_EQ(dlg_of(r.source, r.tra), dlg_of(d, ""));
}

TEST_F(Core, WhatIsNotASourceFails) {
  Output_capture out;
  EXPECT_EQ(failure_of([] { traify_text("x.txt", "TXT", "~a~", {}); }), "Failure(\"TXT\")");
  EXPECT_EQ(out.console(), "ERROR: don't know how to --traify files with extension [TXT]\n");
  EXPECT_EQ(failure_of([] { traify_text("x.d", "D", "BEGIN ~a~ IF", {}); }), "Parsing.Parse_error");
  EXPECT_FALSE(dc::state.collected_strings);  // collection is off again
}

// ---------------------------------------------------------------------------
// The modes, end to end.

class Modes : public ::testing::Test {
 protected:
  Modes() {
    fixture.dialog = {tlk_text("zero"), tlk_text("one"), tlk_text("two"), tlk_text("three"), tlk_text("four"),
                   tlk_text("Sword")};
    testing::add_script_tables(fixture);
    fixture.build();
  }

  testing::Program_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {kemlu, "--game", fixture.path(), "--no-exit-pause"});
    return testing::run_program(testing::Program_run{args, "", dir.str(), {{"TERM", "xterm"}}, ""});
  }
  std::string read(const std::string& rel) const { return dir.read(rel); }
  bool exists(const std::string& rel) const { return fs::exists(dir.path() / rel); }

  testing::Game_fixture fixture;
  testing::Temp_dir dir;
};

TEST_F(Modes, TraifyWritesTheSourceAndItsTraFile) {
  const std::string d = "BEGIN foo IF ~~ THEN BEGIN s SAY ~Hi~ IF ~~ THEN EXIT END\n";
  dir.write("x.D", d);
  fs::create_directory(dir.path() / "out");
  auto r = run({"--traify", "x.D", "--out", "out", "--traify#", "10"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[x.D] parsed for --traify: wrote [out/x.d] and [out/x.tra]\n"), std::string::npos) << r.out;
  EXPECT_EQ(read("out/x.d"), "BEGIN foo IF ~~ THEN BEGIN s SAY @10 IF ~~ THEN EXIT END\n");
  EXPECT_EQ(read("out/x.tra"), "@10   = ~Hi~\n");
  EXPECT_EQ(read("x.D"), d);

  // Without --out the source is rewritten where it is.
  dir.write("old.tra", "@4 = ~Hi~");
  r = run({"--traify", "x.D", "--traify-old-tra", "old.tra", "--traify-comment"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("x.D"), "BEGIN foo IF ~~ THEN BEGIN s SAY @4 /* Hi */ IF ~~ THEN EXIT END\n");
  EXPECT_EQ(read("x.tra"), "@4    = ~Hi~\n");
}

TEST_F(Modes, TraifyThatFailsWritesNothing) {
  struct Failing {
    std::string file, text, message;
  } const cases[] = {
      {"x.txt", "~a~", "ERROR: don't know how to --traify files with extension [TXT]\n"
                       "ERROR: problem tra-ifying file [x.txt]: Failure(\"TXT\")\n"},
      {"x.d", "BEGIN foo IF ~~ THEN BEGIN s SAY ~Hi~", "ERROR: problem tra-ifying file [x.d]: Parsing.Parse_error\n"},
      {"x.baf", "IF True( THEN END", "ERROR: problem tra-ifying file [x.baf]: Parsing.Parse_error\n"},
  };
  for (const Failing& c : cases) {
    SCOPED_TRACE(c.file);
    dir.write(c.file, c.text);
    const auto r = run({"--traify", c.file});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FATAL ERROR"), std::string::npos) << r.out;
    EXPECT_EQ(read(c.file), c.text);
    EXPECT_FALSE(exists("x.tra"));
    EXPECT_EQ(r.out.find("parsed for --traify"), std::string::npos) << r.out;
  }
}

TEST_F(Modes, UntraifyPutsTheTextsBack) {
  dir.write("x.tra",
            "@1 = ~one~\n@12 = ~twelve~ [SND] ~douze~\n@2 = \"see @1 and ~x~\"\n@3 = ~He~ [SNDM] ~He~ [SNDF]\n"
            "@4 = ~\\1 \\\\ \\n~\n");
  dir.write("x.d", "A @12 B @123 C @1x D @2 E @3 F @-1 H @4 G @12");
  auto r = run({"--untraify-d", "x.d", "--untraify-tra", "x.tra"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // @123 is another number; a text put back is not searched again; the
  // reference that ends the file is replaced too.
  EXPECT_EQ(read("x.d"),
            "A ~twelve~ [SND] ~douze~ B @123 C ~one~x D \"see @1 and ~x~\" E ~He~ [SNDM] ~He~ [SNDF] F @-1 "
            "H ~\\1 \\\\ \\n~ G ~twelve~ [SND] ~douze~");
  EXPECT_NE(r.out.find("[x.d] untraified with [x.tra]: wrote [x.d]\n"), std::string::npos) << r.out;

  // The result compiles with no TRA file into what the references gave.
  dir.write("y.d", "BEGIN ~Y~ IF ~~ THEN BEGIN s SAY @12 IF ~~ THEN REPLY @2 EXIT END\n");
  fs::create_directory(dir.path() / "out");
  r = run({"--untraify-d", "y.d", "--untraify-tra", "x.tra", "--out", "out"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(run({"out/y.d", "--out", "out"}).status, 0);
  const std::string untraified = read("out/Y.dlg");
  EXPECT_FALSE(untraified.empty());
  EXPECT_EQ(run({"x.tra", "y.d", "--out", "out"}).status, 0);
  EXPECT_EQ(read("out/Y.dlg"), untraified);

  dir.write("bad.tra", "@1 = #3");
  r = run({"--untraify-d", "x.d", "--untraify-tra", "bad.tra"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FATAL ERROR: Failure(\"traify1\")"), std::string::npos) << r.out;
}

TEST_F(Modes, ForceifyNumbersTheTextsTheTableHolds) {
  const std::string tp2 =
      "BACKUP ~backup~ AUTHOR ~me~\nBEGIN ~Sword~\nPRINT ~Sword~ [SND] PRINT \"Sword\" PRINT ~Shield~ "
      "PRINT !5 ~Sword~ // ~Sword~\n";
  dir.write("x.tp2", tp2);
  auto r = run({"--forceify", "x.tp2", "--out", "y.tp2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::string forced =
      "BACKUP ~backup~ AUTHOR ~me~\nBEGIN !5 ~Sword~\nPRINT ~Sword~ [SND] PRINT !5 \"Sword\" PRINT ~Shield~ "
      "PRINT !5 ~Sword~ // ~Sword~\n";
  EXPECT_EQ(read("y.tp2"), forced);
  // The table's Sword has no sound; Shield is not there at all.
  for (const std::string text : {"Sword", "Shield"}) {
    const std::string missing = "WARNING: cannot find [" + text + "] in dialog.tlk: not --forceifying that string\n";
    EXPECT_NE(r.out.find(missing + missing + missing), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(missing + missing + missing + missing), std::string::npos) << r.out;
  }
  EXPECT_NE(r.out.find("[x.tp2] parsed for --forceify: wrote [y.tp2]\n"), std::string::npos) << r.out;

  // A second run changes nothing.
  r = run({"--forceify", "y.tp2", "--out", "z.tp2"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read("z.tp2"), forced);

  dir.write("x.baf", "IF True() THEN RESPONSE #100 DestroySelf() END");
  r = run({"--forceify", "x.baf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR: don't know how to --forceify files with extension [BAF]\n"
                       "ERROR: problem force-ifying file [x.baf]: Failure(\"BAF\")\n"),
            std::string::npos)
      << r.out;
}

TEST_F(Modes, TrbifyWritesWhatTheTraFileHolds) {
  const std::string tra = "@1 = ~one~ [SND] ~uno~\n@-2 = #3\n@5 = ~a\\b~\n@1 = %again%\n";
  dir.write("x.tra", tra);
  fs::create_directory(dir.path() / "out");
  for (const auto& [args, out] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"--trbify", "x.tra"}, "x.trb"}, {{"--trbify", "x.tra", "--out", "out"}, "out/x.trb"}}) {
    SCOPED_TRACE(out);
    const auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[x.tra] compiled for --trbify: wrote [" + out + "]\n"), std::string::npos) << r.out;
    const Output_capture quiet;
    const testing::Current_dir here(dir.str());
    EXPECT_EQ(load_files::get_tra_list_filename(out), load_files::get_tra_list_filename("x.tra"));
  }
}

}  // namespace
}  // namespace kemlu::traify
