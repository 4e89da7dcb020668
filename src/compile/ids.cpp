// IDS tables: the three-way index, loading and caching per game, and the
// lookups the script compiler, the script printer and the installation
// engine make.
#include "compile/ids.h"

#include "compile/ids_grammar.tab.hpp"
#include "base/latin1.h"
#include "base/parsing.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

std::string_view print_arg_kind(arg_kind k) {
  switch (k) {
    case arg_kind::O: return "object";
    case arg_kind::A: return "action";
    case arg_kind::P: return "point";
    case arg_kind::S: return "string";
    case arg_kind::I: return "integer";
  }
  return "object";
}

// ---------------------------------------------------------------------------
// ids_map. Each key maps to the index of its last entry; each entry
// remembers the one it hides, so every binding of a key is a chain.

ids_map::ids_map() : by_number_(511), by_symbol_(511), by_upper_symbol_(511) {}

void ids_map::add(ids entry) {
  const auto index = static_cast<std::uint32_t>(entries_.size());
  Hidden h{none, none, none};
  auto link = [&](auto& table, auto key, std::uint32_t& hidden) {
    auto [it, inserted] = table.try_emplace(std::move(key), index);
    if (!inserted) {
      hidden = it->second;
      it->second = index;
    }
  };
  link(by_number_, entry.number, h.number);
  link(by_symbol_, entry.symbol, h.symbol);
  link(by_upper_symbol_, uppercase(entry.symbol), h.upper);
  entries_.push_back(std::move(entry));
  hidden_.push_back(h);
}

const ids* ids_map::by_number(std::int32_t n) const {
  auto it = by_number_.find(n);
  return it == by_number_.end() ? nullptr : &entries_[it->second];
}

const ids* ids_map::by_symbol(std::string_view symbol) const {
  auto it = by_symbol_.find(symbol);
  return it == by_symbol_.end() ? nullptr : &entries_[it->second];
}

const ids* ids_map::by_upper_symbol(std::string_view upper) const {
  auto it = by_upper_symbol_.find(upper);
  return it == by_upper_symbol_.end() ? nullptr : &entries_[it->second];
}

std::vector<const ids*> ids_map::chain(std::uint32_t head, std::uint32_t Hidden::*link) const {
  std::vector<const ids*> r;
  for (std::uint32_t i = head; i != none; i = hidden_[i].*link) r.push_back(&entries_[i]);
  return r;
}

std::vector<const ids*> ids_map::all_by_number(std::int32_t n) const {
  auto it = by_number_.find(n);
  return it == by_number_.end() ? std::vector<const ids*>{} : chain(it->second, &Hidden::number);
}

std::vector<const ids*> ids_map::all_by_symbol(std::string_view symbol) const {
  auto it = by_symbol_.find(symbol);
  return it == by_symbol_.end() ? std::vector<const ids*>{} : chain(it->second, &Hidden::symbol);
}

std::vector<const ids*> ids_map::all_by_upper_symbol(std::string_view upper) const {
  auto it = by_upper_symbol_.find(upper);
  return it == by_upper_symbol_.end() ? std::vector<const ids*>{} : chain(it->second, &Hidden::upper);
}

}  // namespace kemlu

