// The installation-script lexer (see tlexer.h): a hand-written
// longest-match scanner over bytes. Each rule below consumes its text and
// passes it to the parse driver's position functions (accept_token for a
// token's text, str_adj for blanks and a bad character, tab and newline
// for tabs and line ends between tokens); the bodies of block comments,
// five-tilde strings and inlined files move the position only at their
// line ends, and the closing run of an inlined file counts as one.
#include "tp/tlexer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/error.h"

namespace kemlu::tlexer {
namespace {

// Turns script bytes into tokens, one for each call of initial. A Scanner made for that call
// starts at the Lexbuf's position, chooses a rule by the first byte, loops over blanks and
// comments and returns at the first token; what carries over to the next call lies in the Lexbuf
// and the parse driver. Words are looked up in keyword tables built on first use, the legacy one
// derived from the full one. The rules advance the buffer before calling the driver's position
// functions, since those work on the current lexeme.
constexpr const char* kind_names[kind_count] = {
    "EOF", "SOUND", "STRING", "INLINED_FILE", "STRING_REF", "TRANS_REF", "FORCED_STRING_REF",
    "START_FROM_TP", "START_FROM_TPA", "START_FROM_TPP", "EXTEND_TOP_REGEXP", "DECOMPRESS_INTO_FILE",
    "IS_AN_INT", "GET_DIRECTORY_ARRAY", "INSERT_BYTES", "REQUIRE_FILE", "DEFINE_ACTION_MACRO", "FIRST",
    "ADD_MUSIC", "STRING_CONTAINS_REGEXP", "LOAD", "REPLACE_BCS_BLOCK", "PATCH_REINCLUDE", "AUTO_TRA",
    "INNER_PATCH", "REMOVE_CRE_EFFECTS", "EXTEND_TOP", "VERBOSE", "DEFINE_ASSOCIATIVE_ARRAY", "APPEND_COL",
    "ADD_PROJECTILE", "STRING_LENGTH", "READ_SLONG", "DESCRIBE_ITEM", "BLSR_EQUALS", "LOCAL_SET", "ELSE",
    "MINUS_MINUS", "NOT", "SPACES", "INSERT_FILE", "GET_OFFSET_ARRAY2", "DEFINE_PATCH_MACRO", "USING",
    "COMPILE_D_TO_DLG", "LOAD_TRA", "INNER_ACTION", "MOD_IS_INSTALLED", "README", "TEXT_SPRINT",
    "STRING_EQUAL", "ALTER_TLK_LIST", "REQUIRE_COMPONENT", "BOR", "LAUNCH_ACTION_FUNCTION", "MINUS", "LT",
    "SET_2DA_ENTRIES_NOW", "PATCH_RANDOM_SEED", "APPEND_FILE_EVALUATE", "EXACT", "LAUNCH_PATCH_FUNCTION",
    "APPLY_BCS_PATCH_OR_COPY", "DOLLARS", "TO_UPPER", "BASR", "EVALUATE_BUFFER", "SAY_EVALUATED",
    "DEPRECATED", "PATCH_GAM", "EQUALSGREATER", "REMOVE_STORE_ITEM", "BYTE_AT", "PLUS", "REMOVE_KNOWN_SPELL",
    "CLEAR_MEMORY", "ITM_V10_GEN_EFFECTS", "AT_INTERACTIVE_NOW", "DEFINE_ACTION_FUNCTION",
    "PRETTY_PRINT_2DA", "EQUALS", "READ_STRREF_F", "COPY", "ASK_EVERY_COMPONENT", "OUTER_PATCH",
    "VARIABLE_IS_SET", "PATCH_VERBOSE", "ALWAYS", "FILE_CONTAINS", "GET_STRREF_F", "GET_STRREF",
    "BUFFER_LENGTH", "UNINSTALL", "LTE", "GET_FILE_ARRAY", "READ_2DA_ENTRY", "ADD_MEMORIZED_SPELL",
    "SPRINTF", "PRINT", "INT_VAR", "IF_SIZE_IS", "READ_STRREF_S", "REPLACE_BCS_BLOCK_REGEXP",
    "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "GAME_IS", "ADD_KIT", "READ_2DA_ENTRY_FORMER", "FAIL", "MKDIR",
    "WRITE_LONG", "AUTHOR", "READ_STRREF_FS", "BEGIN", "COPY_EXISTING_REGEXP", "COPY_LARGE", "EQUALSEQUALS",
    "UNINSTALL_ORDER", "SPRINT", "FILE_IS_IN_COMPRESSED_BIF", "ACTION_READLN", "GET_STRREF_S", "READ_BYTE",
    "ACTION_DEFINE_ARRAY", "READ_SHORT", "AT_UNINSTALL", "SAY", "REMOVE_CRE_ITEMS", "LANGUAGE",
    "REPLACE_TEXTUALLY", "AT_INTERACTIVE_UNINSTALL", "FILE_MD5", "DECOMPILE_BCS_TO_BAF", "ADD_MAP_NOTE",
    "LONG_AT", "ENGINE_IS", "STRING_SET_RANGE", "OUTER_SPRINT", "CLEAR_IDS_MAP", "PLUS_EQUALS", "STRING_SET",
    "COPY_KIT", "REPLACE_EVALUATE", "SET_IDS_SYMBOL_OF_INT", "WRITE_ASCII_LIST", "AT_EXIT",
    "COPY_ALL_GAM_FILES", "END", "QUOTE", "OR_EQUALS", "EVALUATE_REGEXP", "BXOR", "ALTER_TLK", "NULL",
    "PATCH_PHP_EACH", "GTE", "LAUNCH_ACTION_MACRO", "ITM_V10_HEADERS", "AND_EQUALS", "LOCAL_SPRINT",
    "MODDER", "DIVIDE_EQUALS", "COMPRESS_REPLACE_FILE", "OR", "DEFINE_PATCH_FUNCTION", "NO_IF_EVAL_BUG",
    "COMPILE", "COUNT_REGEXP_INSTANCES", "SSHORT_AT", "STRING_COMPARE_CASE", "MOVE", "READ_SSHORT",
    "OUTER_WHILE", "READ_STRREF", "ABS", "COUNT_2DA_COLS", "APPEND", "PATCH_SILENT", "READ_ASCII", "REPLACE",
    "LOCAL_TEXT_SPRINT", "RANDOM_SEED", "CASE_INSENSITIVE", "ADD_KNOWN_SPELL", "DELETE_BYTES", "BAND",
    "SBYTE_AT", "COMPILE_BAF_TO_BCS", "KEEP_CRLF", "STRING_CONCAT", "SCRIPT_STYLE", "STRING_EQUAL_CASE",
    "EQUIP", "RPAREN", "REQUIRE_PREDICATE", "PATCH_DEFINE_ARRAY", "WMP_LINKS", "GT", "SEMICOLON",
    "STATE_WHICH_SAYS", "REBUILD_CRE_FILE", "BLSL_EQUALS", "WMP_AREAS", "FORBID_COMPONENT", "RET",
    "INSTALL_BY_DEFAULT", "PATCH_FOR_EACH", "DECOMPRESS_REPLACE_FILE", "SET_BG2_PROFICIENCY", "TIMES_EQUALS",
    "TIMESTIMES", "FILE_EXISTS", "REINCLUDE", "EXTEND_BOTTOM", "SHORT_AT", "FORCED_SUBCOMPONENT",
    "READ_SBYTE", "BUT_ONLY_IF_IT_CHANGES", "WRITE_FILE", "WRITE_ASCII_TERMINATED", "APPLY_BCS_PATCH",
    "FILE_SIZE", "TWOHANDED", "FILE_CONTAINS_EVALUATED", "EVALUATE_BUFFER_SPECIAL", "WRITE_SHORT", "SILENT",
    "DECOMPILE_DLG_TO_D", "AFTER", "PATCH_BASH_FOR", "COPY_EXISTING", "COMPRESS_INTO_FILE",
    "STRING_MATCHES_REGEXP", "SLONG_AT", "ALTER_TLK_RANGE", "PATCH_CLEAR_ARRAY", "ACTION_PHP_EACH",
    "REMOVE_CRE_ITEM", "INNER_PATCH_SAVE", "TIMES", "SET_2DA_ENTRY_LATER", "IF", "DIVIDE", "ADD_CRE_ITEM",
    "FROM", "AT_NOW", "FORBID_FILE", "STRING_SET_EVALUATE", "GROUP", "SET_2DA_ENTRY", "REMOVE_KNOWN_SPELLS",
    "READ_LONG", "BXOR_EQUALS", "EXTEND_BOTTOM_REGEXP", "ADD_STORE_ITEM", "NO_LOG_RECORD", "SET", "GLOB",
    "IN", "AT_INTERACTIVE_EXIT", "REMOVE_MEMORIZED_SPELL", "CASE_SENSITIVE", "OUTER_SET", "AND",
    "REMOVE_2DA_ROW", "BEFORE", "FOR", "APPEND_OUTER", "REMOVE_MEMORIZED_SPELLS", "OUTER_FOR",
    "EDIT_SAV_FILE", "WHILE", "ITM_V10_HEAD_EFFECTS", "APPEND_FILE", "INCLUDE", "QUESTION", "MENU_STYLE",
    "OUTER_PATCH_SAVE", "STR_VAR", "OUTER_TEXT_SPRINT", "DECOMPRESS_INTO_VAR", "FILE_EXISTS_IN_GAME", "BNOT",
    "COUNT_2DA_ROWS", "EXACT_MATCH", "SUBCOMPONENT", "GET_OFFSET_ARRAY", "WRITE_BYTE", "WRITE_ASCII",
    "RANDOM", "BACKUP", "IF_EVAL", "ACTION_FOR_EACH", "AS", "COPY_RANDOM", "COLON", "ACTION_CLEAR_ARRAY",
    "AT", "MINUS_EQUALS", "PATCH_READLN", "WRITE_EVALUATED_ASCII", "SNPRINT", "PLUS_PLUS", "PATCH_PRINT",
    "LPAREN", "VERSION", "LAST", "COMPRESS_INTO_VAR", "BLSL", "BIFF", "ALLOW_MISSING", "PATCH_IF",
    "ACTION_IF", "IDS_OF_SYMBOL", "INNER_PATCH_FILE", "GET_STRREF_FS", "TO_LOWER", "INSERT_2DA_ROW",
    "EXTEND_MOS", "DESIGNATED", "NOGLOB", "UNLESS", "REPLACE_CRE_ITEM", "LAUNCH_PATCH_MACRO",
    "ACTION_BASH_FOR", "BLSR", "NOTEQUALS", "READ_2DA_ENTRIES_NOW", "ADD_SPELL", "STRING_COMPARE",
    "PATCH_INCLUDE", "THEN",
};

/// Words that stand for a kind under another name.
constexpr std::pair<const char*, int> aliases[] = {
    {"STR_CMP", T_STRING_COMPARE},
    {"STRING_COMPARE_REGEXP", T_STRING_MATCHES_REGEXP},
    {"LPM", T_LAUNCH_PATCH_MACRO},
    {"LAUNCH_MACRO_PATCH", T_LAUNCH_PATCH_MACRO},
    {"LAM", T_LAUNCH_ACTION_MACRO},
    {"LAUNCH_MACRO_ACTION", T_LAUNCH_ACTION_MACRO},
    {"LPF", T_LAUNCH_PATCH_FUNCTION},
    {"LAUNCH_FUNCTION_PATCH", T_LAUNCH_PATCH_FUNCTION},
    {"LAF", T_LAUNCH_ACTION_FUNCTION},
    {"LAUNCH_FUNCTION_ACTION", T_LAUNCH_ACTION_FUNCTION},
    {"DEFINE_MACRO_PATCH", T_DEFINE_PATCH_MACRO},
    {"DEFINE_MACRO_ACTION", T_DEFINE_ACTION_MACRO},
    {"DEFINE_FUNCTION_PATCH", T_DEFINE_PATCH_FUNCTION},
    {"DEFINE_FUNCTION_ACTION", T_DEFINE_ACTION_FUNCTION},
    {"MAKE_BIFF", T_BIFF},
    {"WRITE_ASCIIE", T_WRITE_EVALUATED_ASCII},
    {"WRITE_ASCIIT", T_WRITE_ASCII_TERMINATED},
    {"WRITE_ASCII_TERMINATE", T_WRITE_ASCII_TERMINATED},
    {"WRITE_ASCIIL", T_WRITE_ASCII_LIST},
    {"SUB_COMPONENT", T_SUBCOMPONENT},
    {"OUTER_INNER_PATCH", T_OUTER_PATCH},
    {"OUTER_INNER_PATCH_SAVE", T_OUTER_PATCH_SAVE},
    {"ACTION_INCLUDE", T_INCLUDE},
    {"ACTION_REINCLUDE", T_REINCLUDE},
    {"CLEAR_ARRAY", T_PATCH_CLEAR_ARRAY},
    {"DEFINE_ARRAY", T_PATCH_DEFINE_ARRAY},
    {"PHP_EACH", T_PATCH_PHP_EACH},
    {"PATCH_DEFINE_ASSOCIATIVE_ARRAY", T_DEFINE_ASSOCIATIVE_ARRAY},
    {"A_B_P", T_APPLY_BCS_PATCH},
    {"R_B_B", T_REPLACE_BCS_BLOCK},
    {"R_B_B_RE", T_REPLACE_BCS_BLOCK_REGEXP},
    {"BUT_ONLY", T_BUT_ONLY_IF_IT_CHANGES},
    {"I_S_I", T_IF_SIZE_IS},
    {"LOOKUP_IDS_SYMBOL_OF_INT", T_SET_IDS_SYMBOL_OF_INT},
    {"ADD_GAM_NPC", T_PATCH_GAM},
    {"ADD_GAME_NPC", T_PATCH_GAM},
    {"EVAL", T_EVALUATE_BUFFER},
};
// Must be changed together with the list, or the build stops here.
static_assert(std::size(aliases) == 37);

/// Keywords of the full dialect that the legacy dialect does not know.
constexpr const char* full_only_words[] = {
    "ABS", "ACTION_CLEAR_ARRAY", "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "ADD_GAM_NPC", "ALTER_TLK",
    "ALTER_TLK_LIST", "ALTER_TLK_RANGE", "AND_EQUALS", "AT", "BIFF", "BLSL_EQUALS", "BLSR_EQUALS",
    "BUFFER_LENGTH", "BXOR_EQUALS", "BYTE_AT", "COLON", "COMPRESS_INTO_FILE", "COMPRESS_INTO_VAR",
    "COMPRESS_REPLACE_FILE", "DECOMPRESS_INTO_FILE", "DECOMPRESS_INTO_VAR", "DECOMPRESS_REPLACE_FILE",
    "DEFINE_ACTION_FUNCTION", "DEFINE_FUNCTION_ACTION", "DEFINE_FUNCTION_PATCH", "DEFINE_PATCH_FUNCTION",
    "DIVIDE", "DIVIDE_EQUALS", "DOLLARS", "ENGINE_IS", "EQUALS", "EQUALSEQUALS", "EQUALSGREATER", "EVAL",
    "EVALUATE_BUFFER_SPECIAL", "EXACT", "GET_OFFSET_ARRAY", "GET_OFFSET_ARRAY2", "GET_STRREF_F",
    "GET_STRREF_FS", "GET_STRREF_S", "GT", "GTE", "INT_VAR", "KEEP_CRLF", "LAF", "LAM",
    "LAUNCH_ACTION_FUNCTION", "LAUNCH_FUNCTION_ACTION", "LAUNCH_FUNCTION_PATCH", "LAUNCH_PATCH_FUNCTION",
    "LONG_AT", "LPAREN", "LPF", "LPM", "LT", "LTE", "MINUS", "MINUS_EQUALS", "MINUS_MINUS", "MOVE",
    "NOGLOB", "NOTEQUALS", "OR_EQUALS", "PATCH_CLEAR_ARRAY", "PATCH_DEFINE_ASSOCIATIVE_ARRAY", "PLUS",
    "PLUS_EQUALS", "PLUS_PLUS", "QUESTION", "README", "READ_SLONG", "READ_STRREF_F", "READ_STRREF_FS",
    "READ_STRREF_S", "REBUILD_CRE_FILE", "REMOVE_2DA_ROW", "REMOVE_CRE_EFFECTS", "REMOVE_CRE_ITEMS",
    "REMOVE_KNOWN_SPELLS", "REMOVE_MEMORIZED_SPELLS", "RET", "RPAREN", "SBYTE_AT", "SEMICOLON",
    "SET_BG2_PROFICIENCY", "SET_IDS_SYMBOL_OF_INT", "SHORT_AT", "SLONG_AT", "SPRINTF", "SSHORT_AT",
    "STRING_CONCAT", "STRING_LENGTH", "STR_VAR", "TIMES", "TIMESTIMES", "TIMES_EQUALS", "UNINSTALL_ORDER",
    "VERSION", "WRITE_ASCIIL", "WRITE_ASCII_LIST", "WRITE_ASCII_TERMINATED",
};
// Removal goes by spelling, not by kind: EVAL is listed and leaves the legacy table, while
// EVALUATE_BUFFER, the same kind, stays. Each spelling to be dropped needs its own entry, and
// remove ignores a word it does not find.
static_assert(std::size(full_only_words) == 102);

/// Word to kind, by open addressing over a power-of-two table. Filled
/// once; every lookup compares the whole word, so case counts.
class Keyword_table {
 public:
  // The first entry of a word wins, so an alias cannot override a real kind name that was added
  // before it.
  void add(std::string_view word, int kind) {
    if (find(word) >= 0) return;
    // Keeps the table at most half full, so a probe always meets a free slot and ends. With 512
    // slots, the 257th word gives 257 * 2 = 514 and makes the table grow to 1024.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    insert(word, kind);
  }
  // Rebuilds the table instead of emptying one slot: a hole in a run of probed slots would end the
  // search early and hide words stored behind it.
  void remove(std::string_view word) {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.size(), Slot{});
    count_ = 0;
    for (const auto& s : old)
      if (s.kind >= 0 && s.word != word) insert(s.word, s.kind);
  }
  int find(std::string_view word) const {
    // Without slots the mask below would wrap to the largest size_t and the first probe would read
    // outside the table.
    if (slots_.empty()) return -1;
    // Works because the size is a power of two: with 512 slots the mask is 511, and a hash of 1000
    // starts at slot 488. Probing wraps from slot 511 to 0.
    size_t mask = slots_.size() - 1;
    for (size_t i = hash(word) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      // A negative kind marks a free slot, which proves the word absent, since insert would have
      // used that slot. Stored kinds must therefore not be negative.
      if (s.kind < 0) return -1;
      if (s.word == word) return s.kind;
    }
  }
  int size() const { return static_cast<int>(count_); }

