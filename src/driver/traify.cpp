// Translation rewriting (see traify.h).
#include "driver/traify.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "base/error.h"
#include "base/latin1.h"
#include "base/parsing.h"
#include "base/util.h"
#include "compile/baf_grammar.tab.hpp"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc_hooks.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "game/tlk.h"
#include "tp/load_files.h"
#include "tp/tp.h"
#include "tp/tp_entry.h"

namespace kemlu::traify {
namespace {

using options::run;
using tra_list = load_files::tra_list;

// ---------------------------------------------------------------------------
// Parsing a source for its literals.

/// The parsers' game-text settings while a mode reads a file: a !N text
/// is never stored (these modes do not change the game) but marked as
/// forced among the collected places. For a source, also every local
/// string collected with its place, nothing resolved on a game and
/// unresolved strings allowed. Everything is put back when the scope ends.
class Tool_parse {
 public:
  explicit Tool_parse(bool source)
      : source_(source),
        game_(dc::state.game_while_loading),
        allow_(dc::state.allow_unresolved_strings),
        hooks_(dc::parse_hooks) {
    dc::parse_hooks.set_string_while_loading = [](int, const tlk_string& ts) {
      if (dc::state.collected_strings && ts.kind == tlk_string::LOCAL_STRING)
        dc::state.collected_strings->mark_forced(ts.number);
    };
    if (!source) return;
    dc::state.collected_strings.emplace();
    dc::state.game_while_loading = nullptr;
    dc::state.allow_unresolved_strings = true;
  }
  ~Tool_parse() {
    dc::parse_hooks = hooks_;
    if (!source_) return;
    dc::state.collected_strings.reset();
    dc::state.game_while_loading = game_;
    dc::state.allow_unresolved_strings = allow_;
  }
  Tool_parse(const Tool_parse&) = delete;
  Tool_parse& operator=(const Tool_parse&) = delete;

 private:
  bool source_;
  game* game_;
  bool allow_;
  dc::Parse_hooks hooks_;
};

// The place numbers of the local strings a script tree holds. The script
// grammars may build a string in a reading they later drop; only the
// strings of the tree they return count.
template <class T>
concept Variant_node = requires(const T& t) {
  t.node;
  t.kind_name();
};
template <class T>
concept Record = requires(const T& t) {
  t.fields();
  T::name;
} && !Variant_node<T>;
template <class T>
concept Leaf = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string>;

struct Tree_places {
  std::unordered_set<int> places;
  std::unordered_set<const void*> walked;  // shared nodes are walked once

