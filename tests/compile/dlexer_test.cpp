// The D lexer: a table of inputs with the tokens and positions they give,
// and the lexer errors with their positioned reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compile/d_grammar.tab.hpp"
#include "compile/dlexer.h"
#include "base/parsing.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::d_grammar {
namespace {

using testing::Output_capture;

using testing::failure_of;

// The names of the token kinds the lexer table shows.
std::string kind_name(parser::symbol_kind_type k) {
  using K = parser::symbol_kind;
  // A kind that is not listed here still gets a readable name from its number, so an unexpected
  // token shows up as a mismatch in the compared text. A table row that uses a new kind needs a
  // case here first.
  switch (k) {
    case K::S_YYEOF: return "EOF";
    case K::S_STRING: return "STRING";
    case K::S_SOUND: return "SOUND";
    case K::S_STRING_REF: return "STRING_REF";
    case K::S_TRANS_REF: return "TRANS_REF";
    case K::S_FORCED_STRING_REF: return "FORCED_STRING_REF";
    case K::S_BEGIN: return "BEGIN";
    case K::S_END: return "END";
    case K::S_EXIT: return "EXIT";
    case K::S_CHAIN3: return "CHAIN3";
    case K::S_EXTEND_BOTTOM: return "EXTEND_BOTTOM";
    case K::S_EXTEND_TOP_REGEXP: return "EXTEND_TOP_REGEXP";
    case K::S_INTERJECT_COPY_TRANS2: return "INTERJECT_COPY_TRANS2";
    case K::S_REPLACE_ACTION_TEXT_PROCESS_REGEXP: return "REPLACE_ACTION_TEXT_PROCESS_REGEXP";
    case K::S_EQUALS: return "EQUALS";
    case K::S_EQUALSEQUALS: return "EQUALSEQUALS";
    case K::S_PLUS: return "PLUS";
    case K::S_STRING_CONCAT: return "STRING_CONCAT";
    default: return "kind " + std::to_string(static_cast<int>(k));
  }
}

// Lexes the whole text and joins the tokens with single spaces, each written as kind, value in
// parentheses if it has one, "@" and its position. Throws whatever the lexer throws, and then the
// context opened for "lex.d" is still on the stack, so a caller that expects errors has to remove
// it.
std::string lex_all(const std::string& text) {
  auto lb = parsing::lex_init_from_string("lex.d", text);
  std::string out;
  for (;;) {
    parser::symbol_type t = dlexer::initial(*lb);
    std::string s = kind_name(t.kind());
    // The payload must be read with the type its kind carries: text for strings and sounds, an
    // integer for the three reference kinds. Keywords, operators and EOF print no value.
    switch (t.kind()) {
      case parser::symbol_kind::S_STRING:
      case parser::symbol_kind::S_SOUND: s += "(" + t.value.as<std::string>() + ")"; break;
      case parser::symbol_kind::S_STRING_REF:
      case parser::symbol_kind::S_TRANS_REF:
      case parser::symbol_kind::S_FORCED_STRING_REF: s += "(" + std::to_string(t.value.as<int>()) + ")"; break;
      default: break;
    }
    // Lines count from 1 and columns from 0, and the end column is the one after the last
    // character: in "BEGIN foo" the keyword fills columns 0 to 4 and prints as 1.0-1.5, and foo
    // starts at 1.6.
    s += "@" + std::to_string(t.location.begin.line) + "." + std::to_string(t.location.begin.col) + "-" +
         std::to_string(t.location.end.line) + "." + std::to_string(t.location.end.col);
    // Decided before the append but acted on after it, so EOF is part of the result too. Its
    // position shows how far skipped text moved the column, as in 1.23 after a closing line
    // comment.
    const bool end = t.kind() == parser::symbol_kind::S_YYEOF;
    out += (out.empty() ? "" : " ") + s;
    if (end) break;
  }
  // Reached only when lexing got to EOF; it takes away the context that the setup call put on the
  // shared stack.
  parsing::pop_context();
  return out;
}

// The rows also settle which match wins. The longest operator is taken first, so "===" gives
// EQUALSEQUALS and then EQUALS, and five tildes open a string that may hold single tildes and
// newlines. A tab after a newline puts END at column 8.
TEST(Dlexer, TokensWithTheirPositions) {
  const struct {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"BEGIN foo", "BEGIN@1.0-1.5 STRING(foo)@1.6-1.9 EOF@1.9-1.9"},
      {"~a~ \"b c\" %d%", "STRING(a)@1.0-1.3 STRING(b c)@1.4-1.9 STRING(d)@1.10-1.13 EOF@1.13-1.13"},
      {"~~", "STRING()@1.0-1.2 EOF@1.2-1.2"},
      // Three and four tildes: an empty string, then the rest.
      {"~~~x~", "STRING()@1.0-1.2 STRING(x)@1.2-1.5 EOF@1.5-1.5"},
      {"~~~~", "STRING()@1.0-1.2 STRING()@1.2-1.4 EOF@1.4-1.4"},
      {"~~~~~a~b\nc~~~~~ x",
       "STRING(a~b\nc)@1.0-2.7 STRING(x)@2.8-2.9 EOF@2.9-2.9"},
      {"~two\nlines~ w", "STRING(two\nlines)@1.0-2.7 STRING(w)@2.8-2.9 EOF@2.9-2.9"},
      {"[SND01] ~t~", "SOUND(SND01)@1.0-1.7 STRING(t)@1.8-1.11 EOF@1.11-1.11"},
      {"#12 #-3 @7 @-1 !4 !-20",
       "STRING_REF(12)@1.0-1.3 STRING_REF(-3)@1.4-1.7 TRANS_REF(7)@1.8-1.10 TRANS_REF(-1)@1.11-1.14 "
       "FORCED_STRING_REF(4)@1.15-1.17 FORCED_STRING_REF(-20)@1.18-1.22 EOF@1.22-1.22"},
      // Words may hold "#", "-" and "." after their first character.
      {"ar0602.are _x-1#2 9lives", "STRING(ar0602.are)@1.0-1.10 STRING(_x-1#2)@1.11-1.17 STRING(9lives)@1.18-1.24 "
                                   "EOF@1.24-1.24"},
      // Keywords only in capitals; aliases.
      {"begin CHAIN CHAIN3 EXTEND I_C_T2 R_A_T_P_R",
       "STRING(begin)@1.0-1.5 CHAIN3@1.6-1.11 CHAIN3@1.12-1.18 EXTEND_BOTTOM@1.19-1.25 "
       "INTERJECT_COPY_TRANS2@1.26-1.32 REPLACE_ACTION_TEXT_PROCESS_REGEXP@1.33-1.42 EOF@1.42-1.42"},
      {"= == + ^ ===", "EQUALS@1.0-1.1 EQUALSEQUALS@1.2-1.4 PLUS@1.5-1.6 STRING_CONCAT@1.7-1.8 EQUALSEQUALS@1.9-1.11 EQUALS@1.11-1.12 "
                       "EOF@1.12-1.12"},
      // Comments nest; line comments end at the newline; tabs move to the
      // next multiple of 8.
      {"/* a /* b */ c */ x // y\n\tEND", "STRING(x)@1.18-1.19 END@2.8-2.11 EOF@2.11-2.11"},
      {"x // comment to the end", "STRING(x)@1.0-1.1 EOF@1.23-1.23"},
      {"\r\n\fEXIT", "EXIT@2.2-2.6 EOF@2.6-2.6"},
      {"EXTEND_TOP_REGEXP", "EXTEND_TOP_REGEXP@1.0-1.17 EOF@1.17-1.17"},
  };
  for (const auto& c : cases) {
    Output_capture cap;
    EXPECT_EQ(lex_all(c.text), c.tokens) << c.text;
  }
}

