// Patches in the full script grammar: the patch list with the
// WRITE_ASCII_LIST expansion, the optional words, buffer writes and
// reads, replacements, variables, creature spells; the defaults filled in
// while reading and the sized REPLACE_TEXTUALLY rules.
#include <gtest/gtest.h>

#include <string>

#include "base/error.h"
#include "support/test_support.h"
#include "support/tp_golden.h"
#include "base/util.h"

namespace kemlu::tp_grammar {
namespace {

using kemlu::testing::check_goldens;
using kemlu::testing::Output_capture;
using kemlu::testing::read_tpp;
using kemlu::testing::refusal;
using kemlu::testing::Tp_golden;

// The start token for action libraries. In the table below just the two AT_NOW rows, 317 and 318,
// need it, since AT_NOW is an action and not a patch.
constexpr int TPA = START_FROM_TPA;
// The start token for patch libraries, used by the other rows of the table and by the refusal
// tests further down.
constexpr int TPP = START_FROM_TPP;

// Many rows pin a default. READ_ASCII without a size gets 8 and true in its last field; once a
// size is written, that field is false unless NULL follows. ADD_MEMORIZED_SPELL gets the count 1.
// EVALUATE_REGEXP is not the same as no word: it gives (some false), where silence gives none. The
// first 309 row with 256 places c at 2 * 8 + 256 = 272, b at 264 and a at 256. The first 329 row
// uses the raw-string delimiter t, because its tree contains a parenthesis followed by a quote,
// which would end a plain raw string too early.
const Tp_golden goldens[] = {
    // Store positions.
    {301, TPP, "ADD_STORE_ITEM x #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" FIRST (VALUE "1") (VALUE "0") (VALUE "0") "I" (VALUE "5") none)])"},
    {302, TPP, "ADD_STORE_ITEM x AFTER ~a b~ #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" (AFTER "a b") (VALUE "1") (VALUE "0") (VALUE "0") "I" (VALUE "5") none)])"},
    {303, TPP, "ADD_STORE_ITEM x BEFORE EVAL ~%y%~ #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" (BEFORE (EVALUATE_BUFFER "%y%")) (VALUE "1") (VALUE "0") (VALUE "0") "I" )"
     R"((VALUE "5") none)])"},
    {304, TPP, "ADD_STORE_ITEM x LAST #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" LAST (VALUE "1") (VALUE "0") (VALUE "0") "I" (VALUE "5") none)])"},
    {305, TPP, "ADD_STORE_ITEM x FIRST #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" FIRST (VALUE "1") (VALUE "0") (VALUE "0") "I" (VALUE "5") none)])"},
    {306, TPP, "ADD_STORE_ITEM x AT n + 1 #1 #0 #0 I #5",
     R"([(ADD_STORE_ITEM true "x" (AT (PLUS (VALUE "n") (VALUE "1"))) (VALUE "1") (VALUE "0") (VALUE "0") "I" )"
     R"((VALUE "5") none)])"},

    // Patch lists.
    {307, TPP, "", "[]"},
    {308, TPP, "PATCH_SILENT PATCH_VERBOSE", "[PATCH_SILENT PATCH_VERBOSE]"},
    {310, TPP, "PATCH_SILENT", "[PATCH_SILENT]"},
    // The expansion runs from the last text to the first, each in its own
    // eight bytes, all at the one offset expression.
    {309, TPP, "WRITE_ASCII 0 ~p~ WRITE_ASCII_LIST 256 ~a~ ~b~ ~c~ WRITE_ASCII 1 ~q~",
     R"([(WRITE_ASCII (VALUE "0") "p" false none) )"
     R"((WRITE_ASCII (PLUS (TIMES (VALUE "2") (VALUE "8")) (VALUE "256")) "c" true (some (VALUE "8"))) )"
     R"((WRITE_ASCII (PLUS (TIMES (VALUE "1") (VALUE "8")) (VALUE "256")) "b" true (some (VALUE "8"))) )"
     R"((WRITE_ASCII (PLUS (TIMES (VALUE "0") (VALUE "8")) (VALUE "256")) "a" true (some (VALUE "8"))) )"
     R"((WRITE_ASCII (VALUE "1") "q" false none)])"},
    {309, TPP, "WRITE_ASCIIL 0x10 EVAL ~%a%~ $b(1)",
     R"([(WRITE_ASCII (PLUS (TIMES (VALUE "1") (VALUE "8")) (VALUE "0x10")) (DOLLARS "b" ["1"] true false) true )"
     R"((some (VALUE "8"))) )"
     R"((WRITE_ASCII (PLUS (TIMES (VALUE "0") (VALUE "8")) (VALUE "0x10")) (EVALUATE_BUFFER "%a%") true )"
     R"((some (VALUE "8")))])"},
    {309, TPP, "WRITE_ASCII_LIST 0 PATCH_SILENT", "[PATCH_SILENT]"},

    // Optional words.
    {311, TPP, "REPLACE ~a~ ~b~", R"([(REPLACE none none "a" (LOCAL_STRING "b" "" "b" ""))])"},
    {312, TPP, "REPLACE CASE_SENSITIVE ~a~ @1", R"([(REPLACE (some true) none "a" (TRANS_REF 1))])"},
    {313, TPP, "REPLACE CASE_INSENSITIVE ~a~ @1", R"([(REPLACE (some false) none "a" (TRANS_REF 1))])"},
    {314, TPP, "REPLACE ~a~ @1", R"([(REPLACE none none "a" (TRANS_REF 1))])"},
    {315, TPP, "REPLACE EXACT_MATCH ~a~ @1", R"([(REPLACE none (some true) "a" (TRANS_REF 1))])"},
    {316, TPP, "REPLACE CASE_SENSITIVE EVALUATE_REGEXP ~a~ @1", R"([(REPLACE (some true) (some false) "a" (TRANS_REF 1))])"},
    {317, TPA, "AT_NOW cmd", R"([(AT_NOW "cmd" false)])"},
    {318, TPA, "AT_NOW cmd EXACT", R"([(AT_NOW "cmd" true)])"},
    {319, TPP, "READ_ASCII 16 name (8)", R"([(READ_ASCII (VALUE "16") "name" none (VALUE "8") false)])"},
    {320, TPP, "READ_ASCII 16 name (8) NULL", R"([(READ_ASCII (VALUE "16") "name" none (VALUE "8") true)])"},

    // Buffer writes.
    {321, TPP, "SAY 0x8 @1", R"([(SAY (VALUE "0x8") (TRANS_REF 1))])"},
    {321, TPP, "SAY NAME1 ~x~ [snd]", R"([(SAY (VALUE "NAME1") (LOCAL_STRING "x" "snd" "x" "snd"))])"},
    {322, TPP, "SAY_EVALUATED 8 ~%x%~", R"([(SAY_EVALUATED (VALUE "8") "%x%")])"},
    {369, TPP, "WRITE_BYTE 0 1", R"([(WRITE_BYTE (VALUE "0") (VALUE "1"))])"},
    {370, TPP, "WRITE_SHORT 0x10 x - 1", R"([(WRITE_SHORT (VALUE "0x10") (MINUS (VALUE "x") (VALUE "1")))])"},
    {371, TPP, "WRITE_LONG 4 ~-1~", R"([(WRITE_LONG (VALUE "4") (VALUE "-1"))])"},
    {372, TPP, "WRITE_ASCII 0 ~abc~", R"([(WRITE_ASCII (VALUE "0") "abc" false none)])"},
    {373, TPP, "WRITE_ASCII 0 ~%abc%~ #8", R"([(WRITE_ASCII (VALUE "0") "%abc%" false (some (VALUE "8")))])"},
    {373, TPP, "WRITE_ASCII 0 abc (n + 1)",
     R"([(WRITE_ASCII (VALUE "0") "abc" false (some (PLUS (VALUE "n") (VALUE "1"))))])"},
    {374, TPP, "WRITE_EVALUATED_ASCII 0 ~%x%~", R"([(WRITE_ASCII (VALUE "0") "%x%" true none)])"},
    {374, TPP, "WRITE_ASCIIE 0 EVAL ~a~", R"([(WRITE_ASCII (VALUE "0") (EVALUATE_BUFFER "a") true none)])"},
    {375, TPP, "WRITE_ASCIIE 0 x #8", R"([(WRITE_ASCII (VALUE "0") "x" true (some (VALUE "8")))])"},
    {376, TPP, "WRITE_ASCII_TERMINATED 0 ~a~ WRITE_ASCIIT 1 b",
     R"([(WRITE_ASCII_TERMINATED (VALUE "0") "a") (WRITE_ASCII_TERMINATED (VALUE "1") "b")])"},
    {365, TPP, "WRITE_FILE 0 ~f~", R"([(WRITE_FILE (VALUE "0") "f" false)])"},
    {366, TPP, "INSERT_FILE 0 ~f~", R"([(WRITE_FILE (VALUE "0") "f" true)])"},
    {367, TPP, "APPEND_FILE ~f~", R"([(APPEND_FILE "f" false)])"},
    {368, TPP, "APPEND_FILE_EVALUATE ~f~", R"([(APPEND_FILE "f" true)])"},
    {377, TPP, "INSERT_BYTES 0 4", R"([(INSERT_BYTES (VALUE "0") (VALUE "4"))])"},
    {378, TPP, "DELETE_BYTES 0 4", R"([(DELETE_BYTES (VALUE "0") (VALUE "4"))])"},

    // Buffer reads.
    {335, TPP, "GET_STRREF 5 v", R"([(GET_STRREF (VALUE "5") "v" false false)])"},
    {338, TPP, "GET_STRREF_F 5 v", R"([(GET_STRREF (VALUE "5") "v" true false)])"},
    {341, TPP, "GET_STRREF_S 5 v", R"([(GET_STRREF (VALUE "5") "v" false true)])"},
    {344, TPP, "GET_STRREF_FS 5 v", R"([(GET_STRREF (VALUE "5") "v" true true)])"},
    {336, TPP, "READ_STRREF 8 v", R"([(READ_STRREF (VALUE "8") "v" none false false)])"},
    {337, TPP, "READ_STRREF 8 v ELSE ~x~", R"([(READ_STRREF (VALUE "8") "v" (some "x") false false)])"},
    {339, TPP, "READ_STRREF_F 8 v", R"([(READ_STRREF (VALUE "8") "v" none true false)])"},
    {340, TPP, "READ_STRREF_F 8 v ELSE x", R"([(READ_STRREF (VALUE "8") "v" (some "x") true false)])"},
    {342, TPP, "READ_STRREF_S 8 v", R"([(READ_STRREF (VALUE "8") "v" none false true)])"},
    {343, TPP, "READ_STRREF_S 8 v ELSE x", R"([(READ_STRREF (VALUE "8") "v" (some "x") false true)])"},
    {345, TPP, "READ_STRREF_FS 8 v", R"([(READ_STRREF (VALUE "8") "v" none true true)])"},
    {346, TPP, "READ_STRREF_FS 8 v ELSE x", R"([(READ_STRREF (VALUE "8") "v" (some "x") true true)])"},
    {347, TPP, "READ_BYTE 0 v", R"([(READ_BYTE (VALUE "0") "v" none)])"},
    {348, TPP, "READ_BYTE 0 v ELSE 7", R"([(READ_BYTE (VALUE "0") "v" (some (VALUE "7")))])"},
    {349, TPP, "READ_SBYTE 0 v", R"([(READ_SBYTE (VALUE "0") "v" none)])"},
    {350, TPP, "READ_SBYTE 0 v ELSE 7", R"([(READ_SBYTE (VALUE "0") "v" (some (VALUE "7")))])"},
    {351, TPP, "READ_SHORT 0 v", R"([(READ_SHORT (VALUE "0") "v" none)])"},
    {352, TPP, "READ_SHORT 0 v ELSE 7", R"([(READ_SHORT (VALUE "0") "v" (some (VALUE "7")))])"},
    {353, TPP, "READ_SSHORT 0 v", R"([(READ_SSHORT (VALUE "0") "v" none)])"},
    {354, TPP, "READ_SSHORT 0 v ELSE 7", R"([(READ_SSHORT (VALUE "0") "v" (some (VALUE "7")))])"},
    {355, TPP, "READ_LONG 0 $a(i)", R"([(READ_LONG (VALUE "0") (DOLLARS "a" ["i"] false true) none)])"},
    {356, TPP, "READ_LONG 0 v ELSE 0 - 1", R"([(READ_LONG (VALUE "0") "v" (some (MINUS (VALUE "0") (VALUE "1"))))])"},
    {357, TPP, "READ_SLONG 0 v", R"([(READ_SLONG (VALUE "0") "v" none)])"},
    {358, TPP, "READ_SLONG 0 v ELSE 7", R"([(READ_SLONG (VALUE "0") "v" (some (VALUE "7")))])"},
    {359, TPP, "READ_ASCII 16 name", R"([(READ_ASCII (VALUE "16") "name" none (VALUE "8") true)])"},
    {360, TPP, "READ_ASCII 16 name ELSE ~none~", R"([(READ_ASCII (VALUE "16") "name" (some "none") (VALUE "8") true)])"},
    {361, TPP, "READ_ASCII 16 name (n) NULL", R"([(READ_ASCII (VALUE "16") "name" none (VALUE "n") true)])"},
    {362, TPP, "READ_ASCII 16 name ELSE x (4)", R"([(READ_ASCII (VALUE "16") "name" (some "x") (VALUE "4") false)])"},
    {362, TPP, "READ_ASCII 16 name ELSE x (4) NULL", R"([(READ_ASCII (VALUE "16") "name" (some "x") (VALUE "4") true)])"},
    {363, TPP, "GET_OFFSET_ARRAY arr WMP_LINKS",
     R"([(GET_OFFSET_ARRAY "arr" ((VALUE "56") (VALUE "4") (VALUE "60") (VALUE "4") (VALUE "0") (VALUE "0") )"
     R"((VALUE "216")))])"},
    {364, TPP, "GET_OFFSET_ARRAY2 arr base ITM_V10_HEAD_EFFECTS",
     R"([(GET_OFFSET_ARRAY2 "arr" ((VALUE "base") (VALUE "106") (VALUE "4") (VALUE "30") (VALUE "2") (VALUE "32") )"
     R"((VALUE "2") (VALUE "48")))])"},

    // Replacement and compiled-script edits.
    {326, TPP, "REPLACE CASE_INSENSITIVE EXACT_MATCH ~a~ ~b~ ~c~",
     R"([(REPLACE (some false) (some true) "a" (LOCAL_STRING "b" "" "c" ""))])"},
    {327, TPP, "REPLACE_TEXTUALLY CASE_INSENSITIVE EVALUATE_REGEXP ~a~ ~b~",
     R"([(REPLACE_TEXTUALLY (some false) (some false) "a" "b" none)])"},
    {327, TPP, "REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~", R"([(REPLACE_TEXTUALLY none (some true) "a" "b" none)])"},
    {328, TPP, "REPLACE_TEXTUALLY ~a~ ~b~ (4)", R"([(REPLACE_TEXTUALLY none none "a" "b" (some (VALUE "4")))])"},
    // A sized replacement keeps EXACT_MATCH, so only the exact text is
    // replaced.
    {328, TPP, "REPLACE_TEXTUALLY EXACT_MATCH ~a.c~ ~x~ (3)",
     R"([(REPLACE_TEXTUALLY none (some true) "a.c" "x" (some (VALUE "3")))])"},
    {328, TPP, "REPLACE_TEXTUALLY CASE_SENSITIVE ~a~ ~b~ (n)",
     R"([(REPLACE_TEXTUALLY (some true) none "a" "b" (some (VALUE "n")))])"},
    {329, TPP, "REPLACE_EVALUATE ~a(.)~ BEGIN SET x = 1 END ~%x%~",
     R"t([(REPLACE_EVALUATE none "a(.)" [(SET "x" (VALUE "1"))] "%x%")])t"},
    {329, TPP, "REPLACE_EVALUATE CASE_SENSITIVE a BEGIN END b", R"([(REPLACE_EVALUATE (some true) "a" [] "b")])"},
    {330, TPP, "REPLACE_BCS_BLOCK a.bcs b.bcs R_B_B c d",
     R"([(REPLACE_BCS_BLOCK "a.bcs" "b.bcs") (REPLACE_BCS_BLOCK "c" "d")])"},
    {331, TPP, "REPLACE_BCS_BLOCK_REGEXP a b R_B_B_RE c d",
     R"([(REPLACE_BCS_BLOCK_REGEXP "a" "b") (REPLACE_BCS_BLOCK_REGEXP "c" "d")])"},
    {333, TPP, "APPLY_BCS_PATCH p.patch A_B_P q", R"([(APPLY_BCS_PATCH "p.patch" none) (APPLY_BCS_PATCH "q" none)])"},
    {334, TPP, "APPLY_BCS_PATCH_OR_COPY ~p.patch~ ~c.bcs~", R"([(APPLY_BCS_PATCH "p.patch" (some "c.bcs"))])"},

    // Variables.
    {379, TPP, "SET x = 1", R"([(SET "x" (VALUE "1"))])"},
    {380, TPP, "SET x += 3", R"([(SET "x" (PLUS (VALUE "x") (VALUE "3")))])"},
    {381, TPP, "SET x -= 3", R"([(SET "x" (MINUS (VALUE "x") (VALUE "3")))])"},
    {382, TPP, "SET x *= 3", R"([(SET "x" (TIMES (VALUE "x") (VALUE "3")))])"},
    {383, TPP, "SET x /= 3", R"([(SET "x" (DIVIDE (VALUE "x") (VALUE "3")))])"},
    {384, TPP, "SET x |= 3", R"([(SET "x" (BOR (VALUE "x") (VALUE "3")))])"},
    {385, TPP, "SET x &= 3", R"([(SET "x" (BAND (VALUE "x") (VALUE "3")))])"},
    {386, TPP, "SET x <<= 3", R"([(SET "x" (BLSL (VALUE "x") (VALUE "3")))])"},
    {387, TPP, "SET x >>= 3", R"([(SET "x" (BLSR (VALUE "x") (VALUE "3")))])"},
    {388, TPP, "SET x ^^= 3", R"([(SET "x" (BXOR (VALUE "x") (VALUE "3")))])"},
    {380, TPP, "SET EVALUATE_BUFFER ~%n%~ += 1",
     R"([(SET (EVALUATE_BUFFER "%n%") (PLUS (VALUE (EVALUATE_BUFFER "%n%")) (VALUE "1")))])"},
    {389, TPP, "SET ++ x", R"([(SET "x" (PLUS (VALUE "x") (VALUE "1")))])"},
    {390, TPP, "SET -- $a(i)",
     R"([(SET (DOLLARS "a" ["i"] false true) (MINUS (VALUE (DOLLARS "a" ["i"] false true)) (VALUE "1")))])"},
    {391, TPP, "x = 1", R"([(SET "x" (VALUE "1"))])"},
    {392, TPP, "x += 3", R"([(SET "x" (PLUS (VALUE "x") (VALUE "3")))])"},
    {393, TPP, "x -= 3", R"([(SET "x" (MINUS (VALUE "x") (VALUE "3")))])"},
    {394, TPP, "x *= 3", R"([(SET "x" (TIMES (VALUE "x") (VALUE "3")))])"},
    {395, TPP, "x /= 3", R"([(SET "x" (DIVIDE (VALUE "x") (VALUE "3")))])"},
    {396, TPP, "x |= 3", R"([(SET "x" (BOR (VALUE "x") (VALUE "3")))])"},
    {397, TPP, "x &= 3", R"([(SET "x" (BAND (VALUE "x") (VALUE "3")))])"},
    {398, TPP, "x <<= 3", R"([(SET "x" (BLSL (VALUE "x") (VALUE "3")))])"},
    {399, TPP, "x >>= 3", R"([(SET "x" (BLSR (VALUE "x") (VALUE "3")))])"},
    {400, TPP, "x ^^= 3", R"([(SET "x" (BXOR (VALUE "x") (VALUE "3")))])"},
    {401, TPP, "++ x", R"([(SET "x" (PLUS (VALUE "x") (VALUE "1")))])"},
    {402, TPP, "-- ~x~", R"([(SET "x" (MINUS (VALUE "x") (VALUE "1")))])"},
    {403, TPP, "SET_IDS_SYMBOL_OF_INT v ~spell~ 1101 LOOKUP_IDS_SYMBOL_OF_INT w ~stats~ 1",
     R"([(SET_IDS_SYMBOL_OF_INT "v" "spell" (VALUE "1101")) (SET_IDS_SYMBOL_OF_INT "w" "stats" (VALUE "1"))])"},
    {324, TPP, "LAUNCH_PATCH_MACRO m LPM n", R"([(LAUNCH_PATCH_MACRO "m") (LAUNCH_PATCH_MACRO "n")])"},
    {325, TPP, "LPF f INT_VAR a = 1 STR_VAR s = x RET r = s END",
     R"([(LAUNCH_PATCH_FUNCTION "f" [("a" (VALUE "1"))] [("s" "x")] [("r" "s")])])"},
    {325, TPP, "LAUNCH_PATCH_FUNCTION f END", R"([(LAUNCH_PATCH_FUNCTION "f" [] [] [])])"},
    {323, TPP, "DESCRIBE_ITEM v", R"([(DESCRIBE_ITEM "v")])"},

    // Creature items and spells.
    {332, TPP, "REPLACE_CRE_ITEM sw1h01 #1 (n) #0 ~IDENTIFIED&STOLEN~ WEAPON2",
     R"([(REPLACE_CRE_ITEM (Tp_Cre_Item "sw1h01" (VALUE "1") (VALUE "n") (VALUE "0") "IDENTIFIED&STOLEN" "WEAPON2" )"
     R"(false true))])"},
    {404, TPP, "ADD_KNOWN_SPELL ~spwi101~ #0 ~wizard~", R"([(ADD_KNOWN_SPELL "spwi101" (VALUE "0") "wizard")])"},
    {405, TPP, "ADD_MEMORIZED_SPELL ~spwi101~ #0 ~wizard~",
     R"([(ADD_MEMORIZED_SPELL "spwi101" (VALUE "0") "wizard" (VALUE "1"))])"},
    {406, TPP, "ADD_MEMORIZED_SPELL ~spwi101~ #0 ~wizard~ (n + 1)",
     R"([(ADD_MEMORIZED_SPELL "spwi101" (VALUE "0") "wizard" (PLUS (VALUE "n") (VALUE "1")))])"},
};

