// Creature, store and spell patches. The creature kinds read the buffer
// into the creature record (game/cre.h: "CRE V1.0", "CRE V1.2", "CRE
// V9.0"), change the record and write the whole file back with every
// section offset recomputed. ADD_CRE_ITEM on a "CRE V2.2" creature, which
// the record does not hold, and the store kinds edit raw bytes and move
// the header's offsets themselves. Every offset and count read from a
// creature or a store is checked against the buffer first: a damaged file
// fails with a message naming it (tpfields.h) and is left as it was.
//
// | kind | written | effect |
// |---|---|---|
// | ADD_CRE_ITEM | ADD_CRE_ITEM item charges1 charges2 charges3 flags slots [EQUIP] [TWOHANDED] | a new item in the first free listed slot (the first listed slot's item moved to the inventory when all are taken) |
// | REPLACE_CRE_ITEM | REPLACE_CRE_ITEM item charges1 charges2 charges3 flags slots [EQUIP] [TWOHANDED] | the items of the first occupied listed slot replaced (ADD_CRE_ITEM when none is occupied) |
// | REMOVE_CRE_ITEM | REMOVE_CRE_ITEM items | the items of those names taken away |
// | REMOVE_CRE_ITEMS | REMOVE_CRE_ITEMS | every item taken away |
// | ADD_KNOWN_SPELL | ADD_KNOWN_SPELL spell level type | a known spell (once) |
// | REMOVE_KNOWN_SPELL | REMOVE_KNOWN_SPELL spells | known spells forgotten |
// | REMOVE_KNOWN_SPELLS | REMOVE_KNOWN_SPELLS | every known spell forgotten |
// | ADD_MEMORIZED_SPELL | ADD_MEMORIZED_SPELL spell level type [count] | memorized copies in the levels of that level and type, and the known spell |
// | REMOVE_MEMORIZED_SPELL | REMOVE_MEMORIZED_SPELL spells | memorized spells forgotten |
// | REMOVE_MEMORIZED_SPELLS | REMOVE_MEMORIZED_SPELLS | every memorization level emptied |
// | REMOVE_CRE_EFFECTS | REMOVE_CRE_EFFECTS | every effect removed |
// | REBUILD_CRE_FILE | REBUILD_CRE_FILE | the creature written back in canonical order |
// | SET_BG2_PROFICIENCY | SET_BG2_PROFICIENCY proficiency value | the proficiency's opcode-233 effect set (removed for 0) |
// | ADD_STORE_ITEM | ADD_STORE_ITEM [+] item [FIRST / LAST / AT n / AFTER names / BEFORE names] charges1 charges2 charges3 flags stock [supply] | an item for sale ("+": an entry already there overwritten) |
// | REMOVE_STORE_ITEM | REMOVE_STORE_ITEM items | items no longer for sale |
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/latin1.h"
#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/ids.h"
#include "game/cre.h"
#include "install/tpfields.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"

