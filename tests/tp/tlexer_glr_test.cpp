// The lexer as the GLR engine reads it: terminal numbers, semantic values
// and the descriptions of tokens and kinds.
#include <gtest/gtest.h>

#include <string>

#include "base/parsing.h"
#include "tp/tlexer_glr.h"

namespace kemlu::tlexer {
namespace {

TEST(TLexer, PrimedThenReadsTokensWithValues) {
  auto lb = parsing::lex_init_from_string("t.tpa", "COPY ~a~ [snd] #5 @-2 !7 <<<<<<<< f\nx\n>>>>>>>>");
  tLexer lx;
  lx.set_lex(lb);
  // Sets the current token by hand, as the engine needs a start token that is not in the text.
  // COPY is then the first one read.
  lx.set_tok(T_START_FROM_TPA);
  EXPECT_EQ(lx.getTokType(), 8);
  EXPECT_EQ(lx.tokenDesc(), "START_FROM_TPA");

  lx.getToken();
  EXPECT_EQ(lx.tokType, T_COPY);
  EXPECT_TRUE(lx.sval.empty());
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_STRING);
  EXPECT_EQ(lx.sval.as<Token_text>().text, "a");
  // "COPY " takes offsets 0 to 4, so ~a~ covers 5 up to, but not including, 8. The span counts the
  // quote marks; the text does not.
  EXPECT_EQ(lx.sval.as<Token_text>().span.begin, 5u);
  EXPECT_EQ(lx.sval.as<Token_text>().span.end, 8u);
  EXPECT_EQ(lx.tokenDesc(), "~~");
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_SOUND);
  EXPECT_EQ(lx.sval.as<Token_text>().text, "snd");
  // A sound's value is a text, which reads as the integer 0.
  EXPECT_EQ(lx.tokenDesc(), "[](0)");
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_STRING_REF);
  EXPECT_EQ(lx.getIntSval(), 5);
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_TRANS_REF);
  EXPECT_EQ(lx.getIntSval(), -2);
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_FORCED_STRING_REF);
  EXPECT_EQ(lx.getIntSval(), 7);
  lx.getToken();
  EXPECT_EQ(lx.tokType, T_INLINED_FILE);
  // The name is the rest of the opening line, and the body keeps its line end but not the closing
  // mark.
  EXPECT_EQ(lx.sval.as<tLexer::Inlined_file_value>(), (tLexer::Inlined_file_value{"f", "x\n"}));
  EXPECT_EQ(lx.tokenDesc(), "<<<<<<<<");
  lx.getToken();
  EXPECT_TRUE(lx.atEOF());
  EXPECT_TRUE(lx.sval.empty());
  EXPECT_EQ(lx.tokenDesc(), "EOF");
  EXPECT_EQ(lx.tokenKindDesc(T_THEN), "THEN");
  // Leaves the global context stack without this input for the tests that follow.
  parsing::pop_context();
}

TEST(TLexer, WithoutInputReadsEndOfInput) {
  tLexer lx;
  // No set_lex() call comes before this: the lexer must report the end and not fail.
  lx.getToken();
  EXPECT_TRUE(lx.atEOF());
}

}  // namespace
}  // namespace kemlu::tlexer
