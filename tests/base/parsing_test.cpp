// The parse driver: positions, the positioned report, parse_file with its
// failure sequence and report switch, integer literals, and nested parses
// with the two test grammars (items, whose semantic actions parse ~texts~
// with the expression grammar and {texts} with itself).
#include <gtest/gtest.h>

#include <functional>

#include "calc_grammar.tab.hpp"
#include "items_grammar.tab.hpp"
#include "base/parsing.h"
#include "platform/case_ins.h"
#include "base/stats.h"
#include "support/memory_disk.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using items_grammar::Item;
using parsing::Location;
using parsing::Point;
using testing::Output_capture;
namespace ps = parsing;

class Parsing : public ::testing::Test {
 protected:
  Parsing() {
    testing::reset_util_flags();
    ps::state = ps::State();
    inlined_files.table.clear();
    platform::forget_listings();
  }
  ~Parsing() override {
    testing::reset_util_flags();
    ps::state = ps::State();
    inlined_files.table.clear();
  }

  // Parses a text with the items grammar through parse_file, capturing
  // what is printed; failure is the text of what the parse raised.
  struct Outcome {
    std::vector<Item> items;
    std::string printed;
    std::string failure;
  };
  Outcome items_of(const std::string& text, bool print_errors = true, const std::string& name = "test.txt") {
    Outcome o;
    Output_capture out;
    try {
      o.items = ps::parse_file(print_errors, parse_source::text(name, text), "parsing items", items_grammar::parse_items);
    } catch (const std::exception& e) {
      o.failure = exn_text(e);
    }
    o.printed = out.console();
    return o;
  }

  // The report of a syntax error and the two messages parse_file adds.
  static std::string syntax_error_sequence(const std::string& file, const std::string& severity, int line,
                                           const std::string& cols, const std::string& near) {
    std::string where = " at line " + std::to_string(line) + " column " + cols + "\nNear Text: " + near;
    return "\n[" + file + "] PARSE " + severity + where + "\n\tsyntax error\n" +
           "\n[" + file + "]  " + severity + where + "\n\tParsing.Parse_error\n" +
           "ERROR: parsing [" + file + "]: Parsing.Parse_error\n";
  }
};

// ---------------------------------------------------------------------------
// Positions.

TEST_F(Parsing, EmptyStackIsReportedAndPopIsHarmless) {
  Output_capture out;
  ps::pop_context();
  EXPECT_EQ(out.console(), "ERROR: no current parsing context to pop!\n");
  try {
    ps::the_context();
    FAIL() << "the_context of an empty stack";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "no current parsing context");
  }
  EXPECT_EQ(out.console(), "ERROR: no current parsing context to pop!\nERROR: no current parsing context\n");
}

TEST_F(Parsing, NewlineTabAndStrAdjMoveTheInnermostPosition) {
  auto outer = ps::lex_init_from_string("outer.d", "");
  auto lb = ps::lex_init_from_string("f.d", "ab\ncd");
  parse_position& p = ps::the_context();
  EXPECT_EQ(p.file, "f.d");
  EXPECT_EQ(p.lexer_buffer, lb);
  EXPECT_EQ((std::tuple{p.line, p.col, p.delta, p.internal}), (std::tuple{1, 0, 0, false}));

  ps::tab();  // 0 -> 8
  EXPECT_EQ((std::tuple{p.col, p.delta}), (std::tuple{8, 0}));
  ps::tab();  // 8 -> 16: always to the next stop above
  EXPECT_EQ(p.col, 16);
  lb->begin_lexeme();
  lb->advance(5);  // "ab\ncd": the line ends inside the lexeme
  ps::str_adj(*lb);
  EXPECT_EQ((std::tuple{p.line, p.col, p.delta}), (std::tuple{2, 3, 2}));
  ps::tab();  // 3 -> 8; delta keeps counting characters only
  EXPECT_EQ((std::tuple{p.col, p.delta}), (std::tuple{8, 2}));
  ps::newline();
  EXPECT_EQ((std::tuple{p.line, p.col, p.delta}), (std::tuple{3, 1, 0}));

  // str_adj records the buffer it walked in the innermost position.
  auto other = Lexbuf::of_string("xyz");
  other->advance(2);
  ps::str_adj(*other);
  EXPECT_EQ(p.lexer_buffer, other);
  EXPECT_EQ(p.col, 3);

  ps::pop_context();
  EXPECT_EQ(ps::the_context().file, "outer.d");
  EXPECT_EQ(ps::the_context().col, 0);  // untouched by the inner text
}

