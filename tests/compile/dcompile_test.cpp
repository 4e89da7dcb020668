// The dialogue compiler against a small game: D text is parsed with the
// D grammar, compiled, and the dialogues of the table are checked
// through a dump of the model (and once through the DLG writer). The game
// holds FOO, BAR, WEIGHTED and ICT in override, BAZ in an archive, an
// empty EMPTY.DLG and a damaged BROKEN.DLG.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "compile/dc.h"
#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dcompile.h"
#include "compile/dlg.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "support/dlg_fixture.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::dcompile {
namespace {

using testing::dlg_bytes;
using testing::exit_;
using testing::goto_;
using testing::Output_capture;
using testing::said;

// ---------------------------------------------------------------------------
// Dumps: one line per state, "NUMBER SAY [if=~TRIGGER~] [w=WEIGHT] [TRANS...]".

std::string dump(const tlk_string& t) {
  // The mark tells what became of a text: # is a resolved string number, @ a translation reference
  // still open, and ~ a literal text not yet given a number. A test that expects #11 therefore
  // proves the text was resolved as well as which number it got. For a literal only the male text
  // is printed.
  switch (t.kind) {
    case tlk_string::STRING_REF: return "#" + std::to_string(t.number);
    case tlk_string::TRANS_REF: return "@" + std::to_string(t.number);
    case tlk_string::LOCAL_STRING: return "~" + t.local.male + "~";
  }
  return "?";
}

// A target that has been resolved prints as a plain name and number, such as "FOO 1". The SYM, CT
// and CTL forms appear only when a label or a transition copy is still pending, so one left over
// after a compile shows up as a mismatch.
std::string dump(const dlg::next& n) {
  switch (n.kind) {
    case dlg::next::EXIT: return "EXIT";
    case dlg::next::ABSOLUTE: return n.dialogue + " " + std::to_string(n.state_number);
    case dlg::next::SYMBOLIC: return "SYM(" + n.dialogue + "," + n.label + ")";
    case dlg::next::COPY_TRANS: return "CT(" + n.dialogue + "," + n.label + ")";
    case dlg::next::COPY_TRANS_LATE: return "CTL(" + n.dialogue + "," + n.label + ")";
  }
  return "?";
}

// The order is fixed: flags, trigger, reply, journal, action, target. Optional fields print when
// they are present, even if their text is empty, so "if=~~" and no "if" at all are different
// results. Flags of zero are left out.
std::string dump(const dlg::trans& t) {
  std::string s = "{";
  if (t.flags) s += "flags=" + std::to_string(t.flags) + " ";
  if (t.trigger) s += "if=~" + *t.trigger + "~ ";
  if (t.reply) s += "reply=" + dump(*t.reply) + " ";
  if (t.journal) {
    // The journal kind is the index into this table, so its enumerators have to stay in this order
    // and start from zero; a fourth kind would read past the end.
    static const char* kinds[] = {"J", "SJ", "UJ"};
    s += std::string(kinds[t.journal->kind]) + "=" + dump(t.journal->text) + " ";
  }
  if (t.action) s += "do=~" + *t.action + "~ ";
  return s + dump(t.next) + "}";
}

// The number printed is the state's place in the vector, which is also what a resolved target
// refers to, so targets can be followed from line to line.
std::vector<std::string> dump(const dlg::dlg& d) {
  std::vector<std::string> out;
  for (size_t i = 0; i < d.states.size(); ++i) {
    const dlg::state& s = d.states[i];
    std::string line = std::to_string(i) + " " + dump(s.say);
    if (!s.trigger.empty()) line += " if=~" + s.trigger + "~";
    // The weight is optional, so "w=0" and no weight are different: a triggered state read from a
    // DLG shows w=0, while one compiled from D text without WEIGHT shows nothing.
    if (s.weight) line += " w=" + std::to_string(*s.weight);
    line += " [";
    for (size_t k = 0; k < s.trans.size(); ++k) line += (k ? " " : "") + dump(s.trans[k]);
    out.push_back(line + "]");
  }
  return out;
}

using Lines = std::vector<std::string>;

// What a compile printed, without the lines that report files read.
std::string said_(Output_capture& cap) {
  // Lines are cut with their newline still attached, so what remains can be compared exactly with
  // the printed text, blank lines and order included.
  std::string all = cap.console(), out;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // A last line without a newline runs to the end of the text. Without this case npos + 1 would
    // wrap to 0 and the loop would start again from the beginning.
    end = end == std::string::npos ? all.size() : end + 1;
    const std::string line = all.substr(start, end - start);
    // A line is dropped only if it starts with a bracket and also carries one of the three load or
    // parse marks, so a warning that merely mentions a file stays in the result.
    const bool noise = line.rfind("[", 0) == 0 && (line.find(".DLG] loaded") != std::string::npos ||
                                                   line.find("] parsed") != std::string::npos ||
                                                   line.find(".BIF] ") != std::string::npos);
    if (!noise) out += line;
    start = end;
  }
  return out;
}

// The game's dialogues as loaded (after a compile that leaves them alone).
const Lines foo_loaded = {
    "0 #1 if=~True()~ w=0 [{reply=#2 FOO 1} {if=~Global(\"x\",\"GLOBAL\",1)~ do=~SetGlobal(\"y\",\"GLOBAL\",1)~ EXIT}]",
    "1 #3 [{do=~DestroySelf()~ EXIT}]",
    "2 #4 [{reply=#5 BAR 0}]",
};

// ---------------------------------------------------------------------------
// The game.

dlg::trans to(dlg::next n, std::optional<std::string> action = std::nullopt, std::optional<int> reply = std::nullopt,
              std::optional<std::string> trigger = std::nullopt) {
  // The optional parts come in the order action, reply, trigger. In the calls below {} stands for
  // an absent part, so to(goto_("FOO", 1), {}, 2) has reply #2 and no action.
  dlg::trans t = dlg::make_trans_of_next(std::move(n));
  t.action = std::move(action);
  if (reply) t.reply = tlk_string::string_ref(*reply);
  t.trigger = std::move(trigger);
  return t;
}

void write_game(testing::Game_fixture& f) {
  // String number N reads "text N", which lets a D text such as ~text 3~ be matched to an existing
  // number. The ten texts join one entry that is already there, so the first free number is 11.
  for (int i = 0; i < 10; ++i) f.dialog.push_back(testing::tlk_text("text " + std::to_string(i + 1)));
  // State 0 has the only trigger, with two transitions to place others among; state 1 has a single
  // exit with an action; state 2 leads into another dialogue. Nearly every expectation below
  // counts on these three states, so new states appended to FOO start at 3.
  f.file("override/FOO.DLG",
         dlg_bytes("FOO", {said(1,
                                {to(goto_("FOO", 1), {}, 2),
                                 to(exit_, "SetGlobal(\"y\",\"GLOBAL\",1)", {}, "Global(\"x\",\"GLOBAL\",1)")},
                                "True()"),
                           said(3, {to(exit_, "DestroySelf()")}), said(4, {to(goto_("BAR", 0), {}, 5)})}));
  // State 1 has no transitions at all. The tests of positions and of I_C_T2 need such a state,
  // because there is nothing there to place among or to take an action from.
  f.file("override/BAR.DLG",
         dlg_bytes("BAR", {said(6, {to(exit_, {}, 7), to(goto_("BAR", 1), {}, 8)}), said(9, {})}));
  // Weights that are not the states' order among the triggered ones.
  f.file("override/WEIGHTED.DLG",
         dlg_bytes("WEIGHTED", {said(1, {to(exit_)}, "A()", 1), said(2, {to(exit_)}, "B()", 0)}));
  // Interjection points for INTERJECT_COPY_TRANS2: exits whose actions
  // differ in white space only (0), differ (1), differ by another mod's
  // SetGlobal line (2).
  f.file("override/ICT.DLG",
         dlg_bytes("ICT", {said(1, {to(exit_, "SetGlobal(\"a\",\"GLOBAL\",1)"),
                                    to(goto_("FOO", 0), "SetGlobal(\"a\",  \"GLOBAL\",1)")}),
                           said(2, {to(exit_, "X()"), to(exit_, "Y()")}),
                           said(3, {to(exit_, "X()"), to(exit_, "SetGlobal(\"other\",\"GLOBAL\",1)\r\nX()")})}));
  // Only this dialogue comes from an archive, so the tests that name BAZ also show that lookups go
  // beyond the override folder.
  f.resource("data\\dlg.bif", "BAZ.DLG",
             dlg_bytes("BAZ", {said(1, {to(exit_, "SetGlobal(\"z\",\"GLOBAL\",2)")}), said(2, {to(exit_)})}));
  f.file("override/EMPTY.DLG", "");
  // Unlike the empty file, which IF_FILE_EXISTS treats as absent, this one has content but is far
  // too short for a DLG, so loading it ends in an error.
  f.file("override/BROKEN.DLG", "DLG V1.0\x05\x00\x00\x00");
  f.build();
}

