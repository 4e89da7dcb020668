// The legacy script grammar against the full one: a table of snippets,
// each read by both grammars, with which of them accepts it and whether
// their trees differ (only where the legacy grammar is meant to build
// another tree); the early end of libraries, the places where the legacy
// grammar takes the next token without looking further, and the effects
// its reductions have.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "compile/dc_hooks.h"
#include "base/parsing.h"
#include "support/test_support.h"
#include "tp/tlexer.h"
#include "tp/tp_dump.h"
#include "tp/tp_grammar.h"
#include "tp/tp_legacy_grammar.tab.hpp"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Output_capture;

// Runs small script texts through two parsers and compares the outcomes. legacy() and full() each
// parse one text inside attempt(), which turns a result or an exception into an Attempt, so a
// refusal is data that a test can examine. The table functions build Rows of expectations, and the
// differential test judges each Row by its two Attempts; the later tests call legacy() alone to
// look at stop positions, error texts and side effects. Parsing goes through process-wide state
// (dc::parse_hooks and util_state), so tests that change or observe it have to put it back
// themselves.
enum class File { TP2, TPA, TPP };

// One grammar's reading of a text: the tree's dump or the failure.
struct Attempt {
  // Stays false until the reading has returned normally, so tree and stopped mean something only
  // when this is true.
  bool ok = false;
  std::string tree;
  std::string error;
  // Filled by legacy() alone. It is empty when the legacy parser reached the end of its text, and
  // in each Attempt that full() returns.
  std::optional<tp_legacy_grammar::Early_end> stopped;
};

// The name goes to the parser with the text and labels the row in failure messages. The nested
// conditional treats whatever is neither TP2 nor TPA as TPP, so a new enumerator needs its own
// branch here as well as in the two switches below.
const char* file_name(File f) { return f == File::TP2 ? "snippet.tp2" : f == File::TPA ? "snippet.tpa" : "snippet.tpp"; }

// Runs one reading and never lets its exception escape. The callback receives the Attempt by
// reference and fills in the tree, while success is recorded here and not by the callback, so a
// new reading function need not set ok itself.
template <class F>
Attempt attempt(F&& read) {
  Attempt a;
  // Declared outside the try block so that it is still in place while the failure text is made in
  // the handler, and ends only when the function returns.
  Output_capture quiet;
  try {
    read(a);
    // Comes after the call on purpose: a throw skips it. A callback that stored a tree and threw
    // afterwards would still count as a refusal.
    a.ok = true;
  } catch (...) {
    // The handler takes exceptions of whatever type, including ones not derived from
    // std::exception, which is why the text is made from current_exception() and not from what().
    // The lexer test below compares this text word for word.
    a.error = exn_text(std::current_exception());
  }
  return a;
}

// Parses with the legacy entry point that fits the file kind. These entry points return a small
// result with the tree in value and the early stop in stopped, unlike the full grammar's, which
// return the tree itself. Both parts are copied into the Attempt before the result goes out of
// scope at the end of its case.
Attempt legacy(File f, const std::string& text) {
  auto source = parse_source::text(file_name(f), text);
  return attempt([&](Attempt& a) {
    switch (f) {
      case File::TP2: {
        auto r = parsing::parse_file(false, source, "Parsing TP2 files", tp_legacy_grammar::tp_file);
        // A TP2 result is held through a reference type and has to be dereferenced for the dump;
        // the two library kinds below pass their value directly.
        a.tree = tp_dump::dump(*r.value);
        // Copied for TP2 as well, although a TP2 text with a stray END at its end is refused and
        // not cut short, as the early-end test checks.
        a.stopped = r.stopped;
        break;
      }
      case File::TPA: {
        auto r = parsing::parse_file(false, source, "Parsing TPA files", tp_legacy_grammar::tph_file);
        a.tree = tp_dump::dump(r.value);
        a.stopped = r.stopped;
        break;
      }
      case File::TPP: {
        auto r = parsing::parse_file(false, source, "Parsing TPP files", tp_legacy_grammar::tpp_file);
        a.tree = tp_dump::dump(r.value);
        a.stopped = r.stopped;
        break;
      }
    }
  });
}

// The full grammar's tree; a TP2 file's flag list is shown without the
// NO_IF_EVAL_BUG entry that the full grammar puts first in every file
// (checked here), so that the trees compare on what the file writes.
Attempt full(File f, const std::string& text) {
  auto source = parse_source::text(file_name(f), text);
  return attempt([&](Attempt& a) {
    switch (f) {
      case File::TP2: {
        // Dereferencing into a local Tp_File makes a copy whose flag list can be edited below
        // without touching the parser's own object.
        Tp_File file = *parsing::parse_file(false, source, "Parsing TP2 files", tp_grammar::tp_file);
        // The empty test must come first, because the second half reads element 0. Throwing from
        // inside the callback makes attempt() report a refusal, so a full grammar that stopped
        // adding the entry would show up as "full refuses it" with this message on the TP2 rows
        // meant to be accepted.
        if (file.tp_flags.empty() || !file.tp_flags[0]->is<Tp_Flag::NO_IF_EVAL_BUG>())
          throw Failure("the full grammar's flag list does not begin with NO_IF_EVAL_BUG");
        // Removes one entry only. A text that writes NO_IF_EVAL_BUG itself has two at this point
        // and keeps its own, which is what the legacy tree is then compared with.
        file.tp_flags.erase(file.tp_flags.begin());
        a.tree = tp_dump::dump(file);
        break;
      }
      case File::TPA:
        a.tree = tp_dump::dump(parsing::parse_file(false, source, "Parsing TPA files", tp_grammar::tpa_file));
        break;
      case File::TPP:
        a.tree = tp_dump::dump(parsing::parse_file(false, source, "Parsing TPP files", tp_grammar::tpp_file));
        break;
    }
  });
}

// One snippet of the table: which grammar accepts it, and the legacy tree
// when it is meant to differ from the full grammar's (or when only the
// legacy grammar accepts it).
struct Row {
  File file;
  // Complete input for one parse. A TP2 text has to begin with tp2_head, while the library kinds
  // can be empty.
  std::string text;
  // Expected outcome, not a filter: the row fails if the legacy grammar accepts where this is
  // false just as it does when it refuses where this is true.
  bool legacy_accepts;
  bool full_accepts;
  // What is checked depends on this. When it is empty and both grammars accept, the two trees must
  // be equal; when it is set, the legacy dump must match it character for character, and if the
  // full grammar accepts too, its tree must be different. When it is empty and only the legacy
  // grammar accepts, no tree is checked, so such a row should give one.
  std::string legacy_tree = "";  // "" where the trees agree
};

const std::string tp2_head = "BACKUP ~backup~ AUTHOR ~me~\n";

