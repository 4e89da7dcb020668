// Text and regexp patches, file joins and compression: the patches that
// treat the buffer as text (replacing, counting and substituting by
// regular expressions or %NAME% references) or as a whole (other files
// appended, inserted or written over it, slices inflated and deflated).
// Patterns go through the regexp unit with its syntax and limits;
// compression through cbif. Does not: load game resources, or know any
// file format.
//
// Options of the pattern kinds: CASE_SENSITIVE matches case-sensitively,
// CASE_INSENSITIVE or none folds case (REPLACE_EVALUATE: folds only with
// CASE_INSENSITIVE); EXACT_MATCH reads the text literally, EVALUATE_REGEXP
// or none as a regular expression. Global replacement scans from the
// start, replaces each leftmost match and goes on after it (one character
// further after an empty match, that character kept); matches never
// overlap.
//
// | kind | written | effect |
// |---|---|---|
// | REPLACE | REPLACE [case] [match] regexp string | the string resolved (a new string of the run when needed, also without a match); every match replaced by its decimal index |
// | REPLACE_TEXTUALLY | REPLACE_TEXTUALLY [case] [match] from to [(size)] | every match of from replaced by the template to (\0-\9, \\); with a size both texts NUL-padded to it first |
// | REPLACE_EVALUATE | REPLACE_EVALUATE [case] regexp BEGIN patches END replacement | per match: MATCH0..MATCH20 bound, patches run (failures ignored), match replaced by the substituted template |
// | COUNT_REGEXP_INSTANCES | COUNT_REGEXP_INSTANCES [case] [match] regexp variable | variable := the number of matches (empty pieces kept; -1 on an empty buffer); a reading kind |
// | EVALUATE_BUFFER | EVALUATE_BUFFER (EVAL) | %NAME% substitution over the whole buffer |
// | EVALUATE_BUFFER_SPECIAL | EVALUATE_BUFFER_SPECIAL delimiter | the same for names between two delimiter characters |
// | APPEND_FILE | APPEND_FILE / APPEND_FILE_EVALUATE file | the file's bytes appended (%NAME%-substituted for the second form) |
// | WRITE_FILE | WRITE_FILE / INSERT_FILE offset file | the file's bytes written over the buffer in place / inserted at the offset |
// | DECOMPRESS_REPLACE_FILE | DECOMPRESS_REPLACE_FILE / _INTO_FILE start end / _INTO_VAR variable, after offset length size | a slice inflated to exactly the size: the new buffer, the bytes start..end replaced, or a variable |
// | COMPRESS_REPLACE_FILE | COMPRESS_REPLACE_FILE / _INTO_FILE start end / _INTO_VAR variable, after offset length level | a slice deflated at the level, delivered the same way |
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "game/cbif.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"

namespace kemlu::tppatch {

namespace {

using P = Tp_Patch;

// The pattern of REPLACE, REPLACE_TEXTUALLY and COUNT_REGEXP_INSTANCES,
// already substituted: folded unless CASE_SENSITIVE, literal with
// EXACT_MATCH.
regexp::Regexp compiled(const std::string& pattern, const std::optional<bool>& case_sensitive,
                        const std::optional<bool>& exact_match) {
  const bool fold = case_sensitive != true;
  return exact_match == true ? regexp::compile_literal(pattern, fold) : regexp::compile(pattern, fold);
}

// Whether n bytes from offset o lie inside a text of len bytes.
bool fits(long long o, long long n, long long len) { return o >= 0 && n >= 0 && o <= len && n <= len - o; }

long long length_of(const std::string& buffer) { return static_cast<long long>(buffer.size()); }

// The bytes from start (included) to end (excluded) of buffer replaced
// by bytes; a range outside the buffer fails as a byte-string cut does.
void replace_range(std::string& buffer, long long start, long long end, std::string_view bytes) {
  if (!fits(start, end - start, length_of(buffer))) throw Invalid_argument("String.sub");
  buffer.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), bytes);
}

// The result of a (de)compression delivered to its target: the whole
// buffer, a range of it (start and end evaluated now), or a variable.
void deliver(const Context& c, std::string& buffer, const Tp_Compress_Target& target, std::string result) {
  using T = Tp_Compress_Target;
  if (target.is<T::REPLACE_FILE>()) {
    buffer = std::move(result);
  } else if (const auto* v = target.get_if<T::INTO_VAR>()) {
    var::set_string(tppe::eval_pe_str(*v->variable), std::move(result));
  } else {
    const auto& range = target.as<T::INTO_FILE>();
    const std::int32_t start = tppe::eval_pe(buffer, c.g, *range.start);
    const std::int32_t end = tppe::eval_pe(buffer, c.g, *range.end);
    replace_range(buffer, start, end, result);
  }
}