// Gives each test a fresh game on disk and clean global state. The compiler, the D grammar, the
// string table and the mod author diagnostics all keep their state in globals, so a test that
// compiles several times has to call clear_state() or reset() between the runs itself.
class Dcompile : public ::testing::Test {
 protected:
  // The order matters: the files are written before the game is opened from them, and the string
  // counter is set last, because reset() replaces the whole string state.
  Dcompile() {
    write_game(fixture_);
    game_ = std::make_unique<testing::Game_in_use>(fixture_);
    dir_ = std::make_unique<testing::Current_dir>(fixture_.path());
    reset();
    // New texts are numbered from the end of the game's strings. A test that calls reset() loses
    // this value and has to set the counter again if it adds texts and checks their numbers.
    kemlu::dc::state.next_new_string_index = static_cast<int>(g().dialog.size());
  }
  // The body runs before the members are destroyed, so the globals are emptied while the game and
  // its folder still exist.
  ~Dcompile() override {
    clear_state();
    reset();
  }
  // Goes further than clear_state(), which the tests use when only the dialogue table has to be
  // dropped. This also forgets the chain counters, the warning flag, the diagnostic settings and
  // the strings, so diagnostics have to be switched on after the call, not before it.
  static void reset() {
    clear_state();
    d_grammar::state.current_unit.reset();
    d_grammar::state.pending_chains.clear();
    d_grammar::state.chain_label_counter = 0;
    d_grammar::state.c3du_counter = 0;
    d_grammar::state.hooks = d_grammar::Hooks{};
    // Warnings that count set this flag and nothing in the tests clears it but this function, so a
    // test that expects it to be false needs a reset after any earlier run that warned.
    util_state.errors_flag = false;
    util_state.modder_flag = false;
    util_state.debug_internal_flag = false;
    modder::state.modder_table.clear();
    kemlu::dc::state = kemlu::dc::State{};
  }

  game& g() { return game_->get(); }

  // Parses and queues the files in order, then compiles the queue.
  void compile(const std::vector<std::pair<std::string, std::string>>& files) {
    // Every file is parsed and queued before anything is compiled, so actions in one file can work
    // together with those of another. The name given here is the one that error messages show in
    // brackets.
    for (const auto& [name, text] : files)
      queue_d_actions(name, parsing::parse_file(true, parse_source::text(name, text), "parsing .d files",
                                                d_grammar::d_file));
    compile_pending(g());
    // A successful compile must leave nothing queued, or the next call would run the same actions
    // again. When the compile throws, this check is not reached.
    EXPECT_TRUE(state.pending_d_actions.empty());
  }
  void compile(const std::string& text) { compile({{"test.d", text}}); }

  // The text of the failure a compile ends with ("" when it succeeds).
  std::string failure(const std::string& text) {
    // The exception is turned into its printed form, with the kind and a quoted message, such as
    // Failure("cannot resolve label"). Tests thus compare both the kind of error and its text.
    try {
      compile(text);
    } catch (const std::exception& e) {
      return exn_text(e);
    }
    return "";
  }

  Lines of(const std::string& name) {
    // The lookup takes the upper-cased name. An absent dialogue gives one readable line instead of
    // a null access, so a failed comparison says what is wrong.
    const dlg::dlg* d = state.available_dlgs.find(name);
    return d ? dump(*d) : Lines{"(" + name + " not in the table)"};
  }
  std::vector<std::string> table_names() {
    // The names come in the table's own order, not sorted; it is also the order in which texts
    // receive their numbers.
    std::vector<std::string> names;
    for (const auto& e : state.available_dlgs) names.push_back(e.name);
    return names;
  }

  testing::Game_fixture fixture_;
  std::unique_ptr<testing::Game_in_use> game_;
  std::unique_ptr<testing::Current_dir> dir_;
};

// ---------------------------------------------------------------------------
// Phases, new and existing dialogues.

TEST_F(Dcompile, BeginCreatesADialogueWithResolvedTargets) {
  Output_capture cap;
  compile(
      "BEGIN ~new~ 3\n"
      "IF ~~ THEN BEGIN first SAY #1 IF ~~ THEN REPLY #2 GOTO second IF ~~ THEN EXTERN FOO 2 END\n"
      "IF ~True()~ THEN BEGIN second SAY #3 IF ~~ THEN EXIT END\n");
  // States are numbered in source order, so the forward GOTO to "second" becomes NEW 1. EXTERN FOO
  // 2 is already a number and needs no lookup, which is why FOO does not enter the table.
  EXPECT_EQ(of("NEW"), (Lines{"0 #1 [{reply=#2 NEW 1} {FOO 2}]", "1 #3 if=~True()~ [{EXIT}]"}));
  EXPECT_EQ(table_names(), (std::vector<std::string>{"NEW"}));
  EXPECT_EQ(said_(cap), "Adding NEW to internal list of available DLGs\n");
  EXPECT_FALSE(util_state.errors_flag);

  // The writer accepts the result, and it reads back the same.
  dlg::dlg copy = *state.available_dlgs.find("NEW");
  std::string bytes;
  dlg::save_dlg(copy, bytes);
  dlg::dlg back = dlg::load_dlg("NEW", bytes);
  EXPECT_EQ(back.flags, 3);
  // The only change after writing and reading is w=0 on state 1: a triggered state comes back with
  // an explicit weight, while state 0, without a trigger, still has none.
  EXPECT_EQ(dump(back), (Lines{"0 #1 [{reply=#2 NEW 1} {FOO 2}]", "1 #3 if=~True()~ w=0 [{EXIT}]"}));
}

TEST_F(Dcompile, BeginTwiceFailsAndAppendBeforeBeginWorks) {
  {
    Output_capture cap;
    EXPECT_EQ(failure("BEGIN new IF ~~ a SAY #1 IF ~~ EXIT END BEGIN new"), "Failure(\"invalid D file\")");
    // The first BEGIN had already succeeded, so its line comes first. The error is raised while
    // dialogues are being created, which is the phase named in the last line.
    EXPECT_EQ(said_(cap),
              "Adding NEW to internal list of available DLGs\n"
              "BEGIN NEW when NEW is already loaded/created\n"
              "(you should say BEGIN NEW exactly once and before APPEND NEW, etc.)\n"
              "ERROR: preprocessing CREATE [test.d]: Failure(\"invalid D file\")\n");
  }
  // The failed compile left NEW in the table; without this the BEGIN below would count as a second
  // one.
  clear_state();
  Output_capture cap;
  compile(
      "APPEND new IF ~~ THEN BEGIN late SAY #5 IF ~~ THEN GOTO early END END\n"
      "BEGIN new IF ~~ THEN BEGIN early SAY #4 IF ~~ THEN EXIT END\n");
  // Dialogues are created before anything is appended, whatever the order in the source. So
  // "early" is state 0 although it is written last, and "late" becomes state 1 with its GOTO
  // resolved to NEW 0.
  EXPECT_EQ(of("NEW"), (Lines{"0 #4 [{EXIT}]", "1 #5 [{NEW 0}]"}));
}