// Texts both grammars accept with the same tree: every construct the
// legacy grammar shares with the full one.
std::vector<Row> shared_rows() {
  // Leaves legacy_tree at its default, which is what makes the harness demand equal trees for
  // these rows.
  auto both = [](File f, std::string text) { return Row{f, std::move(text), true, true}; };
  const File A = File::TPA, P = File::TPP, T = File::TP2;
  // Rows here may string many constructs together, because all of them must be accepted and one
  // refusal fails the whole row. A construct known to only one grammar cannot be added to such a
  // row; it belongs in one of the tables below.
  return {
      // The TP2 frame, flags, languages and components.
      both(T, tp2_head),
      both(T, tp2_head + "AUTO_TRA ~%s/auto~ NO_IF_EVAL_BUG MENU_STYLE ~0~ ASK_EVERY_COMPONENT ALLOW_MISSING a.itm B.ITM "
                         "SCRIPT_STYLE iwd2"),
      both(T, tp2_head + "ALWAYS PRINT ~x~ END DEFINE_ACTION_MACRO m BEGIN LOCAL_SET a = 1 LOCAL_SPRINT b ~x~ "
                         "LOCAL_TEXT_SPRINT c d PRINT ~y~ END DEFINE_PATCH_MACRO p BEGIN WRITE_BYTE 0 1 END"),
      both(T, tp2_head + "LANGUAGE ~English~ english ~english/setup.tra~ ~english\\x.tra~ LANGUAGE ~Francais~ french"),
      both(T, tp2_head + "BEGIN @1 SUBCOMPONENT @2 FORCED_SUBCOMPONENT ~g~ (1) NO_LOG_RECORD DEPRECATED ~d~ DESIGNATED 10 "
                         "REQUIRE_COMPONENT ~x.tp2~ 3 ~m~ INSTALL_BY_DEFAULT FORBID_COMPONENT x.tp2 4 @5 "
                         "REQUIRE_PREDICATE GAME_IS ~bg2~ ~m~ GROUP ~g~ SUBCOMPONENT #3 x > 2 COPY ~a~ ~b~\n"
                         "BEGIN ~two~ ~deux~ [snd] FORCED_SUBCOMPONENT ~g~ PRINT ~x~ BEGIN !7 ~seven~ PRINT ~y~"),
      // String entries.
      both(A, "PRINT ~a~ ^ ~b~ ^ ~c~ PRINT ~a~ [s1] ~b~ [s2] PRINT #5 PRINT @6"),
      // Actions.
      both(A, "ACTION_BASH_FOR ~dir~ EXACT_MATCH ~.*~ ~d2~ EVALUATE_REGEXP ~x~ ~d3~ ~y~ BEGIN PRINT ~a~ END"),
      both(A, "ACTION_FOR_EACH x IN a b c BEGIN PRINT ~%x%~ END ACTION_PHP_EACH arr AS k => v BEGIN END"),
      both(A, "CLEAR_MEMORY CLEAR_IDS_MAP SILENT VERBOSE"),
      both(A, "COPY + GLOB ~a~ ~b~ ~c~ ~d~ WRITE_BYTE 0 1 IF ~x~ UNLESS ~y~ IF_SIZE_IS 10 IF_EVAL 1 BUT_ONLY_IF_IT_CHANGES"),
      both(A, "COPY - ~a~ ~b~ COPY ~a~ ~b~"),
      both(A, "COPY_ALL_GAM_FILES WRITE_BYTE 0 1 BUT_ONLY_IF_IT_CHANGES COPY_LARGE + GLOB ~a~ ~b~ COPY_LARGE ~a~ ~b~"),
      both(A, "COPY_EXISTING ~a.itm~ ~override~ WRITE_LONG 0 1 COPY_EXISTING_REGEXP - GLOB ~.*\\.itm~ ~override~"),
      both(A, "COPY_RANDOM (a b) (c) COPY_RANDOM a b"),
      both(A, "RANDOM_SEED 5 COMPILE EVALUATE_BUFFER ~a.d~ ~b.d~ USING ~x.tra~ COMPILE ~c.baf~"),
      both(A, "AT_NOW ~a~ AT_INTERACTIVE_NOW ~b~ AT_EXIT ~c~ AT_INTERACTIVE_EXIT ~d~ AT_UNINSTALL ~e~ "
              "AT_INTERACTIVE_UNINSTALL ~f~"),
      both(A, "MAKE_BIFF ~mybiff~ BEGIN ~override~ ~.*\\.itm~ END"),
      both(A, "<<<<<<<< inl.txt\nhello\n>>>>>>>>\nPRINT ~x~"),
      both(A, "DEFINE_ACTION_MACRO m BEGIN PRINT ~x~ END DEFINE_MACRO_PATCH p BEGIN END LAUNCH_ACTION_MACRO m "
              "LAUNCH_MACRO_ACTION m"),
      both(A, "INCLUDE a.tpa b.tpa REINCLUDE c.tpa LOAD_TRA d.tra MKDIR e f"),
      both(A, "OUTER_FOR (i = 0; i < 3; i += 1) BEGIN PRINT ~x~ END"),
      both(A, "OUTER_PATCH ~text~ BEGIN WRITE_BYTE 0 1 END OUTER_PATCH_SAVE v ~text~ BEGIN END"),
      both(A, "OUTER_SET x = 1 OUTER_SPRINT y ~t~ OUTER_SPRINT z EVALUATE_BUFFER ~%y%~ OUTER_SPRINT w $a(b) "
              "OUTER_TEXT_SPRINT w ~q~"),
      both(A, "OUTER_SET EVALUATE_BUFFER ~%a%~ = $arr(~x~ y) OUTER_SET $a(b c) = 1"),
      both(A, "OUTER_WHILE x < 3 BEGIN OUTER_SET x = x + 1 END ACTION_READLN v"),
      both(A, "REQUIRE_FILE ~f~ ~m~ FORBID_FILE ~f~ @3"),
      both(A, "APPEND ~a.2da~ ~line~ IF ~x~ APPEND_OUTER ~b~ ~l~ APPEND_COL ~c~ ~t~ UNLESS ~y~ APPEND_COL f t 3"),
      both(A, "EXTEND_TOP ~a.bcs~ ~b.baf~ REPLACE ~x~ ~y~ USING ~t.tra~ EXTEND_BOTTOM ~a~ ~b~ EXTEND_TOP_REGEXP ~a~ ~b~ "
              "EXTEND_BOTTOM_REGEXP ~a~ ~b~"),
      both(A, "ADD_MUSIC ~m~ ~f.mus~ ADD_SPELL ~s.spl~ 2 3 ~NAME~ WRITE_BYTE 0 1 IF ~x~ ADD_PROJECTILE ~p/fire.pro~"),
      both(A, "STRING_SET hello @1 bye #3 USING ~t.tra~ STRING_SET STRING_SET_EVALUATE 5 @1 6 #7 "
              "STRING_SET_EVALUATE 1 @2 USING ~t~ STRING_SET_RANGE #1 (2 + 3) USING ~t.tra~"),
      both(A, "ACTION_DEFINE_ARRAY arr BEGIN a b c END UNINSTALL ~x.tp2~ 3 COPY_KIT ~OLD~ ~NEW~ (~a~ ~b~ ~c~ ~d~)"),
      both(A, "ADD_KIT ~K~ s2 s3 s4 s5 s6 s7 s8 s9 s10 s11 s12 s13 ~ $ 12 $ ~ SAY ~l~ SAY @2 SAY #3"),
      both(A, "FAIL ~f~ PRINT @1 ACTION_IF c THEN BEGIN PRINT ~a~ END "
              "ACTION_IF c THEN BEGIN END ELSE BEGIN PRINT ~b~ END"),
      // Value expressions.
      both(A, "OUTER_SET x = 1 + 2 * 3 OUTER_SET x = 2 ** 3 ** 2 OUTER_SET x = 2 ** (3 2) OUTER_SET x = 8 - 2 - 1"),
      both(A, "OUTER_SET x = NOT a = b OUTER_SET x = a = b AND c = d OUTER_SET x = a BAND b = c OUTER_SET x = a OR b AND c"),
      both(A, "OUTER_SET x = a | b ^^ c & d OUTER_SET x = c ? 1 : 2 + 3 OUTER_SET x = c ? a : d ? e : f"),
      both(A, "OUTER_SET x = a != b OUTER_SET x = a == b OUTER_SET x = !a && b || c OUTER_SET x = `a"),
      both(A, "OUTER_SET x = a > b OUTER_SET x = a >= b OUTER_SET x = a < b OUTER_SET x = a <= b OUTER_SET x = a << 2 "
              "OUTER_SET x = a >> 2 OUTER_SET x = a BASR 2 OUTER_SET x = a / b OUTER_SET x = BNOT a"),
      both(A, "OUTER_SET x = a STRING_COMPARE_CASE b OUTER_SET x = a STRING_EQUAL_CASE b OUTER_SET x = a STRING_COMPARE b "
              "OUTER_SET x = a STRING_EQUAL b + 1 OUTER_SET x = a STRING_MATCHES_REGEXP b "
              "OUTER_SET x = a STRING_CONTAINS_REGEXP b"),
      both(A, "OUTER_SET x = RANDOM(1 6) OUTER_SET x = FILE_CONTAINS_EVALUATED(f r) OUTER_SET x = FILE_EXISTS f "
              "OUTER_SET x = FILE_IS_IN_COMPRESSED_BIF f OUTER_SET x = FILE_MD5 f d OUTER_SET x = FILE_EXISTS_IN_GAME f "
              "OUTER_SET x = FILE_SIZE f 10 OUTER_SET x = FILE_CONTAINS f r"),
      both(A, "OUTER_SET x = GAME_IS ~bg2 tob~ OUTER_SET x = VARIABLE_IS_SET x OUTER_SET x = VARIABLE_IS_SET "
              "EVALUATE_BUFFER ~%x%~ OUTER_SET x = VARIABLE_IS_SET $a(b) OUTER_SET x = IDS_OF_SYMBOL (spell WIZARD_X)"),
      both(A, "OUTER_SET x = STATE_WHICH_SAYS @5 FROM foo.dlg OUTER_SET x = STATE_WHICH_SAYS 5 IN ~t.tra~ FROM foo "
              "OUTER_SET x = MOD_IS_INSTALLED x.tp2 3 OUTER_SET x = IS_AN_INT x OUTER_SET x = (1) "
              "OUTER_SET x = $a(b $c(d))"),
      // Patches.
      both(P, "SAY 0x10 ~x~ SAY_EVALUATED 4 ~%y%~ DESCRIBE_ITEM v LAUNCH_PATCH_MACRO m LAUNCH_MACRO_PATCH m"),
      both(P, "REPLACE CASE_SENSITIVE EXACT_MATCH ~a~ ~b~ REPLACE_TEXTUALLY CASE_INSENSITIVE EVALUATE_REGEXP ~a~ ~b~ "
              "REPLACE_EVALUATE ~a~ BEGIN SET x = 1 END ~b~"),
      both(P, "REPLACE_BCS_BLOCK ~a~ ~b~ REPLACE_BCS_BLOCK_REGEXP ~a~ ~b~ APPLY_BCS_PATCH ~p~ APPLY_BCS_PATCH_OR_COPY ~p~ ~c~"),
      both(P, "REPLACE_CRE_ITEM ~i~ #0 #1 (2) ~NONE~ ~SHIELD~ EQUIP TWOHANDED ADD_CRE_ITEM ~i~ #0 #0 #0 ~IDENTIFIED~ ~INV~"),
      both(P, "GET_STRREF 5 v READ_STRREF 0 v READ_STRREF 0 v ELSE ~d~"),
      both(P, "READ_BYTE 0 v READ_BYTE 0 v ELSE 3 READ_SBYTE 0 v READ_SHORT 0 v READ_SHORT 0 v ELSE 1 READ_SSHORT 0 v "
              "READ_LONG 0 v READ_LONG 0 v ELSE 2"),
      both(P, "READ_ASCII 0 v READ_ASCII 0 v ELSE ~d~ READ_ASCII 0 v (8) NULL READ_ASCII 0 v ELSE ~d~ (4)"),
      both(P, "WRITE_FILE 0 ~f~ INSERT_FILE 0 ~f~ APPEND_FILE ~f~ APPEND_FILE_EVALUATE ~f~ WRITE_BYTE 0 1 WRITE_SHORT 0 1 "
              "WRITE_LONG 0 1 WRITE_ASCII 0 ~t~ WRITE_ASCII 0 ~t~ #8 WRITE_EVALUATED_ASCII 0 ~%t%~ WRITE_ASCIIE 0 ~t~ (8) "
              "WRITE_ASCIIT 0 ~t~ WRITE_ASCII_TERMINATE 0 ~u~ INSERT_BYTES 0 4 DELETE_BYTES 0 4"),
      both(P, "SET x = 1 SET x += 1 SET x -= 1 SET x *= 2 SET x /= 2 SET x |= 1 SET x &= 1 SET x <<= 1 SET x >>= 1 "
              "SET x ^^= 1 SET $a(b) = 2"),
      both(P, "x = 1 x += 1 x -= 1 x *= 2 x /= 2 x |= 1 x &= 1 x <<= 1 x >>= 1 x ^^= 1"),
      both(P, "LOOKUP_IDS_SYMBOL_OF_INT v ~spell~ 2101 ADD_KNOWN_SPELL ~s~ #0 ~wizard~ ADD_MEMORIZED_SPELL ~s~ #0 ~wizard~ "
              "ADD_MEMORIZED_SPELL ~s~ #0 ~wizard~ (2)"),
      both(P, "WHILE x BEGIN SET x = x - 1 END PATCH_BASH_FOR ~d~ ~r~ BEGIN END CLEAR_ARRAY a DEFINE_ARRAY a BEGIN x y END "
              "PATCH_FOR_EACH v IN a b BEGIN END PHP_EACH a AS k => v BEGIN END"),
      both(P, "FOR (i = 0; i < 2; i += 1) BEGIN END PATCH_INCLUDE a.tpp PATCH_REINCLUDE b.tpp"),
      both(P, "PATCH_RANDOM_SEED 1 PATCH_IF x BEGIN END PATCH_IF x THEN BEGIN END ELSE BEGIN END "
              "PATCH_IF x BEGIN END ELSE PATCH_IF y BEGIN SET z = 1 END"),
      both(P, "PATCH_READLN v PATCH_SILENT PATCH_VERBOSE INNER_ACTION BEGIN PRINT ~x~ END INNER_PATCH ~t~ BEGIN END "
              "INNER_PATCH_FILE ~f~ BEGIN END INNER_PATCH_SAVE v ~t~ BEGIN END PATCH_PRINT ~m~"),
      both(P, "TO_LOWER v TO_UPPER EVALUATE_BUFFER ~%v%~ SPRINT v ~t~ SPRINT v @1 SPRINT v EVALUATE_BUFFER ~%a%~ "
              "SNPRINT 4 v ~t~ TEXT_SPRINT v w SPACES v w QUOTE v w"),
      both(P, "INSERT_2DA_ROW 0 3 ~a b c~ SET_2DA_ENTRY 0 1 3 ~x~ SET_2DA_ENTRY_LATER q 0 1 ~x~ SET_2DA_ENTRIES_NOW q 3 "
              "ADD_MAP_NOTE #10 #20 ~RED~ @5"),
      both(P, "COUNT_2DA_ROWS 3 v COUNT_2DA_COLS v PRETTY_PRINT_2DA (4) COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~r~ v "
              "READ_2DA_ENTRY 0 1 3 v READ_2DA_ENTRIES_NOW p 3 READ_2DA_ENTRY_FORMER p 0 1 v PRETTY_PRINT_2DA"),
      both(P, "PATCH_GAM ~c~ ~ar1000~ #10 #20 ADD_GAME_NPC ~c~ ~a~ #1 #2"),
      both(P, "ADD_STORE_ITEM + ~sw~ LAST #1 #0 #0 ~IDENTIFIED~ #5 ADD_STORE_ITEM ~sw~ AFTER ~x~ #1 #0 #0 ~I~ #5 ~UNLIMITED~ "
              "ADD_STORE_ITEM ~sw~ BEFORE ~y~ #1 #0 #0 ~I~ #5 ADD_STORE_ITEM ~sw~ FIRST #1 #0 #0 ~I~ #5 "
              "ADD_STORE_ITEM ~sw~ #1 #0 #0 ~I~ #5"),
      both(P, "REMOVE_CRE_ITEM a b REMOVE_KNOWN_SPELL s REMOVE_MEMORIZED_SPELL s REMOVE_STORE_ITEM i EXTEND_MOS ~mode~ 20 "
              "COMPILE_BAF_TO_BCS DECOMPILE_BCS_TO_BAF COMPILE_D_TO_DLG DECOMPILE_DLG_TO_D EVALUATE_BUFFER"),
      // Both grammars take a text's second STRING as its female text here.
      both(A, "STRING_SET a b c d e"),
      // The empty libraries.
      both(A, ""),
      both(P, ""),
  };
}

