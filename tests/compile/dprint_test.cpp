// The D printer: golden D and TRA texts of one dialogue under every
// combination of the printer's switches, weights, TRA numbering, female
// texts, state selections, the "// from:" comments, outside states under
// the transitive flag (on a small game whose dialogues lead into each
// other), the failures that end printing, and the comparison of two
// dialogues.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compile/dlg.h"
#include "compile/dprint.h"
#include "support/dlg_fixture.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "game/tlk.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu::dprint {
namespace {

using testing::dlg_bytes;
using testing::exit_;
using testing::goto_;
using testing::Output_capture;
using testing::said;
using testing::tlk_text;

// ---------------------------------------------------------------------------
// Building dialogues.

dlg::trans to(dlg::next n) { return dlg::make_trans_of_next(std::move(n)); }
// Each of these helpers takes its transition by value and returns the changed copy, so calls nest
// from the inside out: with_reply(to(exit_), 2) is an exit that carries reply 2. The number
// becomes a string reference, so its text comes from the string table when the dialogue is
// printed.
dlg::trans with_reply(dlg::trans t, int r) {
  t.reply = tlk_string::string_ref(r);
  return t;
}
dlg::trans with_trigger(dlg::trans t, std::string s) {
  t.trigger = std::move(s);
  return t;
}
dlg::trans with_action(dlg::trans t, std::string s) {
  t.action = std::move(s);
  return t;
}
// The kind decides the keyword in the D text: dlg::JOURNAL gives "JOURNAL #3",
// dlg::UNSOLVED_JOURNAL gives "UNSOLVED_JOURNAL #6". Both hold their text as a string reference,
// like a reply.
dlg::trans with_journal(dlg::trans t, dlg::journal_kind k, int text) {
  t.journal = dlg::journal_entry{k, tlk_string::string_ref(text)};
  return t;
}
// Replaces the flags as a whole instead of adding bits to them. The value is printed in decimal,
// so 0x20 shows up as FLAGS 32.
dlg::trans with_flags(dlg::trans t, int f) {
  t.flags = f;
  return t;
}

// The dialogue written as a DLG file and read back, as the printer sees
// every dialogue (labels are state numbers, links to it recorded).
dlg::dlg read_back(std::string name, std::vector<dlg::state> states, int flags = 0) {
  const std::string bytes = dlg_bytes(name, std::move(states), flags);
  // Keeps whatever the reading writes to the console out of the test's own output.
  Output_capture quiet;
  // Reading has an effect beyond the returned value: the links of the dialogue go into
  // dlg::dlg_state.from_links, which the "// from:" comments draw on. Reading a second dialogue
  // can therefore change how an earlier one prints.
  return dlg::load_dlg(name, bytes);
}

// Entry n reads "text n" for the numbers 0 to 9, so a printed text tells at once which number it
// came from. The sound on entry 4 puts a [SND4] beside that text wherever it is shown; 10 is the
// first number past the end.
tlk_table male_table() {
  tlk_table t;
  for (int i = 0; i < 10; ++i) t.push_back(tlk_text("text " + std::to_string(i)));
  t[4].sound = "SND4";
  return t;
}

// FOO: a triggered state with a reply into state 1 and a conditioned
// exit with an action and a journal entry; state 1 with a FLAGS 32
// transition into BAR and an unsolved journal exit; state 2, said by
// nobody, without transitions.
dlg::dlg foo() {
  // The three states get the labels 0, 1 and 2 on the way through the file. A target in FOO itself
  // prints as GOTO, one in BAR as EXTERN with the dialogue's name. The action holds blanks and a
  // carriage return before its line feed, which the printed D text no longer has.
  return read_back(
      "FOO",
      {said(1,
            {with_reply(to(goto_("FOO", 1)), 2),
             with_journal(with_action(with_trigger(to(exit_), "Global(\"x\",\"GLOBAL\",1)"),
                                      "SetGlobal(\"y\",\"GLOBAL\",1)   \r\nDestroySelf()"),
                          dlg::JOURNAL, 3)},
            "True()"),
       said(4, {with_flags(with_reply(to(goto_("BAR", 0)), 5), 0x20),
                with_journal(to(exit_), dlg::UNSOLVED_JOURNAL, 6)}),
       said(7, {})});
}

// The printer's switches and numbering are shared by the whole process, so they are put back both
// before and after each test. A test that stops halfway then leaves no switch set for the next
// one.
class Dprint : public ::testing::Test {
 protected:
  Dprint() { reset(); }
  ~Dprint() override { reset(); }
  static void reset() {
    reset_settings();
    // The counter and the map from texts to numbers have to be cleared together: a kept map would
    // go on naming numbers that the counter is about to hand out again.
    state.tra_counter = 0;
    state.tra_of_text.clear();
    // Links pile up as dialogues are read. Several tests read a FOO, and without this the links
    // found by one test would show up in the "// from:" lists of another.
    dlg::dlg_state.from_links.clear();
    testing::reset_util_flags();
  }