// --- REPLACE_EVALUATE's patch list ----------------------------------------
//
// The list runs over the text being rewritten, and its buffer is thrown
// away afterwards; but what its patches overwrite in place lands in the
// text, as long as no patch before them has made a new buffer. Patches
// known to keep the buffer (reads, variables, in-place writes, and
// conditions and loops made of nothing else) run on the text itself;
// patches known to make a new buffer send the rest of the list to a copy;
// any other patch (a condition or loop holding such a patch, calls,
// includes, the table and resource rewrites) runs on a copy that replaces
// the text when it kept the text's length.

enum class Hold { keeps, new_buffer, either };

template <class K, class... Ks>
constexpr bool one_of = (std::is_same_v<K, Ks> || ...);

Hold hold_of(const Tp_Patch& p);

bool keeps(const Tp_Patch_list& patches) {
  return std::all_of(patches.begin(), patches.end(),
                     [](const Ref<Tp_Patch>& p) { return hold_of(*p) == Hold::keeps; });
}

Hold keeps_if(bool b) { return b ? Hold::keeps : Hold::either; }

template <class K>
Hold hold_of_kind([[maybe_unused]] const K& k) {
  if constexpr (one_of<K, P::READ_BYTE, P::READ_SBYTE, P::READ_SHORT, P::READ_SSHORT, P::READ_LONG, P::READ_SLONG,
                       P::READ_ASCII, P::READ_STRREF, P::GET_STRREF, P::READ_2DA_ENTRY, P::READ_2DA_ENTRIES_NOW,
                       P::READ_2DA_ENTRY_FORMER, P::COUNT_2DA_ROWS, P::COUNT_2DA_COLS, P::COUNT_REGEXP_INSTANCES,
                       P::WRITE_BYTE, P::WRITE_SHORT, P::WRITE_LONG, P::WRITE_ASCII, P::WRITE_ASCII_TERMINATED,
                       P::SAY, P::SAY_EVALUATED, P::SET, P::SPRINT, P::SPRINTF, P::SNPRINT, P::TEXT_SPRINT,
                       P::SPACES, P::QUOTE, P::TO_LOWER, P::TO_UPPER, P::SET_IDS_SYMBOL_OF_INT, P::PATCH_READLN,
                       P::PATCH_PRINT, P::PATCH_RANDOM_SEED, P::PATCH_SILENT, P::PATCH_VERBOSE,
                       P::PATCH_DEFINE_ARRAY, P::DEFINE_ASSOCIATIVE_ARRAY, P::PATCH_CLEAR_ARRAY,
                       P::GET_OFFSET_ARRAY, P::GET_OFFSET_ARRAY2, P::INNER_ACTION, P::INNER_PATCH,
                       P::INNER_PATCH_FILE, P::INNER_PATCH_SAVE>)
    return Hold::keeps;
  else if constexpr (one_of<K, P::INSERT_BYTES, P::DELETE_BYTES, P::REPLACE, P::REPLACE_TEXTUALLY,
                            P::REPLACE_EVALUATE, P::EVALUATE_BUFFER, P::EVALUATE_BUFFER_SPECIAL, P::APPEND_FILE>)
    return Hold::new_buffer;
  else if constexpr (std::is_same_v<K, P::WRITE_FILE>)
    return k.insert ? Hold::new_buffer : Hold::keeps;
  else if constexpr (one_of<K, P::DECOMPRESS_REPLACE_FILE, P::COMPRESS_REPLACE_FILE>)
    return k.target->template is<Tp_Compress_Target::INTO_VAR>() ? Hold::keeps : Hold::new_buffer;
  else if constexpr (std::is_same_v<K, P::PATCH_IF>)
    return keeps_if(keeps(k.then) && keeps(k.otherwise));
  else if constexpr (std::is_same_v<K, P::FOR>)
    return keeps_if(keeps(k.init) && keeps(k.step) && keeps(k.body));
  else if constexpr (one_of<K, P::WHILE, P::PATCH_FOR_EACH, P::PATCH_BASH_FOR, P::PATCH_PHP_EACH>)
    return keeps_if(keeps(k.body));
  else
    return Hold::either;
}

Hold hold_of(const Tp_Patch& p) {
  return std::visit([](const auto& k) { return hold_of_kind(k); }, p.node);
}