// Texts only the full grammar accepts: the productions the legacy grammar
// does not have, the words only the full lexer knows, "++" and "--", an
// apostrophe in a word, and the narrower operands of the legacy forms.
std::vector<Row> full_only_rows() {
  // Needs no tree: the legacy side must fail, and the full tree is not compared with anything when
  // it does.
  auto full_only = [](File f, std::string text) { return Row{f, std::move(text), false, true}; };
  const File A = File::TPA, P = File::TPP, T = File::TP2;
  // Rows are kept to a single point of difference. A parse ends at its first failure, so with two
  // full-only constructs in one text the second could become acceptable to the legacy grammar
  // without the row noticing. For example, "OUTER_SET x += 1" and "OUTER_SET x -= 1" are separate
  // rows for that reason.
  return {
      full_only(T, tp2_head + "VERSION ~v1~"),
      full_only(T, tp2_head + "README ~readme.txt~"),
      full_only(T, tp2_head + "UNINSTALL_ORDER copy move"),
      full_only(T, tp2_head + "MODDER ~SETUP_TRA~ ~FAIL~"),
      full_only(A, "COPY NOGLOB ~a~ ~b~"),
      full_only(A, "ACTION_CLEAR_ARRAY arr"),
      full_only(A, "MOVE ~a~ ~b~"),
      full_only(A, "GET_FILE_ARRAY arr ~dir~ ~*.itm~"),
      full_only(A, "GET_DIRECTORY_ARRAY arr ~dir~ ~*~"),
      full_only(A, "DEFINE_PATCH_FUNCTION f INT_VAR a = 1 STR_VAR b = ~x~ RET c BEGIN END"),
      full_only(A, "DEFINE_ACTION_FUNCTION f BEGIN END"),
      full_only(A, "LAUNCH_ACTION_FUNCTION f INT_VAR a = 1 STR_VAR b = ~x~ RET c = d END"),
      full_only(A, "LAF f END"),
      full_only(A, "LAM m"),
      full_only(A, "OUTER_SET x += 1"),
      full_only(A, "OUTER_SET x -= 1"),
      full_only(A, "OUTER_SET x *= 1"),
      full_only(A, "OUTER_SET x /= 1"),
      full_only(A, "OUTER_SET x |= 1"),
      full_only(A, "OUTER_SET x &= 1"),
      full_only(A, "OUTER_SET x <<= 1"),
      full_only(A, "OUTER_SET x >>= 1"),
      full_only(A, "OUTER_SET x ^^= 1"),
      full_only(A, "OUTER_SET ++ x"),
      full_only(A, "OUTER_SET -- x"),
      full_only(A, "ACTION_DEFINE_ASSOCIATIVE_ARRAY arr BEGIN a => b END"),
      full_only(A, "APPEND ~a~ ~b~ KEEP_CRLF"),
      full_only(A, "APPEND_OUTER ~a~ ~b~ KEEP_CRLF"),
      full_only(A, "ADD_PROJECTILE ~p/fire.pro~ FIREBALL"),
      full_only(A, "ALTER_TLK BEGIN END"),
      full_only(A, "ALTER_TLK_RANGE 1 2 BEGIN END"),
      full_only(A, "ALTER_TLK_LIST BEGIN 1 2 END BEGIN END"),
      full_only(A, "ACTION_IF x THEN BEGIN END ELSE PRINT ~y~"),
      full_only(A, "ACTION_IF x BEGIN END"),
      full_only(A, "AT_NOW ~cmd~ EXACT"),
      full_only(A, "APPEND_COL f t (3)"),
      full_only(A, "APPEND_COL f t 1 + 2"),
      full_only(A, "COMPILE ~a.d~ WRITE_BYTE 0 1"),
      full_only(A, "OUTER_SET x = BYTE_AT 0"),
      full_only(A, "OUTER_SET x = SBYTE_AT 0"),
      full_only(A, "OUTER_SET x = SHORT_AT 0"),
      full_only(A, "OUTER_SET x = SSHORT_AT 0"),
      full_only(A, "OUTER_SET x = LONG_AT 0"),
      full_only(A, "OUTER_SET x = SLONG_AT 0"),
      full_only(A, "OUTER_SET x = BUFFER_LENGTH"),
      full_only(A, "OUTER_SET x = STRING_LENGTH ~abc~"),
      full_only(A, "OUTER_SET x = ABS 1"),
      full_only(A, "OUTER_SET x = MOD_IS_INSTALLED a.tp2 (3)"),
      full_only(A, "OUTER_SET x = ENGINE_IS ~bg2~"),
      full_only(A, "OUTER_SET x = 1 PLUS 2"),
      full_only(A, "OUTER_SET x = 1 TIMES 2"),
      full_only(P, "ADD_STORE_ITEM ~sw~ AT 3 #1 #0 #0 ~I~ #5"),
      full_only(P, "WRITE_ASCII_LIST 0 ~a~ ~b~"),
      full_only(P, "LAUNCH_PATCH_FUNCTION f END"),
      full_only(P, "LPF f END"),
      full_only(P, "LPM m"),
      full_only(P, "GET_STRREF_F 5 v"),
      full_only(P, "READ_STRREF_F 0 v"),
      full_only(P, "READ_STRREF_F 0 v ELSE ~d~"),
      full_only(P, "GET_STRREF_S 5 v"),
      full_only(P, "READ_STRREF_S 0 v"),
      full_only(P, "READ_STRREF_S 0 v ELSE ~d~"),
      full_only(P, "GET_STRREF_FS 5 v"),
      full_only(P, "READ_STRREF_FS 0 v"),
      full_only(P, "READ_STRREF_FS 0 v ELSE ~d~"),
      full_only(P, "READ_SBYTE 0 v ELSE 1"),
      full_only(P, "READ_SSHORT 0 v ELSE 1"),
      full_only(P, "READ_SLONG 0 v"),
      full_only(P, "READ_SLONG 0 v ELSE 1"),
      full_only(P, "GET_OFFSET_ARRAY arr WMP_LINKS"),
      full_only(P, "GET_OFFSET_ARRAY2 arr 0 ITM_V10_HEAD_EFFECTS"),
      full_only(P, "SET ++ x"),
      full_only(P, "SET -- x"),
      full_only(P, "++ x"),
      full_only(P, "-- x"),
      full_only(P, "DEFINE_ASSOCIATIVE_ARRAY arr BEGIN a => b END"),
      full_only(P, "SPRINTF v ~%d~ (1)"),
      full_only(P, "EDIT_SAV_FILE 1 BEGIN END"),
      full_only(P, "SET_BG2_PROFICIENCY 1 2"),
      full_only(P, "REMOVE_KNOWN_SPELLS"),
      full_only(P, "REMOVE_MEMORIZED_SPELLS"),
      full_only(P, "REMOVE_CRE_ITEMS"),
      full_only(P, "REMOVE_CRE_EFFECTS"),
      full_only(P, "REMOVE_2DA_ROW 1 2"),
      full_only(P, "EVALUATE_BUFFER_SPECIAL ~%~"),
      full_only(P, "DECOMPRESS_REPLACE_FILE 0 1 2"),
      full_only(P, "DECOMPRESS_INTO_FILE 0 1 2 3 4"),
      full_only(P, "DECOMPRESS_INTO_VAR 0 1 2 v"),
      full_only(P, "COMPRESS_REPLACE_FILE 0 1 2"),
      full_only(P, "COMPRESS_INTO_FILE 0 1 2 3 4"),
      full_only(P, "COMPRESS_INTO_VAR 0 1 2 v"),
      full_only(P, "REBUILD_CRE_FILE"),
      full_only(P, "READ_BYTE 0 $a(b)"),
      full_only(P, "READ_ASCII 0 EVALUATE_BUFFER ~%v%~"),
      full_only(P, "GET_STRREF 5 EVALUATE_BUFFER ~v~"),
      full_only(P, "COUNT_2DA_COLS $a(b)"),
      full_only(P, "READ_2DA_ENTRY 0 1 3 EVALUATE_BUFFER ~%v%~"),
      full_only(P, "READ_STRREF 0 EVALUATE_BUFFER ~v~ ELSE ~d~"),
      full_only(P, "READ_LONG 0 $a(b) ELSE 1"),
      full_only(P, "COUNT_2DA_ROWS 3 $a(b)"),
      full_only(P, "COUNT_REGEXP_INSTANCES ~r~ EVALUATE_BUFFER ~v~"),
      full_only(P, "SET x = y'z"),
      full_only(P, "PRETTY_PRINT_2DA x += 1"),
      // A STRING right after a construct whose next token the legacy
      // grammar takes as its own: it begins a name, pair or text there, and
      // the patch it really begins fails at its operator.
      full_only(P, "SAY 0 ~a~ x = 5"),
      full_only(A, "COPY ~a~ ~b~ x = 5"),
      full_only(A, "COPY_EXISTING ~a~ ~b~ x = 5"),
      full_only(P, "REMOVE_CRE_ITEM a b x = 5"),
      full_only(P, "REMOVE_KNOWN_SPELL a x = 5"),
      full_only(P, "REMOVE_MEMORIZED_SPELL a x = 5"),
      full_only(P, "REMOVE_STORE_ITEM a x = 5"),
      full_only(P, "PATCH_INCLUDE a.tpp x = 5"),
      full_only(P, "PATCH_REINCLUDE a.tpp x = 5"),
      full_only(P, "ADD_STORE_ITEM ~sw1h01~ LAST #1 #0 #0 ~IDENTIFIED~ #5 x = 5"),
  };
}

