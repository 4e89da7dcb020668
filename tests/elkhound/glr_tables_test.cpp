// The installation-script grammar's parse tables, their encoding, and the
// engine's support classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "elkhound/parse_tables.h"
#include "elkhound/support.h"
#include "tp/tp_grammar_tables.h"

namespace kemlu::elkhound {
namespace {

// Checks the packed parse tables against known sizes, against symbol and production lists read
// from fixture files, and against rules the engine relies on, then exercises the stack, pool and
// assertion helpers by themselves. The table tests share one unpacked copy, built before the first
// of them and only read afterwards. Codes and symbols are looked up through the engine's own
// accessors, so the encoding is tested along with the contents. Fixture lines are read with blank
// ones dropped; a list's line position is the symbol's number, while productions carry their own
// number. The helper tests need no tables.
std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream f(std::string(KEMLU_FIXTURES) + "/glr/" + name);
  EXPECT_TRUE(f) << name;
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);)
    if (!l.empty()) lines.push_back(l);
  return lines;
}

class Tp_tables : public ::testing::Test {
 protected:
  // Unpacking happens once for the whole suite because the tables hold over half a million
  // entries. The tests must leave them unchanged, or the result of one would depend on which ran
  // before it.
  static void SetUpTestSuite() { t = new parse_tables(unpack_tables(tp_grammar::tables)); }
  static void TearDownTestSuite() {
    delete t;
    t = nullptr;
  }
  static const packed_tables& packed() { return tp_grammar::tables; }
  static int action(int s, int term) { return getActionEntry(*t, s, term); }
  static int go(int s, int nt) { return getGotoEntry(*t, s, nt); }
  // Turns a name into its number by a linear search. An unknown name is recorded as a failure and
  // gives -1, which is no valid index.
  static int nonterm(const std::string& name) {
    for (int n = 0; n < t->numNonterms; ++n)
      if (name == packed().nontermNames[n]) return n;
    ADD_FAILURE() << "no nonterminal " << name;
    return -1;
  }
  static int term(const std::string& name) {
    for (int n = 0; n < t->numTerms; ++n)
      if (name == packed().termNames[n]) return n;
    ADD_FAILURE() << "no terminal " << name;
    return -1;
  }
  static parse_tables* t;
};
parse_tables* Tp_tables::t = nullptr;

TEST_F(Tp_tables, SizesAndRecordLayout) {
  EXPECT_EQ(t->numTerms, 331);
  EXPECT_EQ(t->numNonterms, 85);
  EXPECT_EQ(t->numProds, 487);
  EXPECT_EQ(t->numStates, 1242);
  EXPECT_EQ(t->actionCols, 331);
  // One row of 331 terminals for each of 1242 states: 1242 * 331 = 411102. The goto table is laid
  // out likewise, 1242 * 85 = 105570.
  EXPECT_EQ(t->actionTable.size(), 411102u);
  EXPECT_EQ(t->gotoCols, 85);
  EXPECT_EQ(t->gotoTable.size(), 105570u);
  EXPECT_EQ(t->prodInfo_rhsLen.size(), 487u);
  EXPECT_EQ(t->prodInfo_lhsIndex.size(), 487u);
  EXPECT_EQ(t->stateSymbol.size(), 1242u);
  // Six ambiguous cells take three integers each: a count of 2, then the two actions.
  EXPECT_EQ(t->ambigTableSize, 18);
  EXPECT_EQ(t->ambigTable.size(), 18u);
  EXPECT_EQ(t->nontermOrder.size(), 85u);
  EXPECT_EQ(t->startState, 0);
  EXPECT_EQ(t->finalProductionIndex, 0);
}

TEST_F(Tp_tables, SymbolsAreNumberedAsTheLexerAndTheActions) {
  auto terms = read_lines("tp_terminals.txt");
  ASSERT_EQ(terms.size(), 331u);
  for (int i = 0; i < 331; ++i) EXPECT_EQ(terms[i], packed().termNames[i]) << i;
  auto nts = read_lines("tp_nonterminals.txt");
  ASSERT_EQ(nts.size(), 85u);
  for (int i = 0; i < 85; ++i) EXPECT_EQ(nts[i], packed().nontermNames[i]) << i;
}

