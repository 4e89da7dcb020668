// The frame of a TP2 file in the full script grammar: BACKUP and AUTHOR,
// file flags (with the NO_IF_EVAL_BUG entry every flag list starts with),
// languages, components and their flags, the action list and the small
// optional forms, and what the frame checks or does while it is read
// (SCRIPT_STYLE, UNINSTALL_ORDER, component numbers, MODDER).
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "game/load.h"
#include "base/modder.h"
#include "support/test_support.h"
#include "support/tp_golden.h"
#include "base/util.h"

namespace kemlu::tp_grammar {
namespace {

using kemlu::testing::check_goldens;
using kemlu::testing::Output_capture;
using kemlu::testing::read_tp2;
using kemlu::testing::refusal;
using kemlu::testing::Tp_golden;

// Reads a whole TP2 file, so each text with this start symbol begins with BACKUP and AUTHOR, and
// the result is a Tp_File instead of a list.
constexpr int TP = START_FROM_TP;
// Reads a bare action list. It serves the rows for the action list itself and most of the small
// optional forms, which show best inside an action.
constexpr int TPA = START_FROM_TPA;
// Reads a bare patch list. Only the ADD_CRE_ITEM and REPLACE_CRE_ITEM rows need it, since those
// are patches and not actions.
constexpr int TPP = START_FROM_TPP;

// Leaves the diagnostics for mod authors as a run starts: off.
struct Modder_off {
  // Resets on entry too, so a test does not depend on what ran before it in the same process.
  Modder_off() { reset(); }
  // Runs on each way out of the scope, including the early return of a failed ASSERT, so a MODDER
  // flag read in one test cannot reach the next.
  ~Modder_off() { reset(); }
  // Static, so that a test with several stages can also reset between them without a second guard
  // object.
  static void reset() { kemlu::testing::modder_off(); }
};

// A Tp_File dump shows the BACKUP word twice, then the author, the flags, the languages and the
// components. Some flags leave a different entry from the one written: LOAD drops its words and
// adds NO_IF_EVAL_BUG, and MODDER leaves MENU_STYLE "1". ALLOW_MISSING upper-cases its names, high
// bytes included: \xe9 in the text is one byte, while \xC9 in the raw expected string is the four
// characters the dump prints for the result. SCRIPT_STYLE ignores case and takes bg for BG2 and
// iwd for IWD1.
const Tp_golden goldens[] = {
    // The frame.
    {4, TP, "BACKUP ~mymod/backup~ AUTHOR ~me@example.com~",
     R"((Tp_File "mymod/backup" "mymod/backup" "me@example.com" [(NO_IF_EVAL_BUG false)] [] []))"},
    {18, TP, "BACKUP b AUTHOR a", R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] []))"},
    {19, TP, "BACKUP b AUTHOR a ASK_EVERY_COMPONENT NO_IF_EVAL_BUG",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) ASK_EVERY_COMPONENT (NO_IF_EVAL_BUG false)] [] []))"},
    {20, TP, "BACKUP b AUTHOR a README r1 ~r 2~ AUTO_TRA ~%s/auto~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (README ["r1" "r 2"]) (AUTO_TRA "%s/auto")] [] []))"},

    // File flags.
    {21, TP, "BACKUP b AUTHOR a VERSION ~a~ ^ ~b~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (VERSION (LOCAL_STRING "ab" "" "ab" ""))] [] []))"},
    {21, TP, "BACKUP b AUTHOR a VERSION @1",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (VERSION (TRANS_REF 1))] [] []))"},
    {22, TP, "BACKUP b AUTHOR a AUTO_TRA ~mymod/%s~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (AUTO_TRA "mymod/%s")] [] []))"},
    {23, TP, "BACKUP b AUTHOR a NO_IF_EVAL_BUG",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (NO_IF_EVAL_BUG false)] [] []))"},
    {24, TP, "BACKUP b AUTHOR a MENU_STYLE 2",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (MENU_STYLE "2")] [] []))"},
    {25, TP, "BACKUP b AUTHOR a ASK_EVERY_COMPONENT",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) ASK_EVERY_COMPONENT] [] []))"},
    {26, TP, "BACKUP b AUTHOR a ALWAYS OUTER_SET x = 1 END",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALWAYS [(OUTER_SET "x" (VALUE "1"))])] [] []))"},
    {26, TP, "BACKUP b AUTHOR a ALWAYS END", R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALWAYS [])] [] []))"},
    {27, TP, "BACKUP b AUTHOR a DEFINE_ACTION_MACRO m BEGIN LOCAL_SET i = 0 CLEAR_MEMORY END",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) )"
     R"((DEFINE_ACTION_MACRO "m" [(LOCAL_SET "i" (VALUE "0"))] [CLEAR_MEMORY])] [] []))"},
    {28, TP, "BACKUP b AUTHOR a DEFINE_PATCH_MACRO m BEGIN LOCAL_TEXT_SPRINT s x SET i = 1 END",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) )"
     R"((DEFINE_PATCH_MACRO "m" [(LOCAL_TEXT_SPRINT "s" "x")] [(SET "i" (VALUE "1"))])] [] []))"},
    {29, TP, "BACKUP b AUTHOR a LOAD a b c",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (NO_IF_EVAL_BUG false)] [] []))"},
    {29, TP, "BACKUP b AUTHOR a LOAD",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (NO_IF_EVAL_BUG false)] [] []))"},
    {30, TP, "BACKUP b AUTHOR a MODDER SETUP_TRA ~FAIL~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (MENU_STYLE "1")] [] []))"},
    {30, TP, "BACKUP b AUTHOR a MODDER", R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (MENU_STYLE "1")] [] []))"},
    {31, TP, "BACKUP b AUTHOR a ALLOW_MISSING a.itm ~Bb.cre~ ~\xe9t\xe9.bam~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALLOW_MISSING ["A.ITM" "BB.CRE" "\xC9T\xC9.BAM"])] [] []))"},
    {32, TP, "BACKUP b AUTHOR a SCRIPT_STYLE bg",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (SCRIPT_STYLE BG2)] [] []))"},
    {32, TP, "BACKUP b AUTHOR a SCRIPT_STYLE Bg2 SCRIPT_STYLE bg1 SCRIPT_STYLE ~IWD~ SCRIPT_STYLE iwd1",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (SCRIPT_STYLE BG2) (SCRIPT_STYLE BG1) (SCRIPT_STYLE IWD1) )"
     R"((SCRIPT_STYLE IWD1)] [] []))"},
    {32, TP, "BACKUP b AUTHOR a SCRIPT_STYLE IWD2 SCRIPT_STYLE pst",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (SCRIPT_STYLE IWD2) (SCRIPT_STYLE PST)] [] []))"},
    {33, TP, "BACKUP b AUTHOR a README ~mymod/readme.%LANGUAGE%.txt~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (README ["mymod/readme.%LANGUAGE%.txt"])] [] []))"},
    {34, TP, "BACKUP b AUTHOR a UNINSTALL_ORDER copy Move ~AT~ ~strset~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (UNINSTALL_ORDER ["COPY" "MOVE" "AT" "STRSET"])] [] []))"},
    {34, TP, "BACKUP b AUTHOR a UNINSTALL_ORDER",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (UNINSTALL_ORDER [])] [] []))"},
    {35, TP, "BACKUP b AUTHOR a ALLOW_MISSING",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALLOW_MISSING [])] [] []))"},
    {36, TP, "BACKUP b AUTHOR a ALLOW_MISSING x",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALLOW_MISSING ["X"])] [] []))"},
    {37, TP, "BACKUP b AUTHOR a ALLOW_MISSING z y",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false) (ALLOW_MISSING ["Z" "Y"])] [] []))"},

    // Languages.
    {38, TP, "BACKUP b AUTHOR a BEGIN @1", R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
                                          R"([(Tp_Mod (TRANS_REF 1) [] [])]))"},
    {39, TP, "BACKUP b AUTHOR a LANGUAGE ~English~ english ~mymod/english/setup.tra~ ~mymod/english/x.tra~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] )"
     R"([(Tp_Lang "English" "english" ["mymod/english/setup.tra" "mymod/english/x.tra"])] []))"},
    {40, TP, "BACKUP b AUTHOR a LANGUAGE E e LANGUAGE F f f.tra",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [(Tp_Lang "E" "e" []) (Tp_Lang "F" "f" ["f.tra"])] []))"},

    // Components.
    {41, TP, "BACKUP b AUTHOR a LANGUAGE E e", R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [(Tp_Lang "E" "e" [])] []))"},
    {42, TP, "BACKUP b AUTHOR a BEGIN ~a~ BEGIN ~b~ CLEAR_MEMORY",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (LOCAL_STRING "a" "" "a" "") [] []) )"
     R"((Tp_Mod (LOCAL_STRING "b" "" "b" "") [CLEAR_MEMORY] [])]))"},
    {43, TP, "BACKUP b AUTHOR a BEGIN @1 BEGIN @2 BEGIN @3",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] []) (Tp_Mod (TRANS_REF 2) [] []) (Tp_Mod (TRANS_REF 3) [] [])]))"},
    // Written name, flags, actions; kept as name, actions, flags.
    {44, TP, "BACKUP b AUTHOR a BEGIN ~x~ NO_LOG_RECORD COPY a b",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (LOCAL_STRING "x" "" "x" "") )"
     R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))] [NO_LOG_RECORD])]))"},
    {45, TP, "BACKUP b AUTHOR a BEGIN @1 CLEAR_MEMORY",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [CLEAR_MEMORY] [])]))"},
    {46, TP, "BACKUP b AUTHOR a BEGIN @1 INSTALL_BY_DEFAULT GROUP @2",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [INSTALL_BY_DEFAULT (GROUP (TRANS_REF 2))])]))"},
    {47, TP, "BACKUP b AUTHOR a BEGIN @1 NO_LOG_RECORD",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [] [NO_LOG_RECORD])]))"},

    // Component flags.
    {48, TP, "BACKUP b AUTHOR a BEGIN @1 SUBCOMPONENT @2",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(SUBCOMPONENT (TRANS_REF 2) ONE false)])]))"},
    {49, TP, "BACKUP b AUTHOR a BEGIN @1 FORCED_SUBCOMPONENT @2",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(SUBCOMPONENT (TRANS_REF 2) ONE true)])]))"},
    {50, TP, "BACKUP b AUTHOR a BEGIN @1 SUBCOMPONENT @2 x = 1",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(SUBCOMPONENT (TRANS_REF 2) (EQUALS (VALUE "x") (VALUE "1")) false)])]))"},
    {51, TP, "BACKUP b AUTHOR a BEGIN @1 FORCED_SUBCOMPONENT @2 (GAME_IS bg2)",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(SUBCOMPONENT (TRANS_REF 2) (GAME_IS "bg2" true) true)])]))"},
    {52, TP, "BACKUP b AUTHOR a BEGIN @1 NO_LOG_RECORD",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [] [NO_LOG_RECORD])]))"},
    {53, TP, "BACKUP b AUTHOR a BEGIN @1 DEPRECATED ~gone~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(DEPRECATED (LOCAL_STRING "gone" "" "gone" ""))])]))"},
    {54, TP, "BACKUP b AUTHOR a BEGIN @1 DESIGNATED 12",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [] [(DESIGNATED 12)])]))"},
    {54, TP, "BACKUP b AUTHOR a BEGIN @1 DESIGNATED 0x10",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [] [(DESIGNATED 16)])]))"},
    {55, TP, "BACKUP b AUTHOR a BEGIN @1 REQUIRE_COMPONENT ~other.tp2~ 3 @4",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(REQUIRE_COMPONENT "other.tp2" 3 (TRANS_REF 4))])]))"},
    {56, TP, "BACKUP b AUTHOR a BEGIN @1 INSTALL_BY_DEFAULT",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] [(Tp_Mod (TRANS_REF 1) [] [INSTALL_BY_DEFAULT])]))"},
    {57, TP, "BACKUP b AUTHOR a BEGIN @1 FORBID_COMPONENT other.tp2 ~-1~ ~no~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(FORBID_COMPONENT "other.tp2" -1 (LOCAL_STRING "no" "" "no" ""))])]))"},
    {58, TP, "BACKUP b AUTHOR a BEGIN @1 REQUIRE_PREDICATE GAME_IS bg2 @5",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(REQUIRE_PREDICATE (GAME_IS "bg2" true) (TRANS_REF 5))])]))"},
    {59, TP, "BACKUP b AUTHOR a BEGIN @1 GROUP ~Fixes~",
     R"((Tp_File "b" "b" "a" [(NO_IF_EVAL_BUG false)] [] )"
     R"([(Tp_Mod (TRANS_REF 1) [] [(GROUP (LOCAL_STRING "Fixes" "" "Fixes" ""))])]))"},

    // The action list.
    {60, TPA, "", "[]"},
    {61, TPA, "CLEAR_MEMORY", "[CLEAR_MEMORY]"},
    {62, TPA, "CLEAR_MEMORY SILENT VERBOSE", "[CLEAR_MEMORY SILENT VERBOSE]"},

    // Small optional forms.
    {5, TPA, "COMPILE a", R"([(COMPILE false ["a"] [] [])])"},
    {6, TPA, "COMPILE EVALUATE_BUFFER a", R"([(COMPILE true ["a"] [] [])])"},
    {6, TPA, "COMPILE EVAL a b", R"([(COMPILE true ["a" "b"] [] [])])"},
    {7, TPA, "ACTION_IF 1 BEGIN END", R"([(ACTION_IF (VALUE "1") [] [])])"},
    {8, TPA, "ACTION_IF 1 THEN BEGIN END", R"([(ACTION_IF (VALUE "1") [] [])])"},
    {63, TPA, "COMPILE a", R"([(COMPILE false ["a"] [] [])])"},
    {64, TPA, "COMPILE a USING b.tra c.tra", R"([(COMPILE false ["a"] [] ["b.tra" "c.tra"])])"},
    {64, TPA, "COMPILE a USING", R"([(COMPILE false ["a"] [] [])])"},
    {65, TPA, "COPY a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))])"},
    {66, TPA, "COPY + a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] false false false))])"},
    {67, TPA, "COPY - a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false true))])"},
    {68, TPA, "COPY_LARGE a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] true))])"},
    {69, TPA, "COPY_LARGE + a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] false))])"},
    {70, TPP, "ADD_CRE_ITEM sw1h01 #0 #0 #0 NONE INV",
     R"([(ADD_CRE_ITEM (Tp_Cre_Item "sw1h01" (VALUE "0") (VALUE "0") (VALUE "0") "NONE" "INV" false true))])"},
    {71, TPP, "ADD_CRE_ITEM sw1h01 #0 #0 #0 NONE WEAPON1 EQUIP",
     R"([(ADD_CRE_ITEM (Tp_Cre_Item "sw1h01" (VALUE "0") (VALUE "0") (VALUE "0") "NONE" "WEAPON1" true true))])"},
    {72, TPP, "REPLACE_CRE_ITEM sw1h01 #0 #0 #0 NONE INV EQUIP",
     R"([(REPLACE_CRE_ITEM (Tp_Cre_Item "sw1h01" (VALUE "0") (VALUE "0") (VALUE "0") "NONE" "INV" true true))])"},
    {73, TPP, "REPLACE_CRE_ITEM sw2h01 #0 #0 #0 NONE WEAPON1 EQUIP TWOHANDED",
     R"([(REPLACE_CRE_ITEM (Tp_Cre_Item "sw2h01" (VALUE "0") (VALUE "0") (VALUE "0") "NONE" "WEAPON1" true false))])"},
    {74, TPA, "COPY a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))])"},
    {75, TPA, "COPY GLOB a b", R"([(COPY (Tp_Copy false false true [("a" "b")] [] [] true false false))])"},
    {76, TPA, "COPY NOGLOB a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))])"},
    {77, TPA, "STRING_SET_RANGE #1 #5 USING x.tra", R"([(STRING_SET_RANGE (VALUE "1") (VALUE "5") "x.tra")])"},
    {78, TPA, "STRING_SET_RANGE (a + 1) (b) USING x.tra",
     R"([(STRING_SET_RANGE (PLUS (VALUE "a") (VALUE "1")) (VALUE "b") "x.tra")])"},
    {79, TPA, "ACTION_BASH_FOR BEGIN END", "[(ACTION_BASH_FOR [] [])]"},
    {80, TPA, R"(ACTION_BASH_FOR d1 ~.*\.itm~ d2 EXACT_MATCH x d3 EVALUATE_REGEXP y BEGIN END)",
     R"([(ACTION_BASH_FOR [(Str_Reg "d1" none ".*\\.itm") (Str_Reg "d2" (some true) "x") )"
     R"((Str_Reg "d3" (some false) "y")] [])])"},
    {81, TPA, "ACTION_BASH_FOR override ~^a~ BEGIN END",
     R"([(ACTION_BASH_FOR [(Str_Reg "override" none "^a")] [])])"},
};