// Texts only the legacy grammar accepts, and texts both accept with
// another tree: each with the legacy tree.
std::vector<Row> legacy_rows() {
  const File A = File::TPA, P = File::TPP, T = File::TP2;
  // Dump of the action that COPY ~a~ ~b~ produces, shared by the rows where the library stops
  // right after it. Those rows wrap it in one pair of brackets, so a PRINT that was read after the
  // stop would add a second element and fail the comparison.
  const std::string copy_ab = "(COPY (Tp_Copy false false false [(\"a\" \"b\")] [] [] true false false))";
  // Opening part of a component's dump, left unclosed on purpose: the row that uses it appends the
  // component's flag list and then the closing brackets of the component, the component list and
  // the file. The name "c" stands in the first and third places because an entry with one text
  // uses it for both.
  const std::string mod_c = "(Tp_Mod (LOCAL_STRING \"c\" \"\" \"c\" \"\") [] ";
  // The two booleans decide how the tree is used. "PRETTY_PRINT_2DA 4" is true, false, so only the
  // legacy dump is compared. "PRETTY_PRINT_2DA x = 5" is true, true: the legacy dump must be the
  // comparison of x with 5 taken as the indent, and the full grammar must also accept the text but
  // build something else. The sized REPLACE_TEXTUALLY row with EXACT_MATCH has an empty tree and
  // so asks for agreement.
  return {
      // LOAD keeps its files; MODDER adds no flag.
      {T, tp2_head + "LOAD ~a~ ~b~", true, true, "(Tp_File \"backup\" \"backup\" \"me\" [(LOAD [\"a\" \"b\"])] [] [])"},
      {T, tp2_head + "MODDER NO_IF_EVAL_BUG", true, true,
       "(Tp_File \"backup\" \"backup\" \"me\" [(NO_IF_EVAL_BUG false)] [] [])"},
      // COPY_RANDOM: no group at all; plain names with patches.
      {A, "COPY_RANDOM", true, true, "[(COPY_RANDOM [] [] [])]"},
      {A, "COPY_RANDOM WRITE_BYTE 0 1", true, false, "[(COPY_RANDOM [] [(WRITE_BYTE (VALUE \"0\") (VALUE \"1\"))] [])]"},
      {A, "COPY_RANDOM ~a~ ~b~ WRITE_BYTE 0 1 IF ~x~", true, false,
       "[(COPY_RANDOM [[\"a\" \"b\"]] [(WRITE_BYTE (VALUE \"0\") (VALUE \"1\"))] [(IF \"x\")])]"},
      // COMPILE without files.
      {A, "COMPILE", true, false, "[(COMPILE false [] [] [])]"},
      {A, "COMPILE USING ~x.tra~", true, false, "[(COMPILE false [] [] [\"x.tra\"])]"},
      // PRETTY_PRINT_2DA with an indent in no parentheses; an indent
      // begins at the next STRING or EVALUATE_BUFFER.
      {P, "PRETTY_PRINT_2DA 4", true, false, "[(PRETTY_PRINT_2DA (VALUE \"4\"))]"},
      {P, "PRETTY_PRINT_2DA x = 5", true, true, "[(PRETTY_PRINT_2DA (EQUALS (VALUE \"x\") (VALUE \"5\")))]"},
      {P, "PRETTY_PRINT_2DA EVALUATE_BUFFER ~%x%~", true, false,
       "[(PRETTY_PRINT_2DA (VALUE (EVALUATE_BUFFER \"%x%\")))]"},
      // A sized REPLACE_TEXTUALLY stores EVALUATE_REGEXP unless EXACT_MATCH
      // is written.
      {P, "REPLACE_TEXTUALLY EVALUATE_REGEXP ~a~ ~b~ (4)", true, false,
       "[(REPLACE_TEXTUALLY none (some false) \"a\" \"b\" (some (VALUE \"4\")))]"},
      {P, "REPLACE_TEXTUALLY ~a~ ~b~ (4)", true, true,
       "[(REPLACE_TEXTUALLY none (some false) \"a\" \"b\" (some (VALUE \"4\")))]"},
      // With EXACT_MATCH written, both grammars keep it.
      {P, "REPLACE_TEXTUALLY EXACT_MATCH ~a~ ~b~ (4)", true, true, ""},
      // A one-text entry takes the next STRING as its female text.
      {T, tp2_head + "BEGIN ~c~ SUBCOMPONENT ~a~ ~b~", true, true,
       "(Tp_File \"backup\" \"backup\" \"me\" [] [] [" + mod_c +
           "[(SUBCOMPONENT (LOCAL_STRING \"a\" \"\" \"b\" \"\") ONE false)])])"},
      // Array references: a name inside EVALUATE_BUFFER, right-position
      // indices of a text's array, a left-position operand of IS_AN_INT.
      {A, "OUTER_SET x = VARIABLE_IS_SET EVALUATE_BUFFER $a(b)", true, true,
       "[(OUTER_SET \"x\" (VARIABLE_IS_SET (EVALUATE_BUFFER (DOLLARS \"a\" [\"b\"] false false))))]"},
      {P, "SPRINT v $a(b $c(d))", true, true,
       "[(SPRINT \"v\" (PATCH_STRING (DOLLARS \"a\" [\"b\" (DOLLARS \"c\" [\"d\"] true false)] true false)))]"},
      {A, "OUTER_SET x = IS_AN_INT $a(b)", true, true, "[(OUTER_SET \"x\" (IS_AN_INT (DOLLARS \"a\" [\"b\"] false true)))]"},
      // A library may end before the end of its file.
      {A, "COPY ~a~ ~b~ END PRINT ~x~", true, false, "[" + copy_ab + "]"},
      {A, "COPY ~a~ ~b~ BEGIN !!! \x01", true, false, "[" + copy_ab + "]"},
      {P, "WRITE_BYTE 0 1 COPY ~a~ ~b~", true, false, "[(WRITE_BYTE (VALUE \"0\") (VALUE \"1\"))]"},
      {P, "WRITE_BYTE 0 1 END", true, false, "[(WRITE_BYTE (VALUE \"0\") (VALUE \"1\"))]"},
      {P, "WRITE_BYTE 0 1 ) ( more", true, false, "[(WRITE_BYTE (VALUE \"0\") (VALUE \"1\"))]"},
  };
}