TEST_F(Dcompile, AppendToAGameDialogueContinuesItsNumbers) {
  Output_capture cap;
  compile(
      "APPEND foo IF ~~ THEN BEGIN x SAY #7 IF ~~ THEN GOTO 1 IF ~~ THEN GOTO y END\n"
      "           IF ~~ THEN BEGIN y SAY #8 IF ~~ THEN GOTO x END END\n");
  // The three loaded states must stay as they were. The new ones take 3 and 4, a numeric GOTO 1
  // means the existing state 1, and x and y can point at each other because labels are resolved
  // after both are in place.
  Lines expected = foo_loaded;
  expected.push_back("3 #7 [{FOO 1} {FOO 4}]");
  expected.push_back("4 #8 [{FOO 3}]");
  EXPECT_EQ(of("FOO"), expected);
  EXPECT_EQ(said_(cap), "");
}

TEST_F(Dcompile, IfFileExistsDropsWhatTheGameLacks) {
  Output_capture cap;
  compile(
      "APPEND IF_FILE_EXISTS missing IF ~~ THEN BEGIN m SAY #1 IF ~~ THEN EXIT END END\n"
      "APPEND IF_FILE_EXISTS empty IF ~~ THEN BEGIN e SAY #1 IF ~~ THEN EXIT END END\n"
      "APPEND IF_FILE_EXISTS bar IF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END END\n"
      "EXTEND_BOTTOM foo 1 IF ~~ THEN EXTERN IF_FILE_EXISTS missing 0 IF ~~ THEN EXTERN IF_FILE_EXISTS baz 1 END\n"
      "CHAIN IF_FILE_EXISTS missing ch #1 EXIT\n");
  // Neither the missing nor the empty file leaves an entry behind. BAZ is absent as well: the
  // optional EXTERN only asks whether the file exists and does not load it into the table.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"BAR", "FOO"}));
  EXPECT_EQ(of("BAR").back(), "2 #2 [{EXIT}]");
  // Of the two added transitions only the one to BAZ survives. The one to the missing dialogue is
  // removed whole, not turned into an exit.
  EXPECT_EQ(of("FOO")[1], "1 #3 [{do=~DestroySelf()~ EXIT} {BAZ 1}]");
  EXPECT_EQ(said_(cap), "");
}

TEST_F(Dcompile, DamagedGameDialoguesFail) {
  // IF_FILE_EXISTS excuses a file that is absent or empty, not one that is there and cannot be
  // read, so both sources must end in the same error.
  for (const char* source : {"APPEND broken IF ~~ THEN BEGIN x SAY #1 IF ~~ THEN EXIT END END",
                             "APPEND IF_FILE_EXISTS broken IF ~~ THEN BEGIN x SAY #1 IF ~~ THEN EXIT END END"}) {
    clear_state();
    Output_capture cap;
    EXPECT_EQ(failure(source), "Failure(\"BROKEN is not a valid DLG file (too small)\")") << source;
    // A failed load must not leave a half-made entry that a later compile could take for the real
    // dialogue.
    EXPECT_TRUE(state.available_dlgs.empty());
  }
  // A missing dialogue that is not optional fails with the lookup's error.
  clear_state();
  Output_capture cap;
  EXPECT_EQ(failure("EXTEND_TOP nothere 0 IF ~~ THEN EXIT END"),
            "Failure(\"resource [NOTHERE.DLG] not found for 'EXTEND_TOP'\")");
  // EXTEND_TOP is handled in the same phase as APPEND_EARLY, and the message carries the name of
  // the phase rather than of the action.
  EXPECT_NE(said_(cap).find("ERROR: preprocessing APPEND_EARLY [test.d]: "), std::string::npos);
}

TEST_F(Dcompile, FilesQueuedLaterRunFirst) {
  Output_capture cap;
  compile({{"a.d", "APPEND foo IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END"},
           {"b.d", "APPEND foo IF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END END"}});
  // The file queued last, b.d, gets the first free number, 3, and a.d gets 4.
  EXPECT_EQ(of("FOO")[3], "3 #2 [{EXIT}]");
  EXPECT_EQ(of("FOO")[4], "4 #1 [{EXIT}]");

  // The failing file is named.
  clear_state();
  try {
    compile({{"good.d", "APPEND foo IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END"},
             {"bad.d", "REPLACE_SAY foo 99 #1"}});
    ADD_FAILURE();
  } catch (const Failure&) {
  }
  // The capture still holds the output of the first compile, so the line is searched for instead
  // of compared whole. State 99 does not exist in FOO, and the bracket has to name bad.d although
  // good.d was queued with it.
  EXPECT_NE(said_(cap).find("ERROR: processing .D actions [bad.d]: Failure(\"REPLACE_SAY: state #99 is out of "
                               "range for FOO, which has 3 states\")\n"),
            std::string::npos)
      << said_(cap);
}

TEST_F(Dcompile, TableIsKeyedByTheUpperCasedName) {
  Output_capture cap;
  // The two spellings have to reach the same entry. With one entry each, either the weight or the
  // appended state would be missing from what is checked below.
  compile("SET_WEIGHT ~foo~ 1 #7 APPEND FOO IF ~~ THEN BEGIN x SAY #1 IF ~~ THEN EXIT END END");
  EXPECT_EQ(table_names(), (std::vector<std::string>{"FOO"}));
  EXPECT_EQ(of("FOO")[1], "1 #3 w=7 [{do=~DestroySelf()~ EXIT}]");
  EXPECT_EQ(of("FOO")[3], "3 #1 [{EXIT}]");
}

TEST_F(Dcompile, DialogueNamesThatLeadOutOfTheFolderAreRefused) {
  // The sources cover both kinds of slash, the drive colon and the parent folder, spread over
  // actions that create, load and patch, since each of these can bring a name into the table.
  for (const char* source : {"BEGIN ~../evil~", "APPEND ~sub/x~ END", "EXTEND_TOP ~a\\b~ 0 END",
                             "REPLACE_SAY ~c:d~ 0 #1", "CHAIN ~..~ lab #1 EXIT", "SET_WEIGHT ~x/..~ 0 #1"}) {
    clear_state();
    Output_capture cap;
    const std::string f = failure(source);
    // rfind with position 0 tests for a prefix, so the part of the message that quotes the name is
    // left open.
    EXPECT_EQ(f.rfind("Failure(\"invalid dialogue name [", 0), 0u) << source << ": " << f;
    EXPECT_TRUE(state.available_dlgs.empty()) << source;
  }
  // A dot alone is fine.
  Output_capture cap;
  EXPECT_EQ(failure("BEGIN ~a.b~ IF ~~ s SAY #1 IF ~~ EXIT END"), "");
  EXPECT_EQ(table_names(), (std::vector<std::string>{"A.B"}));
}

TEST_F(Dcompile, TextsBecomeStringNumbersInTableOrder) {
  // The numbers expected below all start from this value, so the test stops here if the game's
  // strings change.
  ASSERT_EQ(kemlu::dc::state.next_new_string_index, 11);
  kemlu::dc::add_trans_strings({{5, tlk_string::local_string(lse{"Translated", "", "Translated", ""})}});
  Output_capture cap;
  compile(
      "BEGIN new IF ~~ a SAY ~Hello~ IF ~~ REPLY ~text 3~ JOURNAL ~Journal entry~ EXIT END\n"
      "APPEND foo IF ~~ b SAY ~Hello~ IF ~~ REPLY ~Bye~ EXIT END END\n"
      "ALTER_TRANS foo BEGIN 1 END BEGIN 0 END BEGIN ~REPLY~ ~@5~ ~UNSOLVED_JOURNAL~ ~Noted~ END\n"
      "REPLACE_SAY foo 2 @5\n");
  // The table's order: NEW (created), then FOO (loaded).
  EXPECT_EQ(of("NEW"), (Lines{"0 #11 [{reply=#3 J=#12 EXIT}]"}));
  // NEW comes first and uses 11 for "Hello" and 12 for the journal, while its reply matches the
  // game's string 3. In FOO, state 1 then takes 13 for the translation and 14 for "Noted", state 2
  // reuses 13, and state 3 reuses 11 and takes 15 for "Bye". The numbers follow the finished
  // states, not the source, where "Bye" stands before "@5".
  EXPECT_EQ(of("FOO")[1], "1 #3 [{reply=#13 UJ=#14 do=~DestroySelf()~ EXIT}]");
  EXPECT_EQ(of("FOO")[2], "2 #13 [{reply=#5 BAR 0}]");
  EXPECT_EQ(of("FOO")[3], "3 #11 [{reply=#15 EXIT}]");
  std::vector<std::string> added;
  for (const lse& l : kemlu::dc::state.new_string_queue) added.push_back(l.male);
  // Five texts are queued for the numbers 11 to 15, each once, although "Hello" and the
  // translation are both used twice.
  EXPECT_EQ(added, (std::vector<std::string>{"Hello", "Journal entry", "Translated", "Noted", "Bye"}));

  // A missing translation stops the compile.
  reset();
  // reset() has also dropped the translations and set the counter back to its default, so it is
  // given its value again.
  kemlu::dc::state.next_new_string_index = 11;
  Output_capture cap2;
  EXPECT_EQ(failure("BEGIN new IF ~~ a SAY @99 IF ~~ EXIT END"), "Not_found");
  EXPECT_EQ(said_(cap2),
            "Adding NEW to internal list of available DLGs\n"
            "ERROR: No translation provided for @99\n"
            "ERROR: cannot resolve strings in NEW\n"
            "ERROR: postprocessing [NEW]: Not_found\n");
}

