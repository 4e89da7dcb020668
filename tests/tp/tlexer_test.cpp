// The installation-script lexer: tokens with their values and the parse
// position after each, the exact reports of lexical errors, the keyword
// tables of both dialects and the kind descriptions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/error.h"
#include "base/parsing.h"
#include "support/test_support.h"
#include "tp/tlexer.h"
#include "tp/tp_dump.h"
#include "base/util.h"

namespace kemlu::tlexer {
namespace {

using testing::Output_capture;

/// Every token of text, each as KIND, KIND"text", KIND=n or
/// KIND"name""contents", followed by @line:col of the position after it.
std::string lex_all(const std::string& text, Dialect d = Dialect::Full) {
  auto lb = parsing::lex_init_from_string("t.tp2", text);
  // A destructor pops the context that lex_init_from_string opened, so it goes even when initial
  // throws. The error tests lex failing inputs thousands of times and would otherwise leave a
  // context behind for each.
  struct Pop {
    ~Pop() { parsing::pop_context(); }
  } pop;
  std::string out;
  // The bound turns a lexer that never reaches EOF into a finished loop whose result lacks the
  // final EOF, instead of a hang. Inputs must therefore stay within 1000 tokens, EOF included.
  for (int guard = 0; guard < 1000; ++guard) {
    token t = initial(*lb, d);
    if (!out.empty()) out += ' ';
    out += kind_name(t.kind);
    // Only kinds that carry a value add to the name. The text is quoted even when empty, so an
    // empty STRING prints as STRING"" and cannot be taken for a bare keyword.
    switch (t.kind) {
      case T_SOUND:
      case T_STRING: out += tp_dump::quote(t.text); break;
      case T_INLINED_FILE: out += tp_dump::quote(t.text) + tp_dump::quote(t.contents); break;
      case T_STRING_REF:
      case T_TRANS_REF:
      case T_FORCED_STRING_REF: out += "=" + std::to_string(t.number); break;
    }
    // The context is read after initial returns, so the position is the end of the token just read
    // and blanks behind it are not yet counted. Columns start at 0 on the first line but at 1
    // after a line feed: "a\r\nb" puts a at 1:1 and b at 2:2.
    const auto& p = parsing::the_context();
    out += "@" + std::to_string(p.line) + ":" + std::to_string(p.col);
    if (t.kind == T_EOF) break;
  }
  return out;
}

// The field want holds the whole output of lex_all, down to the closing EOF, so a surplus token
// fails the case as well.
struct Lex_case {
  std::string in, want;
};

// Exceptions are caught per case, so an input that fails to lex is reported with its text and the
// remaining cases still run.
void check(const std::vector<Lex_case>& cases, Dialect d = Dialect::Full) {
  for (const auto& c : cases) {
    try {
      EXPECT_EQ(lex_all(c.in, d), c.want) << tp_dump::quote(c.in);
    } catch (const std::exception& e) {
      ADD_FAILURE() << tp_dump::quote(c.in) << ": " << exn_text(e);
    }
  }
}

TEST(Tlexer, WordsAndKeywords) {
  // Keywords match whole words in exact case: "Copy" and "COPYX" are plain strings. Several words
  // may share one kind, as EVAL does with EVALUATE_BUFFER. Digits form words too, so 42 and 0x10
  // arrive as STRING and their value is left to later stages.
  check({
      {"copy", "STRING\"copy\"@1:4 EOF@1:4"},
      {"COPY", "COPY@1:4 EOF@1:4"},
      {"Copy COPYX", "STRING\"Copy\"@1:4 STRING\"COPYX\"@1:10 EOF@1:10"},
      {"LPAREN SEMICOLON EQUALS", "LPAREN@1:6 SEMICOLON@1:16 EQUALS@1:23 EOF@1:23"},
      {"EVAL", "EVALUATE_BUFFER@1:4 EOF@1:4"},
      {"MAKE_BIFF ADD_GAME_NPC STR_CMP", "BIFF@1:9 PATCH_GAM@1:22 STRING_COMPARE@1:30 EOF@1:30"},
      {"COPY_EXISTING_REGEXP", "COPY_EXISTING_REGEXP@1:20 EOF@1:20"},
      {"ITM_V10_HEADERS", "ITM_V10_HEADERS@1:15 EOF@1:15"},
      // No keyword stands for the start pseudo-tokens.
      {"START_FROM_TP", "STRING\"START_FROM_TP\"@1:13 EOF@1:13"},
      // Words swallow "-", ".", "#" and "'": the expression grammar relies on it.
      {"x-1", "STRING\"x-1\"@1:3 EOF@1:3"},
      {"don't", "STRING\"don't\"@1:5 EOF@1:5"},
      {"a-b.c x#y foo.itm", "STRING\"a-b.c\"@1:5 STRING\"x#y\"@1:9 STRING\"foo.itm\"@1:17 EOF@1:17"},
      {"COPY-1 COPY.x", "STRING\"COPY-1\"@1:6 STRING\"COPY.x\"@1:13 EOF@1:13"},
      {"42 0x10 _x 5-3", "STRING\"42\"@1:2 STRING\"0x10\"@1:7 STRING\"_x\"@1:10 STRING\"5-3\"@1:14 EOF@1:14"},
      {"x@1", "STRING\"x\"@1:1 TRANS_REF=1@1:3 EOF@1:3"},
  });
}

TEST(Tlexer, Operators) {
  // The longest operator wins at each point, which fixes how runs split: "a<<<b" is BLSL then LT,
  // and "+++" is PLUS_PLUS then PLUS. There is no token for "**=", so it falls apart into
  // TIMESTIMES and EQUALS.
  check({
      // No negative numbers: the sign is an operator.
      {"-1", "MINUS@1:1 STRING\"1\"@1:2 EOF@1:2"},
      {"x - 1", "STRING\"x\"@1:1 MINUS@1:3 STRING\"1\"@1:5 EOF@1:5"},
      {"x+1", "STRING\"x\"@1:1 PLUS@1:2 STRING\"1\"@1:3 EOF@1:3"},
      {"<<= << <= <", "BLSL_EQUALS@1:3 BLSL@1:6 LTE@1:9 LT@1:11 EOF@1:11"},
      {">>= >> >= >", "BLSR_EQUALS@1:3 BLSR@1:6 GTE@1:9 GT@1:11 EOF@1:11"},
      {"^^= ^^ ^", "BXOR_EQUALS@1:3 BXOR@1:6 STRING_CONCAT@1:8 EOF@1:8"},
      {"&& &= &", "AND@1:2 AND_EQUALS@1:5 BAND@1:7 EOF@1:7"},
      {"|| |= |", "OR@1:2 OR_EQUALS@1:5 BOR@1:7 EOF@1:7"},
      {"== => =", "EQUALSEQUALS@1:2 EQUALSGREATER@1:5 EQUALS@1:7 EOF@1:7"},
      {"++ += +", "PLUS_PLUS@1:2 PLUS_EQUALS@1:5 PLUS@1:7 EOF@1:7"},
      {"-- -= -", "MINUS_MINUS@1:2 MINUS_EQUALS@1:5 MINUS@1:7 EOF@1:7"},
      {"** *= * /= /", "TIMESTIMES@1:2 TIMES_EQUALS@1:5 TIMES@1:7 DIVIDE_EQUALS@1:10 DIVIDE@1:12 EOF@1:12"},
      {"!= !", "NOTEQUALS@1:2 NOT@1:4 EOF@1:4"},
      {";()`?:$", "SEMICOLON@1:1 LPAREN@1:2 RPAREN@1:3 BNOT@1:4 QUESTION@1:5 COLON@1:6 DOLLARS@1:7 EOF@1:7"},
      {"**=", "TIMESTIMES@1:2 EQUALS@1:3 EOF@1:3"},
      {"a<<<b", "STRING\"a\"@1:1 BLSL@1:3 LT@1:4 STRING\"b\"@1:5 EOF@1:5"},
      {"a/b", "STRING\"a\"@1:1 DIVIDE@1:2 STRING\"b\"@1:3 EOF@1:3"},
      {"+++", "PLUS_PLUS@1:2 PLUS@1:3 EOF@1:3"},
  });
}

TEST(Tlexer, References) {
  // A sign counts as part of the reference only when digits follow it directly. The number is
  // decimal even with leading zeros (#007 is 7), stops at the first other character (#12abc leaves
  // the word abc), and reaches both limits of a 32-bit int.
  check({
      {"#12", "STRING_REF=12@1:3 EOF@1:3"},
      {"#-3", "STRING_REF=-3@1:3 EOF@1:3"},
      {"#007", "STRING_REF=7@1:4 EOF@1:4"},
      {"@5 @-5", "TRANS_REF=5@1:2 TRANS_REF=-5@1:6 EOF@1:6"},
      {"!3", "FORCED_STRING_REF=3@1:2 EOF@1:2"},
      {"!-3", "FORCED_STRING_REF=-3@1:3 EOF@1:3"},
      // "!" without a number is NOT.
      {"!x", "NOT@1:1 STRING\"x\"@1:2 EOF@1:2"},
      {"!-x", "NOT@1:1 MINUS@1:2 STRING\"x\"@1:3 EOF@1:3"},
      {"#12abc", "STRING_REF=12@1:3 STRING\"abc\"@1:6 EOF@1:6"},
      {"#2147483647 #-2147483648", "STRING_REF=2147483647@1:11 STRING_REF=-2147483648@1:24 EOF@1:24"},
  });
}

TEST(Tlexer, QuotedTexts) {
  // Each of the three delimiters is closed only by itself, so the other two are ordinary text
  // inside it. Five tildes outrank the empty "~~": four make two empty strings, ten make one empty
  // long string, and in "~~~~~~a~~~~~" the sixth tilde already belongs to the body.
  check({
      {"~a b~", "STRING\"a b\"@1:5 EOF@1:5"},
      {"\"x\" %y%", "STRING\"x\"@1:3 STRING\"y\"@1:7 EOF@1:7"},
      {"~~", "STRING\"\"@1:2 EOF@1:2"},
      {"~~~~", "STRING\"\"@1:2 STRING\"\"@1:4 EOF@1:4"},
      {"\"a~b\" ~c\"d~ %~%", "STRING\"a~b\"@1:5 STRING\"c\\\"d\"@1:11 STRING\"~\"@1:15 EOF@1:15"},
      {"~x~~y~", "STRING\"x\"@1:3 STRING\"y\"@1:6 EOF@1:6"},
      // A quoted text spans lines; str_adj counts its line ends.
      {"~a\nbc~ x", "STRING\"a\\nbc\"@2:4 STRING\"x\"@2:6 EOF@2:6"},
      // Five tildes: only the line ends of the body move the position.
      {"~~~~~a~b~~~~~", "STRING\"a~b\"@1:5 EOF@1:5"},
      {"~~~~~a\n~~~~b~~~~~ x", "STRING\"a\\n~~~~b\"@2:1 STRING\"x\"@2:3 EOF@2:3"},
      {"~~~~~~~~~~", "STRING\"\"@1:5 EOF@1:5"},
      {"~~~~~~a~~~~~", "STRING\"~a\"@1:5 EOF@1:5"},
      {"~hi~ [snd01]", "STRING\"hi\"@1:4 SOUND\"snd01\"@1:12 EOF@1:12"},
      {"[] [a\nb]", "SOUND\"\"@1:2 SOUND\"a\\nb\"@2:3 EOF@2:3"},
      {"[a~b]", "SOUND\"a~b\"@1:5 EOF@1:5"},
  });
}

TEST(Tlexer, BlanksAndComments) {
  check({
      {"", "EOF@1:0"},
      {"   ", "EOF@1:3"},
      // A tab moves to the next multiple of 8: from 3 to 8, from 8 to 16.
      {"\tx", "STRING\"x\"@1:9 EOF@1:9"},
      {"abc\tx", "STRING\"abc\"@1:3 STRING\"x\"@1:9 EOF@1:9"},
      {"abcdefgh\tx", "STRING\"abcdefgh\"@1:8 STRING\"x\"@1:17 EOF@1:17"},
      {"\r\n\f x", "STRING\"x\"@2:4 EOF@2:4"},
      {"a\r\nb", "STRING\"a\"@1:1 STRING\"b\"@2:2 EOF@2:2"},
      // Comments nest; their text does not move the column.
      {"/* x /* y */ z */ COPY", "COPY@1:5 EOF@1:5"},
      {"/* a\n*/COPY", "COPY@2:5 EOF@2:5"},
      {"/**/x", "STRING\"x\"@1:1 EOF@1:1"},
      {"// c\nCOPY", "COPY@2:5 EOF@2:5"},
      // A line comment on the last line without a line feed ends the input.
      {"COPY // c", "COPY@1:4 EOF@1:5"},
      {"x//", "STRING\"x\"@1:1 EOF@1:1"},
      {"~a//b~ ~/*~", "STRING\"a//b\"@1:6 STRING\"/*\"@1:11 EOF@1:11"},
  });
}

TEST(Tlexer, InlinedFiles) {
  // Eight "<" open a header line and the first eight ">" end the contents, wherever they stand on
  // the line; two more ">" are a BLSR. The expected position lies one line further than the line
  // feeds alone give: "<<<<<<<<\n>>>>>>>>" has one line feed and ends at 3:1, and tokens after it
  // keep that offset.
  check({
      // Trailing blanks stay in the name, the CR of CR LF does not.
      {"<<<<<<<<   my file.txt  \r\nline\n>>>>>>>>",
       "INLINED_FILE\"my file.txt  \"\"line\\n\"@4:1 EOF@4:1"},
      {"<<<<<<<<\n>>>>>>>>", "INLINED_FILE\"\"\"\"@3:1 EOF@3:1"},
      {"<<<<<<<<   \r\nx>>>>>>>>", "INLINED_FILE\"\"\"x\"@3:1 EOF@3:1"},
      // A tab belongs to the name; shorter runs of ">" to the contents.
      {"<<<<<<<<\tf\na>>>b\r\n>>>>>>>>", "INLINED_FILE\"\\tf\"\"a>>>b\\r\\n\"@4:1 EOF@4:1"},
      {"<<<<<<<< x\n>>>>>>>>>>", "INLINED_FILE\"x\"\"\"@3:1 BLSR@3:3 EOF@3:3"},
      {"COPY <<<<<<<< a.txt\nhi\n>>>>>>>>\nCOPY",
       "COPY@1:4 INLINED_FILE\"a.txt\"\"hi\\n\"@4:1 COPY@5:5 EOF@5:5"},
      // A header line that does not end in a line feed: the longest
      // complete tokens on the way.
      {"<<<<<<<<x\r", "BLSL@1:2 BLSL@1:4 BLSL@1:6 BLSL@1:8 STRING\"x\"@1:9 EOF@1:10"},
      {"<<<<<<<< a\rb\n", "BLSL@1:2 BLSL@1:4 BLSL@1:6 BLSL@1:8 STRING\"a\"@1:10 STRING\"b\"@1:12 EOF@2:1"},
      {"<<<<<<<<", "BLSL@1:2 BLSL@1:4 BLSL@1:6 BLSL@1:8 EOF@1:8"},
      {"<<<<<<<=", "BLSL@1:2 BLSL@1:4 BLSL@1:6 LTE@1:8 EOF@1:8"},
  });
}

TEST(Tlexer, LegacyDialect) {
  // This dialect has no "++" or "--", so "x++" gives two PLUS and "--=" gives MINUS then
  // MINUS_EQUALS. Quoted text is not looked up as a keyword, which is why ~EXTEND~ and ~PLUS~ pass
  // here although the bare words are refused below.
  check(
      {
          {"x++", "STRING\"x\"@1:1 PLUS@1:2 PLUS@1:3 EOF@1:3"},
          {"--x", "MINUS@1:1 MINUS@1:2 STRING\"x\"@1:3 EOF@1:3"},
          {"--= ++=", "MINUS@1:1 MINUS_EQUALS@1:3 PLUS@1:5 PLUS_EQUALS@1:7 EOF@1:7"},
          {"COPY MAKE_BIFF BASR", "COPY@1:4 BIFF@1:14 BASR@1:19 EOF@1:19"},
          {"ADD_GAME_NPC WRITE_ASCIIT", "PATCH_GAM@1:12 WRITE_ASCII_TERMINATED@1:25 EOF@1:25"},
          {"AND OR NOT BAND BOR BXOR BNOT BLSL BLSR",
           "AND@1:3 OR@1:6 NOT@1:10 BAND@1:15 BOR@1:19 BXOR@1:24 BNOT@1:29 BLSL@1:34 BLSR@1:39 EOF@1:39"},
          {"extend ~EXTEND~ ~PLUS~ ~don't~", "STRING\"extend\"@1:6 STRING\"EXTEND\"@1:15 STRING\"PLUS\"@1:22 "
                                            "STRING\"don't\"@1:30 EOF@1:30"},
          {"x-1 a#b.c", "STRING\"x-1\"@1:3 STRING\"a#b.c\"@1:9 EOF@1:9"},
      },
      Dialect::Legacy);
  // A keyword of only one dialect ends the legacy attempt at that word.
  for (const char* w : {"PLUS", "EXTEND", "IF_FILE_EXISTS", "BIFF", "ADD_GAM_NPC", "EVAL", "EXACT", "LPAREN",
                        "WRITE_ASCII_LIST", "VERSION"}) {
    // COPY in front is known to both dialects, so the failure comes from the word after it.
    // Not_found is distinct from Parse_error: it tells the caller that the legacy dialect gives
    // up, not that the text is wrong.
    EXPECT_THROW(lex_all(std::string("COPY ") + w, Dialect::Legacy), Not_found) << w;
    // The full dialect accepts them all, since a word missing from its table is simply a string:
    // EXTEND has no keyword there and still lexes.
    EXPECT_NO_THROW(lex_all(std::string("COPY ") + w, Dialect::Full)) << w;
  }
}

TEST(TlexerKeywords, Tables) {
  // The counts are of words, not of kinds, so a new synonym such as LAF for LAUNCH_ACTION_FUNCTION
  // raises them without adding a kind.
  EXPECT_EQ(keyword_count(), 358);
  EXPECT_EQ(legacy_keyword_count(), 258);
  // From 10 on, the name of a kind is also a keyword for it. The ten kinds below are the end of
  // input, the tokens with values and the start pseudo-tokens, whose names must stay ordinary
  // words.
  for (int k = 10; k < kind_count; ++k) EXPECT_EQ(keyword_kind(kind_name(k)), k) << kind_name(k);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(keyword_kind(kind_name(k)), -1) << kind_name(k);
  EXPECT_EQ(keyword_kind("copy"), -1);
  EXPECT_EQ(keyword_kind("LAF"), T_LAUNCH_ACTION_FUNCTION);
  EXPECT_EQ(keyword_kind("EXTEND"), -1);
  EXPECT_EQ(legacy_keyword_kind("EXTEND"), T_EXTEND_BOTTOM);
  // An entry in the legacy table does not mean that the word can be lexed: EXTEND and
  // IF_FILE_EXISTS both have one, yet LegacyDialect expects Not_found for them.
  EXPECT_EQ(legacy_keyword_kind("IF_FILE_EXISTS"), legacy_if_file_exists);
  EXPECT_EQ(legacy_keyword_kind("LAF"), -1);
  // The same kind may have different spellings per dialect: here CLEAR_ARRAY yields the
  // PATCH_CLEAR_ARRAY kind, while the word PATCH_CLEAR_ARRAY itself is unknown.
  EXPECT_EQ(legacy_keyword_kind("CLEAR_ARRAY"), T_PATCH_CLEAR_ARRAY);
  EXPECT_EQ(legacy_keyword_kind("PATCH_CLEAR_ARRAY"), -1);
  EXPECT_EQ(legacy_keyword_kind("LOOKUP_IDS_SYMBOL_OF_INT"), T_SET_IDS_SYMBOL_OF_INT);
}

TEST(TlexerKeywords, KindNamesAreTheGrammarsTerminals) {
  // The fixture holds one terminal per line, and the line's index from 0 is the kind number. Kinds
  // and file must change together and in the same order.
  std::ifstream in(std::string(KEMLU_FIXTURES) + "/glr/tp_terminals.txt");
  ASSERT_TRUE(in);
  std::string name;
  int k = 0;
  while (std::getline(in, name)) {
    EXPECT_EQ(kind_name(k), name) << k;
    ++k;
  }
  // The loop alone would pass on a file that is too short, so the count is compared too. Numbers
  // just outside the range give an empty name.
  EXPECT_EQ(k, kind_count);
  EXPECT_EQ(kind_name(kind_count), "");
  EXPECT_EQ(kind_name(-1), "");
}

TEST(TlexerKeywords, KindDescriptions) {
  // Kinds with values are described by their delimiters instead of their names, and the array
  // index is the kind number. A number with no description falls back to "token kind n", as 331
  // does.
  const char* want[] = {"EOF", "[]", "~~", "<<<<<<<<", "#", "@", "!", "START_FROM_TP", "START_FROM_TPA",
                        "START_FROM_TPP", "EXTEND_TOP_REGEXP"};
  for (int k = 0; k <= 10; ++k) EXPECT_EQ(tokenKindDesc(k), want[k]);
  EXPECT_EQ(tokenKindDesc(T_THEN), "THEN");
  EXPECT_EQ(tokenKindDesc(T_LPAREN), "LPAREN");
  EXPECT_EQ(tokenKindDesc(331), "token kind 331");
}

// ---------------------------------------------------------------------------
// Errors.

struct Lexer_errors : ::testing::Test {
  // Reports are printed only while print_errors_flag is on. The flag is shared state, so each test
  // starts with it on, and those that want silence switch it off themselves.
  void SetUp() override {
    testing::reset_util_flags();
    parsing::state.print_errors_flag = true;
  }
  void TearDown() override { testing::reset_util_flags(); }