// Texts neither grammar accepts.
std::vector<Row> refused_rows() {
  // With both expectations false, either grammar accepting the text is reported together with the
  // tree it built.
  auto none = [](File f, std::string text) { return Row{f, std::move(text), false, false}; };
  return {
      none(File::TP2, tp2_head + "BEGIN ~c~ PRINT ~x~ END"),
      none(File::TP2, tp2_head + "END"),
      none(File::TPA, "END"),
      none(File::TPA, "BEGIN PRINT ~x~"),
      none(File::TPP, "END"),
      none(File::TPP, "COPY ~a~ ~b~"),
      none(File::TPA, "EXTEND ~a~ ~b~"),
      none(File::TPA, "IF_FILE_EXISTS ~a~"),
      none(File::TPA, "DEFINE_ASSOCIATIVE_ARRAY a BEGIN END"),
      // After COPY_RANDOM a STRING begins the plain names; the patch it
      // begins fails at its operator (and needs a group in the full grammar).
      none(File::TPA, "COPY_RANDOM x = 5"),
  };
}

// The space in "no " gives both words three characters, which keeps the columns of the report in
// line.
std::string yes_no(bool b) { return b ? "yes" : "no "; }

// The harness: every row through both grammars, reported as a table.
TEST(TpLegacyDifferential, OnlyTheDocumentedDifferencesAppear) {
  // !n texts are stored nowhere here: no game is loaded.
  struct No_strings_stored {
    // Initialised before the constructor body runs, so it holds the hooks as they were before the
    // replacement below.
    dc::Parse_hooks old = dc::parse_hooks;
    // Replaces only the storing hook, with one that drops its arguments. It is needed for rows
    // such as BEGIN !7 ~seven~, whose numbered text is handed to this hook during the parse.
    No_strings_stored() { dc::parse_hooks.set_string_while_loading = [](int, const tlk_string&) {}; }
    // Restoring from a destructor covers each way out of the test, an exception included, so later
    // tests do not inherit the hook that does nothing.
    ~No_strings_stored() { dc::parse_hooks = old; }
  } no_strings_stored;
  std::vector<Row> rows;
  // The order of the parts fixes the order of the report; no row depends on an earlier one.
  for (auto part : {shared_rows(), full_only_rows(), legacy_rows(), refused_rows()})
    rows.insert(rows.end(), part.begin(), part.end());
  std::ostringstream report;
  report << "legacy full  trees   text\n";
  // Counts rows with a problem, not problems: a row with several adds one.
  int failures = 0;
  for (const Row& row : rows) {
    // Both attempts are always made, even when the first already contradicts the row, so that the
    // report shows both columns. The legacy reading finishes before the full one begins.
    Attempt l = legacy(row.file, row.text), f = full(row.file, row.text);
    // Shortens the text for the report only; the failure message further down prints all of it. On
    // a TP2 row tp2_head uses 28 of the 70 characters, which leaves 42 for the snippet itself.
    std::string shown = row.text.substr(0, 70);
    // The newline at the end of tp2_head, or one inside a snippet, would otherwise break a table
    // row in two.
    for (char& c : shown)
      if (c == '\n') c = ' ';
    // True only when there are two trees to compare. If one side refused, its tree is empty and
    // the comparison would say nothing.
    bool differ = l.ok && f.ok && l.tree != f.tree;
    report << yes_no(l.ok) << "    " << yes_no(f.ok) << "   " << (differ ? "differ " : "       ") << shown << "\n";
    // The checks below append to this in turn, so one row can report several mismatches at once,
    // such as a wrong legacy tree together with a refusal by the full grammar.
    std::string problem;
    if (l.ok != row.legacy_accepts)
      problem += row.legacy_accepts ? "legacy refuses it (" + l.error + "); " : "legacy accepts it: " + l.tree + "; ";
    if (f.ok != row.full_accepts)
      problem += row.full_accepts ? "full refuses it (" + f.error + "); " : "full accepts it: " + f.tree + "; ";
    // Applies to rows that promise agreement. Both dumps are printed one under the other so that
    // the place where they part can be found.
    if (l.ok && f.ok && row.legacy_tree.empty() && differ)
      problem += "undocumented difference:\n  legacy " + l.tree + "\n  full   " + f.tree + "\n";
    // Independent of the full grammar's outcome, so it also holds for rows that only the legacy
    // grammar accepts.
    if (l.ok && !row.legacy_tree.empty() && l.tree != row.legacy_tree)
      problem += "legacy tree\n  " + l.tree + "\nwanted\n  " + row.legacy_tree + "\n";
    // Catches a documented difference that has disappeared: if the full grammar came to build the
    // same tree as the legacy one, the row would still match its dump and only this line would
    // notice.
    if (l.ok && f.ok && !row.legacy_tree.empty() && !differ) problem += "the trees were meant to differ; ";
    if (!problem.empty()) {
      ++failures;
      // A non-fatal failure, so the loop goes on and one run lists all mismatching rows.
      ADD_FAILURE() << "[" << file_name(row.file) << "] " << row.text << "\n" << problem;
    }
  }
  // The table is built on each run but printed only when a row failed.
  if (failures) ADD_FAILURE() << report.str();
}

