// Regular expressions of the program's syntax. A pattern is parsed into a
// small tree, which is then written out in PCRE2's syntax and compiled
// there (with the JIT where the library has one). Everything PCRE2-specific
// stays in this file.
//
// What the translation has to take care of:
// - Case folding follows the ISO-8859-1 rule. Literal characters and sets
//   are closed under that rule while the pattern is translated; ASCII
//   letters are left to PCRE2's caseless mode (with tables that fold
//   exactly A-Z/a-z), the Latin-1 letters become two-character sets.
//   Back-references compare the captured bytes exactly, folding or not.
// - "." excludes only LF; ^ and $ hold at line starts and ends, also after
//   a final LF; \b uses our own word letters, written as look-arounds.
// - A loop over an expression that can match the empty text must not
//   take an iteration that consumes nothing: such an iteration fails and
//   the matcher backtracks into it. The loop body is captured in a group
//   of its own and a callout after it rejects an empty capture; captures
//   are restored by backtracking, so the check is always about the
//   iteration being tried. At most 64 such loops are allowed.
// - Only the first 32 groups are numbered; later ones only group. The
//   engine's group numbers (which include the hidden loop groups) are
//   mapped back to ours.
// A compiled PCRE2 program has a size limit. Literal texts beyond it, and
// patterns beyond it that hold nothing but ordinary characters, are
// searched byte by byte instead (folded or not), which has none.
#include "base/regexp.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "base/error.h"
#include "base/latin1.h"

namespace kemlu::regexp {

/// One compiled expression: the PCRE2 program, or the text for the byte
/// search with its shift table when PCRE2 cannot hold it.
struct Program {
  std::string text;
  bool fold = false;
  bool literal = false;  ///< compiled as literal text
  bool plain = false;    ///< matched by the byte search below, not by PCRE2
  std::string needle;    ///< what the byte search looks for
  int groups = 0;
  std::vector<uint32_t> slot;  ///< PCRE2 group number of our group n (slot[0] = 0)
  bool direct_slots = false;   ///< slot[n] == n for every group
  pcre2_code* code = nullptr;
  bool jit = false;                  ///< code has been compiled by the JIT
  pcre2_match_data* data = nullptr;  ///< reused by every match of this program
  PCRE2_SIZE* ovector = nullptr;     ///< the results in data
  pcre2_match_context* context = nullptr;
  std::array<size_t, 256> shift{};   ///< literal search: Horspool shifts

  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (data) pcre2_match_data_free(data);
    if (code) pcre2_code_free(code);
  }
};

const std::string& Regexp::text() const { return program_->text; }
bool Regexp::folds_case() const { return program_->fold; }
bool Regexp::is_literal() const { return program_->literal; }
int Regexp::group_count() const { return program_->groups; }

namespace {

constexpr int max_numbered_groups = 32;
constexpr int max_nullable_loops = 64;
// Deeper nesting than this is refused rather than risking the stack.
constexpr int max_depth = 500;

const char* const too_complex = "regular expression too complex";

// ---------------------------------------------------------------------------
// The engine: contexts shared by every program.

int progress_check(pcre2_callout_block* block, void*) {
  // The callout number is the group holding the loop body just matched.
  uint32_t g = block->callout_number;
  if (g >= block->capture_top) return 0;
  PCRE2_SIZE s = block->offset_vector[2 * g], e = block->offset_vector[2 * g + 1];
  return s != PCRE2_UNSET && s == e ? 1 : 0;  // an empty iteration fails
}

struct Engine {
  pcre2_compile_context* compile_ctx = nullptr;
  pcre2_match_context* match_ctx = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  bool jit = false;
  const uint8_t* tables = nullptr;
  bool ascii_caseless = false;  ///< (?i) folds exactly the ASCII letters