  /// What lexing text prints; the lexing must end in Parse_error.
  std::string report(const std::string& text, Dialect d = Dialect::Full) {
    // The capture must exist before the lexing starts. Only Parse_error is caught, so any other
    // exception escapes and fails the test.
    Output_capture cap;
    try {
      lex_all(text, d);
      ADD_FAILURE() << "no error for " << tp_dump::quote(text);
    } catch (const Parse_error&) {
    }
    return cap.console();
  }
};

const std::string hint =
    "\n HINT: Don't use MS Word to edit your .tp2 files - use ConTEXT (https://www.contexteditor.org/ instead).";

// In the expected reports, to is one less than the column after the lexeme: in COPY "abc the quote
// ends at column 6, so to is 5. An empty lexeme at the start of a later line therefore gives 1-0.
// The value of from is 0 on the first line, 1 after a line feed and 8 after a leading tab.
std::string lexer_report(int line, int from, int to, const std::string& near, const std::string& message) {
  return "\n[t.tp2] LEXER ERROR at line " + std::to_string(line) + " column " + std::to_string(from) + "-" +
         std::to_string(to) + "\nNear Text: " + near + "\n\t" + message + "\n";
}

TEST_F(Lexer_errors, Reports) {
  struct Case {
    std::string in, want;
  } cases[] = {
      // The third tilde can begin no complete token.
      {"~~~", lexer_report(1, 0, 2, "~", "invalid character [~]" + hint)},
      // An unterminated quote is reported at its opening delimiter.
      {"COPY \"abc\ndef", lexer_report(1, 0, 5, "\"", "invalid character [\"]" + hint)},
      {"x %abc", lexer_report(1, 0, 2, "%", "invalid character [%]" + hint)},
      {"[abc", lexer_report(1, 0, 0, "[", "invalid character [[]" + hint)},
      {"#x", lexer_report(1, 0, 0, "#", "invalid character [#]" + hint)},
      {"#-", lexer_report(1, 0, 0, "#", "invalid character [#]" + hint)},
      {"@ 1", lexer_report(1, 0, 0, "@", "invalid character [@]" + hint)},
      {"a.b 'x", lexer_report(1, 0, 4, "'", "invalid character [']" + hint)},
      {"{", lexer_report(1, 0, 0, "{", "invalid character [{]" + hint)},
      {"\xE9", lexer_report(1, 0, 0, "\xE9", "invalid character [\xE9]" + hint)},
      // The third character of line 5.
      {"\n\n\n\nab\\", lexer_report(5, 1, 3, "\\", "invalid character [\\]" + hint)},
      {"\tx .", lexer_report(1, 8, 10, ".", "invalid character [.]" + hint)},
      // The sub-rules report at the end of input, with an empty lexeme.
      {"x\n  /* a /* b */\n c", lexer_report(3, 1, 0, "", "unterminated comment")},
      {"~~~~~abc", lexer_report(1, 0, 4, "", "unterminated ~~~~~ string")},
      {"<<<<<<<< f\r\nabc\n>>>>>>>", lexer_report(3, 1, 0, "", "unterminated inlined file")},
  };
  // The whole console is compared, so a second report or stray output fails the case too.
  for (const auto& c : cases) EXPECT_EQ(report(c.in), c.want) << tp_dump::quote(c.in);
}

TEST_F(Lexer_errors, LegacyApostrophe) {
  // Here a word stops before the apostrophe: "don" is read as a string up to column 3 and the
  // quote mark then begins no token. The full dialect reads the same text as one word.
  EXPECT_EQ(report("don't", Dialect::Legacy),
            lexer_report(1, 0, 3, "'", "invalid character [']" + hint));
}

TEST_F(Lexer_errors, SilentWhenReportsAreOff) {
  // The flag silences the report only; report() still demands that Parse_error is thrown.
  parsing::state.print_errors_flag = false;
  EXPECT_EQ(report("~~~"), "");
  EXPECT_EQ(report("/*"), "");
}

TEST_F(Lexer_errors, ReferenceOutOfRange) {
  // An out-of-range number is a Failure that carries its own message and not a Parse_error, so
  // nothing reaches the console even though reports are on.
  Output_capture cap;
  try {
    // 2147483648 is one above the largest accepted number.
    lex_all("COPY #2147483648");
    ADD_FAILURE();
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "reference number out of range: #2147483648");
  }
  EXPECT_THROW(lex_all("@-99999999999"), Failure);
  EXPECT_EQ(cap.console(), "");
}

TEST_F(Lexer_errors, EveryPrefixAndRandomBytesEndCleanly) {
  // Whatever the bytes, lexing ends in EOF or in one of the lexer's own
  // failures, never anywhere else.
  parsing::state.print_errors_flag = false;
  // The script mixes nested and line comments, all the quoting forms, references, an inlined file
  // and operators, so cutting it at every length leaves many of them half finished.
  const std::string script =
      "BACKUP ~b~ /* c /* d */ */ AUTHOR \"a\" // x\nBEGIN @1 COPY_EXISTING ~x.itm~ ~override~ "
      "WRITE_LONG 0x10 #-3 SAY 4 !5 ~t~ [s] ~~~~~w~~~~~ <<<<<<<< f \r\nbody\n>>>>>>>> x-1 don't %v% ++ --";
  // Not_found is allowed from the legacy dialect alone. Any exception type not listed here leaves
  // the lambda and fails the test.
  auto ends_cleanly = [](const std::string& text, Dialect d) {
    try {
      lex_all(text, d);
    } catch (const Parse_error&) {
    } catch (const Failure&) {
    } catch (const Not_found&) {
      EXPECT_EQ(d, Dialect::Legacy) << tp_dump::quote(text);
    }
  };
  // The range includes both 0 and the full size, so the empty text and the complete script are
  // lexed as well.
  for (size_t n = 0; n <= script.size(); ++n) {
    ends_cleanly(script.substr(0, n), Dialect::Full);
    ends_cleanly(script.substr(0, n), Dialect::Legacy);
  }
  // A fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
  // arithmetic wraps by definition.
  uint32_t seed = 7;
  for (int i = 0; i < 2000; ++i) {
    // Lengths run from 1 to 40 and start over: i = 39 gives 40 bytes, i = 40 gives 1.
    std::string bytes(1 + i % 40, '\0');
    for (auto& b : bytes) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is taken because the low bits of such a generator repeat after short periods.
      b = static_cast<char>(seed >> 24);
    }
    ends_cleanly(bytes, Dialect::Full);
    ends_cleanly(bytes, Dialect::Legacy);
  }
}