namespace kemlu::ids_tables {

State state;

namespace {

// Whether the first line of an IDS file is an entry already: a digit, an
// optional 'x' or 'X', decimal digits, then a space. Anything else (a
// header such as "IDS V1.0", a count, a hexadecimal number with a letter
// among its first digits) is a line to drop.
bool first_line_is_entry(std::string_view line) {
  size_t i = 0;
  if (i >= line.size() || line[i] < '0' || line[i] > '9') return false;
  ++i;
  if (i < line.size() && (line[i] == 'x' || line[i] == 'X')) ++i;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
  return i < line.size() && line[i] == ' ';
}

// The table of a file already in the cache, or nullptr.
const ids_map* cached(const game& g, const std::string& name) {
  auto per_game = state.ids_cache.find(g.game_path);
  if (per_game == state.ids_cache.end()) return nullptr;
  auto it = per_game->second.find(name);
  return it == per_game->second.end() ? nullptr : &it->second;
}

}  // namespace

ids_lexer lexer_for(script_style style, std::string_view upper_name) {
  switch (style) {
    case script_style::IWD1:
    case script_style::IWD2:
      return upper_name == "ACTION" || upper_name == "TRIGGER" ? ids_lexer::Idslexer : ids_lexer::Idslexer2;
    case script_style::PST:
      return upper_name == "ANIMATE" ? ids_lexer::Idslexer2 : ids_lexer::Idslexer;
    default:
      return ids_lexer::Idslexer;
  }
}

const ids_map& get_ids_map(game& g, std::string_view file) {
  const std::string name = uppercase(file);
  if (const ids_map* m = cached(g, name)) return *m;

  std::string text = load::load_resource("get_ids_map", g, true, name, "IDS").bytes;
  const size_t line_feed = text.find('\n');
  if (line_feed == std::string::npos) throw Not_found();
  const bool keep_first = first_line_is_entry(std::string_view(text).substr(0, line_feed));
  if (util_state.debug_internal_flag)
    log_and_print("%s.ids: the first line is %sOK\n", name, keep_first ? "" : "not ");
  // Dropping the first line keeps its line feed, so reports count lines
  // as the file does.
  if (!keep_first) text.erase(0, line_feed);

  std::vector<ids> entries;
  {
    const parsing::Position_scope scope;
    std::shared_ptr<Lexbuf> lexbuf = parsing::lex_init_from_string(name, std::move(text));
    const ids_lexer variant = lexer_for(g.script_style, name);
    entries = stats::time("parsing .ids files", [&] { return ids_grammar::ids_file(*lexbuf, variant); });
  }
  log_or_print_modder("[%s.IDS] parsed\n", name);

  auto& per_game = state.ids_cache.try_emplace(g.game_path, 511).first->second;
  return per_game.insert_or_assign(name, make_ids_map(std::move(entries))).first->second;
}

ids ids_of_sym(game& g, std::string_view file, std::string_view symbol) {
  const ids_map& m = get_ids_map(g, file);
  if (const ids* e = m.by_symbol(symbol)) return *e;
  if (const ids* e = m.by_upper_symbol(uppercase(symbol))) return *e;
  throw Not_found();
}

ids ids_of_int(game& g, std::string_view file, std::int32_t n) {
  const ids* e = get_ids_map(g, file).by_number(n);
  if (!e) throw Not_found();
  return five_quotes(*e);
}

std::vector<ids> every_ids_of_int(game& g, std::string_view file, std::int32_t n) {
  std::vector<ids> r;
  for (const ids* e : get_ids_map(g, file).all_by_number(n)) r.push_back(five_quotes(*e));
  return r;
}

std::int32_t int_of_sym(game& g, std::string_view file, std::string_view symbol) {
  return ids_of_sym(g, file, symbol).number;
}

std::string sym_of_int(game& g, std::string_view file, std::int32_t n) {
  try {
    if (const ids* e = get_ids_map(g, file).by_number(n)) return five_quotes_string(e->symbol);
  } catch (const std::exception&) {
  }
  return std::to_string(n);
}

void clear_ids_map(game& g) {
  auto it = state.ids_cache.find(g.game_path);
  if (it == state.ids_cache.end()) return;
  it->second.clear();
  log_or_print("[*.IDS] forgotten\n");
}

ids_map make_ids_map(std::vector<ids> entries) {
  ids_map m;
  for (ids& e : entries) m.add(std::move(e));
  return m;
}

std::string five_quotes_string(std::string_view s) {
  if (s.find_first_of("\",.()") == std::string_view::npos) return std::string(s);
  std::string r;
  r.reserve(s.size() + 10);
  r += "\"\"\"\"\"";
  r += s;
  r += "\"\"\"\"\"";
  return r;
}

ids five_quotes(ids e) {
  e.symbol = five_quotes_string(e.symbol);
  return e;
}

}  // namespace kemlu::ids_tables