// Runs the list over text with the rule above (holds: what each patch
// does with its buffer). A failure ends the list and is ignored (the
// failing patch has printed its own lines).
void run_match_patches(const Context& c, std::string& text, const Tp_Patch_list& patches,
                       const std::vector<Hold>& holds) {
  std::optional<std::string> detached;  // the new buffer, once a patch has made one
  try {
    for (size_t i = 0; i < patches.size(); ++i) {
      const Tp_Patch& p = *patches[i];
      if (detached) {
        process_patch2(c, *detached, p);
        continue;
      }
      switch (holds[i]) {
        case Hold::keeps: process_patch2(c, text, p); break;
        case Hold::new_buffer:
          detached = text;
          process_patch2(c, *detached, p);
          break;
        case Hold::either: {
          std::string copy = text;
          try {
            process_patch2(c, copy, p);
          } catch (const Error&) {
            if (copy.size() == text.size()) text = std::move(copy);
            throw;
          }
          if (copy.size() == text.size()) text = std::move(copy);
          else detached = std::move(copy);
          break;
        }
      }
    }
  } catch (const Error&) {
  }
}

// MATCH0 ... MATCH20 := the groups of m that took part in it.
void bind_matches(const regexp::Match& m) {
  for (int i = 0; i <= 20 && i <= m.group_count(); ++i)
    if (m.matched(i)) var::set_string("MATCH" + std::to_string(i), m.group(i));
}

// Where the match that ends the piece starting at s ends (npos when the
// piece is the last): the leftmost match at or after t = s that ends
// after t, where an empty match right at t sends the search one
// character further.
size_t end_of_next_piece(const regexp::Regexp& re, std::string_view text, size_t s) {
  for (size_t t = s;; ++t) {
    // Built in place: a search of a short literal costs no more than
    // copying a match.
    const std::optional<regexp::Match> m = regexp::find_forward(re, text, t);
    if (!m) return std::string_view::npos;
    if (m->end() > t) return m->end();
    if (t >= text.size()) return std::string_view::npos;
  }
}

}  // namespace

void patch(const Context& c, std::string& buffer, const P::REPLACE& p) {
  const regexp::Regexp re = compiled(var::get_string(p.pattern), p.case_sensitive, p.exact_match);
  tlk_string text = p.replacement;
  if (text.kind == tlk_string::LOCAL_STRING) {
    lse& l = text.local;
    l = lse{var::get_string(l.male), var::get_string(l.male_sound), var::get_string(l.female),
            var::get_string(l.female_sound)};
  }
  const tlk_string index = dc::resolve_tlk_string(c.g, text);
  buffer = regexp::replace_all(re, std::to_string(index.number), buffer);
}

void patch(const Context& c, std::string& buffer, const P::REPLACE_TEXTUALLY& p) {
  std::string from = var::get_string(p.pattern);
  std::string to = var::get_string(p.replacement);
  if (p.size) {
    const std::int32_t n = tppe::eval_pe(buffer, c.g, **p.size);
    if (n > 0) {
      const size_t size = static_cast<size_t>(n);
      if (to.size() < size) to.resize(size, '\0');
      if (from.size() < size) from.resize(size, '\0');
    }
    if (util_state.debug_internal_flag) {
      // A position that the from text lacks shows as "[none]".
      for (size_t i = 0; i < to.size(); ++i) {
        const int t = static_cast<unsigned char>(to[i]);
        if (i < from.size()) {
          const int f = static_cast<unsigned char>(from[i]);
          log_and_print("%c[%d] -> %c[%d] \n", f, f, t, t);
        } else {
          log_and_print("[none] -> %c[%d] \n", t, t);
        }
      }
    }
  }
  const regexp::Regexp re = compiled(from, p.case_sensitive, p.exact_match);
  buffer = regexp::replace_all(re, to, buffer);
}

void patch(const Context& c, std::string& buffer, const P::REPLACE_EVALUATE& p) {
  const regexp::Regexp re = regexp::compile(var::get_string(p.pattern), p.case_sensitive == false);
  std::string& text = buffer;  // rewritten where it stands: the new buffer is the text at the end
  std::vector<Hold> holds;
  for (const Ref<Tp_Patch>& q : p.patches) holds.push_back(hold_of(*q));
  size_t resume = 0;
  while (resume <= text.size()) {
    const std::optional<regexp::Match> found = regexp::find_forward(re, text, resume);
    if (!found) break;
    const size_t pos = found->start();
    bool empty = found->end() == pos;
    bind_matches(*found);
    if (!p.patches.empty()) run_match_patches(c, text, p.patches, holds);
    const std::string replacement = var::get_string(p.replacement);
    // The first match of the text from pos on, read as a text of its own
    // (patches may have changed the bytes; ^ holds at its start), is the
    // one replaced. after: where the replacement ends.
    size_t after = pos;
    const std::string_view rest = std::string_view(text).substr(pos);
    if (const std::optional<regexp::Match> m = regexp::find_forward(re, rest, 0)) {
      std::string expanded;
      try {
        expanded = regexp::expand(*m, replacement);
      } catch (const Failure&) {
        break;  // a bad template ends the rewriting, with what is done kept
      }
      empty = m->end() == m->start();
      text.replace(pos + m->start(), m->end() - m->start(), expanded);
      after = pos + m->start() + expanded.size();
    }
    // The scan resumes after the replacement as written (its group
    // references unexpanded). After an empty match that would be the
    // same place again, and the loop would never end: it resumes one
    // character past the replacement instead.
    resume = pos + replacement.size();
    if (empty && resume <= after) resume = after + 1;
  }
}