// The harness compares TP2 trees without the NO_IF_EVAL_BUG entry that
// the full grammar puts first; here is that entry, which only the full
// grammar's trees have.
TEST(TpLegacyDifferential, OnlyTheFullGrammarSeedsTheFlagList) {
  // The flag is written once, so the expected counts are one entry in the legacy tree and two in
  // the full one: the written entry and the one put before it.
  const std::string text = tp2_head + "NO_IF_EVAL_BUG";
  // The parsers are called directly here and not through attempt(), so the output has to be
  // captured in this test. An exception from either parser is not caught here and fails the test.
  Output_capture quiet;
  auto source = parse_source::text("seed.tp2", text);
  Ref<Tp_File> l = parsing::parse_file(false, source, "Parsing TP2 files", tp_legacy_grammar::tp_file).value;
  Ref<Tp_File> f = parsing::parse_file(false, source, "Parsing TP2 files", tp_grammar::tp_file);
  EXPECT_EQ(tp_dump::dump(*l), "(Tp_File \"backup\" \"backup\" \"me\" [(NO_IF_EVAL_BUG false)] [] [])");
  // The full dump is taken with no entry removed. In full() the first of these two would be
  // erased, leaving exactly the legacy list.
  EXPECT_EQ(tp_dump::dump(*f),
            "(Tp_File \"backup\" \"backup\" \"me\" [(NO_IF_EVAL_BUG false) (NO_IF_EVAL_BUG false)] [] [])");
}

