// The D grammar, TRA files and the installed-mods log: one snippet per D
// form checked through a dump of the tree, the current unit, chains, game
// text resolved, set and collected while parsing, the hooks for checking
// trigger and action texts, and the errors that end a parse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compile/d_action.h"
#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "game/load.h"
#include "base/parsing.h"
#include "game/tlk.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::d_grammar {
namespace {

using testing::Output_capture;

// ---------------------------------------------------------------------------
// A dump of the tree, compact enough to write expected values by hand.

std::string dump(const tlk_string& t) {
  // STRING_REF and TRANS_REF return at once as "#n" or "@n"; only LOCAL_STRING leaves the switch,
  // so the code below may rely on t.local being the text in use.
  switch (t.kind) {
    case tlk_string::STRING_REF: return "#" + std::to_string(t.number);
    case tlk_string::TRANS_REF: return "@" + std::to_string(t.number);
    case tlk_string::LOCAL_STRING: break;
  }
  const lse& l = t.local;
  std::string s = "~" + l.male + "~";
  if (!l.male_sound.empty()) s += "[" + l.male_sound + "]";
  // The female half is printed when either its text or its sound differs from the male one. Thus
  // ~Hello~ stays "~Hello~", while a string that differs in sound alone repeats its text after the
  // slash so that the difference shows.
  if (l.female != l.male || l.female_sound != l.male_sound) {
    s += "/~" + l.female + "~";
    if (!l.female_sound.empty()) s += "[" + l.female_sound + "]";
  }
  return s;
}

// An absent value gives "-" and a present but empty one gives "~~", so a test can tell the two
// apart where the caller does not skip absent values itself.
std::string dump(const std::optional<std::string>& o) { return o ? "~" + *o + "~" : "-"; }

std::string dump(const dlg::next& n) {
  switch (n.kind) {
    case dlg::next::EXIT: return "EXIT";
    case dlg::next::ABSOLUTE: return "ABS(" + n.dialogue + "," + std::to_string(n.state_number) + ")";
    // The question mark carries if_file_exists: EXTERN IF_FILE_EXISTS baz 4 comes out as
    // "SYM?(BAZ,4)", the same jump without those words as "SYM(BAZ,4)".
    case dlg::next::SYMBOLIC: return std::string(n.if_file_exists ? "SYM?(" : "SYM(") + n.dialogue + "," + n.label + ")";
    case dlg::next::COPY_TRANS: return "CT(" + n.dialogue + "," + n.label + ")";
    case dlg::next::COPY_TRANS_LATE: return "CTL(" + n.dialogue + "," + n.label + ")";
  }
  return "?";
}

// Parts come out in a fixed order, whatever order the source had. The REPLACE snippet writes DO,
// then the journal, then FLAGS, and is expected as flags, UJ, do. Absent parts leave no trace, and
// neither do flags of zero.
std::string dump(const dlg::trans& t) {
  std::string s = "{";
  if (t.flags) s += "flags=" + std::to_string(t.flags) + " ";
  if (t.trigger) s += "if=" + dump(t.trigger) + " ";
  if (t.reply) s += "reply=" + dump(*t.reply) + " ";
  if (t.journal) {
    // The journal kind is used directly as an index, so these names must stay in the order of the
    // enumerators, and a new kind needs a new name here or the read goes past the array.
    static const char* kinds[] = {"J", "SJ", "UJ"};
    s += std::string(kinds[t.journal->kind]) + "=" + dump(t.journal->text) + " ";
  }
  if (t.action) s += "do=" + dump(t.action) + " ";
  return s + dump(t.next) + "}";
}

// These declarations must stand before dump_list. For int and std::string, argument-dependent
// lookup never searches this namespace, so the template finds only overloads already declared.
// Without the std::string one, a label would convert to std::optional and print as "~1~" instead
// of "1".
std::string dump(const std::string& s);
std::string dump(int n);
std::string dump(const dlg::state& s);
std::string dump(const chain_entry& e);

// Elements are separated by one space with none at the ends, so an empty vector gives "[]". Nested
// lists, such as the transitions within states, work because the matching dump calls this template
// again.
template <class T>
std::string dump_list(const std::vector<T>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? " " : "") + dump(v[i]);
  return s + "]";
}
std::string dump(const std::string& s) { return s; }
std::string dump(int n) { return std::to_string(n); }

// An empty trigger is left out, so IF ~~ shows nothing. The weight is optional and is printed
// whenever it is present, even if it is 0, because a weight of zero is not the same as no weight.
std::string dump(const dlg::state& s) {
  std::string r = "<" + s.label + " " + dump(s.say);
  if (!s.trigger.empty()) r += " if=~" + s.trigger + "~";
  if (s.weight) r += " w=" + std::to_string(*s.weight);
  return r + " " + dump_list(s.trans) + ">";
}

// The number in front is the one the parser drew from its counter, not the position in the list,
// so expected values show the order of numbering as well as the order of the lines.
std::string dump(const chain_entry& e) {
  std::string s = std::to_string(e.number) + ":" + e.speaker + (e.if_file_exists ? "?" : "");
  if (e.condition) s += " if=" + dump(e.condition);
  s += " " + dump(e.text);
  if (e.action) s += " do=" + dump(e.action);
  return "(" + s + ")";
}

// Plain text and a parsed string are told apart by their form: SOLVED_JOURNAL ~@3~ becomes a
// reference and prints "@3", while REPLY ~#12~ is held as text and prints "~#12~". A local string
// looks the same as plain text here.
std::string dump(const alter_value& v) {
  return v.kind == alter_value::ALTER_TEXT ? "~" + v.text + "~" : dump(v.string);
}

