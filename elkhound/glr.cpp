// The GLR parse engine (see glr.h). The order in which this file visits
// tops, links and queued reductions decides the order of semantic actions
// and merge calls, so every loop keeps the order written at it.
#include "elkhound/glr.h"

#include "base/format.h"
#include "base/util.h"

namespace kemlu::elkhound {

namespace {

// The sentinel for "no node" and the filler link of fresh paths. Shared by
// every parser and never written.
tStackNode null_node_storage;
// "No node" is tested by comparing with this address, not with a null pointer.
tStackNode* const nullNode = &null_node_storage;
// Fills path slots that have not been set yet, so that they hold a valid pointer.
tSiblingLink dummy_link{nullNode, {}};

// --- user actions, with the defaults of an unset field ---------------------

SemanticValue reduce(glr_parser& g, int prod) {
  // The one action without a default. The caller must have put the right-hand side values in
  // g.toPass first, leftmost at index 0.
  if (!g.userAct.reductionAction) internal_failure("no reduction action");
  return g.userAct.reductionAction(prod, g.toPass);
}

// Returns the value that stays on the stack while v goes to a user action. Without a user function
// both are copies of the same SemanticValue.
SemanticValue duplicateSemanticValue(glr_parser& g, int sym, const SemanticValue& v) {
  xassert(sym != 0);
  if (symIsTerm(sym))
    return g.userAct.duplicateTerminalValue ? g.userAct.duplicateTerminalValue(symAsTerm(sym), v) : v;
  return g.userAct.duplicateNontermValue ? g.userAct.duplicateNontermValue(symAsNonterm(sym), v) : v;
}

void deallocateSemanticValue(glr_parser& g, int sym, const SemanticValue& v) {
  xassert(sym != 0);
  if (symIsTerm(sym)) {
    if (g.userAct.deallocateTerminalValue) g.userAct.deallocateTerminalValue(symAsTerm(sym), v);
  } else if (g.userAct.deallocateNontermValue) {
    g.userAct.deallocateNontermValue(symAsNonterm(sym), v);
  }
}

// An unset field keeps everything. On false the general step drops just this reduction, while the
// fast path ends the parse, having no other parser to go on with.
bool keep(glr_parser& g, int lhs, const SemanticValue& v) {
  return !g.userAct.keepNontermValue || g.userAct.keepNontermValue(lhs, v);
}

// --- stack nodes ---------------------------------------------------------------

tStackNode* makeStackNode(glr_parser& g, int state) {
  // Pool nodes must come back cleared, which the assertion checks. The count starts at 0, so the
  // caller has to add the first reference. Depth 1 is the value for a node without links, and the
  // column records how many tokens had been shifted when the node was made.
  tStackNode* n = g.stackNodePool.alloc();
  xassert(n->firstSib.sib == nullNode && n->leftSiblings.empty());
  n->state = state;
  n->referenceCount = 0;
  n->determinDepth = 1;
  n->column = g.globalNodeColumn;
  return n;
}

void addTopmostParser(glr_parser& g, tStackNode* n) {
  xassertdb(n->determinDepthAgrees());
  g.topmostParsers.push(n);
  // The list of tops owns one reference to each of its nodes, apart from those held by links.
  n->referenceCount++;
}

// Tops have distinct states, because the general step adds one only after this search has failed.
// So the first match is the only one.
tStackNode* findTopmostParser(glr_parser& g, int state) {
  for (int i = 0; i < g.topmostParsers.length(); ++i) {
    tStackNode* n = g.topmostParsers.elt(i);
    if (n->state == state) return n;
  }
  return nullptr;
}

// Drops one reference; a node that loses its last one is cleared and goes
// back to the pool. The release of a node's first link is its last step, so
// it runs as a loop rather than a recursion: stacks may be long.
void decRefCt(glr_parser& g, tStackNode* n) {
  while (n) {
    xassert(n->referenceCount > 0);
    if (--n->referenceCount > 0) return;
    // Looked up before state is overwritten below. All links into a node carry the same symbol,
    // the one its state stands for.
    const int sym = g.tables.stateSymbol.at(n->state);
    if (n->hasFirstLink()) deallocateSemanticValue(g, sym, n->firstSib.sval);
    for (auto it = n->leftSiblings.rbegin(); it != n->leftSiblings.rend(); ++it) {  // newest first
      deallocateSemanticValue(g, sym, (*it)->sval);
      decRefCt(g, (*it)->sib);
    }
    n->leftSiblings.clear();
    // Saved before the link is cleared; the next round of the loop drops the reference this link
    // held.
    tStackNode* next = n->hasFirstLink() ? n->firstSib.sib : nullptr;
    n->firstSib.sib = nullNode;
    n->firstSib.sval.reset();
    n->state = -1;
    g.stackNodePool.dealloc(n);
    n = next;
  }
}

// --- error report ------------------------------------------------------------------

void printParseErrorMessage(glr_parser& g, int state) {
  std::string out;
  if (state == -1) {
    // State -1 arrives when every top had some action on the token, so no single state can be
    // blamed for the error.
    out = "(expected-token info not available due to nondeterministic mode\n";
  } else {
    out = sprintf("In state %d, I expected one of these tokens:\n", state);
    for (int t = 0; t < g.tables.numTerms; ++t)
      if (!isErrorAction(getActionEntry(g.tables, state, t)))
        out += sprintf("  [%d] %s\n", t, g.lexer->tokenKindDesc(t));
  }
  out += sprintf("Parse error (state %d) at %s\n", state, g.lexer->tokenDesc());
  write_console(out);
}

// --- the general step ------------------------------------------------------------

int rwlEnqueueReductions(glr_parser& g, tStackNode* parser, int action, tSiblingLink* mustUseLink);

// Every path of popsRemaining links leftward from node (rightmost link at
// the highest index); with a required link, only the paths that cross it.
void rwlRecursiveEnqueue(glr_parser& g, tReductionPath* proto, int popsRemaining, tStackNode* node,
                         tSiblingLink* mustUseLink) {
  // A link still required here was not crossed, so the path is left out. That also holds for an
  // empty right-hand side, which crosses no link. The queue takes a copy because proto is
  // overwritten as the recursion tries other links.
  if (popsRemaining == 0) {
    if (!mustUseLink) g.pathQueue.insertPathCopy(*proto, node);
    return;
  }
  const int sym = g.tables.stateSymbol.at(node->state);
  auto follow = [&](tSiblingLink* link) {
    // Slots fill from the right: with three links to go, the first one followed lands at index 2.
    // Once the required link is crossed, the rest of the path is free.
    proto->sibLinks[popsRemaining - 1] = link;
    proto->symbols[popsRemaining - 1] = sym;
    rwlRecursiveEnqueue(g, proto, popsRemaining - 1, link->sib, link == mustUseLink ? nullptr : mustUseLink);
  };
  // The first link goes first, then the others from newest to oldest. This order reaches the user
  // actions through the queue.
  if (node->hasFirstLink()) follow(&node->firstSib);
  for (auto it = node->leftSiblings.rbegin(); it != node->leftSiblings.rend(); ++it) follow(it->get());
}

int rwlEnqueueReductions(glr_parser& g, tStackNode* parser, int action, tSiblingLink* mustUseLink) {
  xassertdb(parser->determinDepthAgrees());
  const parse_tables& t = g.tables;
  // A shift queues nothing but counts as an action, so that the caller does not take this parser
  // for a dead one.
  if (isShiftAction(t, action)) return 1;
  if (isReduceAction(action)) {
    int prod = decodeReduce(action);
    int len = getProdInfo_rhsLen(t, prod);
    tReductionPath* proto = g.pathQueue.pathPool.alloc();
    if (len > 0) {
      ensureIndexDoubler(proto->sibLinks, static_cast<size_t>(len - 1), &dummy_link);
      ensureIndexDoubler(proto->symbols, static_cast<size_t>(len - 1), 0);
    }
    proto->prodIndex = prod;
    rwlRecursiveEnqueue(g, proto, len, parser, mustUseLink);
    // The queue holds its own copies, so the prototype can go back to the pool at once.
    g.pathQueue.pathPool.dealloc(proto);
    return 1;
  }
  if (isErrorAction(action)) return 0;
  // An ambiguous entry is a count followed by that many actions: for 2, a, b the loop handles a at
  // start + 1 and b at start + 2.
  int start = decodeAmbigAction(t, action);
  int n = t.ambigTable.at(start);
  for (int i = 1; i <= n; ++i) rwlEnqueueReductions(g, parser, t.ambigTable.at(start + i), mustUseLink);
  return n;
}

// After a new link into a top that others stand on, the tops' depths are
// brought up to date.
void recomputeTopDepths(glr_parser& g) {
  // One top's depth can depend on another that comes later in the list, so passes repeat until one
  // changes nothing. The limit of 1000 stops a loop that would not settle.
  int passes = 0;
  for (;;) {
    int changes = 0;
    for (int i = 0; i < g.topmostParsers.length(); ++i) {
      tStackNode* n = g.topmostParsers.elt(i);
      int before = n->determinDepth;
      n->computeDeterminDepth();
      if (n->determinDepth != before) ++changes;
    }
    ++passes;
    xassert(passes < 1000);
    if (changes == 0) return;
  }
}

// Shifts the reduced value v of nonterminal lhs over leftSibling; returns
// the new link when one was added to an existing top.
tSiblingLink* rwlShiftNonterminal(glr_parser& g, tStackNode* leftSibling, int lhs, SemanticValue v) {
  const parse_tables& t = g.tables;
  const int tok = g.lexer->getTokType();
  int newState = decodeGoto(getGotoEntry(t, leftSibling->state, lhs));
  xassert(newState >= 0 && newState < t.numStates);
  // Three outcomes: the top already has this link, and the two values are merged; the top exists
  // without the link, and it is added and returned; or no such top exists, and one is made.
  if (tStackNode* rightSibling = findTopmostParser(g, newState)) {
    if (tSiblingLink* link = rightSibling->getLinkTo(leftSibling)) {
      // A second reading of lhs over the same stretch.
      if (!isErrorAction(getActionEntry(t, rightSibling->state, tok))) {
        // Merging is done only if this top can act on the current token. Otherwise the top is
        // about to die, and the new value is released instead.
        if (g.userAct.mergeAlternativeParses) link->sval = g.userAct.mergeAlternativeParses(lhs, link->sval, v);
      } else if (g.userAct.deallocateNontermValue) {
        g.userAct.deallocateNontermValue(lhs, v);
      }
      return nullptr;
    }
    tSiblingLink* link = rightSibling->addSiblingLink(leftSibling, std::move(v));
    // A count above 1 means that something besides the list of tops refers to this node, so depths
    // worked out from its old depth may be out of date.
    if (rightSibling->referenceCount > 1) recomputeTopDepths(g);
    return link;
  }
  tStackNode* newNode = makeStackNode(g, newState);
  newNode->addSiblingLink(leftSibling, std::move(v));
  addTopmostParser(g, newNode);
  // A new node has had no reductions queued, so all of its paths are wanted and no link is
  // required. Null is returned because the caller has nothing left to queue.
  rwlEnqueueReductions(g, newNode, getActionEntry(t, newState, tok), nullptr);
  return nullptr;
}

void rwlProcessWorklist(glr_parser& g) {
  const parse_tables& t = g.tables;
  // Reductions done here can queue more, so the loop runs until the queue is empty. The queue's
  // order brings reductions over shorter stretches first, so that their alternatives are merged
  // before a longer one uses the value.
  while (!g.pathQueue.isEmpty()) {
    tReductionPath* path = g.pathQueue.dequeue();
    int prod = path->prodIndex;
    int len = getProdInfo_rhsLen(t, prod);
    for (int i = len - 1; i >= 0; --i) {
      tSiblingLink* link = path->sibLinks[i];
      // Other paths may cross the same link, so the action gets the stored value and the link
      // keeps a duplicate.
      g.toPass[i] = link->sval;
      link->sval = duplicateSemanticValue(g, path->symbols[i], g.toPass[i]);
    }
    SemanticValue v = reduce(g, prod);
    int lhs = getProdInfo_lhsIndex(t, prod);
    if (keep(g, lhs, v)) {
      tSiblingLink* newLink = rwlShiftNonterminal(g, path->leftEdgeNode, lhs, std::move(v));
      if (newLink) {
        // Only the reductions that use the new link are new.
        const int tok = g.lexer->getTokType();
        // Queueing does not change the list of tops, so the loop may run over it directly. A
        // reduction that avoids newLink was queued before and would otherwise run twice.
        for (int i = 0; i < g.topmostParsers.length(); ++i) {
          tStackNode* parser = g.topmostParsers.elt(i);
          rwlEnqueueReductions(g, parser, getActionEntry(t, parser->state, tok), newLink);
        }
      }
    }
    g.pathQueue.deletePath(path);
  }
}

void rwlShiftTerminals(glr_parser& g) {
  const parse_tables& t = g.tables;
  const int tok = g.lexer->getTokType();
  // Advanced before the new nodes are made, so they carry the column after this token.
  g.globalNodeColumn++;
  xassert(g.prevTopmost.isEmpty());
  // The old tops move aside and the current list becomes empty, ready for the parsers that survive
  // the shift.
  g.prevTopmost.swapWith(g.topmostParsers);
  tSiblingLink* prev = nullptr;
  while (g.prevTopmost.isNotEmpty()) {  // last first
    tStackNode* leftSibling = g.prevTopmost.pop();
    int action = getActionEntry(t, leftSibling->state, tok);
    int newState = -1;
    if (isShiftAction(t, action)) {
      newState = decodeShift(action);
    } else if (!isReduceAction(action) && !isErrorAction(action)) {
      int start = decodeAmbigAction(t, action);
      // Takes the first shift in an ambiguous entry and stops there; the reductions in it were
      // handled by the worklist.
      for (int i = 1; i <= t.ambigTable.at(start) && newState < 0; ++i)
        if (isShiftAction(t, t.ambigTable.at(start + i))) newState = decodeShift(t.ambigTable.at(start + i));
    }
    if (newState >= 0) {
      tStackNode* rightSibling = findTopmostParser(g, newState);
      // Parsers that shift into the same state join in one node, each through its own link.
      if (!rightSibling) {
        rightSibling = makeStackNode(g, newState);
        addTopmostParser(g, rightSibling);
      }
      // The lexer is asked for the token's value once; each later link gets a duplicate of the one
      // made before it.
      SemanticValue sval = prev ? (g.userAct.duplicateTerminalValue ? g.userAct.duplicateTerminalValue(tok, prev->sval)
                                                                    : prev->sval)
                                : g.lexer->getSval();
      prev = rightSibling->addSiblingLink(leftSibling, std::move(sval));
    }
    // Drops the reference of the old list, after the new link has taken its own. A parser that
    // could not shift loses its last reference here and is freed along with whatever only it used.
    decRefCt(g, leftSibling);
  }
}

// Queues the reductions of all tops before running any, so that the queue can order them across
// parsers. Only then is the token shifted. If no top remains, the error names the last one that
// had no action.
bool nondeterministicParseToken(glr_parser& g) {
  const int tok = g.lexer->getTokType();
  int lastToDie = -1;
  for (int i = 0; i < g.topmostParsers.length(); ++i) {
    tStackNode* parser = g.topmostParsers.elt(i);
    int actions = rwlEnqueueReductions(g, parser, getActionEntry(g.tables, parser->state, tok), nullptr);
    if (actions == 0) lastToDie = parser->state;
  }
  rwlProcessWorklist(g);
  rwlShiftTerminals(g);
  if (g.topmostParsers.isEmpty()) {
    printParseErrorMessage(g, lastToDie);
    return false;
  }
  return true;
}

// --- end of input ------------------------------------------------------------------

bool cleanupAfterParse(glr_parser& g, SemanticValue& result) {
  if (g.topmostParsers.length() != 1) {
    write_console(sprintf("parsing finished with %d active parsers!\n", g.topmostParsers.length()));
    return false;
  }
  tStackNode* last = g.topmostParsers.elt(0);
  // The stack must end as a single chain: last holds the second value of the final production and
  // below the first. Both links keep duplicates, which the release of the stack frees afterwards.
  xassert(last->hasFirstLink() && !last->hasMultipleLinks());
  tStackNode* below = last->firstSib.sib;
  xassert(below->hasFirstLink() && !below->hasMultipleLinks());
  const auto& sym = g.tables.stateSymbol;
  g.toPass[0] = below->firstSib.sval;
  below->firstSib.sval = duplicateSemanticValue(g, sym.at(below->state), g.toPass[0]);
  g.toPass[1] = last->firstSib.sval;
  last->firstSib.sval = duplicateSemanticValue(g, sym.at(last->state), g.toPass[1]);
  result = reduce(g, g.tables.finalProductionIndex);
  while (g.topmostParsers.isNotEmpty()) decRefCt(g, g.topmostParsers.pop());
  return true;
}

}  // namespace

// --- stack node methods -------------------------------------------------------------

bool tStackNode::hasFirstLink() const { return firstSib.sib != nullNode; }

tSiblingLink* tStackNode::getLinkTo(tStackNode* left) {
  if (firstSib.sib == left) return &firstSib;
  for (auto it = leftSiblings.rbegin(); it != leftSiblings.rend(); ++it)
    if ((*it)->sib == left) return it->get();
  return nullptr;
}

tSiblingLink* tStackNode::addSiblingLink(tStackNode* left, SemanticValue v) {
  // The link owns a reference to its left node, which decRefCt gives back.
  left->referenceCount++;
  // The first link lives inside the node, so a stack without branches allocates no links.
  if (!hasFirstLink()) {
    firstSib.sib = left;
    firstSib.sval = std::move(v);
    determinDepth = left->determinDepth + 1;
    return &firstSib;
  }
  // Each extra link is allocated on its own, so its address stays valid when the vector grows.
  // Queued paths and callers hold raw pointers to links.
  leftSiblings.push_back(std::make_unique<tSiblingLink>(tSiblingLink{left, std::move(v)}));
  determinDepth = 0;
  return leftSiblings.back().get();
}

// Depth tells how many links can be followed leftward without meeting a choice. A node with
// several links has 0, and a node standing on it by a single link has 1.
void tStackNode::computeDeterminDepth() {
  if (hasMultipleLinks()) determinDepth = 0;
  else if (hasFirstLink()) determinDepth = firstSib.sib->determinDepth + 1;
  else determinDepth = 1;
}

bool tStackNode::determinDepthAgrees() const {
  if (hasMultipleLinks()) return determinDepth == 0;
  if (hasFirstLink()) return determinDepth == firstSib.sib->determinDepth + 1;
  return determinDepth == 1;
}

// --- the path queue ---------------------------------------------------------------------

tReductionPathQueue::tReductionPathQueue(const parse_tables& t)
    : pathPool([] {
        // Ten slots to start with; longer productions grow them on use, and the pool keeps the
        // grown object.
        auto p = std::make_unique<tReductionPath>();
        p->leftEdgeNode = nullNode;
        p->sibLinks.assign(10, &dummy_link);
        p->symbols.assign(10, 0);
        return p;
      }),
      tables(t) {}

// The path that starts further right goes first: column 5 before column 3. With equal columns, the
// left-hand side with the lower ordinal wins.
bool tReductionPathQueue::goesBefore(const tReductionPath* p, const tReductionPath* q) const {
  if (p->startColumn != q->startColumn) return p->startColumn > q->startColumn;
  return getNontermOrdinal(tables, getProdInfo_lhsIndex(tables, p->prodIndex)) <
         getNontermOrdinal(tables, getProdInfo_lhsIndex(tables, q->prodIndex));
}

void tReductionPathQueue::insertPathCopy(const tReductionPath& proto, tStackNode* leftEdge) {
  int len = getProdInfo_rhsLen(tables, proto.prodIndex);
  tReductionPath* p = pathPool.alloc();
  p->prodIndex = proto.prodIndex;
  p->leftEdgeNode = leftEdge;
  p->startColumn = leftEdge->column;
  if (len > 0) {
    ensureIndexDoubler(p->sibLinks, static_cast<size_t>(len - 1), &dummy_link);
    ensureIndexDoubler(p->symbols, static_cast<size_t>(len - 1), 0);
  }
  for (int i = 0; i < len; ++i) {
    p->sibLinks[i] = proto.sibLinks[i];
    p->symbols[i] = proto.symbols[i];
  }
  // After every queued path of equal rank.
  if (!first || goesBefore(p, first)) {
    p->next = first;
    first = p;
    return;
  }
  // Passes every path that p does not precede. With start columns 7, 5, 5, 2 and equal ordinals, a
  // new 5 lands between the second 5 and the 2.
  tReductionPath* prev = first;
  while (prev->next && !goesBefore(p, prev->next)) prev = prev->next;
  p->next = prev->next;
  prev->next = p;
}

tReductionPath* tReductionPathQueue::dequeue() {
  // The queue must not be empty; rwlProcessWorklist checks this before each call.
  tReductionPath* p = first;
  first = p->next;
  p->next = nullptr;
  return p;
}

// --- parser ------------------------------------------------------------------------------

glr_parser::glr_parser(const parse_tables& t, const user_actions& a)
    : userAct(a),
      tables(t),
      topmostParsers(nullNode),
      prevTopmost(nullNode),
      stackNodePool([] {
        // Nodes must start out with the sentinel, since hasFirstLink compares with it and would
        // take a null pointer for a link.
        auto n = std::make_unique<tStackNode>();
        n->firstSib.sib = nullNode;
        return n;
      }),
      pathQueue(t) {}

// Checks every production up front, because the parse loops index g.toPass by right-hand side
// position without a bounds check.
std::unique_ptr<glr_parser> makeGLR(const parse_tables& tables, const user_actions& userAct) {
  for (int p = 0; p < tables.numProds; ++p) {
    int len = getProdInfo_rhsLen(tables, p);
    if (len > cMAX_RHSLEN) {
      write_console(
          sprintf("Production %d contains %d right-hand side symbols,\nbut the GLR core has been compiled with a "
                  "limit of %d.\nPlease adjust cMAX_RHSLEN and recompile the GLR core.\n",
                  p, len, cMAX_RHSLEN));
      throw Failure("cannot continue");
    }
  }
  return std::make_unique<glr_parser>(tables, userAct);
}

bool glrParse(glr_parser& g, LexerInterface& lexer, SemanticValue& result) {
  // Clears the lexer pointer on every way out, exceptions included, so that the parser does not
  // keep a pointer to the caller's lexer.
  struct Lexer_scope {
    glr_parser& g;
    ~Lexer_scope() { g.lexer = nullptr; }
  } scope{g};
  g.lexer = &lexer;
  const parse_tables& t = g.tables;
  g.globalNodeColumn = 0;
  addTopmostParser(g, makeStackNode(g, t.startState));

  for (;;) {
    // With a single top, reductions and shifts can be done directly, without the path queue.
    // Whatever this block does not handle falls through to the general step: ambiguous entries,
    // errors, and reductions that reach past a branch.
    if (g.fastPath && g.topmostParsers.length() == 1) {
      tStackNode* parser = g.topmostParsers.elt(0);
      int action = getActionEntry(t, parser->state, lexer.getTokType());
      if (isReduceAction(action)) {
        int prod = decodeReduce(action);
        int len = getProdInfo_rhsLen(t, prod);
        // The depth guarantees len single links to follow. At depth 1, one symbol can be popped
        // here; two would reach a node with a choice of links.
        if (len <= parser->determinDepth) {
          for (int i = len - 1; i >= 0; --i) {
            tStackNode* prev = parser->firstSib.sib;
            xassertdb(parser->referenceCount == 1 && prev->referenceCount == 1);
            // Nothing else refers to these nodes, so the values are moved rather than duplicated,
            // and each node is cleared by hand before it goes back to the pool.
            g.toPass[i] = std::move(parser->firstSib.sval);
            parser->firstSib.sval.reset();
            parser->firstSib.sib = nullNode;
            parser->referenceCount = 0;
            parser->state = -1;
            g.stackNodePool.dealloc(parser);
            parser = prev;
          }
          SemanticValue v = reduce(g, prod);
          int lhs = getProdInfo_lhsIndex(t, prod);
          int newState = decodeGoto(getGotoEntry(t, parser->state, lhs));
          xassert(newState >= 0 && newState < t.numStates);
          tStackNode* newNode = makeStackNode(g, newState);
          // The link takes over the reference that parser already had, so parser's count stays at
          // 1; addSiblingLink would raise it.
          newNode->firstSib.sib = parser;
          newNode->firstSib.sval = std::move(v);
          newNode->determinDepth = parser->determinDepth + 1;
          newNode->referenceCount = 1;
          g.topmostParsers.setElt(0, newNode);
          if (!keep(g, lhs, newNode->firstSib.sval)) {
            printParseErrorMessage(g, newNode->state);
            return false;
          }
          // A reduction consumes no input, so the same token is looked at again.
          continue;
        }
      } else if (isShiftAction(t, action)) {
        g.globalNodeColumn++;
        tStackNode* newNode = makeStackNode(g, decodeShift(action));
        newNode->firstSib.sib = parser;
        newNode->firstSib.sval = lexer.getSval();
        newNode->determinDepth = parser->determinDepth + 1;
        newNode->referenceCount = 1;
        g.topmostParsers.setElt(0, newNode);
        // Tested after the shift, so the end token is on the stack when cleanupAfterParse looks
        // for it.
        if (lexer.atEOF()) break;
        lexer.getToken();
        continue;
      }
    }
    if (!nondeterministicParseToken(g)) return false;
    if (lexer.atEOF()) break;
    lexer.getToken();
  }
  return cleanupAfterParse(g, result);
}

}  // namespace kemlu::elkhound