  Engine() {
    compile_ctx = pcre2_compile_context_create(nullptr);
    match_ctx = pcre2_match_context_create(nullptr);
    if (!compile_ctx || !match_ctx) throw std::bad_alloc();
    pcre2_set_newline(compile_ctx, PCRE2_NEWLINE_LF);
    pcre2_set_parens_nest_limit(compile_ctx, 3 * max_depth + 10);
    // Scripts run big texts through patterns that backtrack a lot; the
    // default limits would fail searches that merely take long.
    pcre2_set_match_limit(match_ctx, UINT32_MAX);
    pcre2_set_depth_limit(match_ctx, UINT32_MAX);
    pcre2_set_heap_limit(match_ctx, 512u * 1024);  // KiB: 512 MiB
    pcre2_set_callout(match_ctx, progress_check, nullptr);
    uint32_t has_jit = 0;
    pcre2_config(PCRE2_CONFIG_JIT, &has_jit);
    if (has_jit) {
      // Reserved, not committed: only what a match uses is ever touched.
      jit_stack = pcre2_jit_stack_create(64 * 1024, 256 * 1024 * 1024, nullptr);
      if (jit_stack) {
        pcre2_jit_stack_assign(match_ctx, nullptr, jit_stack);
        jit = true;
      }
    }
    // Caseless mode is left only the ASCII letters, through character
    // tables made for the "C" locale (whatever locale the process runs
    // in); the other letters are folded by the translation itself.
    if (locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{})) {
      locale_t previous = uselocale(c_locale);
      tables = pcre2_maketables(nullptr);
      uselocale(previous);
      freelocale(c_locale);
    }
    if (tables) {
      pcre2_set_character_tables(compile_ctx, tables);
      ascii_caseless = true;
    }
  }
};

// Lives as long as the process: compiled programs point at its tables,
// and a program may still be matched while other statics are torn down.
Engine& engine() {
  static Engine* e = new Engine;
  return *e;
}

// ---------------------------------------------------------------------------
// The syntax tree.

using Charset = std::bitset<256>;

enum class Kind : uint8_t { Set, Seq, Alt, Star, Plus, Opt, Group, Ref, Bol, Eol, Boundary };

struct Node {
  Kind kind = Kind::Seq;
  bool nullable = false;
  int depth = 1;
  int number = 0;     ///< Group: our number; Ref: the group referred to
  uint32_t slot = 0;  ///< Group: its PCRE2 number; Star/Plus: the group checked for progress
  bool hidden = false;  ///< Star/Plus: the body sits in a group of its own
  Charset set;
  std::vector<Node> kids;
};

bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

Node set_node(const Charset& set) {
  Node n;
  n.kind = Kind::Set;
  n.set = set;
  return n;
}

// The characters that match c: c itself, and its other case when folding.
Node char_node(unsigned char c, bool fold) {
  Charset s;
  s.set(c);
  if (fold) {
    s.set(latin1_lower(c));
    s.set(latin1_upper(c));
  }
  return set_node(s);
}

Node with_kids(Kind kind, std::vector<Node> kids) {
  Node n;
  n.kind = kind;
  n.kids = std::move(kids);
  int d = 0;
  for (const auto& k : n.kids) d = std::max(d, k.depth);
  n.depth = d + 1;
  if (n.depth > max_depth) throw Failure(too_complex);
  return n;
}

class Parser {
 public:
  Parser(std::string_view s, bool fold) : s_(s), fold_(fold) {}

  Node parse() {
    Node r = alternation();
    if (i_ < s_.size()) throw Failure("spurious \\) in regular expression");
    if (nullable_loops_ > max_nullable_loops) throw Failure("too many r* or r+ where r is nullable");
    return r;
  }
  int groups() const { return numbered_; }

 private:
  bool at_escape(char c) const { return i_ + 1 < s_.size() && s_[i_] == '\\' && s_[i_ + 1] == c; }

  Node alternation() {
    Node first = sequence();
    if (!at_escape('|')) return first;
    std::vector<Node> alts;
    alts.push_back(std::move(first));
    while (at_escape('|')) {
      i_ += 2;
      alts.push_back(sequence());
    }
    bool nullable = false;
    for (const auto& a : alts) nullable = nullable || a.nullable;
    Node alt = with_kids(Kind::Alt, std::move(alts));
    alt.nullable = nullable;
    return alt;
  }