void read(const std::string&, game&, const std::string& buffer, const P::COUNT_REGEXP_INSTANCES& p) {
  const std::string pattern = var::get_string(p.pattern);
  const std::string name = var::get_string(tppe::eval_pe_str(*p.variable));
  const regexp::Regexp re = compiled(pattern, p.case_sensitive, p.exact_match);
  // The buffer split at the matches, empty pieces kept: the number of
  // pieces less one. An empty buffer has no piece at all.
  std::int32_t count = -1;
  if (!buffer.empty()) {
    count = 0;
    for (size_t s = 0; (s = end_of_next_piece(re, buffer, s)) != std::string_view::npos;) ++count;
  }
  var::set_int32(name, count);
}

void patch(const Context&, std::string& buffer, const P::EVALUATE_BUFFER&) { buffer = var::get_string(buffer); }

void patch(const Context&, std::string& buffer, const P::EVALUATE_BUFFER_SPECIAL& p) {
  const std::string& d = p.delimiter;
  if (d.size() != 1) throw Failure("EVALUATE_BUFFER_SPECIAL with more or less than one character");
  // The delimiter, one or more other characters, the delimiter. Inside
  // the class the delimiter stands as it is: every character is a member
  // there ("]" right after "^" included).
  const std::string q = regexp::quote(d);
  const regexp::Regexp re = regexp::compile(q + "[^" + d + "]+" + q, false);
  const var::Name_search names = [&re](std::string_view text,
                                       size_t from) -> std::optional<std::pair<size_t, size_t>> {
    const std::optional<regexp::Match> m = regexp::find_forward(re, text, from);
    if (!m) return std::nullopt;
    return std::pair{m->start(), m->end()};
  };
  buffer = var::get_string_special(names, buffer);
}

void patch(const Context&, std::string& buffer, const P::APPEND_FILE& p) {
  std::string data = load_file(var::get_string(p.file));
  if (p.evaluate) data = var::get_string(data);
  buffer += data;
}

void patch(const Context& c, std::string& buffer, const P::WRITE_FILE& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  const std::string file = var::get_string(p.file);
  const std::string data = load_file(file);
  const long long d = static_cast<long long>(data.size());
  const long long len = length_of(buffer);
  if (p.insert) {
    if (o < 0 || o > len) throw Invalid_argument("String.sub");
    buffer.insert(static_cast<size_t>(o), data);
    return;
  }
  if (len - o < d) {
    log_and_print("Not enough room for [%s] (%d bytes) if you start at position %d in a %d byte buffer!", file, d,
                  o, len);
    throw Failure("ERROR: cannot process WRITE_FILE");
  }
  if (o < 0) throw Invalid_argument("String.blit");
  buffer.replace(static_cast<size_t>(o), data.size(), data);
}

void patch(const Context& c, std::string& buffer, const P::DECOMPRESS_REPLACE_FILE& p) {
  const std::int32_t offset = tppe::eval_pe(buffer, c.g, *p.offset);
  const std::int32_t length = tppe::eval_pe(buffer, c.g, *p.length);
  const std::int32_t size = tppe::eval_pe(buffer, c.g, *p.uncompressed_length);
  // No stream of that length holds more: refused before room is made for it.
  if (fits(offset, length, length_of(buffer)) && size > length * cbif::max_inflation + 64)
    throw cbif::Error("wrong uncompressed size");
  deliver(c, buffer, *p.target, cbif::uncompress(buffer, offset, length, size));
}

void patch(const Context& c, std::string& buffer, const P::COMPRESS_REPLACE_FILE& p) {
  const std::int32_t offset = tppe::eval_pe(buffer, c.g, *p.offset);
  const std::int32_t length = tppe::eval_pe(buffer, c.g, *p.length);
  const std::int32_t level = tppe::eval_pe(buffer, c.g, *p.level);
  deliver(c, buffer, *p.target, cbif::compress(level, buffer, offset, length));
}

}  // namespace kemlu::tppatch
