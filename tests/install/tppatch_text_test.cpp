// Text and regexp patches, file joins and compression through the script
// grammar: each kind as a table of cases over small text and binary
// buffers (NUL bytes included), with the case and match options, global
// replacement, the sized REPLACE_TEXTUALLY, REPLACE's strings,
// COUNT_REGEXP_INSTANCES's empty pieces, REPLACE_EVALUATE's resume rule
// and inner patches, the substitutions, the files joined in, and zlib
// slices with their failures.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "game/cbif.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using namespace std::string_literals;

const std::string ok = "no failure";

struct Outcome {
  std::string buffer;   // the buffer after the patches, also after a failure
  std::string console;  // what they printed
  std::string failure;  // ok or the failure's text
};

// A game with two strings (new strings of the run start at 2) and a few
// files of a mod; variables, new strings and flags start afresh in every
// test, with y bound to "q".
class TppatchText : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    g_.emplace([](testing::Game_fixture& f) {
      f.dialog = {testing::tlk_text("male 0"), testing::tlk_text("male 1")};
      f.dialogf.reset();
      f.file("mod/a.txt", "x%y%");
      f.file("mod/q.txt", "from q");
      f.file("mod/ten.bin", "0123\0" "56789"s);
    });
    var::set_string("y", "q");
  }
  void TearDown() override {
    g_.reset();
    testing::reset_util_flags();
  }

  static Outcome patched(const std::string& script, std::string buffer) {
    testing::Output_capture out;
    Outcome o;
    o.failure = testing::failure_of([&] { testing::run_patches_in_place(script, buffer); });
    o.buffer = buffer;
    o.console = out.console();
    return o;
  }

  // A table of patches: each case's script over its buffer, then the
  // whole buffer, what was printed and how it ended.
  struct Case {
    std::string script;
    std::string in;
    std::string out;
    std::string console = "";
    std::string failure = ok;
  };
  static void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.script);
      const Outcome o = patched(c.script, c.in);
      EXPECT_EQ(o.failure, c.failure);
      EXPECT_EQ(o.console, c.console);
      EXPECT_EQ(o.buffer, c.out);
    }
  }

  std::optional<testing::Snippet_game> g_;
};

std::string failure(const std::string& message) { return "Failure(\"" + message + "\")"; }
const std::string unmatched_group = failure("Str.replace: reference to unmatched group");
const std::string illegal_backslash = failure("Str.replace: illegal backslash sequence");

