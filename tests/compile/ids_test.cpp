// IDS tables: the two lexers and the grammar over a table of cases, the
// first-line rule, loading from the override folder, an archive and an
// encrypted file, the cache and its clearing, and the lookups (exact and
// upper-cased symbols, hidden duplicates, five-quoted symbols, decimal
// fallbacks). Every IDS file here is written by the tests.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "compile/ids.h"
#include "compile/ids_grammar.tab.hpp"
#include "game/load.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "platform/case_ins.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {

// Readable failures.
void PrintTo(const ids& e, std::ostream* os) {
  *os << e.number << " [" << e.symbol << "]";
  // Each formal follows as kind, name and IDS name, so a failing comparison shows for example "16
  // [Reset] integer:Value*Boolean object:Object*". GoogleTest finds this function through the
  // namespace of its argument, which is why it stands outside the unnamed namespace below.
  for (const formal_arg& f : e.formals)
    *os << " " << print_arg_kind(f.kind) << ":" << f.name << "*" << f.ids_name;
}

namespace {

using testing::Game_fixture;
using testing::Game_in_use;
using testing::Output_capture;

using testing::failure_of;

class Ids : public ::testing::Test {
 protected:
  Ids() { reset(); }
  ~Ids() override { reset(); }
  static void reset() {
    testing::reset_util_flags();
    // The cache outlives a single test. With an old table left in it, a lookup could be answered
    // from a file that the current test never wrote.
    ids_tables::state = ids_tables::State{};
    parsing::state = parsing::State{};
    modder::state = modder::State{};
    load::state.quiet_lookup = false;
  }
};

// Without a third argument the IDS name is empty, which matches both "O:Object*" and "O:Object" in
// a file: the star alone names nothing.
formal_arg formal(arg_kind k, std::string name, std::string ids_name = "") {
  return formal_arg{k, std::move(name), std::move(ids_name)};
}

// The entries of a text read by the grammar alone (no first-line rule),
// or the message of the report that stopped it.
struct Parsed {
  std::vector<ids> entries;
  std::string error;  // the report's last line, empty on success
};

Parsed parse(const std::string& text, ids_lexer variant) {
  // Has two uses: it keeps the reports off the console, and the handler below takes the error
  // message out of it.
  Output_capture out;
  Parsed r;
  try {
    r.entries = parsing::parse_file(true, parse_source::text("T", text), "test",
                                    [&](Lexbuf& lb) { return ids_grammar::ids_file(lb, variant); });
  } catch (const Parse_error&) {
    // The first report is the lexer's or parser's own; its message is the
    // line after "Near Text".
    std::string c = out.console();
    // Takes the text between the first "\n\t" and the next line end. From "...Near Text:
    // $\n\tinvalid character [$]\n" it cuts "invalid character [$]"; the 2 steps over the line
    // feed and the tab. Reports that follow the first one are ignored.
    size_t tab = c.find("\n\t");
    r.error = c.substr(tab + 2, c.find('\n', tab + 2) - tab - 2);
  }
  return r;
}

TEST_F(Ids, GrammarCases) {
  using K = arg_kind;
  // The two variants differ mainly in what may be part of a symbol. In "1 Foo (Bar)" Idslexer
  // takes the parenthesis as the start of the formals and then fails on the kind "Bar", while
  // Idslexer2 reads "Foo (Bar)" as one symbol.
  const auto L1 = ids_lexer::Idslexer;
  const auto L2 = ids_lexer::Idslexer2;
  // A row expects either entries or an error. When an error is given, the entries are not
  // compared, so they are left empty in those rows.
  struct Case {
    const char* what;
    ids_lexer variant;
    std::string text;
    std::vector<ids> expected;
    std::string error;
  };
  // Numbers end up as signed 32-bit values. Hexadecimal ones wrap, so 0xffffffff is -1 and
  // 0x80000000 is INT32_MIN, while the decimal 99999999999 is reported as out of range. A row
  // whose text begins with a symbol tests the grammar's own allowance for one leading symbol; the
  // rule that drops a file's first line belongs to loading and plays no part here.
  const Case cases[] = {
      {"plain lines", L1, "0 NONE\n1 FOO\n", {{0, "NONE", {}}, {1, "FOO", {}}}, ""},
      {"one leading symbol is ignored", L1, "IDS\n2 TWO\n", {{2, "TWO", {}}}, ""},
      {"a leading symbol may hold blanks", L1, "Some Header\n2 TWO\n", {{2, "TWO", {}}}, ""},
      {"hexadecimal numbers wrap", L1, "0x10 A\n0xffffffff B\n0x80000000 C\n0x7FFFFFFF D\n",
       {{16, "A", {}}, {-1, "B", {}}, {INT32_MIN, "C", {}}, {INT32_MAX, "D", {}}}, ""},
      {"negative decimal", L1, "-1 MINUS\n", {{-1, "MINUS", {}}}, ""},
      {"upper-case X is no hexadecimal prefix", L1, "0X10\n", {{0, "X10", {}}}, ""},
      {"inner blanks kept, trailing removed", L1, "5 Two Words   \n", {{5, "Two Words", {}}}, ""},
      {"a tab joins two symbols", L1, "5 Two\tWords\n", {{5, "TwoWords", {}}}, ""},
      {"carriage returns and form feeds", L1, "1 A\r\n\f2 B\r\n", {{1, "A", {}}, {2, "B", {}}}, ""},
      {"symbol characters", L1, "3 #Is_it-a.b/c'd!\n", {{3, "#Is_it-a.b/c'd!", {}}}, ""},
      {"a slash continues a symbol", L1, "1 A //x\n", {{1, "A //x", {}}}, ""},
      {"comments nest; line comments", L1, "/* a /* b */ c */ 1 A\n// 9 Z\n2 B // to the end", {{1, "A", {}}, {2, "B // to the end", {}}}, ""},
      {"entry without symbol", L1, "1\n2 B\n", {{1, "", {}}, {2, "B", {}}}, ""},
      {"trigger formals", L1, "0x10 Reset(I:Value*Boolean,O:Object*)\n",
       {{16, "Reset", {formal(K::I, "Value", "Boolean"), formal(K::O, "Object")}}}, ""},
      {"formals with blanks, no star, no comma", L1, "0x400F Global( S : Name * , S:Area*, I:Value)\n7 Wait(I:Seconds*)\n",
       {{0x400F, "Global", {formal(K::S, "Name"), formal(K::S, "Area"), formal(K::I, "Value")}},
        {7, "Wait", {formal(K::I, "Seconds")}}}, ""},
      {"every kind", L1, "1 X(O:a,A:b,P:c,S:d,I:e)\n",
       {{1, "X", {formal(K::O, "a"), formal(K::A, "b"), formal(K::P, "c"), formal(K::S, "d"), formal(K::I, "e")}}}, ""},
      {"a number for the kind is O", L1, "1 X(0:Object*)\n", {{1, "X", {formal(K::O, "Object")}}}, ""},
      {"empty formal list", L1, "1 NoAction()\n", {{1, "NoAction", {}}}, ""},
      {"unknown kind", L1, "1 X(Q:Value*)\n", {}, "unknown argument type [Q]"},
      {"kinds are upper case", L1, "1 X(o:Object*)\n", {}, "unknown argument type [o]"},
      {"parenthesis starts formals under Idslexer", L1, "1 Foo (Bar)\n", {}, "unknown argument type [Bar]"},
      {"parenthesis inside a symbol under Idslexer2", L2, "1 Foo (Bar)\n2 B\n", {{1, "Foo (Bar)", {}}, {2, "B", {}}}, ""},
      {"Idslexer2 symbols", L2, "1 (Paren)\n2 *Star\n3 A,B?\n", {{1, "(Paren)", {}}, {2, "*Star", {}}, {3, "A,B?", {}}}, ""},
      {"Idslexer2: a blank after a symbol continues it", L2, "1 A (I:x)\n", {}, "syntax error"},
      {"Idslexer2: parentheses before a tab are tokens", L2, "1 A\t(\tI:x\t)\n", {{1, "A", {formal(K::I, "x")}}}, ""},
      {"invalid character", L1, "1 A$\n", {}, "invalid character [$]"},
      {"Idslexer has no question mark", L1, "1 A?\n", {}, "invalid character [?]"},
      {"unterminated comment", L1, "1 A\n/* x", {}, "unterminated comment"},
      {"number out of range", L1, "99999999999 A\n", {}, "integer out of range [99999999999]"},
      {"syntax error", L1, "1 A)\n", {}, "syntax error"},
      {"two leading symbols", L1, "A\nB\n1 C", {}, "syntax error"},
  };
  for (const Case& c : cases) {
    // Names the row in each failure message, since the checks below are the same lines of code for
    // all rows.
    SCOPED_TRACE(c.what);
    Parsed p = parse(c.text, c.variant);
    EXPECT_EQ(p.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(p.entries, c.expected);
    }
  }
}

TEST_F(Ids, PrintArgKind) {
  EXPECT_EQ(print_arg_kind(arg_kind::O), "object");
  EXPECT_EQ(print_arg_kind(arg_kind::A), "action");
  EXPECT_EQ(print_arg_kind(arg_kind::P), "point");
  EXPECT_EQ(print_arg_kind(arg_kind::S), "string");
  EXPECT_EQ(print_arg_kind(arg_kind::I), "integer");
}

// Every prefix of a valid file either parses or fails with a report.
TEST_F(Ids, EveryPrefixParsesOrFails) {
  // Has a header, formals with and without an IDS name, and a comment, so the cuts fall inside
  // each kind of token. The lengths run from 0 to the full size, so both the empty text and the
  // complete one are read.
  const std::string text =
      "IDS V1.0\n0x4000 True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n/* c */ 0x10 Reset(I:Value*Boolean,O:Object*)\n";
  for (ids_lexer v : {ids_lexer::Idslexer, ids_lexer::Idslexer2})
    for (size_t n = 0; n <= text.size(); ++n) {
      Output_capture out;
      try {
        // There is no check on the result: the test passes when each call returns or throws
        // Parse_error. Any other exception leaves the test body and fails it.
        parsing::parse_file(false, parse_source::text("T", text.substr(0, n)), "test",
                            [&](Lexbuf& lb) { return ids_grammar::ids_file(lb, v); });
      } catch (const Parse_error&) {
      }
    }
}

TEST_F(Ids, IdsMapHidesEarlierBindings) {
  // The entries overlap on purpose. Number 1 belongs to "One" and "Uno", the symbol "One" to 1 and
  // 3, and the upper-cased "ONE" to 1, 2 and 3. The single lookups return the last entry that
  // matches, and the hidden ones still count towards the size.
  ids_map m = ids_tables::make_ids_map({{1, "One", {}}, {2, "ONE", {}}, {1, "Uno", {}}, {3, "One", {}}});
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m.by_number(1)->symbol, "Uno");
  EXPECT_EQ(m.by_symbol("One")->number, 3);
  EXPECT_EQ(m.by_upper_symbol("ONE")->number, 3);
  // A lookup without a match returns a null pointer instead of throwing, so callers have to check
  // before they use it. by_symbol compares case as well, which is why "one" finds nothing.
  EXPECT_EQ(m.by_number(9), nullptr);
  EXPECT_EQ(m.by_symbol("one"), nullptr);
  auto numbers = [](const std::vector<const ids*>& v) {
    std::vector<std::int32_t> r;
    for (const ids* e : v) r.push_back(e->number);
    return r;
  };
  auto symbols = [](const std::vector<const ids*>& v) {
    std::vector<std::string> r;
    for (const ids* e : v) r.push_back(e->symbol);
    return r;
  };
  // The lists run from the latest entry to the earliest, so their first element is the one that
  // the single lookup returns.
  EXPECT_EQ(symbols(m.all_by_number(1)), (std::vector<std::string>{"Uno", "One"}));
  EXPECT_EQ(numbers(m.all_by_symbol("One")), (std::vector<std::int32_t>{3, 1}));
  EXPECT_EQ(numbers(m.all_by_upper_symbol("ONE")), (std::vector<std::int32_t>{3, 2, 1}));
  EXPECT_TRUE(m.all_by_number(7).empty());
  // entries() keeps the order of the input, whatever the lookups hide: "Uno" is still third.
  EXPECT_EQ(m.entries()[2].symbol, "Uno");
}