  void walk(const tlk_string& t) {
    if (t.kind == tlk_string::LOCAL_STRING && t.number > 0) places.insert(t.number);
  }
  template <Leaf T>
  void walk(const T&) {}
  void walk(const std::shared_ptr<bool>&) {}
  template <Variant_node T>
  void walk(const T& v) {
    std::visit([&](const auto& k) { walk_fields(k.fields()); }, v.node);
  }
  template <Record T>
  void walk(const T& r) {
    walk_fields(r.fields());
  }
  template <class T>
  void walk(const std::shared_ptr<const T>& p) {
    if (p && walked.insert(p.get()).second) walk(*p);
  }
  template <class T>
  void walk(const std::optional<T>& o) {
    if (o) walk(*o);
  }
  template <class T>
  void walk(const std::vector<T>& l) {
    for (const T& x : l) walk(x);
  }
  template <class T, size_t N>
  void walk(const std::array<T, N>& a) {
    for (const T& x : a) walk(x);
  }
  template <class A, class B>
  void walk(const std::pair<A, B>& p) {
    walk(p.first);
    walk(p.second);
  }
  template <class Tuple>
  void walk_fields(const Tuple& t) {
    std::apply([&](const auto&... f) { (walk(f), ...); }, t);
  }
};

template <class T>
std::unordered_set<int> places_in(const T& tree) {
  Tree_places w;
  w.walk(tree);
  return std::move(w.places);
}

/// A local string of the source and where its parts stand.
struct Literal {
  lse text;
  dc::Literal_spans spans;
  bool forced = false;
};

/// The source's literals in the order they stand, each once. mode names
/// the option in the message for an unknown kind; bafs says whether BAF
/// sources are read.
std::vector<Literal> read_literals(const std::string& name, const std::string& kind, const std::string& text,
                                   std::string_view mode, bool bafs) {
  const Tool_parse scope(true);
  const parse_source source = parse_source::text(name, text);
  std::optional<std::unordered_set<int>> in_tree;
  if (kind == "D") {
    parsing::parse_file(true, source, "parsing .D files", d_grammar::d_file);
  } else if (kind == "BAF" && bafs) {
    parsing::parse_file(true, source, "parsing .D files", baf_grammar::baf_file);
  } else if (kind == "TP2") {
    in_tree = places_in(tp_entry::parse_tp2_file(source));
  } else if (kind == "TPA" || kind == "TPH") {
    in_tree = places_in(tp_entry::parse_tpa_file(source));
  } else if (kind == "TPP") {
    in_tree = places_in(tp_entry::parse_tpp_file(source));
  } else {
    log_and_print("ERROR: don't know how to --%s files with extension [%s]\n", mode, kind);
    throw Failure(kind);
  }
  if (!dc::state.collected_strings) throw Failure(std::string(mode) + "2");

  // Places of nested texts (trigger and action texts of a D file) index
  // other buffers; only those of the source itself are rewritten.
  std::unordered_map<const Lexbuf*, bool> is_source;
  auto of_source = [&](const dc::Collected_place& p) {
    if (!p.text) return false;
    auto [it, fresh] = is_source.try_emplace(p.text.get(), false);
    if (fresh) it->second = p.text->text() == text;
    return it->second;
  };
  std::vector<Literal> literals;
  const std::vector<dc::Collected_place>& places = dc::state.collected_strings->places();
  for (size_t i = 0; i < places.size(); ++i) {
    const dc::Collected_place& p = places[i];
    if (p.string.kind != tlk_string::LOCAL_STRING || p.spans.male.empty() || !of_source(p)) continue;
    if (in_tree && !p.forced && !in_tree->count(static_cast<int>(i + 1))) continue;
    literals.push_back(Literal{p.string.local, p.spans, p.forced});
  }
  // A reading may build one literal more than once; literals never overlap.
  std::stable_sort(literals.begin(), literals.end(),
                   [](const Literal& a, const Literal& b) { return a.spans.male.begin < b.spans.male.begin; });
  std::vector<Literal> once;
  size_t end = 0;
  for (Literal& l : literals) {
    if (!once.empty() && l.spans.male.begin < end) continue;
    end = std::max({l.spans.male.end, l.spans.male_sound.end, l.spans.female.end, l.spans.female_sound.end});
    once.push_back(std::move(l));
  }
  return once;
}

// ---------------------------------------------------------------------------
// Rewriting in place.

/// Bytes [span.begin, span.end) of a source to be replaced by text.
struct Edit {
  parsing::Span span;
  std::string text;
};

/// The source with every edit made; edits are sorted and do not overlap.
std::string apply_edits(const std::string& source, const std::vector<Edit>& edits) {
  std::string out;
  out.reserve(source.size());
  size_t at = 0;
  for (const Edit& e : edits) {
    out.append(source, at, e.span.begin - at);
    out += e.text;
    at = e.span.end;
  }
  out.append(source, at, std::string::npos);
  return out;
}

/// Whether a text needs its female part written: it differs from the male
/// one in text or sound.
bool has_female(const lse& l) { return l.female != l.male || l.female_sound != l.male_sound; }

/// A text between the delimiters a TRA or D file reads back as that text:
/// five tildes when wide asks for them and they hold it, else the first
/// of the tilde, the double quote, the percent sign and five tildes that
/// fits (tlk::kemlu_quotify).
std::string tra_quote(const std::string& text, bool wide) {
  if (wide && text.find("~~~~~") == std::string::npos && (text.empty() || text.back() != '~'))
    return "~~~~~" + text + "~~~~~";
  return tlk::kemlu_quotify(text);
}

/// A text with its sound, as D and TRA files write it.
std::string text_with_sound(const std::string& text, const std::string& sound, bool wide) {
  std::string s = tra_quote(text, wide);
  if (!sound.empty()) s += " [" + sound + "]";
  return s;
}

/// The comment --traify-comment puts after a reference: the text, with
/// its comment marks broken so that the comment ends where it should.
std::string comment_of(const std::string& text) {
  std::string safe;
  safe.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    safe += text[i];
    if ((text[i] == '/' || text[i] == '*') && i + 1 < text.size() && text[i + 1] == (text[i] == '/' ? '*' : '/'))
      safe += ' ';
  }
  return " /* " + safe + " */";
}

/// Whether the male text of a literal is one string between five tildes.
bool is_wide(const std::string& source, const Literal& l) {
  const parsing::Span s = l.spans.male;
  return s.end - s.begin == l.text.male.size() + 10 && source.compare(s.begin, 5, "~~~~~") == 0;
}

/// Loads and parses a TRA file for the modes that read one.
tra_list read_tra(const std::string& name, std::string_view label) {
  const Tool_parse scope(false);
  return parsing::parse_file(true, parse_source::file(name), label, d_grammar::tra_file);
}

/// A text with its CR LF line ends as LF, as a file read in text mode.
std::string text_lines(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != '\r' || i + 1 >= s.size() || s[i + 1] != '\n') out += s[i];
  return out;
}