// ---------------------------------------------------------------------------
// COPY_TRANS and COPY_TRANS_LATE.

TEST_F(Dcompile, CopyTransCopiesBeforeTheActionsAndLateAfter) {
  Output_capture cap;
  compile(
      "APPEND_EARLY foo IF ~~ THEN BEGIN early SAY #1 IF ~~ THEN REPLY #2 EXIT END\n"
      "                 IF ~~ THEN BEGIN early_ct SAY #1 COPY_TRANS foo 1 END END\n"
      "EXTEND_BOTTOM foo 1 IF ~~ THEN REPLY #3 EXIT END\n"
      "APPEND foo IF ~~ THEN BEGIN a SAY #4 COPY_TRANS foo 1 COPY_TRANS foo early END\n"
      "           IF ~~ THEN BEGIN b SAY #5 COPY_TRANS_LATE foo 1 END END\n"
      "EXTEND_TOP bar 1 COPY_TRANS foo 1 END\n"
      "EXTEND_TOP bar 0 COPY_TRANS_LATE foo 1 END\n");
  const Lines foo = of("FOO");
  // Guards the indexed reads below: three loaded states, two appended early and two appended
  // later.
  ASSERT_EQ(foo.size(), 7u);
  // State 1 ends with two transitions, its own exit and the added reply #3. Whether a copy of it
  // below has one or two tells if it was taken before or after EXTEND_BOTTOM.
  EXPECT_EQ(foo[1], "1 #3 [{do=~DestroySelf()~ EXIT} {reply=#3 EXIT}]");
  EXPECT_EQ(foo[3], "3 #1 [{reply=#2 EXIT}]");
  EXPECT_EQ(foo[4], "4 #1 [{do=~DestroySelf()~ EXIT}]");
  // A plain COPY_TRANS sees state 1 before it is extended, so only the original exit is copied. It
  // can also copy from "early", because states added by APPEND_EARLY are already in place when the
  // copies are made.
  EXPECT_EQ(foo[5], "5 #4 [{do=~DestroySelf()~ EXIT} {reply=#2 EXIT}]");
  // The late copy of the same state runs after the actions and so includes reply #3.
  EXPECT_EQ(foo[6], "6 #5 [{do=~DestroySelf()~ EXIT} {reply=#3 EXIT}]");
  // The same difference for transitions added by EXTEND_TOP: state 0 takes the late copy with both
  // transitions, placed before its own two, and state 1 the plain copy with one.
  EXPECT_EQ(of("BAR"),
            (Lines{"0 #6 [{do=~DestroySelf()~ EXIT} {reply=#3 EXIT} {reply=#7 EXIT} {reply=#8 BAR 1}]",
                   "1 #9 [{do=~DestroySelf()~ EXIT}]"}));
}

TEST_F(Dcompile, LatePassFollowsReplacedStates) {
  Output_capture cap;
  // The appended state 3 is replaced before the late pass: the new one is
  // expanded, in its place.
  compile(
      "APPEND foo IF ~~ THEN BEGIN a SAY #1 COPY_TRANS_LATE foo 2 END END\n"
      "REPLACE foo IF ~~ THEN BEGIN 3 SAY #9 COPY_TRANS_LATE bar 0 END END\n"
      "EXTEND_BOTTOM bar 0 IF ~~ THEN EXIT END\n");
  // BAR 0 had two transitions when REPLACE ran and got a third from EXTEND_BOTTOM. All three are
  // copied, so the expansion waited for the last action, and nothing of FOO 2, named by the
  // replaced state, remains.
  EXPECT_EQ(of("FOO")[3], "3 #9 [{reply=#7 EXIT} {reply=#8 BAR 1} {EXIT}]");
}

TEST_F(Dcompile, CopyTransFromAnUnloadedDialogueReadsItWithoutKeepingIt) {
  Output_capture cap;
  compile("APPEND foo IF ~~ THEN BEGIN c SAY #1 COPY_TRANS baz 0 END END");
  EXPECT_EQ(of("FOO")[3], "3 #1 [{do=~SetGlobal(\"z\",\"GLOBAL\",2)~ EXIT}]");
  // BAZ served only as a source to copy from. Kept in the table, it would count as a dialogue the
  // compile had worked on.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"FOO"}));
}

TEST_F(Dcompile, CopyTransOutOfRangeFails) {
  Output_capture cap;
  EXPECT_EQ(failure("APPEND foo IF ~~ THEN BEGIN c SAY #1 COPY_TRANS bar 7 END END"),
            "Failure(\"COPY_TRANS out of range\")");
  // The error is reported at three levels, from the exact state up to the phase and the file, and
  // then passed on to the caller.
  EXPECT_EQ(said_(cap),
            "ERROR: COPY_TRANS BAR state #7 out of range 0-2, SKIPPED\n"
            "ERROR: Cannot process COPY_TRANS\n"
            "ERROR: processing COPY_TRANS [test.d]: Failure(\"COPY_TRANS out of range\")\n");
}

// ---------------------------------------------------------------------------
// Labels.

TEST_F(Dcompile, LabelResolutionOutcomes) {
  struct Case {
    const char* source;
    const char* failure;      // "" for success
    const char* target;       // the first state's first target, on success
    const char* output;       // a line the compile prints
    bool warning;
  };
  // NEW has the states a, b and b, numbered 0 to 2. A number out of range is kept with a warning,
  // while an unknown name or one used twice stops the compile. Labels of a dialogue that is not
  // loaded can only be numbers: 0x3 is accepted as 3 and "lab" is not.
  const Case cases[] = {
      {"GOTO 5", "", "NEW 5", "WARNING: internal label [5] not found in processed DLG [NEW]\n", true},
      {"GOTO a", "", "NEW 0", "", false},
      {"GOTO nowhere", "Failure(\"cannot resolve label\")", "",
       "ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [NEW]\nKnown labels: a b b\n", false},
      {"GOTO b", "Failure(\"cannot resolve label\")", "",
       "ERROR: internal label [b] appears 2 times in processed DLG [NEW]\n", false},
      {"EXTERN elsewhere 0x3", "", "ELSEWHERE 3", "", false},
      {"EXTERN elsewhere lab", "Failure(\"cannot resolve label\")", "",
       "ERROR: Cannot resolve external symbolic label [lab] for DLG [ELSEWHERE]\n", false},
  };
  for (const Case& c : cases) {
    reset();
    Output_capture cap;
    const std::string source = std::string("BEGIN new IF ~~ a SAY #1 IF ~~ ") + c.source +
                               " END IF ~~ b SAY #2 IF ~~ EXIT END IF ~~ b SAY #3 IF ~~ EXIT END";
    EXPECT_EQ(failure(source), c.failure) << c.source;
    const std::string out = said_(cap);
    // An empty expected output is found in any text, so the cases without one check nothing here
    // and rely on the dump and the flag.
    EXPECT_NE(out.find(c.output), std::string::npos) << c.source << "\n" << out;
    // Only the numeric label out of range sets the flag. The failing cases leave it alone, since
    // they report through the exception.
    EXPECT_EQ(util_state.errors_flag, c.warning) << c.source;
    if (!*c.failure) {
      EXPECT_EQ(of("NEW")[0], std::string("0 #1 [{") + c.target + "}]") << c.source;
    } else {
      EXPECT_NE(out.find("ERROR: postprocessing [NEW]: Failure(\"cannot resolve label\")\n"), std::string::npos);
    }
  }
}