// --- the early end of libraries --------------------------------------------------

TEST(TpLegacyEarlyEnd, ALibraryStopsAtAStrayTokenAndSaysWhere) {
  struct Case {
    File file;
    const char* text;
    // Line of the token that stopped the parse, counted from 1. In the first case two PRINT lines
    // come before END, which gives 3.
    int line;
    // The token's text as reported. For an inlined file it is the opening line alone, without the
    // contents or the closing marks.
    const char* token;
  };
  const Case cases[] = {
      {File::TPA, "PRINT ~a~\nPRINT ~b~\nEND\nnot read", 3, "END"},
      {File::TPA, "PRINT ~a~\n  BEGIN ~component~", 2, "BEGIN"},
      {File::TPP, "WRITE_BYTE 0 1\nSET x = 2 COPY ~a~ ~b~", 2, "COPY"},
      {File::TPP, "WRITE_BYTE 0 1\n\n<<<<<<<< inl.txt\nx\n>>>>>>>>", 3, "<<<<<<<< inl.txt"},
      {File::TPP, "WRITE_BYTE 0 1 ;", 1, ";"},
      {File::TPP, "WRITE_BYTE 0 1 USING x", 1, "USING"},
      {File::TPP, "WRITE_BYTE 0 1 IF_EVAL 1", 1, "IF_EVAL"},
      {File::TPP, "WRITE_BYTE 0 1 BUT_ONLY_IF_IT_CHANGES", 1, "BUT_ONLY_IF_IT_CHANGES"},
  };
  // The checks inside are fatal, so the first case that does not parse or does not stop ends the
  // whole test. The trace names the text, since the line number of the check is the same for all
  // cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Attempt a = legacy(c.file, c.text);
    ASSERT_TRUE(a.ok) << a.error;
    // Must come before the two comparisons, which dereference the optional.
    ASSERT_TRUE(a.stopped);
    EXPECT_EQ(a.stopped->line, c.line);
    EXPECT_EQ(a.stopped->token, c.token);
  }
  // A library read to its end does not stop early; a TP2 file must end
  // after its last component.
  Attempt whole = legacy(File::TPA, "PRINT ~a~\n");
  // Without this check a refused text would also pass the next line, because a failed Attempt has
  // no stop recorded either.
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_FALSE(whole.stopped);
  EXPECT_FALSE(legacy(File::TP2, tp2_head + "BEGIN ~c~ PRINT ~a~ END").ok);
}