// Each row gives the complete console report, including the leading blank line and the name
// "lex.d" that lex_all passes in. A "@" whose sign has no digits after it is no reference, and a
// lone "~" or "[" without its closing mark is reported as an invalid character, while an open
// comment or five-tilde string has a message of its own.
TEST(Dlexer, ErrorsReportTheirPosition) {
  const struct {
    const char* text;
    const char* report;
  } cases[] = {
      {"x /", "\n[lex.d] LEXER ERROR at line 1 column 0-2\nNear Text: /\n\tinvalid character [/]\n"},
      {"a\n #x", "\n[lex.d] LEXER ERROR at line 2 column 1-2\nNear Text: #\n\tinvalid character [#]\n"},
      {"@-", "\n[lex.d] LEXER ERROR at line 1 column 0-0\nNear Text: @\n\tinvalid character [@]\n"},
      {"~open", "\n[lex.d] LEXER ERROR at line 1 column 0-0\nNear Text: ~\n\tinvalid character [~]\n"},
      {"[snd", "\n[lex.d] LEXER ERROR at line 1 column 0-0\nNear Text: [\n\tinvalid character [[]\n"},
      {"$", "\n[lex.d] LEXER ERROR at line 1 column 0-0\nNear Text: $\n\tinvalid character [$]\n"},
      {"/* a /* b */\n", "\n[lex.d] LEXER ERROR at line 2 column 1-0\nNear Text: /* a /* b */\n\n\tunterminated comment\n"},
      {"~~~~~ab", "\n[lex.d] LEXER ERROR at line 1 column 0-6\nNear Text: ~~~~~ab\n\tunterminated ~~~~~ string\n"},
  };
  for (const auto& c : cases) {
    // A new capture for each row, so that console() holds the report of this input alone.
    Output_capture cap;
    // Taken before lexing, because the throw skips the pop at the end of lex_all.
    const size_t depth = parsing::state.context_stack.size();
    EXPECT_EQ(failure_of([&] { lex_all(c.text); }), "Parsing.Parse_error") << c.text;
    EXPECT_EQ(cap.console(), c.report) << c.text;
    // Drops the context the failed run left behind. Without this the shared stack would grow with
    // each row and carry over into later tests.
    parsing::state.context_stack.resize(depth);
  }
}

}  // namespace
}  // namespace kemlu::d_grammar
