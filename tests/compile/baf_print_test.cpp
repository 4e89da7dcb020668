// The script printer: golden BCS text printed as golden BAF, with and
// without the comments read from the string table and the creature, item
// and spell stubs of the fixture game; the choice of IDS entries, the
// split of joined strings, objects in each style, the string-reference
// printer, failures that end the printing with what was printed so far,
// and the D grammar's checks of trigger and action texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compile/baf_grammar.tab.hpp"
#include "compile/baf_print.h"
#include "compile/bcs.h"
#include "compile/bcs_grammar.tab.hpp"
#include "compile/d_action.h"
#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/ids.h"
#include "game/load.h"
#include "base/parsing.h"
#include "support/script_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::failure_of;
using testing::Output_capture;
using testing::Script_game;

// The parsers, the loader and the utilities keep state in globals, so the fixture puts it back
// both before and after a test. A test that ends in a thrown failure or leaves the errors flag set
// then cannot change what the next one sees.
class BafPrint : public ::testing::Test {
 protected:
  BafPrint() { reset(); }
  ~BafPrint() override { reset(); }
  // Of the loader's state just quiet_lookup is put back. A test that changes other globals has to
  // restore them itself.
  static void reset() {
    testing::reset_util_flags();
    parsing::state = parsing::State{};
    load::state.quiet_lookup = false;
  }
};

script read_bcs(const std::string& text) {
  return parsing::parse_file(true, parse_source::text("golden.bcs", text), "parsing .bcs files",
                             bcs_grammar::bcs_file);
}

// When printing throws, the local buffer is lost with it. A test that wants the part printed
// before a failure has to call print_script_text with a buffer of its own, as
// FailuresKeepWhatWasPrinted does.
std::string print(game& g, const printable_script& what, bool comments = false,
                  const baf_print::strref_printer& p = {}) {
  std::string out;
  baf_print::print_script_text(g, script_output::to_buffer(out), what, comments, p);
  return out;
}

std::string print(game& g, const script& s, bool comments = false) {
  return print(g, printable_script::of_script(s), comments);
}

// BG2 objects.
const std::string NO = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
// The first seven numbers are the specifiers and the last five the identifiers, innermost first:
// 21 in the eighth place is Player1, and 1 followed by 14 is NearestEnemyOf(Myself).
std::string ob(const std::string& numbers, const std::string& name = "") {
  return "OB\n" + numbers + " \"" + name + "\"OB\n";
}

