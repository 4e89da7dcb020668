// The installation-script lexer as the GLR engine sees it: tLexer hands
// the tokens of one lexer buffer to the engine as terminal numbers and
// semantic values. It adds nothing to the lexer but that translation and
// the descriptions the engine prints; the full grammar's parse entry
// points make one per parse.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "elkhound/lexer_interface.h"
#include "tp/tlexer.h"

namespace kemlu::tlexer {

/// Feeds the full dialect of the lexer to the GLR engine. Values: the text
/// with its bytes (Token_text) for SOUND and STRING, the (name, contents) pair
/// (Inlined_file_value) for INLINED_FILE, the number (int) for the three
/// reference kinds, and the empty value for every other kind.
class tLexer : public elkhound::LexerInterface {
 public:
  using Inlined_file_value = std::pair<std::string, std::string>;

  tLexer();

  std::string tokenKindDesc(int kind) const override;
  /// The current kind's description; for SOUND followed by "(", the value
  /// read as an integer and ")".
  std::string tokenDesc() const override;
  /// Makes kind the current token without reading (the start pseudo-token).
  void set_tok(int kind) { tokType = kind; }
  /// Reads from lexbuf from now on.
  void set_lex(std::shared_ptr<Lexbuf> lexbuf) { lexbuf_ = std::move(lexbuf); }
  /// Reads the next token into tokType and sval.
  void getToken() override;

 private:
  std::shared_ptr<Lexbuf> lexbuf_;  ///< over the empty text until set_lex
};

}  // namespace kemlu::tlexer