  Node sequence() {
    std::vector<Node> items;
    while (i_ < s_.size() && !at_escape('|') && !at_escape(')')) {
      Node a = atom();
      while (i_ < s_.size() && (s_[i_] == '*' || s_[i_] == '+' || s_[i_] == '?')) {
        char op = s_[i_++];
        Kind k = op == '*' ? Kind::Star : op == '+' ? Kind::Plus : Kind::Opt;
        bool body_nullable = a.nullable;
        if (k != Kind::Opt && body_nullable) ++nullable_loops_;
        std::vector<Node> body;
        body.push_back(std::move(a));
        a = with_kids(k, std::move(body));
        a.nullable = k == Kind::Plus ? body_nullable : true;
      }
      items.push_back(std::move(a));
    }
    if (items.size() == 1) return std::move(items[0]);
    bool nullable = true;
    for (const auto& it : items) nullable = nullable && it.nullable;
    Node seq = with_kids(Kind::Seq, std::move(items));
    seq.nullable = nullable;
    return seq;
  }

  Node atom() {
    unsigned char c = static_cast<unsigned char>(s_[i_]);
    if (c == '\\') {
      if (i_ + 1 >= s_.size()) {  // a final backslash stands for itself
        ++i_;
        return char_node('\\', fold_);
      }
      unsigned char d = static_cast<unsigned char>(s_[i_ + 1]);
      i_ += 2;
      if (d == '(') return group();
      if (d >= '1' && d <= '9') {
        Node r;
        r.kind = Kind::Ref;
        r.number = d - '0';
        r.nullable = true;
        return r;
      }
      if (d == 'b') {
        Node b;
        b.kind = Kind::Boundary;
        b.nullable = true;
        return b;
      }
      return char_node(d, fold_);
    }
    ++i_;
    switch (c) {
      case '[': return char_class();
      case '^': { Node n; n.kind = Kind::Bol; n.nullable = true; return n; }
      case '$': { Node n; n.kind = Kind::Eol; n.nullable = true; return n; }
      case '.': { Charset all; all.set(); all.reset('\n'); return set_node(all); }
      default: return char_node(c, fold_);
    }
  }

  Node group() {
    int number = numbered_ < max_numbered_groups ? ++numbered_ : 0;
    if (++depth_ > max_depth) throw Failure(too_complex);
    Node inner = alternation();
    if (!at_escape(')')) throw Failure("\\( group not closed by \\)");
    i_ += 2;
    --depth_;
    if (number == 0) return inner;
    bool nullable = inner.nullable;
    std::vector<Node> body;
    body.push_back(std::move(inner));
    Node g = with_kids(Kind::Group, std::move(body));
    g.number = number;
    g.nullable = nullable;
    return g;
  }

  // After "[": an optional "^" complements; a "]" right at the start is a
  // member; "a-b" is a range unless "-" is followed by the closing "]";
  // a backslash is an ordinary member.
  Node char_class() {
    bool complement = false;
    if (i_ < s_.size() && s_[i_] == '^') {
      complement = true;
      ++i_;
    }
    size_t start = i_;
    Charset set;
    for (;;) {
      if (i_ >= s_.size()) throw Failure("[ class not closed by ]");
      unsigned char c1 = static_cast<unsigned char>(s_[i_]);
      if (c1 == ']' && i_ > start) {
        ++i_;
        break;
      }
      if (i_ + 2 < s_.size() && s_[i_ + 1] == '-' && s_[i_ + 2] != ']') {
        unsigned char c2 = static_cast<unsigned char>(s_[i_ + 2]);
        for (unsigned c = c1; c <= c2; ++c) set.set(c);
        i_ += 3;
      } else {
        set.set(c1);
        ++i_;
      }
    }
    if (fold_) {
      // A character matches when its lower case is the lower case of a member.
      Charset lower;
      for (unsigned c = 0; c < 256; ++c)
        if (set.test(c)) lower.set(latin1_lower(static_cast<unsigned char>(c)));
      for (unsigned c = 0; c < 256; ++c)
        if (lower.test(latin1_lower(static_cast<unsigned char>(c)))) set.set(c);
    }
    if (complement) set.flip();
    return set_node(set);
  }