TEST_F(Parsing, AnInternalTextStartsWhereCountingOnTheLineBegan) {
  auto lb = ps::lex_init_from_string("outer.d", "a\n  bcd");
  lb->advance(7);
  ps::str_adj(*lb);  // line 2, col 6, delta 5
  auto inner = ps::lex_init_from_internal_string("inner.baf", "x");
  const parse_position& p = ps::the_context();
  EXPECT_EQ(p.file, "inner.baf");
  EXPECT_EQ(p.lexer_buffer, inner);
  EXPECT_EQ((std::tuple{p.line, p.col, p.delta, p.internal}), (std::tuple{2, 1, 0, true}));
  EXPECT_EQ(ps::state.context_stack.size(), 2u);
}

TEST_F(Parsing, LexInitReadsTheWholeChannel) {
  testing::Temp_dir dir;
  std::string path = dir.write("in.d", "one\r\ntwo\r\n");
  std::FILE* text = platform::open_channel(path, platform::Channel::READ, platform::Translation::TEXT);
  auto lb = ps::lex_init("in.d", text);
  std::fclose(text);
  EXPECT_EQ(lb->text(), "one\ntwo\n");
  EXPECT_EQ(ps::the_context().file, "in.d");
  EXPECT_EQ(ps::the_context().lexer_buffer, lb);
}

// ---------------------------------------------------------------------------
// The positioned report.

TEST_F(Parsing, SyntaxErrorReportsAreByteExact) {
  const struct {
    const char* text;
    int line;
    const char* cols;
    const char* near;
  } cases[] = {
      {"x=;", 1, "0-2", ";"},                         // counting starts at 0 on line 1
      {"a=1;\nb=2;\nc=3;\nd=4;\nx=;", 5, "1-3", ";"},  // and at 1 on later lines
      {"a = 1;\n\tx=;", 2, "8-10", ";"},              // a tab first moves the start to its stop
      {"ab\tx", 1, "6-8", "x"},                       // a tab later shifts the start back by what was counted
      {"a = 1", 1, "0-4", ""},                        // at the end, the near text is empty
  };
  for (const auto& c : cases) {
    Outcome o = items_of(c.text);
    EXPECT_EQ(o.failure, "Parsing.Parse_error") << c.text;
    EXPECT_EQ(o.printed, syntax_error_sequence("test.txt", "ERROR", c.line, c.cols, c.near)) << c.text;
    EXPECT_TRUE(ps::state.context_stack.empty());
  }
}

TEST_F(Parsing, ALexerErrorCoversTheBadCharacter) {
  Outcome o = items_of("a = 1 $;");
  EXPECT_EQ(o.failure, "Parsing.Parse_error");
  EXPECT_EQ(o.printed,
            "\n[test.txt] LEXER ERROR at line 1 column 0-6\nNear Text: $\n\tillegal character\n"
            "\n[test.txt]  ERROR at line 1 column 0-6\nNear Text: $\n\tParsing.Parse_error\n"
            "ERROR: parsing [test.txt]: Parsing.Parse_error\n");
}

TEST_F(Parsing, AReportInsideAnInternalTextIsAWarning) {
  // The ~text~ of line 2 is parsed by the expression grammar from the
  // action: its positions start on the outer line, where counting on that
  // line began (1), and "3" is its third character.
  Outcome o = items_of("a = 1;\n  b = ~2 3~;");
  EXPECT_EQ(o.failure, "Parsing.Parse_error");
  EXPECT_EQ(o.printed, syntax_error_sequence("test.txt", "WARNING", 2, "1-3", "3"));
  EXPECT_TRUE(ps::state.context_stack.empty());
}