const lse& local_of(const tlk_string& ts) {
  if (ts.kind != tlk_string::LOCAL_STRING) throw Failure("traify1");
  return ts.local;
}

}  // namespace

std::string tra_line(const Tra_entry& entry) {
  std::string line = sprintf("@%-4d = ", entry.number);
  line += text_with_sound(entry.text.male, entry.text.male_sound, entry.wide);
  if (has_female(entry.text)) line += " " + text_with_sound(entry.text.female, entry.text.female_sound, entry.wide);
  line += '\n';
  return line;
}

Rewritten traify_text(const std::string& name, const std::string& kind, const std::string& text,
                      const Options& options) {
  Rewritten r;
  std::unordered_map<lse, int, lse_hash> number_of;
  int counter = options.next_number;
  for (const auto& [n, ts] : options.old_tra) {
    const lse& l = local_of(ts);
    if (n >= counter) counter = n + 1;
    number_of.try_emplace(l, n);
    r.entries.push_back(Tra_entry{n, l, false});
  }
  int next = counter;

  std::vector<Edit> edits;
  for (const Literal& l : read_literals(name, kind, text, "traify", true)) {
    const lse& t = l.text;
    if (t.male.empty() && t.male_sound.empty() && t.female.empty() && t.female_sound.empty()) continue;
    auto [it, fresh] = number_of.try_emplace(t, next);
    if (fresh) r.entries.push_back(Tra_entry{next++, t, is_wide(text, l)});
    std::string reference = "@" + std::to_string(it->second);
    if (options.comment) reference += comment_of(t.male);
    edits.push_back(Edit{l.spans.male, std::move(reference)});
    for (const parsing::Span& s : {l.spans.male_sound, l.spans.female, l.spans.female_sound})
      if (!s.empty()) edits.push_back(Edit{s, ""});
  }
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.span.begin < b.span.begin; });
  r.source = apply_edits(text, edits);
  for (const Tra_entry& e : r.entries) r.tra += tra_line(e);
  r.next_number = next;
  return r;
}

void traify_file(const std::string& name) {
  try {
    const std::string ext = uppercase(split(name).second);
    const std::string text = load_file(name);
    const std::string base =
        outdest::handle_out_boringness(name, {"d", "tra", "tp2", "baf", "tpa", "tpp", "tph"});
    const std::string source_out = base + "." + lowercase(ext);
    const std::string tra_out = base + ".tra";
    if (util_state.debug_internal_flag)
      log_and_print("I'm trying to save to %s.%s and %s.tra\n\n", base, lowercase(ext), base);
    Options o;
    if (run.traify_old_tra) o.old_tra = read_tra(*run.traify_old_tra, "parsing.TRA files");
    o.next_number = run.traify_number;
    o.comment = run.traify_comment;
    const Rewritten r = traify_text(name, ext, text, o);
    // The TRA file first: a source that refers to it never stands without it.
    load_files::write_file(tra_out, r.tra, true);
    load_files::write_file(source_out, r.source, true);
    run.traify_number = r.next_number;
    log_and_print("[%s] parsed for --traify: wrote [%s] and [%s]\n", name, source_out, tra_out);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem tra-ifying file [%s]: %s\n", name, exn_text(e));
    throw;
  }
}

