// Expansion of compiled-in parse tables and the accessors the engine uses.
#include "elkhound/parse_tables.h"

#include "elkhound/support.h"

namespace kemlu::elkhound {

namespace {

// Turns each grammar's row lists into dense row-major tables and reads them back with bounds
// checks. unpack_tables runs once per grammar and copies the packed arrays, so the record does not
// depend on them afterwards. The accessors then index that record, and a bad index fails through
// out_of_bounds instead of reading stray memory.
int at(const std::vector<int>& a, long long i) {
  if (i < 0 || i >= static_cast<long long>(a.size())) out_of_bounds();
  return a[static_cast<size_t>(i)];
}

// Fills a dense rows x cols table from per-row (column, entry) lists.
std::vector<int> expand(const int32_t* data, int64_t len, int rows, int cols, int fill) {
  // With cols 4 and fill 0, the row data 2, 0, 5, 3, -1 becomes 5 0 0 -1. A column listed twice
  // keeps its last entry.
  std::vector<int> dense(static_cast<size_t>(rows) * cols, fill);
  int64_t pos = 0;
  for (int r = 0; r < rows; ++r) {
    xassert(pos < len);
    int n = data[pos++];
    xassert(n >= 0 && pos + 2 * n <= len);
    for (int i = 0; i < n; ++i, pos += 2) {
      int c = data[pos];
      xassert(c >= 0 && c < cols);
      dense[static_cast<size_t>(r) * cols + c] = data[pos + 1];
    }
  }
  // Leftover data means the row count and the lists disagree.
  xassert(pos == len);
  return dense;
}

}  // namespace

parse_tables unpack_tables(const packed_tables& p) {
  parse_tables t;
  t.numTerms = p.numTerms;
  t.numNonterms = p.numNonterms;
  t.numProds = p.numProds;
  t.numStates = p.numStates;
  t.actionCols = p.numTerms;
  t.actionTable = expand(p.actions, p.actionsLen, p.numStates, p.numTerms, 0);
  t.gotoCols = p.numNonterms;
  // Gaps cannot be 0 here as in the action table, because 0 is a valid state number.
  t.gotoTable = expand(p.gotos, p.gotosLen, p.numStates, p.numNonterms, absent_goto);
  t.prodInfo_rhsLen.assign(p.rhsLen, p.rhsLen + p.numProds);
  t.prodInfo_lhsIndex.assign(p.lhsIndex, p.lhsIndex + p.numProds);
  t.stateSymbol.assign(p.stateSymbol, p.stateSymbol + p.numStates);
  t.ambigTableSize = p.ambigTableSize;
  t.ambigTable.assign(p.ambigTable, p.ambigTable + p.ambigTableSize);
  t.nontermOrder.assign(p.nontermOrder, p.nontermOrder + p.numNonterms);
  t.startState = p.startState;
  t.finalProductionIndex = p.finalProductionIndex;
  return t;
}

int getActionEntry(const parse_tables& t, int state, int terminal) {
  // The column needs its own check: with 10 columns, state 2 and terminal 10 would give index 20 +
  // 10 = 30, silently reading state 3's first cell.
  if (terminal < 0 || terminal >= t.actionCols) out_of_bounds();
  return at(t.actionTable, static_cast<long long>(state) * t.actionCols + terminal);
}

// An absent goto is returned as absent_goto, not raised as a failure.
int getGotoEntry(const parse_tables& t, int state, int nonterminal) {
  if (nonterminal < 0 || nonterminal >= t.gotoCols) out_of_bounds();
  return at(t.gotoTable, static_cast<long long>(state) * t.gotoCols + nonterminal);
}

int getProdInfo_rhsLen(const parse_tables& t, int production) { return at(t.prodInfo_rhsLen, production); }
int getProdInfo_lhsIndex(const parse_tables& t, int production) { return at(t.prodInfo_lhsIndex, production); }
int getNontermOrdinal(const parse_tables& t, int nonterminal) { return at(t.nontermOrder, nonterminal); }

}  // namespace kemlu::elkhound
