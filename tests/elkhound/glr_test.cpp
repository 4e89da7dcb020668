// The GLR parse engine on small grammars made by the table generator, on a
// hand-built table, and on the installation-script grammar's tables with a
// stand-in token source.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "elkhound/glr.h"
#include "support/test_support.h"
#include "support/tp_token_source.h"
#include "toy_items_tables.h"
#include "toy_list_tables.h"
#include "toy_sum_tables.h"
#include "tp/tp_grammar_tables.h"

namespace kemlu::elkhound {
namespace {

using testing::Tp_token;

// A grammar's tables with the names the generator gave its symbols.
struct Grammar {
  explicit Grammar(const packed_tables& p) : packed(p), tables(unpack_tables(p)) {}
  int term(const std::string& name) const {
    for (int k = 0; k < tables.numTerms; ++k)
      if (name == packed.termNames[k]) return k;
    throw std::runtime_error("no terminal " + name);
  }
  // The one state whose row reduces by production p.
  int reducing(int p) const {
    int found = -1;
    for (int s = 0; s < tables.numStates; ++s)
      for (int k = 0; k < tables.numTerms; ++k)
        if (getActionEntry(tables, s, k) == -p - 1 && found != s) {
          if (found >= 0) throw std::runtime_error("several states reduce " + std::to_string(p));
          found = s;
        }
    return found;
  }
  // The one state entered by terminal name.
  int entered(const std::string& name) const {
    int sym = term(name) + 1, found = -1;
    for (int s = 0; s < tables.numStates; ++s)
      if (tables.stateSymbol[s] == sym) {
        if (found >= 0) throw std::runtime_error("several states entered by " + name);
        found = s;
      }
    return found;
  }
  const packed_tables& packed;
  parse_tables tables;
};

const Grammar& toy_list() {
  static const Grammar g(glr_toys::toy_list);
  return g;
}
const Grammar& toy_sum() {
  static const Grammar g(glr_toys::toy_sum);
  return g;
}
const Grammar& toy_items() {
  static const Grammar g(glr_toys::toy_items);
  return g;
}
const Grammar& tp() {
  static const Grammar g(tp_grammar::tables);
  return g;
}

// Tokens of a toy input written as terminal names: A tokens carry a1, a2
// ... in order, PLUS carries "+", others their name in lower case.
std::vector<Tp_token> toy_tokens(const Grammar& g, const std::string& input) {
  std::vector<Tp_token> out;
  std::istringstream in(input);
  int a = 0;
  for (std::string w; in >> w;) {
    std::string v = w == "A" ? "a" + std::to_string(++a) : w == "PLUS" ? "+" : "b";
    out.push_back({g.term(w), SemanticValue::of<std::string>(v)});
  }
  out.push_back({0, {}});
  return out;
}

// What one parse did.
struct Outcome {
  bool accepted = false;
  int merges = 0;
  std::string value;
  std::string output;
  std::vector<std::string> trace;  // reductions and merges, in engine order
};

// User actions that build "Lhs(arg arg ...)" texts and record the order of
// reductions and merges; merges keep the first reading.
struct Recorder {
  explicit Recorder(const Grammar& g) : g(g) {
    act.reductionAction = [this](int prod, SemanticValue* args) {
      if (before_reduce) before_reduce(prod);
      int len = this->g.tables.prodInfo_rhsLen[prod];
      if (prod == this->g.tables.finalProductionIndex) return args[0];
      std::string v = std::string(this->g.packed.nontermNames[this->g.tables.prodInfo_lhsIndex[prod]]) + "(";
      for (int i = 0; i < len; ++i) {
        std::string a = args[i].empty() ? "" : args[i].holds<int>() ? std::to_string(args[i].as<int>())
                                                                    : args[i].as<std::string>();
        v += (i ? " " : "") + a;
      }
      v += ")";
      out.trace.push_back(std::to_string(prod));
      return SemanticValue::of<std::string>(v);
    };
    act.mergeAlternativeParses = [this](int n, const SemanticValue& first, const SemanticValue& second) {
      ++out.merges;
      out.trace.push_back("merge " + std::to_string(n) + " " + first.as<std::string>() + " | " +
                          second.as<std::string>());
      return first;
    };
    act.keepNontermValue = [this](int, const SemanticValue& v) { return !keep_filter || keep_filter(v.as<std::string>()); };
    act.duplicateTerminalValue = [this](int, const SemanticValue& v) {
      ++duplicates;
      return v;
    };
    act.duplicateNontermValue = act.duplicateTerminalValue;
    act.deallocateTerminalValue = [this](int, const SemanticValue&) { ++deallocations; };
    act.deallocateNontermValue = act.deallocateTerminalValue;
  }

