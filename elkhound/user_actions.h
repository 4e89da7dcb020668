// The grammar-specific functions the GLR engine calls: the reduction
// actions, value duplication and release, the merge of two readings and
// the keep test, plus the names and descriptions used in diagnostics.
#pragma once

#include <functional>
#include <string>

#include "elkhound/semantic_value.h"

namespace kemlu::elkhound {

/// The grammar's side of a parse. One record serves every parse of a
/// grammar and is only read by the engine. In the functions, t is a
/// terminal number, n a nonterminal number. Fields left unset behave as
/// values that need no care: duplicates are the value itself, releases do
/// nothing, every value is kept and a merge keeps the first reading; only
/// reductionAction is required.
struct user_actions {
  /// The semantic action of a production. args holds the values of the
  /// right-hand side, leftmost first; entries past its length are leftovers.
  std::function<SemanticValue(int production, SemanticValue* args)> reductionAction;
  /// A value for a further use of a value the engine keeps on a link.
  std::function<SemanticValue(int t, const SemanticValue& v)> duplicateTerminalValue;
  std::function<SemanticValue(int n, const SemanticValue& v)> duplicateNontermValue;
  /// The engine no longer references v.
  std::function<void(int t, const SemanticValue& v)> deallocateTerminalValue;
  std::function<void(int n, const SemanticValue& v)> deallocateNontermValue;
  /// Two readings of n over the same input; first reached the stack first.
  std::function<SemanticValue(int n, const SemanticValue& first, const SemanticValue& second)>
      mergeAlternativeParses;
  /// Whether a freshly reduced value is kept; false drops that reading.
  std::function<bool(int n, const SemanticValue& v)> keepNontermValue;
  std::function<std::string(int t, const SemanticValue& v)> terminalDescription;
  std::function<std::string(int n, const SemanticValue& v)> nonterminalDescription;
  std::function<std::string(int t)> terminalName;
  std::function<std::string(int n)> nonterminalName;
};

}  // namespace kemlu::elkhound