 private:
  struct Slot {
    // A view, not a copy: the text must outlive the table. The words entered here are string
    // literals.
    std::string_view word;
    int kind = -1;
  };
  static size_t hash(std::string_view w) {
    uint32_t h = 2166136261u;
    // Reading bytes as unsigned keeps those above 127 from being sign-extended, so the hash does
    // not depend on whether char is signed.
    for (unsigned char c : w) h = (h ^ c) * 16777619u;
    return h;
  }
  // Expects a word that is not yet present and a table with a free slot; it checks neither. add
  // ensures both, while remove and grow reinsert words that are already unique.
  void insert(std::string_view word, int kind) {
    size_t mask = slots_.size() - 1;
    size_t i = hash(word) & mask;
    while (slots_[i].kind >= 0) i = (i + 1) & mask;
    slots_[i] = {word, kind};
    ++count_;
  }
  void grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    // Every word must be placed again afterwards, because a larger table has a larger mask and so
    // other starting slots.
    slots_.assign(old.empty() ? 512 : old.size() * 2, Slot{});
    count_ = 0;
    for (const auto& s : old)
      if (s.kind >= 0) insert(s.word, s.kind);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

const Keyword_table& full_table() {
  static const Keyword_table table = [] {
    Keyword_table t;
    // Kinds 0 to 9, from EOF to START_FROM_TPP, are not words of the language, so STRING or SOUND
    // in a script stays plain text. The array's order must match the numbering of the T_
    // constants.
    for (int k = 10; k < kind_count; ++k) t.add(kind_names[k], k);
    for (const auto& [word, kind] : aliases) t.add(word, kind);
    return t;
  }();
  return table;
}

const Keyword_table& legacy_table() {
  static const Keyword_table table = [] {
    // A copy, so the removals leave the full table alone. The two additions come after them and
    // exist in this dialect only.
    Keyword_table t = full_table();
    for (const char* w : full_only_words) t.remove(w);
    t.add("EXTEND", T_EXTEND_BOTTOM);
    t.add("IF_FILE_EXISTS", legacy_if_file_exists);
    return t;
  }();
  return table;
}

// Character classes of the word rule.
enum : uint8_t {
  WORD_START = 1,   // 0-9 A-Z a-z _
  WORD_FULL = 2,    // ... and # ' - . after the first character
  WORD_LEGACY = 4,  // ... and # - . (no apostrophe)
  KEY_CHAR = 8,     // A-Z 0-9 _: the only characters of keywords
};
// Filled at compile time and indexed by unsigned byte. Bytes above 127 have no class, so they
// neither start nor continue a word.
constexpr std::array<uint8_t, 256> classes = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (alnum) t[c] |= WORD_START | WORD_FULL | WORD_LEGACY;
    if (c == '#' || c == '-' || c == '.') t[c] |= WORD_FULL | WORD_LEGACY;
    // In the full dialect don't is one word. In the legacy dialect the word ends after don, and
    // the apostrophe is then an invalid character.
    if (c == '\'') t[c] |= WORD_FULL;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') t[c] |= KEY_CHAR;
  }
  return t;
}();

