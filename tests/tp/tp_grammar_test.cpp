// The full installation-script grammar: the start-up record and its
// dispatch, the merges of two readings, game text read while parsing, and
// golden trees of the shared constructs and value expressions.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compile/dc_hooks.h"
#include "game/load.h"
#include "base/parsing.h"
#include "support/test_support.h"
#include "support/tp_golden.h"
#include "tp/tp_dump.h"
#include "tp/tp_grammar.h"
#include "tp/tlexer_glr.h"
#include "game/tlk.h"
#include "tp/tp_print.h"
#include "base/util.h"

namespace kemlu::tp_grammar {
namespace {

using kemlu::testing::Output_capture;

// The position every parse of these tests reads from.
class Position {
 public:
  explicit Position(const std::string& file, const std::string& text = "") {
    parsing::push_context(file, Lexbuf::of_string(text));
  }
  ~Position() { parsing::pop_context(); }
};

// One parse of text from start, with the productions it reduced.
using Parsed = testing::Tp_traced;
// Goes around the reading helpers below because the golden test needs to know which productions
// were reduced, and those helpers return the tree alone. The name golden.tpa is given to patch
// texts as well; the start token decides how a text is read, not the ending of the name.
Parsed parse_text(int start, const std::string& text) { return testing::parse_traced(start, text, "golden.tpa"); }

// Texts read through the full grammar's entries, as parse_file runs them.
Tp_Action_list read_tpa(const std::string& text, const std::string& file = "test.tpa") {
  // The script comes from the string, and the name serves to label it: it turns up in reports such
  // as "ERROR: parsing [empty.tp2]". Tests that compare console output therefore pass a name of
  // their own.
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TPA files", tpa_file);
}
Tp_Patch_list read_tpp(const std::string& text, const std::string& file = "test.tpp") {
  // Differs from read_tpa in the entry it passes, tpp_file, which yields a list of patches where
  // tpa_file yields actions.
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TPP files", tpp_file);
}
Ref<Tp_File> read_tp2(const std::string& text, const std::string& file = "test.tp2") {
  // A whole installation script gives one Tp_File and not a list. Unlike the two library entries,
  // this one cannot take an empty text, as the test of the start modes shows.
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TP2 files", tp_file);
}

// The value expression of OUTER_SET x = text.
Ref<Patch_Exp> expression(const std::string& text) {
  // The starts used in these tests read whole files, so an expression has to be wrapped in an
  // action before it can be parsed. OUTER_SET is enough, since its right side is one value
  // expression.
  auto actions = read_tpa("OUTER_SET x = " + text, "exp.tpa");
  // Guards against a text that goes past one expression. For example, "1 OUTER_SET y = 2" would
  // give two actions, and looking at the first alone would hide the rest. The size is tested
  // first, so actions[0] is not touched when the list is empty.
  if (actions.size() != 1 || !actions[0]->is<Tp_Action::OUTER_SET>()) throw Failure("not one OUTER_SET: " + text);
  return actions[0]->as<Tp_Action::OUTER_SET>().value;
}

// --- the start-up record ---------------------------------------------------------

TEST(TpGrammar, EveryProductionIsListedWithTheGrammarsText) {
  // Each line of the list starts with a production number, followed by the production's text. The
  // directory comes from a macro that is joined to the file name as a string literal.
  std::ifstream in(KEMLU_FIXTURES "/glr/tp_productions.txt");
  ASSERT_TRUE(in) << "no production list";
  const Grammar& g = grammar();
  // The table has 488 entries, but the highest one, 487, cannot be reduced: the dispatch test
  // expects "bad production index" for it.
  ASSERT_EQ(g.productions.size(), 488u);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int n;
    words >> n;
    // The words are joined again with single blanks, so the amount of space between them in the
    // list does not matter, while their order and spelling do.
    std::string want, w;
    while (words >> w) want += (want.empty() ? "" : " ") + w;
    // Both bounds are asserted before n is used as an index into the productions, so a damaged
    // line ends the test instead of reading outside the table.
    ASSERT_GE(n, 0);
    ASSERT_LT(n, production_count);
    EXPECT_EQ(g.productions[n].number, n);
    EXPECT_EQ(std::string(g.productions[n].text), want) << n;
    ++rows;
  }
  // The loop can check just the lines that are there. The count makes a list that was cut short
  // fail too.
  EXPECT_EQ(rows, production_count);
}

// A production's length is known twice, from its text and from the parser tables. If they
// disagreed, a reduction would be handed a different number of values than its action expects.
TEST(TpGrammar, ArityOfEveryReductionMatchesTheTables) {
  const Grammar& g = grammar();
  for (int p = 0; p < production_count; ++p) {
    std::istringstream words(g.productions[p].text);
    std::string w;
    int count = 0;
    while (words >> w) ++count;
    // The left side and the arrow are two of the counted words, so what remains is the length of
    // the right side. "Start ->" counts 2 and gives 0, and a text such as "A -> B C" counts 4 and
    // gives 2.
    EXPECT_EQ(count - 2, g.tables.prodInfo_rhsLen[p]) << g.productions[p].text;
  }
  // An action that reads past its production's length is stopped.
  Value args[1] = {Value::of<std::string>("x")};
  try {
    // The view is told that production 219 has one argument, so index 0 is the only one it may
    // hand out.
    Args a(219, 1, args);
    // Index 1 is the first one past the end. The call has to throw; if it returned, the failure on
    // the next line would be recorded.
    a.value(1);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    // The message names both the production and the index, which is what one needs to find the
    // action at fault.
    EXPECT_EQ(e.message(), "production 219 has no argument 1");
  }
}

// Token and nonterminal codes are positions in these arrays, so the samples are spread out to
// notice a shift: one name inserted or lost early would move all those after it. Both arrays end
// in an empty name, at 331 and 85, which is why their sizes are 332 and 86.
TEST(TpGrammar, NameArrays) {
  const Grammar& g = grammar();
  // Asserted, since the cases below index up to 331 here and up to 85 in the other array.
  ASSERT_EQ(g.terminal_names.size(), 332u);
  ASSERT_EQ(g.nonterminal_names.size(), 86u);
  struct {
    // A reference, so that a row can point at either array without copying it.
    const std::vector<std::string>& names;
    size_t i;
    const char* name;
  } cases[] = {
      {g.terminal_names, 0, "EOF"},       {g.terminal_names, 1, "SOUND"},          {g.terminal_names, 3, "INLINED_FILE"},
      {g.terminal_names, 6, "FORCED_STRING_REF"}, {g.terminal_names, 9, "START_FROM_TPP"},
      {g.terminal_names, 330, "THEN"},    {g.terminal_names, 331, ""},             {g.nonterminal_names, 0, "empty"},
      {g.nonterminal_names, 1, "__EarlyStartSymbol"}, {g.nonterminal_names, 22, "Tp_Action_List_Rev"},
      {g.nonterminal_names, 34, "String_Lse_List_Rev"}, {g.nonterminal_names, 71, "Patch_Exp"},
      {g.nonterminal_names, 84, "Tpp_File"}, {g.nonterminal_names, 85, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.names[c.i], c.name) << c.i;
  // Descriptions are the names; the value is not shown.
  const auto& u = g.actions;
  EXPECT_EQ(u.terminalDescription(2, Value::of<std::string>("abc")), "STRING");
  EXPECT_EQ(u.terminalName(330), "THEN");
  // The value passed here is empty, which shows that the description comes from the code alone.
  EXPECT_EQ(u.nonterminalDescription(71, Value()), "Patch_Exp");
  EXPECT_EQ(u.nonterminalName(3), "Tp_File");
}

// When the parser follows several readings at once, one value may be used by more than one of
// them. Duplicating hands out the same object, so nothing is copied for each reading. In return,
// no reading may change a value in place, or the others would see the change.
TEST(TpGrammar, ValuesAreSharedNotCopied) {
  const auto& u = grammar().actions;
  Value v = Value::of<std::string>("x");
  EXPECT_EQ(u.duplicateTerminalValue(2, v).identity(), v.identity());
  EXPECT_EQ(u.duplicateNontermValue(71, v).identity(), v.identity());
  // The answer must be true for the value to stay in play; this hook is the place where a grammar
  // could reject a value that was just built.
  EXPECT_TRUE(u.keepNontermValue(71, v));
  // Giving up a value through the parser's hooks must not destroy it, because another holder may
  // still use it. The check at the end reads v after both calls to prove that.
  u.deallocateTerminalValue(2, v);
  u.deallocateNontermValue(71, v);
  EXPECT_EQ(v.as<std::string>(), "x");
}

// Covers the ways in which a reduction can be refused before or while its action runs: a number
// without an action, a number outside the table, a production that is not built, and a value of
// the wrong type.
TEST(TpGrammar, DispatchFailures) {
  Value args[8];
  // The two messages mark the edge of the table. 487 is the last entry, which exists but has no
  // action, while 488 and -1 are beyond its two ends.
  struct {
    int production;
    const char* message;
  } cases[] = {{487, "bad production index"}, {488, "index out of bounds"}, {-1, "index out of bounds"}};
  for (const auto& c : cases) {
    try {
      // The arguments are eight empty values. They do not matter here, as the number has to be
      // refused before any of them is read.
      reduce(c.production, args);
      ADD_FAILURE() << c.production;
    } catch (const Error& e) {
      EXPECT_EQ(e.message(), c.message) << c.production;
    }
  }
  // A production not built yet says so (while there is one).
  for (int p = 0; p < production_count; ++p) {
    // Looks for the first production that is not built and tests that one. If each of them is
    // built, the loop runs through and checks nothing.
    if (is_built(p)) continue;
    try {
      reduce(p, args);
      ADD_FAILURE() << p;
    } catch (const Failure& e) {
      // The message carries the number and the text of the production, so it can be read without
      // looking the number up.
      EXPECT_EQ(e.message(), "production " + std::to_string(p) + " (" + grammar().productions[p].text +
                                 ") is not built");
    }
    // One such production is enough, since the message is put together in the same manner from the
    // number and the text.
    break;
  }
  // A value of another type than the production expects names the
  // production and the argument.
  Value wrong[3] = {Value::of<std::string>("a"), Value(), Value::of<std::string>("b")};
  try {
    // Production 266 is the sum a + b, with the operands at 0 and 2 and the operator at 1. Both
    // operands are strings here where expressions are needed, and the report has to name the first
    // of them, argument 0.
    reduce(266, wrong);
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "argument 0 of production 266 has an unexpected type");
  }
}

TEST(TpGrammar, StandInsMustMatchTheGrammar) {
  const Production wrong_text[] = {{61, "Tp_Action_List_Rev -> Tp_Action", nullptr}};
  EXPECT_THROW(provide_unbuilt_for_tests(wrong_text), Failure);
  const Production bad_number[] = {{487, "Start ->", nullptr}};
  EXPECT_THROW(provide_unbuilt_for_tests(bad_number), Failure);
}

// --- start modes -------------------------------------------------------------------

TEST(TpGrammar, EmptyLibrariesAndAnEmptyTp2) {
  // An empty library is valid and gives an empty list, for actions as well as for patches.
  EXPECT_TRUE(read_tpa("").empty());
  EXPECT_TRUE(read_tpp("").empty());
  // Comments leave no tokens behind, so a file made up of them counts as empty. The second comment
  // runs over a line end, which checks that block comments are not cut off there.
  EXPECT_TRUE(read_tpa("  // nothing but a comment\n/* and\n another */\n").empty());

  // The argument true asks for the log as well, which is compared at the end of this test. Tests
  // that look at the console alone leave it out.
  Output_capture out(true);
  // A whole script has to begin with BACKUP, so unlike the two libraries it cannot be empty.
  EXPECT_THROW(read_tp2("", "empty.tp2"), Parse_error);
  // Works out the state the parser is in after shifting the start token from state 0, so the
  // expected report need not hold a state number that changes whenever the tables are built anew.
  int s = elkhound::decodeShift(elkhound::getActionEntry(grammar().tables, 0, START_FROM_TP));
  // The engine lists the tokens it could have gone on with. In this state it is just one, and 289
  // is its code in the terminal names.
  std::string engine = "In state " + std::to_string(s) + ", I expected one of these tokens:\n  [289] BACKUP\n" +
                       "Parse error (state " + std::to_string(s) + ") at EOF\n";
  // The engine's report is on the console only; the positioned reports
  // and the parse driver's line go to both.
  std::string reports =
      "\n[empty.tp2] PARSE ERROR at line 1 column 0--1\nNear Text: \n\tGLR parse error\n"
      "\n[empty.tp2]  ERROR at line 1 column 0--1\nNear Text: \n\tParsing.Parse_error\n"
      "ERROR: parsing [empty.tp2]: Parsing.Parse_error\n";
  // The order matters as well: the engine speaks first, then the two reports that carry a
  // position, and the summary line comes last.
  EXPECT_EQ(out.console(), engine + reports);
  // The log holds the same reports without the engine's part, so someone who reads the log alone
  // sees no state numbers.
  EXPECT_EQ(out.log(), reports);
}

// All three start tokens lead to one type, Start, which holds a different case for each kind of
// file. The functions that unpack it must refuse the wrong case, so a mix-up shows as a Failure
// and not as a list of the wrong sort.
TEST(TpGrammar, EntriesCheckTheStartKind) {
  // Setting up the lexer also pushes the position context that the parse relies on. It is popped
  // by hand after the parse, since no entry function does it here.
  auto lexbuf = parsing::lex_init_from_string("kinds.tpa", "");
  Ref<Start> tpa = parse(START_FROM_TPA, *lexbuf);
  parsing::pop_context();
  EXPECT_EQ(tp_dump::dump(*tpa), "(TPA_FILE [])");
  // The value is a TPA_FILE, so asking for a whole script has to fail.
  EXPECT_THROW(tp_file_of(tpa), Failure);
  try {
    tpp_file_of(tpa);
    ADD_FAILURE();
  } catch (const Failure& e) {
    // The text is general and does not say which kind was found or wanted, so the caller has to
    // know what it asked for.
    EXPECT_EQ(e.message(), "Elkhound internal");
  }
}

// --- merges ------------------------------------------------------------------------

TEST(TpGrammarMerge, OutputsGoWhereTheyShould) {
  // merge reports the current position, so the test builds one by hand in place of parsing. The
  // text is taken apart as 5 + 1 + 6 characters, "first", the blank and "second", which leaves the
  // position at 1.12 with "second" as the nearest text.
  auto lb = Lexbuf::of_string("first second");
  // The context has to be pushed before the first str_adj, which records its position there, and
  // it has to stay until the last merge below is done.
  parsing::push_context("mod/setup.tp2", lb);
  // Each piece needs the same three steps in this order: mark the start, move over the characters,
  // record the position. The blank is a piece too; left out, it would put the final column off by
  // one.
  lb->begin_lexeme();
  lb->advance(5);
  parsing::str_adj(*lb);
  lb->begin_lexeme();
  lb->advance(1);
  parsing::str_adj(*lb);
  lb->begin_lexeme();
  lb->advance(6);
  parsing::str_adj(*lb);  // "second" at columns 6 to 11

  // The two readings are chosen so that they print differently, as "(1)" and "((1) + (2))". The
  // expected report can then tell which came first.
  auto e1 = tp::get_pe_int("1");
  auto e2 = Patch_Exp::make(Patch_Exp::PLUS{tp::get_pe_int("1"), tp::get_pe_int("2")});
  Value first = Value::of<Ref<Patch_Exp>>(e1), second = Value::of<Ref<Patch_Exp>>(e2);
  // Three ways to report are covered. The two lists with a handler of their own give a positioned
  // warning, on the console and in the log. Patch_Exp prints both readings in full and asks for
  // parentheses, also on both. Nonterminals without a handler, here 36 and 16, give a line with no
  // position, on the console alone.
  struct {
    int nonterminal;
    std::string console, log;
  } cases[] = {
      {TP_ACTION_LIST_REV, "WARNING: possible ambiguity (merge Tp_Action_List) at mod/setup.tp2.1.12:\n",
       "WARNING: possible ambiguity (merge Tp_Action_List) at mod/setup.tp2.1.12:\n"},
      {STRING_LSE_LIST_REV, "WARNING: possible ambiguity (merge String_Lse_List_Rev) at mod/setup.tp2.1.12:\n",
       "WARNING: possible ambiguity (merge String_Lse_List_Rev) at mod/setup.tp2.1.12:\n"},
      {PATCH_EXP,
       "\n[mod/setup.tp2] Patch_Exp ambiguity at line 1 column 0-11\nNear Text: second\n"
       "I can't decide which interpretation is correct:\n\"(1)\"\nor\n\"((1) + (2))\"\n"
       "Please add parenthesis to your code to ensure correct interpretation.\n\n",
       "\n[mod/setup.tp2] Patch_Exp ambiguity at line 1 column 0-11\nNear Text: second\n"
       "I can't decide which interpretation is correct:\n\"(1)\"\nor\n\"((1) + (2))\"\n"
       "Please add parenthesis to your code to ensure correct interpretation.\n\n"},
      {36, "WARNING: no action to merge nonterm Pe_Lse_List_Rev\n", ""},
      {16, "WARNING: no action to merge nonterm Tp_Mod_List_Rev\n", ""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the check of errors_flag at the end of the loop speaks about this
    // merge and not about an earlier one.
    kemlu::testing::reset_util_flags();
    Output_capture out(true);
    // The same two expressions stand in for values of each nonterminal, even for the lists. That
    // works because merge gives back the first value as it is, whatever was asked for.
    Value kept = merge(c.nonterminal, first, second);
    // Identity is compared, so a rebuilt copy of the first reading would not pass.
    EXPECT_EQ(kept.identity(), first.identity()) << c.nonterminal;
    EXPECT_EQ(out.console(), c.console) << c.nonterminal;
    EXPECT_EQ(out.log(), c.log) << c.nonterminal;
    // An ambiguity is a warning: parsing goes on with the first reading, and the run must not be
    // marked as failed because of it.
    EXPECT_FALSE(util_state.errors_flag) << c.nonterminal;
  }
  // A silenced console still gets the debug log of the two list warnings,
  // and the default warning goes to the console regardless.
  {
    Output_capture out(true);
    // Set after the capture begins and taken back before the checks, so the silence covers just
    // the two merges.
    util_state.silent_flag = true;
    merge(STRING_LSE_LIST_REV, first, second);
    // Nonterminal 40 has no handler of its own, so its warning has to appear on the console even
    // though that is silenced, and must stay out of the log.
    merge(40, first, second);
    util_state.silent_flag = false;
    EXPECT_EQ(out.console(), "WARNING: no action to merge nonterm PeStr_Pe_List_Rev\n");
    EXPECT_EQ(out.log(), "WARNING: possible ambiguity (merge String_Lse_List_Rev) at mod/setup.tp2.1.12:\n");
  }
  // Belongs to the push at the top of the test. Without it, later parses would run with this
  // position still on the stack.
  parsing::pop_context();
}

// The five texts after STRING_SET split in two ways. Either a has the pair b and c, and d has e,
// or a has b, and c has the pair d and e. Both are complete, so they meet in a merge. The first is
// kept, which the tree shows by b and c together in one LOCAL_STRING.
TEST(TpGrammarMerge, StringSetWithFiveTextsKeepsTheFirstReading) {
  // The warning names the position of the token read when the readings
  // meet: here the keyword after the fifth text.
  for (int round = 0; round < 2; ++round) {
    // The second round must give the same warning as the first, so nothing that suppresses or
    // changes it may be left over from an earlier parse.
    Output_capture out(true);
    auto actions = read_tpa("\n\nSTRING_SET a ~b~ c ~d~ ~e~\nOUTER_SET x = 1", "five.tpa");
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(tp_dump::dump(*actions[0]),
              "(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"\" \"c\" \"\")) (\"d\" (LOCAL_STRING \"e\" \"\" \"e\" \"\"))] "
              "none)");
    EXPECT_EQ(out.console(), "WARNING: possible ambiguity (merge String_Lse_List_Rev) at five.tpa.4.10:\n");
    // This kind of warning goes to the log in the same words as to the console.
    EXPECT_EQ(out.log(), out.console());
  }
  Output_capture out(true);
  // With nothing after the fifth text, the position is the end of the input: the text is 26
  // characters long, which gives 1.26.
  read_tpa("STRING_SET a ~b~ c ~d~ ~e~", "end.tpa");
  EXPECT_EQ(out.console(), "WARNING: possible ambiguity (merge String_Lse_List_Rev) at end.tpa.1.26:\n");
}

// The same split happens with expressions in front: 1 may have the pair a and b, and 2 then has c,
// or 1 has a alone and ~b~ is itself an expression with the pair 2 and c. This list has no merge
// handler, so the general line is printed, but the first reading is kept here too.
TEST(TpGrammarMerge, OtherNonterminalsGetTheDefaultWarning) {
  Output_capture out(true);
  auto actions = read_tpa("STRING_SET_EVALUATE 1 ~a~ ~b~ 2 ~c~", "eval.tpa");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(tp_dump::dump(*actions[0]),
            "(STRING_SET_EVALUATE [((VALUE \"1\") (LOCAL_STRING \"a\" \"\" \"b\" \"\")) "
            "((VALUE \"2\") (LOCAL_STRING \"c\" \"\" \"c\" \"\"))] none)");
  EXPECT_EQ(out.console(), "WARNING: no action to merge nonterm Pe_Lse_List_Rev\n");
  // The general line is for the console only, in contrast to the warning about
  // String_Lse_List_Rev.
  EXPECT_EQ(out.log(), "");
}

// --- game text while parsing ----------------------------------------------------------

// Hooks that stand for a game being loaded, or for none.
struct Text_hooks {
  // The hooks read this flag when they are called, so a test may set it after the object is made,
  // as long as it does so before parsing.
  bool game = false;
  // What !n asked to store, as entry number and text, in the order of the calls.
  std::vector<std::pair<int, tlk_string>> stored;
  // Each string handed to the collecting hook, repeats included and in order of arrival, so a test
  // can see how often the parser offers one.
  std::vector<tlk_string> offered;
  std::vector<tlk_string> collected;  // newest first, each once

  // The hooks keep a pointer to this object, so it must stay in place until the last parse that
  // uses them is over. The tests do this by declaring it first in the test body.
  Text_hooks() {
    // Gives @n a result that is easy to recognise: with a game, @3 becomes string reference 1003.
    // Other kinds, and any text when no game is set, come back unchanged.
    dc::parse_hooks.resolve_string_while_loading = [this](const tlk_string& ts) {
      return game && ts.kind == tlk_string::TRANS_REF ? tlk_string::string_ref(1000 + ts.number) : ts;
    };
    dc::parse_hooks.set_string_while_loading = [this](int n, const tlk_string& ts) {
      // Thrown before the pair is recorded, so stored never holds an entry that was refused.
      if (!game) throw Failure("cannot set strings at this point: no game loaded");
      stored.emplace_back(n, ts);
    };
    dc::parse_hooks.collect_string = [this](const tlk_string& ts) {
      // Noted before the search for a repeat, since the return below would otherwise skip it.
      offered.push_back(ts);
      for (const auto& c : collected)
        if (c == ts) return;
      // A new string goes to the front, so x, y, x ends up as y, x: the second x is found and
      // leaves its place as it is.
      collected.insert(collected.begin(), ts);
    };
  }
  // Puts in a fresh set of hooks and not the set that was there before. Two of these objects must
  // therefore not be alive at once, or the one destroyed first would take away the hooks of the
  // other.
  ~Text_hooks() { dc::parse_hooks = dc::Parse_hooks(); }
};

// Reads an action library and dumps it, so the text tests can compare whole trees in one line.
std::string strings_of(const std::string& text) {
  return tp_dump::dump(read_tpa(text, "text.tpa"));
}

TEST(TpGrammarText, WithoutAGameTextIsKeptAsWritten) {
  // Without a game there is nothing to look @3 up in, so it stays a translation reference. #9
  // already names an entry and needs no lookup.
  EXPECT_EQ(strings_of("STRING_SET a @3 c #9"),
            "[(STRING_SET [(\"a\" (TRANS_REF 3)) (\"c\" (STRING_REF 9))] none)]");
  // !7 has to write into the game's text, which cannot be put off. It fails at once, and the
  // Failure comes out of the parse with its own message in place of a general parse error.
  Output_capture out;
  try {
    strings_of("STRING_SET b !7 ~x~");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "cannot set strings at this point: no game loaded");
  }
}

// With no hook filled, game text goes to the game-text unit.
TEST(TpGrammarText, TheGameTextUnitResolvesSetsAndCollects) {
  // Keeps a copy of the shared game-text state and puts it back when the test ends, also when an
  // ASSERT leaves early. Without it, the following tests would still see a game being loaded.
  struct Restore {
    dc::State saved = dc::state;
    ~Restore() { dc::state = saved; }
  } restore;
  game g;
  // Ten blank entries make the numbers 0 to 9 valid, so !7 has an entry to overwrite and entry 4
  // can hold the text that is looked for.
  g.dialog.assign(10, tlk::blank_entry());
  g.dialog[4].text = "four";
  // Built after entry 4 has its text, so that the search can find "four".
  load::create_dialog_search(g);
  // The first number past the ten entries, which is where a string not found in the game would go.
  dc::state.next_new_string_index = 10;
  dc::state.game_while_loading = &g;
  // Creates the collection, which is optional in the state; the last check of this test reads it
  // through the same optional.
  dc::state.collected_strings.emplace();
  // Gives @3 the text "four". As entry 4 of the game already has that text without a sound, the
  // reference resolves to 4 and no new entry is needed.
  dc::add_trans_strings({{3, tlk_string::local_string({"four", "", "four", ""})}});
  // Two different paths in one list: @3 is looked up and becomes the number of a matching entry,
  // while !7 overwrites entry 7 and leaves behind a plain reference to it.
  EXPECT_EQ(strings_of("STRING_SET a @3 b !7 ~x~ [snd]"),
            "[(STRING_SET [(\"a\" (STRING_REF 4)) (\"b\" (STRING_REF 7))] none)]");
  EXPECT_EQ(g.dialog[7].text, "x");
  EXPECT_EQ(g.dialog[7].sound, "snd");
  // The overwritten entry is noted for undoing, just once and under its own number. The lookup of
  // @3 changed nothing in the game and so leaves no note.
  ASSERT_EQ(g.strset_undo.size(), 1u);
  EXPECT_EQ(g.strset_undo[0].index, 7);
  // Just ~x~ was written as text in the script. The text behind @3 came from the translation
  // strings and is not among the collected ones.
  EXPECT_EQ(dc::state.collected_strings->newest_first(),
            (std::deque<tlk_string>{tlk_string::local_string({"x", "snd", "x", "snd"})}));
}

// Covers the three kinds of reference side by side. @3 is resolved through the hook to 1003, #9 is
// kept as it is, and !7 and !8 turn into references to their own numbers while their text goes to
// the storing hook.
TEST(TpGrammarText, ReferencesWithAGameBeingLoaded) {
  Text_hooks hooks;
  hooks.game = true;
  EXPECT_EQ(strings_of("STRING_SET a @3 b !7 ~x~ [snd] c #9 d !8 @4"),
            "[(STRING_SET [(\"a\" (STRING_REF 1003)) (\"b\" (STRING_REF 7)) (\"c\" (STRING_REF 9)) "
            "(\"d\" (STRING_REF 8))] none)]");
  // Just the two forced references store something, in the order in which they are written.
  ASSERT_EQ(hooks.stored.size(), 2u);
  EXPECT_EQ(hooks.stored[0].first, 7);
  // A text with a sound and no second text fills both halves, so x and snd appear twice.
  EXPECT_EQ(hooks.stored[0].second, tlk_string::local_string({"x", "snd", "x", "snd"}));
  // The entry stored by !8 is @4 already resolved.
  EXPECT_EQ(hooks.stored[1].first, 8);
  // The inner reference is resolved before it is stored, so the hook gets 1004, which is 1000 + 4,
  // and not the translation reference 4.
  EXPECT_EQ(hooks.stored[1].second, tlk_string::string_ref(1004));
}

// Reductions act while the text is being read, so a failure in the middle cannot take back what
// earlier ones did. The entry for a is already offered when the one for b fails.
TEST(TpGrammarText, SettingAStringWithoutAGameEndsTheParse) {
  Text_hooks hooks;
  Output_capture out;
  try {
    // The failure comes from the hook called for !7, since game is false by default.
    read_tpa("STRING_SET a ~kept~ b !7 ~x~ c ~later~", "nogame.tpa");
    ADD_FAILURE() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "cannot set strings at this point: no game loaded");
  }
  // What was read before the failure stays done.
  ASSERT_GE(hooks.offered.size(), 2u);
  EXPECT_EQ(hooks.offered[0], tlk_string::local_string({"kept", "", "kept", ""}));
  // The text of !7 is offered before the attempt to store it, so it shows up here although the
  // storing failed.
  EXPECT_EQ(hooks.offered[1], tlk_string::local_string({"x", "", "x", ""}));
  // Without a game, @n stays a translation reference.
  EXPECT_EQ(strings_of("STRING_SET a @3"), "[(STRING_SET [(\"a\" (TRANS_REF 3))] none)]");
}

