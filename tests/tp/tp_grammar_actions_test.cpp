// Actions in the full script grammar: the tree of every action production,
// every combination of the COPY family's signs and glob words, the
// rewrites made while reading (compound assignment, the kit record, the
// ADD_PROJECTILE name, COPY_RANDOM's single group) and the one action
// that refuses what it reads.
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
using kemlu::testing::read_tpa;
using kemlu::testing::refusal;
using kemlu::testing::Tp_golden;

// Short name for the start symbol that reads a bare action list. Texts read with it need no BACKUP
// or AUTHOR before them, and each expected tree is a bracketed list, even for one action:
// CLEAR_MEMORY gives [CLEAR_MEMORY].
constexpr int TPA = START_FROM_TPA;

// Each row holds a production number, a start symbol, the script text and the expected dump of its
// tree. The dumps are raw strings, so a doubled backslash in them is two characters: the pattern
// \.itm in the text is dumped as \\.itm. Long dumps are split over adjacent literals that the
// compiler joins, and the space just before a piece's closing delimiter belongs to the tree text.
// Several rows may share one number, to show an empty list or a second spelling. An action
// production added to the grammar needs at least one row here.
const Tp_golden goldens[] = {
    // Control flow and loops.
    {82, TPA, "ACTION_BASH_FOR d ~x~ BEGIN CLEAR_MEMORY END",
     R"([(ACTION_BASH_FOR [(Str_Reg "d" none "x")] [CLEAR_MEMORY])])"},
    {83, TPA, "ACTION_FOR_EACH f IN a ~b c~ BEGIN PRINT ~%f%~ END",
     R"([(ACTION_FOR_EACH "f" ["a" "b c"] [(PRINT (LOCAL_STRING "%f%" "" "%f%" ""))])])"},
    {83, TPA, "ACTION_FOR_EACH EVAL ~%v%~ IN BEGIN END", R"([(ACTION_FOR_EACH (EVALUATE_BUFFER "%v%") [] [])])"},
    {84, TPA, "ACTION_PHP_EACH arr AS k => v BEGIN SILENT END", R"([(ACTION_PHP_EACH "arr" "k" "v" [SILENT])])"},
    {85, TPA, "CLEAR_MEMORY", "[CLEAR_MEMORY]"},
    {86, TPA, "CLEAR_IDS_MAP", "[CLEAR_IDS_MAP]"},
    {87, TPA, "ACTION_CLEAR_ARRAY $a(b)", R"([(ACTION_CLEAR_ARRAY (DOLLARS "a" ["b"] false true))])"},
    {170, TPA, "ACTION_IF x BEGIN SILENT END", R"([(ACTION_IF (VALUE "x") [SILENT] [])])"},
    {171, TPA, "ACTION_IF x THEN BEGIN SILENT END ELSE BEGIN VERBOSE CLEAR_MEMORY END",
     R"([(ACTION_IF (VALUE "x") [SILENT] [VERBOSE CLEAR_MEMORY])])"},
    {172, TPA, "ACTION_IF c BEGIN END ELSE ACTION_IF d BEGIN SILENT END",
     R"([(ACTION_IF (VALUE "c") [] [(ACTION_IF (VALUE "d") [SILENT] [])])])"},
    {172, TPA, "ACTION_IF c BEGIN END ELSE VERBOSE SILENT", R"([(ACTION_IF (VALUE "c") [] [VERBOSE]) SILENT])"},
    {132, TPA, "OUTER_WHILE x < 3 BEGIN OUTER_SET x += 1 END",
     R"([(OUTER_WHILE (LT (VALUE "x") (VALUE "3")) [(OUTER_SET "x" (PLUS (VALUE "x") (VALUE "1")))])])"},
    {114, TPA, "OUTER_FOR (i = 0; i < 3; ++i) BEGIN SILENT END",
     R"([(OUTER_FOR [(SET "i" (VALUE "0"))] (LT (VALUE "i") (VALUE "3")) )"
     R"([(SET "i" (PLUS (VALUE "i") (VALUE "1")))] [SILENT])])"},
    {114, TPA, "OUTER_FOR (;1;) BEGIN END", R"([(OUTER_FOR [] (VALUE "1") [] [])])"},

    // Variables and arrays.
    {117, TPA, "OUTER_SET x = 1 + 2", R"([(OUTER_SET "x" (PLUS (VALUE "1") (VALUE "2")))])"},
    {118, TPA, "OUTER_SET x += 2", R"([(OUTER_SET "x" (PLUS (VALUE "x") (VALUE "2")))])"},
    {119, TPA, "OUTER_SET x -= 2", R"([(OUTER_SET "x" (MINUS (VALUE "x") (VALUE "2")))])"},
    {120, TPA, "OUTER_SET x *= 2", R"([(OUTER_SET "x" (TIMES (VALUE "x") (VALUE "2")))])"},
    {121, TPA, "OUTER_SET x /= 2", R"([(OUTER_SET "x" (DIVIDE (VALUE "x") (VALUE "2")))])"},
    {122, TPA, "OUTER_SET x |= 4", R"([(OUTER_SET "x" (BOR (VALUE "x") (VALUE "4")))])"},
    {123, TPA, "OUTER_SET x &= 4", R"([(OUTER_SET "x" (BAND (VALUE "x") (VALUE "4")))])"},
    {124, TPA, "OUTER_SET x <<= 1", R"([(OUTER_SET "x" (BLSL (VALUE "x") (VALUE "1")))])"},
    {125, TPA, "OUTER_SET x >>= 1", R"([(OUTER_SET "x" (BLSR (VALUE "x") (VALUE "1")))])"},
    {126, TPA, "OUTER_SET x ^^= 1", R"([(OUTER_SET "x" (BXOR (VALUE "x") (VALUE "1")))])"},
    {118, TPA, "OUTER_SET $a(i) += y * 2",
     R"([(OUTER_SET (DOLLARS "a" ["i"] false true) )"
     R"((PLUS (VALUE (DOLLARS "a" ["i"] false true)) (TIMES (VALUE "y") (VALUE "2"))))])"},
    // ++x and x += 1 give the same tree.
    {127, TPA, "OUTER_SET ++ x", R"([(OUTER_SET "x" (PLUS (VALUE "x") (VALUE "1")))])"},
    {128, TPA, "OUTER_SET -- x", R"([(OUTER_SET "x" (MINUS (VALUE "x") (VALUE "1")))])"},
    {129, TPA, "OUTER_SPRINT v @3", R"([(OUTER_SPRINT "v" (DLG_STRING (TRANS_REF 3)))])"},
    {130, TPA, "OUTER_TEXT_SPRINT v ~%a%b~", R"([(OUTER_TEXT_SPRINT "v" "%a%b")])"},
    {133, TPA, "ACTION_READLN answer", R"([(ACTION_READLN "answer")])"},
    {163, TPA, "ACTION_DEFINE_ARRAY arr BEGIN a ~b~ END", R"([(ACTION_DEFINE_ARRAY "arr" ["a" "b"])])"},
    {131, TPA, "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a => b END",
     R"([(ACTION_DEFINE_ASSOCIATIVE_ARRAY "m" [("a" "b")])])"},
    {102, TPA, "GET_FILE_ARRAY arr dir ~*.itm~", R"([(GET_FILE_ARRAY "arr" "dir" "*.itm" false)])"},
    {103, TPA, "GET_DIRECTORY_ARRAY arr ~.~ ~^a~", R"([(GET_FILE_ARRAY "arr" "." "^a" true)])"},

    // Copying and patching files.
    {88, TPA, "COPY ~a.itm~ ~override~ ~b.itm~ ~override/c.itm~ WRITE_BYTE 0 1 IF ~x~ BUT_ONLY",
     R"([(COPY (Tp_Copy false false false [("a.itm" "override") ("b.itm" "override/c.itm")] )"
     R"([(WRITE_BYTE (VALUE "0") (VALUE "1"))] [(IF "x") BUT_ONLY_IF_IT_CHANGES] true false false))])"},
    {92, TPA, "COPY_EXISTING a.itm override SAY 8 @1",
     R"([(COPY (Tp_Copy true false false [("a.itm" "override")] [(SAY (VALUE "8") (TRANS_REF 1))] [] )"
     R"(true false false))])"},
    {93, TPA, R"(COPY_EXISTING_REGEXP ~^sw.*\.itm$~ override UNLESS y)",
     R"([(COPY (Tp_Copy true true false [("^sw.*\\.itm$" "override")] [] [(UNLESS "y")] true false false))])"},
    {91, TPA, "COPY_LARGE GLOB a b c d", R"([(COPY_LARGE (Tp_Copy_Large true [("a" "b") ("c" "d")] true))])"},
    {90, TPA, "COPY_ALL_GAM_FILES SAY 0 #1 BUT_ONLY",
     R"([(COPY_ALL_GAM_FILES [(SAY (VALUE "0") (STRING_REF 1))] [BUT_ONLY_IF_IT_CHANGES])])"},
    {94, TPA, "COPY_RANDOM (a b) (c d) SET x = 1 UNLESS y",
     R"([(COPY_RANDOM [["a" "b"] ["c" "d"]] [(SET "x" (VALUE "1"))] [(UNLESS "y")])])"},
    {95, TPA, "COPY_RANDOM ~a~ ~b~ ~c~", R"([(COPY_RANDOM [["a" "b" "c"]] [] [])])"},
    {95, TPA, "COPY_RANDOM", R"([(COPY_RANDOM [[]] [] [])])"},
    {89, TPA, "MOVE ~a~ ~b~ c d", R"([(MOVE [("a" "b") ("c" "d")])])"},
    {101, TPA, "<<<<<<<< .../mymod/a.txt\nhello\n>>>>>>>>",
     R"([(INLINED_FILE ".../mymod/a.txt" "hello\n")])"},
    {115, TPA, "OUTER_PATCH ~abc~ BEGIN WRITE_BYTE 0 65 END",
     R"([(OUTER_PATCH "abc" [(WRITE_BYTE (VALUE "0") (VALUE "65"))])])"},
    {115, TPA, "OUTER_INNER_PATCH ~~ BEGIN END", R"([(OUTER_PATCH "" [])])"},
    {116, TPA, "OUTER_PATCH_SAVE v ~abc~ BEGIN DELETE_BYTES 0 1 END",
     R"([(OUTER_PATCH_SAVE "v" "abc" [(DELETE_BYTES (VALUE "0") (VALUE "1"))])])"},

    // Macros, functions and included files.
    {104, TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET i = 1 SILENT END",
     R"([(DEFINE_ACTION_MACRO "m" [(LOCAL_SET "i" (VALUE "1"))] [SILENT])])"},
    {104, TPA, "DEFINE_MACRO_ACTION m BEGIN END", R"([(DEFINE_ACTION_MACRO "m" [] [])])"},
    {105, TPA, "DEFINE_PATCH_MACRO m BEGIN LOCAL_SET i = 1 SET j = i END",
     R"([(DEFINE_PATCH_MACRO "m" [(LOCAL_SET "i" (VALUE "1"))] [(SET "j" (VALUE "i"))])])"},
    {106, TPA, "DEFINE_PATCH_FUNCTION f INT_VAR a = 1 STR_VAR s = x RET r BEGIN SET r = a END",
     R"([(DEFINE_PATCH_FUNCTION "f" [("a" (VALUE "1"))] [("s" "x")] ["r"] [(SET "r" (VALUE "a"))])])"},
    {106, TPA, "DEFINE_FUNCTION_PATCH f BEGIN END", R"([(DEFINE_PATCH_FUNCTION "f" [] [] [] [])])"},
    {107, TPA, "DEFINE_ACTION_FUNCTION f STR_VAR s = ~~ BEGIN CLEAR_MEMORY END",
     R"([(DEFINE_ACTION_FUNCTION "f" [] [("s" "")] [] [CLEAR_MEMORY])])"},
    {108, TPA, "LAUNCH_ACTION_MACRO m LAM n", R"([(LAUNCH_ACTION_MACRO "m") (LAUNCH_ACTION_MACRO "n")])"},
    {109, TPA, "LAUNCH_ACTION_FUNCTION f INT_VAR a = 1 STR_VAR s = x RET r = s END",
     R"([(LAUNCH_ACTION_FUNCTION "f" [("a" (VALUE "1"))] [("s" "x")] [("r" "s")])])"},
    {110, TPA, "INCLUDE a.tpa ~b.tph~ ACTION_INCLUDE c", R"([(INCLUDE ["a.tpa" "b.tph"]) (INCLUDE ["c"])])"},
    {111, TPA, "REINCLUDE a.tpa ACTION_REINCLUDE b", R"([(REINCLUDE ["a.tpa"]) (REINCLUDE ["b"])])"},
    {112, TPA, "LOAD_TRA x.tra ~y.tra~", R"([(LOAD_TRA ["x.tra" "y.tra"])])"},
    {113, TPA, "MKDIR a ~b/c~", R"([(MKDIR ["a" "b/c"])])"},

    // Compiling dialogue and scripts.
    {97, TPA, "COMPILE EVAL a.d b.baf SET x = 1 USING t.tra",
     R"([(COMPILE true ["a.d" "b.baf"] [(SET "x" (VALUE "1"))] ["t.tra"])])"},
    {142, TPA, "EXTEND_TOP ~a.bcs~ ~b.baf~", R"([(EXTEND_TOP false "a.bcs" "b.baf" [] [])])"},
    {143, TPA, "EXTEND_BOTTOM a.bcs b.baf EVALUATE_BUFFER USING t.tra",
     R"([(EXTEND_BOTTOM false "a.bcs" "b.baf" [EVALUATE_BUFFER] ["t.tra"])])"},
    {144, TPA, "EXTEND_TOP_REGEXP ~ar.*~ b.baf", R"([(EXTEND_TOP true "ar.*" "b.baf" [] [])])"},
    {145, TPA, "EXTEND_BOTTOM_REGEXP ~ar.*~ b.baf USING t.tra", R"([(EXTEND_BOTTOM true "ar.*" "b.baf" [] ["t.tra"])])"},

    // Game tables, resources and archives.
    {136, TPA, "APPEND ~a.2da~ ~row~", R"([(APPEND "a.2da" "row" [] true false)])"},
    {137, TPA, "APPEND_OUTER ~a.txt~ ~row~ IF x", R"([(APPEND "a.txt" "row" [(IF "x")] false false)])"},
    {138, TPA, "APPEND ~a.2da~ ~row~ KEEP_CRLF", R"([(APPEND "a.2da" "row" [] true true)])"},
    {139, TPA, "APPEND_OUTER ~a.txt~ ~row~ UNLESS y KEEP_CRLF",
     R"([(APPEND "a.txt" "row" [(UNLESS "y")] false true)])"},
    {140, TPA, "APPEND_COL f ~t~", R"([(APPEND_COL "f" "t" (VALUE "0") [])])"},
    {141, TPA, "APPEND_COL f ~t~ 2 IF x", R"([(APPEND_COL "f" "t" (VALUE "2") [(IF "x")])])"},
    {150, TPA, "ADD_MUSIC ~m~ ~m.mus~", R"([(ADD_MUSIC "m" "m.mus")])"},
    {151, TPA, "ADD_SPELL ~s.spl~ 2 3 ~WIZARD_X~ SAY 8 @1 IF ~x~",
     R"([(ADD_SPELL "s.spl" (VALUE "2") (VALUE "3") "WIZARD_X" [(SAY (VALUE "8") (TRANS_REF 1))] [(IF "x")])])"},
    {152, TPA, "ADD_PROJECTILE ~proj/FIREBALL.PRO~", R"([(ADD_PROJECTILE "proj/FIREBALL.PRO" "FIREBALL")])"},
    {153, TPA, "ADD_PROJECTILE ~a.pro~ ~MY_NAME~", R"([(ADD_PROJECTILE "a.pro" "MY_NAME")])"},
    {167, TPA,
     "ADD_KIT ~name~ ~clasweap~ ~weapprof~ ~abclasrq~ ~abclsmod~ ~abdcdsrq~ ~abdcscrq~ ~alignmnt~ ~dualclas~ "
     "~clab~ ~kittable~ ~unusable~ ~luabbr~ ~ $ 12 $ ~ SAY @1 SAY @2 SAY ~help~",
     R"([(ADD_KIT (Tp_Kit "name" "clasweap" "weapprof" "abclasrq" "abclsmod" "abdcdsrq" "abdcscrq" )"
     R"("dualclas" "alignmnt" "clab" "kittable" (TRANS_REF 1) (TRANS_REF 2) )"
     R"((LOCAL_STRING "help" "" "help" "") "unusable" ["" "12" ""] "luabbr"))])"},
    {166, TPA, "COPY_KIT ~old~ ~new~ (~CLASWEAP~ ~x~ ~KITTABLE~ ~y~)",
     R"([(COPY_KIT "old" "new" [("CLASWEAP" "x") ("KITTABLE" "y")])])"},
    {166, TPA, "COPY_KIT old new ()", R"([(COPY_KIT "old" "new" [])])"},
    {100, TPA, "BIFF mybif BEGIN override ~x~ END MAKE_BIFF b2 BEGIN END",
     R"([(BIFF "mybif" [(Str_Reg "override" none "x")]) (BIFF "b2" [])])"},

    // String tables.
    {155, TPA, "STRING_SET a @1", R"([(STRING_SET [("a" (TRANS_REF 1))] none)])"},
    {156, TPA, "STRING_SET a @1 USING x.tra", R"([(STRING_SET [("a" (TRANS_REF 1))] (some "x.tra"))])"},
    {157, TPA, "STRING_SET_EVALUATE 1 #2", R"([(STRING_SET_EVALUATE [((VALUE "1") (STRING_REF 2))] none)])"},
    {158, TPA, "STRING_SET_EVALUATE 1 #2 USING ~x.tra~",
     R"([(STRING_SET_EVALUATE [((VALUE "1") (STRING_REF 2))] (some "x.tra"))])"},
    {159, TPA, "STRING_SET_RANGE #1 (n + 5) USING t.tra",
     R"([(STRING_SET_RANGE (VALUE "1") (PLUS (VALUE "n") (VALUE "5")) "t.tra")])"},
    {160, TPA, "ALTER_TLK BEGIN REPLACE_TEXTUALLY a b END",
     R"([(ALTER_TLK [(REPLACE_TEXTUALLY none none "a" "b" none)])])"},
    {161, TPA, "ALTER_TLK_RANGE 1 5 BEGIN END", R"([(ALTER_TLK_RANGE (VALUE "1") (VALUE "5") [])])"},
    {162, TPA, "ALTER_TLK_LIST BEGIN 1 2 END BEGIN PATCH_SILENT END",
     R"([(ALTER_TLK_LIST [(VALUE "1") (VALUE "2")] [PATCH_SILENT])])"},

    // Commands, messages and checks.
    {98, TPA, "AT_NOW ~cmd~ EXACT", R"([(AT_NOW "cmd" true)])"},
    {99, TPA, "AT_INTERACTIVE_NOW ~cmd~", R"([(AT_INTERACTIVE_NOW "cmd" false)])"},
    {146, TPA, "AT_EXIT ~cmd~", R"([(AT_EXIT "cmd" false)])"},
    {147, TPA, "AT_INTERACTIVE_EXIT ~cmd~ EXACT", R"([(AT_INTERACTIVE_EXIT "cmd" true)])"},
    {148, TPA, "AT_UNINSTALL ~cmd~", R"([(AT_UNINSTALL "cmd" false)])"},
    {149, TPA, "AT_INTERACTIVE_UNINSTALL ~cmd~ EXACT", R"([(AT_INTERACTIVE_UNINSTALL "cmd" true)])"},
    {169, TPA, "PRINT @1", "[(PRINT (TRANS_REF 1))]"},
    {168, TPA, "FAIL ~no~", R"([(FAIL (LOCAL_STRING "no" "" "no" ""))])"},
    {154, TPA, "SILENT", "[SILENT]"},
    {165, TPA, "VERBOSE", "[VERBOSE]"},
    {134, TPA, "REQUIRE_FILE ~a.txt~ @1", R"([(REQUIRE_FILE "a.txt" (TRANS_REF 1))])"},
    {135, TPA, "FORBID_FILE ~a.txt~ #2", R"([(FORBID_FILE "a.txt" (STRING_REF 2))])"},
    {164, TPA, "UNINSTALL ~m.tp2~ 3", R"([(UNINSTALL "m.tp2" (VALUE "3"))])"},
    {96, TPA, "RANDOM_SEED 42", R"([(RANDOM_SEED (VALUE "42"))])"},
};