// The alternatives are tried in turn and the first match returns. An action type without a branch
// ends in "?", so adding a type to d_action means adding a branch here before it can be tested.
std::string dump(const d_action& a) {
  using A = d_action;
  if (auto* x = a.get_if<A::Create>())
    return "CREATE " + x->dialogue.name + " flags=" + std::to_string(x->dialogue.flags) + " " +
           dump_list(x->dialogue.states);
  if (auto* x = a.get_if<A::Append>())
    return "APPEND " + x->dialogue + (x->if_file_exists ? "?" : "") + " " + dump_list(x->states);
  if (auto* x = a.get_if<A::Append_early>())
    return "APPEND_EARLY " + x->dialogue + (x->if_file_exists ? "?" : "") + " " + dump_list(x->states);
  // Both EXTEND forms share the fields of Extend_fields and differ only in the keyword passed in.
  // The position is always printed: "1 2 #3" gives "[1 2] at 3", and without a "#" number it reads
  // "at 0".
  auto extend = [](const char* k, const A::Extend_fields& x) {
    return std::string(k) + " " + x.dialogue + " " + dump_list(x.labels) + " at " + std::to_string(x.position) + " " +
           dump_list(x.transitions);
  };
  if (auto* x = a.get_if<A::Extend_bottom>()) return extend("EXTEND_BOTTOM", *x);
  if (auto* x = a.get_if<A::Extend_top>()) return extend("EXTEND_TOP", *x);
  if (auto* x = a.get_if<A::Replace>()) return "REPLACE " + x->dialogue + " " + dump_list(x->states);
  if (auto* x = a.get_if<A::Replace_say>()) return "REPLACE_SAY " + x->dialogue + " " + x->label + " " + dump(x->text);
  // The trigger form prints its text before the transition numbers and the action form prints it
  // after them, which follows the order in which each is written in the source.
  if (auto* x = a.get_if<A::Add_trans_trigger>())
    return "ADD_TRANS_TRIGGER " + x->dialogue + " " + dump_list(x->labels) + " ~" + x->trigger + "~ " +
           dump_list(x->trans_numbers);
  if (auto* x = a.get_if<A::Add_trans_action>())
    return "ADD_TRANS_ACTION " + x->dialogue + " " + dump_list(x->labels) + " " + dump_list(x->trans_numbers) + " ~" +
           x->action + "~";
  if (auto* x = a.get_if<A::Alter_trans>()) {
    std::string s = "ALTER_TRANS " + x->dialogue + " " + dump_list(x->labels) + " " + dump_list(x->trans_numbers);
    // Keys are printed as they were written, case included, and in source order, so a repeated key
    // shows up twice.
    for (const auto& [k, v] : x->changes) s += " " + k + "=" + dump(v);
    return s;
  }
  auto replace_trans = [](const char* k, const A::Replace_trans_fields& x) {
    return std::string(k) + " " + x.dialogue + " " + dump_list(x.labels) + " " + dump_list(x.trans_numbers) + " ~" +
           x.old_text + "~ ~" + x.new_text + "~";
  };
  if (auto* x = a.get_if<A::Replace_trans_action>()) return replace_trans("REPLACE_TRANS_ACTION", *x);
  if (auto* x = a.get_if<A::Replace_trans_trigger>()) return replace_trans("REPLACE_TRANS_TRIGGER", *x);
  auto state_trigger = [](const char* k, const A::State_trigger_fields& x) {
    return std::string(k) + " " + x.dialogue + " " + dump_list(x.labels) + " ~" + x.trigger + "~";
  };
  if (auto* x = a.get_if<A::Replace_state_trigger>()) return state_trigger("REPLACE_STATE_TRIGGER", *x);
  if (auto* x = a.get_if<A::Add_state_trigger>()) return state_trigger("ADD_STATE_TRIGGER", *x);
  // The dialogue name is printed as stored, and for this form the expected tree has "bar" in the
  // case of the source, unlike REPLACE_SAY, which is expected to give "BAR".
  if (auto* x = a.get_if<A::Set_weight>())
    return "SET_WEIGHT " + x->dialogue + " " + x->label + " " + std::to_string(x->weight);
  // This branch serves the older record, which the CHAIN2 form produces. The CHAIN keyword itself
  // builds a Chain3 and is expected as "CHAIN3". Speakers in this record keep their source
  // spelling, as in "Other:~t1~" beside the dialogue OTHER.
  if (auto* x = a.get_if<A::Chain>()) {
    const chain_record& c = x->chain;
    std::string s = "CHAIN " + c.dialogue + " " + c.label + " [";
    for (size_t i = 0; i < c.texts.size(); ++i) s += (i ? " " : "") + c.texts[i].first + ":" + dump(c.texts[i].second);
    return s + "] " + c.exit_dialogue + " " + c.exit_label;
  }
  if (auto* x = a.get_if<A::Replace_action_text>())
    return "REPLACE_ACTION_TEXT " + dump_list(x->dialogues) + " ~" + x->old_text + "~ ~" + x->new_text + "~" +
           (x->names_are_regexps ? " regexp" : "");
  if (auto* x = a.get_if<A::Replace_trigger_text>())
    return "REPLACE_TRIGGER_TEXT " + x->dialogue + " ~" + x->old_text + "~ ~" + x->new_text + "~" +
           (x->name_is_regexp ? " regexp" : "");
  // Trigger, weight, variable and the two flags appear only when set. The flags are separate words
  // because they can occur together: I_C_T4 is expected to end in "ict2 ict3", whereas I_C_T2 sets
  // only the first.
  if (auto* x = a.get_if<A::Chain3>()) {
    const chain3_record& c = x->chain;
    std::string s = "CHAIN3 " + c.dialogue + (c.if_file_exists ? "?" : "") + " " + c.label;
    if (c.trigger) s += " if=" + dump(c.trigger);
    if (c.weight) s += " w=" + std::to_string(*c.weight);
    s += " " + dump_list(c.entries) + " " + dump_list(c.ending);
    if (c.interject_var) s += " var=" + *c.interject_var;
    if (c.ict2_flag) s += " ict2";
    if (c.ict3_flag) s += " ict3";
    return s;
  }
  return "?";
}

// ---------------------------------------------------------------------------
// Running the grammar.

// A game of 100 blank entries that parses may store !n texts in.
struct Small_game {
  // Valid indices run from 0 to 99, which is why the tests can store !99 but see !300 fail. The
  // search is built after the entries exist; a test that edits an entry directly has to build it
  // again.
  game g;
  Small_game() {
    g.dialog.assign(100, tlk::blank_entry());
    load::create_dialog_search(g);
  }
};