namespace kemlu::tppatch {

namespace {

using P = Tp_Patch;

// --- Words -------------------------------------------------------------------

struct Word {
  std::string_view word;
  std::uint32_t value;
};

// Item flags; the first six also name the flags of an item for sale.
constexpr Word item_flags[] = {{"NONE", 0},
                               {"IDENTIFIED", 1},
                               {"UNSTEALABLE", 2},
                               {"IDENTIFIED&UNSTEALABLE", 3},
                               {"STOLEN", 4},
                               {"IDENTIFIED&STOLEN", 5},
                               {"UNDROPPABLE", 8},
                               {"IDENTIFIED&UNDROPPABLE", 9},
                               {"UNSTEALABLE&UNDROPPABLE", 10},
                               {"IDENTIFIED&UNSTEALABLE&UNDROPPABLE", 11},
                               {"STOLEN&UNDROPPABLE", 12},
                               {"IDENTIFIED&STOLEN&UNDROPPABLE", 13}};
constexpr std::span<const Word> store_flags(item_flags, 6);
constexpr Word supplies[] = {{"LIMITED", 0}, {"UNLIMITED", 1}};
constexpr Word spell_types[] = {{"PRIEST", 0}, {"WIZARD", 1}, {"INNATE", 2}};

std::optional<std::uint32_t> value_of(std::span<const Word> words, std::string_view word) {
  for (const Word& w : words)
    if (w.word == word) return w.value;
  return std::nullopt;
}

// The value of an upper-cased word, or the default after the warning
// (which shows the word).
std::uint32_t word_or_warn(std::span<const Word> words, const std::string& word, std::string_view warning) {
  if (const auto v = value_of(words, word)) return *v;
  KEMLU_SET_ERRORS();
  log_and_print(warning, word);
  return 0;
}

std::int32_t spell_type(const std::string& written) {
  const std::string word = uppercase(written);
  if (const auto v = value_of(spell_types, word)) return static_cast<std::int32_t>(*v);
  KEMLU_SET_ERRORS();
  log_and_print("WARNING: ADD_NEW_SPELL: Unknown flag %s.  Defaulting to INNATE for spell type.\n", word);
  return 2;
}

std::string upper_substituted(const std::string& text) { return uppercase(var::get_string(text)); }

// A name list, substituted and upper-cased.
std::unordered_set<std::string> name_set(const Texts& names) {
  std::unordered_set<std::string> out;
  for (const std::string& n : names) out.insert(upper_substituted(n));
  return out;
}

void debug_line(const char* text) {
  if (util_state.debug_internal_flag) log_and_print(text);
}

// --- The creature record -------------------------------------------------------

cre::cre read_creature(const Context& c, const std::string& buffer, std::string_view kind) {
  try {
    return cre::cre_of_string(buffer);
  } catch (const Invalid_argument&) {
    tpfields::Fields(kind, c.file, buffer, "creature").damaged("sections");
  }
}

// Reads the creature, lets change edit the record and writes it back; when
// change gives false the buffer stays as it was.
template <class Change>
void edit_creature(const Context& c, std::string& buffer, std::string_view kind, Change&& change) {
  cre::cre record = read_creature(c, buffer, kind);
  if constexpr (std::is_void_v<decltype(change(record))>) {
    change(record);
  } else {
    if (!change(record)) return;
  }
  buffer = cre::string_of_cre(record);
}

// --- Items of a creature ---------------------------------------------------------

constexpr int shield_slot = 2;
bool is_weapon_slot(int slot) { return slot >= 9 && slot <= 12; }
// The weapon slots of IWD2 and PST are laid out otherwise: EQUIP leaves
// the shield and the selected weapon alone there.
bool equips_bg_style(script_style style) { return style != script_style::IWD2 && style != script_style::PST; }

struct Slot_range {
  int first, last;
};
Slot_range inventory_of(script_style style) {
  switch (style) {
    case script_style::IWD2: return {25, 48};
    case script_style::PST: return {25, 44};
    default: return {21, 36};
  }
}

// ADD_CRE_ITEM's and REPLACE_CRE_ITEM's operands, substituted and
// evaluated once.
struct New_item {
  std::string kind;  // the patch, for its messages
  std::string name;
  std::int32_t charges[3] = {0, 0, 0};
  std::uint32_t flags = 0;
  std::vector<int> slots;
  bool equip = false;
  bool twohanded = false;
};

New_item new_item(const Context& c, const std::string& buffer, std::string kind, const Tp_Cre_Item& i,
                  script_style style) {
  New_item n;
  n.kind = std::move(kind);
  n.name = upper_substituted(i.cre_item_name);
  const std::string flags = var::get_string(i.cre_item_flags);
  const std::string slots = var::get_string(i.cre_item_slots);
  n.charges[0] = tppe::eval_pe(buffer, c.g, *i.cre_item_charges1);
  n.charges[1] = tppe::eval_pe(buffer, c.g, *i.cre_item_charges2);
  n.charges[2] = tppe::eval_pe(buffer, c.g, *i.cre_item_charges3);
  n.slots = cre::string_to_slots(slots, style);
  if (n.slots.empty()) throw Failure(n.kind + ": no slot given for " + n.name);
  n.flags = word_or_warn(item_flags, uppercase(flags),
                         "WARNING: " + n.kind + ": Unknown flag %s.  Defaulting to NONE for flags.\n");
  n.equip = i.cre_item_equip;
  n.twohanded = !i.cre_item_twohanded;  // the tree holds false when TWOHANDED is written
  return n;
}

cre::cre_item item_in(const New_item& n, int slot) {
  cre::cre_item item;
  item.charges1 = n.charges[0];
  item.charges2 = n.charges[1];
  item.charges3 = n.charges[2];
  item.flags = n.flags;
  item.slots = {slot};
  return item;
}

bool occupied(const cre::cre& record, int slot) {
  for (const auto& [name, item] : record.items)
    if (std::find(item.slots.begin(), item.slots.end(), slot) != item.slots.end()) return true;
  return false;
}

// Moves whatever holds slot to the first free inventory slot; false when
// something must move and the inventory is full.
bool move_to_inventory(cre::cre& record, int slot, script_style style) {
  if (!occupied(record, slot)) return true;
  const Slot_range inv = inventory_of(style);
  int free = inv.first;
  while (free <= inv.last && occupied(record, free)) ++free;
  if (free > inv.last) return false;
  for (auto& [name, item] : record.items) std::replace(item.slots.begin(), item.slots.end(), slot, free);
  return true;
}

// Nothing is given a slot that another item must leave without a place:
// a creature with a full inventory is left as it was.
bool no_room(const New_item& n) {
  KEMLU_SET_ERRORS();
  log_and_print("WARNING: %s: Could not find empty inventory slot. [%s] not added; the creature is unchanged.\n",
                n.kind, n.name);
  return false;
}

// EQUIP into a weapon slot: the shield leaves for the inventory when the
// item takes both hands, and the slot becomes the selected weapon.
bool equip(cre::cre& record, const New_item& n, int slot, script_style style) {
  if (!n.equip || !is_weapon_slot(slot) || !equips_bg_style(style)) return true;
  if (n.twohanded && !move_to_inventory(record, shield_slot, style)) return false;
  record.selected_weapon = slot - 9;
  return true;
}

bool add_item(cre::cre& record, const New_item& n, script_style style) {
  auto free = std::find_if(n.slots.begin(), n.slots.end(), [&](int s) { return !occupied(record, s); });
  int slot;
  if (free != n.slots.end()) {
    slot = *free;
  } else {
    slot = n.slots.front();
    if (!move_to_inventory(record, slot, style)) return no_room(n);
  }
  if (!equip(record, n, slot, style)) return no_room(n);
  record.items.emplace_back(n.name, item_in(n, slot));
  return true;
}

bool replace_item(cre::cre& record, const New_item& n, script_style style) {
  auto taken = std::find_if(n.slots.begin(), n.slots.end(), [&](int s) { return occupied(record, s); });
  if (taken == n.slots.end()) return add_item(record, n, style);
  const int slot = *taken;
  if (!equip(record, n, slot, style)) return no_room(n);
  for (auto& [name, item] : record.items)
    if (std::find(item.slots.begin(), item.slots.end(), slot) != item.slots.end()) {
      name = n.name;
      item = item_in(n, slot);
    }
  return true;
}

// --- ADD_CRE_ITEM on "CRE V2.2" ---------------------------------------------------
//
// The IWD2 creature keeps its item-slot table as 16-bit item indices (0xFFFF
// for an empty slot), one per slot number of the IWD2 layout, then the
// magic-weapon slot, the selected weapon (the weapon set, 0 to 3) and its
// ability. Each weapon slot is followed by the shield slot of its set.

constexpr long long v22_header = 0x62E;
constexpr long long v22_slots = 0x612, v22_items = 0x616, v22_item_count = 0x61A;
constexpr long long v22_slot_table = 2 * 50 + 4;
constexpr long long v22_selected_weapon = 2 * 50;
constexpr long long v22_item_size = 20;
constexpr int v22_empty = 0xFFFF;

// Every section offset of the header: the class spell lists (7 classes x 9
// levels), the domain spells (9 levels), the innate abilities, the songs,
// the shapes, the slot table, the items and the effects.
std::vector<long long> v22_offset_fields() {
  std::vector<long long> out;
  for (long long i = 0; i < 63; ++i) out.push_back(0x3BA + 4 * i);
  for (long long i = 0; i < 9; ++i) out.push_back(0x5B2 + 4 * i);
  for (long long f : {0x5FA, 0x602, 0x60A, 0x612, 0x616, 0x61E}) out.push_back(f);
  return out;
}

bool is_v22_weapon_slot(int slot) { return slot == 9 || slot == 11 || slot == 13 || slot == 15; }

void add_cre22_item(const Context& c, std::string& buffer, const New_item& n) {
  const tpfields::Fields f("ADD_CRE_ITEM", c.file, buffer, "creature");
  f.table(0, 1, v22_header, "header fields");
  const long long s = f.u32(v22_slots, "item slots");
  const long long items = f.u32(v22_items, "items");
  const long long count = f.u32(v22_item_count, "items");
  f.table(items, count, v22_item_size, "items");
  f.table(s, 1, v22_slot_table, "item slots");
  if (count >= v22_empty) throw Failure(c.file + ": the creature holds as many items as it can");

  std::string out = buffer;
  auto entry = [&](int slot) { return s + 2 * slot; };
  const Slot_range inv = inventory_of(script_style::IWD2);
  auto move_to_inventory = [&](int slot) {
    const int held = short_of_str_off(out, entry(slot));
    if (held == v22_empty) return true;
    for (int i = inv.first; i <= inv.last; ++i)
      if (short_of_str_off(out, entry(i)) == v22_empty) {
        write_short(out, entry(i), held);
        write_short(out, entry(slot), v22_empty);
        return true;
      }
    return false;
  };

  auto free = std::find_if(n.slots.begin(), n.slots.end(),
                           [&](int slot) { return short_of_str_off(out, entry(slot)) == v22_empty; });
  const int slot = free != n.slots.end() ? *free : n.slots.front();
  if (!move_to_inventory(slot)) {
    no_room(n);
    return;
  }
  if (n.equip && is_v22_weapon_slot(slot)) {
    if (n.twohanded && !move_to_inventory(slot + 1)) {
      no_room(n);
      return;
    }
    write_short(out, s + v22_selected_weapon, (slot - 9) / 2);
  }
  write_short(out, entry(slot), count);
  write_int(out, v22_item_count, count + 1);

  // The item goes after the last one; every section from there on moves.
  const long long at = items + v22_item_size * count;
  for (long long field : v22_offset_fields()) {
    const long long off = uint32_of_str_off(out, field);
    if (field != v22_items && off >= at) write_int(out, field, off + v22_item_size);
  }
  std::string item(static_cast<size_t>(v22_item_size), '\0');
  write_resref(item, 0, n.name);
  write_short(item, 10, n.charges[0]);
  write_short(item, 12, n.charges[1]);
  write_short(item, 14, n.charges[2]);
  write_int(item, 16, n.flags);
  out.insert(static_cast<size_t>(at), item);
  buffer = std::move(out);
}

bool is_cre22(const std::string& buffer) { return buffer.compare(0, 8, "CRE V2.2") == 0; }

// --- Spells ---------------------------------------------------------------------

void add_known_spell(cre::cre& record, const std::string& name, std::int32_t level, std::int32_t type) {
  for (const cre::known_spell& k : record.known_spells)
    if (uppercase(k.name) == name && k.level == level && k.kind == type) return;
  record.known_spells.insert(record.known_spells.begin(), cre::known_spell{name, level, type});
}

// --- SET_BG2_PROFICIENCY ------------------------------------------------------------

constexpr std::int32_t proficiency_opcode = 233;

// The fields of an effect block of either form.
struct Effect_form {
  bool short_blocks;
  std::int32_t opcode(const std::string& b) const {
    return short_blocks ? short_of_str_off(b, 0) : int32_of_str_off(b, 8);
  }
  std::int32_t parameter2(const std::string& b) const { return int32_of_str_off(b, short_blocks ? 8 : 24); }