// Begins with the bracket that closes the one opened in invalid.
constexpr std::string_view invalid_hint =
    "]\n HINT: Don't use MS Word to edit your .tp2 files - use ConTEXT (https://www.contexteditor.org/ "
    "instead).";

token make(int kind, const parsing::Location& loc) {
  token t;
  t.kind = kind;
  t.loc = loc;
  return t;
}

token make_text(int kind, std::string_view text, const parsing::Location& loc) {
  token t;
  t.kind = kind;
  // Copies the bytes, so the token does not depend on the buffer's text afterwards.
  t.text.assign(text);
  t.loc = loc;
  return t;
}

/// The current point of the innermost text being read, lb being read.
parsing::Point here(const Lexbuf& lb) {
  const parse_position& p = parsing::the_context();
  return {p.line, p.col, lb.pos()};
}

/// Scanner over one buffer for one call of initial.
class Scanner {
 public:
  Scanner(Lexbuf& lb, Dialect d) : lb_(lb), s_(lb.text()), dialect_(d) {}

  token next() {
    for (;;) {
      const size_t p = lb_.pos();
      // Restarted on every turn of the loop, so blanks and comments skipped before a token do not
      // become part of its lexeme.
      lb_.begin_lexeme();
      if (p >= s_.size()) return end_of_input();
      const unsigned char c = static_cast<unsigned char>(s_[p]);
      // Is -1 at the end of the text, which matches no character, so the two-character tests below
      // need no bounds check.
      const int c1 = at(p + 1);
      switch (c) {
        case ' ':
        case '\f':
        case '\r': {
          size_t q = p + 1;
          while (q < s_.size() && (s_[q] == ' ' || s_[q] == '\f' || s_[q] == '\r')) ++q;
          // The whole run goes to str_adj at once. Tabs and line feeds end the run because they
          // have position functions of their own; a CR before a LF is just a blank here.
          lb_.advance(q - p);
          parsing::str_adj(lb_);
          continue;
        }
        case '\t':
          lb_.advance(1);
          parsing::tab();
          continue;
        case '\n':
          lb_.advance(1);
          parsing::newline();
          continue;
        case '/':
          if (c1 == '*') {
            block_comment(p + 2);
            continue;
          }
          if (c1 == '/') {
            if (line_comment(p + 2)) continue;
            // Drops the comment's text, so the end-of-input token gets an empty lexeme.
            lb_.begin_lexeme();
            return end_of_input();
          }
          return c1 == '=' ? op(2, T_DIVIDE_EQUALS) : op(1, T_DIVIDE);
        case ';': return op(1, T_SEMICOLON);
        case '(': return op(1, T_LPAREN);
        case ')': return op(1, T_RPAREN);
        case '`': return op(1, T_BNOT);
        case '?': return op(1, T_QUESTION);
        case ':': return op(1, T_COLON);
        case '$': return op(1, T_DOLLARS);
        case '*':
          if (c1 == '*') return op(2, T_TIMESTIMES);
          return c1 == '=' ? op(2, T_TIMES_EQUALS) : op(1, T_TIMES);
        case '<':
          if (s_.compare(p, 8, "<<<<<<<<") == 0) {
            token t;
            // When the header line is incomplete nothing has been consumed, and the text falls
            // through to the operators: eight "<" are then read as four T_BLSL tokens.
            if (inlined(p + 8, t)) return t;
          }
          // The longer operator is tested first; otherwise "<<=" would be split into "<<" and "=".
          if (c1 == '<') return at(p + 2) == '=' ? op(3, T_BLSL_EQUALS) : op(2, T_BLSL);
          return c1 == '=' ? op(2, T_LTE) : op(1, T_LT);
        case '>':
          if (c1 == '>') return at(p + 2) == '=' ? op(3, T_BLSR_EQUALS) : op(2, T_BLSR);
          return c1 == '=' ? op(2, T_GTE) : op(1, T_GT);
        case '^':
          if (c1 == '^') return at(p + 2) == '=' ? op(3, T_BXOR_EQUALS) : op(2, T_BXOR);
          return op(1, T_STRING_CONCAT);
        case '&':
          if (c1 == '&') return op(2, T_AND);
          return c1 == '=' ? op(2, T_AND_EQUALS) : op(1, T_BAND);
        case '|':
          if (c1 == '|') return op(2, T_OR);
          return c1 == '=' ? op(2, T_OR_EQUALS) : op(1, T_BOR);
        case '=':
          if (c1 == '=') return op(2, T_EQUALSEQUALS);
          return c1 == '>' ? op(2, T_EQUALSGREATER) : op(1, T_EQUALS);
        case '+':
          // The legacy dialect has no "++". There "++=" reads as "+" and "+=", in the full dialect
          // as "++" and "=".
          if (c1 == '+' && dialect_ == Dialect::Full) return op(2, T_PLUS_PLUS);
          return c1 == '=' ? op(2, T_PLUS_EQUALS) : op(1, T_PLUS);
        case '-':
          // Reached only when a token starts with "-". Inside a word it is an ordinary character,
          // so 5-3 without blanks is one word and not a subtraction.
          if (c1 == '-' && dialect_ == Dialect::Full) return op(2, T_MINUS_MINUS);
          return c1 == '=' ? op(2, T_MINUS_EQUALS) : op(1, T_MINUS);
        case '!': {
          token t;
          // Tried before the operators: "!5" and "!-5" are references, while "!=" and "!x" have no
          // digits in that place and go on to the next line.
          if (reference(p, T_FORCED_STRING_REF, t)) return t;
          return c1 == '=' ? op(2, T_NOTEQUALS) : op(1, T_NOT);
        }
        case '#':
        case '@': {
          token t;
          if (reference(p, c == '#' ? T_STRING_REF : T_TRANS_REF, t)) return t;
          // Does not return, so control cannot run on into the next case.
          invalid(p);
        }
        case '[': return delimited(p, ']', T_SOUND);
        case '"':
        case '%': return delimited(p, static_cast<char>(c), T_STRING);
        case '~':
          // Must come before the plain tilde rule, which would read the first two tildes as an
          // empty string.
          if (s_.compare(p, 5, "~~~~~") == 0) return wide_string(p);
          return delimited(p, '~', T_STRING);
        default:
          if (classes[c] & WORD_START) return word(p);
          invalid(p);
      }
    }
  }

