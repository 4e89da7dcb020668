// The regular-expression syntax and its operations: one table of
// searches for the syntax and the matching rules, then replacement,
// splitting, quoting, literal texts and the shared expressions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/latin1.h"
#include "base/regexp.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using regexp::compile;

const std::nullopt_t U = std::nullopt;  // a group that took no part

// Escapes a text for comparison and output, so that NUL and bytes above 0x7F stay readable in a
// failure message.
std::string show(std::string_view s) { return escaped_quoted(s); }

// One row of the search table. Pattern and text are std::string, not const char*, because some
// rows hold NUL bytes, at which a C string would end.
struct Case {
  std::string pattern;
  std::string text;
  bool fold;
  // Expected: the start of the match (-1: no match), then group 0, 1, ...
  // (U for a group that took no part). Unlisted groups are not checked.
  int start;
  std::vector<std::optional<std::string>> groups;
  // Where the search begins. The text before it still counts as context: "^a" on "ba" from 1 finds
  // nothing, because the "b" before it is no newline.
  size_t pos = 0;
};

// Groups, alternation and back-references are written with a backslash, so bare "(", "|" and "{"
// are plain text. A group in a loop keeps what its last iteration took: "\\(a\\|b\\)*" on "abb"
// leaves "b" in group 1. A group that a later iteration skips keeps its older text:
// "\\(\\(a\\)\\|b\\)*" on "ab" ends with "b" in group 1 and "a" in group 2. Since an iteration
// must consume something, "\\(a*\\)+" fails on "b", while "\\(a*\\)*" matches the empty text there
// and leaves group 1 unset.
const Case cases[] = {
    // Ordinary characters, and PCRE syntax that is ordinary here.
    {"abc", "xxabcx", false, 2, {"abc"}},
    {"abc", "ABC", false, -1, {}},
    {"(a|b){2}", "ab(a|b){2}", false, 2, {"(a|b){2}"}},
    {"a+?", "aaa", false, 0, {"aaa"}},  // ? after + is optional, not lazy
    {"a{1,2}", "aa{1,2}", false, 1, {"a{1,2}"}},
    {"*a", "x*a", false, 1, {"*a"}},     // nothing to repeat: a star stands for itself
    {"a\\|*b", "x*b", false, 1, {"*b"}},
    {"\\.\\$\\*\\[\\q", "a.$*[q", false, 1, {".$*[q"}},
    {"a\\", "xa\\", false, 1, {"a\\"}},  // a final backslash stands for itself
    {"\\w\\d\\s", "wds", false, 0, {"wds"}},
    {"(?i)x", "(?i)x", false, 2, {"i)x"}},  // "?" makes the "(" optional
    // Any character but newline.
    {"a.c", "a\nc abc", false, 4, {"abc"}},
    {"a.*", "abc\ndef", false, 0, {"abc"}},
    // Sets.
    {"[a-c]+", "xxbcaz", false, 2, {"bca"}},
    {"[^a-c]+", "abxy\nc", false, 2, {"xy\n"}},
    {"[]a]+", "x]a]b", false, 1, {"]a]"}},
    {"[^]]+", "]]ab]", false, 2, {"ab"}},
    {"[a-]+", "xb-a-b", false, 2, {"-a-"}},
    {"[\\]+", "a\\\\b", false, 1, {"\\\\"}},
    {"[.*+?$^(]+", "ab.*+?$^(c", false, 2, {".*+?$^("}},
    {"[z-ax]", "azx", false, 2, {"x"}},  // a reversed range holds nothing
    {"[]-a]+", "Z]^a", false, 1, {"]^a"}},
    // Alternation: leftmost start first, then the first alternative.
    {"a\\|ab", "abc", false, 0, {"a"}},
    {"b\\|ab", "xab", false, 1, {"ab"}},
    {"x\\|", "abc", false, 0, {""}},
    {"\\(a\\|ab\\)c", "abc", false, 0, {"abc", "ab"}},
    {"\\(a\\|ab\\)\\(c\\|bcd\\)", "abcd", false, 0, {"abcd", "a", "bcd"}},
    // Greedy loops that give back what the rest needs.
    {"a*", "aaab", false, 0, {"aaa"}},
    {"a*ab", "aaab", false, 0, {"aaab"}},
    {"\\(a*\\)\\(a*\\)", "aaa", false, 0, {"aaa", "aaa", ""}},
    {"x?y", "xy", false, 0, {"xy"}},
    {"\\(a\\|b\\)*", "abb", false, 0, {"abb", "b"}},
    {"\\(\\(a\\)\\|b\\)*", "ab", false, 0, {"ab", "b", "a"}},
    // Lines.
    {"^b", "a\nb", false, 2, {"b"}},
    {"a$", "a\nb", false, 0, {"a"}},
    {"^$", "a\n\nb", false, 2, {""}},
    {"^", "a\n", false, 2, {""}, 1},  // after a final newline
    {"$", "ab", false, 2, {""}, 1},
    {"b^", "b\nb", false, -1, {}},
    {"^a", "ba", false, -1, {}, 1},  // the start of the search is no line start
    {"\r$", "a\r\nb", false, 1, {"\r"}},
    // Word boundaries: letters are A-Z, a-z and 0xC0-0xFF but 0xD7, 0xF7.
    {"\\bcat\\b", "concat cat", false, 7, {"cat"}},
    {"\\ba", "a", false, 0, {"a"}},
    {"\\b", "", false, -1, {}},
    {"\\b", "  ", false, -1, {}},
    {"\\bx", "\xe9x x", false, 3, {"x"}},
    {"\\bx", "\xd7x", false, 1, {"x"}},
    {"\\bx", "\xf7x", false, 1, {"x"}},
    {"\\bx", "\xffx x", false, 3, {"x"}},
    {"\\bx", "1x", false, 1, {"x"}},
    {"\\bx", "_x", false, 1, {"x"}},
    {"x\\b", "x\xc0 x", false, 3, {"x"}},
    {"\\bb", "ab b", false, 3, {"b"}, 1},  // the character before the start counts
    // Nested groups and groups that take no part.
    {"\\(\\(a\\)b\\)\\(c\\)?", "abd", false, 0, {"ab", "ab", "a", U}},
    {"\\(a\\)\\|\\(b\\)", "b", false, 0, {"b", U, "b"}},
    {"\\(\\)", "x", false, 0, {"", ""}},
    // Back-references.
    {"\\(a+\\)b\\1", "aaba", false, 1, {"aba", "a"}},
    {"\\([a-z]+\\) \\1", "the the", false, 0, {"the the", "the"}},
    {"\\(a\\)\\|b\\1", "b", false, -1, {}},  // to a group that took no part
    {"a\\2\\|a", "a", false, 0, {"a"}},      // to a group the pattern lacks
    {"\\(a\\)\\1", "aA", true, -1, {}},      // the captured bytes exactly, even folding
    {"\\(a\\)\\1", "Aa", true, -1, {}},
    {"\\(a\\)\\1", "AA", true, 0, {"AA", "A"}},
    // Case folding over ISO-8859-1.
    {"abc", "xAbC", true, 1, {"AbC"}},
    {"ABC", "xabc", true, 1, {"abc"}},
    {"\xe9t\xe9", "\xc9T\xc9", true, 0, {"\xc9T\xc9"}},
    {"\xc0\xde", "\xe0\xfe", true, 0, {"\xe0\xfe"}},
    {"\xd7", "\xf7", true, -1, {}},
    {"\xf7", "\xd7", true, -1, {}},
    {"\xdf", "\xff", true, -1, {}},
    {"\xff", "\xdf", true, -1, {}},
    {"\xe9", "\xc9", false, -1, {}},
    {"[a-c]+", "xABCd", true, 1, {"ABC"}},
    {"[A-C]+", "xabcd", true, 1, {"abc"}},
    {"[^a]", "Ab", true, 1, {"b"}},
    {"[\xc0-\xc2]", "x\xe1", true, 1, {"\xe1"}},
    {"[^\xe0]+", "\xc0\xe0z", true, 2, {"z"}},
    {"[\xd7]", "\xf7\xd7", true, 1, {"\xd7"}},
    {"\\bx\\(y\\)", "a XY xY", true, 2, {"XY", "Y"}},
    {"[a-z]\\|\xc9", "1\xe9", true, 1, {"\xe9"}},
    // NUL and bytes 0x80-0xFF are ordinary characters.
    {"a\0b"s, "x\0a\0b"s, false, 2, {"a\0b"s}},
    {"[\0]"s, "x\0a\0b"s, false, 3, {"\0"s}, 2},
    {"[^\0]\0"s, "\0\xff\0"s, true, 1, {"\xff\0"s}},
    {"[\x80-\xff]+", "ab\x80\xff\0"s, false, 2, {"\x80\xff"}},
    {"...", "\0\xff\x80"s, false, 0, {"\0\xff\x80"s}},
    {"[^a]", "\0"s, false, 0, {"\0"s}},
    {"\\(\xff+\\)\0\\1"s, "\xff\xff\0\xff\xff"s, true, 0, {"\xff\xff\0\xff\xff"s, "\xff\xff"}},
    // Loops over what can match the empty text: an iteration must consume.
    {"\\(a*\\)*", "b", false, 0, {"", U}},
    {"\\(a*\\|b\\)*", "b", false, 0, {"b", "b"}},
    {"\\(a*\\|b\\)*c", "aabac", false, 0, {"aabac", "a"}},
    {"\\(a?\\)*b", "aab", false, 0, {"aab", "a"}},
    {"\\(a*\\)+", "xaay", false, 1, {"aa", "aa"}},
    {"\\(a*\\)+", "b", false, -1, {}},
    {"\\(^\\)*a", "a", false, 0, {"a", U}},
    {"a**", "aaa", false, 0, {"aaa"}},
    {"\\(\\(a\\)\\|\\)*\\2", "aa", false, 0, {"aa", "a", "a"}},
    {"\\(x\\|\\)*y", "xxy", false, 0, {"xxy", "x"}},
    // The search position.
    {"a", "aXa", false, 2, {"a"}, 1},
    {"", "abc", false, 3, {""}, 3},
};