TEST(TpLegacyEarlyEnd, TheTextAfterTheStopIsNotRead) {
  // Neither a bad character nor an unterminated comment after the stop is
  // seen, and the only position left is the file's own.
  for (const char* rest : {"\x01\x02", "/* open", "~unterminated"}) {
    // END is the stray token here, and what follows it would be refused if it were read. The
    // checks do not end the test, so the three endings are tried independently of one another.
    Attempt a = legacy(File::TPA, std::string("PRINT ~a~ END ") + rest);
    EXPECT_TRUE(a.ok) << rest << ": " << a.error;
  }
  // Without the stop, the same text is an error.
  EXPECT_FALSE(legacy(File::TPA, "PRINT ~a~ \x01").ok);
}

// --- the legacy dialect of the lexer ---------------------------------------------

TEST(TpLegacyLexer, WordsOfOneGrammarOnlyEndTheAttemptAtOnce) {
  struct Case {
    const char* text;
    // Compared exactly, because the two texts tell two kinds of failure apart: an unknown word
    // gives "Not_found", while known tokens in a wrong order give "Parsing.Parse_error". Checking
    // only that the text was refused would not notice one turning into the other.
    const char* error;
  };
  const Case cases[] = {
      {"OUTER_SET x = 1 PLUS 2", "Not_found"},  // a word of the full lexer only
      {"EXTEND ~a~ ~b~", "Not_found"},          // a word of the legacy lexer only
      {"IF_FILE_EXISTS ~a~", "Not_found"},
      {"AT_NOW ~c~ EXACT", "Not_found"},
      {"OUTER_SET x = y'", "Parsing.Parse_error"},  // an apostrophe after a word
      {"OUTER_SET ++ x", "Parsing.Parse_error"},    // "++" is two PLUS
  };
  for (const Case& c : cases) {
    Attempt a = legacy(File::TPA, c.text);
    EXPECT_FALSE(a.ok) << c.text;
    EXPECT_EQ(a.error, c.error) << c.text;
  }
}

// --- effects of the reductions ---------------------------------------------------

TEST(TpLegacyEffects, ModderSwitchesTheDiagnosticsOnWhenTheFlagsAreRead) {
  // util_state outlives a single parse, so a flag left on by an earlier test would make the first
  // expectation pass without MODDER having done anything. The same reset comes before each of the
  // attempts below.
  testing::reset_util_flags();
  Attempt a = legacy(File::TP2, tp2_head + "MODDER AUTO_TRA ~x~ BEGIN ~c~ PRINT ~x~");
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_TRUE(util_state.modder_flag);
  EXPECT_EQ(a.tree.find("MENU_STYLE"), std::string::npos);
  // A failed attempt leaves it on: the flag list was complete.
  testing::reset_util_flags();
  // The closing END is what fails here, well after BEGIN has ended the flag list. The attempt is
  // refused as a whole, yet the change already made to util_state is not taken back.
  EXPECT_FALSE(legacy(File::TP2, tp2_head + "MODDER BEGIN ~c~ PRINT ~x~ END").ok);
  EXPECT_TRUE(util_state.modder_flag);
  // Not yet when the flag list itself fails.
  testing::reset_util_flags();
  // VERSION is a word the legacy grammar refuses, and it stands where another flag could follow
  // MODDER, so the list is never completed and its effect never happens.
  EXPECT_FALSE(legacy(File::TP2, tp2_head + "MODDER VERSION ~1~").ok);
  EXPECT_FALSE(util_state.modder_flag);
  // Leaves the flags in their reset state for the tests that run after this one in the same
  // process.
  testing::reset_util_flags();
}

// Shows that numbered texts reach the hooks during the parse and not after it has succeeded: the
// attempt is made to fail on purpose, and the hooks must have been called all the same.
TEST(TpLegacyEffects, StringsAreSetAndCollectedAsTheyAreRead) {
  std::vector<std::pair<int, tlk_string>> set;
  std::vector<tlk_string> collected;
  auto old = dc::parse_hooks;
  // Both hooks hold references to local vectors, so they must be gone from the global before this
  // function returns.
  dc::parse_hooks.set_string_while_loading = [&](int n, const tlk_string& t) { set.emplace_back(n, t); };
  dc::parse_hooks.collect_string = [&](const tlk_string& t) { collected.push_back(t); };
  // The attempt fails at ABS, after !5 has been set.
  Attempt a = legacy(File::TPA, "PRINT !5 ~five~ OUTER_SET x = ABS 1");
  // Placed before the first assertion because ASSERT_EQ returns from the test at once and would
  // skip a later restore. legacy() turns exceptions into a failed Attempt, so a refused parse does
  // not jump over this line.
  dc::parse_hooks = old;
  EXPECT_FALSE(a.ok);
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0].first, 5);
  // One text fills the first and third places, as in the expected dumps above; the second and
  // fourth stay empty.
  EXPECT_EQ(set[0].second, tlk_string::local_string({"five", "", "five", ""}));
  // PRINT !5 ~five~ is the only string entry in the text, so a second collected string would mean
  // that the entry was handed over twice.
  ASSERT_EQ(collected.size(), 1u);
}

TEST(TpLegacyEffects, ParseTimeFailuresOfTheReductionsEndTheAttempt) {
  struct Case {
    File file;
    std::string text;
  };
  // Each text differs from an accepted one in the shared rows by a value and not by its shape:
  // DESIGNATED 10, SCRIPT_STYLE iwd2, IF_SIZE_IS 10 and ~p/fire.pro~ pass there. Only the refusal
  // is checked, not its text, so changing the wording of these errors does not break the test.
  const Case cases[] = {
      {File::TP2, tp2_head + "BEGIN ~c~ DESIGNATED x"},
      {File::TP2, tp2_head + "SCRIPT_STYLE BG3"},
      {File::TPA, "COPY ~a~ ~b~ IF_SIZE_IS abc"},
      {File::TPA, "ADD_PROJECTILE ~mymod/fire~"},
  };
  for (const Case& c : cases) {
    Attempt a = legacy(c.file, c.text);
    EXPECT_FALSE(a.ok) << c.text;
  }
}

// Guards against a list rule that returns its items reversed, or that cannot cope with many of
// them. 20000 names on one INCLUDE make a single long list.
TEST(TpLegacyEffects, LongListsKeepFileOrder) {
  std::string text = "INCLUDE";
  // The names are numbered from f0 to f19999, so a name's position in the dump can be checked from
  // the name alone.
  for (int i = 0; i < 20000; ++i) text += " f" + std::to_string(i);
  Attempt a = legacy(File::TPA, text);
  ASSERT_TRUE(a.ok) << a.error;
  // Thirty characters is exactly the length of the expected opening, up to the closing quote of
  // "f3". Comparing only the two ends keeps a failure message short.
  EXPECT_EQ(a.tree.substr(0, 30), "[(INCLUDE [\"f0\" \"f1\" \"f2\" \"f3\"");
  // The closing brackets are part of the searched text, so f19999 has to be the last file of the
  // list and INCLUDE the last action, not merely present somewhere.
  EXPECT_NE(a.tree.find("\"f19998\" \"f19999\"])]"), std::string::npos);
}

}  // namespace
}  // namespace kemlu