// A script with every comment and both layouts of blocks.
const std::string golden_bcs =
    "SC\n"
    "CR\n"
    "CO\n"
    "TR\n16521 2 0 0 0 \"\" \"\" " + NO + "TR\n" +                                    // OR(2)
    "TR\n16413 0 0 0 0 \"\" \"\" " + ob("0 0 0 0 0 0 0 21 0 0 0 0") + "TR\n" +          // See(Player1)
    "TR\n16438 0 1 0 0 \"BOB\" \"\" " + NO + "TR\n" +                                  // !Dead("BOB")
    "TR\n16399 1 0 0 0 \"GLOBALfoo\" \"\" " + NO + "TR\n" +                            // Global
    "TR\n16481 0 0 0 0 \"SWORD\" \"\" " + ob("0 0 0 0 0 0 0 0 0 0 0 0", "bob") + "TR\n" +  // HasItem
    "TR\n16413 0 0 0 0 \"\" \"\" " + ob("0 0 0 0 0 0 0 0 0 0 0 0", "Bob") + "TR\n" +   // See("Bob")
    "TR\n9 0 0 0 0 \"NOPE\" \"\" " + NO + "TR\n" +                                     // PartyHasItem
    "CO\n"
    "RS\n"
    "RE\n100"
    "AC\n202" + NO + ob("0 0 0 0 0 0 0 1 0 0 0 0") + NO + "1 0 0 0 0\"\" \"\" AC\n" +
    "AC\n41" + NO + NO + NO + "6 0 0 0 0\"\" \"\" AC\n" +
    "AC\n7" + NO + NO + NO + "3 10 20 0 0\"BOB\" \"\" AC\n" +
    "AC\n82" + NO + NO + NO + "1 0 0 0 0\"SWORD\" \"\" AC\n" +
    "AC\n113" + NO + ob("0 0 0 0 0 0 0 21 0 0 0 0") + NO + "0 0 0 0 0\"SPWI101\" \"\" AC\n" +
    "AC\n298" + NO + ob("0 0 0 0 0 0 0 1 14 0 0 0") + NO + "0 0 0 0 0\"210121029\" \"\" AC\n" +
    "AC\n3" + ob("0 0 0 0 0 0 0 22 0 0 0 0") + ob("0 0 0 0 0 0 0 21 0 0 0 0") + NO + "0 0 0 0 0\"\" \"\" AC\n" +
    "RE\n"
    "RE\n50"
    "AC\n30" + NO + NO + NO + "0 0 0 0 0\"ABCDEF\" \"\" AC\n" +
    "AC\n7" + NO + NO + NO + "0 0 0 0 0\"SHORT\" \"\" AC\n" +
    "AC\n7" + NO + NO + NO + "0 0 0 0 0\"MISSING\" \"\" AC\n" +
    "AC\n1" + NO + NO + NO + "1 0 0 0 0\"\" \"\" AC\n" +
    "RE\n"
    "RS\n"
    "CR\n"
    "CR\nCO\nCO\nRS\nRS\nCR\n"
    "SC\n";

// OR(2) indents the two triggers after it by two more spaces, then Global falls back. ABCDEF has
// exactly six characters, so all of it is the area and the name comes out empty. The last action
// of the first response has object 22 as its actor, which wraps it in ActionOverride(Player2,...).
// A block without triggers and responses still prints its three keywords and a blank line.
const char* const golden_baf =
    "IF\n"
    "  OR(2)\n"
    "    See(Player1)\n"
    "    !Dead(\"BOB\")\n"
    "  Global(\"foo\",\"GLOBAL\",1)\n"
    "  HasItem(\"SWORD\",\"bob\")\n"
    "  See(\"Bob\")\n"
    "  PartyHasItem(\"NOPE\")\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    DisplayStringHead(Myself,1)\n"
    "    DisplayString([ANYONE],6)\n"
    "    CreateCreature(\"BOB\",[10.20],3)\n"
    "    CreateItem(\"SWORD\",1,0,0)\n"
    "    ForceSpellRES(\"SPWI101\",Player1)\n"
    "    MarkSpellAndObject(\"210121029\",NearestEnemyOf(Myself),0)\n"
    "    ActionOverride(Player2,Attack(Player1))\n"
    "  RESPONSE #50\n"
    "    SetGlobal(\"\",\"ABCDEF\",0)\n"
    "    CreateCreature(\"SHORT\",[0.0],0)\n"
    "    CreateCreature(\"MISSING\",[0.0],0)\n"
    "    SmallWait(1)\n"
    "END\n"
    "\n"
    "IF\n"
    "THEN\n"
    "END\n"
    "\n";