  std::string proficiency(std::int32_t p, std::int32_t v) const {
    std::string e(short_blocks ? 48 : 264, '\0');
    if (short_blocks) {
      write_short(e, 0, proficiency_opcode);
      write_int32(e, 4, v);
      write_int32(e, 8, p);
      write_short(e, 12, 9);
      write_byte(e, 18, 100);
    } else {
      write_int32(e, 8, proficiency_opcode);
      write_int32(e, 20, v);
      write_int32(e, 24, p);
      write_int32(e, 28, 9);
      write_short(e, 36, 100);
      if (p >= 89 && p <= 134) write_int32(e, 72, p - 89);
    }
    return e;
  }
};

// The proficiency number: a bare word that STATS.IDS knows, else the value.
std::int32_t proficiency_of(const Context& c, const std::string& buffer, const Patch_Exp& e) {
  if (const auto* word = e.get_if<Patch_Exp::VALUE>()) {
    const std::string symbol = upper_substituted(tppe::eval_pe_str(*word->s));
    try {
      return ids_tables::ids_of_sym(c.g, "STATS", symbol).number;
    } catch (const Error&) {
    }
  }
  return tppe::eval_pe(buffer, c.g, e);
}

// --- Stores -------------------------------------------------------------------------

constexpr long long sto_purchased = 0x2C, sto_items = 0x34, sto_item_count = 0x38, sto_drinks = 0x4C,
                    sto_cures = 0x70;
constexpr long long sto_item_size = 28;
// The sections that may follow the items for sale.
constexpr long long sto_moving_offsets[] = {sto_purchased, sto_cures, sto_drinks};

struct Store {
  long long items = 0;
  long long count = 0;
  std::vector<std::string> names;  // cut at the first NUL, case kept
  long long at(long long i) const { return items + sto_item_size * i; }
};

Store read_store(const tpfields::Fields& f, const std::string& buffer) {
  Store s;
  for (long long off : sto_moving_offsets) f.u32(off, "header fields");
  s.items = f.u32(sto_items, "header fields");
  s.count = f.u32(sto_item_count, "header fields");
  f.table(s.items, s.count, sto_item_size, "items for sale");
  s.names.reserve(static_cast<size_t>(s.count));
  for (long long i = 0; i < s.count; ++i) s.names.push_back(get_string_of_size(buffer, s.at(i), 8));
  return s;
}

// Where AFTER or BEFORE puts the new entry: by the first name of the list
// that matches an item, as a pattern of 8 characters ("." pads it) against
// the item's 8 raw name bytes; nothing when none matches.
std::optional<long long> position_by_names(const std::string& buffer, const Store& s, const std::string& names,
                                           bool after) {
  for (const std::string& name : regexp::split_words(names)) {
    if (name.size() > 8)
      throw Failure(kemlu::sprintf("ADD_STORE_ITEM: %s %s: an item name has at most 8 characters",
                                   after ? "AFTER" : "BEFORE", name));
    const regexp::Regexp re = regexp::compile(name + std::string(8 - name.size(), '.'), true);
    const std::string_view raw(buffer);
    for (long long i = 0; i < s.count; ++i) {
      if (util_state.debug_internal_flag) log_and_print("Item %d is \"%s\"\n", i, s.names[static_cast<size_t>(i)]);
      if (regexp::match_at(re, raw.substr(static_cast<size_t>(s.at(i)), 8))) return after ? i + 1 : i;
    }
  }
  return std::nullopt;
}

long long store_position(const Context& c, const std::string& buffer, const Store& s, const std::string& item,
                         const Optional_Store_Position& where) {
  using O = Optional_Store_Position;
  if (where.get_if<O::LAST>()) return s.count;
  if (const auto* at = where.get_if<O::AT>()) {
    const std::int32_t n = tppe::eval_pe(buffer, c.g, *at->index);
    if (n > s.count) {
      log_and_print("ADD_STORE_ITEM AT %d out of range 0-%d - defaulting to %d", n, s.count, s.count);
      return s.count;
    }
    if (n < 0) {
      log_and_print("ADD_STORE_ITEM AT %d out of range 0-%d - defaulting to 0", n, s.count);
      return 0;
    }
    return n;
  }
  const O::AFTER* after = where.get_if<O::AFTER>();
  const O::BEFORE* before = where.get_if<O::BEFORE>();
  if (!after && !before) return 0;
  const std::string names = var::get_string(tppe::eval_pe_str(after ? *after->items : *before->items));
  if (const auto i = position_by_names(buffer, s, names, after != nullptr)) return *i;
  log_and_print("Not found space for %s %s %s.\n", item, after ? "after" : "before", names);
  return 0;
}

}  // namespace

// --- Items ---------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::ADD_CRE_ITEM& p) {
  if (is_cre22(buffer)) {
    add_cre22_item(c, buffer, new_item(c, buffer, "ADD_CRE_ITEM", p.item, script_style::IWD2));
    return;
  }
  const script_style style = c.g.script_style;
  const New_item n = new_item(c, buffer, "ADD_CRE_ITEM", p.item, style);
  edit_creature(c, buffer, "ADD_CRE_ITEM", [&](cre::cre& record) { return add_item(record, n, style); });
}