void untraify_file(const std::string& name, const std::string& tra) {
  const tra_list entries = read_tra(tra, "parsing .tra files");
  log_or_print("[%s] has %d translation strings\n", tra, entries.size());
  const std::string ext = split(name).second;
  const std::string base = outdest::handle_out_boringness(name, {ext});
  if (util_state.debug_internal_flag) log_and_print("I'm trying to save to %s.%s\n\n", base, ext);

  std::unordered_map<int, std::string> inserted;
  for (const auto& [n, ts] : entries) {
    const lse& l = local_of(ts);
    std::string s = text_with_sound(l.male, l.male_sound, false);
    if (has_female(l)) s += " " + text_with_sound(l.female, l.female_sound, false);
    inserted.try_emplace(n, std::move(s));
  }
  // One pass over the file as it is: a text put back is never searched.
  const std::string text = load_file(name);
  std::vector<Edit> edits;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    size_t digits = at + 1;
    if (digits < text.size() && text[digits] == '-') ++digits;
    size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) continue;
    const std::optional<long long> n = parsing::read_int(std::string_view(text).substr(at + 1, end - at - 1));
    if (!n || *n != static_cast<int>(*n)) continue;
    if (auto it = inserted.find(static_cast<int>(*n)); it != inserted.end()) edits.push_back(Edit{{at, end}, it->second});
    at = end - 1;
  }
  const std::string out = ext.empty() ? base : base + "." + ext;
  load_files::write_file(out, apply_edits(text, edits), true);
  log_and_print("[%s] untraified with [%s]: wrote [%s]\n", name, tra, out);
}

void forceify_file(const game& g, const std::string& name) {
  try {
    const std::string ext = uppercase(split(name).second);
    const std::string text = load_file(name);
    std::vector<Edit> edits;
    std::unordered_map<lse, std::optional<int>, lse_hash> index_of;
    for (const Literal& l : read_literals(name, ext, text, "forceify", false)) {
      if (l.forced || l.text.male.empty()) continue;
      auto [it, fresh] = index_of.try_emplace(l.text);
      if (fresh) {
        // The compiler reads the source with its line ends as text lines.
        lse wanted = l.text;
        for (std::string* s : {&wanted.male, &wanted.female}) *s = text_lines(*s);
        try {
          it->second = tlk::find_string_fast(wanted, g.dialog, g.female(), g.dialog_search);
        } catch (const Not_found&) {
          for (int form = 0; form < 3; ++form)
            log_and_print("WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n", l.text.male);
        }
      }
      if (it->second) edits.push_back(Edit{{l.spans.male.begin, l.spans.male.begin}, sprintf("!%d ", *it->second)});
    }
    outdest::output_theout(apply_edits(text, edits));
    const std::string& out = outdest::theout.file;
    log_and_print("[%s] parsed for --forceify: wrote [%s]\n", name, out.empty() ? "standard output" : out);
  } catch (const std::exception& e) {
    log_and_print("ERROR: problem force-ifying file [%s]: %s\n", name, exn_text(e));
    throw;
  }
}

void trbify_file(const std::string& tra) {
  const tra_list entries = read_tra(tra, "parsing .tra files");
  log_or_print("[%s] has %d translation strings\n", tra, entries.size());
  const std::string base = outdest::handle_out_boringness(tra, {"tra", "trb"});
  if (util_state.debug_internal_flag) log_and_print("I'm trying to save to %s.trb\n\n", base);
  const std::string out = base + ".trb";
  load_files::write_file_internal(false, out, load_files::encode_trb(entries), true);
  log_and_print("[%s] compiled for --trbify: wrote [%s]\n", tra, out);
}

}  // namespace kemlu::traify
