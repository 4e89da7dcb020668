// Patch variables, texts and messages through the script grammar: SET and
// its compound forms, the text builders with the SPRINTF conversions,
// re-casing, IDS symbols, PATCH_READLN typed and replayed, printing and
// console silence, and seeding the generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"
#include "tp/tp.h"

namespace kemlu {
namespace {

using namespace std::string_literals;

struct Outcome {
  std::string console;
  std::string failure;  // "no failure" or the failure's text
};

// A game with two strings and an IDS table; variables and flags start
// afresh in every test, with y bound to "q".
class TppatchVars : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    tpstate::state.readln_answers.clear();
    tpstate::state.interactive = true;
    g_.emplace([](testing::Game_fixture& f) {
      f.dialog = {testing::tlk_text("male 0"), testing::tlk_text("male 1")};
      f.file("override/SPELL.IDS", "IDS V1.0\n2101 CLERIC_BLESS\n0x10 WIZARD_SIXTEEN\n");
    });
    var::set_string("y", "q");
  }
  void TearDown() override {
    g_.reset();
    testing::reset_util_flags();
    tpstate::state.readln_answers.clear();
    tpstate::state.interactive = true;
  }

  static Outcome patched(const std::string& script, bool with_log = false, std::string* log = nullptr) {
    testing::Output_capture out(with_log);
    Outcome o;
    o.failure = testing::failure_of([&] { testing::run_patches(script, "ABCD"); });
    o.console = out.console();
    if (log) *log = out.log();
    return o;
  }

  static std::optional<std::string> variable(const std::string& name) { return testing::bound_text(name); }

  std::optional<testing::Snippet_game> g_;
};

// One case of a table: a script, then the text of v (or unbound), what
// was printed and how it ended.
struct Case {
  std::string script;
  std::optional<std::string> v;
  std::string console = "";
  std::string failure = "no failure";
};

void run_table(const std::vector<Case>& cases, const std::function<Outcome(const std::string&)>& patched,
               const std::function<std::optional<std::string>()>& v) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    var::reset();
    var::set_string("y", "q");
    tppe::state.report_int_conversion = true;
    const Outcome o = patched(c.script);
    EXPECT_EQ(o.failure, c.failure);
    EXPECT_EQ(o.console, c.console);
    EXPECT_EQ(v(), c.v);
  }
}

TEST_F(TppatchVars, SetAndItsCompoundForms) {
  run_table(
      {
          {"SET v = 5", "5"},
          {"v = 2 + 3", "5"},
          {"SET v = 5 v += 2", "7"},
          {"SET v = 5 v += 2 ++v", "8"},
          {"SET v = 5 SET ++v", "6"},
          {"SET v = 5 --v", "4"},
          {"SET v = 5 v -= 7", "-2"},
          {"SET v = 5 v *= 3", "15"},
          {"SET v = 7 v /= 2", "3"},
          {"SET v = 5 v |= 8", "13"},
          {"SET v = 5 v &= 4", "4"},
          {"SET v = 5 v <<= 2", "20"},
          {"SET v = 20 v >>= 2", "5"},
          {"SET v = 5 v ^^= 1", "4"},
          {"SET v = 2147483647 ++v", "-2147483648"},
          {"SET v = BYTE_AT 1", "66"},
          {"SET v = BUFFER_LENGTH", "4"},
          {"SET v = nothing", std::nullopt, "ERROR: cannot convert nothing or %nothing% to an integer\n",
           "Not_found"},
      },
      [&](const std::string& s) { return patched(s); }, [&] { return variable("v"); });
  // The name is evaluated, not substituted.
  EXPECT_EQ(patched("SET EVAL ~v_%y%~ = 3 SET ~w_%y%~ = 4").failure, "no failure");
  EXPECT_EQ(variable("v_q"), "3");
  EXPECT_EQ(var::get_string_exact("%w_%y%%"), "4");
}