  std::string_view s_;
  bool fold_;
  size_t i_ = 0;
  int numbered_ = 0;
  int depth_ = 0;
  int nullable_loops_ = 0;
};

// ---------------------------------------------------------------------------
// Writing the tree in PCRE2's syntax.

// The letters on either side of a word boundary.
const Charset& word_letters() {
  static const Charset letters = [] {
    Charset s;
    for (unsigned c = 0; c < 256; ++c)
      if (latin1_is_word_letter(static_cast<unsigned char>(c))) s.set(c);
    return s;
  }();
  return letters;
}

class Emitter {
 public:
  Emitter(int groups, bool caseless) : slots_(static_cast<size_t>(groups) + 1, 0), caseless_(caseless) {}

  // Numbers the PCRE2 groups in the order their "(" will be written.
  void number(Node& n) {
    bool checked = (n.kind == Kind::Star || n.kind == Kind::Plus) && n.kids[0].nullable;
    bool reuse = checked && n.kids[0].kind == Kind::Group;
    if (checked && !reuse) {
      n.hidden = true;
      n.slot = next_++;
    }
    if (n.kind == Kind::Group) {
      n.slot = next_++;
      slots_[static_cast<size_t>(n.number)] = n.slot;
    }
    for (auto& k : n.kids) number(k);
    if (reuse) n.slot = n.kids[0].slot;
  }

  std::string translate(Node& root) {
    number(root);
    if (caseless_) out_ = "(?i)";
    emit(root);
    return std::move(out_);
  }

  const std::vector<uint32_t>& slots() const { return slots_; }

 private:
  void put_char(unsigned char c) {
    if ((c >= '0' && c <= '9') || is_ascii_letter(c)) {
      out_ += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789abcdef";
      out_ += "\\x{";
      out_ += hex[c >> 4];
      out_ += hex[c & 15];
      out_ += '}';
    }
  }

  void put_ranges(const Charset& s) {
    for (unsigned c = 0; c < 256;) {
      if (!s.test(c)) { ++c; continue; }
      unsigned e = c;
      while (e + 1 < 256 && s.test(e + 1)) ++e;
      put_char(static_cast<unsigned char>(c));
      if (e > c + 1) out_ += '-';
      if (e > c) put_char(static_cast<unsigned char>(e));
      c = e + 1;
    }
  }

  // Every set handed over here is closed under folding when folding is on.
  void put_set(const Charset& s) {
    size_t count = s.count();
    if (count == 1) {
      for (unsigned c = 0; c < 256; ++c)
        if (s.test(c)) put_char(static_cast<unsigned char>(c));
      return;
    }
    if (count == 2 && caseless_) {
      unsigned a = 0;
      while (!s.test(a)) ++a;
      if (is_ascii_letter(static_cast<unsigned char>(a)) && s.test(a ^ 0x20)) {
        put_char(static_cast<unsigned char>(a));  // (?i) gives the other case
        return;
      }
    }
    if (count == 255 && !s.test('\n')) {
      out_ += '.';
      return;
    }
    if (count == 0) {
      out_ += "[^\\x{00}-\\x{ff}]";
      return;
    }
    if (count > 128) {
      out_ += "[^";
      put_ranges(~s);
    } else {
      out_ += '[';
      put_ranges(s);
    }
    out_ += ']';
  }