TEST_F(Ids, FiveQuotes) {
  // A quote, a comma, a full stop or a parenthesis anywhere in the symbol brings on the quotes;
  // blanks, underscores and "#" do not. The symbol itself is left as it is: in a"b the inner quote
  // is neither doubled nor removed.
  const std::pair<std::string, std::string> cases[] = {
      {"Plain_Name #1", "Plain_Name #1"},
      {"a\"b", "\"\"\"\"\"a\"b\"\"\"\"\""},
      {"a,b", "\"\"\"\"\"a,b\"\"\"\"\""},
      {"Dr. Who", "\"\"\"\"\"Dr. Who\"\"\"\"\""},
      {"(x", "\"\"\"\"\"(x\"\"\"\"\""},
      {"x)", "\"\"\"\"\"x)\"\"\"\"\""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(ids_tables::five_quotes_string(in), out) << in;
  EXPECT_EQ(ids_tables::five_quotes(ids{4, "a.b", {}}).symbol, "\"\"\"\"\"a.b\"\"\"\"\"");
}

TEST_F(Ids, LexerForStyle) {
  using S = script_style;
  struct Case {
    S style;
    const char* name;
    ids_lexer expected;
  };
  // The choice needs both the style and the file's name. OBJECT goes to Idslexer2 under IWD1 but
  // to Idslexer under PST, and TRIGGER and ACTION, which carry formal lists, are read by Idslexer
  // in the IWD rows.
  const Case cases[] = {
      {S::BG1, "ANIMATE", ids_lexer::Idslexer},   {S::BG2, "OBJECT", ids_lexer::Idslexer},
      {S::IWD1, "OBJECT", ids_lexer::Idslexer2},  {S::IWD1, "TRIGGER", ids_lexer::Idslexer},
      {S::IWD2, "ACTION", ids_lexer::Idslexer},   {S::IWD2, "SPELL", ids_lexer::Idslexer2},
      {S::PST, "ANIMATE", ids_lexer::Idslexer2},  {S::PST, "OBJECT", ids_lexer::Idslexer},
      {S::NO_STYLE, "ANIMATE", ids_lexer::Idslexer},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_tables::lexer_for(c.style, c.name), c.expected) << c.name;
}

// A game whose IDS files the tests write into override/ (or an archive).
class Ids_game : public Ids {
 protected:
  // TRIGGER.IDS opens with a header that gets dropped, OBJECT.IDS with a line that is an entry
  // already. OBJECT.IDS also holds the awkward cases for the lookups: symbols that differ in case
  // alone, a number used twice, and symbols with a full stop or a blank.
  Ids_game() {
    f.file("override/TRIGGER.IDS",
           "IDS V1.0\n"
           "0x4000 True()\n"
           "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
           "0x10 Reset(I:Value*Boolean,O:Object*)\n");
    f.file("override/OBJECT.IDS",
           "0 NOTHING\n1 Foo\n2 FOO\n3 bar\n5 ONE\n5 UNO\n6 Dr. Who\n7 A Moon\n");
  }
  // Loads the game once the test has added its files.
  game& g() {
    // The game is built on the first call, and later calls return the same one. What has to be
    // part of the game from the start, such as an archive, must be added before that.
    if (!in_use) {
      f.build();
      in_use.emplace(f);
    }
    return in_use->get();
  }
  void write(const std::string& rel, const std::string& text) {
    f.file(rel, text);
    // The file may be written while the game is already in use, and a listing of the folder
    // remembered from earlier would not have it.
    platform::forget_listings();
  }
  Game_fixture f;
  // Comes after f, so it is destroyed first and the fixture's files are still there while the game
  // is given up.
  std::optional<Game_in_use> in_use;
};

TEST_F(Ids_game, FirstLineRule) {
  struct Case {
    const char* first;
    std::vector<std::int32_t> numbers;
  };
  // A first line is kept when it starts, without any blank or sign before it, with decimal digits,
  // or with 0x and decimal digits, and a blank follows them. "0x10 A" passes; "0x1F A" does not,
  // because the F stands where the blank has to be. A tab does not count as that blank. The second
  // line, 7 SEVEN, comes through in every case.
  const Case cases[] = {
      {"IDS V1.0", {7}},   // a header of words
      {"0 NONE", {0, 7}},  // already an entry
      {"12 A B", {12, 7}},
      {"0x10 A", {16, 7}},  // hexadecimal with decimal digits
      {"0x1F A", {7}},      // a letter among the first digits: dropped
      {"0xF A", {7}},
      {"42", {7}},  // a count without a blank after it
      {" 3 X", {7}},
      {"-1 X", {7}},
      {"3\tX", {7}},
      {"", {7}},
  };
  int k = 0;
  for (const Case& c : cases) {
    // All files are written before g() is first called, and their numbers follow the order of the
    // rows. The second loop counts in the same way, so k has to start from 0 again to pair each
    // row with its file.
    write("override/FIRST" + std::to_string(k) + ".IDS", std::string(c.first) + "\n7 SEVEN\n");
    ++k;
  }
  k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // Makes the loading print its verdict on the first line, which the last check of the loop
    // compares.
    util_state.debug_internal_flag = true;
    Output_capture out;
    const std::string name = "first" + std::to_string(k++);
    const ids_map& m = ids_tables::get_ids_map(g(), name);
    std::vector<std::int32_t> numbers;
    for (const ids& e : m.entries()) numbers.push_back(e.number);
    EXPECT_EQ(numbers, c.numbers);
    // A kept first line adds its own entry to the 7, so two expected numbers mean "OK" and one
    // means "not OK". The lower-case name finds the file and is reported in upper case.
    EXPECT_EQ(out.console(), uppercase(name) + ".ids: the first line is " +
                                 (c.numbers.size() == 2 ? "" : "not ") + "OK\n");
  }
}

TEST_F(Ids_game, LoadingReportsAndLineNumbers) {
  write("override/BROKEN.IDS", "IDS V1.0\n1 A\n2 B $\n");
  write("override/ONELINE.IDS", "1 A");
  // Builds the game outside the captures, so that its own messages cannot mix with the reports
  // compared below.
  g();
  {
    Output_capture out;
    util_state.modder_flag = true;
    ids_tables::get_ids_map(g(), "trigger");
    EXPECT_EQ(out.console(), "[TRIGGER.IDS] parsed\n");
  }
  {
    Output_capture out;
    EXPECT_EQ(failure_of([&] { ids_tables::get_ids_map(g(), "Broken"); }), "Parsing.Parse_error");
    // The dropped header keeps its line, so the report counts lines as
    // the file does; the position is popped again.
    EXPECT_NE(out.console().find("[BROKEN] LEXER ERROR at line 3 column 1-5\nNear Text: $\n\tinvalid character [$]\n"),
              std::string::npos)
        << out.console();
    // The parse left through an exception, and the position it had pushed must be gone all the
    // same, or later reports would be placed inside BROKEN.IDS.
    EXPECT_TRUE(parsing::state.context_stack.empty());
  }
  // The file is a single line without a line end. Loading it fails with Not_found, although the
  // grammar alone would accept "1 A" as an entry.
  EXPECT_EQ(failure_of([&] { ids_tables::get_ids_map(g(), "ONELINE"); }), "Not_found");
  {
    Output_capture out;
    EXPECT_EQ(failure_of([&] { ids_tables::get_ids_map(g(), "nope"); }),
              "Failure(\"resource [NOPE.IDS] not found for 'get_ids_map'\")");
    EXPECT_NE(out.console().find("ERROR locating resource for 'get_ids_map'"), std::string::npos);
  }
  // A table goes into the cache after it has been read completely, so the failed load of BROKEN
  // leaves no entry behind.
  EXPECT_EQ(ids_tables::state.ids_cache[g().game_path].count("BROKEN"), 0u);
}

TEST_F(Ids_game, SourcesArchiveEncryptedIdsFolder) {
  f.resource("data\\ids.bif", "ARCH.IDS", "1 FROM_ARCHIVE\n");
  // The encrypted file goes through the same lookup as a plain one, so the caller does not have to
  // know how it is stored.
  write("override/ENCR.IDS", testing::encrypt_text("1 SECRET\n"));
  testing::Temp_dir extra;
  extra.write("ARCH.IDS", "1 FROM_IDS_FOLDER\n");
  game& game = g();
  Output_capture out;
  EXPECT_EQ(ids_tables::sym_of_int(game, "ARCH", 1), "FROM_ARCHIVE");
  EXPECT_EQ(ids_tables::sym_of_int(game, "encr", 1), "SECRET");
  // An IDS search folder comes before the archive.
  game.ids_paths.insert(game.ids_paths.begin(), extra.str());
  // Without this the table read from the archive would still be in the cache, and the new search
  // folder would have no effect on ARCH.
  ids_tables::clear_ids_map(game);
  EXPECT_EQ(ids_tables::sym_of_int(game, "ARCH", 1), "FROM_IDS_FOLDER");
}

TEST_F(Ids_game, CacheAndClear) {
  // From here on the name game means this variable, not the type, which is why the second game
  // below is declared as kemlu::game.
  game& game = g();
  {
    Output_capture out;
    ids_tables::clear_ids_map(game);  // nothing cached yet: silent
    EXPECT_EQ(out.console(), "");
  }
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", 1), "Foo");
  write("override/OBJECT.IDS", "1 Changed\n");
  // The file on disk has changed, but the table has not been read again. The lower-case name
  // reaches the same cached table as "OBJECT".
  EXPECT_EQ(ids_tables::sym_of_int(game, "object", 1), "Foo");  // cached
  {
    Output_capture out;
    ids_tables::clear_ids_map(game);
    EXPECT_EQ(out.console(), "[*.IDS] forgotten\n");
  }
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", 1), "Changed");
  {
    // The game's table stays after a clear, so a second clear reports too.
    Output_capture out;
    ids_tables::clear_ids_map(game);
    ids_tables::clear_ids_map(game);
    EXPECT_EQ(out.console(), "[*.IDS] forgotten\n[*.IDS] forgotten\n");
  }
  // A failed load caches nothing: a mended file is read on the next use.
  write("override/LATER.IDS", "1 A $\n");
  {
    Output_capture out;
    // sym_of_int does not pass on the parse error; it falls back to the number in decimal, here
    // "1". The capture takes the report of the failed parse.
    EXPECT_EQ(ids_tables::sym_of_int(game, "LATER", 1), "1");
  }
  write("override/LATER.IDS", "1 A\n");
  EXPECT_EQ(ids_tables::sym_of_int(game, "LATER", 1), "A");

  // Tables are kept per game folder.
  kemlu::game other;
  // The path is the key of this game's tables in the cache. OBJECT.IDS itself comes from the
  // search folder set below, so the two games hold different tables under one name.
  other.game_path = f.root() + "/other";
  testing::Temp_dir dir;
  dir.write("OBJECT.IDS", "1 Other\n");
  other.ids_paths = {dir.str()};
  EXPECT_EQ(ids_tables::sym_of_int(other, "OBJECT", 1), "Other");
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", 1), "Changed");
  {
    Output_capture out;
    ids_tables::clear_ids_map(other);
  }
  // Clearing the tables of one game must leave those of the other in place.
  EXPECT_EQ(ids_tables::state.ids_cache[game.game_path].count("OBJECT"), 1u);
}

TEST_F(Ids_game, StyleChoosesTheLexer) {
  write("override/ANIMATE.IDS", "1 Foo (Bar)\n");
  write("override/KIT.IDS", "1 Foo (Bar)\n");
  game& game = g();
  game.script_style = script_style::PST;
  // Idslexer2 reads "Foo (Bar)" as one symbol, and its parentheses then bring on the five quotes
  // on the way out. KIT.IDS has the same text, but under PST it goes to Idslexer and fails.
  EXPECT_EQ(ids_tables::sym_of_int(game, "ANIMATE", 1), "\"\"\"\"\"Foo (Bar)\"\"\"\"\"");
  Output_capture out;
  EXPECT_EQ(failure_of([&] { ids_tables::get_ids_map(game, "KIT"); }), "Parsing.Parse_error");
  // The change of style takes effect on KIT without a clear because its failed load was not
  // cached. A table already loaded would stay as the earlier style had read it.
  game.script_style = script_style::IWD1;
  EXPECT_EQ(ids_tables::ids_of_sym(game, "KIT", "foo (bar)").number, 1);
  // TRIGGER.IDS keeps the formal lists under IWD1 too.
  EXPECT_EQ(ids_tables::ids_of_sym(game, "TRIGGER", "Reset").formals.size(), 2u);
}

TEST_F(Ids_game, Lookups) {
  game& game = g();
  // Exact symbol first, then upper-cased; the symbol comes back as written.
  EXPECT_EQ(ids_tables::ids_of_sym(game, "OBJECT", "Foo").number, 1);
  EXPECT_EQ(ids_tables::ids_of_sym(game, "OBJECT", "FOO").number, 2);
  // "foo" matches no symbol exactly. Upper-cased it matches both Foo (1) and FOO (2), and the
  // later entry wins, giving 2; the exact "Foo" above gives 1.
  EXPECT_EQ(ids_tables::ids_of_sym(game, "OBJECT", "foo").number, 2);
  EXPECT_EQ(ids_tables::ids_of_sym(game, "OBJECT", "BAR").symbol, "bar");
  EXPECT_EQ(ids_tables::int_of_sym(game, "object", "a moon"), 7);
  EXPECT_EQ(failure_of([&] { ids_tables::ids_of_sym(game, "OBJECT", "Nobody"); }), "Not_found");
  // Blanks inside a symbol count: with two of them the name no longer matches "A Moon".
  EXPECT_EQ(failure_of([&] { ids_tables::int_of_sym(game, "OBJECT", "A  Moon"); }), "Not_found");

  // Duplicate numbers: the later entry wins; every_ids_of_int gives both.
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", 5), "UNO");
  EXPECT_EQ(ids_tables::ids_of_int(game, "OBJECT", 5).symbol, "UNO");
  std::vector<std::string> all;
  for (const ids& e : ids_tables::every_ids_of_int(game, "OBJECT", 5)) all.push_back(e.symbol);
  EXPECT_EQ(all, (std::vector<std::string>{"UNO", "ONE"}));
  // A number without entries gives an empty list here, while ids_of_int throws Not_found for the
  // same number.
  EXPECT_TRUE(ids_tables::every_ids_of_int(game, "OBJECT", 99).empty());
  EXPECT_EQ(failure_of([&] { ids_tables::ids_of_int(game, "OBJECT", 99); }), "Not_found");

  // Five quotes on the way out, none on the way in.
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", 6), "\"\"\"\"\"Dr. Who\"\"\"\"\"");
  EXPECT_EQ(ids_tables::ids_of_int(game, "OBJECT", 6).symbol, "\"\"\"\"\"Dr. Who\"\"\"\"\"");
  EXPECT_EQ(ids_tables::every_ids_of_int(game, "OBJECT", 6)[0].symbol, "\"\"\"\"\"Dr. Who\"\"\"\"\"");
  // A lookup by symbol takes the name without quotes and returns it without quotes, unlike the
  // three lookups by number above.
  EXPECT_EQ(ids_tables::ids_of_sym(game, "OBJECT", "Dr. Who").symbol, "Dr. Who");

  // The formals of a trigger, as declared.
  ids reset = ids_tables::ids_of_sym(game, "TRIGGER", "Reset");
  EXPECT_EQ(reset.number, 16);
  EXPECT_EQ(reset.formals,
            (std::vector<formal_arg>{formal(arg_kind::I, "Value", "Boolean"), formal(arg_kind::O, "Object")}));

  // sym_of_int never fails: the number in decimal.
  Output_capture out;
  EXPECT_EQ(ids_tables::sym_of_int(game, "OBJECT", -42), "-42");
  // The same fallback covers a file that cannot be found at all, so a caller cannot tell from the
  // result whether the entry or the whole table was missing.
  EXPECT_EQ(ids_tables::sym_of_int(game, "MISSING", 3), "3");
  // Lookups in a file that cannot be loaded fail with the load's failure.
  EXPECT_EQ(failure_of([&] { ids_tables::ids_of_sym(game, "MISSING", "X"); }),
            "Failure(\"resource [MISSING.IDS] not found for 'get_ids_map'\")");
  EXPECT_EQ(failure_of([&] { ids_tables::every_ids_of_int(game, "MISSING", 1); }),
            "Failure(\"resource [MISSING.IDS] not found for 'get_ids_map'\")");
}

}  // namespace
}  // namespace kemlu
