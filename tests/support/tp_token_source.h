// A stand-in token source for installation-script text, for the GLR
// engine's tests and benchmark while the real lexer lives elsewhere. It
// knows the token kinds (by the names the parse tables carry), words,
// quoted texts, references, sounds, operators and comments, which is
// enough for well-formed scripts; it has no error reports and no parse
// positions.
#pragma once

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "elkhound/lexer_interface.h"
#include "elkhound/parse_tables.h"

namespace kemlu::testing {

/// One token: its kind and, for texts and numbers, its value.
struct Tp_token {
  // A term number of the parse tables: one of the fixed constants of Tp_token_source, or a number
  // looked up by term name.
  int kind;
  // A std::string for kSTRING and kSOUND, an int for the three reference kinds. Keywords,
  // operators and the end token leave it empty, and so does every token when tokens() is called
  // with with_values false.
  elkhound::SemanticValue value;
};

// The constructor builds the word and operator maps from the tables' term names, and tokens() only
// reads them, so one source can split many texts. The names are copied into the maps.
class Tp_token_source {
 public:
  // These numbers are fixed here and not looked up, so they must agree with the numbering of the
  // tables that are passed in.
  static constexpr int kEOF = 0, kSOUND = 1, kSTRING = 2, kSTRING_REF = 4, kTRANS_REF = 5, kFORCED_STRING_REF = 6;

  explicit Tp_token_source(const elkhound::packed_tables& tables) {
    // Terms below 10 are left out, so no word in a script can turn into one of them by spelling
    // its name. The operators' names enter the map here too, which the lookup of ops below depends
    // on.
    for (int k = 10; k < tables.numTerms; ++k) keywords_[tables.termNames[k]] = k;
    static const std::pair<const char*, const char*> ops[] = {
        {";", "SEMICOLON"}, {"!=", "NOTEQUALS"}, {">>", "BLSR"}, {"<<", "BLSL"}, {"(", "LPAREN"},
        {"++", "PLUS_PLUS"}, {"-=", "MINUS_EQUALS"}, {":", "COLON"}, {"`", "BNOT"}, {"?", "QUESTION"},
        {"&&", "AND"}, {"^^=", "BXOR_EQUALS"}, {"/", "DIVIDE"}, {"*", "TIMES"}, {"**", "TIMESTIMES"},
        {"*=", "TIMES_EQUALS"}, {"<<=", "BLSL_EQUALS"}, {">", "GT"}, {")", "RPAREN"}, {"^", "STRING_CONCAT"},
        {"&", "BAND"}, {"||", "OR"}, {"/=", "DIVIDE_EQUALS"}, {"&=", "AND_EQUALS"}, {">=", "GTE"},
        {"^^", "BXOR"}, {"|=", "OR_EQUALS"}, {"+=", "PLUS_EQUALS"}, {"==", "EQUALSEQUALS"}, {"<=", "LTE"},
        {"=", "EQUALS"}, {"+", "PLUS"}, {"=>", "EQUALSGREATER"}, {"$", "DOLLARS"}, {"<", "LT"},
        {"-", "MINUS"}, {"|", "BOR"}, {"!", "NOT"}, {"--", "MINUS_MINUS"}, {">>=", "BLSR_EQUALS"},
    };
    // at() throws if the tables have no term of that name, so a mismatch shows up at construction
    // and not as a wrong token later.
    for (auto& [text, name] : ops) ops_.emplace_back(text, keywords_.at(name));
    static const std::pair<const char*, const char*> aliases[] = {
        {"STR_CMP", "STRING_COMPARE"}, {"STRING_COMPARE_REGEXP", "STRING_MATCHES_REGEXP"},
        {"LPM", "LAUNCH_PATCH_MACRO"}, {"LAUNCH_MACRO_PATCH", "LAUNCH_PATCH_MACRO"},
        {"LAM", "LAUNCH_ACTION_MACRO"}, {"LAUNCH_MACRO_ACTION", "LAUNCH_ACTION_MACRO"},
        {"LPF", "LAUNCH_PATCH_FUNCTION"}, {"LAUNCH_FUNCTION_PATCH", "LAUNCH_PATCH_FUNCTION"},
        {"LAF", "LAUNCH_ACTION_FUNCTION"}, {"LAUNCH_FUNCTION_ACTION", "LAUNCH_ACTION_FUNCTION"},
        {"DEFINE_MACRO_PATCH", "DEFINE_PATCH_MACRO"}, {"DEFINE_MACRO_ACTION", "DEFINE_ACTION_MACRO"},
        {"DEFINE_FUNCTION_PATCH", "DEFINE_PATCH_FUNCTION"}, {"DEFINE_FUNCTION_ACTION", "DEFINE_ACTION_FUNCTION"},
        {"MAKE_BIFF", "BIFF"}, {"WRITE_ASCIIE", "WRITE_EVALUATED_ASCII"},
        {"WRITE_ASCIIT", "WRITE_ASCII_TERMINATED"}, {"WRITE_ASCII_TERMINATE", "WRITE_ASCII_TERMINATED"},
        {"WRITE_ASCIIL", "WRITE_ASCII_LIST"}, {"SUB_COMPONENT", "SUBCOMPONENT"},
        {"OUTER_INNER_PATCH", "OUTER_PATCH"}, {"OUTER_INNER_PATCH_SAVE", "OUTER_PATCH_SAVE"},
        {"ACTION_INCLUDE", "INCLUDE"}, {"ACTION_REINCLUDE", "REINCLUDE"}, {"CLEAR_ARRAY", "PATCH_CLEAR_ARRAY"},
        {"DEFINE_ARRAY", "PATCH_DEFINE_ARRAY"}, {"PHP_EACH", "PATCH_PHP_EACH"},
        {"PATCH_DEFINE_ASSOCIATIVE_ARRAY", "DEFINE_ASSOCIATIVE_ARRAY"}, {"A_B_P", "APPLY_BCS_PATCH"},
        {"R_B_B", "REPLACE_BCS_BLOCK"}, {"R_B_B_RE", "REPLACE_BCS_BLOCK_REGEXP"},
        {"BUT_ONLY", "BUT_ONLY_IF_IT_CHANGES"}, {"I_S_I", "IF_SIZE_IS"},
        {"LOOKUP_IDS_SYMBOL_OF_INT", "SET_IDS_SYMBOL_OF_INT"}, {"ADD_GAM_NPC", "PATCH_GAM"},
        {"ADD_GAME_NPC", "PATCH_GAM"}, {"EVAL", "EVALUATE_BUFFER"},
    };
    // Must come after the tables' names are in the map, because each alias takes the number of an
    // existing term. A word that is already there gets the alias's number instead of its own.
    for (auto& [word, name] : aliases) keywords_[word] = keywords_.at(name);
  }

