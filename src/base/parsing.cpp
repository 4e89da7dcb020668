// The parse driver: positions, reports, integer literals and parse_file.
#include "base/parsing.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

// Tracks where lexers stand in their input, reports errors at that place, reads integer literals
// and drives a whole parse. Positions live on a stack in state, innermost at the back; the
// lex_init functions push an entry, the lexer moves it through accept_token and skip_layout, and
// reports read it. parse_file_with loads the source, pushes its position, runs the entry function
// and reports what it throws. Buffers are held by shared_ptr from the start, because str_adj
// obtains a further owner through shared_from_this.
std::shared_ptr<Lexbuf> Lexbuf::of_string(std::string text) {
  return std::shared_ptr<Lexbuf>(new Lexbuf(std::move(text)));
}

}  // namespace kemlu

namespace kemlu::parsing {

State state;

// ---------------------------------------------------------------------------
// Positions.

void push_context(std::string file, std::shared_ptr<Lexbuf> lexbuf) {
  parse_position p;
  p.file = std::move(file);
  p.lexer_buffer = std::move(lexbuf);
  state.context_stack.push_back(std::move(p));
}

void pop_context() {
  if (state.context_stack.empty()) {
    log_and_print("ERROR: no current parsing context to pop!\n");
    return;
  }
  state.context_stack.pop_back();
}

// The reference points into the stack's storage, so it must not be used after a push or pop.
parse_position& the_context() {
  if (state.context_stack.empty()) {
    log_and_print("ERROR: no current parsing context\n");
    throw Failure("no current parsing context");
  }
  return state.context_stack.back();
}

void newline() {
  parse_position& p = the_context();
  ++p.line;
  p.col = 1;
  p.delta = 0;
}

void tab() {
  parse_position& p = the_context();
  // Moves to the next multiple of 8: column 1 goes to 8, and column 8 goes to 16. delta is left
  // alone, so the jump does not count towards it.
  p.col = p.col - p.col % 8 + 8;
}

// Moves the position over the current lexeme. delta grows with col and restarts at each line feed,
// so col - delta is the column where the counted stretch began. The buffer is also re-attached if
// the position refers to another one, so that reports quote the right text.
void str_adj(Lexbuf& lexbuf) {
  parse_position& p = the_context();
  if (p.lexer_buffer.get() != &lexbuf) p.lexer_buffer = lexbuf.shared_from_this();
  for (char c : lexbuf.lexeme()) {
    if (c == '\n') {
      ++p.line;
      p.col = 1;
      p.delta = 0;
    } else {
      ++p.col;
      ++p.delta;
    }
  }
}

// Consumes one tab, one line feed or one comment and returns true; otherwise it consumes nothing
// and returns false. Blanks are not handled here. Callers have to repeat the call to get past a
// run of layout.
bool skip_layout(Lexbuf& lexbuf) {
  switch (lexbuf.peek()) {
    case '\t':
      lexbuf.advance();
      // tab replaces str_adj here, which would count the character as a single column.
      tab();
      return true;
    case '\n':
      lexbuf.advance();
      newline();
      return true;
    case '/':
      break;
    default:
      return false;
  }
  const std::string& text = lexbuf.text();
  if (lexbuf.peek(1) == '/') {
    const size_t line_feed = text.find('\n', lexbuf.pos());
    // The line feed is consumed with the comment, so str_adj moves to the next line; a comment on
    // the last line may end with the text instead.
    lexbuf.advance(line_feed == std::string::npos ? text.size() - lexbuf.pos() : line_feed + 1 - lexbuf.pos());
    str_adj(lexbuf);
    return true;
  }
  if (lexbuf.peek(1) != '*') return false;
  size_t i = lexbuf.pos() + 2;
  int depth = 1;
  while (depth > 0) {
    if (i >= text.size()) {
      // The position is moved to the end of the text before the report, and lex_error throws, so
      // the loop never reads past the end.
      lexbuf.advance(i - lexbuf.pos());
      str_adj(lexbuf);
      lex_error("unterminated comment");
    }
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      i += 2;
      ++depth;
    } else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
      i += 2;
      --depth;
    } else {
      ++i;
    }
  }
  lexbuf.advance(i - lexbuf.pos());
  str_adj(lexbuf);
  return true;
}

