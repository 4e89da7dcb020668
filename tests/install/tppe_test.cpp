// The value-expression evaluator, through the real grammar: a table of
// expressions (with a buffer and variables) and what each gives, the
// generator against the vectors of an independent reference model, and
// the questions about files, the game, dialogues and the log over small
// fixture games.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/regexp.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"
#include "install/tppe.h"
#include "install/tppe_queries.h"
#include "platform/case_ins.h"
#include "support/dlg_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using testing::eval;
using testing::Outcome;
using testing::Snippet_game;

// The text an Outcome carries when evaluation ends in Not_found, which has no message of its own,
// so nothing follows the name.
const std::string not_found = "Not_found";
// Gives the text of a Failure as Outcome reports it: failure("resolve") becomes Failure("resolve")
// with the quotes included. The message is pasted in unescaped.
std::string failure(const std::string& message) { return "Failure(\"" + message + "\")"; }

/// One row of a case table: the expression and its buffer, then either
/// the value or the failure, and the console lines it prints.
struct Case {
  // Also the trace text, so a mismatch names the row it came from.
  const char* expression;
  // A std::string and not a char pointer, because some buffers hold zero bytes.
  std::string buffer;
  // Empty where the row expects evaluation to fail; the failure field then says how.
  std::optional<std::int32_t> value;
  // Stays empty in rows that expect a value, so an unexpected failure shows up as a difference
  // here too.
  std::string failure;
  // Compared whole, so a row with an empty text also asserts that nothing was printed.
  std::string printed;
};

// Evaluates the rows in order against state they share: variables, the generator and the
// conversion report carry over from one row to the next. Some tables depend on this, so rows
// cannot be reordered freely. The checks are EXPECTs, so one bad row does not hide the others.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const Outcome o = eval(c.expression, c.buffer);
    EXPECT_EQ(o.value, c.value);
    EXPECT_EQ(o.failure, c.failure);
    EXPECT_EQ(o.printed, c.printed);
  }
}

// The line an out-of-bounds read prints before it fails. For example illegal(2, 9, 10) reads
// "ERROR: illegal 2-byte read from offset 9 of 10-byte file". Argument order is width, offset,
// buffer length.
std::string illegal(int size, int offset, int length) {
  return "ERROR: illegal " + std::to_string(size) + "-byte read from offset " + std::to_string(offset) + " of " +
         std::to_string(length) + "-byte file\n";
}

// Ten bytes, each one more than its offset, so an expected value shows which bytes were read and
// in which order.
const std::string ten = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A";
// Written as a subtraction because 2147483648 does not fit an int, so the literal with a minus
// sign would have a wider type.
constexpr std::int32_t int_min = -2147483647 - 1;

// GoogleTest constructs a fresh fixture object for every TEST_F, so each test gets its own game,
// in place before its body binds any variables.
class Tppe : public ::testing::Test {
 protected:
  Snippet_game game;
};

// Covers cases C++ leaves undefined for int: overflow, division by zero, the minimum divided by
// -1, and shift counts outside 0 to 31. Each has a fixed result here, so a plain int operator in
// the evaluator would not be enough.
TEST_F(Tppe, ArithmeticWrapsAndItsEdgesAreDefined) {
  // Division truncates towards zero, so 7 / -2 is -3. Shift results fit a count reduced to its low
  // five bits: 33 acts as 1 and 32 as 0. Exponents in brackets are fractions: 2 ** (1 2) is the
  // square root, 1.41, cut to 1. Results that are not a number, or are 2147483648, come out as the
  // minimum integer.
  check({
      {"2147483647 + 1", "", int_min, "", ""},
      {"~-2147483648~ - 1", "", 2147483647, "", ""},
      {"65536 * 65536", "", 0, "", ""},
      {"~-2147483648~ * ~-1~", "", int_min, "", ""},
      {"7 / ~-2~", "", -3, "", ""},
      {"~-7~ / 2", "", -3, "", ""},
      {"5 / 0", "", 0, "", ""},
      {"~-2147483648~ / ~-1~", "", int_min, "", ""},
      {"1 BLSL 33", "", 2, "", ""},
      {"1 BLSL 32", "", 1, "", ""},
      {"~-1~ BLSL 31", "", int_min, "", ""},
      {"~-8~ BASR 1", "", -4, "", ""},
      {"~-8~ BASR 63", "", -1, "", ""},
      {"~-8~ BLSR 28", "", 15, "", ""},
      {"5 BLSR ~-1~", "", 0, "", ""},
      {"6 BAND 3", "", 2, "", ""},
      {"6 BOR 3", "", 7, "", ""},
      {"6 BXOR 3", "", 5, "", ""},
      {"BNOT 0", "", -1, "", ""},
      {"ABS ~-5~", "", 5, "", ""},
      {"ABS ~-2147483648~", "", int_min, "", ""},
      {"2 ** 10", "", 1024, "", ""},
      {"2 ** (1 2)", "", 1, "", ""},
      {"0 ** (1 0)", "", 0, "", ""},
      {"2 ** ~-1~", "", 0, "", ""},
      {"2 ** 31", "", int_min, "", ""},
      {"~-2~ ** 31", "", int_min, "", ""},
      {"~-8~ ** (1 3)", "", int_min, "", ""},  // no real cube root of a negative in pow
      {"1 ** (0 0)", "", 1, "", ""},
      {"3 ** (0 0)", "", int_min, "", ""},
      {"2 ** BYTE_AT 0", "", 0, "", illegal(1, 0, 0)},  // the operand's failure is swallowed
      {"3 > 2", "", 1, "", ""},
      {"~-1~ < 0", "", 1, "", ""},
      {"2 >= 2", "", 1, "", ""},
      {"2 <= 1", "", 0, "", ""},
      {"3 = 3", "", 1, "", ""},
      {"3 != 4", "", 1, "", ""},
      {"NOT 7", "", 0, "", ""},
      {"NOT 0", "", 1, "", ""},
  });
}