// Some rows pin down spellings that meet in one tree: MAKE_BIFF gives BIFF, DEFINE_MACRO_ACTION
// gives DEFINE_ACTION_MACRO, and GET_DIRECTORY_ARRAY gives GET_FILE_ARRAY with a closing true.
// Others pin down defaults, such as the VALUE "0" that APPEND_COL gets when no number is written.
// For APPEND, the OUTER form clears the first closing flag and KEEP_CRLF sets the second. A dump
// need not follow the order of the text: ADD_KIT is written with alignmnt before dualclas and
// dumped with dualclas first.
TEST(TpGrammarActions, EveryProductionGivesItsTree) {
  // The trees are checked inside check_goldens; what comes back is the set of production numbers,
  // kept for the coverage loop. Numbers that several rows share, such as 83 or 172, count once.
  std::set<int> reached = check_goldens(goldens);
  // Both ends belong to the block of action productions, so the loop is inclusive. EXPECT rather
  // than ASSERT lets one run list every gap, and the streamed number names the production that was
  // not reached. If the grammar is renumbered, these bounds and the first column of the table have
  // to move together.
  for (int p = 82; p <= 172; ++p) EXPECT_TRUE(reached.count(p)) << p;
}

// The COPY family's record for each sign and glob word: "+" means no
// backup, "-" an in-memory result; GLOB alone sets copy_glob; nothing
// written defers.
const Tp_golden copies[] = {
    {88, TPA, "COPY a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))])"},
    {88, TPA, "COPY GLOB a b", R"([(COPY (Tp_Copy false false true [("a" "b")] [] [] true false false))])"},
    {88, TPA, "COPY NOGLOB a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false false))])"},
    {88, TPA, "COPY + a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] false false false))])"},
    {88, TPA, "COPY + GLOB a b", R"([(COPY (Tp_Copy false false true [("a" "b")] [] [] false false false))])"},
    {88, TPA, "COPY + NOGLOB a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] false false false))])"},
    {88, TPA, "COPY - a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false true))])"},
    {88, TPA, "COPY - GLOB a b", R"([(COPY (Tp_Copy false false true [("a" "b")] [] [] true false true))])"},
    {88, TPA, "COPY - NOGLOB a b", R"([(COPY (Tp_Copy false false false [("a" "b")] [] [] true false true))])"},
    {92, TPA, "COPY_EXISTING a b", R"([(COPY (Tp_Copy true false false [("a" "b")] [] [] true false false))])"},
    {92, TPA, "COPY_EXISTING + a b", R"([(COPY (Tp_Copy true false false [("a" "b")] [] [] false false false))])"},
    {92, TPA, "COPY_EXISTING - a b", R"([(COPY (Tp_Copy true false false [("a" "b")] [] [] true false true))])"},
    {93, TPA, "COPY_EXISTING_REGEXP a b", R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] true false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP GLOB a b",
     R"([(COPY (Tp_Copy true true true [("a" "b")] [] [] true false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP NOGLOB a b",
     R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] true false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP + a b",
     R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] false false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP + GLOB a b",
     R"([(COPY (Tp_Copy true true true [("a" "b")] [] [] false false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP + NOGLOB a b",
     R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] false false false))])"},
    {93, TPA, "COPY_EXISTING_REGEXP - a b",
     R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] true false true))])"},
    {93, TPA, "COPY_EXISTING_REGEXP - GLOB a b",
     R"([(COPY (Tp_Copy true true true [("a" "b")] [] [] true false true))])"},
    {93, TPA, "COPY_EXISTING_REGEXP - NOGLOB a b",
     R"([(COPY (Tp_Copy true true false [("a" "b")] [] [] true false true))])"},
    {91, TPA, "COPY_LARGE a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] true))])"},
    {91, TPA, "COPY_LARGE GLOB a b", R"([(COPY_LARGE (Tp_Copy_Large true [("a" "b")] true))])"},
    {91, TPA, "COPY_LARGE NOGLOB a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] true))])"},
    {91, TPA, "COPY_LARGE + a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] false))])"},
    {91, TPA, "COPY_LARGE + GLOB a b", R"([(COPY_LARGE (Tp_Copy_Large true [("a" "b")] false))])"},
    {91, TPA, "COPY_LARGE + NOGLOB a b", R"([(COPY_LARGE (Tp_Copy_Large false [("a" "b")] false))])"},
};