// Puts the global parser state into a known condition for the lifetime of the object. Declare it
// first in a test: it is then destroyed last, after the games and captured locals that the global
// state may still point to.
struct Fresh_state {
  // The initializer of this member runs before the constructor body, so the copy holds the values
  // from before the resets below.
  dc::State saved_text_state = dc::state;
  Fresh_state() {
    dc::state.game_while_loading = nullptr;
    dc::state.collected_strings.reset();
    // One empty table leaves the stack usable but with no translation in it, so @n has nothing to
    // resolve to until a test adds entries.
    dc::state.translation_stack.assign(1, dc::Translation_table());
    // The next free index is 100, just past the last entry of a Small_game.
    dc::state.next_new_string_index = 100;
    state.current_unit.reset();
    state.pending_chains.clear();
    // Expected labels and entry numbers depend on these two counters. From zero, the first fresh
    // label is "!chain_1" and the first chain entry is numbered 0.
    state.chain_label_counter = 0;
    state.c3du_counter = 0;
    state.hooks = Hooks{};
    util_state.modder_flag = false;
    util_state.errors_flag = false;
  }
  // Restoring dc::state drops any pointer to a test's local game, and clearing the hooks drops
  // lambdas that refer to its local variables. The unit, the pending chains and the counters are
  // not restored; the next constructor resets them.
  ~Fresh_state() {
    dc::state = saved_text_state;
    state.hooks = Hooks{};
    util_state.modder_flag = false;
    util_state.errors_flag = false;
  }
};

// The name given to the source is what messages show, as in "[test.d] PARSE ERROR". Global state
// is not reset here, so several calls under one Fresh_state continue from each other's unit and
// counters.
std::vector<d_action> parse_d(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("test.d", text), "parsing .d files", d_file);
}

std::vector<std::string> dumps(const std::string& text) {
  std::vector<std::string> out;
  for (const d_action& a : parse_d(text)) out.push_back(dump(a));
  return out;
}

// A wrong count comes back as text, for example "got 2 actions", so the comparison in the test
// fails with a readable message instead of reading an element that may not exist.
std::string one(const std::string& text) {
  auto d = dumps(text);
  if (d.size() != 1) return "got " + std::to_string(d.size()) + " actions";
  return d[0];
}

using testing::failure_of;

// ---------------------------------------------------------------------------
// One snippet per D form.

