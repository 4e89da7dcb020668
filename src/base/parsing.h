// What every lexer and parser of the program shares: the lexer buffer,
// the stack of parse positions that all lexers keep up to date, the one
// positioned error report with Parse_error, integer literals, and
// parse_file, the entry point that parses a file on disk, an in-memory
// file or a given text with any grammar.
//
// Parses nest: a semantic action may start another parse, with any
// grammar, while its own runs. Each parse owns its parser object (see
// "Grammars" in HACKING.md); the only shared state is the position stack
// below, on which the innermost text being read is on top.
//
// Owns: positions, reports, the report switch, parse_file, the integer
// literal readers, the comments and line ends several lexers skip alike.
// Does not: hold any grammar or lexer of its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/error.h"

namespace kemlu {

/// The text a lexer reads, with its current lexeme (the text of the last
/// token or blank run matched), which reports show as "Near Text". Made
/// only through the lex_init functions or Lexbuf::of_string, so that the
/// position stack can keep the buffer alive.
class Lexbuf : public std::enable_shared_from_this<Lexbuf> {
 public:
  static std::shared_ptr<Lexbuf> of_string(std::string text);

  const std::string& text() const { return text_; }
  /// The offset of the next character to read.
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  /// The byte k places after the next one (0..255), or -1 past the end.
  int peek(size_t k = 0) const {
    return pos_ + k < text_.size() ? static_cast<unsigned char>(text_[pos_ + k]) : -1;
  }
  /// Starts a new lexeme at the next character.
  void begin_lexeme() { start_ = pos_; }
  /// The offset of the current lexeme's first character.
  size_t lexeme_start() const { return start_; }
  /// Moves n characters on (never past the end); the lexeme grows with it.
  void advance(size_t n = 1) { pos_ = pos_ + n < text_.size() ? pos_ + n : text_.size(); }
  /// The current lexeme: from its beginning to the next character.
  std::string_view lexeme() const { return std::string_view(text_).substr(start_, pos_ - start_); }

 private:
  explicit Lexbuf(std::string text) : text_(std::move(text)) {}
  std::string text_;
  size_t start_ = 0;
  size_t pos_ = 0;
};

/// Where the lexer is in one text being read; the stack of them gives
/// every report its file, line and columns, also inside nested parses.
struct parse_position {
  int line = 1;   ///< 1 for the first line
  int col = 0;    ///< 0 at the start of a text, 1 after each newline
  int delta = 0;  ///< characters counted on this line since it began (or since the position was made)
  std::string file;                    ///< the name shown in reports
  std::shared_ptr<Lexbuf> lexer_buffer;  ///< its current lexeme is the report's "Near Text"
  bool internal = false;  ///< a piece of another text: reports say WARNING, not ERROR
};

/// The input of a parse: a file name (the in-memory file table first, then
/// the disk) or a named text.
struct parse_source {
  enum Kind { File = 0, Text = 1 };
  Kind kind = File;
  std::string name;
  std::string contents;  ///< Text only

  static parse_source file(std::string name) { return {File, std::move(name), {}}; }
  static parse_source text(std::string name, std::string contents) {
    return {Text, std::move(name), std::move(contents)};
  }
};

}  // namespace kemlu

namespace kemlu::parsing {

/// Run-wide state of the parse driver.
struct State {
  /// The texts being lexed, innermost last. A deque, so that references
  /// from the_context() stay valid while inner texts are pushed.
  std::deque<parse_position> context_stack;
  /// Reports are printed only while set; parse_file sets it.
  bool print_errors_flag = true;
  /// parse_file calls now running (nested ones inside semantic actions).
  int parse_file_depth = 0;
};
extern State state;

// ---------------------------------------------------------------------------
// Positions. Lexers pass every character they read through str_adj (or
// newline and tab for line ends and tabs); nothing else moves a position.

/// Pushes {line 1, col 0, delta 0, file, lexbuf, not internal}.
void push_context(std::string file, std::shared_ptr<Lexbuf> lexbuf);
/// Drops the innermost position; with none it prints "ERROR: no current
/// parsing context to pop!\n" and does nothing else.
void pop_context();
/// The innermost position; with none it prints "ERROR: no current parsing
/// context\n" and fails with "no current parsing context".
parse_position& the_context();

/// Drops, when it ends, every position pushed since it was made: a text
/// read inside another leaves the stack as it found it, also when its
/// parse fails part-way.
class Position_scope {
 public:
  Position_scope() : depth_(state.context_stack.size()) {}
  ~Position_scope() {
    while (state.context_stack.size() > depth_) state.context_stack.pop_back();
  }
  Position_scope(const Position_scope&) = delete;
  Position_scope& operator=(const Position_scope&) = delete;