// The numbered productions of the grammar's description, one line each:
// "number left-hand-side -> symbols".
struct Production {
  int num;
  std::string lhs;
  // Empty when the row has nothing after the arrow, which is how a production deriving the empty
  // string is written.
  std::vector<std::string> rhs;
};
std::vector<Production> numbered_productions() {
  std::vector<Production> out;
  for (const auto& row : read_lines("tp_productions.txt")) {
    std::istringstream in(row);
    Production p;
    std::string arrow, sym;
    in >> p.num >> p.lhs >> arrow;
    EXPECT_EQ(arrow, "->") << row;
    while (in >> sym) p.rhs.push_back(sym);
    out.push_back(p);
  }
  return out;
}

TEST_F(Tp_tables, ProductionsMatchTheNumberedRows) {
  auto rows = numbered_productions();
  ASSERT_EQ(rows.size(), 487u);
  // With exactly 487 rows, all numbers in range and 487 distinct values, no production can be
  // missing or listed twice.
  std::set<int> seen;
  for (const auto& p : rows) {
    ASSERT_TRUE(p.num >= 0 && p.num < 487) << p.num;
    seen.insert(p.num);
    EXPECT_EQ(packed().nontermNames[getProdInfo_lhsIndex(*t, p.num)], p.lhs) << p.num;
    EXPECT_EQ(getProdInfo_rhsLen(*t, p.num), static_cast<int>(p.rhs.size())) << p.num;
  }
  EXPECT_EQ(seen.size(), 487u);
  // The strict comparison keeps the first production of the greatest length, so a later one
  // equally long would not change which.
  int longest = 0, which = -1;
  for (int p = 0; p < 487; ++p)
    if (t->prodInfo_rhsLen[p] > longest) longest = t->prodInfo_rhsLen[p], which = p;
  EXPECT_EQ(longest, 21);
  EXPECT_EQ(which, 167);  // ADD_KIT
}

TEST_F(Tp_tables, EntryCounts) {
  int shifts = 0, reduces = 0, errors = 0, ambig = 0;
  // The sign and size of a code tell its kind: 0 is an error, a negative code a reduce, 1 to 1242
  // a shift, and anything above an ambiguous cell. The four counts add up to 411102, the whole
  // table.
  for (int code : t->actionTable) {
    if (isErrorAction(code)) ++errors;
    else if (isReduceAction(code)) ++reduces;
    else if (isShiftAction(*t, code)) ++shifts;
    else ++ambig;
  }
  EXPECT_EQ(shifts, 10997);
  EXPECT_EQ(reduces, 82976);
  EXPECT_EQ(errors, 317123);
  EXPECT_EQ(ambig, 6);
  int absent = 0;
  for (int g : t->gotoTable) absent += g == absent_goto;
  // Of the 105570 goto cells this leaves 897 that lead to a state.
  EXPECT_EQ(absent, 104673);
}

TEST_F(Tp_tables, TheSixAmbiguousCells) {
  struct Cell {
    std::string lookahead, entered_by;
    int production;
  };
  // By lookahead, the symbol that enters the state, and the production of
  // the reduce; each cell is [2, shift, reduce].
  const std::vector<Cell> expected = {
      {"STRING", "Sound_Opt", 11},                     // Lse -> Lse_String Sound_Opt
      {"STRING", "String_Ref_Or_Pe", 453},             // ADD_STORE_ITEM
      {"STRING", "String_List_Rev", 193},              // String_List -> String_List_Rev
      {"STRING", "Rev_Str_Str_List", 207},             // Str_Str_List -> Rev_Str_Str_List
      {"STRING", "Patch_String_Right_List_Rev", 229},  // Patch_String_Right_List -> ...
      {"EVALUATE_BUFFER", "Patch_String_Right_List_Rev", 229},
  };
  // Multisets, so that a cell matching an expected one a second time still makes the comparison
  // fail. The middle value is written as stateSymbol stores it: nonterminal n is -(n + 1).
  std::multiset<std::tuple<int, int, int>> want, got;
  for (const auto& c : expected) want.insert({term(c.lookahead), -(nonterm(c.entered_by) + 1), c.production});
  std::set<int> starts;
  for (int s = 0; s < t->numStates; ++s) {
    for (int k = 0; k < t->numTerms; ++k) {
      int code = action(s, k);
      // Errors, reduces and shifts all lie at or below the number of states, so only ambiguous
      // codes get past this line.
      if (code <= t->numStates) continue;
      int at = decodeAmbigAction(*t, code);
      starts.insert(at);
      ASSERT_EQ(t->ambigTable[at], 2);
      int sh = t->ambigTable[at + 1], red = t->ambigTable[at + 2];
      ASSERT_TRUE(isShiftAction(*t, sh));
      ASSERT_TRUE(isReduceAction(red));
      got.insert({k, t->stateSymbol[s], decodeReduce(red)});
    }
  }
  EXPECT_EQ(got, want);
  // Records of three integers starting at these six places fill the 18 entries exactly, with no
  // gap and no record shared by two cells.
  EXPECT_EQ(starts, (std::set<int>{0, 3, 6, 9, 12, 15}));
}