// Compares a match with its row. The row must expect a match: a start of -1 would turn into a huge
// size_t in the cast.
void expect_groups(const Case& c, const regexp::Match& m) {
  EXPECT_EQ(m.start(), static_cast<size_t>(c.start));
  for (size_t g = 0; g < c.groups.size(); ++g) {
    int n = static_cast<int>(g);
    if (!c.groups[g]) {
      EXPECT_FALSE(m.matched(n)) << "group " << g;
      // Asking for the text of a group that took no part throws instead of giving an empty string,
      // which would look like a group that matched the empty text.
      EXPECT_THROW(m.group(n), Not_found);
    } else {
      // ASSERT returns from this helper alone, which protects the group call below; the calling
      // test goes on. It also requires the helper to return void.
      ASSERT_TRUE(m.matched(n)) << "group " << g;
      EXPECT_EQ(show(m.group(n)), show(*c.groups[g])) << "group " << g;
    }
  }
}

TEST(Regexp, SearchTable) {
  for (const auto& c : cases) {
    SCOPED_TRACE("pattern " + show(c.pattern) + " on " + show(c.text) + (c.fold ? " folding" : ""));
    auto re = compile(c.pattern, c.fold);
    auto m = regexp::find_forward(re, c.text, c.pos);
    // A row without a match checks both forms of the search: find_forward gives an empty optional,
    // search_forward throws Not_found.
    if (c.start < 0) {
      // The streamed m->start() is evaluated just when the check fails, that is, when m does hold
      // a match.
      EXPECT_FALSE(m.has_value()) << "matched at " << m->start();
      EXPECT_THROW(regexp::search_forward(re, c.text, c.pos), Not_found);
      continue;
    }
    ASSERT_TRUE(m.has_value());
    expect_groups(c, *m);
    // A match at the search position is also the anchored match there
    // (which runs on another path of the engine); else there is none.
    auto anchored = regexp::match_at(re, c.text, c.pos);
    // For example, "a" on "aXa" from 1 is found at 2, so the anchored match at 1 must fail.
    if (static_cast<size_t>(c.start) == c.pos) {
      ASSERT_TRUE(anchored.has_value());
      expect_groups(c, *anchored);
    } else {
      EXPECT_FALSE(anchored.has_value());
    }
  }
}