TEST_F(TppatchText, ReplaceTextually) {
  check({
      // Case folding unless CASE_SENSITIVE, over ISO-8859-1 letters too.
      {"REPLACE_TEXTUALLY ~a~ ~b~", "AaA", "bbb"},
      {"REPLACE_TEXTUALLY CASE_INSENSITIVE ~a~ ~b~", "AaA", "bbb"},
      {"REPLACE_TEXTUALLY CASE_SENSITIVE ~a~ ~b~", "AaA", "AbA"},
      {"REPLACE_TEXTUALLY ~\xe9~ ~e~", "\xc9\xe9", "ee"},
      // A regular expression unless EXACT_MATCH.
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a.c~ ~x~", "a.c abc", "x abc"},
      {"REPLACE_TEXTUALLY ~a.c~ ~x~", "a.c abc", "x x"},
      {"REPLACE_TEXTUALLY EVALUATE_REGEXP ~a.c~ ~x~", "a.c abc", "x x"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~\\(a\\)~ ~X~", "a(a)\\(a\\)", "a(a)X"},
      // The template: groups, \\ and any other backslash kept with its character.
      {"REPLACE_TEXTUALLY ~\\(foo\\)bar~ ~\\1\\1~", "foobar", "foofoo"},
      {"REPLACE_TEXTUALLY ~o~ ~[\\0\\\\]~", "fo", "f[o\\]"},
      {"REPLACE_TEXTUALLY ~o~ ~\\n~", "fo", "f\\n"},
      // Every match, left to right, never overlapping; an empty match
      // moves the scan one character on.
      {"REPLACE_TEXTUALLY ~aa~ ~b~", "aaaaa", "bba"},
      {"REPLACE_TEXTUALLY ~x*~ ~-~", "abc", "-a-b-c-"},
      {"REPLACE_TEXTUALLY ~^~ ~> ~", "a\nb", "> a\n> b"},
      // Both texts substituted; NUL and high bytes are ordinary characters.
      {"REPLACE_TEXTUALLY ~%y%~ ~<%y%>~", "aqb%y%", "a<q>b%y%"},
      {"REPLACE_TEXTUALLY ~b.c~ ~X~", "ab\0cd"s, "aXd"},
      {"REPLACE_TEXTUALLY ~[^a-z]+~ ~_~", "a\0\xff\x01z"s, "a_z"},
      // Failures: the pattern, and a template as it is expanded.
      {"REPLACE_TEXTUALLY ~[a~ ~b~", "a", "a", "", failure("[ class not closed by ]")},
      {"REPLACE_TEXTUALLY ~a~ ~\\1~", "a", "a", "", unmatched_group},
      {"REPLACE_TEXTUALLY ~\\(a\\)\\|b~ ~\\1~", "ab", "ab", "", unmatched_group},
      {"REPLACE_TEXTUALLY ~a~ ~x\\~", "a", "a", "", illegal_backslash},
      {"REPLACE_TEXTUALLY ~z~ ~\\1~", "a", "a"},
  });
}

// With a size both texts are NUL-padded to it (the replacement first);
// the from text stays a regular expression unless EXACT_MATCH is
// written, and a longer text is not cut.
TEST_F(TppatchText, SizedReplaceTextually) {
  var::set_int32("n", 8);
  check({
      {"REPLACE_TEXTUALLY ~abc~ ~12345~ (8)", "xabc\0\0\0\0\0y"s, "x12345\0\0\0y"s},
      {"REPLACE_TEXTUALLY ~abc~ ~12345~ (n)", "xabc\0\0\0\0\0y"s, "x12345\0\0\0y"s},
      {"REPLACE_TEXTUALLY ~abc~ ~12345~ (8)", "xabc\0\0\0\0y"s, "xabc\0\0\0\0y"s},
      {"REPLACE_TEXTUALLY ~abc~ ~1~ (2)", "abc", "1\0"s},
      {"REPLACE_TEXTUALLY ~a~ ~b~ (0 - 4)", "aa", "bb"},
      {"REPLACE_TEXTUALLY ~A~ ~b~ (2)", "A\0a\0"s, "b\0b\0"s},
      {"REPLACE_TEXTUALLY CASE_SENSITIVE ~A~ ~b~ (2)", "A\0a\0"s, "b\0a\0"s},
      {"REPLACE_TEXTUALLY ~a.c~ ~xyz~ (3)", "abc a.c", "xyz xyz"},
      {"REPLACE_TEXTUALLY EXACT_MATCH ~a.c~ ~xyz~ (3)", "abc a.c", "abc xyz"},
      {"REPLACE_TEXTUALLY ~\xff~ ~\x01~ (4)", "\xff\0\0\0\xff"s, "\x01\0\0\0\xff"s},
  });
}

// Under --debug-vorn the sized form lists the padded texts byte by byte.
TEST_F(TppatchText, SizedReplaceTextuallyListsTheBytesForTheDiagnostics) {
  util_state.debug_internal_flag = true;
  EXPECT_EQ(patched("REPLACE_TEXTUALLY ~ab~ ~xyz~ (4)", "ab\0\0"s).console,
            "a[97] -> x[120] \nb[98] -> y[121] \n\0[0] -> z[122] \n\0[0] -> \0[0] \n"s);
  EXPECT_EQ(patched("REPLACE_TEXTUALLY ~a~ ~xyz~ (2)", "").console,
            "a[97] -> x[120] \n\0[0] -> y[121] \n[none] -> z[122] \n"s);
  util_state.debug_internal_flag = false;
  EXPECT_EQ(patched("REPLACE_TEXTUALLY ~ab~ ~xyz~ (4)", "").console, "");
}

// REPLACE writes the index of its string; a new string of the run is
// made once, also when nothing matches, but not when the pattern fails.
TEST_F(TppatchText, ReplaceWritesTheStringIndex) {
  check({
      {"REPLACE ~b~ #7", "abcb", "a7c7"},
      {"REPLACE ~B~ #7", "abc", "a7c"},
      {"REPLACE CASE_SENSITIVE ~B~ #7", "abc", "abc"},
      {"REPLACE EXACT_MATCH ~.~ #7", "a.b", "a7b"},
      {"REPLACE ~.~ #7", "a\0"s, "77"},
      {"REPLACE ~%y%~ #7", "aqb", "a7b"},
      {"REPLACE ~b~ ~male 1~", "abc", "a1c"},
      {"REPLACE ~b~ ~Hello~", "abcb", "a2c2"},
      {"REPLACE ~b~ ~Hello~", "b", "2"},
  });
  ASSERT_EQ(dc::state.new_string_queue.size(), 1u);

  EXPECT_EQ(patched("REPLACE ~zzz~ ~Bye~", "abc").buffer, "abc");
  ASSERT_EQ(dc::state.new_string_queue.size(), 2u);
  EXPECT_EQ(dc::state.new_string_queue[1].male, "Bye");

  // A local string has its texts substituted.
  EXPECT_EQ(patched("REPLACE ~b~ ~<%y%>~", "b").buffer, "4");
  ASSERT_EQ(dc::state.new_string_queue.size(), 3u);
  EXPECT_EQ(dc::state.new_string_queue[2], (lse{"<q>", "", "<q>", ""}));

  check({
      {"REPLACE ~[~ ~Never~", "a", "a", "", failure("[ class not closed by ]")},
      {"REPLACE ~a~ @5", "a", "a", "ERROR: No translation provided for @5\n", "Not_found"},
  });
  EXPECT_EQ(dc::state.new_string_queue.size(), 3u);
}

// The count is the number of pieces between the matches less one, empty
// pieces kept: a match at either end counts, an empty match counts only
// where it is not where its search started, and an empty buffer gives -1.
TEST_F(TppatchText, CountRegexpInstances) {
  struct Count_case {
    std::string script;
    std::string buffer;
    std::optional<std::string> x;
    std::string failure = ok;
  };
  const std::vector<Count_case> cases = {
      {"COUNT_REGEXP_INSTANCES ~x~ x", "axbxc", "2"},
      {"COUNT_REGEXP_INSTANCES ~x~ x", "", "-1"},
      {"COUNT_REGEXP_INSTANCES ~x*~ x", "", "-1"},
      {"COUNT_REGEXP_INSTANCES ~x~ x", "abc", "0"},
      {"COUNT_REGEXP_INSTANCES ~x~ x", "x", "1"},
      {"COUNT_REGEXP_INSTANCES ~x~ x", "xx", "2"},
      {"COUNT_REGEXP_INSTANCES ~x*~ x", "abc", "0"},
      {"COUNT_REGEXP_INSTANCES ~x*~ x", "axxbxc", "2"},
      {"COUNT_REGEXP_INSTANCES ~^~ x", "a\nb", "1"},
      {"COUNT_REGEXP_INSTANCES ~a~ x", "AaA", "3"},
      {"COUNT_REGEXP_INSTANCES CASE_SENSITIVE ~a~ x", "AaA", "1"},
      {"COUNT_REGEXP_INSTANCES EXACT_MATCH ~.~ x", "a.b", "1"},
      {"COUNT_REGEXP_INSTANCES ~.~ x", "a.b", "3"},
      {"COUNT_REGEXP_INSTANCES ~[^a-z]~ x", "a\0b\0"s, "2"},
      {"COUNT_REGEXP_INSTANCES ~[~ x", "a", std::nullopt, failure("[ class not closed by ]")},
  };
  for (const Count_case& c : cases) {
    SCOPED_TRACE(c.script);
    var::reset();
    var::set_string("y", "q");
    const Outcome o = patched(c.script, c.buffer);
    EXPECT_EQ(o.failure, c.failure);
    EXPECT_EQ(o.buffer, c.buffer);
    EXPECT_EQ(testing::bound_text("x"), c.x);
  }
  // The variable's name is substituted.
  var::set_string("y", "q");
  EXPECT_EQ(patched("COUNT_REGEXP_INSTANCES ~%y%~ ~n_%y%~", "qaq").failure, ok);
  EXPECT_EQ(testing::bound_text("n_q"), "2");
}

TEST_F(TppatchText, ReplaceEvaluate) {
  check({
      {"REPLACE_EVALUATE ~\\([0-9]+\\)~ BEGIN SET x = MATCH1 * 2 END ~%x%~", "a3b10", "a6b20"},
      // Case-sensitive unless CASE_INSENSITIVE.
      {"REPLACE_EVALUATE ~b~ BEGIN END ~x~", "ABC", "ABC"},
      {"REPLACE_EVALUATE CASE_SENSITIVE ~b~ BEGIN END ~x~", "ABC", "ABC"},
      {"REPLACE_EVALUATE CASE_INSENSITIVE ~b~ BEGIN END ~x~", "ABC", "AxC"},
      // The template's groups refer to the match; the scan resumes after
      // the replacement as written, its references unexpanded.
      {"REPLACE_EVALUATE ~\\(.\\)=\\(.\\)~ BEGIN END ~\\2=\\1~", "a=b, c=d", "b=a, d=c"},
      {"REPLACE_EVALUATE ~o~ BEGIN END ~\\0\\0~", "foo", "fooo"},
      // Empty matches move on one character past the replacement, so the
      // rewriting ends.
      {"REPLACE_EVALUATE ~x*~ BEGIN END ~~", "abc", "abc"},
      {"REPLACE_EVALUATE ~x*~ BEGIN END ~-~", "abc", "-a-b-c-"},
      {"REPLACE_EVALUATE ~^~ BEGIN END ~> ~", "a\nb\n", "> a\n> b\n> "},
      // A bad template ends the rewriting silently, keeping what is done.
      {"REPLACE_EVALUATE ~a~ BEGIN END ~\\1~", "aa", "aa"},
      {"REPLACE_EVALUATE ~\\(x\\)\\|y~ BEGIN END ~<\\1>~", "xy-y", "<x>y-y"},
      {"REPLACE_EVALUATE ~a~ BEGIN END ~x\\~", "a", "a"},
      // A pattern that does not compile fails the patch.
      {"REPLACE_EVALUATE ~\\(~ BEGIN END ~~", "a", "a", "", failure("\\\\( group not closed by \\\\)")},
  });
  // MATCH0 ... MATCH20 stay bound; a group that took no part leaves its
  // variable as it was.
  var::set_string("MATCH1", "old");
  EXPECT_EQ(patched("REPLACE_EVALUATE ~\\(a\\)\\|\\(b\\)~ BEGIN END ~~", "b").buffer, "");
  EXPECT_EQ(testing::bound_text("MATCH0"), "b");
  EXPECT_EQ(testing::bound_text("MATCH1"), "old");
  EXPECT_EQ(testing::bound_text("MATCH2"), "b");
  EXPECT_EQ(testing::bound_text("MATCH3"), std::nullopt);
}

// The inner patches run over the text being rewritten: what they write in
// place lands in it until a patch makes a new buffer; a failure ends the
// list for that match (after the patch's own lines) and the rewriting
// goes on.
TEST_F(TppatchText, ReplaceEvaluateInnerPatches) {
  const std::string write_line = "ERROR: illegal 1-byte write (\0) offset 100 of 2-byte file snippet\n"s;
  check({
      {"REPLACE_EVALUATE ~b~ BEGIN WRITE_BYTE 0 0x41 END ~x~", "abc", "Axc"},
      {"REPLACE_EVALUATE ~b~ BEGIN INSERT_BYTES 0 1 WRITE_BYTE 0 0x41 END ~x~", "abc", "axc"},
      {"REPLACE_EVALUATE ~b~ BEGIN WRITE_BYTE 2 0x41 INSERT_BYTES 0 1 WRITE_BYTE 0 0x42 END ~x~", "abc", "axA"},
      {"REPLACE_EVALUATE ~b~ BEGIN WRITE_BYTE 1 0x63 END ~x~", "abc", "acc"},
      {"REPLACE_EVALUATE ~b~ BEGIN READ_BYTE 0 c SPRINT t ~%c%~ END ~%t%~", "abc", "a97c"},
      {"REPLACE_EVALUATE ~a~ BEGIN SET x = 1 WRITE_BYTE 100 0 SET x = 2 END ~%x%~", "aa", "11",
       write_line + write_line},
      {"REPLACE_EVALUATE ~h~ BEGIN WRITE_FILE 0 ~mod/a.txt~ END ~-~", "abcdefgh", "x%y%efg-"},
      {"REPLACE_EVALUATE ~a~ BEGIN EVALUATE_BUFFER WRITE_BYTE 1 0x42 END ~-~", "a%y%", "-%y%"},
      // Through conditions, loops and calls alike.
      {"REPLACE_EVALUATE ~\\([0-9]+\\)~ BEGIN PATCH_IF MATCH1 > 5 BEGIN SET x = 0 END ELSE BEGIN SET x = MATCH1 + 1 "
       "END END ~%x%~",
       "1 7 3", "2 0 4"},
      {"REPLACE_EVALUATE ~b~ BEGIN PATCH_IF 1 BEGIN WRITE_BYTE 0 0x41 END END ~x~", "abc", "Axc"},
      {"REPLACE_EVALUATE ~b~ BEGIN SET i = 0 WHILE i < 2 BEGIN WRITE_BYTE i 0x41 SET i += 1 END END ~x~", "abcb",
       "AAcx"},
      {"REPLACE_EVALUATE ~b~ BEGIN PATCH_IF 1 BEGIN INSERT_BYTES 0 1 END WRITE_BYTE 0 0x41 END ~x~", "abc", "axc"},
      {"REPLACE_EVALUATE ~b~ BEGIN PATCH_IF 1 BEGIN WRITE_BYTE 0 0x41 WRITE_BYTE 100 0 END SET z = 1 END ~x%z%~",
       "abc", "Ax%z%c", "ERROR: illegal 1-byte write (\0) offset 100 of 3-byte file snippet\n"s},
  });
}

// A function's body is not known in advance: it runs on a copy of the
// text, which replaces the text when it kept its length.
TEST(TppatchTextCalls, ReplaceEvaluateRunsFunctionsOnACopy) {
  testing::Engine_case e;
  testing::run_actions(
      "DEFINE_PATCH_FUNCTION mark BEGIN WRITE_BYTE 0 0x41 END "
      "DEFINE_PATCH_FUNCTION grow BEGIN INSERT_BYTES 0 1 WRITE_BYTE 0 0x42 END");
  EXPECT_EQ(testing::run_patches("REPLACE_EVALUATE ~b~ BEGIN LPF mark END END ~x~", "abc"), "Axc");
  EXPECT_EQ(testing::run_patches("REPLACE_EVALUATE ~b~ BEGIN LPF grow END WRITE_BYTE 1 0x43 END ~x~", "abc"), "axc");
  EXPECT_EQ(testing::run_patches("REPLACE_EVALUATE ~b~ BEGIN LPF mark END LPF grow END END ~x~", "abc"), "Axc");
}

TEST_F(TppatchText, EvaluateBuffer) {
  var::set_int32("NAME", 5);
  check({
      {"EVALUATE_BUFFER", "a%y%b%none%\0"s, "aqb%none%\0"s},
      {"EVAL", "%NAME%%NAME%", "55"},
      {"EVALUATE_BUFFER_SPECIAL ~#~", "a#NAME#b #OTHER# %NAME%", "a5b #OTHER# %NAME%"},
      {"EVALUATE_BUFFER_SPECIAL ~#~", "#OTHER#NAME#", "#OTHER5"},
      {"EVALUATE_BUFFER_SPECIAL ~#~", "##NAME##", "#5#"},
      // Delimiters that regular expressions treat specially.
      {"EVALUATE_BUFFER_SPECIAL ~.~", "a.NAME.b", "a5b"},
      {"EVALUATE_BUFFER_SPECIAL ~$~", "$NAME$", "5"},
      {"EVALUATE_BUFFER_SPECIAL ~]~", "a]NAME]b", "a5b"},
      {"EVALUATE_BUFFER_SPECIAL ~^~", "^NAME^", "5"},
      {"EVALUATE_BUFFER_SPECIAL ~\\~", "a\\NAME\\b", "a5b"},
      {"EVALUATE_BUFFER_SPECIAL ~##~", "#NAME#", "#NAME#", "",
       failure("EVALUATE_BUFFER_SPECIAL with more or less than one character")},
      {"EVALUATE_BUFFER_SPECIAL ~~", "#NAME#", "#NAME#", "",
       failure("EVALUATE_BUFFER_SPECIAL with more or less than one character")},
  });
}

TEST_F(TppatchText, FilesJoinedIn) {
  const std::string ten = "0123\0" "56789"s;
  const std::string s = "ABCDEFGHIJKLMNOP";
  check({
      {"APPEND_FILE ~mod/a.txt~", "ab", "abx%y%"},
      {"APPEND_FILE_EVALUATE ~mod/a.txt~", "ab", "abxq"},
      {"APPEND_FILE ~mod/%y%.txt~", "", "from q"},
      {"APPEND_FILE ~mod/ten.bin~", "\0"s, "\0"s + ten},
      {"APPEND_FILE ~mod/none.txt~", "ab", "ab", "ERROR: error loading [mod/none.txt]\n",
       "Sys_error(\"mod/none.txt: No such file or directory\")"},
      // WRITE_FILE: in place, when the file fits from the offset.
      {"WRITE_FILE 6 ~mod/ten.bin~", s, "ABCDEF" + ten},
      {"WRITE_FILE 0 ~mod/ten.bin~", s, ten + "KLMNOP"},
      {"WRITE_FILE 11 ~mod/ten.bin~", s, s,
       "Not enough room for [mod/ten.bin] (10 bytes) if you start at position 11 in a 16 byte buffer!",
       failure("ERROR: cannot process WRITE_FILE")},
      {"WRITE_FILE 17 ~mod/%y%.txt~", s, s,
       "Not enough room for [mod/q.txt] (6 bytes) if you start at position 17 in a 16 byte buffer!",
       failure("ERROR: cannot process WRITE_FILE")},
      {"WRITE_FILE (0 - 1) ~mod/ten.bin~", s, s, "", "Invalid_argument(\"String.blit\")"},
      // INSERT_FILE: anywhere from the start to the end.
      {"INSERT_FILE 0 ~mod/ten.bin~", s, ten + s},
      {"INSERT_FILE 3 ~mod/%y%.txt~", "abcd", "abcfrom qd"},
      {"INSERT_FILE 16 ~mod/ten.bin~", s, s + ten},
      {"INSERT_FILE 17 ~mod/ten.bin~", s, s, "", "Invalid_argument(\"String.sub\")"},
      {"INSERT_FILE (0 - 1) ~mod/ten.bin~", s, s, "", "Invalid_argument(\"String.sub\")"},
  });
}

// 400 bytes that deflate to well under 100, and a buffer holding their
// stream at offset 8 in a 100-byte slot, between a head and a tail.
struct Packed {
  std::string data, stream, buffer;
  Packed() {
    for (int i = 0; i < 400; ++i) data += static_cast<char>("abcdefgh\0"[i % 9] + (i % 50 == 0 ? 1 : 0));
    stream = cbif::compress(9, data, 0, 400);
    buffer = "HEADhead" + stream + std::string(100 - stream.size(), '\0') + "TAIL";
  }
};

TEST_F(TppatchText, Decompress) {
  const Packed k;
  ASSERT_LT(k.stream.size(), 100u);
  const std::string& b = k.buffer;
  const std::string wrong_size = "Cbif.Error(\"wrong uncompressed size\")";
  check({
      {"DECOMPRESS_REPLACE_FILE 8 100 400", b, k.data},
      {"DECOMPRESS_INTO_FILE 8 100 400 4 108", b, "HEAD" + k.data + "TAIL"},
      {"DECOMPRESS_INTO_FILE 8 100 400 112 112", b, b + k.data},
      {"DECOMPRESS_INTO_FILE 8 100 400 0 0", b, k.data + b},
      {"DECOMPRESS_INTO_VAR 8 100 400 v", b, b},
      // Another size, a damaged stream, a slice or range outside the buffer.
      {"DECOMPRESS_REPLACE_FILE 8 100 401", b, b, "", wrong_size},
      {"DECOMPRESS_REPLACE_FILE 8 100 399", b, b, "", "Cbif.Error(\"uncompress\")"},
      {"DECOMPRESS_REPLACE_FILE 8 100 0x7fffffff", b, b, "", wrong_size},
      {"DECOMPRESS_REPLACE_FILE 0 100 400", b, b, "", "Cbif.Error(\"invalid or incomplete deflate data\")"},
      {"DECOMPRESS_REPLACE_FILE 8 105 400", b, b, "", "Invalid_argument(\"Gz.uncompress\")"},
      {"DECOMPRESS_REPLACE_FILE (0 - 1) 10 400", b, b, "", "Invalid_argument(\"Gz.uncompress\")"},
      {"DECOMPRESS_INTO_FILE 8 100 400 108 4", b, b, "", "Invalid_argument(\"String.sub\")"},
      {"DECOMPRESS_INTO_FILE 8 100 400 4 113", b, b, "", "Invalid_argument(\"String.sub\")"},
  });
  EXPECT_EQ(testing::bound_text("v"), k.data);
}

TEST_F(TppatchText, Compress) {
  const Packed k;
  const std::string& d = k.data;
  check({
      {"COMPRESS_REPLACE_FILE 0 400 9", d, k.stream},
      {"COMPRESS_INTO_FILE 0 400 9 0 400", d, k.stream},
      {"COMPRESS_INTO_FILE 0 400 9 400 400", d, d + k.stream},
      {"COMPRESS_REPLACE_FILE 0 BUFFER_LENGTH 1 DECOMPRESS_REPLACE_FILE 0 BUFFER_LENGTH 400", d, d},
      {"COMPRESS_REPLACE_FILE 0 400 10", d, d, "", "Invalid_argument(\"Gz.compress\")"},
      {"COMPRESS_REPLACE_FILE 1 400 9", d, d, "", "Invalid_argument(\"Gz.compress\")"},
      {"COMPRESS_INTO_FILE 0 400 9 0 401", d, d, "", "Invalid_argument(\"String.sub\")"},
  });
  // COMPRESS_INTO_VAR leaves the buffer; the variable's stream inflates back.
  EXPECT_EQ(patched("COMPRESS_INTO_VAR 0 400 0 z", d).buffer, d);
  const std::optional<std::string> z = testing::bound_text("z");
  ASSERT_TRUE(z);
  EXPECT_EQ(cbif::uncompress(*z, 0, static_cast<long long>(z->size()), 400), d);
  // An empty slice deflates to a stream of nothing.
  EXPECT_EQ(patched("COMPRESS_INTO_VAR 400 0 9 e", d).failure, ok);
  EXPECT_EQ(testing::bound_text("e"), cbif::compress(9, "", 0, 0));
}

}  // namespace
}  // namespace kemlu