// A read is legal when offset plus width stays within the length: in ten bytes SHORT_AT 8 is the
// last good one and SHORT_AT 9 fails. The offset 2147483647 is there because adding the width in
// 32 bits would overflow and could slip past a naive check.
TEST_F(Tppe, ReadsAreLittleEndianAndBoundsChecked) {
  // SHORT_AT 8 finds 09 then 0A and gives 0x0A09, low byte first. The S forms sign-extend, so
  // bytes 00 80 are 32768 or -32768. Buffers with zero bytes pass an explicit length, since
  // construction from a bare literal would stop at the first zero.
  check({
      {"BYTE_AT 0", "", std::nullopt, failure("Read out of bounds"), illegal(1, 0, 0)},
      {"SHORT_AT 9", ten, std::nullopt, failure("Read out of bounds"), illegal(2, 9, 10)},
      {"SHORT_AT 8", ten, 0x0A09, "", ""},
      {"LONG_AT 6", ten, 0x0A090807, "", ""},
      {"LONG_AT 7", ten, std::nullopt, failure("Read out of bounds"), illegal(4, 7, 10)},
      {"SBYTE_AT ~-1~", ten, std::nullopt, failure("Read out of bounds"), illegal(1, -1, 10)},
      {"LONG_AT 2147483647", ten, std::nullopt, failure("Read out of bounds"), illegal(4, 2147483647, 10)},
      {"BYTE_AT 0", "\xFF", 255, "", ""},
      {"SBYTE_AT 0", "\xFF", -1, "", ""},
      {"SHORT_AT 0", std::string("\x00\x80", 2), 32768, "", ""},
      {"SSHORT_AT 0", std::string("\x00\x80", 2), -32768, "", ""},
      {"SSHORT_AT 0", "\xFF\x7F", 32767, "", ""},
      {"LONG_AT 0", "\xFF\xFF\xFF\xFF", -1, "", ""},
      {"SLONG_AT 0", std::string("\x00\x00\x00\x80", 4), int_min, "", ""},
      {"BUFFER_LENGTH", ten, 10, "", ""},
      {"BUFFER_LENGTH", "", 0, "", ""},
  });
}

// A text is tried as a number, then as the variable named by the text inside percent signs, then
// as the variable whose full name is the text itself.
TEST_F(Tppe, TextsConvertAsNumbersThenAsVariables) {
  var::set_int32("X", 7);
  // A variable's text is converted by the same number rules, so this one gives 32.
  var::set_string("HEX", "0x20");
  var::set_string("WORD", "abc");
  var::set_int32("%X%", 9);  // the variable %%X%%, which %X% names first
  var::set_int32("arr_1_2", 5);
  // Unsigned 32-bit values are accepted and wrap, so 2147483648 becomes the minimum and 0xFFFFFFFF
  // becomes -1, while 4294967296 no longer fits and is looked up as a name. The two WORD rows fail
  // differently because the last lookup decides: for WORD it finds no binding, for %WORD% it finds
  // abc, which is not an integer.
  check({
      {"0x10", "", 16, "", ""},
      {"~-0b101~", "", -5, "", ""},
      {"0o17", "", 15, "", ""},
      {"1_000", "", 1000, "", ""},
      {"0xFFFFFFFF", "", -1, "", ""},
      {"2147483648", "", int_min, "", ""},
      {"4294967296", "", std::nullopt, not_found, "ERROR: cannot convert 4294967296 or %4294967296% to an integer\n"},
      {"~+5~", "", std::nullopt, not_found, "ERROR: cannot convert +5 or %+5% to an integer\n"},
      {"X", "", 7, "", ""},
      {"%X%", "", 7, "", ""},    // the quoted text X
      {"~%X%~", "", 9, "", ""},  // the text %X%: the variable %%X%% first
      {"HEX", "", 32, "", ""},
      {"WORD", "", std::nullopt, not_found, "ERROR: cannot convert WORD or %WORD% to an integer\n"},
      {"~%WORD%~", "", std::nullopt, failure("not an integer: abc"),
       "ERROR: cannot convert %WORD% or %%WORD%% to an integer\n"},
      {"EVALUATE_BUFFER ~%X%1~", "", 71, "", ""},
      {"$arr(1 2)", "", 5, "", ""},
      {"$arr(1 3)", "", std::nullopt, not_found, "ERROR: cannot convert arr_1_3 or %arr_1_3% to an integer\n"},
  });
  // Takes away the binding that the first lookup found, so the same text falls through to the
  // second lookup and gives 7 instead of 9.
  var::remove_local("%X%");
  EXPECT_EQ(eval("~%X%~").value, 7);  // now the variable %X% itself
}