TEST_F(Dcompile, MissingExternIsReportedForModAuthors) {
  const char* source = "BEGIN new IF ~~ a SAY #1 IF ~~ EXTERN elsewhere 3 IF ~~ EXTERN baz 1 END";
  {
    Output_capture cap;
    compile(source);  // diagnostics off: nothing
    EXPECT_EQ(said_(cap), "Adding NEW to internal list of available DLGs\n");
  }
  reset();
  // This has to follow reset(), which empties the table of diagnostics.
  modder::set_modder({{"MISSING_EXTERN", "WARN"}});
  {
    Output_capture cap;
    compile(source);
    EXPECT_EQ(said_(cap),
              "Adding NEW to internal list of available DLGs\n"
              "WARNING: couldn't find the file ELSEWHERE.DLG for EXTERN\n");
    EXPECT_TRUE(util_state.errors_flag);
    // The transition stays as written even though its dialogue is missing; the warning does not
    // alter the result. BAZ is not reported, because it is found in the archive.
    EXPECT_EQ(of("NEW")[0], "0 #1 [{ELSEWHERE 3} {BAZ 1}]");
  }
  reset();
  modder::set_modder({{"MISSING_EXTERN", "FAIL"}});
  Output_capture cap;
  // Under FAIL the same text is thrown instead of printed, so its newline shows here in escaped
  // form.
  EXPECT_EQ(failure(source), "Modder.Modder_error(\"WARNING: couldn't find the file ELSEWHERE.DLG for EXTERN\\n\")");
}

// ---------------------------------------------------------------------------
// The patch actions.

TEST_F(Dcompile, ExtendPlacesTransitionsByPosition) {
  // state0 is a pattern for the transitions of FOO 0: T0 and T1 are the loaded ones and N is the
  // new one.
  struct Case {
    const char* action;
    const char* state0;
    const char* output;
  };
  const std::string t0 = "{reply=#2 FOO 1}";
  const std::string t1 = "{if=~Global(\"x\",\"GLOBAL\",1)~ do=~SetGlobal(\"y\",\"GLOBAL\",1)~ EXIT}";
  const std::string nw = "{reply=#9 EXIT}";
  // With two transitions, positions 0 and 1 are accepted. A larger one gives a warning and the new
  // transition goes before the last, so #2 and #5 both end as T0 N T1.
  const Case cases[] = {
      {"EXTEND_TOP foo 0", "N T0 T1", ""},
      {"EXTEND_TOP foo 0 #0", "N T0 T1", ""},
      {"EXTEND_TOP foo 0 #1", "T0 N T1", ""},
      {"EXTEND_TOP foo 0 #2", "T0 N T1", "WARNING: EXTEND_TOP #position 2 out of range 0-2\n"},
      {"EXTEND_BOTTOM foo 0", "T0 T1 N", ""},
      {"EXTEND_BOTTOM foo 0 #1", "T0 N T1", ""},
      {"EXTEND_BOTTOM foo 0 #5", "T0 N T1", "WARNING: EXTEND_BOTTOM #position 5 out of range 0-2\n"},
  };
  for (const Case& c : cases) {
    reset();
    Output_capture cap;
    compile(std::string(c.action) + " IF ~~ THEN REPLY #9 EXIT END");
    std::string expected = "0 #1 if=~True()~ w=0 [";
    // Expands the pattern. On a T the pointer moves on to the digit, so "T0 N T1" becomes t0, nw
    // and t1 with the spaces between them kept.
    for (const char* p = c.state0; *p; ++p) {
      if (*p == ' ') expected += ' ';
      if (*p == 'N') expected += nw;
      if (*p == 'T') expected += *++p == '0' ? t0 : t1;
    }
    EXPECT_EQ(of("FOO")[0], expected + "]") << c.action;
    EXPECT_EQ(said_(cap), c.output) << c.action;
    // A position out of range is printed as a warning but does not set the flag, unlike a state
    // out of range.
    EXPECT_FALSE(util_state.errors_flag) << c.action;
  }
}

TEST_F(Dcompile, ExtendAndReplaceSkipStatesOutOfRangeWithAWarning) {
  Output_capture cap;
  compile(
      "EXTEND_BOTTOM foo 7 2 IF ~~ THEN REPLY #9 EXIT END\n"
      "REPLACE foo IF ~~ THEN BEGIN 9 SAY #1 IF ~~ THEN EXIT END END\n");
  // Each number is reported twice, first when the label is resolved and then when the action finds
  // no such state. State 7 does not stop the list: state 2, named after it, is still extended.
  EXPECT_EQ(said_(cap),
            "WARNING: internal label [7] not found in processed DLG [FOO]\n"
            "WARNING: EXTEND_BOTTOM state #7 out of range 0-3, SKIPPED\n"
            "WARNING: internal label [9] not found in processed DLG [FOO]\n"
            "WARNING: REPLACE 9 out of range 0-3\n");
  EXPECT_EQ(of("FOO")[2], "2 #4 [{reply=#5 BAR 0} {reply=#9 EXIT}]");
  EXPECT_EQ(of("FOO").size(), 3u);
  EXPECT_TRUE(util_state.errors_flag);

  // Only the out-of-range state counts as a warning.
  reset();
  compile("EXTEND_TOP foo 0 #7 IF ~~ THEN EXIT END");
  EXPECT_FALSE(util_state.errors_flag);
}

TEST_F(Dcompile, ExtendPositionFailures) {
  Output_capture cap;
  EXPECT_EQ(failure("EXTEND_TOP foo 0 #-1 IF ~~ THEN EXIT END"),
            "Failure(\"EXTEND_TOP #position must be non-negative\")");
  clear_state();
  // BAR 1 has no transitions, so even a small position has no neighbour to refer to and is an
  // error, not a warning.
  EXPECT_EQ(failure("EXTEND_BOTTOM bar 1 #1 IF ~~ THEN EXIT END"),
            "Failure(\"EXTEND_BOTTOM #position 1: state 1 of BAR has no transitions to place it among\")");
  // Without a position, a state without transitions takes them.
  clear_state();
  compile("EXTEND_BOTTOM bar 1 IF ~~ THEN EXIT END");
  EXPECT_EQ(of("BAR")[1], "1 #9 [{EXIT}]");
}

TEST_F(Dcompile, ReplaceKeepsTheOldWeight) {
  struct Case {
    const char* source;
    const char* state;
    const char* output;
  };
  // FOO's weights are trivial, with one triggered state of weight 0. WEIGHTED has 1 and 0, against
  // the order of its states, and so gets the warnings marked [2]. No warning comes when the given
  // weight equals the old one, nor for FOO 1, which has no weight to keep and loses the given 5
  // silently.
  const Case cases[] = {
      {"REPLACE foo IF ~True()~ THEN BEGIN 0 SAY #8 IF ~~ THEN EXIT END END", "0 #8 if=~True()~ w=0 [{EXIT}]", ""},
      {"REPLACE foo IF WEIGHT #5 ~True()~ THEN BEGIN 0 SAY #8 IF ~~ THEN EXIT END END",
       "0 #8 if=~True()~ w=0 [{EXIT}]",
       "WARNING: REPLACE ignoring specified WEIGHT for state 0 (5).  DLG has trivial weights, using weight from DLG "
       "(0).  Use SET_WEIGHT if you want to change state weights.\n"},
      {"REPLACE foo IF WEIGHT #5 ~T()~ THEN BEGIN 1 SAY #8 IF ~~ THEN EXIT END END", "1 #8 if=~T()~ [{EXIT}]", ""},
      {"REPLACE weighted IF ~A()~ THEN BEGIN 0 SAY #8 IF ~~ THEN EXIT END END", "0 #8 if=~A()~ w=1 [{EXIT}]",
       "WARNING: REPLACE specifies no WEIGHT for state 0 and DLG uses non-trivial weights.  Using weight from DLG "
       "(1). [2]\n"},
      {"REPLACE weighted IF WEIGHT #3 ~A()~ THEN BEGIN 0 SAY #8 IF ~~ THEN EXIT END END",
       "0 #8 if=~A()~ w=1 [{EXIT}]",
       "WARNING: REPLACE ignoring specified WEIGHT for state 0 (3).  Using weight from DLG (1).  Use SET_WEIGHT if "
       "you want to change state weights. [2]\n"},
      {"REPLACE weighted IF WEIGHT #1 ~A()~ THEN BEGIN 0 SAY #8 IF ~~ THEN EXIT END END",
       "0 #8 if=~A()~ w=1 [{EXIT}]", ""},
  };
  for (const Case& c : cases) {
    reset();
    Output_capture cap;
    compile(c.source);
    // Character 8 is the first letter after "REPLACE ", enough to tell the two dialogues apart.
    // The returned vector is a temporary that this reference keeps alive to the end of the pass.
    const Lines& states = of(c.source[8] == 'f' ? "FOO" : "WEIGHTED");
    // The expected line starts with the state's number, so its first digit also serves as the
    // index.
    EXPECT_EQ(states[static_cast<size_t>(c.state[0] - '0')], c.state) << c.source;
    EXPECT_EQ(said_(cap), c.output) << c.source;
  }
}