TEST_F(TppatchVars, TextBuilders) {
  run_table(
      {
          {"SPRINT v ~a%y%b~", "aqb"},
          {"SPRINT v #1", "male 1"},
          {"SPRINT v @7", std::nullopt, "ERROR: No translation provided for @7\n", "Not_found"},
          {"SNPRINT 3 v ~abcdef~", "abc"},
          {"SNPRINT 10 v ~abc~", "abc"},
          {"SNPRINT 2 v ~%y%%y%%y%~", "qq"},
          {"SNPRINT 0 v ~abc~", ""},
          {"SNPRINT (0 - 1) v ~abc~", std::nullopt, "", "Invalid_argument(\"String.sub\")"},
          {"TEXT_SPRINT v ~<%y%>~", "<q>"},
          {"SPACES v ~abcd~", "    "},
          {"SPACES v ~%y%~", " "},
          {"QUOTE v ~a.b~", "a\\.b"},
          {"QUOTE v ~$^.*+?[]\\x~", "\\$\\^\\.\\*\\+\\?\\[\\]\\\\x"},
          {"SET v = 12 TO_UPPER v", "12"},
          {"SPRINT v ~aBc~ TO_UPPER v", "ABC"},
          {"SPRINT v ~aBc\xC0~ TO_LOWER v", "abc\xE0"},
          {"SPRINT v ~\xE0~ TO_UPPER v", "\xC0"},
          {"TO_LOWER v", std::nullopt, "", "Not_found"},
          {"SET_IDS_SYMBOL_OF_INT v ~SPELL~ 2101", "CLERIC_BLESS"},
          {"LOOKUP_IDS_SYMBOL_OF_INT v ~SPELL~ 16", "WIZARD_SIXTEEN"},
          {"LOOKUP_IDS_SYMBOL_OF_INT v ~SPELL~ 9999", "9999"},
      },
      [&](const std::string& s) { return patched(s); }, [&] { return variable("v"); });
  // SET_IDS_SYMBOL_OF_INT substitutes the file, and binds the name as
  // written.
  var::set_string("f", "SPELL");
  EXPECT_EQ(patched("SET_IDS_SYMBOL_OF_INT ~v%y%~ ~%f%~ 2101").failure, "no failure");
  EXPECT_EQ(variable("v%y%"), "CLERIC_BLESS");
}

// TEXT_SPRINT, SPACES and QUOTE shadow the binding they find; SPRINT and
// SNPRINT replace it.
TEST_F(TppatchVars, ShadowingAndReplacingBindings) {
  EXPECT_EQ(patched("SPRINT v ~a~ TEXT_SPRINT v ~b~ SPACES v ~cc~ QUOTE v ~.~").failure, "no failure");
  EXPECT_EQ(variable("v"), "\\.");
  var::remove_local("v");
  EXPECT_EQ(variable("v"), "  ");
  var::remove_local("v");
  EXPECT_EQ(variable("v"), "b");
  var::remove_local("v");
  EXPECT_EQ(variable("v"), "a");
  EXPECT_EQ(patched("SPRINT w ~a~ SPRINT w ~b~ SNPRINT 1 w ~cd~").failure, "no failure");
  var::remove_local("w");
  EXPECT_EQ(variable("w"), std::nullopt);
}

TEST_F(TppatchVars, SprintfConversions) {
  run_table(
      {
          {"SPRINTF v ~%d-%s-%x~ (3 ~ab~ 255)", "3-ab-0xff"},
          {"SPRINTF v ~%d-%s-%x~ (3 ~ab~ 255 4)", "3-ab-0xff", "", "Failure(\"SPRINTF: too many arguments\")"},
          {"SPRINTF v ~%d-%s-%x~ (3 ~ab~)", std::nullopt, "", "Failure(\"hd\")"},
          {"SPRINTF v ~%x %x %x~ ((0 - 1) 0 0x7fffffff)", "0xffffffff 0x0 0x7fffffff"},
          {"SPRINTF v ~%s~ (name)", "name"},
          {"SPRINTF v ~%s~ (~%y%~)", "q"},
          {"SPRINTF v ~%s~ (y)", "y"},
          {"SET n = 7 SPRINTF v ~%s/%d~ (n n)", "7/7"},
          {"SPRINTF v ~%s~ ((2 + 2))", "4"},
          {"SPRINTF v ~%s~ ((nothing + 1))", std::nullopt,
           "ERROR: cannot convert nothing or %nothing% to an integer\n", "Not_found"},
          {"SPRINTF v ~%d~ (name)", std::nullopt, "ERROR: cannot convert name or %name% to an integer\n",
           "Not_found"},
          {"SPRINTF v ~100% %y% %D%%~ ()", "100% %y% %D%%"},
          {"SPRINTF v ~%dx%~ (1)", "1x%"},
          {"SPRINTF v @7 ()", std::nullopt, "ERROR: No translation provided for @7\n", "Not_found"},
          {"SPRINTF v #1 ()", "male 1"},
      },
      [&](const std::string& s) { return patched(s); }, [&] { return variable("v"); });
}

// %s clears the conversion report and leaves it cleared; %d reports as
// the evaluator does.
TEST_F(TppatchVars, SprintfAndTheConversionReport) {
  EXPECT_EQ(patched("SPRINTF v ~%s~ (name)").console, "");
  EXPECT_FALSE(tppe::state.report_int_conversion);
  tppe::state.report_int_conversion = true;
  EXPECT_EQ(patched("SPRINTF v ~%d~ (name)").console, "ERROR: cannot convert name or %name% to an integer\n");
}