// Regexp tests follow the comparison convention, where 0 means equal, so a match is 0 and a miss
// is 1. STRING_EQUAL is the other way round and gives 1 for equal.
TEST_F(Tppe, StringTestsSubstituteAndRegexpTestsGiveZeroOnAMatch) {
  var::set_int32("X", 7);
  // MATCHES and COMPARE look at the start of the text, so bar misses in foobar, but they need not
  // reach its end: fo+b matches the prefix foob. CONTAINS searches anywhere. All of them ignore
  // case. STRING_LENGTH counts after substitution, so %X%ab is 7ab, three bytes.
  check({
      {"~abc~ STRING_COMPARE ~abd~", "", -1, "", ""},
      {"~b~ STR_CMP ~a~", "", 1, "", ""},
      {"~ab~ STRING_COMPARE ~abc~", "", -1, "", ""},
      {"~ABC~ STRING_COMPARE_CASE ~abc~", "", 0, "", ""},
      {"~ab~ STRING_EQUAL ~ab~", "", 1, "", ""},
      {"~ab~ STRING_EQUAL ~aB~", "", 0, "", ""},
      {"~\xE9t\xE9~ STRING_EQUAL_CASE ~\xC9T\xC9~", "", 1, "", ""},
      {"~\xE9~ STRING_COMPARE ~z~", "", 1, "", ""},  // bytes compare unsigned
      {"~%X%~ STRING_EQUAL ~7~", "", 1, "", ""},
      {"~foobar~ STRING_MATCHES_REGEXP ~bar~", "", 1, "", ""},
      {"~foobar~ STRING_MATCHES_REGEXP ~FOO~", "", 0, "", ""},
      {"~foobar~ STRING_COMPARE_REGEXP ~fo+b~", "", 0, "", ""},
      {"~foobar~ STRING_CONTAINS_REGEXP ~BAR~", "", 0, "", ""},
      {"~foobar~ STRING_CONTAINS_REGEXP ~baz~", "", 1, "", ""},
      {"~x%X%~ STRING_CONTAINS_REGEXP ~x7~", "", 0, "", ""},
      {"~a~ STRING_MATCHES_REGEXP ~[a~", "", std::nullopt, failure("[ class not closed by ]"), ""},
      {"STRING_LENGTH ~%X%ab~", "", 3, "", ""},
      {"STRING_LENGTH ~~", "", 0, "", ""},
      {"VARIABLE_IS_SET X", "", 1, "", ""},
      {"VARIABLE_IS_SET ~%X%~", "", 1, "", ""},
      {"VARIABLE_IS_SET Y", "", 0, "", ""},
      {"IS_AN_INT X", "", 1, "", ""},
      {"IS_AN_INT 0x10", "", 1, "", ""},
  });
}

// The buffer is empty, so any BYTE_AT that is evaluated prints an error and fails. A row with a
// value and no output therefore proves that the operand was skipped. AND yields 0 or 1 and not an
// operand: 2 AND 3 is 1.
TEST_F(Tppe, AndOrAndTheConditionalEvaluateOnlyWhatTheyNeed) {
  check({
      {"0 AND BYTE_AT 5", "", 0, "", ""},
      {"1 OR BYTE_AT 5", "", 1, "", ""},
      {"2 AND 3", "", 1, "", ""},
      {"0 OR 0", "", 0, "", ""},
      {"1 AND BYTE_AT 5", "", std::nullopt, failure("Read out of bounds"), illegal(1, 5, 0)},
      {"1 ? 2 : BYTE_AT 9", "", 2, "", ""},
      {"0 ? BYTE_AT 9 : 3", "", 3, "", ""},
  });
}

// Both operands fail on the empty buffer and the first failure ends the evaluation, so the offset
// in the single printed line tells which side ran first: 2 for the right, 1 for the left.
TEST_F(Tppe, ComparisonsAndBitwiseOperatorsEvaluateTheirRightOperandFirst) {
  for (const char* op : {"=", ">", ">=", "<", "<=", "BAND", "BOR", "BXOR", "BLSL", "BLSR", "BASR"}) {
    const std::string text = std::string("BYTE_AT 1 ") + op + " BYTE_AT 2";
    EXPECT_EQ(eval(text).printed, illegal(1, 2, 0)) << op;
  }
  // These operators go left to right. Swapping an operator between the two lists would change
  // which error a script prints and how it consumes random draws.
  for (const char* op : {"+", "-", "*", "/", "AND", "OR"}) {
    const std::string text = std::string("BYTE_AT 1 ") + op + " BYTE_AT 2";
    EXPECT_EQ(eval(text).printed, illegal(1, 1, 0)) << op;
  }
  // The order of RANDOM draws shows it too.
  tppe::random_seed(3);
  // The shift count on the right is drawn first, then the shifted value; the sum after it draws
  // its tens and then its units.
  const std::int32_t shifted = eval("RANDOM (0 9) BLSL RANDOM (0 4)").value.value();
  const std::int32_t summed = eval("RANDOM (0 9) * 10 + RANDOM (0 9)").value.value();
  // The same seed again, so the direct calls below replay the four draws made through the grammar.
  tppe::random_seed(3);
  // Drawn before the bits although it stands to the right in the expression; exchanging these two
  // statements would pair the draws wrongly.
  const std::int32_t count = tppe::random_range(0, 4);
  const std::int32_t bits = tppe::random_range(0, 9);
  EXPECT_EQ(shifted, bits << count);
  // A statement of its own, because C++ does not fix the order in which the two operands of + are
  // evaluated.
  const std::int32_t tens = tppe::random_range(0, 9);
  EXPECT_EQ(summed, tens * 10 + tppe::random_range(0, 9));
}

// IS_AN_INT clears the shared report flag and does not restore it, so the second row still fails
// with Not_found but prints nothing. That row has to follow the first.
TEST_F(Tppe, IsAnIntSilencesConversionErrorsUntilReportingIsOnAgain) {
  check({
      {"IS_AN_INT nothing", "", 0, "", ""},
      {"nothing + 1", "", std::nullopt, not_found, ""},
  });
  EXPECT_FALSE(tppe::state.report_int_conversion);
  // Evaluation left the flag off, so the test sets it again by hand and expects the message to
  // return.
  tppe::state.report_int_conversion = true;
  EXPECT_EQ(eval("nothing").printed, "ERROR: cannot convert nothing or %nothing% to an integer\n");
}