  // Writes a node; true when what was written takes a quantifier as one item.
  bool emit(const Node& n) {
    switch (n.kind) {
      case Kind::Set:
        put_set(n.set);
        return true;
      case Kind::Seq:
        for (const auto& k : n.kids) {
          if (k.kind == Kind::Alt) {
            out_ += "(?:";
            emit(k);
            out_ += ')';
          } else {
            emit(k);
          }
        }
        return false;
      case Kind::Alt:
        for (size_t i = 0; i < n.kids.size(); ++i) {
          if (i) out_ += '|';
          emit(n.kids[i]);
        }
        return false;
      case Kind::Star:
      case Kind::Plus:
      case Kind::Opt: {
        char q = n.kind == Kind::Star ? '*' : n.kind == Kind::Plus ? '+' : '?';
        if (n.slot) {
          out_ += "(?:";
          if (n.hidden) out_ += '(';
          emit(n.kids[0]);
          if (n.hidden) out_ += ')';
          out_ += "(?C" + std::to_string(n.slot) + "))";
        } else {
          size_t mark = out_.size();
          if (!emit(n.kids[0])) {
            out_.insert(mark, "(?:");
            out_ += ')';
          }
        }
        out_ += q;
        return false;
      }
      case Kind::Group:
        out_ += '(';
        emit(n.kids[0]);
        out_ += ')';
        return true;
      case Kind::Ref: {
        uint32_t s = static_cast<size_t>(n.number) < slots_.size() ? slots_[static_cast<size_t>(n.number)] : 0;
        if (!s) {  // no such group: never matches
          out_ += "(?!)";
          return false;
        }
        out_ += caseless_ ? "(?-i:\\g{" : "(?:\\g{";
        out_ += std::to_string(s);
        out_ += "})";
        return true;
      }
      case Kind::Bol:
        out_ += '^';
        return false;
      case Kind::Eol:
        out_ += '$';
        return false;
      case Kind::Boundary:
        out_ += "(?:(?<=";
        put_set(word_letters());
        out_ += ")(?!";
        put_set(word_letters());
        out_ += ")|(?<!";
        put_set(word_letters());
        out_ += ")(?=";
        put_set(word_letters());
        out_ += "))";
        return true;
    }
    return false;
  }

  std::vector<uint32_t> slots_;
  bool caseless_;
  uint32_t next_ = 1;
  std::string out_;
};

std::shared_ptr<Program> plain_program(std::string_view text, std::string needle, bool fold) {
  auto p = std::make_shared<Program>();
  p->text = std::string(text);
  p->fold = fold;
  p->plain = true;
  p->needle = std::move(needle);
  p->slot.assign(1, 0);
  size_t m = p->needle.size();
  p->shift.fill(m == 0 ? 1 : m);
  for (size_t i = 0; i + 1 < m; ++i) {
    unsigned char c = static_cast<unsigned char>(p->needle[i]);
    size_t sh = m - 1 - i;
    p->shift[c] = sh;
    if (fold) {
      p->shift[latin1_lower(c)] = sh;
      p->shift[latin1_upper(c)] = sh;
    }
  }
  return p;
}

// The text a tree of ordinary characters stands for; false when the tree
// is anything more.
bool plain_text(const Node& n, bool fold, std::string& out) {
  if (n.kind == Kind::Seq) {
    for (const auto& k : n.kids)
      if (!plain_text(k, fold, out)) return false;
    return true;
  }
  if (n.kind != Kind::Set || n.set.none()) return false;
  unsigned c = 0;
  while (!n.set.test(c)) ++c;
  if (n.set != char_node(static_cast<unsigned char>(c), fold).set) return false;
  out += static_cast<char>(c);
  return true;
}

// Compiles a tree with PCRE2; false when the result would be too large
// for the library.
bool compile_tree(Program& p, Node& root) {
  Engine& e = engine();
  Emitter emitter(p.groups, p.fold && e.ascii_caseless);
  std::string translated = emitter.translate(root);
  p.slot = emitter.slots();
  p.direct_slots = true;
  for (size_t g = 0; g < p.slot.size(); ++g) p.direct_slots = p.direct_slots && p.slot[g] == g;
  int err = 0;
  PCRE2_SIZE off = 0;
  uint32_t options = PCRE2_MULTILINE | PCRE2_ALT_CIRCUMFLEX | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP |
                     PCRE2_NEVER_BACKSLASH_C;
  p.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &err, &off,
                         e.compile_ctx);
  if (!p.code) return false;  // the translation is well formed: only size and depth can fail
  // The interpreter serves when the JIT cannot.
  p.jit = e.jit && pcre2_jit_compile(p.code, PCRE2_JIT_COMPLETE) == 0;
  p.data = pcre2_match_data_create_from_pattern(p.code, nullptr);
  if (!p.data) throw std::bad_alloc();
  p.ovector = pcre2_get_ovector_pointer(p.data);
  p.context = e.match_ctx;
  return true;
}