 private:
  size_t depth_;
};

/// Line + 1, col 1, delta 0 in the innermost position.
void newline();
/// col to the next multiple of 8 above it; delta unchanged.
void tab();
/// Records lexbuf in the innermost position and walks its current lexeme:
/// each "\n" is a newline, every other character adds 1 to col and delta.
void str_adj(Lexbuf& lexbuf);
/// At the start of a lexeme, skips the layout that the C-like script
/// languages share, keeping the position: a tab, a line feed, a "//"
/// comment with its line feed, or a "/* */" comment with the ones nested
/// in it (without its end: the lexer error "unterminated comment"). False,
/// having read nothing, where none of these begins.
bool skip_layout(Lexbuf& lexbuf);

/// Where a token or a grammar symbol lies: begin is (line, column) of its
/// first character, end the position just after its last one. Bison
/// computes the locations of grammar symbols from those of their tokens.
/// offset is the same place as a byte offset into the text read, for the
/// tools that rewrite a source where a symbol stands; within one text it
/// follows from line and column, so equality compares those two.
struct Point {
  int line = 1;
  int col = 0;
  size_t offset = 0;
  bool operator==(const Point& o) const { return line == o.line && col == o.col; }
};
struct Location {
  Point begin, end;
  bool operator==(const Location&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Location& loc);

/// The bytes [begin, end) of the text read; empty where a symbol has none
/// (an optional part left out).
struct Span {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return end <= begin; }
};
inline Span span_of(const Location& loc) { return {loc.begin.offset, loc.end.offset}; }

/// What a lexer calls for each token it hands to the parser: str_adj over
/// the current lexeme, and the token's location (its offsets are those of
/// the lexeme).
Location accept_token(Lexbuf& lexbuf);

/// A buffer over everything the channel still holds (the channel is read
/// to its end here), pushed as file.
std::shared_ptr<Lexbuf> lex_init(std::string file, std::FILE* channel);
/// A buffer over text, pushed as file.
std::shared_ptr<Lexbuf> lex_init_from_string(std::string file, std::string text);
/// A buffer over text that is a piece of the text being read: pushes
/// {line = the current line, col = current col - current delta, delta 0,
/// file, the new buffer, internal}.
std::shared_ptr<Lexbuf> lex_init_from_internal_string(std::string file, std::string text);

// ---------------------------------------------------------------------------
// Reports.

/// Prints (while print_errors_flag is set) "\n[%s] %s %s at line %d column
/// %d-%d\nNear Text: %s\n\t%s\n" for the innermost position (file, kind,
/// WARNING or ERROR, line, col - delta, col - 1, the lexeme, message). The
/// parse goes on: this is the report of a problem it recovers from.
void report(std::string_view kind, std::string_view message);
/// report(kind, message), then fails with Parse_error.
[[noreturn]] void input_error(std::string_view kind, std::string_view message);
/// input_error "LEXER" message.
[[noreturn]] void lex_error(std::string_view message);
/// input_error "PARSE" message; every grammar's error function calls it
/// with "syntax error".
[[noreturn]] void parse_error(std::string_view message);

// ---------------------------------------------------------------------------
// Integer literals.

// An integer literal is an optional "-" (no "+"), then decimal digits, or
// "0x"/"0X", "0o"/"0O" or "0b"/"0B" and digits of that base; after the
// first digit "_" may appear anywhere and is ignored; nothing else.
// Prefixed forms give the bits as written, so they may reach past the
// largest signed value and come out negative (0xFFFFFFFF is -1 in 32
// bits).

/// A literal read as a script value (32 bits): decimal magnitudes up to
/// 2147483648 (which reads as -2147483648), prefixed ones up to 32 bits.
/// Empty when the text is no literal or out of that range.
std::optional<std::int32_t> read_int32(std::string_view text);
/// A literal read as a platform integer (64 bits): decimal values from
/// -2^63 to 2^63 - 1, prefixed ones up to 64 bits. Empty otherwise.
std::optional<long long> read_int(std::string_view text);
/// read_int(text), or parse_error("Not An Integer") when it is empty.
long long my_int_of_string(std::string_view text);

// ---------------------------------------------------------------------------
// Running a grammar.

/// Runs one Bison parser object (see "Grammars" in HACKING.md). Syntax
/// and lexer errors arrive as Parse_error from the grammar's error
/// function and the lexer; a parse that gives up otherwise (YYABORT) is a
/// Parse_error too.
template <class Parser>
void run(Parser& parser) {
  if (parser.parse() != 0) throw Parse_error();
}

/// The untyped core of parse_file: entry is called on the buffer.
void parse_file_with(bool print_errors, const parse_source& source, std::string_view label,
                     const std::function<void(Lexbuf&)>& entry);

/// Parses source with a grammar entry (any callable taking Lexbuf& and
/// returning the parse's value), timed as label:
/// - print_errors_flag := print_errors; it keeps that value after the
///   call, except that a call nested in another one gives the outer
///   call's value back when it ends;
/// - a Text is read as given; a File present in the in-memory file table
///   is read from there, never from the disk; any other File is read from
///   the disk in text mode (a failure to open passes on unreported);
/// - the source's name is pushed as the parse's position, and every
///   position pushed from there on is dropped when the call ends;
/// - success prints "[%s] parsed\n" for mod authors;
/// - a failure f, when print_errors is set, prints a positioned report with
///   an empty kind and the text of f as message, then "ERROR: parsing
///   [%s]: %s\n"; f passes on unchanged.
template <class Entry>
auto parse_file(bool print_errors, const parse_source& source, std::string_view label, Entry&& entry)
    -> std::invoke_result_t<Entry&, Lexbuf&> {
  using Result = std::invoke_result_t<Entry&, Lexbuf&>;
  if constexpr (std::is_void_v<Result>) {
    parse_file_with(print_errors, source, label, [&](Lexbuf& lb) { entry(lb); });
  } else {
    std::optional<Result> result;
    parse_file_with(print_errors, source, label, [&](Lexbuf& lb) { result.emplace(entry(lb)); });
    return std::move(*result);
  }
}

}  // namespace kemlu::parsing
