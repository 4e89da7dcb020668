// The read-only parse tables of one grammar, in the encoding the GLR engine
// reads, and the compact form in which generated tables are compiled in.
// Tables are made by the table generator (tools/glr_tablegen.cpp) from an
// LALR(1) automaton; this unit only expands and reads them.
#pragma once

#include <cstdint>
#include <vector>

namespace kemlu::elkhound {

/// Everything the engine knows of a grammar. Action codes: 0 error,
/// 1..numStates shift to code - 1, negative reduce by -code - 1, above
/// numStates an ambiguous cell whose list starts at ambigTable[code -
/// numStates - 1] (a count, then that many shift or reduce codes). Goto
/// entries are state numbers, 65535 when absent. stateSymbol is t + 1 for
/// a state entered by terminal t, -(n + 1) for nonterminal n, 0 for the
/// start state.
struct parse_tables {
  int numTerms = 0;
  int numNonterms = 0;
  int numProds = 0;
  int numStates = 0;
  int actionCols = 0;
  std::vector<int> actionTable;
  int gotoCols = 0;
  std::vector<int> gotoTable;
  std::vector<int> prodInfo_rhsLen;
  std::vector<int> prodInfo_lhsIndex;
  std::vector<int> stateSymbol;
  int ambigTableSize = 0;
  std::vector<int> ambigTable;
  std::vector<int> nontermOrder;
  int startState = 0;
  int finalProductionIndex = 0;
};

constexpr int absent_goto = 65535;

/// The compact, compiled-in form of a parse_tables record, as the table
/// generator writes it: per state a count and then (column, entry) pairs of
/// its non-error actions, likewise its present gotos; the symbol names come
/// along for diagnostics.
struct packed_tables {
  int numTerms;
  int numNonterms;
  int numProds;
  int numStates;
  const int32_t* actions;
  int64_t actionsLen;
  const int32_t* gotos;
  int64_t gotosLen;
  const int32_t* rhsLen;
  const int32_t* lhsIndex;
  const int32_t* stateSymbol;
  int ambigTableSize;
  const int32_t* ambigTable;
  const int32_t* nontermOrder;
  int startState;
  int finalProductionIndex;
  const char* const* termNames;     ///< numTerms entries
  const char* const* nontermNames;  ///< numNonterms entries
};

/// Expands packed tables into a record with arrays of its own.
parse_tables unpack_tables(const packed_tables& p);

// Accessors. An index outside an array is an internal failure.
int getActionEntry(const parse_tables& t, int state, int terminal);
inline bool isShiftAction(const parse_tables& t, int code) { return code > 0 && code <= t.numStates; }
inline int decodeShift(int code) { return code - 1; }
inline bool isReduceAction(int code) { return code < 0; }
inline int decodeReduce(int code) { return -code - 1; }
inline bool isErrorAction(int code) { return code == 0; }
inline int decodeAmbigAction(const parse_tables& t, int code) { return code - t.numStates - 1; }
int getGotoEntry(const parse_tables& t, int state, int nonterminal);
inline int decodeGoto(int entry) { return entry; }
int getProdInfo_rhsLen(const parse_tables& t, int production);
int getProdInfo_lhsIndex(const parse_tables& t, int production);
int getNontermOrdinal(const parse_tables& t, int nonterminal);

inline bool symIsTerm(int id) { return id > 0; }
inline int symAsTerm(int id) { return id - 1; }
inline bool symIsNonterm(int id) { return id < 0; }
inline int symAsNonterm(int id) { return -id - 1; }

}  // namespace kemlu::elkhound