// A name found in the string table stands between tildes; a resource that gives no name is shown
// by its bare resource name, as NOPE, SHORT and MISSING are. The text 210121029 is read in groups
// of four digits: 2101 gives WIZARD_MAGIC_MISSILE, 2102 gives WIZARD_SLEEP, and the single 9 left
// over gives no line.
const char* const golden_baf_with_comments =
    "IF\n"
    "  OR(2)\n"
    "    See(Player1)\n"
    "    !Dead(\"BOB\")  // ~Bob the Guard~\n"
    "  Global(\"foo\",\"GLOBAL\",1)\n"
    "  HasItem(\"SWORD\",\"bob\")  // ~Long Sword~\n"
    "  See(\"Bob\")  // ~Bob the Guard~\n"
    "  PartyHasItem(\"NOPE\")  // NOPE\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    DisplayStringHead(Myself,1)  // ~Hello there~\n"
    "    DisplayString([ANYONE],6)  // ~Twolines~\n"
    "    CreateCreature(\"BOB\",[10.20],3)  // ~Bob the Guard~\n"
    "    CreateItem(\"SWORD\",1,0,0)  // ~Long Sword~\n"
    "    ForceSpellRES(\"SPWI101\",Player1)  // ~Magic Missile~ [MM]\n"
    "    MarkSpellAndObject(\"210121029\",NearestEnemyOf(Myself),0)\n"
    "      // WIZARD_MAGIC_MISSILE\n"
    "      // WIZARD_SLEEP\n"
    "    ActionOverride(Player2,Attack(Player1))\n"
    "  RESPONSE #50\n"
    "    SetGlobal(\"\",\"ABCDEF\",0)\n"
    "    CreateCreature(\"SHORT\",[0.0],0)  // SHORT\n"
    "    CreateCreature(\"MISSING\",[0.0],0)  // MISSING\n"
    "    SmallWait(1)\n"
    "END\n"
    "\n"
    "IF\n"
    "THEN\n"
    "END\n"
    "\n";

TEST_F(BafPrint, GoldenScriptPrintsAsGoldenBaf) {
  Script_game g;
  Output_capture cap;
  const script s = read_bcs(golden_bcs);
  EXPECT_EQ(print(g.get(), s), golden_baf);
  EXPECT_EQ(print(g.get(), s, true), golden_baf_with_comments);
  // The resources the comments read are looked up quietly.
  EXPECT_EQ(cap.console(), "");
  // The flag has to be off again once the comments are read; left on, it could silence reports of
  // missing files in later lookups.
  EXPECT_FALSE(load::state.quiet_lookup);

  // Compiled again, the same script (but for the parts of the golden
  // text that are not what the compiler writes: none here).
  const script again = parsing::parse_file(true, parse_source::text("again.baf", golden_baf), "parsing .baf files",
                                           baf_grammar::baf_file);
  // Records are compared, not text, so weights, points, identifiers and joined strings all have to
  // survive the trip through BAF. The compile looks up its signatures in the loaded game, so g
  // must still be alive here.
  EXPECT_EQ(again, s);
}

TEST_F(BafPrint, ListsAreNotIndented) {
  Script_game g;
  const script s = read_bcs(golden_bcs);
  // A list has no enclosing block, so its lines start at the margin, and even the two triggers
  // counted by OR(2) get no extra indent.
  EXPECT_EQ(print(g.get(), printable_script::of_triggers(s[0].triggers)),
            "OR(2)\nSee(Player1)\n!Dead(\"BOB\")\nGlobal(\"foo\",\"GLOBAL\",1)\nHasItem(\"SWORD\",\"bob\")\n"
            "See(\"Bob\")\nPartyHasItem(\"NOPE\")\n");
  const std::vector<action> a(s[0].responses[1].actions.begin(), s[0].responses[1].actions.begin() + 1);
  EXPECT_EQ(print(g.get(), printable_script::of_actions(a)), "SetGlobal(\"\",\"ABCDEF\",0)\n");
  EXPECT_EQ(print(g.get(), printable_script::of_actions({})), "");

  // To a channel.
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  baf_print::print_script_text(g.get(), script_output::to_channel(f), printable_script::of_triggers(s[0].triggers),
                               false);
  // The file position stands at the end after printing, and C requires a repositioning between
  // writing and reading the same stream.
  std::rewind(f);
  char buf[64] = {};
  ASSERT_NE(std::fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "OR(2)\n");
  std::fclose(f);
}