TEST_F(Dcompile, StateAndTransitionEdits) {
  Output_capture cap;
  compile(
      "ADD_TRANS_TRIGGER foo 0 ~Cond()~\n"
      "ADD_TRANS_TRIGGER foo 0 ~C2()~ DO 1\n"
      "ADD_TRANS_ACTION foo BEGIN 0 1 END BEGIN END ~A()~\n"
      "ADD_TRANS_ACTION foo BEGIN 2 END BEGIN 5 0 END ~B()~\n"
      "REPLACE_STATE_TRIGGER foo 0 ~New()~ 2\n"
      "ADD_STATE_TRIGGER foo 1 ~Also()~\n"
      "ADD_STATE_TRIGGER foo 2 ~More()~\n"
      "REPLACE_SAY foo 1 #9\n"
      "SET_WEIGHT foo 2 #4\n");
  // Added text goes in front of the old, with a line break between them: on transition 1 the
  // trigger is C2(), then Cond(), then the loaded one. An absent trigger or action simply becomes
  // the new text, but a state's empty trigger still gets the break, as in "Also()\r\n". An empty
  // transition list means all of them, and number 5 in a list is passed over without a message.
  EXPECT_EQ(of("FOO"),
            (Lines{"0 #1 if=~New()~ w=0 [{if=~Cond()~ reply=#2 do=~A()~ FOO 1} {if=~C2()\r\nCond()\r\nGlobal(\"x\","
                   "\"GLOBAL\",1)~ do=~A()\r\nSetGlobal(\"y\",\"GLOBAL\",1)~ EXIT}]",
                   "1 #9 if=~Also()\r\n~ [{do=~A()\r\nDestroySelf()~ EXIT}]",
                   "2 #4 if=~More()\r\nNew()~ w=4 [{reply=#5 do=~B()~ BAR 0}]"}));
  EXPECT_EQ(said_(cap), "");
}

TEST_F(Dcompile, ActionsThatAddressStatesDirectlyFailOutOfRange) {
  // These actions do not skip what they cannot find, as EXTEND and REPLACE do. State 3 is the
  // first number past the end of FOO, so the cases test the exact limit. The transition after DO
  // is checked in the same way and must be a number.
  const std::pair<const char*, const char*> cases[] = {
      {"REPLACE_SAY foo 3 #1", "REPLACE_SAY: state #3 is out of range for FOO, which has 3 states"},
      {"SET_WEIGHT foo 3 #1", "SET_WEIGHT: state #3 is out of range for FOO, which has 3 states"},
      {"ADD_STATE_TRIGGER foo 0 ~T()~ 4", "ADD_STATE_TRIGGER: state #4 is out of range for FOO, which has 3 states"},
      {"REPLACE_STATE_TRIGGER foo 5 ~T()~", "REPLACE_STATE_TRIGGER: state #5 is out of range for FOO, which has 3 states"},
      {"ADD_TRANS_ACTION foo BEGIN 3 END BEGIN END ~A()~",
       "ADD_TRANS_ACTION: state #3 is out of range for FOO, which has 3 states"},
      {"ALTER_TRANS foo BEGIN 3 END BEGIN END BEGIN ~ACTION~ ~A()~ END",
       "ALTER_TRANS: state #3 is out of range for FOO, which has 3 states"},
      {"REPLACE_TRANS_TRIGGER foo BEGIN 3 END BEGIN END ~a~ ~b~",
       "REPLACE_TRANS_TRIGGER: state #3 is out of range for FOO, which has 3 states"},
      {"ADD_TRANS_TRIGGER foo 0 ~C()~ DO 2",
       "ADD_TRANS_TRIGGER: transition #2 is out of range for state 0 of FOO, which has 2 transitions"},
      {"ADD_TRANS_TRIGGER foo 0 ~C()~ DO x", "Not An Integer"},
  };
  for (const auto& [source, message] : cases) {
    reset();
    Output_capture cap;
    EXPECT_EQ(failure(source), "Failure(\"" + std::string(message) + "\")") << source;
  }
}

TEST_F(Dcompile, AlterTrans) {
  Output_capture cap;
  compile(
      "ALTER_TRANS foo BEGIN 0 END BEGIN 0 END BEGIN ~TRIGGER~ ~T()~ ~ACTION~ ~A()~ ~reply~ ~#9~ ~FLAGS~ ~0x200~ "
      "~JOURNAL~ ~#4~ ~EPILOGUE~ ~EXIT~ END\n"
      "ALTER_TRANS foo BEGIN 0 END BEGIN 1 END BEGIN ~TRIGGER~ ~~ ~ACTION~ ~~ ~EPILOGUE~ ~GOTO 2~ END\n"
      "ALTER_TRANS foo BEGIN 1 END BEGIN END BEGIN ~EPILOGUE~ ~EXTERN bar 1~ ~SOLVED_JOURNAL~ ~#6~ END\n"
      "ALTER_TRANS foo BEGIN 2 END BEGIN 0 7 END BEGIN ~EPILOGUE~ ~+ 1~ ~REPLY~ ~~ END\n");
  // Keys match in either case, and 0x200 is stored as 512. An empty TRIGGER, ACTION or REPLY
  // removes the field instead of leaving an empty text. GOTO and its short form + stay within FOO,
  // and transition 7, which state 2 does not have, is ignored.
  EXPECT_EQ(of("FOO"), (Lines{"0 #1 if=~True()~ w=0 [{flags=512 if=~T()~ reply=#9 J=#4 do=~A()~ EXIT} {FOO 2}]",
                             "1 #3 [{SJ=#6 do=~DestroySelf()~ BAR 1}]", "2 #4 [{FOO 1}]"}));
  // EXTERN in an EPILOGUE loads the dialogue it names.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"FOO", "BAR"}));

  // Values the grammar cannot check pass on to the compile.
  reset();
  EXPECT_EQ(failure("ALTER_TRANS foo BEGIN 0 END BEGIN 0 END BEGIN ~EPILOGUE~ ~GOTO a b c~ END"),
            "Failure(\"unknown transition in ALTER_STRING\")");
}

TEST_F(Dcompile, AlterTransFailuresOfBuiltActions) {
  // Builds the action by hand, without the grammar, so that the compile meets keys and values a
  // parsed file would not hand it. It addresses every transition of FOO 0, as the transition list
  // is empty.
  auto alter = [](std::string key, alter_value v) {
    d_action::Alter_trans a{"FOO", {"0"}, {}, {{std::move(key), std::move(v)}}};
    return d_action{a};
  };
  // The unknown key is reported in its own spelling. A reply given as plain text must not be an
  // open reference, and EPILOGUE takes a text to be parsed, not a string number.
  const std::pair<d_action, const char*> cases[] = {
      {alter("Colour", alter_value::alter_text("x")), "Failure(\"DCUnknown ALTER_TRANS command: Colour\")"},
      {alter("reply", alter_value::alter_text("@3")), "Failure(\"Unresolved local_string in alter_trans (internal)\")"},
      {alter("FLAGS", alter_value::alter_text("x")), "Failure(\"Not An Integer\")"},
      {alter("epilogue", alter_value::alter_string(tlk_string::string_ref(1))),
       "Failure(\"LSE on EPILOGUE in ALTER_TRANS\")"},
  };
  for (const auto& [action, expected] : cases) {
    reset();
    Output_capture cap;
    std::string got;
    try {
      // Calls the compile directly with a queue of one, so the pending queue and compile_pending
      // play no part here.
      dc(g(), {queued_action{"built.d", action}});
    } catch (const std::exception& e) {
      got = exn_text(e);
    }
    EXPECT_EQ(got, expected);
  }
}