 private:
  int at(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : -1; }

  // Consumes len bytes first, so that accept_token sees the complete operator as the lexeme.
  token op(size_t len, int kind) {
    lb_.advance(len);
    return make(kind, parsing::accept_token(lb_));
  }

  /// EOF, at the point reached (a buffer read with no position pushed
  /// has none).
  token end_of_input() {
    // Without a pushed position there is nothing to locate the token by, so it gets a default
    // location and accept_token is not called.
    if (parsing::state.context_stack.empty()) return make(T_EOF, {});
    return make(T_EOF, parsing::accept_token(lb_));
  }

  /// Moves the buffer to offset q (forward only), the lexeme growing.
  void move_to(size_t q) { lb_.advance(q - lb_.pos()); }

  /// Calls newline for every line feed of s_[from, to).
  void count_lines(size_t from, size_t to) {
    // Changes only the driver's line position. The buffer stays where it is, so callers also need
    // move_to.
    const char* b = s_.data();
    for (const char* q = b + from; q < b + to;) {
      const void* hit = std::memchr(q, '\n', static_cast<size_t>(b + to - q));
      if (!hit) break;
      parsing::newline();
      q = static_cast<const char*>(hit) + 1;
    }
  }

  [[noreturn]] void invalid(size_t p) {
    // Only this one byte is consumed and shown, so of a character encoded in several bytes the
    // message holds just the first.
    lb_.advance(1);
    parsing::str_adj(lb_);
    std::string msg = "invalid character [";
    msg += s_[p];
    msg += invalid_hint;
    parsing::lex_error(msg);
  }