// A "]" directly after "[" or "[^" is a member of the set, so "[]" and "[^]" are still open at the
// end. In "\\([a" the group is unclosed too, but the set is reached first.
TEST(Regexp, CompileErrorsCarryTheirTexts) {
  const std::pair<const char*, const char*> errors[] = {
      {"[abc", "[ class not closed by ]"},
      {"[", "[ class not closed by ]"},
      {"[]", "[ class not closed by ]"},
      {"[^]", "[ class not closed by ]"},
      {"x[a-", "[ class not closed by ]"},
      {"a\\)", "spurious \\) in regular expression"},
      {"\\(a\\)\\)b", "spurious \\) in regular expression"},
      {"\\(a", "\\( group not closed by \\)"},
      {"\\(a\\|b", "\\( group not closed by \\)"},
      {"\\(\\(a\\)", "\\( group not closed by \\)"},
      {"\\([a", "[ class not closed by ]"},  // the first fault met wins
  };
  for (auto [pattern, text] : errors) {
    // The texts must be the same with and without folding.
    for (bool fold : {false, true}) {
      SCOPED_TRACE(pattern);
      try {
        compile(pattern, fold);
        // Unlike FAIL, ADD_FAILURE does not return from the test, so the remaining patterns are
        // still tried.
        ADD_FAILURE() << "compiled";
      } catch (const Failure& e) {
        EXPECT_EQ(e.message(), text);
      }
    }
  }
}