TEST_F(Parsing, InputErrorOutsideParseFileFollowsTheSwitch) {
  auto lb = ps::lex_init_from_string("f.tra", "@1");
  lb->advance(2);
  ps::str_adj(*lb);
  {
    Output_capture out;
    EXPECT_THROW(ps::parse_error("boom"), Parse_error);
    EXPECT_EQ(out.console(), "\n[f.tra] PARSE ERROR at line 1 column 0-1\nNear Text: @1\n\tboom\n");
  }
  ps::state.print_errors_flag = false;
  Output_capture out;
  EXPECT_THROW(ps::lex_error("boom"), Parse_error);
  EXPECT_EQ(out.console(), "");
}

// ---------------------------------------------------------------------------
// parse_file.

TEST_F(Parsing, ParseFileReadsDiskFilesInTextMode) {
  testing::Temp_dir dir;
  // CR LF line ends: the items lexer takes a CR for a bad character, so
  // this parses only when the file is read in text mode. The error is the
  // third character of line 5.
  std::string path = dir.write("Mod/Setup.TXT", "a=1;\r\nb=2;\r\nc=3;\r\nd=4;\r\nx=;\r\n");
  std::string name = dir.str() + "/mod/setup.txt";  // found under another spelling
  Output_capture out;
  EXPECT_THROW(ps::parse_file(true, parse_source::file(name), "parsing items", items_grammar::parse_items),
               Parse_error);
  EXPECT_EQ(out.console(), syntax_error_sequence(name, "ERROR", 5, "1-3", ";"));

  dir.write("Mod/good.txt", "a=1;\r\nb=2;\r\n");
  auto items = ps::parse_file(true, parse_source::file(dir.str() + "/Mod/good.txt"), "parsing items",
                              items_grammar::parse_items);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].where, (Location{{2, 1}, {2, 5}}));
}

TEST_F(Parsing, ErrorsOffPrintsNothingAndTheSwitchStaysOff) {
  Outcome loud = items_of("a = ;");
  Outcome quiet = items_of("a = ;", false);
  EXPECT_EQ(quiet.failure, loud.failure);
  EXPECT_EQ(quiet.printed, "");
  EXPECT_TRUE(ps::state.context_stack.empty());

  // A report raised later outside any parse_file follows the last call.
  EXPECT_FALSE(ps::state.print_errors_flag);
  ps::lex_init_from_string("later.d", "");
  Output_capture out;
  EXPECT_THROW(ps::parse_error("syntax error"), Parse_error);
  EXPECT_EQ(out.console(), "");
  ps::pop_context();

  items_of("a = 1;", true);
  EXPECT_TRUE(ps::state.print_errors_flag);
}

TEST_F(Parsing, AFailureFromASemanticActionPassesOnAfterOneReport) {
  Outcome o = items_of("a = 1;\nb = ~6/0~;\nc = 2;");
  EXPECT_EQ(o.failure, "Failure(\"division by zero\")");
  // The failure is reported where the inner text was being read (its
  // position was not popped), then the positions are dropped.
  EXPECT_EQ(o.printed,
            "\n[test.txt]  WARNING at line 2 column 1-3\nNear Text: 0\n\tFailure(\"division by zero\")\n"
            "ERROR: parsing [test.txt]: Failure(\"division by zero\")\n");
  EXPECT_TRUE(ps::state.context_stack.empty());

  try {
    ps::parse_file(false, parse_source::text("t", "a = ~1/0~;"), "parsing items", items_grammar::parse_items);
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.message(), "division by zero");  // the same failure, unchanged
  }
}