void patch(const Context& c, std::string& buffer, const P::REPLACE_CRE_ITEM& p) {
  const script_style style = c.g.script_style;
  const New_item n = new_item(c, buffer, "REPLACE_CRE_ITEM", p.item, style);
  edit_creature(c, buffer, "REPLACE_CRE_ITEM", [&](cre::cre& record) { return replace_item(record, n, style); });
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_CRE_ITEM& p) {
  debug_line("Attempting to REMOVE_CRE_ITEM\n");
  const auto names = name_set(p.items);
  edit_creature(c, buffer, "REMOVE_CRE_ITEM", [&](cre::cre& record) {
    debug_line("Unmarshaled the cre\n");
    std::vector<std::pair<std::string, cre::cre_item>> kept;
    for (auto it = record.items.rbegin(); it != record.items.rend(); ++it)
      if (!names.contains(uppercase(it->first))) kept.push_back(std::move(*it));
    record.items = std::move(kept);
    debug_line("Added the spell.\n");
  });
  debug_line("Marshaled the cre\n");
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_CRE_ITEMS&) {
  edit_creature(c, buffer, "REMOVE_CRE_ITEMS", [](cre::cre& record) { record.items.clear(); });
}

// --- Spells ----------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::ADD_KNOWN_SPELL& p) {
  debug_line("Attempting to ADD_KNOWN_CRE\n");
  edit_creature(c, buffer, "ADD_KNOWN_SPELL", [&](cre::cre& record) {
    debug_line("Unmarshaled the cre\n");
    const std::int32_t level = tppe::eval_pe(buffer, c.g, *p.level);
    const std::int32_t type = spell_type(var::get_string(p.type));
    add_known_spell(record, upper_substituted(p.spell), level, type);
    debug_line("Added the spell.\n");
  });
  debug_line("Marshaled the cre\n");
}