TEST(Regexp, AtMost64LoopsOverNullableExpressions) {
  std::string ok, too_many;
  // The outer star repeats "\\(a*\\)", which can match nothing, so one copy counts once against
  // the limit. The inner "a*" does not count, because "a" consumes.
  for (int i = 0; i < 64; ++i) ok += "\\(a*\\)*";
  // "b?" can be empty and is starred, which makes this the 65th such loop.
  too_many = ok + "b?*";
  auto re = compile(ok + "c");
  // The first loop takes both a's, and the other 63 must then settle for no iteration.
  EXPECT_EQ(regexp::search_forward(re, "aac").group(0), "aac");
  try {
    compile(too_many);
    ADD_FAILURE() << "compiled";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "too many r* or r+ where r is nullable");
  }
  // Loops over expressions that always consume do not count.
  std::string many;
  // That makes 300 loops over "a", "\\(b\\)" and "c", well above 64. The final "?" makes "c+"
  // optional and is not a loop.
  for (int i = 0; i < 100; ++i) many += "a*\\(b\\)*c+?";
  EXPECT_NO_THROW(compile(many));
}

TEST(Regexp, OnlyTheFirst32GroupsAreNumbered) {
  std::string p, text;
  for (int i = 0; i < 40; ++i) {
    // The letters start again after "z", so the group with index 31 holds the letter 31 % 26 = 5,
    // which is "f". The groups beyond 32 still match their letters but get no number.
    p += "\\(" + std::string(1, static_cast<char>('a' + i % 26)) + "\\)";
    text += static_cast<char>('a' + i % 26);
  }
  // The back-reference repeats the ninth group, index 8, which is "i"; hence the "i" appended to
  // the text below.
  auto re = compile(p + "\\9");
  EXPECT_EQ(re.group_count(), 32);
  text += "i";
  auto m = regexp::search_forward(re, text);
  EXPECT_EQ(m.group(0), text);
  EXPECT_EQ(m.group(32), "f");
  EXPECT_EQ(m.group_start(32), 31u);
  // A number out of range, above or below, behaves like a group that took no part.
  EXPECT_THROW(m.group(33), Not_found);
  EXPECT_THROW(m.group(-1), Not_found);
}

TEST(Regexp, MatchAtAPosition) {
  auto re = compile("b+", true);
  // match_at does not move forward: there is no "b" at 0, although one follows at 1.
  EXPECT_FALSE(regexp::match_at(re, "abB", 0));
  auto m = regexp::match_at(re, "abB", 1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->group(0), "bB");
  EXPECT_FALSE(regexp::match_at(compile("\\(x\\)*y"), "xxz", 0));
  // The length of the text is itself a valid position, where the empty pattern matches. One past
  // it, as in the checks at the end with 3 on "ab", is refused.
  EXPECT_TRUE(regexp::match_at(compile(""), "abc", 3));
  EXPECT_TRUE(regexp::match_at(regexp::compile_literal("a.c"), "xa.c", 1));
  EXPECT_THROW(regexp::match_at(re, "ab", 3), Invalid_argument);
  EXPECT_THROW(regexp::search_forward(re, "ab", 3), Invalid_argument);
}