TEST_F(Tp_tables, StartAndAcceptStates) {
  std::vector<int> acting;
  for (int k = 0; k < t->numTerms; ++k)
    if (!isErrorAction(action(0, k))) {
      acting.push_back(k);
      EXPECT_TRUE(isShiftAction(*t, action(0, k)));
    }
  EXPECT_EQ(acting, (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(t->stateSymbol[0], 0);

  // After a whole Start has been reduced, the parser goes from state 0 to this state. It must be
  // the only one that shifts terminal 0, the end of input.
  int after_start = go(0, nonterm("Start"));
  ASSERT_LT(after_start, t->numStates);
  std::vector<int> eof_shifters;
  for (int s = 0; s < t->numStates; ++s)
    if (isShiftAction(*t, action(s, 0))) eof_shifters.push_back(s);
  EXPECT_EQ(eof_shifters, std::vector<int>{after_start});
  int accept = decodeShift(action(after_start, 0));
  // Nothing can follow the end of input, so the accepting state has no action on any terminal.
  for (int k = 0; k < t->numTerms; ++k) EXPECT_TRUE(isErrorAction(action(accept, k))) << k;
  EXPECT_EQ(t->stateSymbol[accept], 1);  // entered by EOF
}

TEST_F(Tp_tables, StateSymbolAgreesWithEveryShiftAndGoto) {
  // A state is entered by one symbol only, whichever state the parser comes from. Terminal k is
  // stored as k + 1, which keeps 0 free for the start state, entered by none.
  auto check_shift = [&](int target, int k) {
    ASSERT_TRUE(target >= 0 && target < t->numStates);
    EXPECT_EQ(t->stateSymbol[target], k + 1) << "shift to " << target << " on " << k;
  };
  for (int s = 0; s < t->numStates; ++s) {
    for (int k = 0; k < t->numTerms; ++k) {
      int code = action(s, k);
      if (isShiftAction(*t, code)) check_shift(decodeShift(code), k);
      // The shift inside an ambiguous cell has to obey the same rule, so the alternatives after
      // the count are looked at one by one.
      if (code > t->numStates) {
        int at = decodeAmbigAction(*t, code);
        for (int i = 1; i <= t->ambigTable[at]; ++i)
          if (isShiftAction(*t, t->ambigTable[at + i])) check_shift(decodeShift(t->ambigTable[at + i]), k);
      }
    }
    for (int n = 0; n < t->numNonterms; ++n) {
      int g = go(s, n);
      if (g == absent_goto) continue;
      ASSERT_LT(g, t->numStates);
      EXPECT_EQ(t->stateSymbol[g], -(n + 1)) << "goto " << g << " on " << n;
    }
  }
}

TEST_F(Tp_tables, NontermOrderFollowsTheCoveringRule) {
  // Sorted, the ordinals must read 0, 1, 2 and so on: the order is a permutation, and no two
  // nonterminals share a place.
  std::vector<int> sorted = t->nontermOrder;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < t->numNonterms; ++i) ASSERT_EQ(sorted[i], i);

  // The tables keep no right-hand sides, so they come from the numbered rows
  // (whose lengths and left-hand sides the test above matches).
  std::vector<int> lhs;
  std::vector<std::vector<std::string>> rhs;
  for (const auto& p : numbered_productions()) {
    lhs.push_back(nonterm(p.lhs));
    rhs.push_back(p.rhs);
  }
  ASSERT_EQ(lhs.size(), 487u);
  std::map<std::string, int> nt;
  for (int n = 0; n < t->numNonterms; ++n) nt[packed().nontermNames[n]] = n;
  // Finds the nonterminals that can derive the empty string, repeating until a pass adds none.
  // Productions with an empty right-hand side start it off, since all stays true for them.
  std::vector<bool> nullable(t->numNonterms, false);
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t p = 0; p < rhs.size(); ++p) {
      bool all = true;
      // The count test comes first so that the map's operator[] is not reached for a terminal,
      // which would insert it as nonterminal 0.
      for (auto& s : rhs[p]) all = all && nt.count(s) && nullable[nt[s]];
      if (all && !nullable[lhs[p]]) nullable[lhs[p]] = changed = true;
    }
  }
  auto nul = [&](const std::string& s) { return nt.count(s) && nullable[nt.at(s)]; };
  int checked = 0;
  for (size_t p = 0; p < rhs.size(); ++p) {
    for (size_t i = 0; i < rhs[p].size(); ++i) {
      // Terminals have no ordinal, and a nonterminal cannot come before itself, so direct
      // recursion is left out.
      if (!nt.count(rhs[p][i]) || nt[rhs[p][i]] == lhs[p]) continue;
      // A symbol covers its production when everything beside it can be empty, so both may span
      // the same input. In A -> B C with C nullable, B must have a smaller ordinal than A; if B is
      // not nullable, C is not bound by this production.
      bool covers = true;
      for (size_t j = 0; j < rhs[p].size(); ++j)
        if (j != i && !nul(rhs[p][j])) covers = false;
      if (!covers) continue;
      ++checked;
      EXPECT_LT(getNontermOrdinal(*t, nt[rhs[p][i]]), getNontermOrdinal(*t, lhs[p]))
          << "production " << p << ": " << rhs[p][i];
    }
  }
  EXPECT_GT(checked, 30);  // the rule is not checked vacuously
}