// Rows also fix the values that fill gaps. SUBCOMPONENT without a condition gets ONE, and
// FORCED_SUBCOMPONENT differs only in its last flag. DESIGNATED 0x10 is stored as 16. In a
// Tp_Cre_Item, EQUIP turns the first flag on and TWOHANDED turns the second off. A Str_Reg holds
// none for a plain pair, some true for EXACT_MATCH and some false for EVALUATE_REGEXP.
TEST(TpGrammarFrame, EveryProductionGivesItsTree) {
  // Needed because the rows for production 30 contain MODDER, which changes global settings as
  // soon as it is read. It has to stand before the table is checked and live until the test ends.
  Modder_off off;
  std::set<int> reached = kemlu::testing::check_goldens(goldens);
  // The frame's productions do not form one run of numbers, so coverage is checked in two ranges.
  // This one holds the top rule and the optional EVAL and THEN forms; 9 to 17 are not asserted in
  // this test.
  for (int p = 4; p <= 8; ++p) EXPECT_TRUE(reached.count(p)) << p;
  // Covers file flags, languages, components, the action list and the remaining optional forms.
  // The range ends at 81, just before the action productions.
  for (int p = 18; p <= 81; ++p) EXPECT_TRUE(reached.count(p)) << p;
}

// Code that walks the flags can count on at least one entry, and a flag written in the file starts
// at index 1. The texts cover no flag at all, another flag, the same flag written out, and LOAD,
// which produces the same entry.
TEST(TpGrammarFrame, EveryFileStartsWithNoIfEvalBug) {
  // Whatever the file writes, its first flag is the entry of the empty
  // flag list; a written NO_IF_EVAL_BUG or LOAD adds another.
  for (const char* text : {"BACKUP b AUTHOR a", "BACKUP b AUTHOR a ASK_EVERY_COMPONENT",
                           "BACKUP b AUTHOR a NO_IF_EVAL_BUG LANGUAGE e e BEGIN @1 CLEAR_MEMORY",
                           "BACKUP b AUTHOR a LOAD x VERSION v README r"}) {
    SCOPED_TRACE(text);
    Output_capture quiet;
    Ref<Tp_File> f = read_tp2(text);
    // ASSERT, because the next line reads index 0.
    ASSERT_FALSE(f->tp_flags.empty());
    // The kind is checked before the entry is read as that kind, so a wrong first flag ends the
    // test with a clear message.
    ASSERT_TRUE(f->tp_flags[0]->is<Tp_Flag::NO_IF_EVAL_BUG>());
    // The value is false for the built-in entry, the same as for one that is written out, so the
    // two differ only in position.
    EXPECT_FALSE(f->tp_flags[0]->as<Tp_Flag::NO_IF_EVAL_BUG>().value);
  }
}