TEST(DGrammar, EachActionFormBuildsItsTree) {
  // Each source is paired with its full dump. Dialogue names are mostly raised to upper case while
  // labels keep theirs: "APPEND bar" with a GOTO y gives "SYM(BAR,y)". Short keywords such as
  // R_S_T must yield the same kind of action as the long ones, and 0x10 must read as 16.
  const struct {
    const char* source;
    const char* tree;
  } cases[] = {
      {"BEGIN ~foo~ IF ~~ THEN BEGIN a SAY ~Hi~ IF ~~ THEN REPLY ~Bye~ EXIT END",
       "CREATE FOO flags=0 [<a ~Hi~ [{reply=~Bye~ EXIT}]>]"},
      {"BEGIN foo 3 IF WEIGHT #2 ~True()~ a SAY ~t~ [S1] END",
       "CREATE FOO flags=3 [<a ~t~[S1] if=~True()~ w=2 []>]"},
      {"BEGIN foo 0x10", "CREATE FOO flags=16 []"},
      {"APPEND bar IF ~~ x SAY ~a~ [SND] ~b~ [SNDF] + ~C()~ + ~r~ GOTO y END END",
       "APPEND BAR [<x ~a~[SND]/~b~[SNDF] [{if=~C()~ reply=~r~ SYM(BAR,y)}]>]"},
      {"APPEND IF_FILE_EXISTS bar END", "APPEND BAR? []"},
      {"APPEND_EARLY bar IF ~~ x SAY ~a~ ++ ~r~ + z END END",
       "APPEND_EARLY BAR [<x ~a~ [{reply=~r~ SYM(BAR,z)}]>]"},
      {"APPEND_EARLY IF_FILE_EXISTS bar END", "APPEND_EARLY BAR? []"},
      {"EXTEND_TOP bar 1 2 #3 IF ~~ EXTERN baz 4 COPY_TRANS qux 5 END",
       "EXTEND_TOP BAR [1 2] at 3 [{SYM(BAZ,4)} {CT(QUX,5)}]"},
      {"EXTEND bar 7 IF ~A()~ THEN JOURNAL #9 EXTERN IF_FILE_EXISTS baz 4 COPY_TRANS_LATE qux 6 END",
       "EXTEND_BOTTOM BAR [7] at 0 [{if=~A()~ J=#9 SYM?(BAZ,4)} {CTL(QUX,6)}]"},
      {"EXTEND_BOTTOM bar END", "EXTEND_BOTTOM BAR [] at 0 []"},
      {"REPLACE bar IF ~~ 2 SAY @4 IF ~~ DO ~A()~ SOLVED_JOURNAL ~s~ UNSOLVED_JOURNAL ~u~ FLAGS 0x200 EXIT END END",
       "REPLACE BAR [<2 @4 [{flags=512 UJ=~u~ do=~A()~ EXIT}]>]"},
      {"REPLACE_SAY bar 3 ~new~", "REPLACE_SAY BAR 3 ~new~"},
      {"REPLACE_STATE_TRIGGER bar 1 ~T()~ 2 3", "REPLACE_STATE_TRIGGER BAR [1 2 3] ~T()~"},
      {"R_S_T bar 1 ~T()~", "REPLACE_STATE_TRIGGER BAR [1] ~T()~"},
      {"ADD_STATE_TRIGGER bar 1 ~T()~ 5", "ADD_STATE_TRIGGER BAR [1 5] ~T()~"},
      {"A_S_T bar 1 ~T()~", "ADD_STATE_TRIGGER BAR [1] ~T()~"},
      {"ADD_TRANS_TRIGGER bar 1 ~T()~ 2 DO 0 x1", "ADD_TRANS_TRIGGER BAR [1 2] ~T()~ [0 x1]"},
      {"A_T_T bar 1 ~T()~", "ADD_TRANS_TRIGGER BAR [1] ~T()~ []"},
      {"ADD_TRANS_ACTION bar BEGIN 1 2 END BEGIN 0 0x1 END ~A()~", "ADD_TRANS_ACTION BAR [1 2] [0 1] ~A()~"},
      {"ADD_TRANS_ACTION bar BEGIN 1 END BEGIN END ~A()~", "ADD_TRANS_ACTION BAR [1] [] ~A()~"},
      {"ALTER_TRANS bar BEGIN 1 END BEGIN 0 END BEGIN ~ACTION~ ~A()~ ~reply~ ~#12~ ~FLAGS~ ~0x10~ "
       "~EPILOGUE~ ~EXTERN x y~ ~JOURNAL~ ~~ ~SOLVED_JOURNAL~ ~@3~ ~UNSOLVED_JOURNAL~ ~text~ ~TRIGGER~ ~T()~ END",
       "ALTER_TRANS BAR [1] [0] ACTION=~A()~ reply=~#12~ FLAGS=~16~ EPILOGUE=~EXTERN x y~ JOURNAL=~~ "
       "SOLVED_JOURNAL=@3 UNSOLVED_JOURNAL=~text~ TRIGGER=~T()~"},
      {"REPLACE_TRANS_ACTION bar BEGIN 1 END BEGIN 2 END ~old~ ~new~",
       "REPLACE_TRANS_ACTION BAR [1] [2] ~old~ ~new~"},
      {"REPLACE_TRANS_TRIGGER bar BEGIN 1 2 END BEGIN END ~old~ ~new~",
       "REPLACE_TRANS_TRIGGER BAR [1 2] [] ~old~ ~new~"},
      {"SET_WEIGHT bar 5 #-2", "SET_WEIGHT bar 5 -2"},
      {"REPLACE_TRIGGER_TEXT bar ~a~ ~b~", "REPLACE_TRIGGER_TEXT BAR ~a~ ~b~"},
      {"REPLACE_TRIGGER_TEXT_REGEXP ~ba.*~ ~a~ ~b~", "REPLACE_TRIGGER_TEXT BA.* ~a~ ~b~ regexp"},
      {"R_T_T bar ~a~ ~b~", "REPLACE_TRIGGER_TEXT BAR ~a~ ~b~"},
      {"REPLACE_ACTION_TEXT bar ~a~ ~b~ baz qux", "REPLACE_ACTION_TEXT [BAR BAZ QUX] ~a~ ~b~"},
      {"R_A_T bar ~a~ ~b~", "REPLACE_ACTION_TEXT [BAR] ~a~ ~b~"},
      {"REPLACE_ACTION_TEXT_PROCESS bar ~a~ ~B()~", "REPLACE_ACTION_TEXT [BAR] ~a~ ~B()~"},
      {"REPLACE_ACTION_TEXT_REGEXP bar ~a~ ~b~ baz", "REPLACE_ACTION_TEXT [BAR BAZ] ~a~ ~b~ regexp"},
      {"REPLACE_ACTION_TEXT_PROCESS_REGEXP bar ~a~ ~B()~", "REPLACE_ACTION_TEXT [BAR] ~a~ ~B()~ regexp"},
      {"CHAIN IF WEIGHT #1 ~T()~ THEN IF_FILE_EXISTS one lab ~one says~ DO ~A()~ == two ~two says~ EXIT",
       "CHAIN3 ONE? lab if=~T()~ w=1 [(1:ONE ~one says~ do=~A()~) (0:TWO ~two says~)] [{EXIT}]"},
      {"CHAIN3 one lab ~x~ END two 5", "CHAIN3 ONE lab [(0:ONE ~x~)] [{SYM(TWO,5)}]"},
      {"CHAIN one lab ~x~ EXTERN two 5", "CHAIN3 ONE lab [(0:ONE ~x~)] [{SYM(TWO,5)}]"},
      {"CHAIN one lab ~x~ COPY_TRANS two 5", "CHAIN3 ONE lab [(0:ONE ~x~)] [{CT(TWO,5)}]"},
      {"CHAIN one lab ~x~ COPY_TRANS_LATE two 5", "CHAIN3 ONE lab [(0:ONE ~x~)] [{CTL(TWO,5)}]"},
      {"CHAIN one lab ~x~ END IF ~~ THEN REPLY ~r~ GOTO 3 ++ ~s~ EXIT",
       "CHAIN3 ONE lab [(0:ONE ~x~)] [{reply=~r~ SYM(ONE,3)} {reply=~s~ EXIT}]"},
      {"CHAIN one lab ~x~ END", "CHAIN3 ONE lab [(0:ONE ~x~)] []"},
      {"INTERJECT one 3 MyVar == IF_FILE_EXISTS two IF ~C()~ THEN ~y~ END one 4",
       "CHAIN3 ONE 3 [(0:TWO? if=~C()~ ~y~)] [{SYM(ONE,4)}] var=MyVar"},
      {"INTERJECT_COPY_TRANS one 3 V == two ~y~ END", "CHAIN3 ONE 3 [(0:TWO ~y~)] [{CT(ONE,3)}] var=V"},
      {"I_C_T2 one 3 V == two ~y~ END", "CHAIN3 ONE 3 [(0:TWO ~y~)] [{CT(ONE,3)}] var=V ict2"},
      {"INTERJECT_COPY_TRANS3 one 3 V == two ~y~ END", "CHAIN3 ONE 3 [(0:TWO ~y~)] [{CT(ONE,3)}] var=V ict3"},
      {"I_C_T4 one 3 V END", "CHAIN3 ONE 3 [] [{CT(ONE,3)}] var=V ict2 ict3"},
  };
  for (const auto& c : cases) {
    // A new state for each row keeps the rows independent. Otherwise the unit of one row would
    // leak into the next, and chain numbers, expected to start from 0 in each row, would depend on
    // the order of the table.
    Fresh_state fresh;
    Output_capture cap;
    EXPECT_EQ(one(c.source), c.tree) << c.source;
    // An empty console shows that the snippet parsed without even a warning, which a matching tree
    // alone would not prove.
    EXPECT_EQ(cap.console(), "") << c.source;
  }
}

// One Fresh_state covers all the parses, so the unit that each leaves behind is what the next one
// starts with. That carry-over is the thing being checked.
TEST(DGrammar, CurrentUnitFollowsTheActions) {
  Fresh_state fresh;
  Output_capture cap;
  // BEGIN leaves its dialogue as the unit; APPEND sets and then resets it.
  parse_d("BEGIN foo");
  EXPECT_EQ(state.current_unit, "FOO");
  parse_d("APPEND bar END");
  // The unit was FOO before this APPEND, so an empty value shows that the form clears it at its
  // END and does not put the earlier unit back.
  EXPECT_FALSE(state.current_unit);
  // REPLACE_SAY and SET_WEIGHT leave it alone; the chain forms set it.
  parse_d("BEGIN foo REPLACE_SAY bar 1 #1 SET_WEIGHT baz 1 #1");
  EXPECT_EQ(state.current_unit, "FOO");
  parse_d("INTERJECT qux 1 v END x 1");
  // The unit left as QUX also gives the next check its force: a GOTO that used this leftover unit
  // would give "SYM(QUX,9)" instead of "SYM(BAR,9)".
  EXPECT_EQ(state.current_unit, "QUX");
  // A GOTO inside EXTEND_TOP goes to the extended dialogue.
  EXPECT_EQ(one("EXTEND_TOP bar 1 IF ~~ GOTO 9 END"), "EXTEND_TOP BAR [1] at 0 [{SYM(BAR,9)}]");
}