TEST_F(Parsing, SuccessIsTimedAndToldToModAuthors) {
  stats::reset();
  Output_capture out;
  auto items = ps::parse_file(true, parse_source::text("quiet.txt", "a = 1;"), "parsing items",
                              items_grammar::parse_items);
  EXPECT_EQ(items.size(), 1u);
  util_state.modder_flag = true;
  ps::parse_file(true, parse_source::text("told.txt", "a = 1;"), "parsing items", items_grammar::parse_items);
  EXPECT_EQ(out.console(), "[told.txt] parsed\n");
  EXPECT_EQ(stats::state.timings.count("parsing items"), 1u);
  EXPECT_TRUE(ps::state.context_stack.empty());
}

TEST_F(Parsing, InMemoryFilesAreNeverReadFromDisk) {
  testing::Memory_disk disk("/game");
  disk.add_file("/game/lib/a.tph", "disk = 1;");
  disk.add_file("/game/lib/b.tph", "b = 2;\r\n");
  testing::Disk_in_use in_use(disk);
  inlined_files.add("lib/a.tph", "memory = 7;");

  disk.calls = {};
  auto items = ps::parse_file(true, parse_source::file("lib/a.tph"), "parsing items", items_grammar::parse_items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "memory");
  EXPECT_EQ(disk.calls.total(), 0);

  // A name that is not in the table comes from the disk, in text mode.
  items = ps::parse_file(true, parse_source::file("LIB/B.TPH"), "parsing items", items_grammar::parse_items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].value, 2);
  EXPECT_GT(disk.calls.open, 0);
}

TEST_F(Parsing, AMissingFileFailsUnreported) {
  testing::Memory_disk disk("/game");
  testing::Disk_in_use in_use(disk);
  Output_capture out;
  try {
    ps::parse_file(true, parse_source::file("nothing.tp2"), "parsing items", items_grammar::parse_items);
    FAIL() << "no failure";
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.message(), "nothing.tp2: No such file or directory");
  }
  EXPECT_EQ(out.console(), "");
  EXPECT_TRUE(ps::state.context_stack.empty());
}

TEST_F(Parsing, ANestedParseFileGivesTheSwitchBackToItsCaller) {
  // An entry that first runs a quiet parse of another text that fails,
  // then parses its own buffer, which holds a syntax error: the outer
  // parse still reports it.
  bool inner_failed = false;
  auto entry = [&](Lexbuf& lb) {
    try {
      ps::parse_file(false, parse_source::text("inner.txt", "x=;"), "parsing items", items_grammar::parse_items);
    } catch (const Parse_error&) {
      inner_failed = true;
    }
    return items_grammar::parse_items(lb);
  };
  Output_capture out;
  EXPECT_THROW(ps::parse_file(true, parse_source::text("outer.txt", "y=;"), "parsing items", entry), Parse_error);
  EXPECT_TRUE(inner_failed);
  EXPECT_EQ(out.console(), syntax_error_sequence("outer.txt", "ERROR", 1, "0-2", ";"));
  EXPECT_TRUE(ps::state.print_errors_flag);
}

// ---------------------------------------------------------------------------
// Nested parses.

TEST_F(Parsing, NestedParsesGiveTheirValuesAndLeaveOuterPositionsAlone) {
  const std::string text =
      "a = 1;\n"
      "b = ~2*(3+4)~;\n"
      "  c = {x = 5; y = ~-1~;};\n"
      "d = 0x7;";
  Outcome o = items_of(text);
  ASSERT_EQ(o.failure, "");
  ASSERT_EQ(o.items.size(), 4u);
  const std::vector<std::pair<std::string, long long>> values = {{"a", 1}, {"b", 14}, {"c", 4}, {"d", 7}};
  for (size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(o.items[i].name, values[i].first);
    EXPECT_EQ(o.items[i].value, values[i].second);
  }
  EXPECT_EQ(o.items[0].where, (Location{{1, 0}, {1, 6}}));
  EXPECT_EQ(o.items[1].where, (Location{{2, 1}, {2, 15}}));
  EXPECT_EQ(o.items[2].where, (Location{{3, 3}, {3, 26}}));
  EXPECT_EQ(o.items[3].where, (Location{{4, 1}, {4, 9}}));
  // Inner texts count from where the outer line began: "2*(3+4)" is read
  // from column 1; the {text} holds x (1-7) and y (8-17).
  EXPECT_EQ(o.items[1].inner, (Location{{2, 1}, {2, 8}}));
  EXPECT_EQ(o.items[2].inner, (Location{{3, 1}, {3, 17}}));
  EXPECT_TRUE(ps::state.context_stack.empty());

  // An outer error after the nested parses is placed on the outer text.
  o = items_of(text + "\ne = ~1~ 2;");
  EXPECT_EQ(o.printed, syntax_error_sequence("test.txt", "ERROR", 5, "1-9", "2"));
}