TEST_F(Tp_tables, ActionCodeEncoding) {
  // The codes at each boundary for 1242 states: state s is shifted to by s + 1, so 1242 means the
  // last state, 1241, and 1243 is the first ambiguous code, pointing at index 0. Production p is
  // reduced by -(p + 1).
  EXPECT_TRUE(isShiftAction(*t, 1242));
  EXPECT_EQ(decodeShift(1242), 1241);
  EXPECT_FALSE(isShiftAction(*t, 1243));
  EXPECT_EQ(decodeAmbigAction(*t, 1243), 0);
  EXPECT_TRUE(isReduceAction(-1));
  EXPECT_EQ(decodeReduce(-1), 0);
  EXPECT_EQ(decodeReduce(-487), 486);
  EXPECT_TRUE(isErrorAction(0));
  EXPECT_TRUE(symIsTerm(1));
  EXPECT_EQ(symAsTerm(1), 0);
  EXPECT_TRUE(symIsNonterm(-1));
  EXPECT_EQ(symAsNonterm(-85), 84);
  // Zero is neither kind of symbol; it marks a state that no symbol enters.
  EXPECT_FALSE(symIsTerm(0));
  EXPECT_FALSE(symIsNonterm(0));
  // One past the last state, terminal or production, and a negative state, must throw instead of
  // reading a neighbouring cell.
  EXPECT_THROW(getActionEntry(*t, 1242, 0), Invalid_argument);
  EXPECT_THROW(getActionEntry(*t, 0, 331), Invalid_argument);
  EXPECT_THROW(getGotoEntry(*t, -1, 0), Invalid_argument);
  EXPECT_THROW(getProdInfo_rhsLen(*t, 487), Invalid_argument);
}

// --- support classes ---------------------------------------------------------

TEST(Array_stack, GrowsByDoublingAndKeepsOrder) {
  // The argument is the filler for unused slots; -7 tells them apart from the pushed values. The
  // 17th push no longer fits in 16 slots and doubles the storage.
  tArrayStack<int> s(-7);
  EXPECT_EQ(s.storage_size(), 16);
  for (int i = 0; i < 17; ++i) s.push(i);
  EXPECT_EQ(s.storage_size(), 32);
  EXPECT_EQ(s.length(), 17);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(s.elt(i), i);
  EXPECT_EQ(s.elt(31), -7);  // filler beyond len is addressable
  EXPECT_THROW(s.elt(32), Invalid_argument);
  EXPECT_EQ(s.pop(), 16);
  EXPECT_EQ(s.elt(16), 16);  // the popped element stays in the storage
  EXPECT_EQ(s.top(), 15);
  // Writing is also allowed past the length, and leaves the length at 16.
  s.setElt(20, 5);
  EXPECT_EQ(s.elt(20), 5);
  EXPECT_EQ(s.length(), 16);
}