  /// The tokens of text, ending with EOF. A character that starts no
  /// token is skipped.
  std::vector<Tp_token> tokens(std::string_view text, bool with_values = true) const {
    std::vector<Tp_token> out;
    size_t i = 0, n = text.size();
    // With with_values false the kinds and their order stay the same, but no string is stored in
    // the tokens.
    auto value = [&](std::string s) {
      return with_values ? elkhound::SemanticValue::of<std::string>(std::move(s)) : elkhound::SemanticValue();
    };
    // The order of the branches matters: comments are tried before the operator "/", and
    // references before the operator "!".
    while (i < n) {
      // Unsigned, because the cctype functions are undefined for negative values, which a plain
      // char above 127 may have.
      unsigned char c = text[i];
      if (std::isspace(c)) {
        ++i;
      } else if (text.compare(i, 2, "//") == 0) {
        while (i < n && text[i] != '\n') ++i;
      } else if (text.compare(i, 2, "/*") == 0) {
        size_t e = text.find("*/", i + 2);
        i = e == std::string_view::npos ? n : e + 2;
      } else if (c == '~' || c == '"' || c == '%') {
        // A text ends at the next character equal to the one that opened it; there are no escapes.
        // Without a closing mark it runs to the end, and i becomes n + 1, which still ends the
        // loop.
        size_t e = text.find(static_cast<char>(c), i + 1);
        if (e == std::string_view::npos) e = n;
        out.push_back({kSTRING, value(std::string(text.substr(i + 1, e - i - 1)))});
        i = e + 1;
      } else if (c == '[') {
        size_t e = text.find(']', i + 1);
        if (e == std::string_view::npos) e = n;
        out.push_back({kSOUND, value(std::string(text.substr(i + 1, e - i - 1)))});
        i = e + 1;
      } else if ((c == '@' || c == '#' || c == '!') && i + 1 < n &&
                 (std::isdigit(static_cast<unsigned char>(text[i + 1])) ||
                  (text[i + 1] == '-' && i + 2 < n && std::isdigit(static_cast<unsigned char>(text[i + 2]))))) {
        // Reached only if a digit, or a minus and a digit, follows the mark, so "!(" falls through
        // to NOT. b is behind the mark but before the minus: "@-2" gives the number text "-2".
        size_t b = ++i;
        if (text[i] == '-') ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        int kind = c == '@' ? kTRANS_REF : c == '#' ? kSTRING_REF : kFORCED_STRING_REF;
        // stoi throws for a number that does not fit an int, but only when values are wanted.
        out.push_back({kind, with_values ? elkhound::SemanticValue::of<int>(std::stoi(std::string(text.substr(b, i - b))))
                                         : elkhound::SemanticValue()});
      } else if (std::isalnum(c) || c == '_') {
        // The first character is a letter, digit or underscore; later ones may also be any of
        // _#'-. and so "a-b" is one word while "a - b" is three tokens.
        size_t b = i++;
        while (i < n && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                         std::strchr("_#'-.", text[i])))
          ++i;
        std::string word(text.substr(b, i - b));
        // The lookup is case-sensitive, and a word that is not found, plain numbers included,
        // becomes a kSTRING. Quoted texts never get here, so ~COPY~ stays a text.
        auto kw = keywords_.find(word);
        if (kw != keywords_.end()) out.push_back({kw->second, {}});
        else out.push_back({kSTRING, value(std::move(word))});
      } else {
        // The longest operator wins whatever the order of ops_: for "<<=" the matches "<", "<<"
        // and "<<=" have lengths 1, 2 and 3, and only a longer one replaces the best so far.
        size_t best = 0;
        int kind = -1;
        for (auto& [op, k] : ops_)
          if (op.size() > best && text.compare(i, op.size(), op) == 0) best = op.size(), kind = k;
        if (kind < 0) {
          ++i;
          continue;
        }
        out.push_back({kind, {}});
        i += best;
      }
    }
    // Added even for an empty text, so the list always has a last element for
    // Token_list_lexer::load() to fall back on.
    out.push_back({kEOF, {}});
    return out;
  }