TEST_F(BafPrint, JoinedStringsAreSplitAgain) {
  // split6 returns the name first and the area second, the order of the BAF arguments. The first
  // six characters are the area and a colon right after them is dropped, so both spellings give
  // the same pair.
  EXPECT_EQ(baf_print::split6("GLOBALfoo"), (std::pair<std::string, std::string>{"foo", "GLOBAL"}));
  EXPECT_EQ(baf_print::split6("GLOBAL:foo"), (std::pair<std::string, std::string>{"foo", "GLOBAL"}));
  EXPECT_EQ(baf_print::split6("ABCDEF"), (std::pair<std::string, std::string>{"", "ABCDEF"}));
  EXPECT_EQ(baf_print::split6(""), (std::pair<std::string, std::string>{"", ""}));
  // The cut is at the first colon, so later colons stay in the second half. Without a colon splitc
  // throws instead of returning an empty half.
  EXPECT_EQ(baf_print::splitc("a:b:c"), (std::pair<std::string, std::string>{"a", "b:c"}));
  EXPECT_EQ(failure_of([] { baf_print::splitc("abc"); }), "Not_found");

  Script_game g(script_style::IWD2);
  // Action 289 in IWD2 keeps two arguments in str2, joined by a colon with the last argument in
  // front, so the halves are printed in reverse order.
  action a;
  a.id = 289;
  a.str1 = "v";
  a.str2 = "before:after";
  EXPECT_EQ(print(g.get(), printable_script::of_actions(std::vector<action>{a})),
            "SpellCastEffect([ANYONE],\"v\",\"after\",\"before\")\n");
  a.str2 = "no colon";
  EXPECT_EQ(failure_of([&] { print(g.get(), printable_script::of_actions(std::vector<action>{a})); }), "Not_found");
}

TEST_F(BafPrint, EntriesOfTheSameNumberAreChosenByTheirStrings) {
  Script_game g;
  trigger t;
  // Two entries share this number, and the strings that are set decide between them: none fits
  // NoName(), a first string fits HasName.
  t.id = 0x4107;  // HasName(S:Name*) then NoName() in the file
  EXPECT_EQ(print(g.get(), printable_script::of_triggers(std::vector<trigger>{t})), "NoName()\n");
  t.str1 = "x";
  EXPECT_EQ(print(g.get(), printable_script::of_triggers(std::vector<trigger>{t})), "HasName(\"x\")\n");
  // Nothing agrees (a second string the entries lack): the last in the
  // file.
  t.str1.clear();
  t.str2 = "y";
  EXPECT_EQ(print(g.get(), printable_script::of_triggers(std::vector<trigger>{t})), "NoName()\n");

  // Asks for the chosen entry without printing it. With both strings set, HasName still wins on
  // the first one although neither entry takes a second. A name with a period keeps its five
  // quotes in symbol.
  const auto best = [&](std::int32_t id, std::string s1, std::string s2) {
    trigger x;
    x.id = id;
    x.str1 = std::move(s1);
    x.str2 = std::move(s2);
    return baf_print::best_ids_of_trigger(g.get(), x).symbol;
  };
  EXPECT_EQ(best(0x4107, "a", "b"), "HasName");
  EXPECT_EQ(best(0x4108, "", ""), "\"\"\"\"\"Odd.Name\"\"\"\"\"");
}

