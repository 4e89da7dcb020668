// The lexer of BAF script source: words (six of them keywords, in any
// letter case), numbers (with the "#" form of response weights and the
// "0x" form), @n references, texts in double quotes, between tildes or
// percent signs and between five tildes, symbols between five double
// quotes, punctuation, the NOT sign, and nested comments. It keeps the
// parse position up to date; it does not know the grammar beyond the
// token kinds.
#pragma once

#include "compile/baf_grammar.tab.hpp"
#include "base/parsing.h"

namespace kemlu::baflexer {

/// The next token of the buffer: the longest match at its position (on
/// equal length the earlier rule). A character that begins no token fails
/// with "lexing: empty token"; an unclosed comment or wide text, and a
/// number outside 32 bits, are lexer errors.
baf_grammar::parser::symbol_type initial(Lexbuf& lexbuf);

}  // namespace kemlu::baflexer