void patch(const Context& c, std::string& buffer, const P::ADD_MEMORIZED_SPELL& p) {
  edit_creature(c, buffer, "ADD_MEMORIZED_SPELL", [&](cre::cre& record) {
    const std::int32_t level = tppe::eval_pe(buffer, c.g, *p.level);
    const std::int32_t count = tppe::eval_pe(buffer, c.g, *p.count);
    const std::string spell = upper_substituted(p.spell);
    const std::int32_t type = spell_type(var::get_string(p.type));
    for (cre::mem_level& l : record.mem_levels) {
      if (l.level != level || l.kind != type || count <= 0) continue;
      // A level counts its spells in 16 bits.
      if (count > 0xFFFF - static_cast<long long>(l.spells.size()))
        throw Failure(kemlu::sprintf("ADD_MEMORIZED_SPELL: %d more copies of %s do not fit in a spell level of %s",
                                     count, spell, c.file));
      l.spells.insert(l.spells.begin(), static_cast<size_t>(count), cre::mem_spell{spell, true});
      const int size = static_cast<int>(l.spells.size());
      l.count_a = std::max(l.count_a, size);
      l.count_b = std::max(l.count_b, size);
    }
    add_known_spell(record, spell, level, type);
  });
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_KNOWN_SPELL& p) {
  const auto names = name_set(p.spells);
  edit_creature(c, buffer, "REMOVE_KNOWN_SPELL", [&](cre::cre& record) {
    std::erase_if(record.known_spells, [&](const cre::known_spell& k) { return names.contains(uppercase(k.name)); });
  });
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_KNOWN_SPELLS&) {
  edit_creature(c, buffer, "REMOVE_KNOWN_SPELLS", [](cre::cre& record) { record.known_spells.clear(); });
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_MEMORIZED_SPELL& p) {
  const auto names = name_set(p.spells);
  edit_creature(c, buffer, "REMOVE_MEMORIZED_SPELL", [&](cre::cre& record) {
    for (cre::mem_level& l : record.mem_levels)
      std::erase_if(l.spells, [&](const cre::mem_spell& s) { return names.contains(uppercase(s.name)); });
  });
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_MEMORIZED_SPELLS&) {
  edit_creature(c, buffer, "REMOVE_MEMORIZED_SPELLS", [](cre::cre& record) {
    for (cre::mem_level& l : record.mem_levels) l.spells.clear();
  });
}