TEST_F(BafPrint, IntegersPrintThroughTheirIdsFiles) {
  Script_game g;
  std::vector<trigger> t(3);
  // A value listed in the formal's IDS file prints as its symbol, any other as the number: 1
  // becomes TRUE, while 7 stays 7.
  t[0].id = 0x4010;  // Reset(I:Value*Boolean,O:Object*)
  t[0].int1 = 1;
  t[1].id = 0x4010;
  t[1].int1 = 7;
  // Without the IDS file the printer falls back to the number and goes on, but the missing file is
  // reported, unlike the resources read for comments.
  t[2].id = 0x4106;  // Flagged(I:Flag*Missing): no such file
  t[2].int1 = 3;
  Output_capture cap;
  EXPECT_EQ(print(g.get(), printable_script::of_triggers(t)), "Reset(TRUE,[ANYONE])\nReset(7,[ANYONE])\nFlagged(3)\n");
  EXPECT_NE(cap.console().find("Resource [MISSING.IDS] not found"), std::string::npos);

  // The string-reference printer sees only string-reference formals.
  std::vector<action> a(2);
  // Both actions keep their argument in int1, so the formal decides how it prints: 5 goes through
  // the callback and becomes @5, while the 1 of Shout still becomes ALERT.
  a[0].id = 202;  // DisplayStringHead(O:Object*,I:StrRef*)
  a[0].int1 = 5;
  a[1].id = 106;  // Shout(I:ID*Shoutids)
  a[1].int1 = 1;
  EXPECT_EQ(print(g.get(), printable_script::of_actions(a), false,
                  [](std::int32_t n) { return "@" + std::to_string(n); }),
            "DisplayStringHead([ANYONE],@5)\nShout(ALERT)\n");
}

TEST_F(BafPrint, ObjectsInEachStyle) {
  object_param o;
  o.id1 = 21;
  o.id2 = 16;
  {
    Script_game g;
    EXPECT_EQ(baf_print::print_obj(g.get(), o), "LastAttackerOf(Player1)");
    object_param n;
    n.id1 = 19;
    n.name = "bob";
    EXPECT_EQ(baf_print::print_obj(g.get(), n), "LastSeenBy(\"bob\")");
    // Specifiers win over a name, so "ignored" does not appear. Zeros before the last set field
    // print as 0 to hold their place and zeros after it are dropped, which leaves five places of
    // the seven. ODD.ONE needs its quotes because a bare period separates specifiers.
    object_param s;
    s.ea = 2;
    s.race = 2;
    s.specific = 5;
    s.id1 = 14;
    s.name = "ignored";
    s.rect = rect{0, 0, 10, 10};  // never printed in BG2
    EXPECT_EQ(baf_print::print_obj(g.get(), s), "NearestEnemyOf([PC.0.ELF.0.\"\"\"\"\"ODD.ONE\"\"\"\"\"])");
    object_param u;
    u.ea = 77;  // no symbol
    EXPECT_EQ(baf_print::print_obj(g.get(), u), "[77]");
    EXPECT_EQ(baf_print::print_obj(g.get(), object_param{}), "[ANYONE]");
  }
  {
    // IWD1 prints the rectangle after the specifiers or the symbol, but inside the parentheses
    // when it follows a name. An object whose rectangle was not set prints none.
    Script_game g(script_style::IWD1);
    object_param r;
    r.rect = rect{0, 0, 10, 10};
    EXPECT_EQ(baf_print::print_obj(g.get(), r), "[ANYONE][0.0.10.10]");
    r.id1 = 21;
    EXPECT_EQ(baf_print::print_obj(g.get(), r), "Player1[0.0.10.10]");
    r.name = "bob";
    r.id1 = 19;
    EXPECT_EQ(baf_print::print_obj(g.get(), r), "LastSeenBy(\"bob\"[0.0.10.10])");
    EXPECT_EQ(baf_print::print_obj(g.get(), o), "LastAttackerOf(Player1)");
  }
  {
    Script_game g(script_style::IWD2);
    object_param w;
    w.ea = 2;
    w.subrace = 1;
    w.character_class = 1;
    w.classmask = 8;
    EXPECT_EQ(baf_print::print_obj(g.get(), w), "[PC.0.0.DROW.0.0.0.MAGE.0.CLERIC]");
    // An actor with only its subrace set is no actor.
    action a;
    a.id = 1;
    // The subrace does not count when the printer asks whether there is an actor, so no
    // ActionOverride appears. Once the name makes the actor count, the subrace is printed and
    // takes precedence over that name.
    a.actor.subrace = 1;
    EXPECT_FALSE(baf_print::non_empty_object(a.actor));
    EXPECT_EQ(print(g.get(), printable_script::of_actions(std::vector<action>{a})), "SmallWait(0)\n");
    a.actor.name = "x";
    EXPECT_EQ(print(g.get(), printable_script::of_actions(std::vector<action>{a})),
              "ActionOverride([0.0.0.DROW],SmallWait(0))\n");
  }
  {
    Script_game g(script_style::PST);
    object_param p;
    p.faction = 4;
    p.team = 6;
    p.rect = rect{1, 2, 3, 4};
    EXPECT_EQ(baf_print::print_obj(g.get(), p), "[0.DUSTMEN.BLUE][1.2.3.4]");
  }
}

