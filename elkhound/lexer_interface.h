// What the GLR engine needs of a lexer: the current token's kind and value,
// a way to advance, and texts for error reports. A concrete lexer derives
// from LexerInterface and must hold the first token before a parse starts.
#pragma once

#include <string>

#include "elkhound/semantic_value.h"

namespace kemlu::elkhound {

/// The abstract token source of one parse.
class LexerInterface {
 public:
  virtual ~LexerInterface() = default;

  int getTokType() const { return tokType; }
  const SemanticValue& getSval() const { return sval; }
  /// The current value read as an integer; a value that holds no int
  /// reads as 0.
  int getIntSval() const { return sval.holds<int>() ? sval.as<int>() : 0; }
  void setIntSval(int n) { sval = SemanticValue::of<int>(n); }
  /// True at the end of input (token kind 0).
  bool atEOF() const { return tokType == 0; }

  /// Reads the next token into tokType and sval.
  virtual void getToken() = 0;
  /// Describes the current token for error reports.
  virtual std::string tokenDesc() const = 0;
  /// Names a token kind for error reports.
  virtual std::string tokenKindDesc(int kind) const = 0;

  int tokType = 0;
  SemanticValue sval;
};

}  // namespace kemlu::elkhound
