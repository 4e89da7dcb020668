// The GLR engine's view of the installation-script lexer (see tlexer_glr.h).
#include "tp/tlexer_glr.h"

namespace kemlu::tlexer {

// Each getToken call pulls one token from the current buffer and overwrites both tokType and sval,
// so a value must be taken before the next call. Until set_lex replaces the empty buffer made
// here, reads yield EOF.
tLexer::tLexer() : lexbuf_(Lexbuf::of_string("")) {}

std::string tLexer::tokenKindDesc(int kind) const { return tlexer::tokenKindDesc(kind); }

std::string tLexer::tokenDesc() const {
  std::string d = tokenKindDesc(tokType);
  if (tokType == T_SOUND) d += "(" + std::to_string(getIntSval()) + ")";
  return d;
}

void tLexer::getToken() {
  token t = initial(*lexbuf_, Dialect::Full);
  tokType = tokenKind(t);
  switch (t.kind) {
    case T_SOUND:
    case T_STRING: sval = elkhound::SemanticValue::of<Token_text>({std::move(t.text), parsing::span_of(t.loc)}); break;
    case T_INLINED_FILE:
      sval = elkhound::SemanticValue::of<Inlined_file_value>({std::move(t.text), std::move(t.contents)});
      break;
    case T_STRING_REF:
    case T_TRANS_REF:
    case T_FORCED_STRING_REF: setIntSval(t.number); break;
    // Dropping the old value keeps a keyword from carrying the previous string or number.
    default: sval.reset();
  }
}

}  // namespace kemlu::tlexer
