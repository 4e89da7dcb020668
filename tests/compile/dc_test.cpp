// Game-text references: a table of resolution cases (the loaded tables,
// new strings, variables, translations missing, chained and cyclic), the
// numbering of new strings, the translation stack and its setup-copy
// forms, SET_STRING with its undo records, the display forms, the
// translation test and the collection of local strings.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compile/dc.h"
#include "game/load.h"
#include "base/modder.h"
#include "base/stats.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "game/tlk.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu::dc {
namespace {

using testing::Output_capture;

using testing::failure_of;
using testing::tlk_text;

// Builds a reference that carries its own text. When no female text is given the male text is
// repeated, so local("Hello") equals {"Hello", "", "Hello", ""}. The female sound stays empty
// unless passed; it is not taken from the male sound. An explicit empty female text is kept as
// empty.
tlk_string local(std::string male, std::string male_sound = "", std::optional<std::string> female = std::nullopt,
                 std::string female_sound = "") {
  // Must come before the return line, which moves male away; copying it later would read a
  // moved-from string.
  std::string f = female ? *female : male;
  return tlk_string::local_string(lse{std::move(male), std::move(male_sound), std::move(f), std::move(female_sound)});
}

// Two small games: male-only, and gendered (same length, as loading pads).
//   0 Hello          / Hello
//   1 Hello [SND1]   / Hallo [SNDF]
//   2 Twin           / Twin female
//   3 Twin           / Other female
//   4 Spare [V] vol 5 pitch 6 / Spare female [VF]
game make_game(bool gendered) {
  // Entries 0 and 1 share a male text but differ in sound, and 2 and 3 share both male text and
  // sound. These pairs let the cases show what breaks a tie.
  game g;
  g.dialog = {tlk_text("Hello"), tlk_text("Hello", "SND1"), tlk_text("Twin"), tlk_text("Twin"),
              tlk_text("Spare", "V", 1, 5, 6)};
  if (gendered)
    g.dialogf = tlk_table{tlk_text("Hello"), tlk_text("Hallo", "SNDF"), tlk_text("Twin female"),
                          tlk_text("Other female"), tlk_text("Spare female", "VF", 1, 7, 8)};
  // Indexes the texts for lookup, so both tables have to be filled before this call. The index
  // does not follow later changes made through set_string.
  load::create_dialog_search(g);
  return g;
}

// The code under test keeps its translations and new strings in the global state, so the fixture
// clears that state and the variables, modder options and utility flags before and after a test.
class Dc : public ::testing::Test {
 protected:
  Dc() {
    testing::reset_util_flags();
    state = State();
    // Equals the size of the dialog tables: entries 0 to 4 are loaded, so the first new string
    // gets 5. A plain State() does not give this value, and code that replaces state must set it
    // again.
    state.next_new_string_index = 5;  // as the driver sets it after loading
    var::reset();
    modder::state = modder::State{};
  }
  // The body runs before the two games are destroyed, so a pointer to one of them left in
  // state.game_while_loading is gone before its target is.
  ~Dc() override {
    state = State();
    var::reset();
    modder::state = modder::State{};
    testing::reset_util_flags();
  }
  // Member initialisers run before the constructor body, so both games are built before the resets
  // there. Each test gets its own pair and may change it freely.
  game male_only = make_game(false);
  game gendered = make_game(true);
};

// ---------------------------------------------------------------------------
// Resolution.

TEST_F(Dc, ResolutionCases) {
  // One row describes one call: the translations are added in the order listed, then ref is
  // resolved with the two flags. new_strings is the length of the queue afterwards, which shows
  // whether the call created a string.
  struct Case {
    const char* what;
    bool use_gendered;
    std::vector<std::pair<int, tlk_string>> translations;
    tlk_string ref;
    bool can_create;
    bool show_errors;
    std::string result;  // "#n" or the failure
    std::string printed;
    size_t new_strings;
  };
  // Failures are reported from the inside out. For @1 = @2, @2 = @1, resolving @1 leads to @2,
  // whose value is already being resolved; @2 therefore counts as missing and is printed first,
  // then @1. In the chain 5, 1, 2, 3, 2 the second visit to 2 stops at 3, giving the reports 3, 2,
  // 1, 5. A translation that exists but may not be created, as in the @1 = "Brand new" row, is
  // reported as missing too.
  const Case cases[] = {
      {"an existing male-only entry", false, {}, local("Hello"), true, true, "#0", "", 0},
      {"the sound decides", false, {}, local("Hello", "SND1"), true, true, "#1", "", 0},
      {"no female table: the female text does not count; the higher of two", false, {}, local("Twin", "", "whatever"), true, true,
       "#3", "", 0},
      {"female texts match", true, {}, local("Hello", "SND1", "Hallo", "SNDF"), true, true, "#1", "", 0},
      {"male and female texts match", true, {}, local("Hello"), true, true, "#0", "", 0},
      {"the female text picks one of two", true, {}, local("Twin", "", "Twin female"), true, true, "#2", "", 0},
      {"and the other", true, {}, local("Twin", "", "Other female"), true, true, "#3", "", 0},
      {"a female text the table lacks: a new string", true, {}, local("Twin", "", "Third female"), true, true, "#5",
       "", 1},
      {"a female sound the table lacks: a new string", true, {}, local("Hello", "SND1", "Hallo", "XX"), true, true,
       "#5", "", 1},
      {"a text not in the table: a new string", false, {}, local("Brand new"), true, true, "#5", "", 1},
      {"no creation: not found, silently", false, {}, local("Brand new"), false, true, "Not_found", "", 0},
      {"a number stays, unchecked", false, {}, tlk_string::string_ref(123456), false, false, "#123456", "", 0},
      {"variables are substituted first", false, {}, local("%GREETING%", "%SOUND%"), true, true, "#1", "", 0},
      {"an unbound variable stays", false, {}, local("%NOPE%"), true, true, "#5", "", 1},
      {"@n resolves its translation", false, {{7, local("Hello")}}, tlk_string::trans_ref(7), true, true, "#0", "", 0},
      {"the translation added last is in force", false, {{7, local("Brand new")}, {7, local("Twin")}},
       tlk_string::trans_ref(7), true, true, "#3", "", 0},
      {"@n through @m", false, {{1, tlk_string::trans_ref(2)}, {2, tlk_string::string_ref(4)}},
       tlk_string::trans_ref(1), true, true, "#4", "", 0},
      {"@n missing", false, {}, tlk_string::trans_ref(7), true, true, "Not_found",
       "ERROR: No translation provided for @7\n", 0},
      {"@n missing, quietly", false, {}, tlk_string::trans_ref(7), true, false, "Not_found", "", 0},
      {"@n whose @m is missing: m, then n", false, {{1, tlk_string::trans_ref(2)}}, tlk_string::trans_ref(1), true,
       true, "Not_found", "ERROR: No translation provided for @2\nERROR: No translation provided for @1\n", 0},
      {"@n whose text may not be created", false, {{1, local("Brand new")}}, tlk_string::trans_ref(1), false, true,
       "Not_found", "ERROR: No translation provided for @1\n", 0},
      {"@1 = @1", false, {{1, tlk_string::trans_ref(1)}}, tlk_string::trans_ref(1), true, true, "Not_found",
       "ERROR: No translation provided for @1\n", 0},
      {"@1 = @2, @2 = @1", false, {{1, tlk_string::trans_ref(2)}, {2, tlk_string::trans_ref(1)}},
       tlk_string::trans_ref(1), true, true, "Not_found",
       "ERROR: No translation provided for @2\nERROR: No translation provided for @1\n", 0},
      {"a cycle behind a good chain", false,
       {{5, tlk_string::trans_ref(1)}, {1, tlk_string::trans_ref(2)}, {2, tlk_string::trans_ref(3)},
        {3, tlk_string::trans_ref(2)}},
       tlk_string::trans_ref(5), true, true, "Not_found",
       "ERROR: No translation provided for @3\nERROR: No translation provided for @2\n"
       "ERROR: No translation provided for @1\nERROR: No translation provided for @5\n",
       0},
      {"a cycle, quietly", false, {{1, tlk_string::trans_ref(1)}}, tlk_string::trans_ref(1), true, false, "Not_found",
       "", 0},
      {"an earlier, hidden entry does not break the cycle", false,
       {{1, tlk_string::string_ref(0)}, {1, tlk_string::trans_ref(1)}}, tlk_string::trans_ref(1), true, true,
       "Not_found", "ERROR: No translation provided for @1\n", 0},
  };
  for (const Case& c : cases) {
    // Wipes the translations and new strings of the previous case; otherwise "Brand new" would be
    // found with an old number or get one above 5. It has to precede add_trans_strings, whose
    // entries live in this state.
    state = State();
    state.next_new_string_index = 5;
    var::reset();
    // With these values "%GREETING%" and "%SOUND%" become "Hello" and "SND1", which is entry 1.
    // %NOPE% is left unset on purpose.
    var::set_string("GREETING", "Hello");
    var::set_string("SOUND", "SND1");
    add_trans_strings(c.translations);
    // Starts after the setup, so the captured text comes from the resolution alone.
    Output_capture cap;
    std::string got;
    try {
      // The two games can be shared by the cases because new strings go into the queue in state
      // and not into the dialog tables.
      const tlk_string r = resolve_tlk_string_internal(c.can_create, c.show_errors,
                                                       c.use_gendered ? gendered : male_only, c.ref);
      // Whatever form went in, text or @n, a successful resolution hands back a number.
      EXPECT_EQ(r.kind, tlk_string::STRING_REF) << c.what;
      got = "#" + std::to_string(r.number);
    } catch (const std::exception& e) {
      // A failure becomes text such as "Not_found", so success and failure can be compared with
      // the same result field.
      got = exn_text(e);
    }
    EXPECT_EQ(got, c.result) << c.what;
    EXPECT_EQ(cap.console(), c.printed) << c.what;
    // Checked after failures as well: a resolution that fails must leave nothing behind in the
    // queue.
    EXPECT_EQ(state.new_string_queue.size(), c.new_strings) << c.what;
  }
}

TEST_F(Dc, NewStringsAreNumberedFromTheTablesEndAndReused) {
  // The timings are global and are examined at the end of this test, so entries from earlier tests
  // must not count.
  stats::reset();
  // The four fields are male text, male sound, female text and female sound. The three values
  // differ in the female half alone.
  const lse a{"A", "", "A", ""}, a_female{"A", "", "A female", ""}, a_sound{"A", "", "A", "FS"};
  // The first call creates string 5; the identical second call finds it again and uses up no
  // number.
  EXPECT_EQ(resolve_tlk_string(gendered, tlk_string::local_string(a)).number, 5);
  EXPECT_EQ(resolve_tlk_string(gendered, tlk_string::local_string(a)).number, 5);
  // Same male text, another female text or sound: strings of their own.
  EXPECT_EQ(resolve_tlk_string(gendered, tlk_string::local_string(a_female)).number, 6);
  EXPECT_EQ(resolve_tlk_string(gendered, tlk_string::local_string(a_sound)).number, 7);
  // A string added earlier is found also when nothing may be created.
  EXPECT_EQ(resolve_tlk_string_internal(false, false, gendered, tlk_string::local_string(a_female)).number, 6);
  // The loaded table wins over the run's strings.
  EXPECT_EQ(resolve_tlk_string(gendered, local("Hello")).number, 0);
  // The same source text with another variable value is another string.
  var::set_string("WHO", "one");
  // Strings are compared after substitution. "to %WHO%" becomes "to one" and gets 8, then "to two"
  // and gets 9; with WHO back at "one" it finds 8 again.
  EXPECT_EQ(resolve_tlk_string(gendered, local("to %WHO%")).number, 8);
  var::set_string("WHO", "two");
  EXPECT_EQ(resolve_tlk_string(gendered, local("to %WHO%")).number, 9);
  var::set_string("WHO", "one");
  EXPECT_EQ(resolve_tlk_string(gendered, local("to %WHO%")).number, 8);

  // Five distinct strings were created from 5 upwards, so the next number is 10, however many
  // calls were made.
  EXPECT_EQ(state.next_new_string_index, 10);
  EXPECT_EQ(state.new_string_queue,
            (std::vector<lse>{a, a_female, a_sound, {"to one", "", "to one", ""}, {"to two", "", "to two", ""}}));
  ASSERT_EQ(state.new_string_by_index.size(), 5u);
  ASSERT_EQ(state.new_string_index.size(), 5u);
  // The queue and the two maps must agree: string n sits at queue position n - 5, is the value
  // under n in one map and is the key leading to n in the other.
  for (int n = 5; n < 10; ++n) {
    const lse& l = state.new_string_queue[static_cast<size_t>(n - 5)];
    EXPECT_EQ(state.new_string_by_index.at(n), l);
    EXPECT_EQ(state.new_string_index.at(l), n);
  }
  // Both the search and the creation of new strings record their time under these names.
  EXPECT_TRUE(stats::state.timings.count("find local string"));
  EXPECT_TRUE(stats::state.timings.count("strings to add"));
  stats::reset();
}

TEST_F(Dc, TheQueueIsWhatTheTablesGetAtTheEnd) {
  Output_capture cap;
  resolve_tlk_string(gendered, local("New male", "M", "New female", "F"));
  // The string at queue position k lands at table index 5 + k. The numbers handed out earlier
  // therefore remain right once the strings are in the tables.
  load::append_strings(gendered, state.new_string_queue);
  ASSERT_EQ(gendered.dialog.size(), 6u);
  EXPECT_EQ(gendered.dialog[5].text, "New male");
  EXPECT_EQ((*gendered.dialogf)[5].sound, "F");
  // The appended string is now an entry of the table.
  EXPECT_EQ(resolve_tlk_string_internal(false, false, gendered, local("New male", "M", "New female", "F")).number, 5);
  // Numbering carries on after the append: 5 is taken, and 6 is both the next number and the new
  // size of the table.
  EXPECT_EQ(resolve_tlk_string(gendered, local("After")).number, 6);
}

TEST_F(Dc, ResolutionWhileLoadingAndOptionalReferences) {
  Output_capture cap;
  add_trans_strings({{3, local("Hello")}});
  // With no game set there is nothing to search, so the reference comes back unchanged instead of
  // failing. Setting a string in the same situation is a failure.
  EXPECT_EQ(resolve_string_while_loading(tlk_string::trans_ref(3)), tlk_string::trans_ref(3));
  EXPECT_EQ(failure_of([] { set_string_while_loading(0, local("x")); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");
  // State holds a pointer and does not own the game, which must outlive its use here.
  state.game_while_loading = &male_only;
  // The same reference now goes the full way: @3 gives "Hello", and "Hello" is entry 0.
  EXPECT_EQ(resolve_string_while_loading(tlk_string::trans_ref(3)), tlk_string::string_ref(0));
  set_string_while_loading(2, tlk_string::string_ref(4));  // #n is allowed here
  EXPECT_EQ(male_only.dialog[2], male_only.dialog[4]);

  // No reference in, no reference out; a reference that is present is resolved as usual.
  EXPECT_EQ(resolve_tlk_string_opt(male_only, std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_tlk_string_opt(male_only, tlk_string::trans_ref(3)), tlk_string::string_ref(0));
  EXPECT_EQ(cap.console(), "");
}

// ---------------------------------------------------------------------------
// The translation stack.

TEST_F(Dc, TranslationScopes) {
  Output_capture cap;
  add_trans_strings({{1, tlk_string::string_ref(1)}, {2, tlk_string::string_ref(2)}});
  // The copy starts with both entries. Adding a second @1 changes the copy alone, so @1 gives 4
  // and @2 still gives 2, until the pop brings back the table where @1 is 1.
  push_copy_trans();
  add_trans_strings({{1, tlk_string::string_ref(4)}});
  EXPECT_EQ(resolve_tlk_string(male_only, tlk_string::trans_ref(1)).number, 4);
  EXPECT_EQ(resolve_tlk_string(male_only, tlk_string::trans_ref(2)).number, 2);
  pop_trans();
  EXPECT_EQ(resolve_tlk_string(male_only, tlk_string::trans_ref(1)).number, 1);
  // Starts an empty table. Lookups use the top table and do not fall through to the ones below, so
  // @1 is missing here although an outer table has it.
  push_trans();
  EXPECT_EQ(failure_of([&] { resolve_tlk_string(male_only, tlk_string::trans_ref(1)); }), "Not_found");
  pop_trans();
  // The additions and pops above left the bottom table with its original two entries.
  EXPECT_EQ(top_trans().entries().size(), 2u);

  // An empty stack is an error of the callers, never a crash.
  pop_trans();
  EXPECT_EQ(failure_of([&] { resolve_tlk_string(male_only, tlk_string::trans_ref(1)); }),
            "Failure(\"no translation table in force\")");
  EXPECT_EQ(failure_of([] { add_trans_strings({{1, local("x")}}); }), "Failure(\"no translation table in force\")");
  EXPECT_EQ(failure_of([] { pop_trans(); }), "Failure(\"no translation table to pop\")");
  push_copy_trans();  // of nothing: an empty table
  EXPECT_TRUE(top_trans().entries().empty());
  // The single line comes from the lookup in the empty table pushed by push_trans. The failures on
  // an empty stack print nothing; they are carried by the exception.
  EXPECT_EQ(cap.console(), "ERROR: No translation provided for @1\n");
}

TEST_F(Dc, SetupTranslationCopies) {
  // Two entries for @1, of which the later #1 hides #0, and a @2 that leads to @1. The three copy
  // forms below treat these entries differently.
  add_trans_strings({{1, tlk_string::string_ref(0)}, {1, tlk_string::string_ref(1)}, {2, tlk_string::trans_ref(1)}});

  // Diagnostics off: a plain copy, hidden entries and all.
  push_copy_trans_modder();
  EXPECT_EQ(top_trans().entries().size(), 3u);
  EXPECT_TRUE(top_trans().find(1)->own);
  pop_trans();

  // With SETUP_TRA at FAIL the new table starts empty, so using a setup translation ends as a
  // missing one.
  modder::set_modder({{"SETUP_TRA", "FAIL"}});
  push_copy_trans_modder();
  EXPECT_TRUE(top_trans().entries().empty());
  pop_trans();

  modder::set_modder({});  // every option WARN
  push_copy_trans_modder();
  // The hidden @1 = #0 is dropped, which takes three entries down to two.
  ASSERT_EQ(top_trans().entries().size(), 2u);  // the entries in force only
  EXPECT_EQ(top_trans().entries()[0].number, 1);
  EXPECT_EQ(top_trans().entries()[0].value, tlk_string::string_ref(1));
  // The cleared own flag marks an entry as taken over from the setup table; a lookup that uses
  // such an entry warns.
  EXPECT_FALSE(top_trans().entries()[0].own);
  {
    Output_capture cap;
    EXPECT_EQ(resolve_tlk_string(male_only, tlk_string::trans_ref(2)).number, 1);
    // The chain @2, @1, #1 warns at both steps, in the order they are visited. Missing
    // translations are reported in the opposite order, innermost first.
    EXPECT_EQ(cap.console(), "WARNING: @2 taken from setup.tra.\nWARNING: @1 taken from setup.tra.\n");
    EXPECT_TRUE(util_state.errors_flag);
  }
  // The mod's own translations added on top do not warn.
  util_state.errors_flag = false;
  // Entries added now are marked as own, so the table holds both kinds and the warning depends on
  // the entry looked up, not on the table.
  add_trans_strings({{3, local("Twin")}});
  {
    Output_capture cap;
    EXPECT_EQ(resolve_tlk_string(male_only, tlk_string::trans_ref(3)).number, 3);
    EXPECT_EQ(cap.console(), "");
    EXPECT_FALSE(util_state.errors_flag);
  }
  pop_trans();
  // Only the copy was marked; the table underneath keeps its own flags.
  EXPECT_TRUE(top_trans().find(1)->own);
}

TEST_F(Dc, StackTraces) {
  Output_capture cap;
  // Turns on the trace lines of the stack functions, which are otherwise silent.
  util_state.debug_internal_flag = true;
  push_trans();
  push_copy_trans();
  push_copy_trans_modder();
  // push_copy_trans_modder picks its form from the options at the moment of the call. The three
  // calls in this test take the three paths in turn: diagnostics off, FAIL and WARN.
  modder::set_modder({{"SETUP_TRA", "FAIL"}});
  push_copy_trans_modder();
  modder::set_modder({});
  push_copy_trans_modder();
  for (int k = 0; k < 5; ++k) pop_trans();
  EXPECT_EQ(cap.console(),
            "Push_Trans()\nPush_Copy_Trans()\nPush_Copy_Trans_Modder(): Push_Copy_Trans()\n"
            "Push_Copy_Trans_Modder(): Push_Trans()\nPush_Copy_Trans_Modder(): Modder algorithm.\n"
            "Pop_Trans()\nPop_Trans()\nPop_Trans()\nPop_Trans()\nPop_Trans()\n");
  // Five pushes and five pops leave the one table a fresh state starts with.
  EXPECT_EQ(state.translation_stack.size(), 1u);
}

// ---------------------------------------------------------------------------
// SET_STRING.

TEST_F(Dc, SetStringOnAnEntryOfTheTable) {
  // The variables are put in when the string is set, so the table stores "Hi Imoen" and not the
  // pattern.
  var::set_string("NAME", "Imoen");
  var::set_string("SND", "IMOEN1");
  // Copies, not references: set_string overwrites these very entries, and the undo record is
  // compared with their old contents.
  const tlk_entry old_male = gendered.dialog[2], old_female = (*gendered.dialogf)[2];
  // The last argument says whether a #n source is accepted. It makes no difference for a text
  // source like this one.
  set_string(gendered, 2, local("Hi %NAME%", "%SND%", "Hi %NAME%, she said", ""), false);
  EXPECT_EQ(gendered.dialog[2], tlk_text("Hi Imoen", "IMOEN1"));
  EXPECT_EQ((*gendered.dialogf)[2], tlk_text("Hi Imoen, she said"));
  ASSERT_EQ(gendered.strset_undo.size(), 1u);
  EXPECT_EQ(gendered.strset_undo[0].index, 2);
  EXPECT_EQ(gendered.strset_undo[0].male, old_male);
  EXPECT_EQ(gendered.strset_undo[0].female, old_female);
  EXPECT_TRUE(gendered.dialog_modified);
  EXPECT_TRUE(gendered.dialogf_modified);

  // Newest first.
  set_string(gendered, 0, local("Zero"), false);
  // The record for entry 0 goes in front of the one for entry 2, so walking from the front meets
  // later changes before earlier ones.
  ASSERT_EQ(gendered.strset_undo.size(), 2u);
  EXPECT_EQ(gendered.strset_undo[0].index, 0);
  EXPECT_EQ(gendered.strset_undo[1].index, 2);

  // The text index is left as it was: the old text is refused at 2, the
  // new one is not found there.
  EXPECT_EQ(resolve_tlk_string(gendered, local("Twin", "", "Twin female")).number, 5);

  // Without a female table the undo record's female part is the old male
  // entry, and only the male table changes.
  const tlk_entry old = male_only.dialog[4];
  set_string(male_only, 4, local("Four"), false);
  EXPECT_EQ(male_only.strset_undo[0].male, old);
  EXPECT_EQ(male_only.strset_undo[0].female, old);
  EXPECT_TRUE(male_only.dialog_modified);
  EXPECT_FALSE(male_only.dialogf_modified);
}

TEST_F(Dc, SetStringFromANumberOrATranslation) {
  Output_capture cap;
  // The refusal depends on the last argument: the same source is accepted further down, where it
  // is true.
  EXPECT_EQ(failure_of([&] { set_string(gendered, 0, tlk_string::string_ref(4), false); }),
            "Failure(\"SET_STRING does not allow #strrefs\")");
  // An entry is copied whole: flags, volume and pitch stay; its text and
  // sound are substituted.
  gendered.dialog[4].text = "Spare %X%";
  var::set_string("X", "x");
  set_string(gendered, 0, tlk_string::string_ref(4), true);
  // Compare with setting from a text, which brings no volume or pitch: here 1, 5 and 6 come along
  // from entry 4 while %X% turns into x.
  EXPECT_EQ(gendered.dialog[0], tlk_text("Spare x", "V", 1, 5, 6));
  EXPECT_EQ((*gendered.dialogf)[0], tlk_text("Spare female", "VF", 1, 7, 8));
  // A new string of the run as the source.
  resolve_tlk_string(gendered, local("New", "N", "New f", "NF"));
  // The tables end at 4, so source 5 is read from the queue. Its male half goes to the dialog
  // table and its female half to dialogf.
  set_string(gendered, 1, tlk_string::string_ref(5), true);
  EXPECT_EQ(gendered.dialog[1], tlk_text("New", "N"));
  EXPECT_EQ((*gendered.dialogf)[1], tlk_text("New f", "NF"));

  // One chain that ends in a text, one that ends in the missing @9, and one that refers to itself.
  add_trans_strings({{1, tlk_string::trans_ref(2)}, {2, local("Via two")}, {3, tlk_string::trans_ref(9)},
                     {4, tlk_string::trans_ref(4)}});
  // Allowed although the last argument is false, because the chain through @2 ends in a text and
  // not in a number.
  set_string(gendered, 3, tlk_string::trans_ref(1), false);
  EXPECT_EQ(gendered.dialog[3].text, "Via two");
  EXPECT_EQ(cap.console(), "");

  // Taken before the failing calls, to show that a source is resolved completely before an entry
  // or the undo list is touched.
  const size_t undo = gendered.strset_undo.size();
  const tlk_table before = gendered.dialog;
  EXPECT_EQ(failure_of([&] { set_string(gendered, 3, tlk_string::trans_ref(3), false); }), "Not_found");
  EXPECT_EQ(failure_of([&] { set_string(gendered, 3, tlk_string::trans_ref(4), false); }), "Not_found");
  // Only the reference that could not be followed is reported: @9 and not the @3 that led to it.
  // resolve_tlk_string would report both.
  EXPECT_EQ(cap.console(), "ERROR: No translation provided for @9\nERROR: No translation provided for @4\n");
  EXPECT_EQ(gendered.dialog, before);
  EXPECT_EQ(gendered.strset_undo.size(), undo);
}

// The second figure in the message is a count, 5 entries plus 1 new string, and is itself outside
// the range; the highest usable number is 5. Source numbers and target numbers share this range.
TEST_F(Dc, SetStringOutOfRange) {
  resolve_tlk_string(male_only, local("New"));  // 5 entries and one new string: 0 -- 6
  struct Case {
    int index;
    tlk_string source;
    const char* printed;
  } cases[] = {
      {6, local("x"), "SET_STRING 6 out of range 0 -- 6\n"},
      {-1, local("x"), "SET_STRING -1 out of range 0 -- 6\n"},
      {0, tlk_string::string_ref(6), "SET_STRING 6 out of range 0 -- 6\n"},
      {0, tlk_string::string_ref(-3), "SET_STRING -3 out of range 0 -- 6\n"},
      // The source is checked first.
      {99, tlk_string::string_ref(77), "SET_STRING 77 out of range 0 -- 6\n"},
  };
  for (const Case& c : cases) {
    Output_capture cap;
    // The last argument is true so that the #n sources get as far as the range check. The figures
    // go to the console, while the exception carries a fixed text.
    EXPECT_EQ(failure_of([&] { set_string(male_only, c.index, c.source, true); }),
              "Failure(\"SET_STRING out of range\")");
    EXPECT_EQ(cap.console(), c.printed);
  }
  EXPECT_TRUE(male_only.strset_undo.empty());
  EXPECT_FALSE(male_only.dialog_modified);
  // Compared with a freshly built game, since male_only itself is what might have changed.
  EXPECT_EQ(male_only.dialog, make_game(false).dialog);
  EXPECT_EQ(state.new_string_queue, (std::vector<lse>{{"New", "", "New", ""}}));
}

TEST_F(Dc, SetStringOnANewStringReplacesItInPlace) {
  // Creates the strings 5, 6 and 7, so number 6 is the middle one of the queue.
  for (const char* t : {"One", "Two", "Three"}) resolve_tlk_string(gendered, local(t));
  set_string(gendered, 6, local("Deux", "D", "Deux f", "DF"), false);
  const lse deux{"Deux", "D", "Deux f", "DF"};
  EXPECT_EQ(state.new_string_queue, (std::vector<lse>{{"One", "", "One", ""}, deux, {"Three", "", "Three", ""}}));
  // Replacing uses up no number, and the neighbours 5 and 7 keep theirs.
  EXPECT_EQ(state.next_new_string_index, 8);
  // Both maps have to follow the queue. If the old key stayed in new_string_index, "Two" would
  // still resolve to 6 and yield the replacement text.
  EXPECT_EQ(state.new_string_by_index.at(6), deux);
  EXPECT_EQ(state.new_string_index.at(deux), 6);
  EXPECT_FALSE(state.new_string_index.count(lse{"Two", "", "Two", ""}));
  ASSERT_EQ(gendered.strset_undo.size(), 1u);
  EXPECT_EQ(gendered.strset_undo[0].index, 6);
  // The undo record holds table entries, so the old new string is kept in that form, with male and
  // female halves both "Two".
  EXPECT_EQ(gendered.strset_undo[0].male, tlk::apply_flags(tlk_text("Two", "", 0)));
  EXPECT_EQ(gendered.strset_undo[0].female, tlk::apply_flags(tlk_text("Two", "", 0)));
  // The flag is set although the string is still waiting in the queue and the dialog table keeps
  // its 5 entries.
  EXPECT_TRUE(gendered.dialog_modified);
  EXPECT_EQ(gendered.dialog.size(), 5u);
  // The replaced text no longer has a number; the new one has 6.
  EXPECT_EQ(failure_of([&] { resolve_tlk_string_internal(false, false, gendered, local("Two")); }), "Not_found");
  EXPECT_EQ(resolve_tlk_string(gendered, local("Deux", "D", "Deux f", "DF")).number, 6);
}

// ---------------------------------------------------------------------------
// Display.

TEST_F(Dc, DisplayForms) {
  resolve_tlk_string(male_only, local("Added", "ADD", "Added f", "ADDF"));  // #5
  // @1 leads to a number, @2 to a missing translation, @3 to itself, @4 and @5 to each other, and
  // @6 to a text with a variable that has no value.
  add_trans_strings({{1, tlk_string::string_ref(1)}, {2, tlk_string::trans_ref(9)}, {3, tlk_string::trans_ref(3)},
                     {4, tlk_string::trans_ref(5)}, {5, tlk_string::trans_ref(4)}, {6, local("%V%")}});
  // Both functions run on the same reference. The safe one adds ~ marks and the sound for a direct
  // #n, but not for a number reached through @n. On a failed translation it prints the error,
  // continues and returns a placeholder, where the plain one throws. For @2 the plain form reports
  // the inner @9 alone and the safe form reports @9 and then @2; for the cycle of @4 and @5 both
  // report just @4. A number outside the range is no failure in either form.
  struct Case {
    tlk_string ref;
    const char* plain;  // or the failure
    const char* plain_printed;
    const char* safe;
    const char* safe_printed;
  } cases[] = {
      {tlk_string::string_ref(1), "Hello", "", "~Hello~ [SND1]", ""},
      {tlk_string::string_ref(5), "Added", "", "~Added~ [ADD]", ""},
      {tlk_string::string_ref(6), "<Invalid Strref 6>", "", "<Invalid Strref 6>", ""},
      {tlk_string::string_ref(-1), "<Invalid Strref -1>", "", "<Invalid Strref -1>", ""},
      {local("%V% text"), "%V% text", "", "%V% text", ""},
      {tlk_string::trans_ref(1), "Hello", "", "Hello", ""},
      {tlk_string::trans_ref(6), "%V%", "", "%V%", ""},
      {tlk_string::trans_ref(7), "Not_found", "ERROR: No translation provided for @7\n", "UNDEFINED STRING:   @7",
       "ERROR: No translation provided for @7\nContinuing despite error.\n"},
      {tlk_string::trans_ref(2), "Not_found", "ERROR: No translation provided for @9\n", "UNDEFINED STRING:   @2",
       "ERROR: No translation provided for @9\nERROR: No translation provided for @2\nContinuing despite error.\n"},
      {tlk_string::trans_ref(3), "Not_found", "ERROR: No translation provided for @3\n", "UNDEFINED STRING:   @3",
       "ERROR: No translation provided for @3\nContinuing despite error.\n"},
      {tlk_string::trans_ref(4), "Not_found", "ERROR: No translation provided for @4\n", "UNDEFINED STRING:   @4",
       "ERROR: No translation provided for @4\nContinuing despite error.\n"},
  };
  for (const Case& c : cases) {
    {
      Output_capture cap;
      std::string got;
      try {
        got = single_string_of_tlk_string(male_only, c.ref);
      } catch (const std::exception& e) {
        got = exn_text(e);
      }
      EXPECT_EQ(got, c.plain) << c.plain;
      EXPECT_EQ(cap.console(), c.plain_printed) << c.plain;
    }
    {
      // The flag stays set once an error occurs, so it is cleared to judge this case by itself.
      util_state.errors_flag = false;
      Output_capture cap;
      EXPECT_EQ(single_string_of_tlk_string_safe(male_only, c.ref), c.safe);
      EXPECT_EQ(cap.console(), c.safe_printed) << c.safe;
      // The error flag must be set exactly in the cases where the safe form printed something.
      EXPECT_EQ(util_state.errors_flag, *c.safe_printed != '\0') << c.safe;
    }
  }
}

// The two flags select the female half and the sound. The function gets a single table, so for 5,
// which lies beyond the table, the female flag decides which half of the new string is read.
TEST_F(Dc, PrettyPrintNoQuote) {
  resolve_tlk_string(gendered, local("Added", "ADD", "Added f", "ADDF"));  // #5
  const tlk_table& f = *gendered.dialogf;
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, 1, false, false), "Hello");
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, 1, false, true), "SND1");
  EXPECT_EQ(pretty_print_no_quote(f, 1, true, false), "Hallo");
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, 5, false, false), "Added");
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, 5, false, true), "ADD");
  EXPECT_EQ(pretty_print_no_quote(f, 5, true, false), "Added f");
  EXPECT_EQ(pretty_print_no_quote(f, 5, true, true), "ADDF");
  // 6 is beyond the 5 entries and the 1 new string; the placeholder is the same whether a text or
  // a sound was asked for.
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, 6, false, false), "<Invalid Strref 6>");
  EXPECT_EQ(pretty_print_no_quote(gendered.dialog, -2, false, true), "<Invalid Strref -2>");
}