// An empty match may directly follow a non-empty one. For "x*" on "xab", "x" is replaced at 0,
// then the empty text at 1, "a" is copied, the empty text is replaced at 2, "b" is copied, and the
// empty text at the end is replaced, which gives "--a-b-".
TEST(Regexp, ReplaceAllAdvancesOneCharacterAfterAnEmptyMatch) {
  const struct {
    const char *pattern, *templ, *text, *expected;
    bool fold;
  } rows[] = {
      {"x*", "-", "abc", "-a-b-c-", false},
      {"x*", "-", "xab", "--a-b-", false},
      {"x*", "-", "", "-", false},
      {"b*", "<\\0>", "abbc", "<>a<bb><>c<>", false},
      {"^", "> ", "a\nb\n", "> a\n> b\n> ", false},
      {"$", ";", "a\nb", "a;\nb;", false},
      {"\\b", "|", "ab cd", "|ab| |cd|", false},
      {"o", "0", "fOo bOO", "f00 b00", true},
      {"o", "0", "fOo bOO", "fO0 bOO", false},
      {"\\([a-z]+\\)=\\([0-9]+\\)", "\\2=\\1", "a=1, bc=23", "1=a, 23=bc", false},
      {"a", "\\\\\\n\\q", "bab", "b\\\\n\\qb", false},  // \\ is one backslash; others keep both
      {"q", "\\", "abc", "abc", false},  // a bad template is harmless until something matches
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.pattern) + " -> " + r.templ + " on " + show(r.text));
    EXPECT_EQ(show(regexp::replace_all(compile(r.pattern, r.fold), r.templ, r.text)), show(r.expected));
  }
}

TEST(Regexp, ReplaceFirstAndTemplateErrors) {
  // Just one of the two groups takes part in a match. The first match in "cbab" is the "b" at 1,
  // so group 2 is set and group 1 is not.
  auto re = compile("\\(a\\)\\|\\(b\\)");
  EXPECT_EQ(regexp::replace_first(re, "[\\2]", "cbab"), "c[b]ab");
  // Without a match the text comes back unchanged, and the template's reference to group 2 raises
  // nothing.
  EXPECT_EQ(regexp::replace_first(re, "[\\2]", "xyz"), "xyz");
  auto m = regexp::search_forward(re, "cbab");
  EXPECT_EQ(regexp::expand(m, "\\0\\2\\\\"), "bb\\");
  const std::pair<const char*, const char*> bad[] = {
      {"\\1", "Str.replace: reference to unmatched group"},  // group 1 took no part
      {"\\3", "Str.replace: reference to unmatched group"},  // no group 3 at all
      {"x\\", "Str.replace: illegal backslash sequence"},
      {"\\1\\", "Str.replace: reference to unmatched group"},  // the first fault met wins
  };
  for (auto [templ, text] : bad) {
    SCOPED_TRACE(templ);
    // The three functions that expand a template must fail with the same text. In "\\1\\" the
    // unmatched reference stands before the stray backslash, so it is the fault reported.
    for (int which = 0; which < 3; ++which) {
      try {
        if (which == 0) regexp::replace_first(re, templ, "cbab");
        if (which == 1) regexp::replace_all(re, templ, "cbab");
        if (which == 2) regexp::expand(m, templ);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& e) {
        EXPECT_EQ(e.message(), text);
      }
    }
  }
}

TEST(Regexp, SubstituteAllComputesEachReplacement) {
  int n = 0;
  // The counter shows that the function runs once for a match and from left to right: "1" gets
  // number 1 and "22" gets number 2.
  auto out = regexp::substitute_all(
      compile("[0-9]+"), [&](const regexp::Match& m) { return std::to_string(++n) + ":" + m.group(0); }, "a1b22c");
  EXPECT_EQ(out, "a1:1b2:22c");
}