// The loop asks for all 106 numbers from 301 to 406 in the set that check_goldens returns. Rows
// may share a number, as the three for 309 do, and each number needs at least one. When
// productions are added or moved, the row numbers and the bounds here have to follow.
TEST(TpGrammarPatches, EveryProductionGivesItsTree) {
  std::set<int> reached = check_goldens(goldens);
  // Goes on after a missing number, so that a single run lists all the gaps by production.
  for (int p = 301; p <= 406; ++p) EXPECT_TRUE(reached.count(p)) << p;
}

// The shorthand writes its offset once but yields one WRITE_ASCII for each text. The test proves
// that the patches hold the very same offset expression and not equal copies of it, which the
// dumps in the table cannot tell apart.
TEST(TpGrammarPatches, WriteAsciiListSharesItsOffset) {
  Output_capture quiet;
  // The offset is a sum, so it is more than a single word and the parser has to find where it
  // ends: o + 1 is the offset, and a, b and c are the three texts.
  Tp_Patch_list l = read_tpp("WRITE_ASCII_LIST o + 1 a b c");
  // Three texts must give three patches. The test stops here otherwise, as the list is indexed up
  // to l[2] below.
  ASSERT_EQ(l.size(), 3u);
  // Takes the written offset back out of the expanded one. Each patch carries PLUS(TIMES(index,
  // 8), offset), so the second operand b is the part from the script, while the first differs from
  // patch to patch. If the expansion swapped the operands, this helper would look at the wrong
  // side.
  const auto offset_of = [](const Ref<Tp_Patch>& p) {
    return p->as<Tp_Patch::WRITE_ASCII>().offset->as<Patch_Exp::PLUS>().b;
  };
  // Compares the handles and not the trees behind them. Together with the next check this ties all
  // three patches to one expression, since equality carries over from l[0] through l[1] to l[2].
  EXPECT_EQ(offset_of(l[0]), offset_of(l[1]));
  EXPECT_EQ(offset_of(l[1]), offset_of(l[2]));
  // Makes sure that the shared part is the full expression from the script, without the index
  // times eight that the expansion adds in front of it.
  EXPECT_EQ(tp_dump::dump(*offset_of(l[0])), R"((PLUS (VALUE "o") (VALUE "1")))");
}