  /// A body between two delimiters, line ends included; without the
  /// closing one, the opening character is invalid.
  token delimited(size_t p, char close, int kind) {
    // There is no escape sequence: the first closing character ends the body. A text that contains
    // one must use another delimiter.
    size_t q = s_.find(close, p + 1);
    if (q == std::string::npos) invalid(p);
    move_to(q + 1);
    // Line ends inside the body are handed over as part of this one lexeme, so count_lines is not
    // called here.
    auto loc = parsing::accept_token(lb_);
    // The length leaves out both delimiters: for ~ab~ at p = 0, q is 3 and the body has 3 - 0 - 1
    // = 2 bytes.
    return make_text(kind, std::string_view(s_).substr(p + 1, q - p - 1), loc);
  }

  token wide_string(size_t p) {
    lb_.advance(5);
    // Covers only the opening run for now; the end of the location is set once the closing run has
    // been passed.
    auto loc = parsing::accept_token(lb_);
    const size_t body = p + 5;
    // The first run of five closes the string, so the body can hold up to four tildes in a row.
    // With six at the end, the last one is left over for the next token.
    size_t q = s_.find("~~~~~", body);
    if (q == std::string::npos) {
      // Lines are counted to the end before the error is raised, so the driver's position stands
      // at the end of the input, not at the opening run.
      count_lines(body, s_.size());
      move_to(s_.size());
      lb_.begin_lexeme();
      parsing::lex_error("unterminated ~~~~~ string");
    }
    count_lines(body, q);
    move_to(q);
    // Starts a new lexeme, so that after the return it holds only the five closing tildes.
    lb_.begin_lexeme();
    lb_.advance(5);
    loc.end = here(lb_);
    return make_text(T_STRING, std::string_view(s_).substr(body, q - body), loc);
  }