TEST_F(Tppe, ArrayElementsAreNamedByTheirIndicesAndRecordTheirKeys) {
  var::set_int32("i", 2);
  auto lit = [](std::string t) { return tp::get_pe_string(t); };
  // Builds the array node directly so that both switches can be set independently: dereference
  // asks for the value bound to the joined name, record enters the indices in the array's key
  // table.
  auto element = [&](bool dereference, bool record, Pe_str_list indices, std::string base = "arr") {
    return pe_str::make(pe_str::DOLLARS{lit(base), std::move(indices), dereference, record});
  };
  // An index that needs evaluating: with i bound to 2 it yields 2, so the element is named arr_a_2
  // and the recorded key is the evaluated text, not %i%.
  const auto evaluated = pe_str::make(pe_str::EVALUATE_BUFFER{lit("%i%")});
  EXPECT_EQ(tppe::eval_pe_str(*element(false, true, {lit("a"), evaluated})), "arr_a_2");
  EXPECT_EQ(tppe::eval_pe_str(*element(false, true, {lit("b"), lit("1")})), "arr_b_1");
  EXPECT_EQ(tppe::eval_pe_str(*element(false, true, {lit("a"), lit("2")})), "arr_a_2");  // recorded once
  const var::Array_keys* keys = var::state.array_key_table.find("arr");
  ASSERT_TRUE(keys);
  // The key b, 1 was added second and so comes first. Recording a, 2 again neither duplicated it
  // nor moved it to the front.
  EXPECT_EQ(keys->newest_first(), (std::vector<var::array_key>{{"b", "1"}, {"a", "2"}}));

  var::set_string("arr_a_2", "value");
  EXPECT_EQ(tppe::eval_pe_str(*element(true, false, {lit("a"), lit("2")})), "value");
  EXPECT_EQ(tppe::eval_pe_str(*element(true, false, {lit("z")})), "arr_z");  // unbound: the name
  var::set_int32("0x1", 5);
  // With no indices the joined name is the base alone. It reads as a number, so it is returned as
  // it stands even though a variable of that name is bound to 5.
  EXPECT_EQ(tppe::eval_pe_str(*element(true, false, {}, "0x1")), "0x1");  // a number stays
  // The dereferencing calls had record off, so naming the element z added no key.
  EXPECT_EQ(var::state.array_key_table.find("arr")->size(), 2u);
}

TEST_F(Tppe, StringReferencesGiveTheirDisplayText) {
  // Wraps a game string as the kind of node a script's string reference parses to.
  const auto ref = [](tlk_string s) {
    pe_tlk_str t;
    t.node = pe_tlk_str::DLG_STRING{std::move(s)};
    return t;
  };
  EXPECT_EQ(tppe::eval_pe_tlk_str(game.get(), ref(tlk_string::string_ref(3))), "male 3");
  pe_tlk_str text;
  // The other kind of node holds a string expression, which is evaluated on the way: abc comes
  // back in upper case.
  text.node = pe_tlk_str::PATCH_STRING{pe_str::make(pe_str::UPPERCASE{tp::get_pe_string("abc")})};
  EXPECT_EQ(tppe::eval_pe_tlk_str(game.get(), text), "ABC");
  testing::Output_capture out;
  // A translation reference with no entry prints its message and then throws, so the capture has
  // to be in place before the call.
  EXPECT_THROW(tppe::eval_pe_tlk_str(game.get(), ref(tlk_string::trans_ref(77))), Not_found);
  EXPECT_EQ(out.console(), "ERROR: No translation provided for @77\n");
}

TEST_F(Tppe, DebugValuePrintsEveryValueAndTheWholeIsOneTimedSection) {
  // Clears what earlier tests may have recorded, so that the counts below concern this one
  // evaluation.
  stats::reset();
  settings.debug_value = true;
  const Outcome o = eval("1 + BYTE_AT 0", "\x05");
  EXPECT_EQ(o.value, 6);
  // A value is printed once it is known, so operands precede the expression that uses them: 1, the
  // offset 0, the byte 5 read there, and last the sum 6.
  EXPECT_EQ(o.printed,
            "Value [(1)] = 1\nValue [(0)] = 0\nValue [(BYTE_AT (0))] = 5\nValue [((1) + (BYTE_AT (0)))] = 6\n");
  // Four values were computed by nested evaluations, yet afterwards one stats frame remains and
  // the depth is back at 0, so every inner level was closed again.
  EXPECT_EQ(stats::state.timings.count("eval_pe"), 1u);
  EXPECT_EQ(stats::state.frames.size(), 1u);
  EXPECT_EQ(tppe::state.depth, 0);
}

// A sum nested deeper than any script writes evaluates without
// exhausting the stack.
TEST_F(Tppe, DeepExpressionsEvaluate) {
  // The chain grows from the inside: every step makes the previous sum the right operand of a new
  // one with 1 on its left. After 20000 steps both the nesting and the value are 20000.
  Ref<Patch_Exp> e = tp::number_exp(0);
  for (int i = 0; i < 20000; ++i) e = Patch_Exp::make(Patch_Exp::PLUS{tp::number_exp(1), e});
  EXPECT_EQ(tppe::eval_pe("", game.get(), *e), 20000);
  // Let the chain go one node at a time, not by recursive destruction.
  while (e->is<Patch_Exp::PLUS>()) e = Ref<Patch_Exp>(e->as<Patch_Exp::PLUS>().b);
}

// --- The generator ----------------------------------------------------------------

// The vectors come from reference.py beside them, a model of the
// generator written from its description alone.
TEST(Tppe_random, SeededSequencesMatchTheReferenceModel) {
  // A line holds the word bits or random, a seed, for random also the low and high bounds, and
  // then the expected draws up to the end of the line.
  std::ifstream in(std::string(KEMLU_FIXTURES) + "/tppe_random/vectors.txt");
  ASSERT_TRUE(in);
  // The generator is shared by the whole process, so its state is kept here and put back at the
  // end for the tests that follow.
  const tppe::State saved = tppe::state;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    std::istringstream words(line);
    std::string what;
    long long seed, low = 0, high = 0;
    words >> what >> seed;
    if (what == "random") words >> low >> high;
    // Reseeded for every line, so the lines are independent of one another.
    tppe::random_seed(static_cast<std::int32_t>(seed));
    for (long long expected; words >> expected;) {
      const std::int32_t got = what == "bits" ? tppe::random_bits()
                                              : tppe::random_range(static_cast<std::int32_t>(low),
                                                                   static_cast<std::int32_t>(high));
      // Stops at the first mismatch, because after one wrong draw the rest of the sequence says
      // nothing more.
      ASSERT_EQ(got, expected) << line;
    }
  }
  // An empty or shortened file would otherwise pass without comparing enough.
  EXPECT_EQ(lines, 24);
  tppe::state = saved;
}

