// The lexer of D files, TRA files and the installed-mods log: quoted
// texts in four forms (double quotes, percent signs, tildes and wide
// strings between five tildes), sounds in brackets, words and keywords,
// #n, @n and !n references, and nested comments. It keeps the parse
// position up to date and reports what it cannot read; it does not know
// the grammar beyond the token kinds.
#pragma once

#include "compile/d_grammar.tab.hpp"
#include "base/parsing.h"

namespace kemlu::dlexer {

/// The next token of the buffer.
d_grammar::parser::symbol_type initial(Lexbuf& lexbuf);

}  // namespace kemlu::dlexer