// Offering happens in the reductions, so a reading that is dropped later has offered its strings
// too. For "~y~ [s] ~z~" that gives y with its sound in both halves, and then the pair of y and z.
TEST(TpGrammarText, EveryLocalStringIsOffered) {
  Text_hooks hooks;
  strings_of("OUTER_SPRINT v ~x~ OUTER_SPRINT w ~y~ [s] ~z~ OUTER_SPRINT u ~x~ "
             "OUTER_SET n = STATE_WHICH_SAYS ~w~ FROM d");
  // A text followed by another text is read both as a whole entry and as
  // the male half of one, so both strings are offered, the shorter first.
  const tlk_string x = tlk_string::local_string({"x", "", "x", ""});
  const tlk_string y = tlk_string::local_string({"y", "s", "y", "s"});
  // The sound belongs to the first text alone. The second half has its own text z and an empty
  // sound, unlike the string above, where one text and its sound fill both halves.
  const tlk_string yz = tlk_string::local_string({"y", "s", "z", ""});
  const tlk_string w = tlk_string::local_string({"w", "", "w", ""});
  // x comes twice, because it stands in two places of the script, and w shows that a text inside
  // an expression is offered as well.
  EXPECT_EQ(hooks.offered, (std::vector<tlk_string>{x, y, yz, x, w}));
  // The same strings, newest first and without the second x: four where five were offered.
  EXPECT_EQ(hooks.collected, (std::vector<tlk_string>{w, yz, y, x}));
  // Texts and references that are no local strings are not offered.
  hooks.offered.clear();
  strings_of("STRING_SET a #1 b @2");
  EXPECT_TRUE(hooks.offered.empty());
}