TEST_F(Parsing, DeepInputGrowsTheParserStacks) {
  // 300 open parentheses stack more than 600 symbols in one parse.
  std::string deep = std::string(300, '(') + "42" + std::string(300, ')');
  Outcome o = items_of("v = ~" + deep + "~;");
  ASSERT_EQ(o.failure, "");
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].value, 42);

  // 300 parses nested inside each other's semantic actions, each with
  // its own parser and position.
  std::string nested = "v = 1;";
  for (int i = 0; i < 300; ++i) nested = "v = {" + nested + "};";
  o = items_of(nested);
  ASSERT_EQ(o.failure, "");
  ASSERT_EQ(o.items.size(), 1u);
  EXPECT_EQ(o.items[0].value, 1);
  EXPECT_TRUE(ps::state.context_stack.empty());

  // A long list: thousands of items reduce left-recursively.
  std::string list;
  for (int i = 0; i < 5000; ++i) list += "i = " + std::to_string(i) + ";\n";
  o = items_of(list);
  ASSERT_EQ(o.items.size(), 5000u);
  EXPECT_EQ(o.items[4999].where, (Location{{5000, 1}, {5000, 10}}));
}

// ---------------------------------------------------------------------------
// Integer literals.

TEST_F(Parsing, MyIntOfString) {
  const struct {
    const char* text;
    long long value;
  } good[] = {
      {"0", 0}, {"42", 42}, {"-42", -42}, {"007", 7}, {"0x1F", 31}, {"0XfF", 255}, {"-0x10", -16},
      {"0o17", 15}, {"0O7", 7}, {"0b101", 5}, {"-0B11", -3}, {"1_000_000", 1000000}, {"1_", 1}, {"0xFFFFFFFF", 4294967295LL}, {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", -9223372036854775807LL - 1}, {"0xFFFFFFFFFFFFFFFF", -1},
  };
  auto lb = ps::lex_init_from_string("n.tp2", "");
  for (const auto& c : good) EXPECT_EQ(ps::my_int_of_string(c.text), c.value) << c.text;
  const char* bad[] = {"", "-", "+5", " 1", "1 ", "12a", "0x", "0x_1", "_1", "0b102", "0o8", "1.5", "--1",
                       "9223372036854775808", "-9223372036854775809", "0x10000000000000000", "0x_"};
  for (const char* t : bad) {
    Output_capture out;
    EXPECT_THROW(ps::my_int_of_string(t), Parse_error) << t;
    EXPECT_EQ(out.console(), "\n[n.tp2] PARSE ERROR at line 1 column 0--1\nNear Text: \n\tNot An Integer\n") << t;
  }
}

TEST_F(Parsing, Int32LiteralsWrapAsScriptValues) {
  const struct {
    const char* text;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"16", 16}, {"-0b101", -5}, {"1_000", 1000}, {"0x10", 16},
      {"2147483647", 2147483647}, {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN},
      {"2147483649", std::nullopt}, {"0xFFFFFFFF", -1}, {"-0xFFFFFFFF", 1}, {"0x80000000", INT32_MIN},
      {"0x100000000", std::nullopt}, {"0b11111111111111111111111111111111", -1},
      {"+5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"5 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ps::read_int32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace kemlu