// The words EVALUATE_REGEXP are accepted by REPLACE_TEXTUALLY as long as no size follows, as the
// first 327 row shows. With a size the text still fits the grammar, but the parse ends in a
// Failure that names the words. The 328 rows show the sized forms that are accepted: no matching
// word, EXACT_MATCH, or a word about case alone.
TEST(TpGrammarPatches, SizedReplacementRefusesARegularExpression) {
  auto r = refusal(TPP, "REPLACE_TEXTUALLY EVALUATE_REGEXP ~a~ ~b~ (4)");
  // The comparison is exact, so the blank between REGEXP and the closing quote is part of the
  // expected message. Trimming the message in the grammar would break this test.
  EXPECT_EQ(r.error, "Failure(\"cannot EVALUATE_REGEXP \")");
  // The message is looked for twice, since the console gets it in two forms. This one starts with
  // a tab, which the line checked next does not have in front of the message, so one line cannot
  // satisfy both searches.
  EXPECT_NE(r.console.find("\tFailure(\"cannot EVALUATE_REGEXP \")\n"), std::string::npos) << r.console;
  // The second form is the summary line of the parse, which names the file in brackets in front of
  // the message.
  EXPECT_NE(r.console.find("ERROR: parsing [test.tpp]: Failure(\"cannot EVALUATE_REGEXP \")\n"), std::string::npos)
      << r.console;
  // The refusal must depend neither on a word about case standing in front nor on the size being a
  // plain number: here the size is the variable n, whose value is not known while parsing.
  r = refusal(TPP, "REPLACE_TEXTUALLY CASE_SENSITIVE EVALUATE_REGEXP a b (n)");
  EXPECT_EQ(r.error, "Failure(\"cannot EVALUATE_REGEXP \")");
}

