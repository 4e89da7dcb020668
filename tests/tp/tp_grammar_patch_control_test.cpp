// Patch control flow, string variables, 2DA tables, game-file patches,
// conversion and compression in the full script grammar: the tree of every
// production, the defaults filled in (PRETTY_PRINT_2DA, ADD_STORE_ITEM's
// cell and position), the reordered map note and the compression targets.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "support/tp_golden.h"
#include "base/util.h"

namespace kemlu::tp_grammar {
namespace {

using kemlu::testing::check_goldens;
using kemlu::testing::Output_capture;
using kemlu::testing::read_tpp;
using kemlu::testing::Tp_golden;

// The start token for patch libraries. Each row of the table below uses it, so the texts are lists
// of patches and the expected trees are lists in brackets, even for a single patch.
constexpr int TPP = START_FROM_TPP;

// A row holds a production number, a start token, the script text and the expected dump. In a
// dump, brackets enclose a list, parentheses a constructor with its fields, and none or (some x)
// an optional field. Different spellings may give one tree: PRETTY_PRINT_2DA alone and with (2)
// both dump (VALUE "2"), and the three DECOMPRESS forms differ only in their last field. The
// second 420 row shows how far a bare ELSE reaches: in ELSE SET x = 1 PATCH_SILENT it takes the
// SET alone, and PATCH_SILENT follows outside the PATCH_IF.
const Tp_golden goldens[] = {
    // Control flow, nested patching and included patches.
    {407, TPP, "WHILE x < 3 BEGIN SET x += 1 END",
     R"([(WHILE (LT (VALUE "x") (VALUE "3")) [(SET "x" (PLUS (VALUE "x") (VALUE "1")))])])"},
    {414, TPP, "FOR (i = 0; i < 3; i += 1) BEGIN WRITE_BYTE i 0 END",
     R"([(FOR [(SET "i" (VALUE "0"))] (LT (VALUE "i") (VALUE "3")) [(SET "i" (PLUS (VALUE "i") (VALUE "1")))] )"
     R"([(WRITE_BYTE (VALUE "i") (VALUE "0"))])])"},
    {414, TPP, "FOR (;1;) BEGIN END", R"([(FOR [] (VALUE "1") [] [])])"},
    {418, TPP, "PATCH_IF x BEGIN PATCH_SILENT END", R"([(PATCH_IF (VALUE "x") [PATCH_SILENT] [])])"},
    {419, TPP, "PATCH_IF x THEN BEGIN PATCH_SILENT END ELSE BEGIN PATCH_VERBOSE EVAL END",
     R"([(PATCH_IF (VALUE "x") [PATCH_SILENT] [PATCH_VERBOSE EVALUATE_BUFFER])])"},
    {420, TPP, "PATCH_IF c BEGIN END ELSE PATCH_IF d BEGIN PATCH_SILENT END",
     R"([(PATCH_IF (VALUE "c") [] [(PATCH_IF (VALUE "d") [PATCH_SILENT] [])])])"},
    {420, TPP, "PATCH_IF c BEGIN END ELSE SET x = 1 PATCH_SILENT",
     R"([(PATCH_IF (VALUE "c") [] [(SET "x" (VALUE "1"))]) PATCH_SILENT])"},
    {408, TPP, "PATCH_BASH_FOR d ~x~ BEGIN PATCH_SILENT END",
     R"([(PATCH_BASH_FOR [(Str_Reg "d" none "x")] [PATCH_SILENT])])"},
    {412, TPP, "PATCH_FOR_EACH v IN a ~b~ BEGIN END", R"([(PATCH_FOR_EACH "v" ["a" "b"] [])])"},
    {413, TPP, "PATCH_PHP_EACH arr AS k => v BEGIN END PHP_EACH a AS b => c BEGIN PATCH_SILENT END",
     R"([(PATCH_PHP_EACH "arr" "k" "v" []) (PATCH_PHP_EACH "a" "b" "c" [PATCH_SILENT])])"},
    {409, TPP, "PATCH_CLEAR_ARRAY a CLEAR_ARRAY b", R"([(PATCH_CLEAR_ARRAY "a") (PATCH_CLEAR_ARRAY "b")])"},
    {410, TPP, "PATCH_DEFINE_ARRAY a BEGIN x y END DEFINE_ARRAY b BEGIN END",
     R"([(PATCH_DEFINE_ARRAY "a" ["x" "y"]) (PATCH_DEFINE_ARRAY "b" [])])"},
    {411, TPP, "DEFINE_ASSOCIATIVE_ARRAY m BEGIN a => b END PATCH_DEFINE_ASSOCIATIVE_ARRAY n BEGIN END",
     R"([(DEFINE_ASSOCIATIVE_ARRAY "m" [("a" "b")]) (DEFINE_ASSOCIATIVE_ARRAY "n" [])])"},
    {415, TPP, "PATCH_INCLUDE a.tpp ~b.tpp~", R"([(PATCH_INCLUDE ["a.tpp" "b.tpp"])])"},
    {416, TPP, "PATCH_REINCLUDE a.tpp", R"([(PATCH_REINCLUDE ["a.tpp"])])"},
    {417, TPP, "PATCH_RANDOM_SEED 1", R"([(PATCH_RANDOM_SEED (VALUE "1"))])"},
    {421, TPP, "PATCH_READLN v", R"([(PATCH_READLN "v")])"},
    {422, TPP, "PATCH_SILENT", "[PATCH_SILENT]"},
    {423, TPP, "PATCH_VERBOSE", "[PATCH_VERBOSE]"},
    {428, TPP, "PATCH_PRINT ~x~", R"([(PATCH_PRINT (LOCAL_STRING "x" "" "x" ""))])"},
    {424, TPP, "INNER_ACTION BEGIN CLEAR_MEMORY OUTER_SET x = 1 END",
     R"([(INNER_ACTION [CLEAR_MEMORY (OUTER_SET "x" (VALUE "1"))])])"},
    {425, TPP, "INNER_PATCH ~abc~ BEGIN WRITE_BYTE 0 1 END",
     R"([(INNER_PATCH "abc" [(WRITE_BYTE (VALUE "0") (VALUE "1"))])])"},
    {426, TPP, "INNER_PATCH_FILE ~x.itm~ BEGIN END", R"([(INNER_PATCH_FILE "x.itm" [])])"},
    {427, TPP, "INNER_PATCH_SAVE v ~abc~ BEGIN END", R"([(INNER_PATCH_SAVE "v" "abc" [])])"},

    // String variables.
    {429, TPP, "TO_LOWER EVAL ~%name%~", R"([(TO_LOWER (EVALUATE_BUFFER "%name%"))])"},
    {430, TPP, "TO_UPPER v", R"([(TO_UPPER "v")])"},
    {431, TPP, "SPRINT v @1", R"([(SPRINT "v" (DLG_STRING (TRANS_REF 1)))])"},
    {432, TPP, "SPRINTF v ~%d~ (n + 1)",
     R"([(SPRINTF "v" (DLG_STRING (LOCAL_STRING "%d" "" "%d" "")) [(PLUS (VALUE "n") (VALUE "1"))])])"},
    {433, TPP, "SNPRINT 3 v ~abcdef~", R"([(SNPRINT (VALUE "3") "v" (DLG_STRING (LOCAL_STRING "abcdef" "" "abcdef" "")))])"},
    {434, TPP, "TEXT_SPRINT v ~x~", R"([(TEXT_SPRINT "v" "x")])"},
    {435, TPP, "SPACES v ~abc~", R"([(SPACES "v" "abc")])"},
    {436, TPP, "QUOTE v ~a.b~", R"([(QUOTE "v" "a.b")])"},

    // Tables and pattern counting.
    {437, TPP, "INSERT_2DA_ROW 3 4 ~row~", R"([(INSERT_2DA_ROW (VALUE "3") (VALUE "4") (VALUE "row"))])"},
    {438, TPP, "SET_2DA_ENTRY 1 2 3 ~x~", R"([(SET_2DA_ENTRY (VALUE "1") (VALUE "2") (VALUE "3") (VALUE "x"))])"},
    {439, TPP, "SET_2DA_ENTRY_LATER q 1 2 ~x~", R"([(SET_2DA_ENTRY_LATER "q" (VALUE "1") (VALUE "2") (VALUE "x"))])"},
    {440, TPP, "SET_2DA_ENTRIES_NOW q 3", R"([(SET_2DA_ENTRIES_NOW "q" (VALUE "3"))])"},
    {448, TPP, "READ_2DA_ENTRY 1 2 3 v", R"([(READ_2DA_ENTRY (VALUE "1") (VALUE "2") (VALUE "3") "v")])"},
    {449, TPP, "READ_2DA_ENTRIES_NOW r 3", R"([(READ_2DA_ENTRIES_NOW "r" (VALUE "3"))])"},
    {450, TPP, "READ_2DA_ENTRY_FORMER r 1 2 v", R"([(READ_2DA_ENTRY_FORMER "r" (VALUE "1") (VALUE "2") "v")])"},
    {443, TPP, "COUNT_2DA_ROWS 8 n", R"([(COUNT_2DA_ROWS (VALUE "8") "n")])"},
    {444, TPP, "COUNT_2DA_COLS n", R"([(COUNT_2DA_COLS "n")])"},
    {464, TPP, "REMOVE_2DA_ROW 1 2", R"([(REMOVE_2DA_ROW (VALUE "1") (VALUE "2"))])"},
    // With or without the default, the indentation is the same tree.
    {446, TPP, "PRETTY_PRINT_2DA", R"([(PRETTY_PRINT_2DA (VALUE "2"))])"},
    {445, TPP, "PRETTY_PRINT_2DA (2)", R"([(PRETTY_PRINT_2DA (VALUE "2"))])"},
    {447, TPP, "COUNT_REGEXP_INSTANCES ~a~ n", R"([(COUNT_REGEXP_INSTANCES none none "a" "n")])"},
    {447, TPP, "COUNT_REGEXP_INSTANCES CASE_SENSITIVE EXACT_MATCH ~a~ n",
     R"([(COUNT_REGEXP_INSTANCES (some true) (some true) "a" "n")])"},

    // Creature, store, area, saved-game and image files.
    {451, TPP, "ADD_CRE_ITEM ~sw1h01~ #1 #2 (c + 1) ~NONE~ ~WEAPON1 WEAPON2~ EQUIP TWOHANDED",
     R"([(ADD_CRE_ITEM (Tp_Cre_Item "sw1h01" (VALUE "1") (VALUE "2") (PLUS (VALUE "c") (VALUE "1")) "NONE" )"
     R"("WEAPON1 WEAPON2" true false))])"},
    {455, TPP, "REMOVE_CRE_ITEM a b", R"([(REMOVE_CRE_ITEM ["a" "b"])])"},
    {462, TPP, "REMOVE_CRE_ITEMS", "[REMOVE_CRE_ITEMS]"},
    {463, TPP, "REMOVE_CRE_EFFECTS", "[REMOVE_CRE_EFFECTS]"},
    {457, TPP, "REMOVE_KNOWN_SPELL spwi101", R"([(REMOVE_KNOWN_SPELL ["spwi101"])])"},
    {460, TPP, "REMOVE_KNOWN_SPELLS", "[REMOVE_KNOWN_SPELLS]"},
    {458, TPP, "REMOVE_MEMORIZED_SPELL spwi101 spwi102", R"([(REMOVE_MEMORIZED_SPELL ["spwi101" "spwi102"])])"},
    {461, TPP, "REMOVE_MEMORIZED_SPELLS", "[REMOVE_MEMORIZED_SPELLS]"},
    {456, TPP, "SET_BG2_PROFICIENCY 89 2", R"([(SET_BG2_PROFICIENCY (VALUE "89") (VALUE "2"))])"},
    {478, TPP, "REBUILD_CRE_FILE", "[REBUILD_CRE_FILE]"},
    {453, TPP, "ADD_STORE_ITEM + ~sw1h01~ LAST #1 #0 #0 ~IDENTIFIED~ #5",
     R"([(ADD_STORE_ITEM false "sw1h01" LAST (VALUE "1") (VALUE "0") (VALUE "0") "IDENTIFIED" (VALUE "5") none)])"},
    {453, TPP, "ADD_STORE_ITEM ~sw1h01~ #1 #0 #0 ~IDENTIFIED~ #5",
     R"([(ADD_STORE_ITEM true "sw1h01" FIRST (VALUE "1") (VALUE "0") (VALUE "0") "IDENTIFIED" (VALUE "5") none)])"},
    {454, TPP, "ADD_STORE_ITEM ~sw1h01~ AT 2 #1 #0 #0 ~IDENTIFIED~ #5 ~UNLIMITED~",
     R"([(ADD_STORE_ITEM true "sw1h01" (AT (VALUE "2")) (VALUE "1") (VALUE "0") (VALUE "0") "IDENTIFIED" )"
     R"((VALUE "5") (some "UNLIMITED"))])"},
    {459, TPP, "REMOVE_STORE_ITEM a", R"([(REMOVE_STORE_ITEM ["a"])])"},
    // Written x, y, colour, text; kept as x, y, text, colour.
    {442, TPP, "ADD_MAP_NOTE #10 #20 ~RED~ @5",
     R"([(ADD_MAP_NOTE (Tp_Map_Note (VALUE "10") (VALUE "20") (TRANS_REF 5) "RED"))])"},
    {452, TPP, "PATCH_GAM ~cre~ ~AR0602~ #10 (y) ADD_GAM_NPC a b #1 #2",
     R"([(PATCH_GAM "cre" "AR0602" (VALUE "10") (VALUE "y")) (PATCH_GAM "a" "b" (VALUE "1") (VALUE "2"))])"},
    {441, TPP, "EDIT_SAV_FILE 9 BEGIN PATCH_SILENT END", R"([(EDIT_SAV_FILE (VALUE "9") [PATCH_SILENT])])"},
    {465, TPP, "EXTEND_MOS ~left~ 16", R"([(EXTEND_MOS "left" (VALUE "16"))])"},

    // Conversion, evaluation and compression.
    {466, TPP, "COMPILE_BAF_TO_BCS", "[COMPILE_BAF_TO_BCS]"},
    {467, TPP, "DECOMPILE_BCS_TO_BAF", "[DECOMPILE_BCS_TO_BAF]"},
    {468, TPP, "COMPILE_D_TO_DLG", "[COMPILE_D_TO_DLG]"},
    {469, TPP, "DECOMPILE_DLG_TO_D", "[DECOMPILE_DLG_TO_D]"},
    {470, TPP, "EVALUATE_BUFFER EVAL", "[EVALUATE_BUFFER EVALUATE_BUFFER]"},
    {471, TPP, "EVALUATE_BUFFER_SPECIAL ~^~", R"([(EVALUATE_BUFFER_SPECIAL "^")])"},
    {472, TPP, "DECOMPRESS_REPLACE_FILE 0 100 400",
     R"([(DECOMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "400") REPLACE_FILE)])"},
    {473, TPP, "DECOMPRESS_INTO_FILE 0 100 400 8 16",
     R"([(DECOMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "400") (INTO_FILE (VALUE "8") (VALUE "16")))])"},
    {474, TPP, "DECOMPRESS_INTO_VAR 0 100 400 v",
     R"([(DECOMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "400") (INTO_VAR "v"))])"},
    {475, TPP, "COMPRESS_REPLACE_FILE 0 100 9",
     R"([(COMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "9") REPLACE_FILE)])"},
    {476, TPP, "COMPRESS_INTO_FILE 0 100 9 8 16",
     R"([(COMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "9") (INTO_FILE (VALUE "8") (VALUE "16")))])"},
    {477, TPP, "COMPRESS_INTO_VAR 0 100 9 $a(b)",
     R"([(COMPRESS_REPLACE_FILE (VALUE "0") (VALUE "100") (VALUE "9") (INTO_VAR (DOLLARS "a" ["b"] false true)))])"},
};

// Coverage is checked apart from the trees. check_goldens gives back a set of production numbers,
// and the loop asks for all 72 from 407 to 478. A number with several rows, such as 447, 453 or
// 414, needs to be in the set just once. If the grammar is renumbered, the rows and these two
// bounds have to move together.
TEST(TpGrammarPatchControl, EveryProductionGivesItsTree) {
  std::set<int> reached = check_goldens(goldens);
  // EXPECT instead of ASSERT lets the loop run on after a gap, so one run names each missing
  // production by its number.
  for (int p = 407; p <= 478; ++p) EXPECT_TRUE(reached.count(p)) << p;
}

// The dump prints the value of skip_if_present, so two patches sharing one cell would look the
// same there as two patches with a cell each. This test compares the cells themselves. With a
// shared cell, a change of the flag made through one patch would show up in the other.
TEST(TpGrammarPatchControl, EveryStoreItemHasACellOfItsOwn) {
  Output_capture quiet;
  // The two statements are word for word the same, so nothing in the text can account for a
  // difference between their cells.
  Tp_Patch_list l = read_tpp("ADD_STORE_ITEM a #1 #0 #0 I #5 ADD_STORE_ITEM a #1 #0 #0 I #5");
  // This has to end the test on failure, because l[0] and l[1] are read below without a further
  // check of the length.
  ASSERT_EQ(l.size(), 2u);
  // Hands back the cell and not the flag inside it. Were the flag returned, both calls would give
  // true and the inequality below could not hold.
  auto cell = [](const Ref<Tp_Patch>& p) { return p->as<Tp_Patch::ADD_STORE_ITEM>().skip_if_present; };
  // Both cells must exist before they are compared and dereferenced. Two different results would
  // also come out if just one of them were null, so the inequality alone would not be enough.
  ASSERT_TRUE(cell(l[0]) && cell(l[1]));
  // Compares identity, not content: both flags are true here, and still the cells must differ.
  EXPECT_NE(cell(l[0]), cell(l[1]));
  // Without a + in front of the item the flag starts as true. The first 453 row of the table,
  // which has the +, dumps false in the same place.
  EXPECT_TRUE(*cell(l[0]));
}

// After #5 the parser meets x, which fits the optional supply text as well as the target of an
// assignment. Taken as the supply, it leaves "= 1", with which no patch begins, so that reading
// dies. The other gives none for the supply and a separate SET. A change to what may follow the
// stock could let both readings live on, or drop the right one.
TEST(TpGrammarPatchControl, AStoreItemBeforeABareAssignment) {
  // The word after the stock could be the supply or the next patch's
  // variable; only the second reading goes on.
  Output_capture quiet;
  // The whole list is dumped, so the comparison also proves that there are exactly two patches and
  // that the assignment was not swallowed by the store item.
  EXPECT_EQ(tp_dump::dump(read_tpp("ADD_STORE_ITEM a #1 #0 #0 I #5 x = 1")),
            R"([(ADD_STORE_ITEM true "a" FIRST (VALUE "1") (VALUE "0") (VALUE "0") "I" (VALUE "5") none) )"
            R"((SET "x" (VALUE "1"))])");
  // The tree alone could not show that two readings had met and one was picked with a warning. An
  // empty console shows that the wrong reading ended without a merge or an error report.
  EXPECT_EQ(quiet.console(), "");
}

}  // namespace
}  // namespace kemlu::tp_grammar