  /// An inlined file after its eight "<": blanks, the name, an optional CR
  /// and a line feed, then the contents up to eight ">". False (nothing
  /// consumed) when the header line is not complete.
  bool inlined(size_t q, token& t) {
    const size_t n = s_.size();
    while (q < n && s_[q] == ' ') ++q;
    // Only spaces are skipped before the name; a tab would belong to it, and so do blanks after
    // it. For "<<<<<<<< a.txt" the name is a.txt.
    const size_t name = q;
    while (q < n && s_[q] != '\r' && s_[q] != '\n') ++q;
    const size_t name_end = q;
    if (q < n && s_[q] == '\r') ++q;
    // A CR counts as part of the line end only when a line feed follows it directly. Up to here
    // only the local q has moved, so returning false leaves the buffer as it was.
    if (q >= n || s_[q] != '\n') return false;
    const size_t body = q + 1;
    // The header is consumed with its line feed, so the contents start on the next line.
    move_to(body);
    auto loc = parsing::accept_token(lb_);
    size_t e = s_.find(">>>>>>>>", body);
    if (e == std::string::npos) {
      count_lines(body, n);
      move_to(n);
      lb_.begin_lexeme();
      parsing::lex_error("unterminated inlined file");
    }
    count_lines(body, e);
    move_to(e);
    lb_.begin_lexeme();
    lb_.advance(8);
    parsing::newline();
    loc.end = here(lb_);
    t.kind = T_INLINED_FILE;
    t.loc = loc;
    t.text.assign(s_, name, name_end - name);
    // The line feed in front of the closing run belongs to the contents. A closing run right after
    // the header gives empty contents.
    t.contents.assign(s_, body, e - body);
    return true;
  }