TEST(DGrammar, MultiTextStatesChainThroughFreshLabels) {
  Fresh_state fresh;
  Output_capture cap;
  // Each text becomes a state of its own, linked by a single unconditional jump to a generated
  // label. State a keeps the trigger and the weight, the two added states have neither, and the
  // transitions written in the source go to the last one.
  EXPECT_EQ(one("BEGIN foo IF WEIGHT #4 ~T()~ THEN a SAY ~one~ = ~two~ = ~three~ IF ~~ THEN EXIT END"),
            "CREATE FOO flags=0 [<a ~one~ if=~T()~ w=4 [{SYM(FOO,!chain_1)}]> <!chain_1 ~two~ [{SYM(FOO,!chain_2)}]> "
            "<!chain_2 ~three~ [{EXIT}]>]");
  // The counter runs on for the whole run.
  EXPECT_EQ(chain_label(), "!chain_3");
}

TEST(DGrammar, FeaturesApplyInOrder) {
  Fresh_state fresh;
  Output_capture cap;
  // Two DO: the second text in front of the first; a later REPLY or
  // JOURNAL replaces the earlier one.
  EXPECT_EQ(one("APPEND x IF ~~ s SAY #1 IF ~~ DO ~A()~ REPLY #1 JOURNAL #2 DO ~B()~ REPLY #3 SOLVED_JOURNAL #4 "
                "EXIT END END"),
            "APPEND X [<s #1 [{reply=#3 SJ=#4 do=~B()A()~ EXIT}]>]");
  // Repeated features are accepted silently while modder_flag is off.
  EXPECT_EQ(cap.console(), "");

  // For mod authors, repeats are reported as positioned warnings of the
  // parse, which goes on.
  Output_capture cap2;
  // The flag changes only what is reported: the tree below still takes the last REPLY and JOURNAL
  // and joins the DO texts newest first. The destructor of Fresh_state turns it off again.
  util_state.modder_flag = true;
  EXPECT_EQ(one("APPEND x IF ~~ s SAY #1 IF ~~ REPLY #1 REPLY #2 DO ~A()~ DO ~B()~ JOURNAL #3 JOURNAL #4 "
                "EXIT END END"),
            "APPEND X [<s #1 [{reply=#2 J=#4 do=~B()A()~ EXIT}]>]");
  const std::string out = cap2.console();
  EXPECT_NE(out.find("\tYou may only have one REPLY per transition.  Recovering.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tYou may only have one DO per transition.  Recovering.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\tYou may only have one JOURNAL per transition.  Recovering.\n"), std::string::npos) << out;
  // The prefix shows that the warnings go through the same reporting as real parse errors,
  // although the parse succeeded.
  EXPECT_NE(out.find("[test.d] PARSE ERROR at line 1"), std::string::npos) << out;
}

TEST(DGrammar, StringsJoinAndTheTriggerMayBeEmpty) {
  Fresh_state fresh;
  Output_capture cap;
  // The three quoting styles join into "abc", and [S] belongs to that male text. The second text,
  // "fg", is the female one and has no sound. The empty condition between the plus signs leaves
  // the trigger absent, so no "if=" is printed.
  EXPECT_EQ(one("APPEND x IF ~~ s SAY ~a~ ^ \"b\" ^ %c% [S] ~f~ ^ ~g~ + ~~ + ~r~ EXIT END END"),
            "APPEND X [<s ~abc~[S]/~fg~ [{reply=~r~ EXIT}]>]");
}

// CHAIN2 and APPENDI are written inside a dialogue but cannot be part of its states, so they are
// held in pending_chains and added after the ordinary actions. Here the CREATE and REPLACE_SAY
// come first, then the APPENDI, then the CHAIN2.
TEST(DGrammar, Chain2AndAppendiComeAfterTheFileNewestFirst) {
  Fresh_state fresh;
  Output_capture cap;
  const auto d = dumps(
      "BEGIN foo "
      "IF ~~ a SAY #1 END "
      "CHAIN2 Other o1 ~t1~ == ~t2~ = ~t3~ == ~t4~ END ex el "
      "APPENDI inner IF ~~ i SAY #2 IF ~~ GOTO back END END "
      "IF ~~ b SAY #3 IF ~~ GOTO a END "
      "REPLACE_SAY foo a #9");
  // A fatal check, because the lines below index the vector up to 3.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0], "CREATE FOO flags=0 [<a #1 []> <b #3 [{SYM(FOO,a)}]>]");
  EXPECT_EQ(d[1], "REPLACE_SAY FOO a #9");
  // The APPENDI came later, so it is first; its GOTO is to its own
  // dialogue and the unit came back to FOO after its END.
  EXPECT_EQ(d[2], "APPEND INNER [<i #2 [{SYM(INNER,back)}]>]");
  // Each "==" switches between the named speaker and the current unit, and "=" keeps the speaker:
  // t1 is Other, t2 and t3 are FOO, and t4 is Other again.
  EXPECT_EQ(d[3], "CHAIN OTHER o1 [Other:~t1~ FOO:~t2~ FOO:~t3~ Other:~t4~] EX el");
  // The list must be emptied once it is handed over, or the next file parsed would receive these
  // actions a second time.
  EXPECT_TRUE(state.pending_chains.empty());
}