// --debug-vorn shows the name, the format and every value as %s shows it.
TEST_F(TppatchVars, SprintfTrace) {
  util_state.debug_internal_flag = true;
  const Outcome o = patched("SPRINTF v ~%d:%s~ (3 ab)");
  EXPECT_EQ(o.console, "SPRINTF v ~%d:%s~ 3 ab \n");
  EXPECT_EQ(variable("v"), "3:ab");
}

// Typed answers are bound and recorded, newest first; a trailing CR goes;
// the end of input fails without a loop.
TEST_F(TppatchVars, ReadlnReadsTheConsoleWhenInteractive) {
  std::string input = "first\r\nsecond\n";
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  ASSERT_NE(in, nullptr);
  std::FILE* old = util_state.console_in;
  util_state.console_in = in;
  const Outcome o = patched("PATCH_READLN a PATCH_READLN EVAL ~b%y%~ PATCH_READLN c");
  util_state.console_in = old;
  std::fclose(in);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.failure, "End_of_file");
  EXPECT_EQ(variable("a"), "first");
  EXPECT_EQ(variable("bq"), "second");
  EXPECT_EQ(variable("c"), std::nullopt);
  ASSERT_EQ(tpstate::state.readln_answers.size(), 2u);
  EXPECT_EQ(tpstate::state.readln_answers[0].answer, "second");
  EXPECT_EQ(tpstate::state.readln_answers[1].answer, "first");
}

// Not interactive: the recorded answers are replayed first to last,
// whatever variable they were typed for, with standard input closed.
TEST_F(TppatchVars, ReadlnReplaysRecordedAnswers) {
  tpstate::state.interactive = false;
  tpstate::state.readln_answers = {{tp::get_pe_string("old"), "one"}, {tp::get_pe_string("old"), "two"}};
  std::FILE* closed = std::fopen("/dev/null", "r");
  ASSERT_NE(closed, nullptr);
  std::FILE* old = util_state.console_in;
  util_state.console_in = closed;
  const Outcome o = patched("PATCH_READLN a PATCH_READLN b");
  EXPECT_EQ(o.failure, "no failure");
  EXPECT_EQ(variable("a"), "one");
  EXPECT_EQ(variable("b"), "two");
  EXPECT_EQ(variable("old"), std::nullopt);
  EXPECT_TRUE(tpstate::state.readln_answers.empty());

  const Outcome none = patched("PATCH_READLN c");
  util_state.console_in = old;
  std::fclose(closed);
  EXPECT_EQ(none.console, "Not enough backed up entries in your replies");
  EXPECT_EQ(none.failure, "Failure(\"Missing READLN strings\")");
  EXPECT_EQ(variable("c"), std::nullopt);
}

// PATCH_SILENT keeps messages off the console (the log still gets them)
// beyond the patch list; PATCH_PRINT always prints and ends the silence.
TEST_F(TppatchVars, PrintingAndSilence) {
  std::string log;
  Outcome o = patched("PATCH_SILENT DELETE_BYTES 9 1", true, &log);
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(log, "DELETE_BYTES out of bounds - file is long 4, point given is 9, bytes were 1\n");
  EXPECT_TRUE(util_state.silent_flag);
  o = patched("PATCH_PRINT ~hello %y%~ DELETE_BYTES 9 1");
  EXPECT_FALSE(util_state.silent_flag);
  EXPECT_EQ(o.console, "\nhello q\nDELETE_BYTES out of bounds - file is long 4, point given is 9, bytes were 1\n");
  EXPECT_EQ(patched("PATCH_SILENT PATCH_VERBOSE PATCH_PRINT #1").console, "\nmale 1\n");
  EXPECT_FALSE(util_state.silent_flag);
}

// PATCH_RANDOM_SEED seeds as the evaluator's own seeding does; a value
// that fails seeds from the system without a conversion error, and the
// conversion report is on afterwards whatever it was.
TEST_F(TppatchVars, RandomSeed) {
  auto draws = [] {
    std::vector<std::int32_t> d;
    for (int i = 0; i < 5; ++i) d.push_back(tppe::random_bits());
    return d;
  };
  tppe::random_seed(12345);
  const std::vector<std::int32_t> expected = draws();
  EXPECT_EQ(patched("SET s = 12340 PATCH_RANDOM_SEED s + 5").failure, "no failure");
  EXPECT_EQ(draws(), expected);

  tppe::state.report_int_conversion = false;
  const Outcome o = patched("PATCH_RANDOM_SEED ~abc~");
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(o.failure, "no failure");
  EXPECT_TRUE(tppe::state.report_int_conversion);
}

}  // namespace
}  // namespace kemlu