// The table holds nine rows each for COPY and COPY_EXISTING_REGEXP (no sign, + or -, times no
// word, GLOB or NOGLOB), three for COPY_EXISTING, which varies only the sign, and six for
// COPY_LARGE, with no sign or +. In a Tp_Copy dump three flags stand before the lists and three
// after. COPY - GLOB a b gives false false true, then true false true: glob on, backup kept,
// result in memory. NOGLOB gives the same record as writing no word. The returned set is dropped
// because the test above already checks coverage.
TEST(TpGrammarActions, EveryCopySignAndGlobWord) { check_goldens(copies); }

// COPY_EXISTING is the one member of the family whose rows in the table above carry no glob word.
// This test shows that the gap is in the grammar and not in the table. An unquoted word can
// normally serve as a file name, as a and b do here, so without the keyword rule GLOB would be
// read as the first name of a pair.
TEST(TpGrammarActions, CopyExistingHasNoGlobWord) {
  // GLOB is a keyword, not a name, so COPY_EXISTING refuses it.
  auto r = refusal(TPA, "COPY_EXISTING GLOB a b");
  // The error is the exception in printed form. It only tells that parsing failed, so the next
  // check looks at the console for the kind of failure.
  EXPECT_EQ(r.error, "Parsing.Parse_error");
  // The leading tab and the final newline make this match the whole message line of the report,
  // not a piece of some longer line. The console text is streamed so that a mismatch shows what
  // was printed instead.
  EXPECT_NE(r.console.find("\tGLR parse error\n"), std::string::npos) << r.console;
}