// The counter is not reset between the first two parses, so three lines take 0 to 2 and the next
// chain goes on with 3 and 4. Conditions within a group are joined by a newline: c1 and c2 become
// "c1\nc2", and a line without its own inherits that.
TEST(DGrammar, ChainConditionsAndNumbers) {
  Fresh_state fresh;
  Output_capture cap;
  // Later lines of a group carry the conditions of those before them.
  EXPECT_EQ(one("CHAIN one lab IF ~c1~ THEN ~a~ = IF ~c2~ ~b~ = ~c~ EXIT"),
            "CHAIN3 ONE lab [(0:ONE if=~c1~ ~a~) (1:ONE if=~c1\nc2~ ~b~) (2:ONE if=~c1\nc2~ ~c~)] [{EXIT}]");
  // A first line without condition leaves the later ones theirs.
  EXPECT_EQ(one("CHAIN one lab ~a~ = IF ~c2~ ~b~ EXIT"),
            "CHAIN3 ONE lab [(3:ONE ~a~) (4:ONE if=~c2~ ~b~)] [{EXIT}]");

  // Groups are numbered from the last one backwards, the head's lines last.
  state.c3du_counter = 10;
  // From 10, group b takes 10, group a takes 11, and the head's two lines take 12 and 13 in
  // reading order. Only the groups run backwards, not the lines within one.
  EXPECT_EQ(one("CHAIN one lab ~h1~ = ~h2~ == a ~x~ == b ~y~ EXIT"),
            "CHAIN3 ONE lab [(12:ONE ~h1~) (13:ONE ~h2~) (11:A ~x~) (10:B ~y~)] [{EXIT}]");

  // A BRANCH numbers its inner list when its END is read, before the groups
  // after it; its word goes in front of every inner condition.
  state.c3du_counter = 0;
  // The inner list is numbered first and backwards, c as 0 and b as 1; then the outer groups
  // follow, d as 2 and a as 3. The BRANCH condition is joined with a space, giving "B() c", and
  // stands alone for the inner line that had none.
  EXPECT_EQ(one("INTERJECT one 3 v == a ~x~ BRANCH ~B()~ BEGIN == b IF ~c~ ~y~ == c ~z~ END == d ~w~ EXIT"),
            "CHAIN3 ONE 3 [(3:A ~x~) (1:B if=~B() c~ ~y~) (0:C if=~B()~ ~z~) (2:D ~w~)] [{EXIT}] var=v");
}

TEST(DGrammar, GameTextIsResolvedSetAndCollectedWhileParsing) {
  Fresh_state fresh;
  Output_capture cap;
  // Without a game being loaded, @n stays as written and !n cannot be stored.
  EXPECT_EQ(one("REPLACE_SAY x 1 @5"), "REPLACE_SAY X 1 @5");
  EXPECT_EQ(failure_of([] { parse_d("REPLACE_SAY x 1 !3 ~t~"); }),
            "Failure(\"cannot set strings at this point: no game loaded\")");

  Small_game loaded;
  // Entry 2 gets the same text as translation @5 below, so the parser can find it in the game and
  // use the existing entry. The search is rebuilt next because this assignment bypasses it.
  loaded.g.dialog[2].text = "two";
  load::create_dialog_search(loaded.g);
  dc::state.game_while_loading = &loaded.g;
  // Collecting happens only while this optional holds a value; Fresh_state leaves it empty.
  dc::state.collected_strings.emplace();
  dc::add_trans_strings({{5, tlk_string::local_string({"two", "", "two", ""})}});
  // @5 resolves to the text "two", which entry 2 already holds, hence "#2". !7 writes its text
  // into entry 7 and becomes "#7". The journal text has no entry to match, so it stays a local
  // string with its sound.
  EXPECT_EQ(one("APPEND x IF ~~ s SAY @5 IF ~~ REPLY !7 ~seven~ JOURNAL ~j~ [S] EXIT END END"),
            "APPEND X [<s #2 [{reply=#7 J=~j~[S] EXIT}]>]");
  EXPECT_EQ(one("REPLACE_SAY bar 3 !70 ~forced~"), "REPLACE_SAY BAR 3 #70");
  EXPECT_EQ(loaded.g.dialog[7].text, "seven");
  EXPECT_EQ(loaded.g.dialog[70].text, "forced");
  // The undo list has the newest change in front: 70 was set by the second parse and 7 by the
  // first. The size check is fatal because both elements are read next.
  ASSERT_EQ(loaded.g.strset_undo.size(), 2u);
  EXPECT_EQ(loaded.g.strset_undo[0].index, 70);
  EXPECT_EQ(loaded.g.strset_undo[1].index, 7);
  std::vector<std::string> collected;
  for (const tlk_string& t : dc::state.collected_strings->newest_first()) collected.push_back(dump(t));
  // Texts stored through !n are collected as well as the plain one. The resolved @5 is missing
  // because it was replaced by a reference to entry 2.
  EXPECT_EQ(collected, (std::vector<std::string>{"~forced~", "~j~[S]", "~seven~"}));

  // A failing !n ends the parse.
  EXPECT_EQ(failure_of([] { parse_d("REPLACE_SAY x 1 !300 ~t~"); }), "Failure(\"SET_STRING out of range\")");
}

TEST(DGrammar, TriggerAndActionTextsAreChecked) {
  Fresh_state fresh;
  Output_capture cap;
  std::vector<std::string> seen;
  // The hook reads the text through a Lexbuf, and what it returns takes the place of the source
  // text in the tree. The prefixes "T:" and "A:" make it visible which hook ran and on which text.
  state.hooks.check_trigger_list = [&](Lexbuf& lb) {
    const parse_position& p = parsing::the_context();
    seen.push_back(p.file + (p.internal ? " (internal)" : ""));
    // This path fails after pushing a position that it never pops, so the parser has to recover
    // both from the exception and from the extra context.
    if (lb.text() == "Bad(") {
      parsing::lex_init_from_string("left behind", "");  // a failed nested parse may leave positions
      throw Parse_error();
    }
    return "T:" + lb.text();
  };
  state.hooks.check_action_list = [&](Lexbuf& lb) {
    if (lb.text() == "Worse(") throw Failure("no such action");
    return "A:" + lb.text();
  };
  // Taken before the parse so that the stack can be compared afterwards; an entry left by the
  // failing hook would make later messages report the wrong place.
  const size_t depth = parsing::state.context_stack.size();
  EXPECT_EQ(one("APPEND x IF ~See(Player1)~ s SAY #1 IF ~Bad(~ DO ~Worse(~ DO ~Good()~ EXIT END END"),
            "APPEND X [<s #1 if=~T:See(Player1)~ [{if=~Bad(~ do=~A:Good()Worse(~ EXIT}]>]");
  EXPECT_EQ(parsing::state.context_stack.size(), depth);
  ASSERT_EQ(seen.size(), 2u);
  // The hook runs under a position of its own that names the outer place. Column 26 is the end of
  // the trigger token: 12 characters come before its opening tilde and ~See(Player1)~ is 14 long.
  EXPECT_EQ(seen[0], "trigger list near line 1, column 26 of test.d (internal)");
  // A failed check costs only a warning and the text is kept as written. Each DO is checked on its
  // own before joining, so "Good()" gets its prefix although "Worse(" was rejected.
  EXPECT_EQ(cap.console(),
            "WARNING: cannot verify trigger ~Bad(~: Parsing.Parse_error\n"
            "WARNING: cannot verify action ~Worse(~: Failure(\"no such action\")\n");
  // The parse returned normally, so this flag is what tells a caller that something went wrong.
  EXPECT_TRUE(util_state.errors_flag);

  // REPLACE_ACTION_TEXT_PROCESS checks its new text, the plain form does not.
  const auto d = dumps("REPLACE_ACTION_TEXT_PROCESS x ~a~ ~b~ REPLACE_ACTION_TEXT y ~a~ ~b~");
  EXPECT_EQ(d[0], "REPLACE_ACTION_TEXT [X] ~a~ ~A:b~");
  EXPECT_EQ(d[1], "REPLACE_ACTION_TEXT [Y] ~a~ ~b~");
}