TEST_F(BafPrint, FailuresKeepWhatWasPrinted) {
  Script_game g;
  trigger good;
  good.id = 0x4023;  // True()
  trigger unknown;
  unknown.id = 0x4999;
  const script s = {cr{{good, unknown}, {}}};
  std::string out;
  Output_capture cap;
  EXPECT_EQ(failure_of([&] {
              baf_print::print_script_text(g.get(), script_output::to_buffer(out), printable_script::of_script(s),
                                           false);
            }),
            "Not_found");
  // The indent of the second trigger is already written when its lookup fails, hence the two
  // trailing spaces. Nothing is rolled back.
  EXPECT_EQ(out, "IF\n  True()\n  ");
  EXPECT_EQ(cap.console(), "Cannot resolve trigger 0x4999\n");

  action a;
  a.id = 999;
  EXPECT_EQ(failure_of([&] { print(g.get(), printable_script::of_actions(std::vector<action>{a})); }), "Not_found");
  // The capture holds everything since it was made, so the trigger's report comes first. Numbers
  // are reported in hexadecimal: 999 is 0x3e7.
  EXPECT_EQ(cap.console(), "Cannot resolve trigger 0x4999\nCannot resolve action 0x3e7\n");

  // More formals of a kind than the record holds.
  trigger quad;
  // Three integers fill the first three formals. The fourth fails before its comma is written, so
  // the text stops right after the third zero, without a closing parenthesis.
  quad.id = 0x4104;  // Quad(I,I,I,I): a trigger has three integers
  out.clear();
  EXPECT_EQ(failure_of([&] {
              baf_print::print_script_text(g.get(), script_output::to_buffer(out),
                                           printable_script::of_triggers(std::vector<trigger>{quad}), false);
            }),
            "Failure(\"cannot find an argument of the right type\")");
  EXPECT_EQ(out, "Quad(0,0,0");
  action meta;
  meta.id = 300;  // Meta(A:Action*)
  EXPECT_EQ(failure_of([&] { print(g.get(), printable_script::of_actions(std::vector<action>{meta})); }),
            "Failure(\"cannot find an argument of the right type\")");

  // This changes the game for the rest of the test, so these checks come last. Without a style
  // even an empty object fails, where BG2 prints [ANYONE].
  g.get().script_style = script_style::NO_STYLE;
  trigger see;
  see.id = 0x401D;
  EXPECT_EQ(failure_of([&] { print(g.get(), printable_script::of_triggers(std::vector<trigger>{see})); }),
            "Failure(\"No scripting style specified.\")");
  EXPECT_EQ(failure_of([&] { baf_print::print_obj(g.get(), object_param{}); }),
            "Failure(\"No scripting style specified.\")");
}