TEST(Tppe_random, RandomRangeEdges) {
  const tppe::State saved = tppe::state;
  tppe::random_seed(0);
  // A copy to compare against, showing which calls leave the generator untouched.
  const tppe::Random_state before = tppe::state.random;
  EXPECT_EQ(tppe::random_range(5, 5), 5);
  // An empty range gives 0 and does not fail.
  EXPECT_EQ(tppe::random_range(6, 5), 0);
  EXPECT_EQ(tppe::state.random, before);  // neither draws
  EXPECT_THROW(tppe::random_range(int_min, 2147483647), Invalid_argument);
  // From -1 to 2147483647 there are 2147483649 values, more than the limit of 2147483647. The call
  // is refused before anything is drawn, which the comparison after it confirms.
  EXPECT_THROW(tppe::random_range(-1, 2147483647), Invalid_argument);
  EXPECT_EQ(tppe::state.random, before);
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t v = tppe::random_range(-3, 3);
    EXPECT_TRUE(v >= -3 && v <= 3) << v;
  }
  // Every run starts from the same table, whatever seeding did.
  EXPECT_EQ(tppe::State{}.random, tppe::initial_random_state());
  // The seed is unpredictable here, so what can be checked is the range: a draw has 30 bits and
  // lies from 0 to 1073741823.
  tppe::random_seed_from_system();
  for (int i = 0; i < 100; ++i) {
    const std::int32_t b = tppe::random_bits();
    EXPECT_TRUE(b >= 0 && b < (1 << 30)) << b;
  }
  tppe::state = saved;
}

TEST_F(Tppe, RandomThroughTheGrammarDrawsFromTheSharedGenerator) {
  tppe::random_seed(12345);
  // The first row must stay first, since its 4 is the first draw after the seed.
  check({
      {"RANDOM (1 6)", "", 4, "", ""},  // the first of the reference's (1 6) row for 12345
      {"RANDOM (5 5)", "", 5, "", ""},
      {"RANDOM (6 5)", "", 0, "", ""},
      {"RANDOM (~-2147483648~ 2147483647)", "", std::nullopt,
       "Invalid_argument(\"RANDOM (-2147483648 2147483647): the range holds more than 2147483647 values\")", ""},
  });
}

// --- Files, the game, dialogues and the log -------------------------------------

TEST(Tppe_files, TheExpansionArchiveTestIsTheRegexpOfTheRule) {
  const regexp::Regexp rule = regexp::compile("data.25.*\\.bif", true);
  for (const char* name : {"data/25Items.bif", "DATA\\25ITEMS.BIF", "data:25x.bif", "data/25.bif", "data/25.biff",
                           "Data/25Items.BIF.bak", "data/26items.bif", "data25items.bif", "xdata/25a.bif",
                           "data/25a\n.bif", "data\n25a.bif", "data/25", "data/2", "", "data/25.bi"}) {
    // The expected answer comes from the regexp itself, so the function must agree with it even on
    // odd names: a name that runs on after .bif, one with a prefix before data, and ones with a
    // newline inside.
    EXPECT_EQ(tppe::names_expansion_archive(name), regexp::match_at(rule, std::string_view(name)).has_value())
        << name;
  }
}