// A compiled program of PCRE2 can hold only so much: a literal text
// longer than this is searched byte by byte at once.
constexpr size_t max_compiled_literal = 16 * 1024;

std::shared_ptr<const Program> build_literal(std::string_view text, bool fold) {
  if (text.size() <= max_compiled_literal) {
    auto p = std::make_shared<Program>();
    p->text = std::string(text);
    p->fold = fold;
    p->literal = true;
    std::vector<Node> chars;
    chars.reserve(text.size());
    for (char c : text) chars.push_back(char_node(static_cast<unsigned char>(c), fold));
    Node root = with_kids(Kind::Seq, std::move(chars));
    if (compile_tree(*p, root)) return p;
  }
  auto p = plain_program(text, std::string(text), fold);
  p->literal = true;
  return p;
}

std::shared_ptr<const Program> build_pattern(std::string_view text, bool fold) {
  Parser parser(text, fold);
  Node root = parser.parse();
  auto p = std::make_shared<Program>();
  p->text = std::string(text);
  p->fold = fold;
  p->groups = parser.groups();
  if (compile_tree(*p, root)) return p;
  std::string needle;
  if (parser.groups() == 0 && plain_text(root, fold, needle)) return plain_program(text, std::move(needle), fold);
  throw Failure(too_complex);
}

std::shared_ptr<const Program> cached(char kind, std::string_view text, bool fold) {
  std::string key;
  key.reserve(text.size() + 2);
  key += kind;
  key += fold ? '1' : '0';
  key.append(text);
  auto it = state.cache.find(key);
  if (it != state.cache.end()) return it->second;
  auto p = kind == 'l' ? build_literal(text, fold) : build_pattern(text, fold);
  if (state.cache.size() >= state.cache_limit) state.cache.clear();
  state.cache.emplace(std::move(key), p);
  return p;
}

// ---------------------------------------------------------------------------
// Matching.

const unsigned char empty_subject[1] = {0};

inline bool same(unsigned char a, unsigned char b, bool fold) {
  return a == b || (fold && latin1_lower(a) == latin1_lower(b));
}

bool literal_at(const Program& p, std::string_view text, size_t pos) {
  const std::string& k = p.needle;
  if (text.size() - pos < k.size()) return false;
  for (size_t i = 0; i < k.size(); ++i)
    if (!same(static_cast<unsigned char>(text[pos + i]), static_cast<unsigned char>(k[i]), p.fold)) return false;
  return true;
}

size_t literal_search(const Program& p, std::string_view text, size_t pos) {
  const std::string& k = p.needle;
  size_t m = k.size(), n = text.size();
  if (m == 0) return pos;
  if (!p.fold) {
    const void* r = memmem(text.data() + pos, n - pos, k.data(), m);
    return r ? static_cast<size_t>(static_cast<const char*>(r) - text.data()) : std::string_view::npos;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const auto* kk = reinterpret_cast<const unsigned char*>(k.data());
  while (n - pos >= m) {
    size_t i = m;
    while (i > 0 && same(t[pos + i - 1], kk[i - 1], true)) --i;
    if (i == 0) return pos;
    pos += p.shift[t[pos + m - 1]];
  }
  return std::string_view::npos;
}

}  // namespace

