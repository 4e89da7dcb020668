// The program's regular expressions: one syntax used by every script,
// table and file-name pattern ("\(" "\)" group, "\|" alternation, "\b"
// word boundary over the ISO-8859-1 letters, ^ and $ at line ends,
// case folding by the ISO-8859-1 rule). This unit owns the syntax, its
// translation to the matching engine underneath, the cache of compiled
// patterns, replacement templates, splitting and quoting, and the shared
// line and word expressions. Callers never see the engine underneath:
// no types, flags or messages of it leave this unit.
//
// Matching backtracks: the leftmost start wins, then the first
// alternative, and loops are greedy. Texts are bytes; NUL and bytes
// 0x80-0xFF are ordinary characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kemlu::regexp {

struct Program;  // the compiled form; private to this unit

/// A compiled regular expression. Copies share one compiled program;
/// compiling the same text twice usually hands back the cached one.
class Regexp {
 public:
  explicit Regexp(std::shared_ptr<const Program> program) : program_(std::move(program)) {}
  /// The text it was compiled from (a pattern, or the literal text).
  const std::string& text() const;
  bool folds_case() const;
  bool is_literal() const;
  /// The numbered groups of the expression (at most 32).
  int group_count() const;
  const Program& program() const { return *program_; }

 private:
  std::shared_ptr<const Program> program_;
};

/// Compiles a pattern of the program's syntax. Failures carry exactly
/// one of "[ class not closed by ]", "spurious \) in regular expression",
/// "\( group not closed by \)" and "too many r* or r+ where r is
/// nullable".
Regexp compile(std::string_view pattern, bool fold_case = false);
/// An expression matching the text itself (no character is special).
Regexp compile_literal(std::string_view text, bool fold_case = false);

/// Where one match and its groups lie in the searched text. The match
/// refers to that text: keep the text alive while the match is used.
/// Texts of 4 GB or more are refused (Invalid_argument).
class Match {
 public:
  /// A match of [start, end) in subject whose expression has the given
  /// number of groups (at most 32), with a start and an end offset per
  /// group (SIZE_MAX for a group that took no part); no offsets: none did.
  Match(std::string_view subject, size_t start, size_t end, int groups, const size_t* offsets);
  size_t start() const { return start_; }
  size_t end() const { return end_; }
  std::string_view subject() const { return subject_; }
  /// The numbered groups of the expression (group 0 not counted).
  int group_count() const { return groups_; }
  /// Whether group n (0 = the whole match) took part in the match.
  bool matched(int n) const;
  /// The text of group n; Not_found when the group took no part or the
  /// expression has no such group.
  std::string group(int n) const;
  std::string_view group_view(int n) const;
  size_t group_start(int n) const;
  size_t group_end(int n) const;

 private:
  static constexpr uint32_t unset = UINT32_MAX;
  std::string_view subject_;
  size_t start_, end_;
  int groups_;
  // Start and end of each numbered group (unset when unmatched); only the
  // first 2 * groups_ are meaningful. Texts are far below 4 GB.
  uint32_t spans_[2 * 32];
};

/// The leftmost match starting at or after pos; Not_found when there is
/// none. pos may be the length of the text (an empty match at the end);
/// beyond it is Invalid_argument("Str.search_forward").
Match search_forward(const Regexp& re, std::string_view text, size_t pos = 0);
/// The same search, with no match as an empty result.
std::optional<Match> find_forward(const Regexp& re, std::string_view text, size_t pos = 0);
/// The match that starts exactly at pos, if any (Invalid_argument
/// "Str.string_match" beyond the end).
std::optional<Match> match_at(const Regexp& re, std::string_view text, size_t pos = 0);
// A match points into its text: searching a temporary string would leave
// it pointing at freed memory.
Match search_forward(const Regexp&, std::string&&, size_t = 0) = delete;
std::optional<Match> find_forward(const Regexp&, std::string&&, size_t = 0) = delete;
std::optional<Match> match_at(const Regexp&, std::string&&, size_t = 0) = delete;
inline Match search_forward(const Regexp& re, const char* text, size_t pos = 0) {
  return search_forward(re, std::string_view(text), pos);
}
inline std::optional<Match> find_forward(const Regexp& re, const char* text, size_t pos = 0) {
  return find_forward(re, std::string_view(text), pos);
}
inline std::optional<Match> match_at(const Regexp& re, const char* text, size_t pos = 0) {
  return match_at(re, std::string_view(text), pos);
}

/// Expands a replacement template for a match: \0 to \9 insert that
/// group, \\ a backslash, a backslash before any other character keeps
/// both. Failure("Str.replace: reference to unmatched group") for a group
/// that took no part or does not exist, Failure("Str.replace: illegal
/// backslash sequence") for a backslash ending the template.
std::string expand(const Match& m, std::string_view templ);

/// The text with its first match replaced by the expanded template (the
/// text unchanged when nothing matches).
std::string replace_first(const Regexp& re, std::string_view templ, std::string_view text);
/// Every match replaced, scanning from the start; matches never overlap
/// and after an empty match the next search starts one character on.
std::string replace_all(const Regexp& re, std::string_view templ, std::string_view text);
/// As replace_all, with each replacement computed from its match.
std::string substitute_all(const Regexp& re, const std::function<std::string(const Match&)>& replacement,
                           std::string_view text);

/// The pieces between the matches. A match at the very start and the
/// text after a match at the very end give no piece; an empty text gives
/// none; empty matches only split where they make progress.
std::vector<std::string> split(const Regexp& re, std::string_view text);

/// The pattern that matches text literally: a backslash before each of
/// $ ^ . * + ? [ ] and backslash.
std::string quote(std::string_view text);

/// The expressions shared by the units, compiled at start-up.
const Regexp& line_end();     ///< "[\r\n]": one line-end character
const Regexp& line_breaks();  ///< "[\r\n]+": what separates lines
const Regexp& blanks();       ///< "[ \t]+": what separates words
const Regexp& non_blanks();   ///< "[^ \t\n\r]+": a run of non-blank characters

/// The lines of a text (pieces between runs of CR and LF, none empty).
std::vector<std::string> split_lines(std::string_view text);
/// The words of a line (pieces between runs of blanks and tabs, none empty).
std::vector<std::string> split_words(std::string_view text);

/// Run-wide state of the unit: the cache of compiled patterns, keyed by
/// the kind (pattern or literal), the folding and the text, and the
/// shared expressions.
struct State {
  std::unordered_map<std::string, std::shared_ptr<const Program>> cache;
  size_t cache_limit = 4096;  ///< the cache is emptied when it would grow past this
  Regexp line_end, line_breaks, blanks, non_blanks;
  State();
};
extern State state;

}  // namespace kemlu::regexp