// --- Effects and the rest ------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::REMOVE_CRE_EFFECTS&) {
  edit_creature(c, buffer, "REMOVE_CRE_EFFECTS", [](cre::cre& record) {
    record.effects.blocks.clear();
    record.effects.short_blocks = false;
  });
}

void patch(const Context& c, std::string& buffer, const P::REBUILD_CRE_FILE&) {
  edit_creature(c, buffer, "REBUILD_CRE_FILE", [](cre::cre&) {});
}

void patch(const Context& c, std::string& buffer, const P::SET_BG2_PROFICIENCY& p) {
  edit_creature(c, buffer, "SET_BG2_PROFICIENCY", [&](cre::cre& record) {
    const std::int32_t prof = proficiency_of(c, buffer, *p.proficiency);
    tppe::state.report_int_conversion = true;
    const std::int32_t value = tppe::eval_pe(buffer, c.g, *p.value);
    if (util_state.debug_internal_flag) log_and_print("SET_BG2_PROFICIENCY %ld points in %ld\n", prof, value);
    const Effect_form form{record.effects.short_blocks};
    std::vector<std::string> kept;
    kept.reserve(record.effects.blocks.size() + 1);
    bool matched = false;
    for (std::string& b : record.effects.blocks) {
      if (form.opcode(b) != proficiency_opcode || form.parameter2(b) != prof) {
        kept.push_back(std::move(b));
      } else if (!matched) {
        matched = true;
        if (value != 0) kept.push_back(form.proficiency(prof, value));
      }
    }
    if (!matched && value != 0) kept.push_back(form.proficiency(prof, value));
    record.effects.blocks = std::move(kept);
  });
}