  /// "#", "@" or "!" with an optional "-" and digits. False (nothing
  /// consumed) when no digit follows.
  bool reference(size_t p, int kind, token& t) {
    size_t q = p + 1;
    if (q < s_.size() && s_[q] == '-') ++q;
    const size_t digits = q;
    while (q < s_.size() && s_[q] >= '0' && s_[q] <= '9') ++q;
    if (q == digits) return false;
    move_to(q);
    t.loc = parsing::accept_token(lb_);
    // Starts behind the marker but includes the minus sign, which from_chars accepts: "#-12" gives
    // -12.
    const char* first = s_.data() + p + 1;
    const char* last = s_.data() + q;
    int value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    // A number that does not fit an int fails instead of being cut off: 2147483647 passes and
    // 2147483648 does not. The token has already been consumed by then.
    if (ec != std::errc() || end != last)
      throw Failure("reference number out of range: " + std::string(lb_.lexeme()));
    t.kind = kind;
    t.number = value;
    return true;
  }

  token word(size_t p) {
    const uint8_t cont = dialect_ == Dialect::Full ? WORD_FULL : WORD_LEGACY;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s_.data());
    const size_t n = s_.size();
    // Holds the KEY_CHAR bit for as long as every byte read has it. COPY keeps it to the end,
    // while Copy loses it at the "o" and is never looked up.
    uint8_t key = classes[b[p]] & KEY_CHAR;
    size_t q = p + 1;
    while (q < n && (classes[b[q]] & cont)) {
      key &= classes[b[q]];
      ++q;
    }
    lb_.advance(q - p);
    const auto loc = parsing::accept_token(lb_);
    std::string_view w = std::string_view(s_).substr(p, q - p);
    // Keywords begin with a capital and hold only capitals, digits and "_".
    const bool may_be_keyword = key && b[p] >= 'A' && b[p] <= 'Z';
    if (dialect_ == Dialect::Full) {
      // An unknown word is not an error but a string token, so a misspelt keyword first shows up
      // in the parser. Numbers such as 10 arrive as strings too.
      int k = may_be_keyword ? full_table().find(w) : -1;
      return k >= 0 ? make(k, loc) : make_text(T_STRING, w, loc);
    }
    // The legacy dialect asks both tables, and a word must be in both to be a keyword or in
    // neither to be a string.
    int legacy = may_be_keyword ? legacy_table().find(w) : -1;
    int full = may_be_keyword ? full_table().find(w) : -1;
    if (legacy >= 0 && full >= 0) return make(legacy, loc);
    if (legacy < 0 && full < 0) return make_text(T_STRING, w, loc);
    // Exactly one table knows the word. ABS, for instance, is in full_only_words, so in the legacy
    // dialect it ends here.
    throw Not_found();
  }

  void block_comment(size_t q) {
    const size_t n = s_.size();
    int depth = 1;
    while (q < n) {
      const char c = s_[q];
      if (c == '*' && q + 1 < n && s_[q + 1] == '/') {
        q += 2;
        if (--depth == 0) {
          // The buffer moves only here, in one step, while the line feeds have already been
          // reported one by one during the scan.
          move_to(q);
          return;
        }
      } else if (c == '/' && q + 1 < n && s_[q + 1] == '*') {
        q += 2;
        ++depth;
      } else {
        if (c == '\n') parsing::newline();
        ++q;
      }
    }
    move_to(n);
    lb_.begin_lexeme();
    parsing::lex_error("unterminated comment");
  }

  /// Skips to and past the line feed; false at the end of input.
  bool line_comment(size_t q) {
    size_t e = s_.find('\n', q);
    // A comment on a last line without a line feed consumes the rest, and the caller then returns
    // the end-of-input token.
    if (e == std::string::npos) {
      move_to(s_.size());
      return false;
    }
    move_to(e + 1);
    parsing::newline();
    return true;
  }

  Lexbuf& lb_;
  const std::string& s_;
  Dialect dialect_;
};

}  // namespace