TEST(Tlexer, StringOfIsTheCurrentLexeme) {
  // string_of returns the raw characters, delimiters included, while the token's text has them
  // removed: "~a b~" against "a b".
  auto lb = parsing::lex_init_from_string("t.tp2", "  COPY ~a b~ #12");
  EXPECT_EQ(initial(*lb).kind, T_COPY);
  EXPECT_EQ(string_of(*lb), "COPY");
  EXPECT_EQ(initial(*lb).text, "a b");
  EXPECT_EQ(string_of(*lb), "~a b~");
  EXPECT_EQ(initial(*lb).number, 12);
  EXPECT_EQ(string_of(*lb), "#12");
  EXPECT_EQ(initial(*lb).kind, T_EOF);
  // Asking again after the end yields EOF once more and does not fail.
  EXPECT_EQ(initial(*lb).kind, T_EOF);
  parsing::pop_context();
}

}  // namespace
}  // namespace kemlu::tlexer

namespace kemlu::tlexer {
namespace {

TEST(Tlexer, TokenLocations) {
  auto lb = parsing::lex_init_from_string("t.tp2", "COPY  ~a\nb~\n~~~~~x\ny~~~~~ <<<<<<<< f\nz\n>>>>>>>> #3");
  // Each call takes the next token, so the expectations below must follow the order of the text.
  auto loc = [&](int kind) {
    token t = initial(*lb);
    EXPECT_EQ(t.kind, kind);
    std::ostringstream s;
    s << t.loc;
    return s.str();
  };
  EXPECT_EQ(loc(T_COPY), "1.0-1.4");
  // A location runs from the position before the first character to the position after the last.
  // COPY ends at 4 and two blanks lead to 6; after the line feed the column restarts at 1, and b
  // and the tilde bring it to 3.
  EXPECT_EQ(loc(T_STRING), "1.6-2.3");
  EXPECT_EQ(loc(T_STRING), "3.1-4.1");
  EXPECT_EQ(loc(T_INLINED_FILE), "4.2-7.1");
  EXPECT_EQ(loc(T_STRING_REF), "7.2-7.4");
  // The end of input has no width, so both ends are the same position.
  EXPECT_EQ(loc(T_EOF), "7.4-7.4");
  parsing::pop_context();
}

}  // namespace
}  // namespace kemlu::tlexer