TEST(TpGrammarActions, ProjectileNames) {
  struct {
    // The path as it stands between the tildes. The action must keep it unchanged, directories and
    // extension included.
    const char* file;
    // The expected derived name. It may be empty, which is an accepted result and not a refusal.
    const char* name;
  } cases[] = {
      {"mymod/fire.pro", "fire"}, {"a.b.pro", "a.b"},  {R"(a\b:c.pro)", "c"}, {"FIRE.PRO", "FIRE"},
      {"dir/.pro", ""},           {"x.y/z.pro", "z"},
      // An empty base name stands for ".".
      {"dir/", ""},
  };
  for (const auto& c : cases) {
    // Adds the path to the failure messages, since all cases share the same assertions.
    SCOPED_TRACE(c.file);
    Output_capture quiet;
    // The path is pasted between tildes, where a backslash or a colon is plain text and needs no
    // escape. A case that itself contained a tilde would end the string early and test something
    // else.
    auto actions = read_tpa(std::string("ADD_PROJECTILE ~") + c.file + "~");
    // ASSERT stops the test here when the count is wrong, because indexing an empty list below
    // would be undefined.
    ASSERT_EQ(actions.size(), 1u);
    // The reference points into the node that the list holds, so the list has to outlive it; both
    // end with this pass of the loop.
    const auto& p = actions[0]->as<Tp_Action::ADD_PROJECTILE>();
    EXPECT_EQ(p.file, c.file);
    EXPECT_EQ(p.ids_name, c.name);
  }
  // A base name without "." has no name to give: the parse fails.
  for (const char* file : {"mymod/fire", "x.y/z", "fire"}) {
    SCOPED_TRACE(file);
    auto r = refusal(TPA, std::string("ADD_PROJECTILE ~") + file + "~");
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test. The rest of the text is left open here.
    EXPECT_EQ(r.error.rfind("Invalid_argument(", 0), 0u) << r.error;
    // The refusal has to name the path that was written, so that a mod author can find it.
    EXPECT_NE(r.error.find(file), std::string::npos) << r.error;
    // The same error must also reach the console, under the file name test.tpa that goes with this
    // start symbol.
    EXPECT_NE(r.console.find("ERROR: parsing [test.tpa]: Invalid_argument("), std::string::npos) << r.console;
  }
}