namespace {

[[noreturn, gnu::cold, gnu::noinline]] void too_big() { throw Invalid_argument("Str.search_forward"); }

[[noreturn, gnu::cold, gnu::noinline]] void match_failed(int rc) {
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_NOMEMORY || rc == PCRE2_ERROR_JIT_STACKLIMIT)
    throw Failure("Stack overflow in regexp matcher");
  throw Failure(too_complex);
}

}  // namespace

/// Builds matches from the engine's results.
struct Engine_access {
  // Runs once per match: the result is built in its final place (an
  // empty optional filled later, or a copy, costs as much as the search
  // of a short literal).
  static std::optional<Match> exec(const Program& p, std::string_view text, size_t pos, bool anchored) {
    if (text.size() >= UINT32_MAX) too_big();  // a match keeps 32-bit offsets
    if (p.plain) {
      size_t at = pos;
      if (anchored ? !literal_at(p, text, pos) : (at = literal_search(p, text, pos)) == std::string_view::npos)
        return std::nullopt;
      return std::optional<Match>(std::in_place, text, at, at + p.needle.size(), 0, nullptr);
    }
    auto subject = text.empty() ? empty_subject : reinterpret_cast<PCRE2_SPTR>(text.data());
    uint32_t options = anchored ? PCRE2_ANCHORED : 0;
    // The JIT's own entry skips the checks of the general one; it cannot
    // anchor at match time.
    int rc = p.jit && !anchored ? pcre2_jit_match(p.code, subject, text.size(), pos, 0, p.data, p.context)
                                : pcre2_match(p.code, subject, text.size(), pos, options, p.data, p.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
      rc = pcre2_match(p.code, subject, text.size(), pos, options | PCRE2_NO_JIT, p.data, p.context);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) match_failed(rc);
    const PCRE2_SIZE* ov = p.ovector;
    if (p.direct_slots) return std::optional<Match>(std::in_place, text, ov[0], ov[1], p.groups, ov + 2);
    size_t offsets[2 * 32];
    for (int g = 1; g <= p.groups; ++g) {
      uint32_t s = p.slot[static_cast<size_t>(g)];
      offsets[2 * g - 2] = ov[2 * s];
      offsets[2 * g - 1] = ov[2 * s + 1];
    }
    return std::optional<Match>(std::in_place, text, ov[0], ov[1], p.groups, offsets);
  }
};

Regexp compile(std::string_view pattern, bool fold_case) { return Regexp(cached('r', pattern, fold_case)); }

Regexp compile_literal(std::string_view text, bool fold_case) { return Regexp(cached('l', text, fold_case)); }

// ---------------------------------------------------------------------------
// Matches.

Match::Match(std::string_view subject, size_t start, size_t end, int groups, const size_t* offsets)
    : subject_(subject), start_(start), end_(end), groups_(groups) {
  if (groups < 0 || groups > max_numbered_groups) throw Invalid_argument("Str.matched_group");
  // An unmatched offset (all bits set) narrows to our unset.
  for (int i = 0; i < 2 * groups; ++i) spans_[i] = offsets ? static_cast<uint32_t>(offsets[i]) : unset;
}

bool Match::matched(int n) const {
  if (n == 0) return true;
  if (n < 0 || n > groups_) return false;
  return spans_[2 * n - 2] != unset;
}

size_t Match::group_start(int n) const {
  if (!matched(n)) throw Not_found();
  return n == 0 ? start_ : spans_[2 * n - 2];
}

size_t Match::group_end(int n) const {
  if (!matched(n)) throw Not_found();
  return n == 0 ? end_ : spans_[2 * n - 1];
}

std::string_view Match::group_view(int n) const {
  size_t s = group_start(n);
  return subject_.substr(s, group_end(n) - s);
}

std::string Match::group(int n) const { return std::string(group_view(n)); }

std::optional<Match> find_forward(const Regexp& re, std::string_view text, size_t pos) {
  if (pos > text.size()) throw Invalid_argument("Str.search_forward");
  return Engine_access::exec(re.program(), text, pos, false);
}

Match search_forward(const Regexp& re, std::string_view text, size_t pos) {
  auto m = find_forward(re, text, pos);
  if (!m) throw Not_found();
  return std::move(*m);
}