// An empty piece is kept between two delimiters but not at either end: "a,,b," gives "a", "", "b".
// Where the pattern matches the empty text, the split falls between characters and adds no empty
// pieces, so "x*" cuts "abc" into single letters.
TEST(Regexp, Split) {
  const struct {
    const char *pattern, *text;
    std::vector<std::string> pieces;
  } rows[] = {
      {"[ \t]+", "  a b\t\tc  ", {"a", "b", "c"}},
      {",", "a,,b,", {"a", "", "b"}},
      {",", ",a", {"a"}},
      {",", ",", {}},
      {",", "", {}},
      {",", "abc", {"abc"}},
      {"x*", "abc", {"a", "b", "c"}},
      {"x*", "", {}},
      {"b*", "abbc", {"a", "c"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.pattern) + " on " + show(r.text));
    EXPECT_EQ(regexp::split(compile(r.pattern), r.text), r.pieces);
  }
}

TEST(Regexp, SharedExpressionsSplitLinesAndWords) {
  using V = std::vector<std::string>;
  // A run of CR and LF in either order counts as one break, so blank lines disappear. The tab is
  // no line end and stays in "\tc".
  EXPECT_EQ(regexp::split_lines("\r\na b\r\n\r\n\tc\n\rd"), (V{"a b", "\tc", "d"}));
  EXPECT_EQ(regexp::split_lines(""), V{});
  EXPECT_EQ(regexp::split_words(" 2DA\tV1.0  x "), (V{"2DA", "V1.0", "x"}));
  EXPECT_EQ(regexp::search_forward(regexp::line_end(), "ab\rc").start(), 2u);
  // line_end matches a single character, so of a CR LF pair it takes just the CR.
  EXPECT_EQ(regexp::search_forward(regexp::line_end(), "ab\r\nc").group(0), "\r");
  // NUL and 0xE9 are not blanks, so the word runs on through them to the space before "d". The s
  // suffix keeps the text from ending at the NUL.
  std::string blanks_then_word = " \t\r\nab\xe9\0c d"s;
  EXPECT_EQ(regexp::search_forward(regexp::non_blanks(), blanks_then_word).group(0), "ab\xe9\0c"s);
  EXPECT_THROW(regexp::search_forward(regexp::non_blanks(), " \t\n"), Not_found);
}

TEST(Regexp, QuoteMakesEveryByteLiteral) {
  // Parentheses, "|" and "{" are left bare because they are ordinary characters here; a backslash
  // before a parenthesis or "|" would turn it into an operator.
  EXPECT_EQ(regexp::quote("a.b*c+d?e[f]g^h$i\\j(k)|{"), "a\\.b\\*c\\+d\\?e\\[f\\]g\\^h\\$i\\\\j(k)|{");
  std::string all;
  // The counter is an int because a char cannot reach 256, and the loop would not end.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string text = "x" + all + all;
  for (bool fold : {false, true}) {
    // The "x" in front puts the match at 1. The two copies of the 256 bytes then reach to the end
    // of the text, at 513.
    auto m = regexp::search_forward(compile(regexp::quote(all + all), fold), text);
    EXPECT_EQ(m.start(), 1u);
    EXPECT_EQ(m.end(), text.size());
  }
}