TEST_F(BafPrint, ResourceNamesForComments) {
  Script_game g;
  Output_capture cap;
  // The last argument is the byte offset of the string number within the resource: 12 for these
  // creatures and items, 8 for the spell. Offset 4 holds "V1" and two blanks instead, which read
  // low byte first are 0x20203156, or 538980694.
  EXPECT_EQ(baf_print::name_of_res(g.get(), "bob", "CRE", 12), "~Bob the Guard~");
  EXPECT_EQ(baf_print::name_of_res(g.get(), "SHORT", "CRE", 12), "SHORT");
  EXPECT_EQ(baf_print::name_of_res(g.get(), "NOPE", "CRE", 12), "NOPE");
  EXPECT_EQ(baf_print::name_of_res(g.get(), "SWORD", "ITM", 12), "~Long Sword~");
  EXPECT_EQ(baf_print::name_of_res(g.get(), "SPWI101", "SPL", 8), "~Magic Missile~ [MM]");
  // A number outside the string table ("V1  " read as a number).
  EXPECT_EQ(baf_print::name_of_res(g.get(), "SWORD", "ITM", 4), "<Invalid Strref 538980694>");
  EXPECT_EQ(cap.console(), "");
  EXPECT_FALSE(load::state.quiet_lookup);
}

// ---------------------------------------------------------------------------
// The D grammar checks its trigger and action texts with the BAF grammar.

const dlg::state& first_state(const std::vector<d_action>& actions) {
  // The first action must be an Append with at least one state, since the result of get_if is used
  // unchecked. The reference points into actions, so the caller has to keep that vector alive.
  return actions.at(0).get_if<d_action::Append>()->states.at(0);
}

TEST_F(BafPrint, DTriggerAndActionTextsArePrintedBack) {
  Script_game g;
  Output_capture cap;
  const std::vector<d_action> d = parsing::parse_file(
      true,
      parse_source::text("test.d", "APPEND x IF ~See( Player1 ) true()~ s SAY #1\n"
                                   "  IF ~~ DO ~SetGlobal(\"a\",\"GLOBAL\",1) actionoverride(Player2,Attack(Player1))~ "
                                   "EXIT END END"),
      "parsing .d files", d_grammar::d_file);
  const dlg::state& s = first_state(d);
  // The stored text is the printer's, not the source's: true() takes its spelling from the IDS
  // file, the blanks inside the parentheses go, and each trigger ends its own line.
  EXPECT_EQ(s.trigger, "See(Player1)\nTrue()\n");
  EXPECT_EQ(s.trans.at(0).action, "SetGlobal(\"a\",\"GLOBAL\",1)\nActionOverride(Player2,Attack(Player1))\n");
  EXPECT_EQ(cap.console(), "");
  EXPECT_FALSE(util_state.errors_flag);
}

TEST_F(BafPrint, DTextsThatDoNotCompileAreKeptWithAWarning) {
  Script_game g;
  Output_capture cap;
  // Nope is an unknown name, which the grammar reports with its position; $ begins no token, so
  // the lexer fails without such a report. Either way the .d file is parsed to its end.
  const std::vector<d_action> d = parsing::parse_file(
      true,
      parse_source::text("test.d", "APPEND x IF ~See(Player1)\n Nope()~ s SAY #1 IF ~~ DO ~Attack($)~ EXIT END END"),
      "parsing .d files", d_grammar::d_file);
  const dlg::state& s = first_state(d);
  // The whole source text is kept, line feed and blank included, although See(Player1) alone would
  // have compiled.
  EXPECT_EQ(s.trigger, "See(Player1)\n Nope()");
  EXPECT_EQ(s.trans.at(0).action, "Attack($)");
  EXPECT_EQ(cap.console(),
            // (The D lexer has read past the text's line feed when the
            // text is checked.)
            "\n[trigger list near line 2, column 9 of test.d] PARSE WARNING at line 3 column 1-7\n"
            "Near Text: )\n\t[Nope] not found in TRIGGER.IDS\n"
            "WARNING: cannot verify trigger ~See(Player1)\n Nope()~: Parsing.Parse_error\n"
            "WARNING: cannot verify action ~Attack($)~: Failure(\"lexing: empty token\")\n");
  EXPECT_TRUE(util_state.errors_flag);
  // The texts are parsed inside the parse of the .d file, so a failed inner parse has to take its
  // own context off the stack again.
  EXPECT_EQ(parsing::state.context_stack.size(), 0u);
}

}  // namespace
}  // namespace kemlu