TEST_F(Dcompile, TextReplacement) {
  Output_capture cap;
  compile(
      "REPLACE_TRANS_ACTION foo BEGIN 0 END BEGIN END ~setglobal(\"\\([a-z]\\)\"~ ~SetGlobal(\"\\1\\1\"~\n"
      "REPLACE_TRANS_TRIGGER foo BEGIN 0 END BEGIN 1 END ~\"x\"~ ~\"w\"~\n"
      "REPLACE_ACTION_TEXT foo ~DestroySelf()~ ~EscapeArea()~\n"
      "REPLACE_TRIGGER_TEXT foo ~true~ ~False~\n"
      "REPLACE_TRIGGER_TEXT bar ~^$~ ~Empty()~\n");
  // Matching ignores case, so "setglobal" and "true" find the capitalised names. The escaped
  // parentheses capture the letter y, and \1\1 writes it twice, giving "yy". The trigger change is
  // limited to transition 1, and the action text beside it keeps its own names.
  EXPECT_EQ(of("FOO"),
            (Lines{"0 #1 if=~False()~ w=0 [{reply=#2 FOO 1} {if=~Global(\"w\",\"GLOBAL\",1)~ "
                   "do=~SetGlobal(\"yy\",\"GLOBAL\",1)~ EXIT}]",
                   "1 #3 [{do=~EscapeArea()~ EXIT}]", "2 #4 [{reply=#5 BAR 0}]"}));
  // Empty state triggers are matched too; transitions without one are not.
  EXPECT_EQ(of("BAR"), (Lines{"0 #6 if=~Empty()~ [{reply=#7 EXIT} {reply=#8 BAR 1}]", "1 #9 if=~Empty()~ []"}));
}

TEST_F(Dcompile, TextReplacementOverDialoguesNamedByExpressions) {
  Output_capture cap;
  // Matched from the start of the name, over the index and override.
  compile(
      "REPLACE_ACTION_TEXT_REGEXP ~ba.~ ~SetGlobal(\"z\"~ ~SetGlobal(\"q\"~ ~az~\n"
      "REPLACE_TRIGGER_TEXT_REGEXP ~F.O~ ~Global(~ ~GlobalGT(~\n");
  // The archive index is searched before the override folder, so BAZ enters ahead of BAR. BAR is
  // loaded because its name matches, even though no text in it changes, and dialogues that do not
  // match, the damaged one among them, are not loaded.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"BAZ", "BAR", "FOO"}));
  EXPECT_EQ(of("BAZ")[0], "0 #1 [{do=~SetGlobal(\"q\",\"GLOBAL\",2)~ EXIT}]");
  EXPECT_EQ(of("FOO")[0],
            "0 #1 if=~True()~ w=0 [{reply=#2 FOO 1} {if=~GlobalGT(\"x\",\"GLOBAL\",1)~ "
            "do=~SetGlobal(\"y\",\"GLOBAL\",1)~ EXIT}]");
}

// ---------------------------------------------------------------------------
// Chains and interjections.

TEST_F(Dcompile, Chain2AlternatesSpeakers) {
  Output_capture cap;
  compile("APPEND foo CHAIN2 bar c1 #1 == #2 = #3 == #4 END foo 1 END");
  // "==" passes the turn to the other speaker and "=" keeps it. So the four lines fall to bar,
  // foo, foo and bar, which are BAR 2, FOO 3, FOO 4 and BAR 3, and the last goes to the END target
  // FOO 1.
  EXPECT_EQ(of("BAR")[2], "2 #1 [{FOO 3}]");
  EXPECT_EQ(of("FOO")[3], "3 #2 [{FOO 4}]");
  // Speakers are written as the source gives them.
  EXPECT_EQ(of("FOO")[4], "4 #3 [{bar 3}]");
  EXPECT_EQ(of("BAR")[3], "3 #4 [{FOO 1}]");
}

TEST_F(Dcompile, Chain3LinksConditionalLines) {
  Output_capture cap;
  compile(
      "CHAIN IF WEIGHT #2 ~Start()~ THEN foo chained #1\n"
      "  == bar IF ~C2()~ THEN #2\n"
      "  == baz #3 DO ~A3()~\n"
      "EXIT\n"
      "EXTEND_BOTTOM foo 1 IF ~~ GOTO chained END\n");
  // A conditional line can be passed over, so the line before it gets two ways on: straight to BAZ
  // 2, and to BAR 2 under the condition. The weight and trigger of the chain belong to its first
  // state.
  EXPECT_EQ(of("FOO")[3], "3 #1 if=~Start()~ w=2 [{BAZ 2} {if=~C2()~ BAR 2}]");
  EXPECT_EQ(of("BAR")[2], "2 #2 [{BAZ 2}]");
  // The DO of the last line goes on the transition that ends the chain.
  EXPECT_EQ(of("BAZ")[2], "2 #3 [{do=~A3()~ EXIT}]");
  // The chain's label is an ordinary state label of FOO, so another action can lead to it.
  EXPECT_EQ(of("FOO")[1], "1 #3 [{do=~DestroySelf()~ EXIT} {FOO 3}]");
  // One label per line, the first one's included.
  EXPECT_EQ(d_grammar::state.chain_label_counter, 3);
}

TEST_F(Dcompile, ChainDropsLinesOfMissingSpeakers) {
  Output_capture cap;
  compile("CHAIN foo ch #1 == IF_FILE_EXISTS missing #2 == bar #3 EXIT");
  // The lines around the dropped one are joined, so FOO 3 leads straight to BAR 2.
  EXPECT_EQ(of("FOO")[3], "3 #1 [{BAR 2}]");
  EXPECT_EQ(of("BAR")[2], "2 #3 [{EXIT}]");
  EXPECT_EQ(said_(cap), "");

  reset();
  // Dropping the only line would leave the new transition at the point without a target, so this
  // is an error and not a silent skip.
  EXPECT_EQ(failure("INTERJECT foo 1 V == IF_FILE_EXISTS missing #1 END foo 2"),
            "Failure(\"the interjection into FOO 1 has no lines left to speak\")");
}

TEST_F(Dcompile, InterjectBranchesOnceFromThePoint) {
  Output_capture cap;
  compile(
      "INTERJECT foo 1 MyVar\n"
      "  == bar IF ~InParty(\"bar\")~ THEN #5\n"
      "END foo 2\n");
  EXPECT_EQ(of("BAR")[2], "2 #5 [{FOO 2}]");
  // The new transition requires the variable to be 0 and sets it to 1 when taken, which keeps the
  // interjection from repeating. The condition of the first line is added to that trigger, since
  // it decides whether the chain can be entered. The point's own exit stays in front.
  EXPECT_EQ(of("FOO")[1],
            "1 #3 [{do=~DestroySelf()~ EXIT} {if=~Global(\"MyVar\",\"GLOBAL\",0) InParty(\"bar\")~ "
            "do=~SetGlobal(\"MyVar\",\"GLOBAL\",1)~ BAR 2}]");
}

TEST_F(Dcompile, InterjectCopyTransEndsWithThePointsTransitions) {
  Output_capture cap;
  compile(
      "EXTEND_BOTTOM foo 0 IF ~~ THEN REPLY #9 EXIT END\n"
      "INTERJECT_COPY_TRANS foo 0 IctVar\n"
      "  == bar #6 DO ~Line()~\n"
      "END\n");
  // The copies are of the point as it was before the actions.
  EXPECT_EQ(of("BAR")[2],
            "2 #6 [{reply=#2 do=~Line()~ FOO 1} {if=~Global(\"x\",\"GLOBAL\",1)~ "
            "do=~SetGlobal(\"y\",\"GLOBAL\",1)\nLine()~ EXIT}]");
  // The interjection joins at the end, after the reply #9 added by the earlier action. The point
  // keeps its own actions; Line() went only to the copies at the end of the chain, after an
  // existing action or alone where there was none.
  EXPECT_EQ(of("FOO")[0],
            "0 #1 if=~True()~ w=0 [{reply=#2 FOO 1} {if=~Global(\"x\",\"GLOBAL\",1)~ "
            "do=~SetGlobal(\"y\",\"GLOBAL\",1)~ EXIT} {reply=#9 EXIT} {if=~Global(\"IctVar\",\"GLOBAL\",0)~ "
            "do=~SetGlobal(\"IctVar\",\"GLOBAL\",1)~ BAR 2}]");
}