// WRITE_ASCII_LIST may expand to any number of patches, none included: the last 309 row has no
// texts and adds nothing to the list. It therefore belongs to the patch list and is not a patch by
// itself, so it cannot stand where the grammar wants exactly one.
TEST(TpGrammarPatches, ListShorthandIsNoSinglePatch) {
  // ELSE without BEGIN takes one patch, which WRITE_ASCII_LIST is not.
  auto r = refusal(TPP, "PATCH_IF c BEGIN END ELSE WRITE_ASCII_LIST 0 a");
  // The refusal comes from the grammar, so the error is the general parse error and not a Failure
  // with a message of its own, as in the test of the sized replacement.
  EXPECT_EQ(r.error, "Parsing.Parse_error");
  // The text of the report confirms that the parser found no reading at all, as opposed to a
  // reduction that threw.
  EXPECT_NE(r.console.find("\tGLR parse error\n"), std::string::npos) << r.console;
  // read_tpp is called directly from here on, without refusal to hand back the console text, so
  // the test sets up its own capture.
  Output_capture quiet;
  // The counterpart to the refusal: between BEGIN and END a patch list is allowed, so the same
  // words parse. The single text gets index 0, hence the offset 0 * 8 + 0, and the resulting
  // WRITE_ASCII sits in the ELSE list of the PATCH_IF.
  EXPECT_EQ(tp_dump::dump(read_tpp("PATCH_IF c BEGIN END ELSE BEGIN WRITE_ASCII_LIST 0 a END")),
            R"([(PATCH_IF (VALUE "c") [] [(WRITE_ASCII (PLUS (TIMES (VALUE "0") (VALUE "8")) (VALUE "0")) "a" true )"
            R"((some (VALUE "8")))])])");
}

}  // namespace
}  // namespace kemlu::tp_grammar