std::ostream& operator<<(std::ostream& out, const Location& loc) {
  return out << loc.begin.line << '.' << loc.begin.col << '-' << loc.end.line << '.' << loc.end.col;
}

Location accept_token(Lexbuf& lexbuf) {
  Location loc;
  // p refers to the live position, so reading it before and after str_adj gives both ends. A
  // three-character token at column 5 spans 5 to 8; the end is exclusive.
  const parse_position& p = the_context();
  loc.begin = {p.line, p.col, lexbuf.lexeme_start()};
  str_adj(lexbuf);
  loc.end = {p.line, p.col, lexbuf.pos()};
  return loc;
}

namespace {

std::string read_all(std::FILE* channel, const std::string& name) {
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, channel)) > 0) text.append(buf, n);
  if (std::ferror(channel)) {
    // errno is saved before the strings are built, and EIO stands in when the stream failed
    // without setting it.
    int e = errno;
    throw Sys_error(name + ": " + std::strerror(e ? e : EIO));
  }
  return text;
}

}  // namespace

// The channel is read to its end but not closed here. The position is pushed only after reading
// succeeds, so a read failure leaves the stack unchanged.
std::shared_ptr<Lexbuf> lex_init(std::string file, std::FILE* channel) {
  auto lb = Lexbuf::of_string(read_all(channel, file));
  push_context(std::move(file), lb);
  return lb;
}

std::shared_ptr<Lexbuf> lex_init_from_string(std::string file, std::string text) {
  auto lb = Lexbuf::of_string(std::move(text));
  push_context(std::move(file), lb);
  return lb;
}

// Gives text made during a parse the place of the text around it: with the outer col at 20 and
// delta at 6, it starts at column 14. There must already be a position, or the_context throws.
std::shared_ptr<Lexbuf> lex_init_from_internal_string(std::string file, std::string text) {
  const parse_position& outer = the_context();
  parse_position p;
  p.line = outer.line;
  p.col = outer.col - outer.delta;
  p.delta = 0;
  p.file = std::move(file);
  p.lexer_buffer = Lexbuf::of_string(std::move(text));
  p.internal = true;
  // outer is not used from here on, since push_back may move the stack's storage.
  state.context_stack.push_back(std::move(p));
  return state.context_stack.back().lexer_buffer;
}

// ---------------------------------------------------------------------------
// Reports.

namespace {

// The positioned report for the innermost position, printed whatever the
// report switch says.
void print_report(std::string_view kind, std::string_view message) {
  const parse_position& p = the_context();
  std::string_view near = p.lexer_buffer ? p.lexer_buffer->lexeme() : std::string_view();
  // The range runs from the start of the counted stretch to its last column: col 13 with delta 5
  // prints 8-12.
  log_and_print("\n[%s] %s %s at line %d column %d-%d\nNear Text: %s\n\t%s\n", p.file, kind,
                p.internal ? "WARNING" : "ERROR", p.line, p.col - p.delta, p.col - 1, near, message);
}

}  // namespace

void report(std::string_view kind, std::string_view message) {
  if (state.print_errors_flag) print_report(kind, message);
}

// Throws even when reports are switched off; the switch only silences the message.
void input_error(std::string_view kind, std::string_view message) {
  report(kind, message);
  throw Parse_error();
}

void lex_error(std::string_view message) { input_error("LEXER", message); }

void parse_error(std::string_view message) { input_error("PARSE", message); }

// ---------------------------------------------------------------------------
// Integer literals.