TEST_F(Dcompile, InterjectCopyTrans2MovesTheFirstAction) {
  modder::set_modder({{"ICT2_ACTIONS", "WARN"}});
  // Held by pointer so that one capture can be closed before the next is opened. A plain
  // assignment would build the new one while the old one was still active.
  auto cap = std::make_unique<Output_capture>();
  // Exit actions that differ in white space only: no report.
  compile("I_C_T2 ict 0 V2 == bar #7 END");
  EXPECT_EQ(said_(*cap), "");
  EXPECT_FALSE(util_state.errors_flag);
  // The action of the first exit moves along: it is added after the SetGlobal of V2 on the way
  // into the interjection. The point's own transitions keep theirs.
  EXPECT_EQ(of("ICT")[0],
            "0 #1 [{do=~SetGlobal(\"a\",\"GLOBAL\",1)~ EXIT} {do=~SetGlobal(\"a\",  \"GLOBAL\",1)~ FOO 0} "
            "{if=~Global(\"V2\",\"GLOBAL\",0)~ do=~SetGlobal(\"V2\",\"GLOBAL\",1)\nSetGlobal(\"a\",\"GLOBAL\",1)~ "
            "BAR 2}]");
  // The copied transitions lose their actions, as the first one has already run on entry; kept
  // here, it would run twice.
  EXPECT_EQ(of("BAR")[2], "2 #7 [{EXIT} {FOO 0}]");

  // Actions that differ: reported, and counted as a warning.
  reset();
  modder::set_modder({{"ICT2_ACTIONS", "WARN"}});
  cap.reset();
  cap = std::make_unique<Output_capture>();
  compile("I_C_T2 ict 1 V3 == bar #8 END");
  EXPECT_EQ(said_(*cap),
            "WARNING: I_C_T2: the interjection point (ICT 1) has multiple exit transitions that have different "
            "actions!\nFirst Action: ~X()~\nOther Action: ~Y()~\n");
  EXPECT_TRUE(util_state.errors_flag);

  // A difference that another mod's interjection explains.
  reset();
  modder::set_modder({{"ICT2_ACTIONS", "WARN"}});
  cap.reset();
  cap = std::make_unique<Output_capture>();
  compile("I_C_T2 ict 2 V4 == bar #8 END");
  // The second action is the first with a SetGlobal line in front. That line's variable, "other",
  // is named as the likely cause, and a difference explained in this way is printed but not
  // counted as a warning.
  EXPECT_EQ(said_(*cap),
            "WARNING: I_C_T2: the interjection point (ICT 2) has multiple exit transitions that have different "
            "actions!\nFirst Action: ~X()~\nOther Action: ~SetGlobal(\"other\",\"GLOBAL\",1)\r\nX()~\n"
            "It is possible (but not guaranteed) that the difference is caused by another mod interjecting here "
            "with the following ICT variable: ~other~.\n");
  EXPECT_FALSE(util_state.errors_flag);

  // Under FAIL the unexplained difference stops the compile.
  reset();
  modder::set_modder({{"ICT2_ACTIONS", "FAIL"}});
  // The exception carries no text of its own, so the report of the two actions has to be read from
  // the printed output.
  EXPECT_EQ(failure("I_C_T2 ict 1 V3 == bar #8 END"), "Modder.Modder_error(\"\")");

  // A point without exits cannot give its first action.
  reset();
  // BAR 1 has no transitions, so there is no first action to move. This is an error even with the
  // diagnostics switched off by the reset.
  EXPECT_EQ(failure("I_C_T2 bar 1 V == foo #1 END"),
            "Failure(\"ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at least one exit "
            "transition\")");
}

TEST_F(Dcompile, InterjectCopyTrans3AddsOneChainPerSuffix) {
  Output_capture cap;
  compile("I_C_T3 foo 1 V3 == bar #1 == baz #2 == bar #3 END");
  const std::string ict = "if=~Global(\"V3\",\"GLOBAL\",0)~ do=~SetGlobal(\"V3\",\"GLOBAL\",1)~ ";
  // Three lines give three chains, entered in order from the shortest: #3 alone at BAR 2, #2 and
  // #3 from BAZ 2, and all three from BAR 4. They share one variable, so taking any of them closes
  // the others.
  EXPECT_EQ(of("FOO")[1], "1 #3 [{do=~DestroySelf()~ EXIT} {" + ict + "BAR 2} {" + ict + "BAZ 2} {" + ict +
                              "BAR 4}]");
  const std::string exit = "{do=~DestroySelf()~ EXIT}";
  // Line #3 ends every chain and so exists three times, as BAR 2, 3 and 5, each with its own copy
  // of the point's exit. Unlike I_C_T2, the exit keeps its action here.
  EXPECT_EQ(of("BAR"), (Lines{"0 #6 [{reply=#7 EXIT} {reply=#8 BAR 1}]", "1 #9 []", "2 #3 [" + exit + "]",
                              "3 #3 [" + exit + "]", "4 #1 [{BAZ 3}]", "5 #3 [" + exit + "]"}));
  EXPECT_EQ(of("BAZ")[2], "2 #2 [{BAR 3}]");
  EXPECT_EQ(of("BAZ")[3], "3 #2 [{BAR 5}]");
}

TEST_F(Dcompile, InterjectCopyTrans4PassesWorkOnFreshEndings) {
  modder::set_modder({{"ICT2_ACTIONS", "WARN"}});
  Output_capture cap;
  compile("I_C_T4 ict 0 V == bar #1 == foo #2 END");
  // Both passes compare the exits as they were: nothing to report.
  EXPECT_EQ(said_(cap), "");
  EXPECT_FALSE(util_state.errors_flag);
  const std::string moved = "do=~SetGlobal(\"V\",\"GLOBAL\",1)\nSetGlobal(\"a\",\"GLOBAL\",1)~ ";
  // The two chains are #2 alone at FOO 3 and #1 followed by #2 from BAR 2. Both entries carry the
  // first exit action, because only one of them can be taken.
  EXPECT_EQ(of("ICT")[0],
            "0 #1 [{do=~SetGlobal(\"a\",\"GLOBAL\",1)~ EXIT} {do=~SetGlobal(\"a\",  \"GLOBAL\",1)~ FOO 0} "
            "{if=~Global(\"V\",\"GLOBAL\",0)~ " + moved + "FOO 3} {if=~Global(\"V\",\"GLOBAL\",0)~ " + moved +
                "BAR 2}]");
  // Line #2 is written once for each chain, and both copies end with the point's transitions
  // stripped of their actions, as with I_C_T2.
  EXPECT_EQ(of("FOO")[3], "3 #2 [{EXIT} {FOO 0}]");
  EXPECT_EQ(of("FOO")[4], "4 #2 [{EXIT} {FOO 0}]");
}

TEST_F(Dcompile, ChainEndingsTakeCopyTransLate) {
  Output_capture cap;
  compile(
      "CHAIN foo ch #1 == bar #2 DO ~Line()~ COPY_TRANS_LATE foo 1\n"
      "EXTEND_BOTTOM foo 1 IF ~~ THEN REPLY #9 EXIT END\n");
  // The ending is filled in after the actions, so it includes the reply #9 added to FOO 1 later in
  // the source. The DO of the last line is added to each copied transition, after DestroySelf() on
  // the first and alone on the second.
  EXPECT_EQ(of("BAR")[2], "2 #2 [{do=~DestroySelf()\nLine()~ EXIT} {reply=#9 do=~Line()~ EXIT}]");
}

}  // namespace
}  // namespace kemlu::dcompile