  // emit_d of the whole dialogue; the TRA text in *tra when asked for.
  std::string print(const dlg::dlg& d, std::string* tra = nullptr, const tlk_table* female = nullptr,
                    bool transitive = false, bool toplevel = false, const action_rewriter& r = keep_action) {
    // Starts empty for each call, so the result holds the text of this one print, even where a
    // test prints the same dialogue several times.
    std::string out;
    Output_capture cap;
    // "out.d" is only a label here: the text goes into the string, and the name appears in the
    // console message. The std::nullopt stands where a single state's number could be given, and
    // so asks for the whole dialogue.
    emit_d(d, "out.d", male, female, out, tra, std::nullopt, r, transitive, toplevel);
    printed = cap.console();
    return out;
  }

  // Each test has its own table, so a test may change entries in it, as the TRA tests do, without
  // a later test seeing the change.
  tlk_table male = male_table();
  std::string printed;  // what the last print wrote to the console
};

TEST_F(Dprint, GoldenTextsForEachSwitch) {
  const dlg::dlg d = foo();
  // One row for each combination of switches, with the whole D text expected from it. An empty
  // d_text means the text is derived from the first row, so that row has to stay the one with the
  // defaults.
  struct Case {
    const char* what;
    bool comments, from, text;
    std::string d_text;
  } cases[] = {
      {"defaults", true, true, false,
       "BEGIN ~FOO~\n"
       "\nIF ~True()~ THEN BEGIN 0 // from:\n"
       "  SAY #1 /* ~text 1~ */\n"
       "  IF ~~ THEN REPLY #2 /* ~text 2~ */ GOTO 1\n"
       "  IF ~Global(\"x\",\"GLOBAL\",1)~ THEN DO ~SetGlobal(\"y\",\"GLOBAL\",1)\nDestroySelf()~ JOURNAL #3 /* ~text 3~ "
       "*/ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 1 // from: 0.0\n"
       "  SAY #4 /* ~text 4~ [SND4] */\n"
       "  IF ~~ THEN REPLY #5 /* ~text 5~ */ FLAGS 32 EXTERN ~BAR~ 0\n"
       "  IF ~~ THEN UNSOLVED_JOURNAL #6 /* ~text 6~ */ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 2 // from:\n"
       "  SAY #7 /* ~text 7~ */\n"
       "END\n"},
      {"--nofrom", true, false, false, ""},
      {"--nocom", false, true, false,
       "BEGIN ~FOO~\n"
       "\nIF ~True()~ THEN BEGIN 0\n"
       "  SAY #1\n"
       "  IF ~~ THEN REPLY #2 GOTO 1\n"
       "  IF ~Global(\"x\",\"GLOBAL\",1)~ THEN DO ~SetGlobal(\"y\",\"GLOBAL\",1)\nDestroySelf()~ JOURNAL #3 EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 1\n"
       "  SAY #4\n"
       "  IF ~~ THEN REPLY #5 FLAGS 32 EXTERN ~BAR~ 0\n"
       "  IF ~~ THEN UNSOLVED_JOURNAL #6 EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 2\n"
       "  SAY #7\n"
       "END\n"},
      {"--text", true, false, true,
       "BEGIN ~FOO~\n"
       "\nIF ~True()~ THEN BEGIN 0\n"
       "  SAY ~text 1~ /* #1 */\n"
       "  IF ~~ THEN REPLY ~text 2~ /* #2 */ GOTO 1\n"
       "  IF ~Global(\"x\",\"GLOBAL\",1)~ THEN DO ~SetGlobal(\"y\",\"GLOBAL\",1)\nDestroySelf()~ JOURNAL ~text 3~ /* #3 "
       "*/ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 1\n"
       "  SAY ~text 4~ [SND4] /* #4 */\n"
       "  IF ~~ THEN REPLY ~text 5~ /* #5 */ FLAGS 32 EXTERN ~BAR~ 0\n"
       "  IF ~~ THEN UNSOLVED_JOURNAL ~text 6~ /* #6 */ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 2\n"
       "  SAY ~text 7~ /* #7 */\n"
       "END\n"},
      {"--text --nocom", false, false, true,
       "BEGIN ~FOO~\n"
       "\nIF ~True()~ THEN BEGIN 0\n"
       "  SAY ~text 1~\n"
       "  IF ~~ THEN REPLY ~text 2~ GOTO 1\n"
       "  IF ~Global(\"x\",\"GLOBAL\",1)~ THEN DO ~SetGlobal(\"y\",\"GLOBAL\",1)\nDestroySelf()~ JOURNAL ~text 3~ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 1\n"
       "  SAY ~text 4~ [SND4]\n"
       "  IF ~~ THEN REPLY ~text 5~ FLAGS 32 EXTERN ~BAR~ 0\n"
       "  IF ~~ THEN UNSOLVED_JOURNAL ~text 6~ EXIT\n"
       "END\n"
       "\nIF ~~ THEN BEGIN 2\n"
       "  SAY ~text 7~\n"
       "END\n"},
  };
  // All three switches are set anew for each row, so nothing carries over from the row before. In
  // the "--nocom" row the "from" switch is on while comments are off, and no "// from:" is
  // printed: turning comments off wins.
  for (auto& c : cases) {
    state.emit_comments = c.comments;
    dlg::dlg_state.emit_from_comments = c.from;
    state.emit_text = c.text;
    std::string expected = c.d_text;
    if (expected.empty()) {  // the defaults without the "// from:" comments
      expected = cases[0].d_text;
      // The longer pattern must go first. Erasing " // from:" first would turn "BEGIN 1 // from:
      // 0.0" into "BEGIN 1 0.0" and leave the link behind. The inner loop repeats until the
      // pattern is gone, since states 0 and 2 both end in the short form.
      for (const char* f : {" // from: 0.0", " // from:"})
        for (size_t at; (at = expected.find(f)) != std::string::npos;) expected.erase(at, std::string(f).size());
    }
    EXPECT_EQ(print(d), expected) << c.what;
    // The console line is the same under every combination of switches: the output name that print
    // passes, then the dialogue's name with its extension.
    EXPECT_EQ(printed, "[out.d] created from [FOO.DLG]\n") << c.what;
  }
}

TEST_F(Dprint, TraOutputNumbersEachTextOnceAndStartsAfreshForEachOutput) {
  // States 0 and 2 say the same text; state 1's reply repeats it too.
  const dlg::dlg d = read_back("TWO", {said(1, {with_reply(to(goto_("TWO", 1)), 2)}),
                                       said(3, {with_reply(with_action(to(exit_), "X()"), 1)}), said(1, {})});
  // Numbers follow first use. State 0 says text 1 (@1) and replies with text 2 (@2), state 1 says
  // text 3 (@3), and the later uses of text 1, in state 1's reply and in state 2, go back to @1.
  // The comment behind each number shows the text and its string reference.
  const std::string d_comments =
      "BEGIN ~TWO~\n"
      "\nIF ~~ THEN BEGIN 0 // from:\n"
      "  SAY @1 /* ~text 1~ #1 */\n"
      "  IF ~~ THEN REPLY @2 /* ~text 2~ #2 */ GOTO 1\n"
      "END\n"
      "\nIF ~~ THEN BEGIN 1 // from: 0.0\n"
      "  SAY @3 /* ~text 3~ #3 */\n"
      "  IF ~~ THEN REPLY @1 /* ~text 1~ #1 */ DO ~X()~ EXIT\n"
      "END\n"
      "\nIF ~~ THEN BEGIN 2 // from:\n"
      "  SAY @1 /* ~text 1~ #1 */\n"
      "END\n";
  // Text 1 is used three times in the D text but has one line here, and the lines stand in the
  // order of their numbers.
  const std::string tra_lines =
      "@1   = ~text 1~\n"
      "@2   = ~text 2~\n"
      "@3   = ~text 3~\n";
  std::string tra;
  EXPECT_EQ(print(d, &tra), d_comments);
  EXPECT_EQ(tra, "// TWO translation file\n" + tra_lines);

  // A second output (a second pass, or another dialogue) holds every
  // text its D text refers to, numbered from @1 again.
  std::string tra2;
  // Nothing in the test resets the counter or the map between the two prints, so the fresh start
  // has to come from emit_d itself. If the map survived, the second TRA text would lack lines for
  // numbers that the D text uses.
  EXPECT_EQ(print(d, &tra2), d_comments);
  EXPECT_EQ(tra2, tra);
  const dlg::dlg other = read_back("OTHER", {said(3, {}), said(8, {})});
  std::string tra3;
  // Text 3 was @3 in the output of TWO and is @1 here, because it is the first text that OTHER
  // uses.
  print(other, &tra3);
  EXPECT_EQ(tra3, "// OTHER translation file\n@1   = ~text 3~\n@2   = ~text 8~\n");

  // Without comments: neither the TRA header nor the comments.
  state.emit_comments = false;
  std::string tra4;
  // Turning comments off changes what stands beside the numbers, not the numbers: the same uses
  // get @1, @2 and @3 as before.
  EXPECT_EQ(print(d, &tra4),
            "BEGIN ~TWO~\n"
            "\nIF ~~ THEN BEGIN 0\n  SAY @1\n  IF ~~ THEN REPLY @2 GOTO 1\nEND\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY @3\n  IF ~~ THEN REPLY @1 DO ~X()~ EXIT\nEND\n"
            "\nIF ~~ THEN BEGIN 2\n  SAY @1\nEND\n");
  EXPECT_EQ(tra4, tra_lines);

  // --transref: the reference, then the text in a comment.
  state.emit_comments = true;
  state.emit_transref = true;
  std::string tra5;
  print(d, &tra5);
  EXPECT_EQ(tra5,
            "// TWO translation file\n"
            "@1   = #1 /* ~text 1~ */\n"
            "@2   = #2 /* ~text 2~ */\n"
            "@3   = #3 /* ~text 3~ */\n");
  // There a line stands for its number: equal texts of two numbers get
  // a line each.
  male[8].text = "text 1";
  // The states say 1, 8 and 1, and entry 8 now reads like entry 1. The expected numbers are @1, @2
  // and @1: the equal text of 8 does not fall back on @1, while the repeated reference 1 does.
  const dlg::dlg same = read_back("S", {said(1, {}), said(8, {}), said(1, {})});
  std::string tra6;
  // The searched text runs from the end of state 1 into state 2, so one search checks both that 8
  // got a new number and that 1 got its old one again.
  EXPECT_NE(print(same, &tra6).find("SAY @2 /* ~text 1~ #8 */\nEND\n\nIF ~~ THEN BEGIN 2 // from:\n  SAY @1 "),
            std::string::npos);
  EXPECT_EQ(tra6, "// S translation file\n@1   = #1 /* ~text 1~ */\n@2   = #8 /* ~text 1~ */\n");
}

TEST_F(Dprint, FemaleTextsAreShownBesideTheMaleOnes) {
  // Starting from a copy makes the two tables equal except where the test changes them, so entry 3
  // serves as the case where both texts agree and one is shown.
  tlk_table female = male;
  female[1].text = "she 1";
  // Here just the sound differs. The pair is still printed as two texts, "~text 2~ ~text 2~
  // [FSND]", so the comparison of male and female takes the sound into account.
  female[2].sound = "FSND";
  const dlg::dlg d = read_back("F", {said(1, {with_reply(to(exit_), 2)}), said(3, {})});
  dlg::dlg_state.emit_from_comments = false;
  EXPECT_EQ(print(d, nullptr, &female),
            "BEGIN ~F~\n"
            "\nIF ~~ THEN BEGIN 0\n"
            "  SAY #1 /* ~text 1~ ~she 1~ */\n"
            "  IF ~~ THEN REPLY #2 /* ~text 2~ ~text 2~ [FSND] */ EXIT\n"
            "END\n"
            "\nIF ~~ THEN BEGIN 1\n"
            "  SAY #3 /* ~text 3~ */\n"  // the same text: shown once
            "END\n");
  state.emit_text = true;
  EXPECT_NE(print(d, nullptr, &female).find("  SAY ~text 1~ ~she 1~ /* #1 */\n"), std::string::npos);
  std::string tra;
  state.emit_text = false;
  // With a TRA output the pairs move into the TRA lines, following the same rule: both texts where
  // they differ, one where they are equal.
  print(d, &tra, &female);
  EXPECT_EQ(tra,
            "// F translation file\n"
            "@1   = ~text 1~ ~she 1~\n"
            "@2   = ~text 2~ ~text 2~ [FSND]\n"
            "@3   = ~text 3~\n");

  // A male text said with two different female texts gets two numbers:
  // the second must not take the first one's female text.
  female[3].text = "she 3";
  male[5].text = "text 3";
  // The copy was taken before male[5] changed, so female[5] still held "text 5". Now reference 3
  // is the pair "text 3" and "she 3", and reference 5 is "text 3" for both, which leaves the male
  // text as the one thing they share.
  female[5].text = "text 3";
  const dlg::dlg twice = read_back("T", {said(3, {}), said(5, {})});
  std::string tra2;
  print(twice, &tra2, &female);
  EXPECT_EQ(tra2, "// T translation file\n@1   = ~text 3~ ~she 3~\n@2   = ~text 3~\n");
}

TEST_F(Dprint, NumbersOutsideTheStringTablePrintAsReferences) {
  // The table covers 0 to 9, so 10 lies one past its end and -1 before its start. One is used as a
  // said text and the other as a reply, which covers both places.
  const dlg::dlg d = read_back("BAD", {said(10, {with_reply(to(exit_), -1)})});
  dlg::dlg_state.emit_from_comments = false;
  // The same text is expected in three modes: by default, with emit_text on, and with a TRA
  // output. There is no text to show or to number, so in each of them the reference stays in the D
  // text and the comment says it is invalid.
  const std::string commented =
      "BEGIN ~BAD~\n\nIF ~~ THEN BEGIN 0\n  SAY #10 /* <Invalid Strref 10> */\n"
      "  IF ~~ THEN REPLY #-1 /* <Invalid Strref -1> */ EXIT\nEND\n";
  EXPECT_EQ(print(d), commented);
  state.emit_text = true;
  EXPECT_EQ(print(d), commented);
  std::string tra;
  state.emit_text = false;
  EXPECT_EQ(print(d, &tra), commented);
  // Just the header: neither number was given a TRA line, which fits the D text, where no @ number
  // appears.
  EXPECT_EQ(tra, "// BAD translation file\n");
  state.emit_comments = false;
  EXPECT_EQ(print(d), "BEGIN ~BAD~\n\nIF ~~ THEN BEGIN 0\n  SAY #10\n  IF ~~ THEN REPLY #-1 EXIT\nEND\n");
}

TEST_F(Dprint, WeightsArePrintedOnlyWhenTheyAreOutOfOrder) {
  dlg::dlg_state.emit_from_comments = false;
  state.emit_comments = false;
  // In order (states without a trigger have no weight).
  dlg::dlg ordered{"W", {said(1, {}, "A()", 0), said(2, {}), said(3, {}, "B()", 1), said(4, {}, "C()", 2)}, 0};
  EXPECT_EQ(print(ordered).find("WEIGHT"), std::string::npos);

  // From top to bottom the weights are 2, 0, none and 1, which do not rise. One break in the order
  // is enough for every state with a trigger to print its WEIGHT, also those that follow each
  // other correctly; state 2, without a trigger, prints none.
  dlg::dlg swapped{"W", {said(1, {}, "A()", 2), said(2, {}, "B()", 0), said(3, {}), said(4, {}, "C()", 1)}, 0};
  EXPECT_EQ(print(swapped),
            "BEGIN ~W~\n"
            "\nIF WEIGHT #2 ~A()~ THEN BEGIN 0\n  SAY #1\nEND\n"
            "\nIF WEIGHT #0 ~B()~ THEN BEGIN 1\n  SAY #2\nEND\n"
            "\nIF ~~ THEN BEGIN 2\n  SAY #3\nEND\n"
            "\nIF WEIGHT #1 ~C()~ THEN BEGIN 3\n  SAY #4\nEND\n");
  state.emit_comments = true;
  // The note goes to a state that has lower weights below it. State 0 has weight 2, and states 1
  // (weight 0) and 3 (weight 1) come later but are lower, hence "1 3". Below state 1 there is just
  // the higher weight 1, and below state 3 nothing, so they get no note.
  EXPECT_EQ(print(swapped),
            "BEGIN ~W~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n"
            "\nIF WEIGHT #2 /* Triggers after states #: 1 3 even though they appear after this state */\n"
            "~A()~ THEN BEGIN 0\n  SAY #1 /* ~text 1~ */\nEND\n"
            "\nIF WEIGHT #0 ~B()~ THEN BEGIN 1\n  SAY #2 /* ~text 2~ */\nEND\n"
            "\nIF ~~ THEN BEGIN 2\n  SAY #3 /* ~text 3~ */\nEND\n"
            "\nIF WEIGHT #1 ~C()~ THEN BEGIN 3\n  SAY #4 /* ~text 4~ [SND4] */\nEND\n");
}

TEST_F(Dprint, HeaderFlagsTriggerTextsAndSelections) {
  dlg::dlg_state.emit_from_comments = false;
  state.emit_comments = false;
  var::set_string("who", "Imoen");
  // The trigger tests two things at once. %who% comes out as the value set above, and the blanks
  // around the line break disappear together with the carriage return, leaving "See(\"Imoen\")"
  // and "True()" on lines of their own. The last argument is the dialogue's flags, which follow
  // the name in the header when they are not zero.
  dlg::dlg d = read_back("H", {said(1, {with_trigger(to(exit_), "See(\"%who%\")  \r\n  True()")}, "A()"),
                               said(2, {to(goto_("H", 0))}), said(3, {to(exit_)}, "B()")},
                         4);
  EXPECT_EQ(print(d),
            "BEGIN ~H~ 4\n"
            "\nIF ~A()~ THEN BEGIN 0\n  SAY #1\n  IF ~See(\"Imoen\")\nTrue()~ THEN EXIT\nEND\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY #2\n  IF ~~ THEN GOTO 0\nEND\n"
            "\nIF ~B()~ THEN BEGIN 2\n  SAY #3\n  IF ~~ THEN EXIT\nEND\n");
  state.emit_comments = true;
  // 69 is the length of the expected text, which runs from the header through the blank line to
  // the start of the first state. Whoever changes the wording of the comment has to change this
  // number too.
  EXPECT_EQ(print(d).substr(0, 69), "BEGIN ~H~ 4 // non-zero flags may indicate non-pausing dialogue\n\nIF ~");
  state.emit_comments = false;

  // Top-level states only; then a selection of states.
  std::string top = print(d, nullptr, nullptr, false, true);
  // States 0 and 2 have the triggers A() and B(); state 1 has none and is reached from elsewhere,
  // so it is left out of a top-level print.
  EXPECT_NE(top.find("BEGIN 0"), std::string::npos);
  EXPECT_EQ(top.find("BEGIN 1"), std::string::npos);
  EXPECT_NE(top.find("BEGIN 2"), std::string::npos);
  state.state_filter_on = true;
  // Both ends of a range belong to it: {1, 2} prints states 1 and 2 and leaves out state 0.
  state.state_filter.ranges = {{1, 2}};
  std::string some = print(d);
  EXPECT_EQ(some.find("BEGIN 0"), std::string::npos);
  EXPECT_NE(some.find("BEGIN 1"), std::string::npos);
  EXPECT_NE(some.find("BEGIN 2"), std::string::npos);

  // One state alone: no header and no closing line.
  state.state_filter_on = false;
  std::string out;
  Output_capture cap;
  // The 1 asks for a single state. The result is the bare block, and the console stays empty,
  // where a print of the whole dialogue reports "created from".
  emit_d(d, "x", male, nullptr, out, nullptr, 1, keep_action, false, false);
  EXPECT_EQ(out, "\nIF ~~ THEN BEGIN 1\n  SAY #2\n  IF ~~ THEN GOTO 0\nEND\n");
  EXPECT_EQ(cap.console(), "");

  // A text holding a tilde gets other delimiters, so that it reads back.
  dlg::dlg tilde = read_back("T", {said(1, {with_action(to(exit_), "DisplayString(\"~\")")})});
  // Between tildes the text would end at the tilde inside the quotes, so the printer changes to
  // percent signs for this action.
  EXPECT_NE(print(tilde).find("THEN DO %DisplayString(\"~\")% EXIT"), std::string::npos);
}

TEST_F(Dprint, FromCommentsNewestFirstAndEachLinkOnce) {
  // FOO 1 is reached from FOO 0.0, then from BAR 1.1 and BAR 0.0; BAR is
  // read twice, so its links are recorded twice.
  const dlg::dlg d = foo();
  // Called for the links it records; the returned dialogue is not needed. d was read before BAR,
  // yet its print below lists BAR's links, because they are looked up in the shared state at the
  // time of printing.
  for (int i = 0; i < 2; ++i)
    read_back("BAR", {said(1, {to(goto_("FOO", 1))}), said(2, {to(exit_), to(goto_("FOO", 1))})});
  const std::string out = print(d);
  // Each link is written as state.transition, with the dialogue's name in front when it comes from
  // another dialogue. BAR:1.1 is the second transition of BAR's state 1, read after BAR:0.0 and so
  // printed before it; FOO's own 0.0 is the oldest and stands last.
  EXPECT_NE(out.find("BEGIN 1 // from: BAR:1.1 BAR:0.0 0.0\n"), std::string::npos) << out;
}

TEST_F(Dprint, ActionsOfTraOutputGoThroughTheRewriter) {
  const dlg::dlg d = read_back("R", {said(1, {with_action(to(exit_), "DisplayStringHead(Myself,5)")})});
  std::vector<std::string> seen;
  // p turns a string reference into what the D text should hold. The rewriter also records each
  // text it is given, and it adds a marker if comments are on while it runs, so the expected
  // output shows whether they were off.
  auto rewriter = [&](const std::string& text, const strref_printer& p) {
    seen.push_back(text);
    return "DisplayStringHead(Myself," + p(5) + ")" + (state.emit_comments ? " comments!" : "");
  };
  std::string tra;
  dlg::dlg_state.emit_from_comments = false;
  // SAY took @1, so p(5) hands out @2 and adds the line for text 5 to the same TRA output. Neither
  // the marker nor a comment behind @2 appears inside the action, which shows that comments are
  // off during the rewriting.
  EXPECT_EQ(print(d, &tra, nullptr, false, false, rewriter),
            "BEGIN ~R~\n\nIF ~~ THEN BEGIN 0\n  SAY @1 /* ~text 1~ #1 */\n"
            "  IF ~~ THEN DO ~DisplayStringHead(Myself,@2)~ EXIT\nEND\n");
  EXPECT_EQ(seen, std::vector<std::string>{"DisplayStringHead(Myself,5)"});
  EXPECT_EQ(tra, "// R translation file\n@1   = ~text 1~\n@2   = ~text 5~\n");
  // The printer has to put the switch back after the rewriter has run, or the rest of the D text
  // would lose its comments.
  EXPECT_TRUE(state.emit_comments);
  // Without TRA output the rewriter is not asked.
  seen.clear();
  EXPECT_NE(print(d, nullptr, nullptr, false, false, rewriter).find("DO ~DisplayStringHead(Myself,5)~"),
            std::string::npos);
  EXPECT_TRUE(seen.empty());
}

TEST_F(Dprint, DialoguesThatCannotBePrinted) {
  // The console text lists the reports from the inside out: a failing transition is reported
  // first, then the state that holds it. A failure in the said text has no transition and gives
  // one report.
  struct Case {
    const char* what;
    dlg::state s;
    std::string failure;
    std::string console;
  } cases[] = {
      {"a local string said", dlg::make_state_trans(tlk_string::local_string({"hi", "", "", ""}), "0", {}),
       "emit_d:ts: lse", "ERROR: problem emitting state 0: Failure(\"emit_d:ts: lse\")\n"},
      {"a translation reference said", dlg::make_state_trans(tlk_string::trans_ref(3), "0", {}), "emit_d:ts: ts",
       "ERROR: problem emitting state 0: Failure(\"emit_d:ts: ts\")\n"},
      {"a symbolic target", said(1, {to(exit_), to(dlg::next::symbolic("X", "lab", false))}),
       "emit_d : symbolic next",
       "ERROR: problem emitting trans 1: Failure(\"emit_d : symbolic next\")\n"
       "ERROR: problem emitting state 0: Failure(\"emit_d : symbolic next\")\n"},
      {"a COPY_TRANS target", said(1, {to(dlg::next::copy_trans("X", "lab"))}), "emit_d : unresolved COPY_TRANS",
       "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"
       "ERROR: problem emitting state 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"},
      {"a COPY_TRANS_LATE target", said(1, {to(dlg::next::copy_trans_late("X", "lab"))}),
       "emit_d : unresolved COPY_TRANS",
       "ERROR: problem emitting trans 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"
       "ERROR: problem emitting state 0: Failure(\"emit_d : unresolved COPY_TRANS\")\n"},
      {"a local reply", said(1, {with_reply(to(exit_), 0)}), "emit_d:ts: lse",
       "ERROR: problem emitting trans 0: Failure(\"emit_d:ts: lse\")\n"
       "ERROR: problem emitting state 0: Failure(\"emit_d:ts: lse\")\n"},
  };
  // The row "a local reply" is built with reference 0 as a filler, which is replaced here. The
  // index ties this line to the order of the table: a row put in before that one has to move it.
  cases[5].s.trans[0].reply = tlk_string::local_string({"yes", "", "", ""});
  for (auto& c : cases) {
    // Built directly, without the way through a DLG file, so that the symbolic and COPY_TRANS
    // targets reach the printer exactly as given.
    dlg::dlg d{"E", {c.s}, 0};
    std::string out;
    Output_capture cap;
    try {
      emit_d(d, "x", male, nullptr, out, nullptr, std::nullopt, keep_action, false, false);
      // Reached when emit_d returns without throwing. A Failure goes to the handler below, and the
      // checks after it still run for the row.
      ADD_FAILURE() << c.what;
    } catch (const Failure& f) {
      EXPECT_EQ(f.message(), c.failure) << c.what;
    }
    EXPECT_EQ(cap.console(), c.console) << c.what;
    // In the symbolic case the first transition, a plain exit, could be printed before the second
    // one failed, and still nothing of it is here. A state's text must reach the output as a whole
    // or not at all; the header is already written by then.
    EXPECT_EQ(out, "BEGIN ~E~\n") << c.what;  // the state left nothing behind
  }
}

// A small game whose dialogues lead into each other: A into B, B into C
// and back into A, C into B (a cycle) and into MISSING, which the game
// lacks, and into BROKEN 0, which cannot be printed, and D, whose state 5
// does not exist.
class Transitive : public Dprint {
 protected:
  // The files are entered before the game is built, and the game is put in use after that. Its
  // string table is the fixture's male table, so the numbers in outside states show the same texts
  // as those in A.
  Transitive() {
    f.dialog = male;
    f.file("override/B.DLG", dlg_bytes("B", {said(2, {to(goto_("C", 0)), to(goto_("A", 1))}), said(9, {})}));
    f.file("override/C.DLG",
           dlg_bytes("C", {said(3, {to(goto_("B", 0)), to(goto_("MISSING", 0)), to(goto_("BROKEN", 0)),
                                    to(goto_("B", 1)), to(goto_("D", 5))})}));
    // Eight bytes are enough for the game to find the file, but not for a dialogue to be read from
    // it.
    f.file("override/BROKEN.DLG", "DLG V1.0");
    f.file("override/D.DLG", dlg_bytes("D", {said(4, {})}));
    f.build();
    game_ = std::make_unique<testing::Game_in_use>(f);
  }
  // Declared before game_ and therefore destroyed after it, so the files outlive the game that
  // uses them.
  testing::Game_fixture f;
  std::unique_ptr<testing::Game_in_use> game_;
};

TEST_F(Transitive, OutsideStatesArePrintedOnceEachAndThePrintingEnds) {
  dlg::dlg_state.emit_from_comments = false;
  state.emit_comments = false;
  const dlg::dlg a = read_back("A", {said(1, {to(goto_("B", 0))}), said(5, {to(goto_("C", 0))})});
  const std::string out = print(a, nullptr, nullptr, true);
  // The order is depth first. A 0 leads to B 0, B 0 to C 0, and C 0 to B 1, all printed before A's
  // own state 1. C 0's way back to B 0 and A 1's way to C 0 print nothing new, which is what ends
  // the cycle. MISSING, BROKEN and D 5 keep their EXTERN lines but get no block. B 0's link to A 1
  // prints as GOTO 1, since A is the dialogue being printed.
  EXPECT_EQ(out,
            "BEGIN ~A~\n"
            "\nIF ~~ THEN BEGIN 0\n  SAY #1\n  IF ~~ THEN EXTERN ~B~ 0\nEND\n"
            "\nIF ~~ THEN BEGIN B 0\n  SAY #2\n  IF ~~ THEN EXTERN ~C~ 0\n  IF ~~ THEN GOTO 1\nEND\n"
            "\nIF ~~ THEN BEGIN C 0\n  SAY #3\n  IF ~~ THEN EXTERN ~B~ 0\n  IF ~~ THEN EXTERN ~MISSING~ 0\n"
            "  IF ~~ THEN EXTERN ~BROKEN~ 0\n  IF ~~ THEN EXTERN ~B~ 1\n  IF ~~ THEN EXTERN ~D~ 5\nEND\n"
            "\nIF ~~ THEN BEGIN B 1\n  SAY #9\nEND\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY #5\n  IF ~~ THEN EXTERN ~C~ 0\nEND\n");

  // With comments the outside states are commented out.
  state.emit_comments = true;
  const std::string commented = print(a, nullptr, nullptr, true);
  EXPECT_NE(commented.find("\n/* IF ~~ THEN BEGIN B 0\n  SAY #2 /* ~text 2~ */\n"), std::string::npos);
  EXPECT_NE(commented.find("  IF ~~ THEN GOTO 1\nEND */\n"), std::string::npos);
  // Without the flag nothing outside is read.
  EXPECT_EQ(print(a).find("BEGIN B"), std::string::npos);
}

TEST_F(Dprint, ComparingDialogues) {
  dlg::dlg_state.emit_from_comments = false;
  state.emit_comments = false;
  const dlg::dlg d = foo();
  std::string out;
  Output_capture cap;
  dlg_compare(out, d, d, male, nullptr, keep_action);
  // Equal dialogues still give both blocks, just without states in them.
  EXPECT_EQ(out, "REPLACE ~FOO~\n\n\nEND\nAPPEND ~FOO~\n\n\nEND\n");

  // One state changed, one added.
  dlg::dlg changed = d;
  changed.states[1].trans[1].next = exit_;
  // Dropping the journal entry is enough to make state 1 count as changed. The comparison works on
  // whole states, so the block under REPLACE repeats the said text and the untouched reply as
  // well.
  changed.states[1].trans[1].journal.reset();
  changed.states.push_back(said(8, {}));
  // A dialogue read from a file has its state numbers as labels. This state is added by hand as
  // the fourth, so it is given the label "3" to match.
  changed.states.back().label = "3";
  out.clear();
  dlg_compare(out, d, changed, male, nullptr, keep_action);
  EXPECT_EQ(out,
            "REPLACE ~FOO~\n\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY #4\n  IF ~~ THEN REPLY #5 FLAGS 32 EXTERN ~BAR~ 0\n  IF ~~ THEN EXIT\nEND\n"
            "\nEND\nAPPEND ~FOO~\n\n"
            "\nIF ~~ THEN BEGIN 3\n  SAY #8\nEND\n"
            "\nEND\n");

  // Five states into three: the last two are disabled.
  const dlg::dlg five = read_back("V", {said(1, {}), said(2, {}), said(3, {}), said(4, {}, "A()"), said(5, {})});
  const dlg::dlg three = read_back("V", {said(1, {}), said(2, {}), said(3, {})});
  out.clear();
  dlg_compare(out, five, three, male, nullptr, keep_action);
  // States 3 and 4 have no counterpart in the shorter dialogue. Each is printed under REPLACE with
  // False() in front of its trigger: "A()" becomes "False()\nA()", and a state without a trigger
  // gets "False()\n". Their said texts stay as they were, and APPEND remains empty.
  EXPECT_EQ(out,
            "//////////////////////////////////////////////////\n"
            "// NOTICE: initial dialogue has more states than the resulting one.\n"
            "// State 3 and following don't exist in the resulting file.\n"
            "// They're overwritten with a blank state because I can't delete them.\n"
            "//////////////////////////////////////////////////\n"
            "REPLACE ~V~\n\n"
            "//////////////////////////////////////////////////\n"
            "// NOTICE: states that should be deleted start from here.\n"
            "//////////////////////////////////////////////////\n"
            "\nIF ~False()\nA()~ THEN BEGIN 3\n  SAY #4\nEND\n"
            "\nIF ~False()\n~ THEN BEGIN 4\n  SAY #5\nEND\n"
            "\nEND\nAPPEND ~V~\n\n\nEND\n");
  // The capture spans all three comparisons, and none of them writes to the console.
  EXPECT_EQ(cap.console(), "");
}

}  // namespace
}  // namespace kemlu::dprint