TEST(Array_stack, EmptyStackAndSearches) {
  tArrayStack<int> s(0);
  EXPECT_TRUE(s.isEmpty());
  EXPECT_THROW(s.pop(), Invalid_argument);
  EXPECT_THROW(s.top(), Invalid_argument);
  for (int x : {4, 9, 9, 2}) s.push(x);
  EXPECT_TRUE(s.isNotEmpty());
  // The search goes up from the bottom of the stack, so of the two nines at 1 and 2 the lower
  // index is returned.
  EXPECT_EQ(s.findIndex([](int x) { return x == 9; }), 1);
  EXPECT_EQ(s.findIndex([](int x) { return x == 5; }), -1);
  EXPECT_EQ(s.findOption([](int x) { return x < 3; }), std::optional<int>(2));
  EXPECT_FALSE(s.findOption([](int x) { return x > 9; }).has_value());
  EXPECT_TRUE(s.contains([](int x) { return x == 4; }));
  s.pop();  // 2 stays in the storage past len, and searches stop at len
  EXPECT_FALSE(s.contains([](int x) { return x == 2; }));

  std::vector<int> seen;
  s.iter([&](int x) {
    seen.push_back(x);
    // The pushed 100 takes the slot that 2 was popped from, so the stack has four elements while
    // the walk still stops after three.
    if (seen.size() == 1) s.push(100);  // len is read once, before the first call
  });
  EXPECT_EQ(seen, (std::vector<int>{4, 9, 9}));
}

TEST(Array_stack, SwapWithExchangesStorageAndLength) {
  tArrayStack<int> a(0), b(0);
  for (int i = 0; i < 20; ++i) a.push(i);
  b.push(42);
  a.swapWith(b);
  EXPECT_EQ(a.length(), 1);
  EXPECT_EQ(a.top(), 42);
  // Storage travels with the contents: the 20 pushes had grown it to 32, and that size is now on
  // the other side.
  EXPECT_EQ(a.storage_size(), 16);
  EXPECT_EQ(b.length(), 20);
  EXPECT_EQ(b.storage_size(), 32);
  EXPECT_EQ(b.top(), 19);
}

TEST(Array_stack, GrowArrayAndEnsureIndexDoubler) {
  std::vector<int> a = {1, 2, 3};
  EXPECT_EQ(growArray(a, 5, 0), (std::vector<int>{1, 2, 3, 0, 0}));
  std::vector<int> cell(10, 1);
  // Sizes double until the index fits: 10, then 20, which is still too small for index 21, then
  // 40. Old elements keep their places and the new ones get the filler.
  ensureIndexDoubler(cell, 21, 0);
  EXPECT_EQ(cell.size(), 40u);
  EXPECT_EQ(cell[9], 1);
  EXPECT_EQ(cell[10], 0);
  // Index 39 is the last that 40 slots can hold, so nothing grows.
  ensureIndexDoubler(cell, 39, 0);
  EXPECT_EQ(cell.size(), 40u);
}

TEST(Object_pool, ReusesReturnedObjectsLastFirst) {
  int made = 0;
  // The factory counts its calls, which shows when the pool makes an object and when it hands out
  // an old one.
  tObjectPool<int> pool([&] { return std::make_unique<int>(made++); });
  EXPECT_EQ(made, 1);  // the filler
  int* a = pool.alloc();
  int* b = pool.alloc();
  EXPECT_EQ(made, 3);
  EXPECT_NE(a, b);
  pool.dealloc(a);
  pool.dealloc(b);
  // Returned objects form a stack: b went back last and comes out first. The factory is called
  // again only once both are in use, raising the count to 4.
  EXPECT_EQ(pool.alloc(), b);
  EXPECT_EQ(pool.alloc(), a);
  EXPECT_EQ(made, 3);
  pool.alloc();
  EXPECT_EQ(made, 4);
}

TEST(Support, OptionalsAndAssertions) {
  std::optional<int> none, some = 3;
  EXPECT_TRUE(isSome(some));
  EXPECT_TRUE(isNone(none));
  EXPECT_EQ(getSome(some), 3);
  EXPECT_TRUE(someEquals(some, 3));
  EXPECT_FALSE(someEquals(none, 3));
  EXPECT_TRUE(isEmpty(std::vector<int>{}));
  EXPECT_TRUE(isNotEmpty(std::vector<int>{1}));
  // Runs a call and gives the text of the Failure it throws. A call that throws none gives a text
  // of its own, so a missing exception shows up as a mismatch.
  auto message = [](auto f) {
    try {
      f();
    } catch (const Failure& e) {
      return e.message();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(message([&] { getSome(none); }), "getSome applied to None");
  EXPECT_EQ(message([] { xassert(false); }), "assertion failure");
  EXPECT_EQ(message([] { xassertdb(false); }), "(db) assertion failure");
  // A condition that holds must pass without throwing; an exception here would fail the test.
  xassert(true);
}

}  // namespace
}  // namespace kemlu::elkhound