  Outcome parse(const std::vector<Tp_token>& toks, bool fast = true, int first_kind = -1) {
    out = Outcome();
    testing::Output_capture cap;
    auto parser = makeGLR(g.tables, act);
    parser->fastPath = fast;
    testing::Token_list_lexer lexer(toks, g.packed, first_kind);
    SemanticValue result;
    out.accepted = glrParse(*parser, lexer, result);
    EXPECT_EQ(parser->lexer, nullptr);
    if (out.accepted) out.value = result.as<std::string>();
    out.output = cap.console();
    return out;
  }

  const Grammar& g;
  user_actions act;
  Outcome out;
  std::function<bool(const std::string&)> keep_filter;
  std::function<void(int)> before_reduce;
  int duplicates = 0, deallocations = 0;
};

// Replaces {reduces:P} by the state that reduces production P and
// {entered:T} by the state that terminal T enters.
std::string expand_states(const Grammar& g, std::string s) {
  for (size_t at; (at = s.find('{')) != std::string::npos;) {
    size_t end = s.find('}', at), colon = s.find(':', at);
    std::string what = s.substr(at + 1, colon - at - 1), arg = s.substr(colon + 1, end - colon - 1);
    int state = what == "reduces" ? g.reducing(std::stoi(arg)) : g.entered(arg);
    s.replace(at, end - at + 1, std::to_string(state));
  }
  return s;
}

struct Toy_case {
  const char* grammar;
  const char* input;
  bool accepted;
  int merges;
  const char* value;
  const char* output;
};

const Grammar& by_name(const std::string& n) {
  return n == "list" ? toy_list() : n == "sum" ? toy_sum() : toy_items();
}

TEST(Glr_engine, ToyGrammars) {
  const Toy_case cases[] = {
      {"list", "", true, 0, "L()", ""},
      {"list", "A", true, 0, "L(L() a1)", ""},
      {"list", "A A A", true, 0, "L(L(L(L() a1) a2) a3)", ""},
      {"sum", "A", true, 0, "E(a1)", ""},
      {"sum", "A PLUS A", true, 0, "E(E(a1) + E(a2))", ""},
      // Two readings of E over the whole input: the one that reached the
      // stack first (left grouping) is kept.
      {"sum", "A PLUS A PLUS A", true, 1, "E(E(E(a1) + E(a2)) + E(a3))", ""},
      {"sum", "A PLUS A PLUS A PLUS A", true, 4, "E(E(E(E(a1) + E(a2)) + E(a3)) + E(a4))", ""},
      {"sum", "A PLUS", false, 0, "",
       "In state {entered:PLUS}, I expected one of these tokens:\n  [1] A\n"
       "Parse error (state {entered:PLUS}) at EOF\n"},
      {"sum", "PLUS", false, 0, "",
       "In state 0, I expected one of these tokens:\n  [1] A\nParse error (state 0) at PLUS\n"},
      {"items", "", true, 0, "S(X())", ""},
      {"items", "A", true, 0, "S(X(X() I(a1)))", ""},
      {"items", "A A", true, 1, "S(X(X(X() I(a1)) I(a2)))", ""},
      {"items", "A A A", true, 2, "S(X(X(X(X() I(a1)) I(a2)) I(a3)))", ""},
      {"items", "B", true, 0, "S(b)", ""},
      // Both tops fail on B: the report names the last of them.
      {"items", "A A B", false, 0, "",
       "In state {reduces:6}, I expected one of these tokens:\n  [0] EOF\n  [1] A\n"
       "Parse error (state {reduces:6}) at B\n"},
      {"items", "B A", false, 0, "",
       "In state {reduces:2}, I expected one of these tokens:\n  [0] EOF\nParse error (state {reduces:2}) at A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.grammar) + ": " + c.input);
    const Grammar& g = by_name(c.grammar);
    Recorder rec(g);
    Outcome o = rec.parse(toy_tokens(g, c.input));
    EXPECT_EQ(o.accepted, c.accepted);
    EXPECT_EQ(o.merges, c.merges);
    EXPECT_EQ(o.value, c.value);
    EXPECT_EQ(o.output, expand_states(g, c.output));
    // Without the fast path the engine does the same things in the same order.
    Outcome slow = Recorder(g).parse(toy_tokens(g, c.input), false);
    EXPECT_EQ(slow.accepted, o.accepted);
    EXPECT_EQ(slow.value, o.value);
    EXPECT_EQ(slow.trace, o.trace);
    EXPECT_EQ(slow.output, o.output);
  }
}

TEST(Glr_engine, MergeOrderAndReductionOrder) {
  Recorder rec(toy_items());
  Outcome o = rec.parse(toy_tokens(toy_items(), "A A"));
  // X -> (empty) is 3, X -> X I 4, I -> A 5... as the grammar file lists
  // them; the shorter reading (two items) completes first and is kept.
  const auto& g = toy_items();
  ASSERT_EQ(std::string(g.packed.nontermNames[g.tables.prodInfo_lhsIndex[3]]), "X");
  EXPECT_EQ(o.trace, (std::vector<std::string>{"3", "5", "4", "5", "6", "4", "4",
                                               "merge 3 X(X(X() I(a1)) I(a2)) | X(X() I(a1 a2))", "1"}));
}

TEST(Glr_engine, DroppedReadings) {
  // The general path drops a reading that the keep test refuses: no merge.
  Recorder sum(toy_sum());
  sum.keep_filter = [](const std::string& v) { return v != "E(E(a1) + E(E(a2) + E(a3)))"; };
  Outcome o = sum.parse(toy_tokens(toy_sum(), "A PLUS A PLUS A"));
  EXPECT_TRUE(o.accepted);
  EXPECT_EQ(o.merges, 0);
  EXPECT_EQ(o.value, "E(E(E(a1) + E(a2)) + E(a3))");

  // On the fast path a refused value is a parse error in the state reached.
  Recorder list(toy_list());
  list.keep_filter = [](const std::string& v) { return v != "L(L() a1)"; };
  o = list.parse(toy_tokens(toy_list(), "A A"));
  EXPECT_FALSE(o.accepted);
  int s = getGotoEntry(toy_list().tables, 0, 2);
  EXPECT_EQ(o.output, "In state " + std::to_string(s) + ", I expected one of these tokens:\n  [0] EOF\n  [1] A\n" +
                          "Parse error (state " + std::to_string(s) + ") at A\n");
}

// A table by hand: in state 0, "a" may reduce to A or to B, and neither
// state can shift "a", so every top dies.
parse_tables dying_tables() {
  parse_tables t;
  t.numTerms = t.actionCols = 2;  // EOF, a
  t.numNonterms = t.gotoCols = 4;  // empty, __EarlyStartSymbol, A, B
  t.numProds = 3;                  // __EarlyStartSymbol -> A EOF, A -> (empty), B -> (empty)
  t.numStates = 4;
  t.actionTable = {0, 5,   // state 0: EOF error, "a" ambiguous
                   4, 0,   // state 1 (after A): shift EOF
                   0, 0,   // state 2 (after B)
                   0, 0};  // state 3: accept
  t.ambigTableSize = 3;
  t.ambigTable = {2, -2, -3};
  t.gotoTable.assign(16, absent_goto);
  t.gotoTable[0 * 4 + 2] = 1;
  t.gotoTable[0 * 4 + 3] = 2;
  t.prodInfo_rhsLen = {2, 0, 0};
  t.prodInfo_lhsIndex = {1, 2, 3};
  t.stateSymbol = {0, -3, -4, 1};
  t.nontermOrder = {0, 1, 2, 3};
  return t;
}

struct Name_lexer : LexerInterface {
  std::vector<int> kinds;
  size_t pos = 0;
  explicit Name_lexer(std::vector<int> k) : kinds(std::move(k)) { getToken(); }
  void getToken() override { tokType = pos < kinds.size() ? kinds[pos++] : 0; }
  std::string tokenDesc() const override { return tokenKindDesc(tokType); }
  std::string tokenKindDesc(int k) const override { return k == 0 ? "EOF" : "a"; }
};

TEST(Glr_engine, EveryTopDies) {
  parse_tables t = dying_tables();
  user_actions act;
  std::vector<int> reduced;
  act.reductionAction = [&](int p, SemanticValue*) {
    reduced.push_back(p);
    return SemanticValue();
  };
  for (bool fast : {true, false}) {
    reduced.clear();
    testing::Output_capture cap;
    auto parser = makeGLR(t, act);
    parser->fastPath = fast;
    Name_lexer lexer({1});
    SemanticValue result;
    EXPECT_FALSE(glrParse(*parser, lexer, result));
    EXPECT_EQ(cap.console(), "(expected-token info not available due to nondeterministic mode\n"
                             "Parse error (state -1) at a\n");
    EXPECT_EQ(reduced, (std::vector<int>{1, 2}));
  }
  testing::Output_capture cap;
  auto parser = makeGLR(t, act);
  Name_lexer lexer({});
  SemanticValue result;
  EXPECT_FALSE(glrParse(*parser, lexer, result));
  EXPECT_EQ(cap.console(), "In state 0, I expected one of these tokens:\n  [1] a\nParse error (state 0) at EOF\n");
}

// Two empty productions of A both apply in state 0 on "a": two readings
// of A over the same (empty) stretch. They are merged only when the state
// after A can act on "a"; otherwise the second is released at once.
TEST(Glr_engine, SecondReadingIsMergedOnlyWhereTheTopCanAct) {
  for (bool can_act : {true, false}) {
    SCOPED_TRACE(can_act);
    parse_tables t = dying_tables();
    t.prodInfo_lhsIndex = {1, 2, 2};  // A -> (empty) twice
    t.actionTable[1 * 2 + 1] = can_act ? 3 : 0;  // state 1 shifts "a" to state 2
    t.stateSymbol[2] = 2;                        // entered by "a"
    user_actions act;
    std::vector<std::string> merged, released;
    act.reductionAction = [](int p, SemanticValue*) { return SemanticValue::of<std::string>("p" + std::to_string(p)); };
    act.mergeAlternativeParses = [&](int n, const SemanticValue& a, const SemanticValue& b) {
      merged.push_back(std::to_string(n) + " " + a.as<std::string>() + " " + b.as<std::string>());
      return a;
    };
    act.deallocateNontermValue = [&](int, const SemanticValue& v) { released.push_back(v.as<std::string>()); };
    testing::Output_capture cap;
    auto parser = makeGLR(t, act);
    Name_lexer lexer({1});
    SemanticValue result;
    EXPECT_FALSE(glrParse(*parser, lexer, result));
    if (can_act) {
      EXPECT_EQ(merged, std::vector<std::string>{"2 p1 p2"});
      EXPECT_EQ(released, std::vector<std::string>{"p1"});  // when the last top dies at EOF
      EXPECT_EQ(cap.console(), "In state 2, I expected one of these tokens:\nParse error (state 2) at EOF\n");
    } else {
      EXPECT_EQ(merged, std::vector<std::string>{});
      EXPECT_EQ(released, (std::vector<std::string>{"p2", "p1"}));
    }
  }
}

TEST(Glr_engine, ProductionTooLongForTheEngine) {
  parse_tables t = dying_tables();
  t.prodInfo_rhsLen[2] = 31;
  user_actions act;
  testing::Output_capture cap;
  try {
    makeGLR(t, act);
    FAIL() << "no failure";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "cannot continue");
  }
  EXPECT_EQ(cap.console(),
            "Production 2 contains 31 right-hand side symbols,\nbut the GLR core has been compiled with a limit of "
            "30.\nPlease adjust cMAX_RHSLEN and recompile the GLR core.\n");
}

TEST(Glr_engine, NestedParseLeavesTheOuterResultUnchanged) {
  const Grammar& g = toy_sum();
  Recorder plain(g);
  Outcome expected = plain.parse(toy_tokens(g, "A PLUS A PLUS A PLUS A"));

  Recorder outer(g);
  int nested = 0;
  outer.before_reduce = [&](int) {
    // Every reduction of the outer parse runs a whole parse of its own,
    // with the same tables and actions of another record.
    Recorder inner(toy_items());
    Outcome in = inner.parse(toy_tokens(toy_items(), "A A A"));
    EXPECT_EQ(in.value, "S(X(X(X(X() I(a1)) I(a2)) I(a3)))");
    ++nested;
  };
  Outcome o = outer.parse(toy_tokens(g, "A PLUS A PLUS A PLUS A"));
  EXPECT_GT(nested, 5);
  EXPECT_EQ(o.value, expected.value);
  EXPECT_EQ(o.trace, expected.trace);
  EXPECT_EQ(o.merges, expected.merges);
}

TEST(Glr_engine, FailureInAnActionPassesThroughAndTheNextParseIsClean) {
  const Grammar& g = toy_sum();
  Recorder clean(g);
  Outcome expected = clean.parse(toy_tokens(g, "A PLUS A PLUS A PLUS A"));
  // Fail at each reduction in turn: on the fast path and on the general one.
  for (size_t n = 0; n < expected.trace.size(); ++n) {
    Recorder rec(g);
    size_t count = 0;
    rec.before_reduce = [&](int) {
      if (count++ == n) throw Failure("action failed");
    };
    try {
      rec.parse(toy_tokens(g, "A PLUS A PLUS A PLUS A"));
      if (count > n) ADD_FAILURE() << "no failure at " << n;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "action failed");
    }
    Outcome again = Recorder(g).parse(toy_tokens(g, "A PLUS A PLUS A PLUS A"));
    EXPECT_EQ(again.value, expected.value);
    EXPECT_EQ(again.trace, expected.trace);
  }
}

// --- the installation-script grammar -----------------------------------------------

constexpr int START_FROM_TP = 7, START_FROM_TPA = 8, START_FROM_TPP = 9;

Outcome parse_script(const std::string& text, int start, bool fast = true) {
  static const testing::Tp_token_source source(tp_grammar::tables);
  Recorder rec(tp());
  return rec.parse(source.tokens(text), fast, start);
}

struct Snippet {
  int start;
  const char* text;
};

const Snippet corpus[] = {
    {START_FROM_TP, "BACKUP ~mymod/backup~ AUTHOR ~me~"},
    {START_FROM_TP,
     "BACKUP ~b~ AUTHOR ~a~ VERSION ~v1~ README ~a.txt~ ~b.txt~\n"
     "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~\n"
     "BEGIN @1 DESIGNATED 10 REQUIRE_PREDICATE GAME_IS ~bg2ee~ @2\n"
     "  COPY_EXISTING ~sw1h01.itm~ ~override~ WRITE_LONG 0x60 3 SAY NAME1 @3 BUT_ONLY\n"
     "BEGIN ~two~ SUBCOMPONENT ~grp~ (x > 1) INCLUDE ~a.tpa~ ~b.tpa~\n"},
    {START_FROM_TPA, ""},
    {START_FROM_TPP, ""},
    {START_FROM_TPA,
     "OUTER_SET x = 1 + 2 * 3 - 4 OUTER_SET y += x ** 2 ** 3 OUTER_SET z = a ? b : c ? d : e + 1\n"
     "OUTER_SPRINT name ~text~ ^ ~more~ OUTER_TEXT_SPRINT t ~%x%~\n"
     "ACTION_IF x = 1 AND NOT y OR z BAND 3 = 2 THEN BEGIN PRINT ~yes~ END ELSE BEGIN FAIL @4 END\n"
     "STRING_SET a ~b~ c ~d~ ~e~\n"
     "COPY ~a~ ~b~ ~c~ ~d~ SPRINT x ~a~ y = 1 PATCH_IF x THEN BEGIN z = 2 END IF_EVAL x = 1\n"
     "COPY_EXISTING_REGEXP GLOB ~.*\\.cre~ ~override~ ADD_CRE_ITEM ~ring~ #0 #0 #0 ~NONE~ ~RRING~ EQUIP\n"
     "DEFINE_ACTION_FUNCTION f INT_VAR a = 1 b = 2 STR_VAR s = ~x~ RET r BEGIN OUTER_SET r = a END\n"
     "LAF f INT_VAR a = 3 STR_VAR s = EVAL ~%y%~ RET r = r END\n"
     "ACTION_FOR_EACH v IN a b c BEGIN OUTER_SET $arr(~%v%~ ~x~) = 1 END\n"
     "ACTION_DEFINE_ASSOCIATIVE_ARRAY m BEGIN a => b c => d END\n"},
    {START_FROM_TPP,
     "READ_LONG 0x1c off ELSE 0 READ_ASCII off name (8) NULL WRITE_ASCII_LIST 0x10 a b c\n"
     "WHILE i < 10 BEGIN i += 1 SET j = j BOR 4 END FOR (i = 0; i < 3; ++i) BEGIN SPRINT t ~x~ END\n"
     "PATCH_IF STRING_LENGTH x > 2 BEGIN REPLACE_TEXTUALLY CASE_SENSITIVE ~a~ ~b~ (3) END\n"
     "ADD_STORE_ITEM + ~ring~ AFTER ~sword~ #0 #0 #0 ~IDENTIFIED~ #5 ~x~ = 1\n"
     "INNER_ACTION BEGIN COPY ~a~ ~b~ END ADD_MAP_NOTE #1 #2 ~gray~ @5 LPF g INT_VAR q = 1 END\n"
     "SET_2DA_ENTRY 1 2 3 ~x~ READ_2DA_ENTRY 0 1 2 v COUNT_2DA_ROWS 3 rows PRETTY_PRINT_2DA\n"},
};

TEST(Glr_engine, ScriptGrammarSnippets) {
  for (const auto& s : corpus) {
    SCOPED_TRACE(s.text);
    Outcome fast = parse_script(s.text, s.start);
    EXPECT_TRUE(fast.accepted) << fast.output;
    EXPECT_EQ(fast.output, "");
    Outcome slow = parse_script(s.text, s.start, false);
    EXPECT_EQ(slow.accepted, fast.accepted);
    EXPECT_EQ(slow.value, fast.value);
    EXPECT_EQ(slow.trace, fast.trace);
    EXPECT_EQ(slow.merges, fast.merges);
  }
  // An empty TPA library is the empty list, reached through empty
  // reductions only.
  Outcome empty = parse_script("", START_FROM_TPA);
  EXPECT_TRUE(empty.accepted);
  EXPECT_EQ(empty.value, "Start( Tpa_File(Tp_Action_List(Tp_Action_List_Rev())))");
  // An empty TP2 text is reported in the state after the start token.
  Outcome tp2 = parse_script("", START_FROM_TP);
  EXPECT_FALSE(tp2.accepted);
  int s = decodeShift(getActionEntry(tp().tables, 0, START_FROM_TP));
  EXPECT_EQ(tp2.output, "In state " + std::to_string(s) + ", I expected one of these tokens:\n  [289] BACKUP\n" +
                            "Parse error (state " + std::to_string(s) + ") at EOF\n");
}

TEST(Glr_engine, ScriptGrammarReadings) {
  // Five texts after STRING_SET: two readings of the same list, merged once;
  // the one that reached the stack first is kept.
  Outcome o = parse_script("STRING_SET a ~b~ c ~d~ ~e~", START_FROM_TPA);
  ASSERT_EQ(o.merges, 1);
  const std::string first =
      "String_Lse_List_Rev(String_Lse_List_Rev(String_Lse_List_Rev() a Lse(Lse_String(b) Sound_Opt() "
      "Lse_String(c) Sound_Opt())) d Lse(Lse_String(e) Sound_Opt()))";
  const std::string second =
      "String_Lse_List_Rev(String_Lse_List_Rev(String_Lse_List_Rev() a Lse(Lse_String(b) Sound_Opt())) c "
      "Lse(Lse_String(d) Sound_Opt() Lse_String(e) Sound_Opt()))";
  EXPECT_EQ(std::count(o.trace.begin(), o.trace.end(), "merge 34 " + first + " | " + second), 1);
  EXPECT_NE(o.value.find("String_Lse_List(" + first + ")"), std::string::npos);

  // Binding strength: the conditional groups from the right and is loosest,
  // ** groups from the left.
  o = parse_script("OUTER_SET z = a ? b : c ? d : e + 1 OUTER_SET y += x ** 2 ** 3", START_FROM_TPA);
  EXPECT_EQ(o.merges, 0);
  EXPECT_NE(o.value.find("Patch_Exp(Patch_Exp(Patch_String_Right(a))  Patch_Exp(Patch_String_Right(b))  "
                         "Patch_Exp(Patch_Exp(Patch_String_Right(c))  Patch_Exp(Patch_String_Right(d))  "
                         "Patch_Exp(Patch_Exp(Patch_String_Right(e))  Patch_Exp(Patch_String_Right(1)))))"),
            std::string::npos);
  EXPECT_NE(o.value.find("Patch_Exp(Patch_Exp(Patch_Exp(Patch_String_Right(x))  Patch_Exp(Patch_String_Right(2)))  "
                         "Patch_Exp(Patch_String_Right(3)))"),
            std::string::npos);
  // A Str_Str_List followed by a patch that begins with a word: the reading
  // that takes the word as another pair dies.
  o = parse_script("COPY ~a~ ~b~ ~c~ ~d~ SPRINT x ~a~ y = 1", START_FROM_TPA);
  EXPECT_TRUE(o.accepted);
  EXPECT_EQ(o.merges, 0);
  EXPECT_NE(o.value.find("Str_Str_List(Rev_Str_Str_List(Rev_Str_Str_List(Rev_Str_Str_List() a b) c d))"),
            std::string::npos);
}

}  // namespace
}  // namespace kemlu::elkhound