// A new Scanner for each call costs little, as it holds two references and the dialect.
token initial(Lexbuf& lexbuf, Dialect dialect) { return Scanner(lexbuf, dialect).next(); }

std::string_view kind_name(int kind) {
  // A number outside the table gives an empty view instead of a read past its end.
  return kind >= 0 && kind < kind_count ? kind_names[kind] : std::string_view();
}

std::string tokenKindDesc(int kind) {
  switch (kind) {
    case T_EOF: return "EOF";
    case T_SOUND: return "[]";
    case T_STRING: return "~~";
    case T_INLINED_FILE: return "<<<<<<<<";
    case T_STRING_REF: return "#";
    case T_TRANS_REF: return "@";
    case T_FORCED_STRING_REF: return "!";
  }
  // The remaining kinds are described by their table name; a number outside the table is printed
  // as it is, so -1 gives "token kind -1".
  if (kind > 0 && kind < kind_count) return kind_names[kind];
  return "token kind " + std::to_string(kind);
}

// After a five-tilde string or an inlined file this is only the closing run, because those rules
// restart the lexeme before it.
std::string string_of(const Lexbuf& lexbuf) { return std::string(lexbuf.lexeme()); }

// Gives -1 for a word that is not a keyword; the comparison is exact, so copy is not found
// although COPY is.
int keyword_kind(std::string_view word) { return full_table().find(word); }
int legacy_keyword_kind(std::string_view word) { return legacy_table().find(word); }
// Counts words, not kinds, so each alias counts as well.
int keyword_count() { return full_table().size(); }
int legacy_keyword_count() { return legacy_table().size(); }

}  // namespace kemlu::tlexer