// The table compares printed names only. This test compares the stored value with the enumerator
// script_style::IWD2 itself, so a style that merely prints alike would not pass.
TEST(TpGrammarFrame, ScriptStyleIsTheGamesType) {
  Output_capture quiet;
  Ref<Tp_File> f = read_tp2("BACKUP b AUTHOR a SCRIPT_STYLE iwd2");
  // Index 1, because index 0 holds the entry that opens the flag list.
  EXPECT_EQ(f->tp_flags.at(1)->as<Tp_Flag::SCRIPT_STYLE>().style, script_style::IWD2);
}

// These texts fit the grammar, and the refusal comes from the check on a word's value. There are
// two kinds. A bad style or number ends as a plain parse error, and its reason is found only on
// the console. A bad UNINSTALL_ORDER or MODDER word ends as a Failure that carries its message,
// which therefore appears in both places. An empty word is refused as well: ~~ is neither a style
// nor an integer.
TEST(TpGrammarFrame, RefusedWords) {
  struct {
    // A complete TP2 text in which one word is wrong, so that nothing else can cause the refusal.
    const char* text;
    // The exception in printed form, compared in full. For a Failure that includes the quotes
    // around its message.
    const char* error;
    const char* reported;  // the message line of the positioned report
  } cases[] = {
      {"BACKUP b AUTHOR a SCRIPT_STYLE BG3", "Parsing.Parse_error", "\tunknown SCRIPT_STYLE\n"},
      {"BACKUP b AUTHOR a SCRIPT_STYLE ~~", "Parsing.Parse_error", "\tunknown SCRIPT_STYLE\n"},
      {"BACKUP b AUTHOR a BEGIN @1 DESIGNATED x", "Parsing.Parse_error", "\tNot An Integer\n"},
      {"BACKUP b AUTHOR a BEGIN @1 REQUIRE_COMPONENT m.tp2 one @2", "Parsing.Parse_error", "\tNot An Integer\n"},
      {"BACKUP b AUTHOR a BEGIN @1 FORBID_COMPONENT m.tp2 ~~ @2", "Parsing.Parse_error", "\tNot An Integer\n"},
      {"BACKUP b AUTHOR a UNINSTALL_ORDER copy foo", "Failure(\"foo not allowed in UNINSTALL_ORDER\")",
       "\tFailure(\"foo not allowed in UNINSTALL_ORDER\")\n"},
      // The word as written, not upper-cased.
      {"BACKUP b AUTHOR a UNINSTALL_ORDER Copies", "Failure(\"Copies not allowed in UNINSTALL_ORDER\")",
       "\tFailure(\"Copies not allowed in UNINSTALL_ORDER\")\n"},
      {"BACKUP b AUTHOR a MODDER SETUP_TRA LOUD", "Failure(\"Unknown MODDER mode: LOUD\")",
       "\tFailure(\"Unknown MODDER mode: LOUD\")\n"},
      {"BACKUP b AUTHOR a MODDER NOPE ~FAIL~", "Failure(\"Unknown MODDER option: NOPE\")",
       "\tFailure(\"Unknown MODDER option: NOPE\")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // One guard per case: a MODDER text can switch the diagnostics on even though it is refused,
    // and the next case must not start from that.
    Modder_off off;
    auto r = refusal(TP, c.text);
    EXPECT_EQ(r.error, c.error);
    // The expected string includes the tab before the message and the newline after it, so it has
    // to match a complete line.
    EXPECT_NE(r.console.find(c.reported), std::string::npos) << r.console;
    // Besides the positioned report, the console must have the closing error line that names the
    // file. Only its beginning is compared, because the rest differs from case to case.
    EXPECT_NE(r.console.find("ERROR: parsing [test.tp2]: "), std::string::npos) << r.console;
  }
}

TEST(TpGrammarFrame, AnUnknownScriptStyleIsReportedWhereItStands) {
  // The flag is complete once the token after it is read: the report
  // shows that token.
  auto r = refusal(TP, "BACKUP b\nAUTHOR a\nSCRIPT_STYLE bg3 README x\n");
  // Keeps only the first report by cutting the console at the error line that follows. If that
  // line is missing, find gives npos, substr keeps everything and the comparison fails with the
  // full text on show. The columns can be counted: SCRIPT_STYLE takes 1 to 12, bg3 takes 14 to 16
  // and README takes 18 to 23, so the span 1-23 runs from the start of the flag to the end of the
  // token after it.
  EXPECT_EQ(r.console.substr(0, r.console.find("\n[test.tp2]  ERROR")),
            "\n[test.tp2] PARSE ERROR at line 3 column 1-23\nNear Text: README\n\tunknown SCRIPT_STYLE\n");
}

// MODDER sets global state as a side effect of reading, and nothing takes it back when the parse
// fails later. The three stages show this for a text that is accepted, one with a later syntax
// error and one with a bad option. Each stage starts from a reset, so its results cannot come from
// the stage before.
TEST(TpGrammarFrame, ModderActsWhileTheFileIsRead) {
  Modder_off off;
  {
    // The inner block ends the capture before the checks, so their own output is not caught by it.
    Output_capture quiet;
    // Option and mode are written in lower case here and looked up in upper case below, so the
    // test also covers that case is ignored. The returned file is not needed, only the side
    // effect.
    read_tp2("BACKUP b AUTHOR a MODDER setup_tra fail MISSING_EXTERN none");
  }
  // The flag is the overall switch; the levels checked next are kept for each option.
  EXPECT_TRUE(util_state.modder_flag);
  EXPECT_EQ(modder::get("SETUP_TRA"), modder_mode::FAIL);
  EXPECT_EQ(modder::get("MISSING_EXTERN"), modder_mode::NONE);
  // Options the text does not name stand at WARN once MODDER is read, so naming two of them leaves
  // the other three at that level.
  EXPECT_EQ(modder::get("AREA_VARIABLES"), modder_mode::WARN);
  EXPECT_EQ(modder::get("MISSING_RESREF"), modder_mode::WARN);
  EXPECT_EQ(modder::get("ICT2_ACTIONS"), modder_mode::WARN);

  // Switched on at once: a later syntax error does not undo it.
  Modder_off::reset();
  // The first BEGIN completes the MODDER flag, and the second stands where a component name is
  // required, so the syntax error comes after the settings were changed.
  auto r = refusal(TP, "BACKUP b AUTHOR a MODDER AREA_VARIABLES NONE BEGIN BEGIN");
  EXPECT_EQ(r.error, "Parsing.Parse_error");
  EXPECT_TRUE(util_state.modder_flag);
  EXPECT_EQ(modder::get("AREA_VARIABLES"), modder_mode::NONE);
  // The first stage had set this option to FAIL, so WARN here also shows that the reset puts back
  // the levels and not just the switch.
  EXPECT_EQ(modder::get("SETUP_TRA"), modder_mode::WARN);

  // Nor does an unknown option after known ones.
  Modder_off::reset();
  // The options are pairs of a name and a mode. SETUP_TRA NONE is a valid pair, and BOGUS is
  // refused for its name although WARN is a known mode.
  r = refusal(TP, "BACKUP b AUTHOR a MODDER SETUP_TRA NONE BOGUS WARN");
  EXPECT_EQ(r.error, "Failure(\"Unknown MODDER option: BOGUS\")");
  EXPECT_TRUE(util_state.modder_flag);
  // The valid pair stays in force after the refusal: the options are not applied as one
  // all-or-nothing step.
  EXPECT_EQ(modder::get("SETUP_TRA"), modder_mode::NONE);
}

}  // namespace
}  // namespace kemlu::tp_grammar