TEST(DGrammar, AlterTransValuesThatDoNotCheckAreKeptWithAWarning) {
  Fresh_state fresh;
  Output_capture cap;
  Small_game loaded;  // and no translations: @4 is missing
  dc::state.game_while_loading = &loaded.g;
  // Four of the five values are warned about; the last, "+ 3", passes as an EPILOGUE. Nothing is
  // dropped or changed, the repeated key included. Contrast the valid FLAGS value 0x10 in the
  // table of forms, which is rewritten to 16.
  EXPECT_EQ(one("ALTER_TRANS x BEGIN 1 END BEGIN 0 END BEGIN ~FLAGS~ ~many~ EPILOGUE ~GOTO  2~ Reply ~@4~ "
                "~JOURNAL~ ~#x~ EPILOGUE ~+ 3~ END"),
            "ALTER_TRANS X [1] [0] FLAGS=~many~ EPILOGUE=~GOTO  2~ Reply=~@4~ JOURNAL=~#x~ EPILOGUE=~+ 3~");
  // The warnings carry no newline and therefore run together in the expected text. Only the
  // missing translation prints a line of its own, just before the warning for the key that used
  // it.
  EXPECT_EQ(cap.console(),
            "WARNING: can not verify FLAGS parameter for ALTER_TRANS stuff list near line 1, column 58 of test.d"
            "WARNING: can not verify EPILOGUE parameter for ALTER_TRANS stuff list near line 1, column 77 of test.d"
            "ERROR: No translation provided for @4\n"
            "WARNING: can not verify Reply parameter for ALTER_TRANS stuff list near line 1, column 88 of test.d"
            "WARNING: can not verify JOURNAL parameter for ALTER_TRANS stuff list near line 1, column 103 of test.d");
  EXPECT_TRUE(util_state.errors_flag);
}

TEST(DGrammar, ErrorsEndTheParse) {
  // The failure is the exception's text and the message is the line reported with the position.
  // The message is null for the unknown ALTER_TRANS command, which ends in a Failure rather than a
  // Parse_error.
  const struct {
    const char* source;
    const char* failure;
    const char* message;
  } cases[] = {
      {"APPEND x END IF ~~ s SAY #1 = #2 END", "Parsing.Parse_error", "syntax error"},
      {"BEGIN foo bar", "Parsing.Parse_error", "Not An Integer"},
      {"ADD_TRANS_ACTION x BEGIN 1 END BEGIN one END ~A()~", "Parsing.Parse_error", "Not An Integer"},
      {"APPEND x IF ~~ s SAY #1 IF ~~ FLAGS many EXIT END END", "Parsing.Parse_error", "Not An Integer"},
      {"ALTER_TRANS x BEGIN 1 END BEGIN 0 END BEGIN SPEAKER ~y~ END", "Failure(\"Unknown ALTER_TRANS command: SPEAKER\")",
       nullptr},
      {"EXTEND_TOP_REGEXP x END", "Parsing.Parse_error", "syntax error"},
      {"BEGIN foo IF ~~ a SAY #1", "Parsing.Parse_error", "syntax error"},
      {"REPLACE_SAY x 1 ~unfinished", "Parsing.Parse_error", "invalid character [~]"},
  };
  for (const auto& c : cases) {
    Fresh_state fresh;
    Output_capture cap;
    EXPECT_EQ(failure_of([&] { parse_d(c.source); }), c.failure) << c.source;
    const std::string out = cap.console();
    // The guard is needed because building a std::string from a null pointer is undefined. The tab
    // and the newline around the message make the search match the whole line and not a part of a
    // longer one.
    if (c.message) {
      EXPECT_NE(out.find(std::string("\t") + c.message + "\n"), std::string::npos) << out;
    }
    // Whatever the exception was, parse_file adds this summary with the source name before passing
    // the failure on.
    EXPECT_NE(out.find("ERROR: parsing [test.d]: " + std::string(c.failure) + "\n"), std::string::npos) << out;
  }
}

TEST(DGrammar, NoCurrentUnitIsAParseError) {
  Fresh_state fresh;
  Output_capture cap;
  // get_current_unit reports its error at the current position, so the test has to supply one. The
  // input is empty, which is why the message shows columns 0--1 and nothing after "Near Text:".
  // The context is popped again below to leave the stack as it was.
  parsing::lex_init_from_string("unit.d", "");
  EXPECT_EQ(failure_of([] { get_current_unit(); }), "Parsing.Parse_error");
  parsing::pop_context();
  EXPECT_EQ(cap.console(), "\n[unit.d] PARSE ERROR at line 1 column 0--1\nNear Text: \n\tNo current unit (use BEGIN)\n");
  state.current_unit = "FOO";
  EXPECT_EQ(get_current_unit(), "FOO");
}

// ---------------------------------------------------------------------------
// TRA files.

std::vector<std::pair<int, tlk_string>> parse_tra(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("test.tra", text), "parsing .tra files", tra_file);
}

