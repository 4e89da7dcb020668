// IDS files: the game engine's symbol tables. Each line pairs a number
// with a symbol; the lines of TRIGGER.IDS and ACTION.IDS also declare
// the formal arguments of a trigger or action. This unit reads IDS files
// from the loaded game (through load_resource, which also decrypts
// them), parses them with one of two lexical variants and one grammar
// (src/ids_grammar.y), keeps the parsed tables per game and file for the
// run, and answers lookups by symbol and by number.
//
// Owns: the IDS entry types, ids_map, the cache of parsed tables.
// Does not: know scripts (the BAF compiler and the script printer are
// its callers) or write IDS files (the installation engine does, and
// then calls clear_ids_map).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/load.h"

namespace kemlu {

/// The kind of a formal argument; the order is the kinds' numbering.
enum class arg_kind { O = 0, A = 1, P = 2, S = 3, I = 4 };

/// "object", "action", "point", "string", "integer".
std::string_view print_arg_kind(arg_kind k);

/// One declared argument of a trigger or action, as TRIGGER.IDS and
/// ACTION.IDS give it ("I:Value*Boolean").
struct formal_arg {
  arg_kind kind = arg_kind::O;
  std::string name;      ///< Object, StrRef, Value ...
  std::string ids_name;  ///< the IDS file of its symbolic values ("Boolean"); empty when none
  bool operator==(const formal_arg&) const = default;
};

/// One line of an IDS file: the number, the symbol as written, and the
/// formal arguments (empty for plain tables).
struct ids {
  std::int32_t number = 0;
  std::string symbol;
  std::vector<formal_arg> formals;
  bool operator==(const ids&) const = default;
};

/// Which lexical variant reads an IDS file. Idslexer2 lets a symbol hold
/// parentheses, commas and '?' as well (the symbol tables of the IWD
/// games and PST's ANIMATE.IDS need it).
enum class ids_lexer { Idslexer, Idslexer2 };

/// One parsed IDS file, looked up by number, by symbol exactly as
/// written and by upper-cased symbol. Every entry is in all three tables;
/// a later entry hides an earlier one with the same key without removing
/// it, so a single lookup gives the entry that stands last in the file
/// and the "all" lookups give every one, last first.
class ids_map {
 public:
  ids_map();

  /// Adds an entry after those already there.
  void add(ids entry);

  /// Every entry, in file order.
  const std::vector<ids>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

  /// The last entry with that key, or nullptr.
  const ids* by_number(std::int32_t n) const;
  const ids* by_symbol(std::string_view symbol) const;
  /// upper must be upper-cased already.
  const ids* by_upper_symbol(std::string_view upper) const;

  /// Every entry with that key, last in the file first.
  std::vector<const ids*> all_by_number(std::int32_t n) const;
  std::vector<const ids*> all_by_symbol(std::string_view symbol) const;
  std::vector<const ids*> all_by_upper_symbol(std::string_view upper) const;

 private:
  static constexpr std::uint32_t none = 0xFFFFFFFFu;
  // For each entry, the entry it hides in each table (or none).
  struct Hidden {
    std::uint32_t number, symbol, upper;
  };
  struct Text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Text_table = std::unordered_map<std::string, std::uint32_t, Text_hash, std::equal_to<>>;

  std::vector<const ids*> chain(std::uint32_t head, std::uint32_t Hidden::*link) const;

  std::vector<ids> entries_;
  std::vector<Hidden> hidden_;
  std::unordered_map<std::int32_t, std::uint32_t> by_number_;
  Text_table by_symbol_;
  Text_table by_upper_symbol_;
};

namespace ids_tables {

/// The parsed tables of the run: game folder -> upper-cased IDS file name
/// (without extension) -> table. Only ever grown, or cleared per game.
struct State {
  std::unordered_map<std::string, std::unordered_map<std::string, ids_map>> ids_cache =
      std::unordered_map<std::string, std::unordered_map<std::string, ids_map>>(3);
};
extern State state;

// Every operation takes the IDS file name without its extension, in any
// letter case.

/// The table of an IDS file of the game, read and parsed on first use
/// (see get_ids_map in ids.cpp for the steps). A failed load caches
/// nothing: a missing file fails with load_resource's failure, a file
/// without any line feed with Not_found, a file that does not parse with
/// Parse_error after the positioned report. The reference stays valid
/// until clear_ids_map of that game.
const ids_map& get_ids_map(game& g, std::string_view name);

/// The entry whose symbol is the text exactly, else the one whose
/// upper-cased symbol is the upper-cased text; Not_found otherwise. The
/// symbol comes back as written in the file.
ids ids_of_sym(game& g, std::string_view file, std::string_view symbol);
/// The last entry with that number, its symbol through five_quotes_string;
/// Not_found when there is none.
ids ids_of_int(game& g, std::string_view file, std::int32_t n);
/// Every entry with that number, last in the file first, each symbol
/// through five_quotes_string; empty when there is none.
std::vector<ids> every_ids_of_int(game& g, std::string_view file, std::int32_t n);
/// The number of ids_of_sym.
std::int32_t int_of_sym(game& g, std::string_view file, std::string_view symbol);
/// The symbol of ids_of_int; when that fails for any reason (no such
/// number, no such file, a file that does not parse) the number in
/// decimal. Never fails.
std::string sym_of_int(game& g, std::string_view file, std::int32_t n);
/// Forgets every cached table of the game; prints "[*.IDS] forgotten\n"
/// when it had any table at all, nothing otherwise.
void clear_ids_map(game& g);

/// A table of the entries, added in order.
ids_map make_ids_map(std::vector<ids> entries);
/// A symbol holding '"', ',', '.', '(' or ')' between five double quotes
/// on each side (how BAF source writes such a symbol); any other one as
/// it is.
std::string five_quotes_string(std::string_view s);
ids five_quotes(ids e);

/// The lexical variant for an IDS file (upper-cased name) of a style:
/// Idslexer2 for every file but ACTION and TRIGGER under IWD1 and IWD2,
/// and for ANIMATE under PST; Idslexer otherwise.
ids_lexer lexer_for(script_style style, std::string_view upper_name);

}  // namespace ids_tables
}  // namespace kemlu