// ---------------------------------------------------------------------------
// The translation test and collected strings.

TEST_F(Dc, TestTransListsEveryEntryThatIsAnEntryOfTheTable) {
  // @3 will become new string 5 and @4 is #5000. Both lie outside the 5 entries and are left out
  // of the listing.
  add_trans_strings({{1, tlk_string::string_ref(0)}, {2, local("Twin")}, {3, local("Not in the table")},
                     {1, tlk_string::string_ref(4)}, {4, tlk_string::string_ref(5000)}});
  std::string out;
  test_trans([&](const std::string& s) { out += s; }, male_only);
  // Entries are listed in the order added, the hidden first @1 included. @2 gives 3 because "Twin"
  // matches entries 2 and 3 and the higher one wins.
  EXPECT_EQ(out, "@1 is #0\n@2 is #3\n@1 is #4\n");
  // The test resolves in the normal way, so a text the table lacks is added to the queue as a side
  // effect.
  EXPECT_EQ(state.new_string_queue, (std::vector<lse>{{"Not in the table", "", "Not in the table", ""}}));

  // A failing resolution ends the listing.
  add_trans_strings({{5, tlk_string::trans_ref(99)}, {6, tlk_string::string_ref(2)}});
  out.clear();
  Output_capture cap;
  EXPECT_EQ(failure_of([&] { test_trans([&](const std::string& s) { out += s; }, male_only); }), "Not_found");
  EXPECT_EQ(out, "@1 is #0\n@2 is #3\n@1 is #4\n");
  // The values are resolved directly, without looking up their own numbers, so @99 is reported and
  // @5 is not.
  EXPECT_EQ(cap.console(), "ERROR: No translation provided for @99\n");
}

TEST_F(Dc, CollectedStringsNewestFirstAndOnce) {
  // Collection is off while the optional is empty, and the call then does nothing. Putting an
  // empty collection in it, as below, switches it on.
  collect_string(local("ignored while off"));
  EXPECT_FALSE(state.collected_strings);
  state.collected_strings.emplace();
  collect_string(local("a"));
  collect_string(local("b"));
  // A repeated string keeps the place of its first appearance, so "a" stays the oldest. The
  // comparison covers the whole reference: "a" with another female text counts as new, and so does
  // @1 beside #1.
  collect_string(local("a"));
  collect_string(local("a", "", "a female"));
  collect_string(tlk_string::trans_ref(1));
  collect_string(tlk_string::string_ref(1));
  collect_string(tlk_string::trans_ref(1));
  const std::deque<tlk_string> expected{tlk_string::string_ref(1), tlk_string::trans_ref(1),
                                        local("a", "", "a female"), local("b"), local("a")};
  EXPECT_EQ(state.collected_strings->newest_first(), expected);
}

}  // namespace
}  // namespace kemlu::dc