TEST(Regexp, LiteralTexts) {
  auto exact = regexp::compile_literal("a.c");
  EXPECT_TRUE(exact.is_literal());
  // The dot of a literal text stands for itself, so "abc" does not match "a.c".
  EXPECT_FALSE(regexp::find_forward(exact, "abc"));
  EXPECT_EQ(regexp::search_forward(exact, "abca.c").start(), 3u);
  // As a pattern, "\\(" would be an unclosed group. The template is still expanded for a literal,
  // so "\\0" inserts the text found.
  EXPECT_EQ(regexp::replace_all(regexp::compile_literal("\\("), "[\\0]", "a\\(b\\("), "a[\\(]b[\\(]");
  // The string is split because a hex escape takes in all the hex digits that follow it, and "c"
  // is one. The text searched below is split for the same reason.
  auto folded = regexp::compile_literal("\xc9" "cOLE", true);
  EXPECT_EQ(regexp::search_forward(folded, "l'\xe9" "COle").start(), 2u);
  EXPECT_FALSE(regexp::find_forward(regexp::compile_literal("\xdf", true), "\xff"));
  EXPECT_EQ(regexp::search_forward(regexp::compile_literal(""), "ab", 1).start(), 1u);
  // Long texts that no compiled pattern could hold, as literal text and as
  // a pattern of ordinary characters.
  std::string big(200000, 'a');
  big += "b";
  // The text has 200010 a's before its "b", and the pattern needs exactly 200000 before its own. A
  // match can therefore start at 10 and nowhere earlier.
  std::string hay = std::string(10, 'a') + big + "x";
  // In upper case the text differs from the literal at each letter, so just a folding search can
  // find it.
  std::string upper_hay = uppercase(hay);
  EXPECT_EQ(regexp::search_forward(regexp::compile_literal(big, true), upper_hay).start(), 10u);
  EXPECT_EQ(regexp::search_forward(compile(big), hay).start(), 10u);
  EXPECT_EQ(regexp::split(regexp::compile_literal("::"), "a::b::::c"), (std::vector<std::string>{"a", "b", "", "c"}));
}

// Equal pattern text is not enough to share a program: the fold flag and the literal or pattern
// kind must agree too, as the two NE checks show.
TEST(Regexp, CacheHandsBackTheSameProgram) {
  auto a = compile("x\\(y\\)*", true);
  auto b = compile("x\\(y\\)*", true);
  auto c = compile("x\\(y\\)*", false);
  auto d = regexp::compile_literal("x\\(y\\)*", true);
  EXPECT_EQ(&a.program(), &b.program());
  EXPECT_NE(&a.program(), &c.program());
  EXPECT_NE(&a.program(), &d.program());
  EXPECT_TRUE(a.folds_case());
  EXPECT_EQ(a.text(), "x\\(y\\)*");
  // Emptying the cache leaves the handles working.
  size_t limit = regexp::state.cache_limit;
  // With room for one program, the five compiles below crowd out the earlier ones. The limit is
  // global, so it is put back afterwards for later tests.
  regexp::state.cache_limit = 1;
  for (int i = 0; i < 5; ++i) compile("p" + std::to_string(i));
  regexp::state.cache_limit = limit;
  // The handle made before still works. Its loop runs twice, over "y" and "Y", and group 1 keeps
  // the second.
  EXPECT_EQ(regexp::search_forward(a, "XyY").group(1), "Y");
}

TEST(Regexp, LongBacktrackingLoopsDoNotRunOutOfStack) {
  // Every iteration leaves a way back; the engine's default stack holds
  // far fewer than this.
  std::string text = std::string(300000, 'a') + "c";
  // The loop runs 300000 times before "c" ends it, and group 1 holds the last "a".
  auto m = regexp::search_forward(compile("\\(a\\|b\\)*c"), text);
  EXPECT_EQ(m.end(), text.size());
  EXPECT_EQ(m.group(1), "a");
  // The same length again with a loop body that can match nothing, which also needs the rule that
  // an iteration must consume.
  auto n = regexp::search_forward(compile("\\(a?\\)*c"), text);
  EXPECT_EQ(n.end(), text.size());
}

TEST(Regexp, NestingDeeperThanTheLimitIsRefused) {
  std::string p;
  // The groups are left open on purpose: the depth must be refused before the missing ends are
  // noticed, as the message shows.
  for (int i = 0; i < 100000; ++i) p += "\\(";
  try {
    compile(p);
    ADD_FAILURE() << "compiled";
  } catch (const Failure& e) {
    EXPECT_EQ(e.message(), "regular expression too complex");
  }
  // Stacked postfix operators nest as well, since a "?" applies to the whole expression before it.
  EXPECT_THROW(compile("a" + std::string(100000, '?')), Failure);
  std::string ok;
  // A hundred levels are still accepted. Groups are numbered by their opening, so group 32 is the
  // 32nd from the outside, and like the others it encloses the single "a".
  for (int i = 0; i < 100; ++i) ok += "\\(";
  ok += "a";
  for (int i = 0; i < 100; ++i) ok += "\\)";
  EXPECT_EQ(regexp::search_forward(compile(ok), "ba").group(32), "a");
}

}  // namespace
}  // namespace kemlu