namespace {

// The literal's sign, magnitude and whether it had a base prefix; empty
// when the magnitude would pass limit_decimal (decimal) or limit_prefixed.
struct Literal {
  bool negative;
  bool prefixed;
  std::uint64_t magnitude;
};

// Accepts an optional "-", an optional base prefix and then digits, with "_" allowed anywhere
// after the first digit: "1_000" is 1000, while "_1" and "0x" alone are refused. A sign may
// precede a prefix.
std::optional<Literal> read_literal(std::string_view s, std::uint64_t limit_decimal,
                                    std::uint64_t limit_prefixed) {
  size_t i = 0;
  Literal lit{false, false, 0};
  if (i < s.size() && s[i] == '-') {
    lit.negative = true;
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; break;
      case 'o': case 'O': base = 8; break;
      case 'b': case 'B': base = 2; break;
      default: break;
    }
    if (base != 10) {
      lit.prefixed = true;
      i += 2;
    }
  }
  auto digit = [](char c) -> unsigned {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // 99 is above every base, so one comparison rejects both foreign characters and digits too
    // large for the base.
    return 99;
  };
  if (i >= s.size() || digit(s[i]) >= base) return std::nullopt;
  const std::uint64_t limit = lit.prefixed ? limit_prefixed : limit_decimal;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    unsigned d = digit(s[i]);
    if (d >= base) return std::nullopt;
    // Tests magnitude * base + d against the limit without overflowing. With limit 2147483648 and
    // magnitude 214748364, digit 8 passes because (limit - 8) / 10 is 214748364, but digit 9 gives
    // 214748363 and is refused.
    if (lit.magnitude > (limit - d) / base) return std::nullopt;
    lit.magnitude = lit.magnitude * base + d;
  }
  return lit;
}

}  // namespace

std::optional<std::int32_t> read_int32(std::string_view text) {
  auto lit = read_literal(text, std::uint64_t{1} << 31, 0xFFFFFFFFu);
  if (!lit) return std::nullopt;
  std::uint32_t bits = static_cast<std::uint32_t>(lit->magnitude);
  // Negating in unsigned arithmetic is defined for every value, so -2147483648 works. Prefixed
  // literals are bit patterns: 0xFFFFFFFF yields -1.
  if (lit->negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

std::optional<long long> read_int(std::string_view text) {
  auto lit = read_literal(text, std::uint64_t{1} << 63, ~std::uint64_t{0});
  if (!lit) return std::nullopt;
  // 2^63 is the magnitude of the smallest value only; written positive it
  // is out of range.
  if (!lit->prefixed && !lit->negative && lit->magnitude == std::uint64_t{1} << 63) return std::nullopt;
  std::uint64_t bits = lit->negative ? 0 - lit->magnitude : lit->magnitude;
  return static_cast<long long>(bits);
}

long long my_int_of_string(std::string_view text) {
  if (auto n = read_int(text)) return *n;
  parse_error("Not An Integer");
}

// ---------------------------------------------------------------------------
// parse_file.

namespace {

// A name found in inlined_files takes precedence over a file on disk.
std::shared_ptr<Lexbuf> buffer_of(const parse_source& source) {
  if (source.kind == parse_source::Text) return Lexbuf::of_string(source.contents);
  if (const std::string* text = inlined_files.find(source.name)) return Lexbuf::of_string(*text);
  std::FILE* channel = platform::open_channel(source.name, platform::Channel::READ, platform::Translation::TEXT);
  // Closes the channel on every way out, including when read_all throws.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{channel};
  return Lexbuf::of_string(read_all(channel, source.name));
}

}  // namespace

void parse_file_with(bool print_errors, const parse_source& source, std::string_view label,
                     const std::function<void(Lexbuf&)>& entry) {
  // A nested call hands the report switch back to its caller's parse
  // when it ends; the outermost call leaves its own value behind.
  struct Restore {
    // These initialisers run before the depth is raised below, so a depth above 0 means another
    // call is still active.
    bool nested = state.parse_file_depth > 0;
    bool outer_flag = state.print_errors_flag;
    ~Restore() {
      --state.parse_file_depth;
      if (nested) state.print_errors_flag = outer_flag;
    }
  } restore;
  ++state.parse_file_depth;
  state.print_errors_flag = print_errors;

  // Loading happens outside the try block, so a source that cannot be opened or read goes to the
  // caller without a report from here.
  std::shared_ptr<Lexbuf> lexbuf = buffer_of(source);
  const Position_scope scope;
  push_context(source.name, lexbuf);
  try {
    stats::time(label, [&] { entry(*lexbuf); });
  } catch (...) {
    std::string text = exn_text(std::current_exception());
    // The stack may be empty if entry popped too much; print_report would then throw and replace
    // the original failure. scope is still alive here, as it was declared outside the try block.
    if (print_errors && !state.context_stack.empty()) print_report("", text);
    if (print_errors) log_and_print("ERROR: parsing [%s]: %s\n", source.name, text);
    // Passes on the original exception with its type intact, so callers can still tell failures
    // apart.
    throw;
  }
  log_or_print_modder("[%s] parsed\n", source.name);
}

}  // namespace kemlu::parsing
