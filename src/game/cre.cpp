// Creature files: the reader into the record, the canonical writer, and
// the slot words of each script style. Owns the section layout below.
#include "game/cre.h"

#include <array>

#include "base/util.h"

namespace kemlu::cre {

namespace {

// Section entry sizes.
constexpr long long known_spell_size = 12;
// Four 16-bit fields (level, two counts, kind) and two 32-bit ones (first spell index, number of
// spells): 4 * 2 + 2 * 4 = 16.
constexpr long long mem_level_size = 16;
// An 8-byte name and a 32-bit memorized flag.
constexpr long long mem_spell_size = 12;
// An 8-byte name, four 16-bit fields (duration and three charges) and 32 bits of flags: 8 + 8 + 4
// = 20. The slots that hold an item are not part of its entry; they stand in the slot table.
constexpr long long item_size = 20;
constexpr long long short_effect_size = 48;
constexpr long long long_effect_size = 264;
// Offset of a header byte, not a size: zero there means that the effect blocks are 48 bytes long,
// any other value that they are 264.
constexpr long long effect_size_byte = 0x33;

// The section table: eleven 32-bit values starting 52 bytes before the
// end of the header.
enum Section_field {
  // The order of the enumerators is the order of the fields in the file, since field_at turns the
  // enumerator's value into an offset. Inserting or moving one shifts what is read and written for
  // those after it. The slot table has no count here because its length follows from the script
  // style.
  known_spells_offset,
  known_spells_count,
  mem_levels_offset,
  mem_levels_count,
  mem_spells_offset,
  mem_spells_count,
  slots_offset,
  items_offset,
  items_count,
  effects_offset,
  effects_count,
};
// For a "CRE V1.0" header of 0x2D4 = 724 bytes, items_offset (value 7) lies at 724 - 52 + 28 =
// 700. Measuring from the end lets one table serve the three header lengths.
long long field_at(long long h, Section_field f) { return h - 52 + 4 * static_cast<long long>(f); }

// The header length of a signature.
long long header_length(std::string_view bytes) {
  // Tested before the signature is cut out, so a text under 8 bytes fails as out of bounds and not
  // as an unknown signature.
  if (bytes.size() < 8) out_of_bounds();
  const std::string_view sig = bytes.substr(0, 8);
  if (sig == "CRE V1.0") return 0x2D4;
  if (sig == "CRE V1.2") return 0x378;
  if (sig == "CRE V9.0") return 0x33C;
  // A type of its own, so that a caller can catch this case apart from the general Failure below.
  if (sig == "CRE V2.2") throw Cre22();
  throw Failure("not a vaild CRE file");
}

void debug_line(const char* text) {
  if (util_state.debug_internal_flag) log_and_print(text);
}

// Fails unless count entries of size bytes from offset lie in the text,
// so that a damaged count never sizes anything.
void check_range(std::string_view s, long long offset, long long count, long long size) {
  // An empty section passes whatever its offset says, since nothing will be read from it. The sum
  // is done in long long, where a 32-bit count times at most 264 bytes cannot overflow.
  if (count > 0 && offset + count * size > static_cast<long long>(s.size())) out_of_bounds();
}

// Names are put in upper case as they are read, so a file with lower-case names does not come back
// byte for byte from string_of_cre.
std::string resref_at(std::string_view s, long long off) { return uppercase(get_string_of_size(s, off, 8)); }

// write_resref writes at an offset inside an existing string, so eight zero bytes are added first
// to make room for the name.
void append_resref(std::string& out, std::string_view name) {
  const size_t at = out.size();
  out.append(8, '\0');
  write_resref(out, static_cast<long long>(at), name);
}
void append_short(std::string& out, long long n) { out += str_of_short(n); }
void append_int(std::string& out, long long n) { out += str_of_int(n); }

// The slot words of a layout.
struct Slot_word {
  // The words must be in upper case: string_to_slots raises its input to upper case and then
  // compares exactly.
  const char* word;
  int slot;
};
struct Group {
  const char* word;
  const char* expansion;  // with its surrounding blanks
};
struct Layout {
  std::vector<Group> groups;  // expanded in this order
  std::vector<Slot_word> slots;
  const char* default_word;
};

// Maps INV1 to slot first, INV2 to first + 1 and so on; with first 21 and count 16, INV16 is slot
// 36. The count must not exceed the 24 words of the array, which is indexed without a check.
std::vector<Slot_word> with_inventory(std::vector<Slot_word> slots, int first, int count) {
  static const std::array<const char*, 24> inv = {"INV1",  "INV2",  "INV3",  "INV4",  "INV5",  "INV6",
                                                  "INV7",  "INV8",  "INV9",  "INV10", "INV11", "INV12",
                                                  "INV13", "INV14", "INV15", "INV16", "INV17", "INV18",
                                                  "INV19", "INV20", "INV21", "INV22", "INV23", "INV24"};
  for (int i = 0; i < count; ++i) slots.push_back({inv[static_cast<size_t>(i)], first + i});
  return slots;
}

// The tables are static, built on first use, so the returned reference stays good for the rest of
// the run.
const Layout& layout_of(script_style style) {
  // Slot 37, the last of the 38, has no word here. SHIELD is a plain slot word in this layout, not
  // a group. The default INV15 is slot 21 + 14 = 35.
  static const Layout others = {
      {{"QITEM", " QITEM1 QITEM2 QITEM3 "},
       {"QUIVER", " QUIVER1 QUIVER2 QUIVER3 "},
       {"RING", " LRING RRING "},
       {"WEAPON", " WEAPON1 WEAPON2 WEAPON3 WEAPON4 "},
       {"INV", " INV1 INV2 INV3 INV4 INV5 INV6 INV7 INV8 INV9 INV10 INV11 INV12 INV13 INV14 INV15 INV16 "}},
      with_inventory({{"HELMET", 0},   {"ARMOR", 1},    {"SHIELD", 2},   {"GLOVES", 3},   {"LRING", 4},
                      {"RRING", 5},    {"AMULET", 6},   {"BELT", 7},     {"BOOTS", 8},    {"WEAPON1", 9},
                      {"WEAPON2", 10}, {"WEAPON3", 11}, {"WEAPON4", 12}, {"QUIVER1", 13}, {"QUIVER2", 14},
                      {"QUIVER3", 15}, {"QUIVER4", 16}, {"CLOAK", 17},   {"QITEM1", 18},  {"QITEM2", 19},
                      {"QITEM3", 20}},
                     21, 16),
      "INV15"};
  // Weapons and shields alternate from slot 9 to 16, so SHIELD is a group here, and WEAPON gives
  // 9, 11, 13 and 15. Slot 21 has no word. The default INV23 is slot 25 + 22 = 47.
  static const Layout iwd2 = {
      {{"QITEM", " QITEM1 QITEM2 QITEM3 "},
       {"QUIVER", " QUIVER1 QUIVER2 QUIVER3 "},
       {"RING", " LRING RRING "},
       {"WEAPON", " WEAPON1 WEAPON2 WEAPON3 WEAPON4 "},
       {"SHIELD", " SHIELD1 SHIELD2 SHIELD3 SHIELD4 "},
       {"INV", " INV1 INV2 INV3 INV4 INV5 INV6 INV7 INV8 INV9 INV10 INV11 INV12 INV13 INV14 INV15 INV16 INV17 "
               "INV18 INV19 INV20 INV21 INV22 INV23 INV24 "}},
      with_inventory({{"HELMET", 0},   {"ARMOR", 1},    {"GLOVES", 3},   {"LRING", 4},    {"RRING", 5},
                      {"AMULET", 6},   {"BELT", 7},     {"BOOTS", 8},    {"WEAPON1", 9},  {"SHIELD1", 10},
                      {"WEAPON2", 11}, {"SHIELD2", 12}, {"WEAPON3", 13}, {"SHIELD3", 14}, {"WEAPON4", 15},
                      {"SHIELD4", 16}, {"CLOAK", 17},   {"QUIVER1", 18}, {"QUIVER2", 19}, {"QUIVER3", 20},
                      {"QITEM1", 22},  {"QITEM2", 23},  {"QITEM3", 24}},
                     25, 24),
      "INV23"};
  // This layout has no HELMET, SHIELD, GLOVES, AMULET, BELT or CLOAK, so those words end up at the
  // default, INV15, which is slot 25 + 14 = 39. Slot 18 has no word.
  static const Layout pst = {
      {{"QITEM", " QITEM1 QITEM2 QITEM3 QITEM4 QITEM5 "},
       {"QUIVER", " QUIVER1 QUIVER2 QUIVER3 QUIVER4 QUIVER5 "},
       {"RING", " LRING RRING "},
       {"WEAPON", " WEAPON1 WEAPON2 WEAPON3 WEAPON4 "},
       {"TATTOO", " TATTOO1 TATTOO2 TATTOO3 "},
       {"EARRING", " EARRING1 EARRING2 "},
       {"INV", " INV1 INV2 INV3 INV4 INV5 INV6 INV7 INV8 INV9 INV10 INV11 INV12 INV13 INV14 INV15 INV16 INV17 "
               "INV18 INV19 INV20 "}},
      with_inventory({{"EARRING1", 0}, {"ARMOR", 1},    {"TATTOO1", 2},  {"HAND", 3},     {"LRING", 4},
                      {"RRING", 5},    {"EARRING2", 6}, {"TATTOO2", 7},  {"BOOTS", 8},    {"WEAPON1", 9},
                      {"WEAPON2", 10}, {"WEAPON3", 11}, {"WEAPON4", 12}, {"QUIVER1", 13}, {"QUIVER2", 14},
                      {"QUIVER3", 15}, {"QUIVER4", 16}, {"QUIVER5", 17}, {"TATTOO3", 19}, {"QITEM1", 20},
                      {"QITEM2", 21},  {"QITEM3", 22},  {"QITEM4", 23},  {"QITEM5", 24}},
                     25, 20),
      "INV15"};
  switch (style) {
    case script_style::IWD2: return iwd2;
    case script_style::PST: return pst;
    default: return others;
  }
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Every occurrence of the group word between two blanks (or tabs),
// matched without regard to case, replaced by the expansion. The search
// goes on after each replaced match, so the blank that closed one match
// cannot open the next.
std::string expand_group(const std::string& text, std::string_view word, std::string_view expansion) {
  std::string out;
  out.reserve(text.size());
  const size_t n = word.size();
  size_t i = 0;
  while (i < text.size()) {
    // Both blanks must be present, so RING does not match inside EARRING or LRING. The length test
    // comes first and keeps the index of the closing blank inside the text.
    if (is_blank(text[i]) && i + n + 1 < text.size() && is_blank(text[i + n + 1]) &&
        equal_nocase(std::string_view(text).substr(i + 1, n), word)) {
      out += expansion;
      // Skips the word and both blanks; the expansion brings its own. " RING BELT " thus becomes "
      // LRING RRING BELT ".
      i += n + 2;
    } else {
      out += text[i++];
    }
  }
  return out;
}

script_style current_style() { return load::the_game().script_style; }

}  // namespace

// These numbers fix the length of the slot table in the file: two bytes a slot plus two words for
// the selected weapon and ability, so 2 * 38 + 4 = 80 bytes in the default case. They must stay
// above the highest slot number in the matching layout.
int slot_count(script_style style) {
  switch (style) {
    case script_style::IWD2: return 49;
    case script_style::PST: return 45;
    default: return 38;
  }
}

cre cre_of_string(std::string_view bytes) { return cre_of_string(bytes, current_style()); }

cre cre_of_string(std::string_view bytes, script_style style) {
  // Comes first because the signature decides the header length, and the section table is found
  // from the header's end.
  const long long h = header_length(bytes);
  const long long n_slots = slot_count(style);
  cre c;
  // header_length has looked at 8 bytes only; the whole header must be there before the section
  // table is read.
  if (static_cast<long long>(bytes.size()) < h) out_of_bounds();
  // The copy still holds the offsets and counts of the old file. They go stale once the lists are
  // edited, and string_of_cre overwrites them.
  c.header = std::string(bytes.substr(0, static_cast<size_t>(h)));
  c.effects.short_blocks = byte_of_str_off(bytes, effect_size_byte) == 0;
  auto field = [&](Section_field f) { return uint32_of_str_off(bytes, field_at(h, f)); };
  debug_line("Read static stuff\n");

  const long long ks_off = field(known_spells_offset), ks_count = field(known_spells_count);
  // Must precede the reserve, or a damaged count could ask for a huge amount of memory.
  check_range(bytes, ks_off, ks_count, known_spell_size);
  c.known_spells.reserve(static_cast<size_t>(ks_count));
  for (long long i = 0; i < ks_count; ++i) {
    const long long at = ks_off + known_spell_size * i;
    c.known_spells.push_back({resref_at(bytes, at), short_of_str_off(bytes, at + 8), short_of_str_off(bytes, at + 10)});
  }
  debug_line("Read Known Spells\n");

  // Each level takes the memorized spells that follow those of the levels
  // before it, up to its own first index plus its number.
  const long long ml_off = field(mem_levels_offset), ml_count = field(mem_levels_count);
  // The count of memorized spells in the header is not read; the number taken follows from the
  // levels' own entries.
  const long long ms_off = field(mem_spells_offset);
  check_range(bytes, ml_off, ml_count, mem_level_size);
  c.mem_levels.reserve(static_cast<size_t>(ml_count));
  // Kept across levels and never moved back, so no spell is given to two levels even when their
  // ranges overlap.
  long long next_spell = 0;
  for (long long i = 0; i < ml_count; ++i) {
    const long long at = ml_off + mem_level_size * i;
    mem_level level;
    level.level = short_of_str_off(bytes, at);
    level.count_a = short_of_str_off(bytes, at + 2);
    level.count_b = short_of_str_off(bytes, at + 4);
    level.kind = short_of_str_off(bytes, at + 6);
    // With levels of (first 0, number 2) and (first 2, number 1), the ends are 2 and 3: the first
    // level takes spells 0 and 1, the second spell 2. A level whose end is not beyond next_spell
    // takes none.
    const long long end = uint32_of_str_off(bytes, at + 8) + uint32_of_str_off(bytes, at + 12);
    for (; next_spell < end; ++next_spell) {
      const long long sp = ms_off + mem_spell_size * next_spell;
      level.spells.push_back({resref_at(bytes, sp), uint32_of_str_off(bytes, sp + 8) != 0});
    }
    c.mem_levels.push_back(std::move(level));
  }
  debug_line("Read MemInf\n");

  const long long ef_off = field(effects_offset), ef_count = field(effects_count);
  // Depends on short_blocks, which was set from the header above.
  const long long ef_size = c.effects.short_blocks ? short_effect_size : long_effect_size;
  check_range(bytes, ef_off, ef_count, ef_size);
  c.effects.blocks.reserve(static_cast<size_t>(ef_count));
  for (long long i = 0; i < ef_count; ++i)
    c.effects.blocks.emplace_back(bytes.substr(static_cast<size_t>(ef_off + ef_size * i), static_cast<size_t>(ef_size)));
  debug_line("Read Effects\n");

  const long long it_off = field(items_offset), it_count = field(items_count);
  const long long sl_off = field(slots_offset);
  check_range(bytes, it_off, it_count, item_size);
  // The slot table is checked as a single entry: all the slot words and the two selection words
  // behind them.
  check_range(bytes, sl_off, 1, 2 * n_slots + 4);
  c.items.reserve(static_cast<size_t>(it_count));
  for (long long i = 0; i < it_count; ++i) {
    const long long at = it_off + item_size * i;
    cre_item item;
    item.duration = short_of_str_off(bytes, at + 8);
    item.charges1 = short_of_str_off(bytes, at + 10);
    item.charges2 = short_of_str_off(bytes, at + 12);
    item.charges3 = short_of_str_off(bytes, at + 14);
    item.flags = static_cast<std::uint32_t>(uint32_of_str_off(bytes, at + 16));
    c.items.emplace_back(resref_at(bytes, at), std::move(item));
  }
  // Going down from the highest slot makes each item's slots list run highest first.
  for (long long s = n_slots - 1; s >= 0; --s) {
    const long long word = short_of_str_off(bytes, sl_off + 2 * s);
    // The word is an index into the items just read, which is why they are read before the slots.
    // A word at or beyond the item count, such as the 0xFFFF that the writer leaves in an unused
    // slot, names no item and is skipped.
    if (word < it_count) c.items[static_cast<size_t>(word)].second.slots.push_back(static_cast<int>(s));
  }
  debug_line("Read items\n");

  c.selected_weapon = short_of_str_off(bytes, sl_off + 2 * n_slots);
  c.selected_ability = short_of_str_off(bytes, sl_off + 2 * n_slots + 2);
  debug_line("Read last stuff\n");
  return c;
}

std::string string_of_cre(const cre& c) { return string_of_cre(c, current_style()); }

std::string string_of_cre(const cre& c, script_style style) {
  // Checks the signature of the record's own header, so a record that was not read from a file
  // fails here as a bad file would.
  const long long h = header_length(c.header);
  const long long n_slots = slot_count(style);
  if (static_cast<long long>(c.header.size()) < h) out_of_bounds();
  const long long ef_size = c.effects.short_blocks ? short_effect_size : long_effect_size;
  // The offsets below are computed as count times ef_size, so one block of another length would
  // shift every section after it.
  for (size_t i = 0; i < c.effects.blocks.size(); ++i)
    if (static_cast<long long>(c.effects.blocks[i].size()) != ef_size)
      throw Failure(sprintf("creature effect %d is %d bytes long, not %d", static_cast<long long>(i),
                            static_cast<long long>(c.effects.blocks[i].size()), ef_size));

  // The slot table first: a slot outside the layout fails before anything
  // is built.
  std::string slots(static_cast<size_t>(2 * n_slots + 4), '\xff');
  // The table starts as 0xFF bytes, which leaves unused slots at 0xFFFF. Item 2 in slot 9 writes
  // the word 2 at byte 18. If two items claim one slot, the later item in the list gets it.
  for (size_t i = 0; i < c.items.size(); ++i)
    for (int s : c.items[i].second.slots) {
      if (s < 0 || s >= n_slots) out_of_bounds();
      write_short(slots, 2 * s, static_cast<long long>(i));
    }
  write_short(slots, 2 * n_slots, c.selected_weapon);
  write_short(slots, 2 * n_slots + 2, c.selected_ability);

  std::string out(c.header.substr(0, static_cast<size_t>(h)));
  long long mem_spell_total = 0;
  for (const mem_level& l : c.mem_levels) mem_spell_total += static_cast<long long>(l.spells.size());
  // Each section starts where the one before it ends. With a 724-byte header, two known spells,
  // one level and three memorized spells, the levels start at 748, their spells at 764 and the
  // effects at 800. The appends below must keep this same order.
  const long long ks_off = h;
  const long long ml_off = ks_off + known_spell_size * static_cast<long long>(c.known_spells.size());
  const long long ms_off = ml_off + mem_level_size * static_cast<long long>(c.mem_levels.size());
  const long long ef_off = ms_off + mem_spell_size * mem_spell_total;
  const long long it_off = ef_off + ef_size * static_cast<long long>(c.effects.blocks.size());
  const long long sl_off = it_off + item_size * static_cast<long long>(c.items.size());
  out.reserve(static_cast<size_t>(sl_off) + slots.size());

  write_int(out, field_at(h, known_spells_offset), ks_off);
  write_int(out, field_at(h, known_spells_count), static_cast<long long>(c.known_spells.size()));
  write_int(out, field_at(h, mem_levels_offset), ml_off);
  write_int(out, field_at(h, mem_levels_count), static_cast<long long>(c.mem_levels.size()));
  write_int(out, field_at(h, mem_spells_offset), ms_off);
  write_int(out, field_at(h, mem_spells_count), mem_spell_total);
  write_int(out, field_at(h, slots_offset), sl_off);
  write_int(out, field_at(h, items_offset), it_off);
  write_int(out, field_at(h, items_count), static_cast<long long>(c.items.size()));
  write_int(out, field_at(h, effects_offset), ef_off);
  write_int(out, field_at(h, effects_count), static_cast<long long>(c.effects.blocks.size()));
  // The effect-size byte follows the blocks the record holds (an empty
  // list leaves it alone).
  if (!c.effects.blocks.empty()) {
    if (c.effects.short_blocks) write_byte(out, effect_size_byte, 0);
    else if (byte_of_str_off(out, effect_size_byte) == 0) write_byte(out, effect_size_byte, 1);
  }

  for (const known_spell& k : c.known_spells) {
    append_resref(out, k.name);
    append_short(out, k.level);
    append_short(out, k.kind);
  }
  // Index of each level's first spell in the common spell section: levels holding 2, 0 and 3
  // spells get 0, 2 and 2. The reader relies on this running order to hand the spells back to
  // their levels.
  long long first = 0;
  for (const mem_level& l : c.mem_levels) {
    append_short(out, l.level);
    append_short(out, l.count_a);
    append_short(out, l.count_b);
    append_short(out, l.kind);
    append_int(out, first);
    append_int(out, static_cast<long long>(l.spells.size()));
    first += static_cast<long long>(l.spells.size());
  }
  // Must walk the levels in the same order as the loop above, or the first indexes would point at
  // other levels' spells.
  for (const mem_level& l : c.mem_levels)
    for (const mem_spell& s : l.spells) {
      append_resref(out, s.name);
      append_int(out, s.memorized ? 1 : 0);
    }
  for (const std::string& block : c.effects.blocks) out += block;
  // The order of the list matters: an item's position is the number that the slot table built
  // above refers to.
  for (const auto& [name, item] : c.items) {
    append_resref(out, name);
    append_short(out, item.duration);
    append_short(out, item.charges1);
    append_short(out, item.charges2);
    append_short(out, item.charges3);
    append_int(out, item.flags);
  }
  out += slots;
  return out;
}

std::vector<int> string_to_slots(std::string_view words) { return string_to_slots(words, current_style()); }

std::vector<int> string_to_slots(std::string_view words, script_style style) {
  const Layout& layout = layout_of(style);
  // The added blanks let a group word at either end of the list match, as expand_group wants a
  // blank on both sides.
  std::string text = " " + std::string(words) + " ";
  for (const Group& g : layout.groups) text = expand_group(text, g.word, g.expansion);

  auto slot_of = [&](std::string_view word) -> int {
    // Gives -1 for a word the layout lacks; slot 0 is a real slot, so zero could not serve for
    // that.
    for (const Slot_word& s : layout.slots)
      if (word == s.word) return s.slot;
    return -1;
  };
  std::vector<int> result;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    const size_t start = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    // Reached when only blanks were left; an empty list therefore gives an empty result.
    if (i == start) break;
    const std::string word = uppercase(std::string_view(text).substr(start, i - start));
    int slot = slot_of(word);
    if (slot < 0) {
      KEMLU_SET_ERRORS();
      log_and_print("WARNING: ADD_CRE_ITEM: Unknown slot %s.  Default to %s for placement.\n", word,
                    layout.default_word);
      // The default word is in the slot table of its own layout, so this second lookup finds a
      // slot.
      slot = slot_of(layout.default_word);
    }
    // Slots stay in the order in which they were named, and one named twice appears twice.
    result.push_back(slot);
  }
  return result;
}

// Slots count from 0, so this is 48 for IWD2, 44 for PST and 37 for the others.
int get_item_number() { return slot_count(current_style()) - 1; }

}  // namespace kemlu::cre