// --- Stores ------------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::ADD_STORE_ITEM& p) {
  const std::string item = upper_substituted(p.item);
  if (item.size() > 8)
    throw Failure(kemlu::sprintf("ADD_STORE_ITEM: %s: an item name has at most 8 characters", item));
  std::string entry(static_cast<size_t>(sto_item_size), '\0');
  write_resref(entry, 0, item);
  write_short(entry, 10, tppe::eval_pe(buffer, c.g, *p.charges1));
  write_short(entry, 12, tppe::eval_pe(buffer, c.g, *p.charges2));
  write_short(entry, 14, tppe::eval_pe(buffer, c.g, *p.charges3));
  write_int(entry, 16,
            word_or_warn(store_flags, upper_substituted(p.flags),
                         "WARNING: ADD_STORE_ITEM: Unknown flag %s.  Defaulting to 0 for flags.\n"));
  const std::uint32_t supply =
      p.supply ? word_or_warn(supplies, upper_substituted(*p.supply),
                              "WARNING: ADD_STORE_ITEM: Unknown value %s. Defaulting to 0 (limited) for supply.\n")
               : 0;
  write_int32(entry, 20, supply == 1 ? 1 : tppe::eval_pe(buffer, c.g, *p.stock));
  write_int(entry, 24, supply);

  const tpfields::Fields f("ADD_STORE_ITEM", c.file, buffer, "store");
  const Store s = read_store(f, buffer);
  const auto present = std::find(s.names.begin(), s.names.end(), item);
  if (present != s.names.end()) {
    if (*p.skip_if_present) {
      log_and_print("%s.ITM is already in the store.  Skipping...\n", item);
    } else {
      buffer.replace(static_cast<size_t>(s.at(present - s.names.begin())), entry.size(), entry);
    }
    return;
  }
  log_and_print("Patching %s.ITM into store...\n", item);
  const long long pos = store_position(c, buffer, s, item, *p.position);
  for (long long field : sto_moving_offsets) {
    const long long off = uint32_of_str_off(buffer, field);
    if (off >= s.items) write_int(buffer, field, off + sto_item_size);
  }
  write_int(buffer, sto_item_count, s.count + 1);
  buffer.insert(static_cast<size_t>(s.at(pos)), entry);
}