 private:
  std::unordered_map<std::string, int> keywords_;
  std::vector<std::pair<std::string, int>> ops_;
};

/// Feeds a token list to the engine, primed with a first token (the start
/// pseudo-token of the script grammar, or the list's own first token).
class Token_list_lexer : public elkhound::LexerInterface {
 public:
  // toks and names are kept by reference and must outlive the lexer, and toks must not be empty.
  // With a first_kind of 0 or more, the list's first token is delivered by the first getToken();
  // otherwise it is current at once.
  Token_list_lexer(const std::vector<Tp_token>& toks, const elkhound::packed_tables& names, int first_kind = -1)
      : toks_(toks), names_(names) {
    if (first_kind >= 0) {
      tokType = first_kind;
    } else {
      load();
    }
  }
  void getToken() override { load(); }
  std::string tokenDesc() const override { return tokenKindDesc(tokType); }
  // kind is used as an index without a check, so it must be a term number of these tables.
  std::string tokenKindDesc(int kind) const override { return names_.termNames[kind]; }

 private:
  void load() {
    // Past the end the last token is given again and again, so the engine may go on asking after
    // EOF.
    const Tp_token& t = toks_[pos_ < toks_.size() ? pos_ : toks_.size() - 1];
    ++pos_;
    tokType = t.kind;
    sval = t.value;
  }
  const std::vector<Tp_token>& toks_;
  const elkhound::packed_tables& names_;
  // Index of the next token to load, one past the current one. It keeps counting beyond the end of
  // the list.
  size_t pos_ = 0;
};

}  // namespace kemlu::testing