std::optional<Match> match_at(const Regexp& re, std::string_view text, size_t pos) {
  if (pos > text.size()) throw Invalid_argument("Str.string_match");
  return Engine_access::exec(re.program(), text, pos, true);
}

// ---------------------------------------------------------------------------
// Replacement.

namespace {

void append_expansion(std::string& out, const Match& m, std::string_view t) {
  size_t i = 0;
  while (i < t.size()) {
    size_t b = t.find('\\', i);
    if (b == std::string_view::npos) {
      out.append(t.substr(i));
      return;
    }
    out.append(t.substr(i, b - i));
    if (b + 1 == t.size()) throw Failure("Str.replace: illegal backslash sequence");
    char d = t[b + 1];
    if (d == '\\') {
      out += '\\';
    } else if (d >= '0' && d <= '9') {
      int n = d - '0';
      if (!m.matched(n)) throw Failure("Str.replace: reference to unmatched group");
      out.append(m.group_view(n));
    } else {
      out += '\\';
      out += d;
    }
    i = b + 2;
  }
}

template <class Append>
std::string substitute_loop(const Regexp& re, std::string_view text, Append&& append) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  bool last_empty = false;
  for (;;) {
    size_t from = last_empty ? start + 1 : start;
    if (from > text.size()) break;
    auto m = Engine_access::exec(re.program(), text, from, false);
    if (!m) break;
    out.append(text.substr(start, m->start() - start));
    append(out, *m);
    start = m->end();
    last_empty = m->end() == m->start();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

std::string expand(const Match& m, std::string_view templ) {
  std::string out;
  append_expansion(out, m, templ);
  return out;
}

std::string replace_first(const Regexp& re, std::string_view templ, std::string_view text) {
  auto m = Engine_access::exec(re.program(), text, 0, false);
  if (!m) return std::string(text);
  std::string out(text.substr(0, m->start()));
  append_expansion(out, *m, templ);
  out.append(text.substr(m->end()));
  return out;
}

std::string replace_all(const Regexp& re, std::string_view templ, std::string_view text) {
  return substitute_loop(re, text, [&](std::string& out, const Match& m) { append_expansion(out, m, templ); });
}

std::string substitute_all(const Regexp& re, const std::function<std::string(const Match&)>& replacement,
                           std::string_view text) {
  return substitute_loop(re, text, [&](std::string& out, const Match& m) { out += replacement(m); });
}

// ---------------------------------------------------------------------------
// Splitting and quoting.

std::vector<std::string> split(const Regexp& re, std::string_view text) {
  const Program& p = re.program();
  std::vector<std::string> pieces;
  size_t start = 0;
  if (auto m = Engine_access::exec(p, text, 0, true)) start = m->end();
  while (start < text.size()) {
    // The next match that gets somewhere: an empty match right at start
    // does not count, the search goes on one character further.
    auto m = Engine_access::exec(p, text, start, false);
    if (m && m->start() == start && m->end() == start) m = Engine_access::exec(p, text, start + 1, false);
    if (!m) {
      pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, m->start() - start));
    start = m->end();
  }
  return pieces;
}

std::string quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '$': case '^': case '.': case '*': case '+': case '?': case '[': case ']': case '\\':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Shared expressions and the unit's state.

State::State()
    : line_end(build_pattern("[\r\n]", false)),
      line_breaks(build_pattern("[\r\n]+", false)),
      blanks(build_pattern("[ \t]+", false)),
      non_blanks(build_pattern("[^ \t\n\r]+", false)) {}

State state;

const Regexp& line_end() { return state.line_end; }
const Regexp& line_breaks() { return state.line_breaks; }
const Regexp& blanks() { return state.blanks; }
const Regexp& non_blanks() { return state.non_blanks; }

std::vector<std::string> split_lines(std::string_view text) { return split(state.line_breaks, text); }
std::vector<std::string> split_words(std::string_view text) { return split(state.blanks, text); }

}  // namespace kemlu::regexp
