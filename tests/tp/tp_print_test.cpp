// Script printers: value and string expressions as text, action labels,
// the default prompts and the body of a compiled script.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "support/test_support.h"
#include "tp/tp.h"
#include "tp/tp_print.h"

namespace kemlu::tp_print {
namespace {

using P = Patch_Exp;
using S = pe_str;

// The text is kept as written, so the same helper serves for variable names and for number
// literals: v("0x3c") prints as (0x3c), not as 60.
Ref<Patch_Exp> v(const std::string& t) { return tp::get_pe_int(t); }
Ref<pe_str> lit(const std::string& t) { return tp::get_pe_string(t); }
// Takes any node struct of Patch_Exp by value and moves it into a new shared expression, so each
// table row can name its kind directly.
template <class K>
Ref<Patch_Exp> e(K k) {
  return Patch_Exp::make(std::move(k));
}

// String operators print as a prefix word and a blank, with no parentheses of their own. DOLLARS
// prints a dollar sign, the name and then the indices in parentheses, each index led by a blank: x
// and y give "( x y)", while no index gives "()". Its two flags leave no mark in the text.
TEST(PeStrStr, EveryKind) {
  struct {
    Ref<pe_str> s;
    const char* printed;
  } cases[] = {
      {lit("a b"), "a b"},
      {lit(""), ""},
      {S::make(S::EVALUATE_BUFFER{lit("%x%")}), "EVALUATE_BUFFER %x%"},
      {S::make(S::LOWERCASE{lit("A")}), "LOWERCASE A"},
      {S::make(S::UPPERCASE{S::make(S::EVALUATE_BUFFER{lit("a")})}), "UPPERCASE EVALUATE_BUFFER a"},
      {S::make(S::DOLLARS{lit("arr"), {lit("x"), lit("y")}, true, false}), "$arr( x y)"},
      {S::make(S::DOLLARS{lit("arr"), {}, false, true}), "$arr()"},
      {S::make(S::DOLLARS{S::make(S::EVALUATE_BUFFER{lit("a")}), {S::make(S::DOLLARS{lit("b"), {lit("1")}})}}),
       "$EVALUATE_BUFFER a( $b( 1))"},
  };
  for (const auto& c : cases) EXPECT_EQ(pe_str_str(*c.s), c.printed);
}

TEST(PeToStr, EveryKind) {
  // These nodes are shared by many rows, which works because printing only reads them.
  auto a = v("a"), b = v("b"), c = v("c");
  // ONE prints as (1), just as the value "1" does, but TIMESTIMES treats them differently. With
  // ONE as its third operand the division is left out and the result is ((a) ** (b)); with v("1")
  // it stays, as ((a) ** ((b) / (1))).
  auto one = e(P::ONE{});
  auto f = lit("f"), r = lit("r");
  // Flags choose the operator word. In STRING_COMPARE the first adds _CASE and the second turns
  // COMPARE into EQUAL, hence four rows. STATE_WHICH_SAYS needs exactly one of its two optional
  // sources: with both or neither it prints (INTERNAL ERROR) and does not throw. FILE_MD5 prints
  // only the file, not the expected sum.
  struct {
    Ref<Patch_Exp> exp;
    // Every expression brings its own outer parentheses, while string operands stand bare. That is
    // why PLUS of two values reads ((1) + (2)) but STRING_COMPARE reads (x STRING_COMPARE y).
    const char* printed;
  } cases[] = {
      {one, "(1)"},
      {e(P::BUFFER_LENGTH{}), "(BUFFER_LENGTH)"},
      {e(P::BYTE_AT{v("0x3c")}), "(BYTE_AT (0x3c))"},
      {e(P::SBYTE_AT{a}), "(SBYTE_AT (a))"},
      {e(P::SHORT_AT{a}), "(SHORT_AT (a))"},
      {e(P::SSHORT_AT{a}), "(SSHORT_AT (a))"},
      {e(P::LONG_AT{a}), "(LONG_AT (a))"},
      {e(P::SLONG_AT{a}), "(SLONG_AT (a))"},
      {a, "(a)"},
      {e(P::VALUE{S::make(S::EVALUATE_BUFFER{lit("%x%")})}), "(EVALUATE_BUFFER %x%)"},
      {e(P::STRING_COMPARE{lit("x"), lit("y"), false, false}), "(x STRING_COMPARE y)"},
      {e(P::STRING_COMPARE{lit("x"), lit("y"), true, false}), "(x STRING_COMPARE_CASE y)"},
      {e(P::STRING_COMPARE{lit("x"), lit("y"), false, true}), "(x STRING_EQUAL y)"},
      {e(P::STRING_COMPARE{lit("x"), lit("y"), true, true}), "(x STRING_EQUAL_CASE y)"},
      {e(P::STRING_MATCHES_REGEXP{lit("x"), lit("y.*"), true}), "(x STRING_MATCHES_REGEXP y.*)"},
      {e(P::STRING_MATCHES_REGEXP{lit("x"), lit("y"), false}), "(x STRING_CONTAINS_REGEXP y)"},
      {e(P::NOT{a}), "(NOT (a))"},
      {e(P::PLUS{v("1"), v("2")}), "((1) + (2))"},
      {e(P::MINUS{a, b}), "((a) - (b))"},
      {e(P::TIMES{a, b}), "((a) * (b))"},
      {e(P::DIVIDE{a, b}), "((a) / (b))"},
      {e(P::TIMESTIMES{a, b, one}), "((a) ** (b))"},
      {e(P::TIMESTIMES{a, b, c}), "((a) ** ((b) / (c)))"},
      {e(P::TIMESTIMES{a, b, v("1")}), "((a) ** ((b) / (1)))"},
      {e(P::EQUALS{a, b}), "((a) = (b))"},
      {e(P::AND{a, b}), "((a) AND (b))"},
      {e(P::OR{a, b}), "((a) OR (b))"},
      {e(P::GT{a, b}), "((a) > (b))"},
      {e(P::GTE{a, b}), "((a) >= (b))"},
      {e(P::LT{a, b}), "((a) < (b))"},
      {e(P::LTE{a, b}), "((a) <= (b))"},
      {e(P::BAND{a, b}), "((a) BAND (b))"},
      {e(P::BOR{a, b}), "((a) BOR (b))"},
      {e(P::BNOT{a}), "(BNOT (a))"},
      {e(P::BXOR{a, b}), "((a) BXOR (b))"},
      {e(P::BLSL{a, b}), "((a) BLSL (b))"},
      {e(P::BLSR{a, b}), "((a) BLSR (b))"},
      {e(P::BASR{a, b}), "((a) BASR (b))"},
      {e(P::ABS{a}), "(ABS (a))"},
      {e(P::RANDOM{v("1"), v("6")}), "(RANDOM((1) (6)))"},
      {e(P::STRING_LENGTH{lit("%x%")}), "(STRING_LENGTH %x%)"},
      {e(P::FILE_CONTAINS_EVALUATED{f, r}), "(FILE_CONTAINS_EVALUATED(f r))"},
      {e(P::QUESTION{c, a, b}), "((c) ? (a) : (b))"},
      {e(P::MOD_IS_INSTALLED{"m.tp2", v("3")}), "(MOD_IS_INSTALLED ~m.tp2~ (3))"},
      {e(P::GAME_IS{"bg2 tob", true}), "(GAME_IS ~bg2 tob~)"},
      {e(P::GAME_IS{"bg2", false}), "(ENGINE_IS ~bg2~)"},
      {e(P::VARIABLE_IS_SET{S::make(S::DOLLARS{lit("a"), {lit("i")}})}), "(VARIABLE_IS_SET $a( i))"},
      {e(P::IDS_OF_SYMBOL{"spell", "X"}), "(IDS_OF_SYMBOL (spell X))"},
      {e(P::STATE_WHICH_SAYS{tlk_string::trans_ref(5), std::nullopt, "foo.dlg"}), "(STATE_WHICH_SAYS __ FROM foo.dlg)"},
      {e(P::STATE_WHICH_SAYS{std::nullopt, std::pair(v("5"), std::string("x.tra")), "foo.dlg"}),
       "(STATE_WHICH_SAYS (5) IN x.tra FROM foo.dlg)"},
      {e(P::STATE_WHICH_SAYS{tlk_string::trans_ref(5), std::pair(v("5"), std::string("x.tra")), "foo.dlg"}),
       "(INTERNAL ERROR)"},
      {e(P::STATE_WHICH_SAYS{std::nullopt, std::nullopt, "foo.dlg"}), "(INTERNAL ERROR)"},
      {e(P::IS_AN_INT{lit("x")}), "(IS_AN_INT x)"},
      {e(P::FILE_MD5{f, lit("0123abcd")}), "(FILE_MD5 f)"},
      {e(P::FILE_EXISTS{f}), "(FILE_EXISTS f)"},
      {e(P::FILE_IS_IN_COMPRESSED_BIF{f}), "(FILE_IS_IN_COMPRESSED_BIF f)"},
      {e(P::FILE_EXISTS_IN_GAME{f}), "(FILE_EXISTS_IN_GAME f)"},
      {e(P::FILE_SIZE{f, -1}), "(FILE_SIZE f -1)"},
      {e(P::FILE_CONTAINS{f, r}), "(FILE_CONTAINS f r)"},
  };
  // A set is used because several rows may share one kind, as the four STRING_COMPARE rows do, so
  // the number of rows proves nothing about coverage.
  std::set<int> kinds;
  for (const auto& k : cases) {
    EXPECT_EQ(pe_to_str(*k.exp), k.printed);
    kinds.insert(k.exp->kind());
  }
  // Fails when some alternative of the node variant has no row above, so a new expression kind
  // must be given its printed form here.
  EXPECT_EQ(kinds.size(), std::variant_size_v<Patch_Exp::Node>);
  // Nesting: every level keeps its own parentheses.
  EXPECT_EQ(pe_to_str(*e(P::NOT{e(P::EQUALS{e(P::PLUS{a, b}), e(P::BYTE_AT{v("0x10")})})})),
            "(NOT (((a) + (b)) = (BYTE_AT (0x10))))");
}

// Checks a deep tree by length and ending, since the full text would be too long to write out.
TEST(PeToStr, NestedExpressionsPrintInOnePass) {
  Ref<Patch_Exp> x = v("0");
  // The old tree becomes the left operand of the new sum, so nesting grows by one level a round:
  // (0), then ((0) + (1)), then (((0) + (1)) + (1)).
  for (int i = 0; i < 1000; ++i) x = e(P::PLUS{x, v("1")});
  std::string s = pe_to_str(*x);
  // The innermost (0) has 3 characters, and each round adds 8: two parentheses around the sum and
  // the six of " + (1)". One round gives 11, a thousand give 8003.
  EXPECT_EQ(s.size(), 1000 * 8 + 3u);
  EXPECT_EQ(s.substr(s.size() - 7), " + (1))");
}

// Each kind of action with its fields left empty.
template <size_t... I>
std::vector<std::string> all_labels(std::index_sequence<I...>) {
  // The comma fold below runs its lambda once per index from left to right, so the labels come out
  // in the order of the variant's alternatives.
  std::vector<std::string> out;
  (
      [&] {
        // The node is replaced by a default-made alternative, so the label must be found from the
        // kind alone, without relying on any operand being filled in.
        Tp_Action a;
        a.node.emplace<I>();
        out.push_back(action_to_str(a));
      }(),
      ...);
  return out;
}

// The list is compared as a whole, by position. A kind added in the middle of the variant needs
// its label at the same place here. Labels need not be unique: the last three kinds all print
// TP_ALTER_TLK_*.
TEST(ActionToStr, LabelOfEveryKind) {
  const std::vector<std::string> want = {
      "CLEAR_MEMORY", "CLEAR_IDS_MAP", "SILENT", "VERBOSE", "ACTION_BASH_FOR", "ACTION_DEFINE_ARRAY",
      "ACTION_PHP_EACH", "ACTION_FOR_EACH", "ACTION_READLN", "ACTION_CLEAR_ARRAY", "COPY_ALL_GAM_FILES", "COPY",
      "MOVE", "COPY_LARGE", "COPY_RANDOM", "RANDOM_SEED", "COMPILE", "LAUNCH_ACTION_MACRO", "LAUNCH_ACTION_FUNCTION",
      "REINCLUDE", "INCLUDE", "LOAD_TRA", "<<<<<<<<", "GET_FILE_ARRAY", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO",
      "DEFINE_PATCH_FUNCTION", "DEFINE_ACTION_FUNCTION", "BIFF", "MKDIR", "OUTER_FOR", "OUTER_INNER_PATCH",
      "OUTER_INNER_PATCH_SAVE", "OUTER_SET", "OUTER_SPRINT", "OUTER_TEXT_SPRINT", "ACTION_DEFINE_ASSOCIATIVE_ARRAY",
      "OUTER_WHILE", "REQUIRE_FILE", "FORBID_FILE", "APPEND", "APPEND_COL", "SET_COL", "EXTEND_TOP", "EXTEND_BOTTOM",
      "AT_EXIT", "AT_INTERACTIVE_EXIT", "AT_UNINSTALL", "AT_INTERACTIVE_UNINSTALL", "AT_NOW", "AT_INTERACTIVE_NOW",
      "ADD_KIT", "COPY_KIT", "ADD_MUSIC", "ADD_PROJECTILE", "ADD_SPELL", "STRING_SET", "STRING_SET_EVALUATE",
      "STRING_SET_RANGE", "FAIL", "PATCH_PRINT", "PATCH_IF", "UNINSTALL", "TP_ALTER_TLK_*", "TP_ALTER_TLK_*",
      "TP_ALTER_TLK_*"};
  EXPECT_EQ(all_labels(std::make_index_sequence<std::variant_size_v<Tp_Action::Node>>()), want);
  // The two array forms share a kind and keep the label of the form used;
  // every COPY and APPEND form shares its kind's label.
  EXPECT_EQ(action_to_str(*Tp_Action::make(Tp_Action::GET_FILE_ARRAY{lit("a"), lit("d"), lit("*"), true})),
            "GET_DIRECTORY_ARRAY");
  EXPECT_EQ(action_to_str(*Tp_Action::make(Tp_Action::GET_FILE_ARRAY{lit("a"), lit("d"), lit("*"), false})),
            "GET_FILE_ARRAY");
  Tp_Copy existing;
  existing.copy_existing = existing.copy_regexp = true;
  EXPECT_EQ(action_to_str(*Tp_Action::make(Tp_Action::COPY{existing})), "COPY");
  EXPECT_EQ(action_to_str(*Tp_Action::make(Tp_Action::APPEND{"a.2da", "x", {}, false, false})), "APPEND");
  EXPECT_EQ(action_to_str(*Tp_Action::make(Tp_Action::EXTEND_TOP{true, "a.bcs", "b.baf", {}, {}})), "EXTEND_TOP");
}

TEST(DefaultStrings, ThirtyFourPrompts) {
  auto all = default_strings();
  // Stops the test on a wrong count, because the checks below index the list up to 33.
  ASSERT_EQ(all.size(), 34u);
  for (size_t i = 0; i < all.size(); ++i) {
    // Numbers run downwards without gaps, so entry i has number -1000 - i and the last one is
    // -1033.
    EXPECT_EQ(all[i].first, -1000 - static_cast<int>(i));
    const tlk_string& t = all[i].second;
    // Must hold before the local texts are read, so a mismatch ends the test here.
    ASSERT_EQ(t.kind, tlk_string::LOCAL_STRING);
    EXPECT_FALSE(t.local.male.empty()) << i;
    // One text fills all four slots, so a prompt reads the same whichever of the male or female
    // forms is chosen.
    EXPECT_EQ(t.local.male_sound, t.local.male);
    EXPECT_EQ(t.local.female, t.local.male);
    EXPECT_EQ(t.local.female_sound, t.local.male);
  }
  // Only a sample of the prompts is compared word for word, including blanks and line feeds at
  // either end, which matter because prompts are joined to other text.
  struct {
    int n;
    const char* text;
  } spots[] = {
      {-1000, "The %TP2_FILE_NAME% mod has"},
      {-1001,
       "distinct optional components.\nTo save time, you can choose what to do with them at a high level rather\n"
       "than being asked about each one.\n"},
      {-1003,
       "What should be done with all components that are ALREADY installed?\n[R]e-install them, [U]ninstall them, "
       "[S]kip them, [A]sk about each one? "},
      {-1008, "]?\n[I]nstall, or [N]ot Install or [Q]uit? "},
      {-1016, "Installing"},
      {-1019, "SUCCESSFULLY INSTALLED     "},
      {-1023, ")"},
      {-1025, "]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:"},
      {-1027, " (currently installed)"},
      {-1032, "NOT INSTALLED DUE TO ERRORS"},
      {-1033, "INSTALLED WITH WARNINGS    "},
  };
  // Turns the number back into an index: -1025 gives -1000 + 1025 = 25.
  for (const auto& s : spots) EXPECT_EQ(all[-1000 - s.n].second.local.male, s.text) << s.n;
  // The two results of the at-exit summary line up.
  EXPECT_EQ(all[19].second.local.male.size(), 27u);
  // Trailing blanks do the aligning: "SUCCESSFULLY INSTALLED" has 22 characters and gets 5 blanks,
  // "INSTALLED WITH WARNINGS" has 23 and gets 4. The text for -1032 reaches 27 without padding.
  EXPECT_EQ(all[33].second.local.male.size(), 27u);
}

TEST(DefaultStrings, AddedOneAtATimeInOrder) {
  std::vector<std::vector<Trans_entry>> calls;
  // The callback receives each list by reference and stores a copy, so the calls can be examined
  // after the run.
  init_default_strings([&](const std::vector<Trans_entry>& l) { calls.push_back(l); });
  ASSERT_EQ(calls.size(), 34u);
  for (size_t i = 0; i < calls.size(); ++i) {
    // One entry per call is expected, not one call with the whole list; the check also guards the
    // access to element 0.
    ASSERT_EQ(calls[i].size(), 1u);
    EXPECT_EQ(calls[i][0].first, -1000 - static_cast<int>(i));
  }
}

// The body starts after the first line feed and ends before the line feed that precedes the last
// capital S. It must be the last one, since RS in the long row also contains an S. When nothing
// lies between the two marks, the body is empty, as it is for an empty text.
TEST(BodyOfScript, Cases) {
  struct {
    std::string text, body;
  } cases[] = {
      {"", ""},
      {"SC\nSC\n", ""},
      {"SC\nCR\nCO\nTR\nOB\nCO\nRS\nRE\nCR\nSC\n", "CR\nCO\nTR\nOB\nCO\nRS\nRE\nCR"},
      {"SC\nCR\nCR\nCR\nCR\nSC", "CR\nCR\nCR\nCR"},
      {"\nS", ""},
      {"SC\n\nSC\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(body_of_script(c.text), c.body) << c.text;
  // Each text lacks a line feed, or a capital S after it. In "S\n" the letter is there but comes
  // too early.
  for (std::string bad : {"SC", "no line feed", "\nno capital s", "S\n"}) {
    // A new capture for each text keeps the exact comparisons below from seeing the message of an
    // earlier round.
    kemlu::testing::Output_capture out(true);
    try {
      body_of_script(bad);
      ADD_FAILURE() << bad;
    } catch (const Failure& f) {
      // The exception carries the bare message; the "ERROR: " prefix and the line feed appear only
      // in the output.
      EXPECT_EQ(f.message(), "not a BCS script");
    }
    // The report is already written by the time the exception is caught, once to the console and
    // once to the log.
    EXPECT_EQ(out.console(), "ERROR: not a BCS script\n");
    EXPECT_EQ(out.log(), "ERROR: not a BCS script\n");
  }
}

}  // namespace
}  // namespace kemlu::tp_print
