// The GLR parse engine: parses one token stream with a grammar's parse
// tables, running the grammar's semantic actions at once, in a fixed order,
// as it reduces. Where a table cell holds several actions it follows all
// of them on a graph-structured stack and merges readings of the same
// nonterminal over the same input through the user's merge function; while
// the stack has a single top and no branches it works as a plain LR parser
// (the fast path). It knows no grammar, lexer or value type of its own.
#pragma once

#include <memory>
#include <vector>

#include "elkhound/lexer_interface.h"
#include "elkhound/parse_tables.h"
#include "elkhound/support.h"
#include "elkhound/user_actions.h"

namespace kemlu::elkhound {

/// The most right-hand-side symbols a production may have.
constexpr int cMAX_RHSLEN = 30;

class tStackNode;

/// A link from a stack node to the node on its left, carrying the value of
/// the symbol between them.
struct tSiblingLink {
  tStackNode* sib;
  SemanticValue sval;
};

/// One node of the graph-structured stack: an LR state reached over some
/// stretch of the input. Nodes are shared by the stacks that pass through
/// them and go back to their parser's pool when nothing references them.
class tStackNode {
 public:
  int state = -1;
  std::vector<std::unique_ptr<tSiblingLink>> leftSiblings;  ///< additional links, oldest first
  tSiblingLink firstSib;
  int referenceCount = 0;
  int determinDepth = 0;
  int column = 0;

  bool hasFirstLink() const;
  bool hasMultipleLinks() const { return !leftSiblings.empty(); }
  tSiblingLink* getLinkTo(tStackNode* left);
  tSiblingLink* addSiblingLink(tStackNode* left, SemanticValue v);
  void computeDeterminDepth();
  bool determinDepthAgrees() const;
};

/// A reduction waiting in the worklist: a production and the links it pops.
struct tReductionPath {
  int prodIndex = -1;
  int startColumn = -1;
  tStackNode* leftEdgeNode = nullptr;
  std::vector<tSiblingLink*> sibLinks;
  std::vector<int> symbols;
  tReductionPath* next = nullptr;
};

/// The reduction worklist, kept sorted: paths that start further right
/// first, then by the ordinal of their left-hand side.
struct tReductionPathQueue {
  explicit tReductionPathQueue(const parse_tables& t);
  bool isEmpty() const { return first == nullptr; }
  void insertPathCopy(const tReductionPath& proto, tStackNode* leftEdge);
  tReductionPath* dequeue();
  void deletePath(tReductionPath* p) { pathPool.dealloc(p); }
  bool goesBefore(const tReductionPath* p, const tReductionPath* q) const;

  tReductionPath* first = nullptr;
  tObjectPool<tReductionPath> pathPool;
  const parse_tables& tables;
};

/// The state of one parse. Made by makeGLR, used by one glrParse and then
/// dropped; the tables and user actions it refers to are only read.
struct glr_parser {
  glr_parser(const parse_tables& t, const user_actions& a);
  glr_parser(const glr_parser&) = delete;
  glr_parser& operator=(const glr_parser&) = delete;

  const user_actions& userAct;
  const parse_tables& tables;
  LexerInterface* lexer = nullptr;
  tArrayStack<tStackNode*> topmostParsers;
  SemanticValue toPass[cMAX_RHSLEN];
  tArrayStack<tStackNode*> prevTopmost;
  tObjectPool<tStackNode> stackNodePool;
  tReductionPathQueue pathQueue;
  int globalNodeColumn = 0;
  /// Test switch: false sends every token through the general step.
  bool fastPath = true;
};

/// A parser for one parse. A production longer than cMAX_RHSLEN prints a
/// message and fails with "cannot continue".
std::unique_ptr<glr_parser> makeGLR(const parse_tables& tables, const user_actions& userAct);

/// Parses the lexer's tokens (the lexer already holds the first one). On
/// acceptance stores the start symbol's value in result and returns true;
/// on a parse error prints the engine's report on standard output and
/// returns false. Failures of actions and of the lexer pass through.
bool glrParse(glr_parser& parser, LexerInterface& lexer, SemanticValue& result);

}  // namespace kemlu::elkhound