TEST(Tppe_files, FileTestsOnDiskInTheKeyAndInTheGame) {
  Snippet_game g([](testing::Game_fixture& f) {
    f.resource("data\\25Items.bif", "NEWITEM.ITM", "ITM V1  expansion");
    f.file("override/empty.itm", "");
    f.file("override/Notes.TXT", "first line\nHello World\n");
    f.file("md5.txt", "abc");
    f.file("data/25Stray.bif", "BIFF");
  });
  // Removed after the fixture has built the game, which leaves an archive that the KEY names but
  // the disk lacks.
  std::filesystem::remove(g.fixture().at("data/25Items.bif"));
  // Listings read before the removal would still show the archive, so they are dropped.
  platform::forget_listings();
  var::set_string("dir", "override");
  var::set_string("res", "sword");
  // A missing file has size -1, and no digest matches it. An empty resource counts as absent from
  // the game. FILE_CONTAINS fails on a missing file where FILE_CONTAINS_EVALUATED gives 0, and the
  // latter also finds game resources by name. The pattern ^hello matches the second line, so ^
  // holds after a newline and case is ignored.
  check({
      {"FILE_EXISTS ~override/shared.itm~", "", 1, "", ""},
      {"FILE_EXISTS ~OVERRIDE\\Shared.Itm~", "", 1, "", ""},
      {"FILE_EXISTS ~%dir%/lower.itm~", "", 1, "", ""},
      {"FILE_EXISTS ~override/nothing.itm~", "", 0, "", ""},
      {"FILE_EXISTS ~data/25items.bif~", "", 1, "", ""},  // listed in the KEY, gone from disk
      {"FILE_EXISTS ~data/25stray.bif~", "", 0, "", ""},  // on disk, not in the KEY
      {"FILE_EXISTS ~data/plain.bif~", "", 1, "", ""},
      {"FILE_EXISTS_IN_GAME ~sword.itm~", "", 1, "", ""},
      {"FILE_EXISTS_IN_GAME ~%res%.ITM~", "", 1, "", ""},
      {"FILE_EXISTS_IN_GAME ~LOWER.ITM~", "", 1, "", ""},
      {"FILE_EXISTS_IN_GAME ~empty.itm~", "", 0, "", ""},
      {"FILE_EXISTS_IN_GAME ~missing.itm~", "", 0, "", ""},
      {"FILE_IS_IN_COMPRESSED_BIF ~far.itm~", "", 1, "", ""},
      {"FILE_IS_IN_COMPRESSED_BIF ~SWORD.ITM~", "", 0, "", ""},
      {"FILE_IS_IN_COMPRESSED_BIF ~missing.itm~", "", std::nullopt,
       failure("couldn't find file missing.itm in a biff"), ""},
      {"FILE_SIZE ~md5.txt~ 3", "", 1, "", ""},
      {"FILE_SIZE ~MD5.TXT~ 4", "", 0, "", ""},
      {"FILE_SIZE ~nothing~ ~-1~", "", 1, "", ""},
      {"FILE_MD5 ~md5.txt~ ~900150983CD24FB0D6963F7D28E17F72~", "", 1, "", ""},
      {"FILE_MD5 ~md5.txt~ ~900150983cd24fb0d6963f7d28e17f73~", "", 0, "", ""},
      {"FILE_MD5 ~nothing~ ~900150983cd24fb0d6963f7d28e17f72~", "", 0, "", ""},
      {"FILE_CONTAINS ~override/notes.txt~ ~^hello~", "", 1, "", ""},
      {"FILE_CONTAINS ~override/notes.txt~ ~bye~", "", 0, "", ""},
      {"FILE_CONTAINS ~nothing.txt~ ~x~", "", std::nullopt, "Sys_error(\"nothing.txt: No such file or directory\")",
       "ERROR: error loading [nothing.txt]\n"},
      {"FILE_CONTAINS_EVALUATED (~%dir%/notes.txt~ ~WORLD~)", "", 1, "", ""},
      {"FILE_CONTAINS_EVALUATED (~%res%.itm~ ~in archive~)", "", 1, "", ""},
      {"FILE_CONTAINS_EVALUATED (~shared.itm~ ~in override~)", "", 1, "", ""},
      {"FILE_CONTAINS_EVALUATED (~missing.itm~ ~x~)", "", 0, "", ""},
      {"FILE_CONTAINS_EVALUATED (~empty.itm~ ~.*~)", "", 0, "", ""},
  });
  // The list is shared by all loading, so a name left on it by a test for a missing resource would
  // affect later loads.
  EXPECT_TRUE(load::state.allowed_missing.empty());
}

TEST(Tppe_files, AResourceTooLargeToLoadIsInTheGame) {
  Snippet_game g([](testing::Game_fixture& f) { f.file("override/huge.itm", ""); });
  // One byte over the limit; resizing sets the length without writing that much content.
  std::filesystem::resize_file(g.fixture().at("override/huge.itm"), static_cast<std::uintmax_t>(max_file_size) + 1);
  platform::forget_listings();
  const Outcome o = eval("FILE_EXISTS_IN_GAME ~huge.itm~");
  // Being refused for its size is not the same as being absent, so the answer is 1 and the
  // complaint still reaches the console.
  EXPECT_EQ(o.value, 1);
  EXPECT_NE(o.printed.find("TOO BIG FOR KEMLU"), std::string::npos) << o.printed;
}