void patch(const Context& c, std::string& buffer, const P::REMOVE_STORE_ITEM& p) {
  const auto names = name_set(p.items);
  const tpfields::Fields f("REMOVE_STORE_ITEM", c.file, buffer, "store");
  const Store s = read_store(f, buffer);
  if (util_state.debug_internal_flag)
    log_and_print("Trying to String.sub buff %d %d\n", s.items, sto_item_size * s.count);
  std::string out = buffer.substr(0, static_cast<size_t>(s.items));
  long long kept = 0;
  for (long long i = 0; i < s.count; ++i)
    if (!names.contains(uppercase(s.names[static_cast<size_t>(i)]))) {
      out.append(buffer, static_cast<size_t>(s.at(i)), static_cast<size_t>(sto_item_size));
      ++kept;
    }
  debug_line("Done String.sub\n");
  out.append(buffer, static_cast<size_t>(s.at(s.count)), std::string::npos);
  // Sections after the items move down; none moves before them.
  const long long removed = sto_item_size * (s.count - kept);
  for (long long field : sto_moving_offsets) {
    const long long off = uint32_of_str_off(out, field);
    if (off >= s.items) write_int(out, field, std::max(s.items, off - removed));
  }
  write_int(out, sto_item_count, kept);
  buffer = std::move(out);
}

}  // namespace kemlu::tppatch