TEST(TraGrammar, EntriesInFileOrder) {
  Fresh_state fresh;
  Output_capture cap;
  // No game is set, so "@4 = @1" stays a reference. The second @1 does not replace the first; both
  // are returned in order. Five tildes as a delimiter allow a single tilde inside the text, and a
  // second string after a joined one is the female text.
  const auto entries = parse_tra(
      "// translations\n"
      "@1 = ~Hello~\n"
      "@2 = ~Male~ [M1] ~Female~ [F1]\n"
      "@3 = #1234\n"
      "@4 = @1 /* a reference to another translation */\n"
      "@-5 = #99\n"
      "@1 = ~~~~~wide ~ text~~~~~ [SND]\n"
      "@6 = ~a~ ^ ~b~ ~c~\n");
  std::vector<std::string> got;
  for (const auto& [n, t] : entries) got.push_back(std::to_string(n) + "=" + dump(t));
  EXPECT_EQ(got, (std::vector<std::string>{"1=~Hello~", "2=~Male~[M1]/~Female~[F1]", "3=#1234", "4=@1", "-5=#99",
                                           "1=~wide ~ text~[SND]", "6=~ab~/~c~"}));

  // With a game being loaded, @n is resolved and !n stored as they are read.
  Small_game loaded;
  dc::state.game_while_loading = &loaded.g;
  // Translation 1 now points to entry 3, so "@8 = @1" is expected as "#3". In the same parse, !99
  // uses the last index a Small_game has.
  dc::add_trans_strings({{1, tlk_string::string_ref(3)}});
  got.clear();
  for (const auto& [n, t] : parse_tra("@7 = !99 ~Set at once~\n@8 = @1\n"))
    got.push_back(std::to_string(n) + "=" + dump(t));
  EXPECT_EQ(got, (std::vector<std::string>{"7=#99", "8=#3"}));
  EXPECT_EQ(loaded.g.dialog[99].text, "Set at once");
  EXPECT_TRUE(parse_tra("").empty());
  EXPECT_EQ(failure_of([] { parse_tra("@1 ~missing equals~"); }), "Parsing.Parse_error");
  EXPECT_EQ(failure_of([] { parse_tra("1 = ~no at sign~"); }), "Parsing.Parse_error");
}

// ---------------------------------------------------------------------------
// The installed-mods log.

std::vector<log_entry> parse_log(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("Kemlu.log", text), "parsing log files", log_file);
}

// Every entry ends in a semicolon, so an empty log gives an empty string. A comment appears in
// parentheses only when the parser stored one, which separates comment words from the "//" text
// that is skipped.
std::string dump_log(const std::vector<log_entry>& log) {
  std::string s;
  for (const log_entry& e : log)
    s += e.tp2 + " " + std::to_string(e.language) + " " + std::to_string(e.component) +
         (e.comment ? " (" + *e.comment + ")" : "") + ";";
  return s;
}

// The lines end in "\r\n", so the parser has to take the carriage return as part of the line
// comment or as blank space.
const char* const header =
    "// Log of Currently Installed Kemlu Mods\r\n"
    "// The top of the file is the 'oldest' mod\r\n"
    "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : Version]\r\n";

TEST(LogGrammar, ReadsWhatTheLogWriterWrites) {
  Fresh_state fresh;
  Output_capture cap;
  // The text is a std::string because some rows are put together from the header and further
  // lines. A word after an entry is a comment unless numbers follow it: "~first~" before "b.tp2 #0
  // #2" belongs to the first entry, while "b.tp2" begins the next.
  const struct {
    std::string text;
    const char* entries;
  } cases[] = {
      // As written with component names: the names are line comments.
      {std::string(header) + "~SETUP-MYMOD.TP2~ #0 #2 // Portraits -> Large portraits: 1.2\r\n"
                             "// Recently Uninstalled: ~MYMOD.TP2~ #0 #0 // Fix spells\r\n"
                             "~OTHER/SETUP-OTHER.TP2~ #1 #10 // ??? -> ???: ???\r\n",
       "SETUP-MYMOD.TP2 0 2;OTHER/SETUP-OTHER.TP2 1 10;"},
      // The quick form: no comments at all, two and three entries.
      {"// Log of Currently Installed Kemlu Mods\n~A.TP2~ #0 #0\n~B.TP2~ #0 #1\n", "A.TP2 0 0;B.TP2 0 1;"},
      {"~A.TP2~ #0 #0\n~B.TP2~ #0 #1\n~C.TP2~ #2 #3\n", "A.TP2 0 0;B.TP2 0 1;C.TP2 2 3;"},
      // Bare names, comment words and "//" lines mixed.
      {"a.tp2 #0 #1 b.tp2 #0 #2 c.tp2 #1 #3", "a.tp2 0 1;b.tp2 0 2;c.tp2 1 3;"},
      {"a.tp2 #0 #1 ~first~ b.tp2 #0 #2\n// between\nc.tp2 #1 #3 last",
       "a.tp2 0 1 (first);b.tp2 0 2;c.tp2 1 3 (last);"},
      {"a.tp2 #0 #1 ~only comment~", "a.tp2 0 1 (only comment);"},
      {"~My Mod/setup.tp2~ #0 #1 comment // the rest\n~B.TP2~ #0 #2 /* block */ other\n",
       "My Mod/setup.tp2 0 1 (comment);B.TP2 0 2 (other);"},
      {header, ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dump_log(parse_log(c.text)), c.entries) << c.text;
  // A line comment at the very end of the file, without a newline.
  EXPECT_EQ(dump_log(parse_log("~A~ #0 #1 // no newline")), "A 0 1;");
}

TEST(LogGrammar, MalformedLogsFail) {
  Fresh_state fresh;
  // The rows break the entry shape in turn: a missing component number, two words after an entry,
  // a name without numbers, numbers without a name, and a middle entry with a single number, where
  // the valid entry after it does not rescue the parse.
  for (const char* text : {"a.tp2 #0", "a.tp2 #0 #1 x y", "lonely", "#0 #1", "a.tp2 #0 #1 b.tp2 #3 c #0 #1"}) {
    Output_capture cap;
    EXPECT_EQ(failure_of([&] { parse_log(text); }), "Parsing.Parse_error") << text;
  }
}

}  // namespace
}  // namespace kemlu::d_grammar