// --- golden trees --------------------------------------------------------------------

// A snippet and the tree it gives. EXP rows are value expressions written
// after OUTER_SET x = and compared as the expression alone.
constexpr int EXP = -1;
// One row of the table below. The tests of the other two script parts use a shared row type; this
// one is local, so that a row can also ask for a bare expression.
struct Golden {
  // The production that the text has to make the parser reduce. It is checked against the trace,
  // so a correct tree reached by another way is not enough.
  int production;
  // A start token, or EXP. As token codes count up from 0, the -1 of EXP cannot be taken for one
  // of them.
  int start;
  const char* text;
  // Compared character for character with the dump, blanks and quotes included.
  const char* tree;
};

// Some neighbours have the same tree, as 9 and 16 do for one text, and are told apart by the
// reductions alone. The last two fields of DOLLARS depend on where the name stands: false true as
// a target of OUTER_SET, true false as a value, false false after IS_AN_INT. Some operators have
// no constructor of their own: a != b is NOT around EQUALS. Integers read by the grammar itself
// are bare and converted, so IF_SIZE_IS 0x10 gives 16, while an expression keeps its spelling, as
// in (VALUE "0x10").
const Golden goldens[] = {
    // String entries.
    {9, START_FROM_TPA, "STRING_SET a ~b~", "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"\" \"b\" \"\"))] none)]"},
    {10, START_FROM_TPA, "STRING_SET a ~b~ ^ ~c~ ^ d",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"bcd\" \"\" \"bcd\" \"\"))] none)]"},
    {11, START_FROM_TPA, "STRING_SET a ~b~ [snd]",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"snd\" \"b\" \"snd\"))] none)]"},
    {12, START_FROM_TPA, "STRING_SET a ~b~ [s1] ~c~ [s2]",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"s1\" \"c\" \"s2\"))] none)]"},
    {12, START_FROM_TPA, "STRING_SET a ~b~ ~c~ [s2]",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"\" \"c\" \"s2\"))] none)]"},
    {13, START_FROM_TPA, "STRING_SET a #12", "[(STRING_SET [(\"a\" (STRING_REF 12))] none)]"},
    {14, START_FROM_TPA, "STRING_SET a @3", "[(STRING_SET [(\"a\" (TRANS_REF 3))] none)]"},
    {15, START_FROM_TPA, "STRING_SET a !7 ~x~", "[(STRING_SET [(\"a\" (STRING_REF 7))] none)]"},
    {16, START_FROM_TPA, "STRING_SET a ~b~", "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"\" \"b\" \"\"))] none)]"},
    {17, START_FROM_TPA, "STRING_SET a ~b~ [snd]",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"snd\" \"b\" \"snd\"))] none)]"},

    // Lists and pairs.
    {173, START_FROM_TPA, "STRING_SET", "[(STRING_SET [] none)]"},
    {174, START_FROM_TPA, "STRING_SET a ~b~ c #4",
     "[(STRING_SET [(\"a\" (LOCAL_STRING \"b\" \"\" \"b\" \"\")) (\"c\" (STRING_REF 4))] none)]"},
    {175, START_FROM_TPA, "STRING_SET a #1 b #2 c #3",
     "[(STRING_SET [(\"a\" (STRING_REF 1)) (\"b\" (STRING_REF 2)) (\"c\" (STRING_REF 3))] none)]"},
    {176, START_FROM_TPA, "STRING_SET_EVALUATE", "[(STRING_SET_EVALUATE [] none)]"},
    {177, START_FROM_TPA, "STRING_SET_EVALUATE 1 + 2 ~b~ x #3",
     "[(STRING_SET_EVALUATE [((PLUS (VALUE \"1\") (VALUE \"2\")) (LOCAL_STRING \"b\" \"\" \"b\" \"\")) "
     "((VALUE \"x\") (STRING_REF 3))] none)]"},
    {178, START_FROM_TPA, "STRING_SET_EVALUATE 1 #1 2 #2",
     "[(STRING_SET_EVALUATE [((VALUE \"1\") (STRING_REF 1)) ((VALUE \"2\") (STRING_REF 2))] none)]"},
    {179, START_FROM_TPA, "LAF f END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [])]"},
    {180, START_FROM_TPA, "LAF f INT_VAR END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [])]"},
    {181, START_FROM_TPA, "LAF f INT_VAR a = 1 b = 2 * 3 END",
     "[(LAUNCH_ACTION_FUNCTION \"f\" [(\"a\" (VALUE \"1\")) (\"b\" (TIMES (VALUE \"2\") (VALUE \"3\")))] [] [])]"},
    {182, START_FROM_TPA, "LAF f INT_VAR END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [])]"},
    {183, START_FROM_TPA, "LAF f INT_VAR $v(1) = x END",
     "[(LAUNCH_ACTION_FUNCTION \"f\" [((DOLLARS \"v\" [\"1\"] false true) (VALUE \"x\"))] [] [])]"},
    {184, START_FROM_TPA, "LAF f RET r = s END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [(\"r\" \"s\")])]"},
    {185, START_FROM_TPA, "LAF f STR_VAR s = ~x~ t = EVAL ~%y%~ END",
     "[(LAUNCH_ACTION_FUNCTION \"f\" [] [(\"s\" \"x\") (\"t\" (EVALUATE_BUFFER \"%y%\"))] [])]"},
    {186, START_FROM_TPA, "LAF f STR_VAR s = x END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [(\"s\" \"x\")] [])]"},
    {187, START_FROM_TPA, "LAF f INT_VAR i = 1 STR_VAR s = x RET r = s q = $a(b) END",
     "[(LAUNCH_ACTION_FUNCTION \"f\" [(\"i\" (VALUE \"1\"))] [(\"s\" \"x\")] "
     "[(\"r\" \"s\") (\"q\" (DOLLARS \"a\" [\"b\"] true false))])]"},
    {188, START_FROM_TPA, "LAF f STR_VAR END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [])]"},
    {189, START_FROM_TPA, "LAF f RET END", "[(LAUNCH_ACTION_FUNCTION \"f\" [] [] [])]"},
    {190, START_FROM_TPA, "LAF f STR_VAR a = ~x~ b = ~y~ END",
     "[(LAUNCH_ACTION_FUNCTION \"f\" [] [(\"a\" \"x\") (\"b\" \"y\")] [])]"},
    {191, START_FROM_TPA, "INCLUDE", "[(INCLUDE [])]"},
    {192, START_FROM_TPA, "INCLUDE a ~b c~", "[(INCLUDE [\"a\" \"b c\"])]"},
    {193, START_FROM_TPA, "INCLUDE a b c", "[(INCLUDE [\"a\" \"b\" \"c\"])]"},
    {194, START_FROM_TPA, "COMPILE a b c", "[(COMPILE false [\"a\" \"b\" \"c\"] [] [])]"},
    {194, START_FROM_TPA, "COMPILE a", "[(COMPILE false [\"a\"] [] [])]"},
    {195, START_FROM_TPA, "COPY_RANDOM (a b) (c)", "[(COPY_RANDOM [[\"a\" \"b\"] [\"c\"]] [] [])]"},
    {196, START_FROM_TPA, "COPY_RANDOM (a)", "[(COPY_RANDOM [[\"a\"]] [] [])]"},
    {197, START_FROM_TPA, "COPY_RANDOM () (a) (b c)", "[(COPY_RANDOM [[] [\"a\"] [\"b\" \"c\"]] [] [])]"},
    {198, START_FROM_TPA, "COPY_RANDOM (a) (b)", "[(COPY_RANDOM [[\"a\"] [\"b\"]] [] [])]"},
    {199, START_FROM_TPA, "COPY_ALL_GAM_FILES", "[(COPY_ALL_GAM_FILES [] [])]"},
    {200, START_FROM_TPA, "COPY_ALL_GAM_FILES IF ~x~ UNLESS y",
     "[(COPY_ALL_GAM_FILES [] [(IF \"x\") (UNLESS \"y\")])]"},
    {201, START_FROM_TPA, "COPY_ALL_GAM_FILES BUT_ONLY IF x",
     "[(COPY_ALL_GAM_FILES [] [BUT_ONLY_IF_IT_CHANGES (IF \"x\")])]"},
    {202, START_FROM_TPA, "COPY_ALL_GAM_FILES IF EVAL ~%x%~",
     "[(COPY_ALL_GAM_FILES [] [(IF (EVALUATE_BUFFER \"%x%\"))])]"},
    {203, START_FROM_TPA, "COPY_ALL_GAM_FILES UNLESS $a(b)",
     "[(COPY_ALL_GAM_FILES [] [(UNLESS (DOLLARS \"a\" [\"b\"] true false))])]"},
    {204, START_FROM_TPA, "COPY_ALL_GAM_FILES IF_SIZE_IS 0x10 I_S_I 7",
     "[(COPY_ALL_GAM_FILES [] [(IF_SIZE_IS 16) (IF_SIZE_IS 7)])]"},
    {205, START_FROM_TPA, "COPY_ALL_GAM_FILES IF_EVAL x > 1",
     "[(COPY_ALL_GAM_FILES [] [(IF_EVAL (GT (VALUE \"x\") (VALUE \"1\")))])]"},
    {206, START_FROM_TPA, "COPY_ALL_GAM_FILES BUT_ONLY_IF_IT_CHANGES", "[(COPY_ALL_GAM_FILES [] [BUT_ONLY_IF_IT_CHANGES])]"},
    {207, START_FROM_TPA, "MOVE a b c d", "[(MOVE [(\"a\" \"b\") (\"c\" \"d\")])]"},
    {208, START_FROM_TPA, "MOVE", "[(MOVE [])]"},
    {209, START_FROM_TPA, "MOVE ~a b~ c", "[(MOVE [(\"a b\" \"c\")])]"},
    {210, START_FROM_TPA, "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN END", "[(ACTION_DEFINE_ASSOCIATIVE_ARRAY \"m\" [])]"},
    {211, START_FROM_TPA, "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a => b $x(1) => EVAL c END",
     "[(ACTION_DEFINE_ASSOCIATIVE_ARRAY \"m\" [(\"a\" \"b\") ((DOLLARS \"x\" [\"1\"] false true) "
     "(EVALUATE_BUFFER \"c\"))])]"},
    {212, START_FROM_TPA, "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN 1 => a 2 => b END",
     "[(ACTION_DEFINE_ASSOCIATIVE_ARRAY \"m\" [(\"1\" \"a\") (\"2\" \"b\")])]"},

    // String expressions in the three positions.
    {213, START_FROM_TPA, "OUTER_SET x = 1", "[(OUTER_SET \"x\" (VALUE \"1\"))]"},
    {214, START_FROM_TPA, "OUTER_SET EVAL ~%y%~ = 1", "[(OUTER_SET (EVALUATE_BUFFER \"%y%\") (VALUE \"1\"))]"},
    {214, START_FROM_TPA, "OUTER_SET EVAL EVAL ~%a%~ = 1",
     "[(OUTER_SET (EVALUATE_BUFFER (EVALUATE_BUFFER \"%a%\")) (VALUE \"1\"))]"},
    {215, START_FROM_TPA, "OUTER_SET $x(1 2) = 1",
     "[(OUTER_SET (DOLLARS \"x\" [\"1\" \"2\"] false true) (VALUE \"1\"))]"},
    {216, EXP, "VARIABLE_IS_SET x", "(VARIABLE_IS_SET \"x\")"},
    {217, EXP, "VARIABLE_IS_SET EVAL ~%x%~", "(VARIABLE_IS_SET (EVALUATE_BUFFER \"%x%\"))"},
    {218, EXP, "IS_AN_INT $a(i)", "(IS_AN_INT (DOLLARS \"a\" [\"i\"] false false))"},
    {219, EXP, "~a b~", "(VALUE \"a b\")"},
    {220, EXP, "EVAL ~%a%~", "(VALUE (EVALUATE_BUFFER \"%a%\"))"},
    {221, EXP, "$x(1 2)", "(VALUE (DOLLARS \"x\" [\"1\" \"2\"] true false))"},
    {221, EXP, "$EVAL a(EVAL i $b(j))",
     "(VALUE (DOLLARS (EVALUATE_BUFFER \"a\") [(EVALUATE_BUFFER \"i\") (DOLLARS \"b\" [\"j\"] true false)] true false))"},
    {222, START_FROM_TPA, "DEFINE_ACTION_FUNCTION f RET BEGIN END", "[(DEFINE_ACTION_FUNCTION \"f\" [] [] [] [])]"},
    {223, START_FROM_TPA, "DEFINE_ACTION_FUNCTION f RET a EVAL b $c(d) BEGIN END",
     "[(DEFINE_ACTION_FUNCTION \"f\" [] [] [\"a\" (EVALUATE_BUFFER \"b\") (DOLLARS \"c\" [\"d\"] false true)] [])]"},
    {224, START_FROM_TPA, "DEFINE_ACTION_FUNCTION f INT_VAR i = 0 STR_VAR s = ~~ RET a b BEGIN OUTER_SET a = i END",
     "[(DEFINE_ACTION_FUNCTION \"f\" [(\"i\" (VALUE \"0\"))] [(\"s\" \"\")] [\"a\" \"b\"] "
     "[(OUTER_SET \"a\" (VALUE \"i\"))])]"},
    {225, START_FROM_TPA, "DEFINE_ACTION_FUNCTION f BEGIN END", "[(DEFINE_ACTION_FUNCTION \"f\" [] [] [] [])]"},
    {226, START_FROM_TPA, "DEFINE_ACTION_FUNCTION f RET a BEGIN END",
     "[(DEFINE_ACTION_FUNCTION \"f\" [] [] [\"a\"] [])]"},
    {227, EXP, "$a()", "(VALUE (DOLLARS \"a\" [] true false))"},
    {228, EXP, "$a(b)", "(VALUE (DOLLARS \"a\" [\"b\"] true false))"},
    {229, EXP, "$a(b c d)", "(VALUE (DOLLARS \"a\" [\"b\" \"c\" \"d\"] true false))"},

    // String-or-text entries.
    {230, START_FROM_TPA, "OUTER_SPRINT x ~t~", "[(OUTER_SPRINT \"x\" (DLG_STRING (LOCAL_STRING \"t\" \"\" \"t\" \"\")))]"},
    {230, START_FROM_TPA, "OUTER_SPRINT x @5", "[(OUTER_SPRINT \"x\" (DLG_STRING (TRANS_REF 5)))]"},
    {231, START_FROM_TPA, "OUTER_SPRINT x EVAL ~%t%~", "[(OUTER_SPRINT \"x\" (PATCH_STRING (EVALUATE_BUFFER \"%t%\")))]"},
    {232, START_FROM_TPA, "OUTER_SPRINT x $a(b $c(d))",
     "[(OUTER_SPRINT \"x\" (PATCH_STRING (DOLLARS \"a\" [\"b\" (DOLLARS \"c\" [\"d\"] false true)] true false)))]"},

    // The GET_OFFSET_ARRAY layouts.
    {233, START_FROM_TPP, "GET_OFFSET_ARRAY arr 1 2 3 4 5 6 7",
     "[(GET_OFFSET_ARRAY \"arr\" ((VALUE \"1\") (VALUE \"2\") (VALUE \"3\") (VALUE \"4\") (VALUE \"5\") "
     "(VALUE \"6\") (VALUE \"7\")))]"},
    {234, START_FROM_TPP, "GET_OFFSET_ARRAY arr ITM_V10_HEADERS",
     "[(GET_OFFSET_ARRAY \"arr\" ((VALUE \"100\") (VALUE \"4\") (VALUE \"104\") (VALUE \"2\") (VALUE \"0\") "
     "(VALUE \"0\") (VALUE \"56\")))]"},
    {235, START_FROM_TPP, "GET_OFFSET_ARRAY arr ITM_V10_GEN_EFFECTS",
     "[(GET_OFFSET_ARRAY \"arr\" ((VALUE \"106\") (VALUE \"4\") (VALUE \"112\") (VALUE \"2\") (VALUE \"110\") "
     "(VALUE \"2\") (VALUE \"48\")))]"},
    {236, START_FROM_TPP, "GET_OFFSET_ARRAY arr WMP_AREAS",
     "[(GET_OFFSET_ARRAY \"arr\" ((VALUE \"52\") (VALUE \"4\") (VALUE \"48\") (VALUE \"4\") (VALUE \"0\") "
     "(VALUE \"0\") (VALUE \"240\")))]"},
    {237, START_FROM_TPP, "GET_OFFSET_ARRAY arr WMP_LINKS",
     "[(GET_OFFSET_ARRAY \"arr\" ((VALUE \"56\") (VALUE \"4\") (VALUE \"60\") (VALUE \"4\") (VALUE \"0\") "
     "(VALUE \"0\") (VALUE \"216\")))]"},
    {238, START_FROM_TPP, "GET_OFFSET_ARRAY2 arr 1 2 3 4 5 6 7 8 + 1",
     "[(GET_OFFSET_ARRAY2 \"arr\" ((VALUE \"1\") (VALUE \"2\") (VALUE \"3\") (VALUE \"4\") (VALUE \"5\") "
     "(VALUE \"6\") (VALUE \"7\") (PLUS (VALUE \"8\") (VALUE \"1\"))))]"},
    {239, START_FROM_TPP, "GET_OFFSET_ARRAY2 arr base ITM_V10_HEAD_EFFECTS",
     "[(GET_OFFSET_ARRAY2 \"arr\" ((VALUE \"base\") (VALUE \"106\") (VALUE \"4\") (VALUE \"30\") (VALUE \"2\") "
     "(VALUE \"32\") (VALUE \"2\") (VALUE \"48\")))]"},
    {240, START_FROM_TPA, "ALTER_TLK_LIST BEGIN END BEGIN END", "[(ALTER_TLK_LIST [] [])]"},
    {241, START_FROM_TPA, "ALTER_TLK_LIST BEGIN 1 x + 2 END BEGIN END",
     "[(ALTER_TLK_LIST [(VALUE \"1\") (PLUS (VALUE \"x\") (VALUE \"2\"))] [])]"},
    {242, START_FROM_TPP, "SPRINTF v ~%d %d~ (1 2)",
     "[(SPRINTF \"v\" (DLG_STRING (LOCAL_STRING \"%d %d\" \"\" \"%d %d\" \"\")) [(VALUE \"1\") (VALUE \"2\")])]"},

    // Value expressions.
    {243, EXP, "x", "(VALUE \"x\")"},
    {244, EXP, "a STRING_COMPARE b", "(STRING_COMPARE \"a\" \"b\" false false)"},
    {244, EXP, "a STR_CMP b", "(STRING_COMPARE \"a\" \"b\" false false)"},
    {245, EXP, "a STRING_COMPARE_CASE b", "(STRING_COMPARE \"a\" \"b\" true false)"},
    {246, EXP, "a STRING_EQUAL ~b~", "(STRING_COMPARE \"a\" \"b\" false true)"},
    {247, EXP, "a STRING_EQUAL_CASE b", "(STRING_COMPARE \"a\" \"b\" true true)"},
    {248, EXP, "a STRING_MATCHES_REGEXP ~b.*~", "(STRING_MATCHES_REGEXP \"a\" \"b.*\" true)"},
    {248, EXP, "a STRING_COMPARE_REGEXP b", "(STRING_MATCHES_REGEXP \"a\" \"b\" true)"},
    {249, EXP, "a STRING_CONTAINS_REGEXP b", "(STRING_MATCHES_REGEXP \"a\" \"b\" false)"},
    {250, EXP, "BYTE_AT 0x10", "(BYTE_AT (VALUE \"0x10\"))"},
    {251, EXP, "SBYTE_AT 1", "(SBYTE_AT (VALUE \"1\"))"},
    {252, EXP, "SHORT_AT 1", "(SHORT_AT (VALUE \"1\"))"},
    {253, EXP, "SSHORT_AT 1", "(SSHORT_AT (VALUE \"1\"))"},
    {254, EXP, "LONG_AT 1", "(LONG_AT (VALUE \"1\"))"},
    {255, EXP, "SLONG_AT 1", "(SLONG_AT (VALUE \"1\"))"},
    {256, EXP, "RANDOM (1 6)", "(RANDOM (VALUE \"1\") (VALUE \"6\"))"},
    {257, EXP, "BUFFER_LENGTH", "BUFFER_LENGTH"},
    {258, EXP, "STRING_LENGTH ~%x%~", "(STRING_LENGTH \"%x%\")"},
    {259, EXP, "FILE_CONTAINS_EVALUATED (f.txt ~a.*b~)", "(FILE_CONTAINS_EVALUATED \"f.txt\" \"a.*b\")"},
    {260, EXP, "FILE_EXISTS ~a/b.txt~", "(FILE_EXISTS \"a/b.txt\")"},
    {261, EXP, "FILE_IS_IN_COMPRESSED_BIF x.bam", "(FILE_IS_IN_COMPRESSED_BIF \"x.bam\")"},
    {262, EXP, "FILE_MD5 f abc", "(FILE_MD5 \"f\" \"abc\")"},
    {263, EXP, "FILE_EXISTS_IN_GAME x.itm", "(FILE_EXISTS_IN_GAME \"x.itm\")"},
    {264, EXP, "FILE_SIZE f 10", "(FILE_SIZE \"f\" 10)"},
    {265, EXP, "FILE_CONTAINS f ~x~", "(FILE_CONTAINS \"f\" \"x\")"},
    {266, EXP, "a + b", "(PLUS (VALUE \"a\") (VALUE \"b\"))"},
    {266, EXP, "a PLUS b", "(PLUS (VALUE \"a\") (VALUE \"b\"))"},
    {267, EXP, "a - b", "(MINUS (VALUE \"a\") (VALUE \"b\"))"},
    {268, EXP, "a * b", "(TIMES (VALUE \"a\") (VALUE \"b\"))"},
    {269, EXP, "a / b", "(DIVIDE (VALUE \"a\") (VALUE \"b\"))"},
    {270, EXP, "2 ** 3", "(TIMESTIMES (VALUE \"2\") (VALUE \"3\") ONE)"},
    {270, EXP, "2 ** (3)", "(TIMESTIMES (VALUE \"2\") (VALUE \"3\") ONE)"},
    {271, EXP, "2 ** (3 2)", "(TIMESTIMES (VALUE \"2\") (VALUE \"3\") (VALUE \"2\"))"},
    {272, EXP, "a = b", "(EQUALS (VALUE \"a\") (VALUE \"b\"))"},
    {273, EXP, "a == b", "(EQUALS (VALUE \"a\") (VALUE \"b\"))"},
    {274, EXP, "a != b", "(NOT (EQUALS (VALUE \"a\") (VALUE \"b\")))"},
    {274, EXP, "a NOTEQUALS b", "(NOT (EQUALS (VALUE \"a\") (VALUE \"b\")))"},
    {275, EXP, "NOT a", "(NOT (VALUE \"a\"))"},
    {275, EXP, "! a", "(NOT (VALUE \"a\"))"},
    {276, EXP, "a AND b", "(AND (VALUE \"a\") (VALUE \"b\"))"},
    {276, EXP, "a && b", "(AND (VALUE \"a\") (VALUE \"b\"))"},
    {277, EXP, "a || b", "(OR (VALUE \"a\") (VALUE \"b\"))"},
    {278, EXP, "a > b", "(GT (VALUE \"a\") (VALUE \"b\"))"},
    {279, EXP, "a >= b", "(GTE (VALUE \"a\") (VALUE \"b\"))"},
    {280, EXP, "a < b", "(LT (VALUE \"a\") (VALUE \"b\"))"},
    {281, EXP, "a <= b", "(LTE (VALUE \"a\") (VALUE \"b\"))"},
    {282, EXP, "a & b", "(BAND (VALUE \"a\") (VALUE \"b\"))"},
    {283, EXP, "a | b", "(BOR (VALUE \"a\") (VALUE \"b\"))"},
    {284, EXP, "BNOT a", "(BNOT (VALUE \"a\"))"},
    {284, EXP, "` a", "(BNOT (VALUE \"a\"))"},
    {285, EXP, "ABS a", "(ABS (VALUE \"a\"))"},
    {286, EXP, "a ^^ b", "(BXOR (VALUE \"a\") (VALUE \"b\"))"},
    {287, EXP, "a << b", "(BLSL (VALUE \"a\") (VALUE \"b\"))"},
    {288, EXP, "a >> b", "(BLSR (VALUE \"a\") (VALUE \"b\"))"},
    {289, EXP, "a BASR b", "(BASR (VALUE \"a\") (VALUE \"b\"))"},
    {290, EXP, "c ? 1 : 2", "(QUESTION (VALUE \"c\") (VALUE \"1\") (VALUE \"2\"))"},
    {291, EXP, "MOD_IS_INSTALLED ~mymod.tp2~ 3", "(MOD_IS_INSTALLED \"mymod.tp2\" (VALUE \"3\"))"},
    {292, EXP, "MOD_IS_INSTALLED mymod.tp2 (1 + 2)",
     "(MOD_IS_INSTALLED \"mymod.tp2\" (PLUS (VALUE \"1\") (VALUE \"2\")))"},
    {293, EXP, "GAME_IS ~bg2 tob~", "(GAME_IS \"bg2 tob\" true)"},
    {294, EXP, "ENGINE_IS bg2", "(GAME_IS \"bg2\" false)"},
    {295, EXP, "VARIABLE_IS_SET $a(b)", "(VARIABLE_IS_SET (DOLLARS \"a\" [\"b\"] false false))"},
    {296, EXP, "IDS_OF_SYMBOL (spell WIZARD_MAGIC_MISSILE)", "(IDS_OF_SYMBOL \"spell\" \"WIZARD_MAGIC_MISSILE\")"},
    {297, EXP, "STATE_WHICH_SAYS @5 FROM foo.DLG", "(STATE_WHICH_SAYS (some (TRANS_REF 5)) none \"foo.dlg\")"},
    {297, EXP, "STATE_WHICH_SAYS ~hi~ FROM foo",
     "(STATE_WHICH_SAYS (some (LOCAL_STRING \"hi\" \"\" \"hi\" \"\")) none \"foo.dlg\")"},
    {297, EXP, "STATE_WHICH_SAYS #3 FROM a.b.c", "(STATE_WHICH_SAYS (some (STRING_REF 3)) none \"a.b.dlg\")"},
    {298, EXP, "STATE_WHICH_SAYS 5 IN x.tra FROM foo", "(STATE_WHICH_SAYS none (some ((VALUE \"5\") \"x.tra\")) \"foo.dlg\")"},
    {299, EXP, "IS_AN_INT x", "(IS_AN_INT \"x\")"},
    {300, EXP, "(1)", "(VALUE \"1\")"},
    {300, EXP, "((a + b))", "(PLUS (VALUE \"a\") (VALUE \"b\"))"},

    // Local declarations of macros.
    {479, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN END", "[(DEFINE_ACTION_MACRO \"m\" [] [])]"},
    {480, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET a = 1 LOCAL_SET b = 2 END",
     "[(DEFINE_ACTION_MACRO \"m\" [(LOCAL_SET \"a\" (VALUE \"1\")) (LOCAL_SET \"b\" (VALUE \"2\"))] [])]"},
    {481, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET a = 1 OUTER_SET a = 2 END",
     "[(DEFINE_ACTION_MACRO \"m\" [(LOCAL_SET \"a\" (VALUE \"1\"))] [(OUTER_SET \"a\" (VALUE \"2\"))])]"},
    {482, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET $a(i) = x + 1 END",
     "[(DEFINE_ACTION_MACRO \"m\" [(LOCAL_SET (DOLLARS \"a\" [\"i\"] false true) (PLUS (VALUE \"x\") (VALUE \"1\")))] "
     "[])]"},
    {483, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_SPRINT b ~t~ LOCAL_SPRINT c EVAL ~%d%~ END",
     "[(DEFINE_ACTION_MACRO \"m\" [(LOCAL_SPRINT \"b\" (DLG_STRING (LOCAL_STRING \"t\" \"\" \"t\" \"\"))) "
     "(LOCAL_SPRINT \"c\" (PATCH_STRING (EVALUATE_BUFFER \"%d%\")))] [])]"},
    {484, START_FROM_TPA, "DEFINE_ACTION_MACRO m BEGIN LOCAL_TEXT_SPRINT c ~%u%~ END",
     "[(DEFINE_ACTION_MACRO \"m\" [(LOCAL_TEXT_SPRINT \"c\" \"%u%\")] [])]"},

    // Library bodies.
    {485, START_FROM_TPA, "", "[]"},
    {485, START_FROM_TPA, "OUTER_SET a = 1 OUTER_SET b = 2",
     "[(OUTER_SET \"a\" (VALUE \"1\")) (OUTER_SET \"b\" (VALUE \"2\"))]"},
    {486, START_FROM_TPP, "", "[]"},
    {486, START_FROM_TPP, "SET a = 1 SET b = 2", "[(SET \"a\" (VALUE \"1\")) (SET \"b\" (VALUE \"2\"))]"},
};

// Each text is parsed twice, once with a trace of the reductions and once through the normal
// entry. The normal result is compared with the row's tree and the traced one with the normal one,
// so the trace is known to describe the same parse. Afterwards the loops at the end look for
// productions without a row.
TEST(TpGrammarGolden, EverySharedProductionGivesItsTree) {
  // !n needs a game to store its text in; the trees are the point here.
  struct Forced_strings_go_nowhere {
    // Production 15 stores a text, which would throw with no game loaded. The empty hook lets that
    // row yield its reference 7 without storing anything.
    Forced_strings_go_nowhere() { dc::parse_hooks.set_string_while_loading = [](int, const tlk_string&) {}; }
    ~Forced_strings_go_nowhere() { dc::parse_hooks = dc::Parse_hooks(); }
  } forced;
  std::set<int> reached;
  for (const auto& g : goldens) {
    SCOPED_TRACE(g.text);
    // Made anew for each row, so the check for an empty console concerns this text alone.
    Output_capture quiet;
    std::string got, entry;
    std::set<int> reduced;
    try {
      if (g.start == EXP) {
        // The expression is wrapped as in the helper expression, but here the wrapped text itself
        // is needed, since it is parsed in both ways.
        std::string text = std::string("OUTER_SET x = ") + g.text;
        Parsed p = parse_text(START_FROM_TPA, text);
        reduced = p.reduced;
        // Takes the first action with at(0), which throws on an empty list. The handler below then
        // reports the row, where a plain index would read past the end.
        got = tp_dump::dump(*tpa_file_of(p.start).at(0)->as<Tp_Action::OUTER_SET>().value);
        entry = tp_dump::dump(*read_tpa(text).at(0)->as<Tp_Action::OUTER_SET>().value);
      } else {
        Parsed p = parse_text(g.start, g.text);
        reduced = p.reduced;
        if (g.start == START_FROM_TPA) {
          // The two kinds of library unpack to different list types, which is why the branches
          // differ though they do the same work.
          got = tp_dump::dump(tpa_file_of(p.start));
          entry = tp_dump::dump(read_tpa(g.text));
        } else {
          got = tp_dump::dump(tpp_file_of(p.start));
          entry = tp_dump::dump(read_tpp(g.text));
        }
      }
    } catch (const std::exception& e) {
      // Reports the exception along with what the parser printed, then goes on to the next row.
      // The row's production is not marked as reached, so it can also turn up as a gap at the end.
      ADD_FAILURE() << exn_text(e) << "\n" << quiet.console();
      continue;
    }
    EXPECT_EQ(entry, g.tree);
    EXPECT_EQ(got, entry);
    // Catches a row that gives the right tree but is filed under the wrong number, or whose text
    // no longer uses the production it was written for.
    EXPECT_TRUE(reduced.count(g.production)) << "production " << g.production << " not reduced";
    // An ambiguity would print a warning and still give a tree, so a text that can be read in two
    // ways must not pass unnoticed.
    EXPECT_EQ(quiet.console(), "") << "no warnings expected";
    // Reached also when one of the comparisons above failed, as those do not stop the loop. The
    // gap list then names productions that have no row or whose parse threw, not those with a
    // different tree.
    reached.insert(g.production);
  }
  // Every production of the shared constructs and value expressions has
  // its row.
  for (int p = 9; p <= 17; ++p) EXPECT_TRUE(reached.count(p)) << p;
  // 128 numbers in one run, with the shared lists, names and layouts in front and the value
  // expressions after them. The loops before and after it add 9 and 8 more.
  for (int p = 173; p <= 300; ++p) EXPECT_TRUE(reached.count(p)) << p;
  for (int p = 479; p <= 486; ++p) EXPECT_TRUE(reached.count(p)) << p;
}

// IF_SIZE_IS and FILE_SIZE take a plain integer that is converted while parsing, not an expression
// worked out later. A word there fits the grammar as a string, so the refusal comes from the
// conversion and has its own message.
TEST(TpGrammarGolden, NotAnInteger) {
  for (const char* text : {"COPY_ALL_GAM_FILES IF_SIZE_IS abc", "OUTER_SET x = FILE_SIZE f ten"}) {
    Output_capture out;
    EXPECT_THROW(read_tpa(text, "bad.tpa"), Parse_error) << text;
    // The particular line is looked for, because a general parse error would throw the same type.
    EXPECT_NE(out.console().find("\tNot An Integer\n"), std::string::npos) << out.console();
  }
}

// Four texts that stop too early. The last one lacks the right operand of a sum. Here no reading
// is left, so the message is the parser's general one, in contrast to the failed conversion above.
TEST(TpGrammarGolden, RefusedTexts) {
  // COMPILE needs a file; a DOLLARS element needs its parentheses; a
  // STRING_SET entry needs its text.
  for (const char* text : {"COMPILE", "OUTER_SET x = $a", "STRING_SET a", "OUTER_SET x = 1 +"}) {
    // One capture for each text, so that the report of an earlier one cannot satisfy the search.
    Output_capture out;
    EXPECT_THROW(read_tpa(text, "refused.tpa"), Parse_error) << text;
    EXPECT_NE(out.console().find("\tGLR parse error\n"), std::string::npos) << out.console();
  }
}

// --- binding strength ------------------------------------------------------------------

TEST(TpGrammarPrecedence, GroupingAsPrinted) {
  // The printed form puts parentheses around each operand, so the grouping can be read off
  // directly: 1 + 2 * 3 prints the product inside the sum. Power groups to the left, so 2 ** 3 **
  // 2 means (2 ** 3) ** 2. NOT, ABS, BNOT and the _AT readers take just the next operand, so NOT a
  // = b compares NOT a with b. Comparisons bind more tightly than equality, as in a = b < c.
  // Blanks matter too: x-1 is one name, while x - 1 is a difference.
  struct {
    const char* text;
    const char* printed;
  } cases[] = {
      {"1 + 2 * 3", "((1) + ((2) * (3)))"},
      {"2 ** 3 ** 2", "(((2) ** (3)) ** (2))"},
      {"8 - 2 - 1", "(((8) - (2)) - (1))"},
      {"a / b * c", "(((a) / (b)) * (c))"},
      {"a * b ** c", "((a) * ((b) ** (c)))"},
      {"NOT a = b", "((NOT (a)) = (b))"},
      {"NOT (a = b)", "(NOT ((a) = (b)))"},
      {"ABS a ** 2", "((ABS (a)) ** (2))"},
      {"BNOT a * b", "((BNOT (a)) * (b))"},
      {"BYTE_AT 0x10 + 4", "((BYTE_AT (0x10)) + (4))"},
      {"LONG_AT 4 << 2", "((LONG_AT (4)) BLSL (2))"},
      {"a << 1 + 2", "((a) BLSL ((1) + (2)))"},
      {"a BASR b - c", "((a) BASR ((b) - (c)))"},
      {"a < b << c", "((a) < ((b) BLSL (c)))"},
      {"a = b < c", "((a) = ((b) < (c)))"},
      {"a >= b != c", "(NOT (((a) >= (b)) = (c)))"},
      {"a = b AND c = d", "(((a) = (b)) AND ((c) = (d)))"},
      {"a BAND b = c", "((a) BAND ((b) = (c)))"},
      {"a & b ^^ c", "(((a) BAND (b)) BXOR (c))"},
      {"a ^^ b | c", "(((a) BXOR (b)) BOR (c))"},
      {"a | b ^^ c & d", "((a) BOR ((b) BXOR ((c) BAND (d))))"},
      {"a | b && c", "(((a) BOR (b)) AND (c))"},
      {"a OR b AND c", "((a) OR ((b) AND (c)))"},
      {"a && b || c", "(((a) AND (b)) OR (c))"},
      {"a || b ? c : d", "(((a) OR (b)) ? (c) : (d))"},
      {"c ? 1 : 2 + 3", "((c) ? (1) : ((2) + (3)))"},
      {"c ? a : d ? e : f", "((c) ? (a) : ((d) ? (e) : (f)))"},
      {"c ? a ? b : d : e", "((c) ? ((a) ? (b) : (d)) : (e))"},
      {"a != b", "(NOT ((a) = (b)))"},
      {"a == b", "((a) = (b))"},
      {"x-1", "(x-1)"},
      {"x - 1", "((x) - (1))"},
      {"x+1", "((x) + (1))"},
      {"2 ** (3 2)", "((2) ** ((3) / (2)))"},
      {"2 ** (3)", "((2) ** (3))"},
      {"x STRING_EQUAL y + 1", "((x STRING_EQUAL y) + (1))"},
      {"FILE_EXISTS a AND FILE_SIZE b 3", "((FILE_EXISTS a) AND (FILE_SIZE b 3))"},
      {"RANDOM (1 6) + 1", "((RANDOM((1) (6))) + (1))"},
      {"MOD_IS_INSTALLED m.tp2 1 OR GAME_IS bg2", "((MOD_IS_INSTALLED ~m.tp2~ (1)) OR (GAME_IS ~bg2~))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      // The printer is used in place of the dump because its text is close to the script and shows
      // the grouping at a glance.
      EXPECT_EQ(tp_print::pe_to_str(*expression(c.text)), c.printed);
    } catch (const std::exception& e) {
      // Reports the failure and lets the remaining cases run, with the trace above naming the
      // text.
      ADD_FAILURE() << exn_text(e);
    }
  }
  // The same left-position name is target and operand of a rewritten
  // assignment, and ++ adds the number expression 1.
  EXPECT_EQ(tp_dump::dump(*tp::compound_value(tp::Assign_op::PLUS_EQUALS, tp::get_pe_string("x"), tp::get_pe_int("2"))),
            "(PLUS (VALUE \"x\") (VALUE \"2\"))");
}

// --- long lists ----------------------------------------------------------------------

TEST(TpGrammar, LongListsStayInFileOrder) {
  // The list is collected newest first while parsing, and has to be turned round once at the end.
  // Twenty thousand names make a wrong order visible and also put a load on a parser that would
  // need stack for each element.
  std::string text = "INCLUDE";
  for (int i = 0; i < 20000; ++i) text += " f" + std::to_string(i);
  auto actions = read_tpa(text, "long.tpa");
  ASSERT_EQ(actions.size(), 1u);
  const Texts& files = actions[0]->as<Tp_Action::INCLUDE>().files;
  // Asserted before the indexing below, which goes up to element 19999.
  ASSERT_EQ(files.size(), 20000u);
  EXPECT_EQ(files.front(), "f0");
  // A place in the middle is checked as well, since a list put together wrongly from pieces could
  // still have the right ends.
  EXPECT_EQ(files[12345], "f12345");
  EXPECT_EQ(files.back(), "f19999");
}

// Pushing returns a new list and leaves the old one as it was. The parser needs this when two
// readings go on from the same list: each adds its own element, and neither may see the other's.
TEST(TpGrammar, RevListSharesItsTail) {
  Rev_list<int> a = Rev_list<int>().push(1).push(2);
  // Both lists grow from a, which stands for the point where two readings part.
  Rev_list<int> b = a.push(3), c = a.push(4);
  // reversed gives the elements in the order in which they were pushed, which is the order of the
  // script.
  EXPECT_EQ(b.reversed(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(c.reversed(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(c.newest_first(), (std::vector<int>{4, 2, 1}));
  // Still two elements, although two lists were built on top of it.
  EXPECT_EQ(a.size(), 2u);
  // A very long list is freed without deep recursion.
  Rev_list<int> big;
  // Each step replaces the list by a longer one that holds on to the previous, so the result is a
  // chain of a million links, all released when the test ends.
  for (int i = 0; i < 1000000; ++i) big = big.push(i);
  EXPECT_EQ(big.size(), 1000000u);
}

}  // namespace
}  // namespace kemlu::tp_grammar