// The kit's word list is split at spaces and tabs. Runs of them count as one separator, and those
// at either end add no empty words, so ~   ~ gives an empty list and not a list with one empty
// word. A word that is exactly $ becomes an empty string, the way to write an empty entry: ~ $ 12
// $ ~ gives "", "12", "". The rule looks at the whole word, so $$ and $x stay as they are.
TEST(TpGrammarActions, KitWords) {
  struct {
    // The argument with its tildes, pasted into the action as it is.
    const char* words;
    Texts list;
  } cases[] = {
      {"~ $ 12 $ ~", {"", "12", ""}},
      {"~~", {}},
      {"~   ~", {}},
      {"~1\t2  3~", {"1", "2", "3"}},
      {"~$$ $x~", {"$$", "$x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    Output_capture quiet;
    // The letters a to m fill the thirteen arguments that come before the word list, and the three
    // SAY strings close the action. Leaving out a letter would shift the word list into another
    // argument.
    auto actions = read_tpa(std::string("ADD_KIT a b c d e f g h i j k l m ") + c.words + " SAY #1 SAY #2 SAY #3");
    ASSERT_EQ(actions.size(), 1u);
    // Compares the whole list, so both the number of words and their order count, including the
    // empty ones.
    EXPECT_EQ(actions[0]->as<Tp_Action::ADD_KIT>().kit.kit_25stweap, c.list);
  }
}

// A compound assignment is rewritten into a plain OUTER_SET whose value uses the target as its
// left operand: n += 1 is read as n = n + 1. Here the target is an EVAL expression instead of a
// plain name, which shows that the form carried over is the unevaluated one. The variable in %n%
// is not looked up while reading.
TEST(TpGrammarActions, CompoundAssignmentSharesTheVariable) {
  Output_capture quiet;
  auto actions = read_tpa("OUTER_SET EVAL ~%n%~ += 1");
  // at(0) throws on an empty list, so no size check is needed first.
  const auto& set = actions.at(0)->as<Tp_Action::OUTER_SET>();
  const auto& plus = set.value->as<Patch_Exp::PLUS>();
  // The left operand must equal the assignment's own target. If the two differed, the action would
  // read one variable and write another.
  EXPECT_EQ(plus.a->as<Patch_Exp::VALUE>().s, set.variable);
  // The equality above would also hold if both sides had lost the EVAL wrapper, so the dump checks
  // that EVALUATE_BUFFER is still there and that 1 is the right operand.
  EXPECT_EQ(tp_dump::dump(*set.value), R"((PLUS (VALUE (EVALUATE_BUFFER "%n%")) (VALUE "1")))");
}

}  // namespace
}  // namespace kemlu::tp_grammar