TEST(Tppe_files, FileMd5WritesTheDigestToTheDebugLogOnly) {
  Snippet_game g([](testing::Game_fixture& f) { f.file("md5.txt", "abc"); });
  const Outcome o = eval("FILE_MD5 ~md5.txt~ ~x~");
  // The comparison fails, and the digest is logged all the same.
  EXPECT_EQ(o.value, 0);
  EXPECT_EQ(o.printed, "");
  EXPECT_EQ(o.logged, "File [md5.txt] has MD5 checksum [900150983cd24fb0d6963f7d28e17f72]\n");
  EXPECT_EQ(tppe::md5_of_file(g.fixture().at("md5.txt")), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Tppe_files, ModIsInstalledAsksTheLog) {
  Snippet_game g;
  settings.the_log = {
      {"SETUP-MYMOD.TP2", 0, 2, std::nullopt, log_status::Installed},
      {"MYMOD.TP2", 0, 3, std::nullopt, log_status::Temporarily_Uninstalled},
      {"MYMOD.TP2", 0, 4, std::nullopt, log_status::Permanently_Uninstalled},
  };
  var::set_int32("n", 2);
  var::set_string("mod", "mymod");
  // Names match without regard to folder, case or a setup- prefix, so MYMOD.TP2 finds the
  // SETUP-MYMOD.TP2 entry. The component is an expression: n and (1 + 1) both mean 2. An entry
  // with either uninstalled status counts as not installed.
  check({
      {"MOD_IS_INSTALLED ~mymod/setup-mymod.tp2~ 2", "", 1, "", ""},
      {"MOD_IS_INSTALLED ~%mod%.tp2~ n", "", 1, "", ""},
      {"MOD_IS_INSTALLED ~MYMOD.TP2~ (1 + 1)", "", 1, "", ""},
      {"MOD_IS_INSTALLED ~mymod.tp2~ 3", "", 0, "", ""},  // taken off for now
      {"MOD_IS_INSTALLED ~mymod.tp2~ 4", "", 0, "", ""},
      {"MOD_IS_INSTALLED ~mymod.tp2~ 5", "", 0, "", ""},
      {"MOD_IS_INSTALLED ~other.tp2~ 2", "", 0, "", ""},
  });
}

TEST(Tppe_files, IdsOfSymbolGivesMinusOneForAnythingMissing) {
  // One value in hexadecimal and one in decimal, 16385 being 0x4001, to show that both notations
  // are read.
  Snippet_game g([](testing::Game_fixture& f) { f.file("override/Kits.IDS", "IDS V1.0\n0x4000 Berserker\n16385 WIZARDSLAYER\n"); });
  var::set_string("k", "kits");
  check({
      {"IDS_OF_SYMBOL (~kits~ ~Berserker~)", "", 0x4000, "", ""},
      {"IDS_OF_SYMBOL (~%k%~ ~wizardslayer~)", "", 16385, "", ""},
      {"IDS_OF_SYMBOL (~KITS~ ~nobody~)", "", -1, "", ""},
  });
  const Outcome missing = eval("IDS_OF_SYMBOL (~nothing~ ~x~)");
  EXPECT_EQ(missing.value, -1);
  // Searching backwards from position 0 tests for a prefix, so whatever is printed after the first
  // line is left open.
  EXPECT_EQ(missing.printed.rfind("\nERROR locating resource for 'get_ids_map'\n", 0), 0u) << missing.printed;
  EXPECT_EQ(missing.failure, "");
}

/// A game whose area files are the given ones: the first in the
/// archive, the others in override, all spelled in mixed case.
Snippet_game game_with_areas(std::vector<std::string> areas) {
  // The list is captured by copy, so the lambda does not depend on the parameter.
  return Snippet_game([areas](testing::Game_fixture& f) {
    for (size_t i = 0; i < areas.size(); ++i) {
      // The archive entry is named in capitals, AR0083.ARE, and an override file in mixed case,
      // Ar6111.Are, while the rules must find both. An empty list creates no area at all.
      if (i == 0) f.resource("data\\areas.bif", uppercase(areas[i]) + ".ARE", "AREAV1.0");
      else f.file("override/" + uppercase(areas[i].substr(0, 1)) + areas[i].substr(1) + ".Are", "AREAV1.0");
    }
  });
}

TEST(Tppe_files, GameIsAndEngineIsReadTheAreaFiles) {
  struct Game_case {
    std::vector<std::string> areas;
    std::vector<std::pair<const char*, int>> tests;
  };
  // GAME_IS is narrower than ENGINE_IS: adding fw0125 to ar0083 and ar6111 turns GAME_IS TOB to 0
  // while ENGINE_IS TOB stays 1. Several names in one text mean any of them, so BG1 IWD PST holds
  // for PST alone, and an empty text gives 0.
  const std::vector<Game_case> games = {
      {{"ar0083"}, {{"GAME_IS ~bg2~", 1}, {"GAME_IS ~SOA~", 1}, {"GAME_IS ~TOB~", 0}, {"ENGINE_IS ~BG2~", 1}}},
      {{"ar0083", "ar6111"}, {{"GAME_IS ~TOB~", 1}, {"GAME_IS ~BG2~", 0}, {"ENGINE_IS ~bg2 tob~", 1}}},
      {{"ar0083", "ar6111", "fw0125"},
       {{"GAME_IS ~TOB~", 0}, {"ENGINE_IS ~TOB~", 1}, {"GAME_IS ~TUTU~", 1}, {"ENGINE_IS ~TUTU~", 0},
        {"GAME_IS ~TUTU_TOTSC~", 0}}},
      {{"ar0083", "ar6111", "fw0125", "fw2003"},
       {{"GAME_IS ~TUTU~", 0}, {"GAME_IS ~TUTU+TOTSC~", 1}, {"GAME_IS ~tutu_totsc~", 1}}},
      {{"ar7200", "ar0083", "ar6111"}, {{"GAME_IS ~BGT~", 1}, {"GAME_IS ~TOB~", 1}, {"ENGINE_IS ~BGT~", 0}}},
      {{"tc1300", "ar0083"}, {{"GAME_IS ~CA~", 1}, {"GAME_IS ~BG2~", 0}, {"ENGINE_IS ~BG2~", 1}}},
      {{"ar0125"}, {{"GAME_IS ~BG1~", 1}, {"GAME_IS ~TOTSC~", 0}, {"GAME_IS ~BG2~", 0}}},
      {{"ar0125", "ar2003"}, {{"GAME_IS ~BG1~", 0}, {"GAME_IS ~TOTSC~", 1}}},
      {{"ar2116"}, {{"GAME_IS ~IWD~", 1}, {"GAME_IS ~IWD1~", 1}, {"GAME_IS ~HOW~", 0}, {"GAME_IS ~TOTSC~", 0}}},
      {{"ar2116", "ar9109"}, {{"GAME_IS ~HOW~", 1}, {"GAME_IS ~IWD~", 0}, {"GAME_IS ~TOTLM~", 0}}},
      {{"ar2116", "ar9109", "ar9715"}, {{"GAME_IS ~TOTLM~", 1}, {"GAME_IS ~HOW~", 0}}},
      {{"ar6050"}, {{"GAME_IS ~IWD2~", 1}, {"GAME_IS ~IWD~", 0}}},
      {{"ar0104a"}, {{"GAME_IS ~PST~", 1}, {"ENGINE_IS ~PST~", 1}, {"GAME_IS ~BG1 IWD PST~", 1}}},
      {{}, {{"GAME_IS ~BG2 TOB PST~", 0}, {"GAME_IS ~~", 0}}},
  };
  for (const Game_case& c : games) {
    // Lives for one pass of the loop, so it is torn down before the next set of areas is built.
    Snippet_game g = game_with_areas(c.areas);
    for (const auto& [text, expected] : c.tests) {
      SCOPED_TRACE(text);
      const Outcome o = eval(text);
      EXPECT_EQ(o.value, expected);
      EXPECT_EQ(o.failure, "");
      EXPECT_EQ(o.printed, "");
    }
  }
  Snippet_game bg2 = game_with_areas({"ar0083"});
  var::set_string("names", "BG2 FOO");
  // Names are tried from left to right until one holds. An unknown name fails when it is reached:
  // after BG2 it is not, but before BG2, or after TOB, which does not hold here, it is.
  check({
      {"GAME_IS ~%names%~", "", 1, "", ""},  // BG2 holds before FOO is looked at
      {"GAME_IS ~FOO BG2~", "", std::nullopt, failure("No rule to identify FOO"), ""},
      {"ENGINE_IS ~tob foo~", "", std::nullopt, failure("No rule to identify FOO"), ""},
  });
}

TEST(Tppe_files, StateWhichSaysFindsTheOneStateSayingAText) {
  using testing::said;
  using testing::exit_;
  // Four states saying strings 1, 2, 2 and 5, so there is a text said by one state, a text said by
  // two, and texts said by none.
  const std::string dlg = testing::dlg_bytes("TALKER", {said(1, {{}}), said(2, {{}}), said(2, {{}}), said(5, {{}})});
  // The same file cut inside its third state, and claiming a million states.
  const long long table = int32_of_str_off(dlg, 12);
  // States take 16 bytes, so this keeps two whole ones and half of the third while the header
  // still claims four.
  const std::string cut = dlg.substr(0, static_cast<size_t>(table + 16 * 2 + 8));
  std::string huge = dlg;
  // Overwrites the state count in the header; the state table itself is unchanged.
  write_int32(huge, 8, 1000000);
  const std::string short_dlg = sprintf("short.dlg is not a valid DLG file (4 states at offset %d do not fit in its %d bytes)",
                                        table, cut.size());
  const std::string huge_dlg = sprintf("huge.dlg is not a valid DLG file (1000000 states at offset %d do not fit in its %d bytes)",
                                       table, dlg.size());
  // Eight bytes hold just the signature and version, so the length has to be checked before any
  // header field is read.
  const std::string tiny_dlg = "tiny.dlg is not a valid DLG file (8 bytes, too short for its header)";
  Snippet_game g([&](testing::Game_fixture& f) {
    f.dialogf.reset();  // so that a text names the male entry alone
    f.file("override/talker.dlg", dlg);
    f.file("override/short.dlg", cut);
    f.file("override/huge.dlg", huge);
    f.file("override/tiny.dlg", "DLG V1.0");
    f.file("mymod/tra/english/talk.tra", "@7 = ~male 5~\n@8 = ~male 2~\n");
    f.file("mymod/tra/german/talk.tra", "@7 = ~male 1~\n");
    // A plain file among the language folders, which the %s form must pass over.
    f.file("mymod/tra/notes.txt", "not a folder");
    f.file("mymod/one.tra", "@7 = ~male 3~\n");
  });
  var::set_string("lang", "english");
  var::set_string("mod", "mymod");
  // A result of 0 or more is a state number; -1 means no state says the text, -2 that several do,
  // and -3 that no string was found to look for. With %s the texts of all language folders are
  // gathered, so two different states matching two languages also give -2.
  check({
      {"STATE_WHICH_SAYS ~male 1~ FROM ~talker~", "", 0, "", ""},
      {"STATE_WHICH_SAYS #5 FROM ~TALKER.DLG~", "", 3, "", ""},
      {"STATE_WHICH_SAYS ~male 2~ FROM ~talker~", "", -2, "", ""},  // shared by states 1 and 2
      {"STATE_WHICH_SAYS ~male 3~ FROM ~talker~", "", -1, "", ""},
      {"STATE_WHICH_SAYS ~nowhere~ FROM ~talker~", "", -3, "", ""},  // no such string at all
      {"STATE_WHICH_SAYS 8 IN ~mymod/tra/%lang%/talk.tra~ FROM ~talker~", "", -2, "", ""},
      {"STATE_WHICH_SAYS 7 IN ~%mod%/one.tra~ FROM ~talker~", "", -1, "", ""},
      // Both languages' @7 (male 5, male 1) are targets: two states say one.
      {"STATE_WHICH_SAYS 7 IN ~mymod/tra/%s/talk.tra~ FROM ~talker~", "", -2, "", ""},
      {"STATE_WHICH_SAYS 8 IN ~mymod/tra/%s/talk.tra~ FROM ~talker~", "", -2, "", ""},
      {"STATE_WHICH_SAYS 9 IN ~mymod/tra/%s/talk.tra~ FROM ~talker~", "", std::nullopt, failure("resolve"),
       "Couldn't find any suitable string in STATE_WHICH_SAYS\n"},
      {"STATE_WHICH_SAYS nothing IN ~mymod/one.tra~ FROM ~talker~", "", -3, "",
       "ERROR: cannot convert nothing or %nothing% to an integer\n"},
      {"STATE_WHICH_SAYS 7 IN ~mymod/%s/%s.tra~ FROM ~talker~", "", std::nullopt, failure("STATE_WHICH_SAYS %s/%s"),
       "Can't use more than one %s in STATE_WHICH_SAYS ... IN\n"},
      {"STATE_WHICH_SAYS ~male 1~ FROM ~short~", "", std::nullopt, failure(short_dlg), "ERROR: " + short_dlg + "\n"},
      {"STATE_WHICH_SAYS ~male 1~ FROM ~huge~", "", std::nullopt, failure(huge_dlg), "ERROR: " + huge_dlg + "\n"},
      {"STATE_WHICH_SAYS ~male 1~ FROM ~tiny~", "", std::nullopt, failure(tiny_dlg), "ERROR: " + tiny_dlg + "\n"},
  });
  // The failing rows count too, so a scope has to be popped when an exception leaves it and not
  // just on a normal return.
  EXPECT_EQ(dc::state.translation_stack.size(), 1u);  // every scope it pushed is gone
}

}  // namespace
}  // namespace kemlu
