// Creature, store and spell patches through the script grammar, on small
// creatures and stores built here: CRE V1.0 creatures with an empty and
// with a full inventory, a CRE V9.0 creature with 264-byte effects, a
// minimal CRE V2.2 creature edited by raw offsets, and a store with
// purchased items, items for sale, drinks and cures. Each case checks the
// creature or store that results (or that it is left unchanged), what was
// printed, and whether a warning was recorded.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/util.h"
#include "base/var.h"
#include "game/cre.h"
#include "game/load.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/test_support.h"

namespace kemlu {
namespace {



// Runs a patch list over buffer in a clean engine (BG2 unless a style is
// given), after the setup actions.
using Patched = kemlu::testing::Run;
// The engine, its files and its script style belong to one call, so no case sees what an earlier
// one left behind. The result carries the patched buffer, the printed text, the failure text
// (empty on success) and the warning mark that the cases compare.
Patched patched(const std::string& script, const std::string& buffer,
                std::optional<script_style> style = std::nullopt, const std::string& setup = "") {
  // STATS.IDS gives the scripts their symbolic numbers: PROFICIENCYLONGSWORD in a script stands
  // for 89, which the proficiency cases rely on.
  testing::Engine_case e([](testing::Game_fixture& f) {
    f.file("override/STATS.IDS", "IDS V1.0\n89 PROFICIENCYLONGSWORD\n95 PROFICIENCYAXE\n");
  });
  // The style is set before the setup actions and the patches, so both run under it. Without a
  // style the engine case's own setting stays.
  if (style) load::the_game().script_style = *style;
  if (!setup.empty()) testing::run_actions(setup);
  return testing::try_patches(script, buffer);
}

// --- Creatures ------------------------------------------------------------------

long long header_length(const std::string& signature) {
  // The length includes the 8 signature bytes. The section table takes up the last 52 of these
  // bytes, so cases that edit a file by hand find its fields at header_length - 52 plus an offset.
  if (signature == "CRE V1.2") return 0x378;
  if (signature == "CRE V9.0") return 0x33C;
  return 0x2D4;
}

// An empty creature of a version, its header bytes a pattern (the
// signature and the effect-size byte apart).
cre::cre creature(const std::string& signature = "CRE V1.0", bool short_effects = true) {
  cre::cre c;
  c.header = std::string(static_cast<size_t>(header_length(signature)), '\0');
  // The loop starts at 8 to leave room for the signature. The varied bytes make a header that is
  // shifted, cleared or partly copied show up in a byte comparison; zeros would hide it.
  for (size_t i = 8; i < c.header.size(); ++i) c.header[i] = static_cast<char>(i * 7 + 3);
  c.header.replace(0, 8, signature);
  // This has to follow the pattern loop, which also writes byte 0x33. The byte and short_blocks
  // must agree, since one tells a reader of the file which effect size to expect and the other
  // describes the blocks held in memory: 0 goes with 48-byte effects, 1 with 264-byte ones.
  c.header[0x33] = short_effects ? 0 : 1;
  c.effects.short_blocks = short_effects;
  return c;
}

// Makes a list entry that lies in exactly one slot. The second and third charges keep their
// defaults, so a case that needs them sets charges2 and charges3 afterwards.
std::pair<std::string, cre::cre_item> item(const std::string& name, int slot, int charges = 0,
                                           std::uint32_t flags = 0) {
  cre::cre_item i;
  i.charges1 = charges;
  i.flags = flags;
  i.slots = {slot};
  return {name, i};
}

// Helmet, armour, shield and a weapon in WEAPON1, the first weapon selected.
cre::cre armed() {
  cre::cre c = creature();
  // Cases address these entries by position: 0 is the helmet, 1 the armour, 2 the shield and 3 the
  // weapon. A change of order here breaks the replace and remove cases.
  c.items = {item("HELM01", 0), item("ARMOR1", 1), item("SHLD01", 2), item("SW1H01", 9, 3)};
  return c;
}

// The same with every inventory slot (21 to 36) taken.
cre::cre full() {
  cre::cre c = armed();
  // Sixteen fillers, INV21 to INV36, each named after its slot. Quick slots and the other weapon
  // slots stay free, so an item can still be added there while nothing can be moved to the
  // inventory.
  for (int s = 21; s <= 36; ++s) c.items.push_back(item("INV" + std::to_string(s), s));
  return c;
}

// The bytes are always laid out in BG2 style. The item cases that run under another style call
// string_of_cre with that style themselves.
std::string bytes_of(const cre::cre& c) { return cre::string_of_cre(c, script_style::BG2); }
// The record as a file gives it back (its header holds the section table).
cre::cre canonical(const cre::cre& c) { return cre::cre_of_string(bytes_of(c), script_style::BG2); }

// What the item cases look at: the item in each slot and the selected weapon.
struct Slots {
  std::map<int, std::string> names;
  int selected = 0;
  // Equality takes in both the slot map and the selected weapon, so a wrong selection fails a case
  // even when each item is in its place.
  bool operator==(const Slots&) const = default;
};

// Turns the item list round into a map from slot to name. Charges, flags and the order of the list
// are lost here, so tests that care about them compare bytes instead. An item with several slots
// appears under each of them.
Slots slots_of(const cre::cre& c) {
  Slots s;
  s.selected = c.selected_weapon;
  for (const auto& [name, it] : c.items)
    for (int slot : it.slots) s.names[slot] = name;
  return s;
}

// The slots of c with these changes (an empty name frees the slot).
Slots with(const cre::cre& c, const std::map<int, std::string>& changes, std::optional<int> selected = std::nullopt) {
  // The expectation starts from what the creature already holds, so a case names just the
  // differences. For armed(), the changes {9: SW1H02, 21: SW1H01} leave slots 0, 1 and 2 as they
  // were and expect the old weapon in the first inventory slot.
  Slots s = slots_of(c);
  for (const auto& [slot, name] : changes)
    if (name.empty()) s.names.erase(slot);
    else s.names[slot] = name;
  // Without a given number the creature's own selection is expected to survive the patch.
  if (selected) s.selected = *selected;
  return s;
}

// The item name must be given in upper case, as the patch prints it even when the script has it in
// lower case.
std::string no_room(const std::string& kind, const std::string& item) {
  return "WARNING: " + kind + ": Could not find empty inventory slot. [" + item +
         "] not added; the creature is unchanged.\n";
}

// One script run on one creature. The style is used for writing the creature, running the script
// and reading the result, because the slot numbers differ between styles.
struct Item_case {
  const char* what;
  cre::cre before;
  std::string script;
  std::optional<Slots> after;  // nothing: the creature is unchanged
  std::string printed = "";
  bool warned = false;
  script_style style = script_style::BG2;
};

void check_items(const std::vector<Item_case>& cases) {
  for (const Item_case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes are kept because they serve twice: as the input of the patch and, for a refused
    // patch, as the exact result expected.
    const std::string before = cre::string_of_cre(c.before, c.style);
    const Patched p = patched(c.script, before, c.style);
    EXPECT_EQ(p.failure, "");
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(p.warned, c.warned);
    if (!c.after) {
      // A refused patch must leave the buffer identical byte for byte; comparing slots alone would
      // miss a creature that had been rewritten with the same items.
      EXPECT_EQ(p.buffer, before);
      continue;
    }
    // Here the result is read back and compared by slot and selection, so these cases say nothing
    // about where in the list the new item went. AddCreItemWritesTheItemLast covers that.
    EXPECT_EQ(slots_of(cre::cre_of_string(p.buffer, c.style)), *c.after);
  }
}

// Slot words map to fixed numbers in BG2 style: WEAPON1 is 9, WEAPON2 10 and WEAPON3 11, and INV1
// is 21, so INV15 is 35. Selected weapons count from WEAPON1, which makes WEAPON3 number 2.
TEST(TppatchCre, AddCreItemFindsAFreeSlotOrMakesRoom) {
  const cre::cre a = armed();
  const cre::cre f = full();
  // Displaced items fill the inventory in order: for a two-handed weapon put into WEAPON1 the old
  // weapon takes 21 first and the shield then takes 22. With a full inventory the patch is refused
  // as a whole, even when the wanted slot is free, if the shield has nowhere to go.
  check_items({
      {"the first inventory slot", a, "ADD_CRE_ITEM ~potn08~ #5 #0 #0 ~IDENTIFIED~ ~INV~", with(a, {{21, "POTN08"}})},
      {"the first free listed slot", a, "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1 WEAPON2~",
       with(a, {{10, "SW1H02"}})},
      {"every listed slot taken: the first one's item moves to the inventory", a,
       "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~", with(a, {{9, "SW1H02"}, {21, "SW1H01"}})},
      {"EQUIP TWOHANDED into WEAPON1: the weapon and the shield move, weapon 0 selected", a,
       "ADD_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED",
       with(a, {{9, "SW2H01"}, {21, "SW1H01"}, {22, "SHLD01"}, {2, ""}}, 0)},
      {"EQUIP into WEAPON3 keeps the shield and selects weapon 2", a,
       "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON3~ EQUIP", with(a, {{11, "SW1H02"}}, 2)},
      {"a slot word in lower case", a, "ADD_CRE_ITEM ~ring02~ #0 #0 #0 ~NONE~ ~lring~", with(a, {{4, "RING02"}})},
      {"an unknown slot word: INV15", a, "ADD_CRE_ITEM ~ring02~ #0 #0 #0 ~NONE~ ~NOSUCH~", with(a, {{35, "RING02"}}),
       "WARNING: ADD_CRE_ITEM: Unknown slot NOSUCH.  Default to INV15 for placement.\n", true},
      {"an unknown flag word: NONE", a, "ADD_CRE_ITEM ~potn08~ #0 #0 #0 ~shiny~ ~INV~", with(a, {{21, "POTN08"}}),
       "WARNING: ADD_CRE_ITEM: Unknown flag SHINY.  Defaulting to NONE for flags.\n", true},
      {"a free quick slot on a full creature", f, "ADD_CRE_ITEM ~potn08~ #0 #0 #0 ~NONE~ ~QITEM1~",
       with(f, {{18, "POTN08"}})},
      {"INV on a full inventory: nothing moves out of the creature", f,
       "ADD_CRE_ITEM ~potn08~ #0 #0 #0 ~NONE~ ~INV~", std::nullopt, no_room("ADD_CRE_ITEM", "POTN08"), true},
      {"a taken weapon slot with a full inventory", f, "ADD_CRE_ITEM ~sw1h02~ #0 #0 #0 ~NONE~ ~WEAPON1~",
       std::nullopt, no_room("ADD_CRE_ITEM", "SW1H02"), true},
      {"a shield that cannot leave keeps a two-handed weapon out", f,
       "ADD_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON2~ EQUIP TWOHANDED", std::nullopt,
       no_room("ADD_CRE_ITEM", "SW2H01"), true},
      {"PST: EQUIP TWOHANDED leaves slot 2 and the selected weapon alone, INV starts at 25", a,
       "ADD_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED", with(a, {{9, "SW2H01"}, {25, "SW1H01"}}),
       "", false, script_style::PST},
  });
}

// Compares whole files, so the position in the list, all three charges and the flags count here.
// The name comes from a variable and the second charge from an expression, which shows that the
// arguments are evaluated.
TEST(TppatchCre, AddCreItemWritesTheItemLast) {
  const Patched p = patched("ADD_CRE_ITEM ~%name%~ #5 (2 + 1) #0 ~IDENTIFIED&STOLEN&UNDROPPABLE~ ~INV2~",
                            bytes_of(armed()), std::nullopt, "OUTER_SPRINT name ~potn08~");
  ASSERT_EQ(p.failure, "");
  cre::cre expected = armed();
  // INV2 is slot 22, the first charge is 5, and the flags add up to 13: 1 for IDENTIFIED, 4 for
  // STOLEN and 8 for UNDROPPABLE.
  expected.items.push_back(item("POTN08", 22, 5, 13));
  expected.items.back().second.charges2 = 3;
  EXPECT_EQ(p.buffer, bytes_of(expected));
}

TEST(TppatchCre, ReplaceCreItem) {
  const cre::cre a = armed();
  const cre::cre f = full();
  // The listed slots are tried in the order written and empty ones are passed over: WEAPON2 (10)
  // is free, so WEAPON1 (9) is the one replaced. The old item is gone afterwards instead of moving
  // to the inventory; with EQUIP TWOHANDED the shield alone needs a free slot there.
  check_items({
      {"the first occupied listed slot", a, "REPLACE_CRE_ITEM ~sw1h05~ #0 #0 #0 ~NONE~ ~WEAPON2 WEAPON1~",
       with(a, {{9, "SW1H05"}})},
      {"no listed slot occupied: added", a, "REPLACE_CRE_ITEM ~potn08~ #0 #0 #0 ~NONE~ ~QITEM1 QITEM2~",
       with(a, {{18, "POTN08"}})},
      {"EQUIP TWOHANDED: the shield moves, weapon 0 selected", a,
       "REPLACE_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED",
       with(a, {{9, "SW2H01"}, {2, ""}, {21, "SHLD01"}}, 0)},
      {"EQUIP TWOHANDED with a full inventory", f,
       "REPLACE_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED", std::nullopt,
       no_room("REPLACE_CRE_ITEM", "SW2H01"), true},
      {"an unknown flag word", a, "REPLACE_CRE_ITEM ~sw1h05~ #0 #0 #0 ~odd~ ~WEAPON1~", with(a, {{9, "SW1H05"}}),
       "WARNING: REPLACE_CRE_ITEM: Unknown flag ODD.  Defaulting to NONE for flags.\n", true},
      {"PST: EQUIP selects nothing and leaves slot 2 alone", a,
       "REPLACE_CRE_ITEM ~sw2h01~ #0 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED", with(a, {{9, "SW2H01"}}), "", false,
       script_style::PST},
  });
  // The replaced item keeps its place in the list.
  const Patched p = patched("REPLACE_CRE_ITEM ~sw1h05~ #1 #2 #3 ~STOLEN~ ~WEAPON1~", bytes_of(a));
  cre::cre expected = a;
  // Index 3 is SW1H01 in armed(). Putting the new item at the same index makes the byte comparison
  // fail if the patch removed the old entry and appended the new one elsewhere. STOLEN is flag 4.
  expected.items[3] = item("SW1H05", 9, 1, 4);
  expected.items[3].second.charges2 = 2;
  expected.items[3].second.charges3 = 3;
  EXPECT_EQ(p.buffer, bytes_of(expected));
}

TEST(TppatchCre, RemoveCreItems) {
  const cre::cre a = armed();
  // One name is literal and one comes from a variable, and both are in lower case while the
  // creature holds them in upper case.
  const Patched some = patched("REMOVE_CRE_ITEM ~shld01~ ~%x%~", bytes_of(a), std::nullopt, "OUTER_SPRINT x ~helm01~");
  cre::cre expected = a;
  // Of the list helmet, armour, shield, weapon the first and third go. The armour (1) and the
  // weapon (3) stay, and the weapon now comes first.
  expected.items = {a.items[3], a.items[1]};  // what is kept, in reverse order
  EXPECT_EQ(some.buffer, bytes_of(expected));
  // Without names the plural form empties the list; the rest of the creature has to stay as it
  // was.
  const Patched all = patched("REMOVE_CRE_ITEMS", bytes_of(a));
  expected.items.clear();
  EXPECT_EQ(all.buffer, bytes_of(expected));
}

// --- Spells ---------------------------------------------------------------------------

cre::cre caster() {
  cre::cre c = creature();
  // A known spell is a name, a level and a type. The type words of the scripts give 0 for priest,
  // 1 for wizard and 2 for innate.
  c.known_spells = {{"SPWI101", 1, 1}, {"SPPR101", 1, 0}};
  // A level entry holds its level, two numbers of spells, the type, and the spells with their
  // memorized mark. The three differ on purpose: a wizard level that is exactly filled, an empty
  // one, and a priest level with room for one more (number 2, one spell).
  c.mem_levels = {{1, 1, 1, 1, {{"SPWI101", true}}}, {2, 0, 0, 1, {}}, {1, 2, 2, 0, {{"SPPR101", false}}}};
  return c;
}

// The known spells and levels are the full lists expected afterwards. For a patch that fails they
// are the ones the creature started with.
struct Spell_case {
  const char* what;
  std::string script;
  std::vector<cre::known_spell> known;
  std::vector<cre::mem_level> levels;
  std::string printed = "";
  std::string failure = "";
};

TEST(TppatchCre, Spells) {
  const cre::cre c = caster();
  const auto& k = c.known_spells;
  const auto& l = c.mem_levels;
  // The three copies go before SPWI101 and are marked as memorized. Four spells no longer fit in
  // the numbers 1 and 1, so both rise to 4. The priest level starts at number 2 with one spell; a
  // second one fits, so its numbers stay.
  const std::vector<cre::mem_level> four = {
      {1, 4, 4, 1, {{"SPWI105", true}, {"SPWI105", true}, {"SPWI105", true}, {"SPWI101", true}}}, l[1], l[2]};
  // A spell counts as known only if both name and type match, and name matching ignores case.
  // ADD_MEMORIZED_SPELL also makes the spell known, even when no level takes it, but when it fails
  // over the number of copies nothing is added at all. Removing memorized spells lowers no number.
  const std::vector<Spell_case> cases = {
      {"ADD_KNOWN_SPELL puts the spell first", "ADD_KNOWN_SPELL ~spwi102~ #1 ~wizard~",
       {{"SPWI102", 1, 1}, k[0], k[1]}, l},
      {"twice: once", "ADD_KNOWN_SPELL ~spwi102~ #1 ~WIZARD~ ADD_KNOWN_SPELL ~SPWI102~ #1 ~wizard~",
       {{"SPWI102", 1, 1}, k[0], k[1]}, l},
      {"a known spell", "ADD_KNOWN_SPELL ~spwi101~ #1 ~wizard~", k, l},
      {"the same name of another type", "ADD_KNOWN_SPELL ~spwi101~ #1 ~innate~", {{"SPWI101", 1, 2}, k[0], k[1]}, l},
      {"an unknown type: innate", "ADD_KNOWN_SPELL ~spwi101~ #2 ~mage~", {{"SPWI101", 2, 2}, k[0], k[1]}, l,
       "WARNING: ADD_NEW_SPELL: Unknown flag MAGE.  Defaulting to INNATE for spell type.\n"},
      {"ADD_MEMORIZED_SPELL 3 times on a level of numbers 1 and 1", "ADD_MEMORIZED_SPELL ~spwi105~ #1 ~wizard~ (3)",
       {{"SPWI105", 1, 1}, k[0], k[1]}, four},
      {"the count defaults to 1 and raises no number below the spells",
       "ADD_MEMORIZED_SPELL ~sppr102~ #1 ~priest~",
       {{"SPPR102", 1, 0}, k[0], k[1]}, {l[0], l[1], {1, 2, 2, 0, {{"SPPR102", true}, {"SPPR101", false}}}}},
      {"no level of that level and type: only known", "ADD_MEMORIZED_SPELL ~spwi301~ #3 ~wizard~ (2)",
       {{"SPWI301", 3, 1}, k[0], k[1]}, l},
      {"more copies than a level counts", "ADD_MEMORIZED_SPELL ~spwi105~ #1 ~wizard~ (70000)", k, l, "",
       "Failure(\"ADD_MEMORIZED_SPELL: 70000 more copies of SPWI105 do not fit in a spell level of snippet\")"},
      {"REMOVE_KNOWN_SPELL", "REMOVE_KNOWN_SPELL ~spwi101~ ~nothing~", {k[1]}, l},
      {"REMOVE_KNOWN_SPELLS", "REMOVE_KNOWN_SPELLS", {}, l},
      {"REMOVE_MEMORIZED_SPELL keeps the numbers", "REMOVE_MEMORIZED_SPELL ~spwi101~", k,
       {{1, 1, 1, 1, {}}, l[1], l[2]}},
      {"REMOVE_MEMORIZED_SPELLS", "REMOVE_MEMORIZED_SPELLS", k, {{1, 1, 1, 1, {}}, l[1], {1, 2, 2, 0, {}}}},
  };
  for (const Spell_case& s : cases) {
    SCOPED_TRACE(s.what);
    const Patched p = patched(s.script, bytes_of(c));
    EXPECT_EQ(p.failure, s.failure);
    EXPECT_EQ(p.printed, s.printed);
    // In these cases the printed text is either empty or a warning, so the warning mark can be
    // derived from it. A case that prints something else would need a field of its own.
    EXPECT_EQ(p.warned, !s.printed.empty());
    cre::cre expected = c;
    expected.known_spells = s.known;
    expected.mem_levels = s.levels;
    // Both sides have been through the reader, so their headers hold a section table. The expected
    // record as built in memory has just the byte pattern there and would not compare equal.
    EXPECT_EQ(cre::cre_of_string(p.buffer, script_style::BG2), canonical(expected));
  }
}

// Holds the order of the debug output when two patches run in one script. Each patch reads and
// writes the creature on its own, so the block of reader lines appears twice.
TEST(TppatchCre, DebugLinesOfTheSpellAndItemPatches) {
  testing::Engine_case e;
  // The flag is global to the program, not part of the engine case, so it is set just for this run
  // and reset right after it; otherwise later tests would print debug lines and fail their output
  // comparisons.
  util_state.debug_internal_flag = true;
  const kemlu::testing::Run r =
      testing::try_patches("ADD_KNOWN_SPELL ~spwi102~ #1 ~wizard~ REMOVE_CRE_ITEM ~x~", bytes_of(caster()));
  testing::reset_util_flags();
  // The reader's own lines come between.
  const std::string read =
      "Read static stuff\nRead Known Spells\nRead MemInf\nRead Effects\nRead items\nRead last stuff\n";
  // Both patches end with the same three lines, including the one about the spell, although the
  // second patch removes items.
  const std::string rest = "Unmarshaled the cre\nAdded the spell.\nMarshaled the cre\n";
  EXPECT_EQ(r.printed, "Attempting to ADD_KNOWN_CRE\n" + read + rest + "Attempting to REMOVE_CRE_ITEM\n" + read + rest);
}

// --- Effects ---------------------------------------------------------------------------

// A 48-byte (short) or 264-byte effect with an opcode and its parameters.
std::string effect(bool short_form, std::int32_t opcode, std::int32_t p1, std::int32_t p2) {
  // The filler 0x11 marks the effect as one the test made. SET_BG2_PROFICIENCY writes zeros in the
  // fields it has no value for, so a block it wrote anew can be told from one that was merely
  // edited.
  std::string e(short_form ? 48 : 264, '\x11');
  if (short_form) {
    // The short form has a 2-byte opcode at 0 and its parameters at 4 and 8. The long form has a
    // 4-byte opcode at 8 and its parameters at 20 and 24.
    write_short(e, 0, opcode);
    write_int32(e, 4, p1);
    write_int32(e, 8, p2);
  } else {
    write_int32(e, 8, opcode);
    write_int32(e, 20, p1);
    write_int32(e, 24, p2);
  }
  return e;
}

// The effect SET_BG2_PROFICIENCY writes, by the layout of each form:
// (offset, width, value) for the opcode, parameters 1 and 2, the timing,
// the probability and, in the long form for proficiencies 89 to 134, the
// field at 72; every other byte 0.
std::string proficiency(bool short_form, std::int32_t p, std::int32_t v) {
  struct Field {
    long long at;
    int width;
    std::int32_t value;
  };
  std::vector<Field> fields = short_form
                                  ? std::vector<Field>{{0, 2, 233}, {4, 4, v}, {8, 4, p}, {12, 2, 9}, {18, 1, 100}}
                                  : std::vector<Field>{{8, 4, 233}, {20, 4, v}, {24, 4, p}, {28, 4, 9}, {36, 2, 100}};
  // Here proficiency 89 gives 0 and 95 gives 6, up to 45 for 134. For a number outside that range,
  // such as 140, the field stays 0, and the short form has no such field.
  if (!short_form && p >= 89 && p <= 134) fields.push_back({72, 4, p - 89});
  std::string e(short_form ? 48 : 264, '\0');
  // The number is laid out as four bytes with the lowest first, then cut to the field's width: 233
  // becomes E9 00 in a 2-byte field and 100 becomes 64 in a 1-byte one. As many bytes are replaced
  // as are put in, so the effect keeps its length.
  for (const Field& f : fields) e.replace(static_cast<size_t>(f.at), f.width, str_of_int32(f.value).substr(0, f.width));
  return e;
}

// The same cases run over both effect sizes, since the creature alone decides which layout the
// patch has to write.
TEST(TppatchCre, SetBg2ProficiencyInBothEffectForms) {
  for (const bool short_form : {true, false}) {
    SCOPED_TRACE(short_form ? "CRE V1.0, 48-byte effects" : "CRE V9.0, 264-byte effects");
    cre::cre c = short_form ? creature("CRE V1.0", true) : creature("CRE V9.0", false);
    // Two effects that must survive: one has 89 in both parameters but another opcode, the other
    // has the right opcode but proficiency 95. A patch that matched on one of the two values alone
    // would lose one of them.
    const std::string other = effect(short_form, 12, 89, 89), axe = effect(short_form, 233, 2, 95);
    // Proficiency 89 occurs twice, with values 2 and 1, around an unrelated effect, so the cases
    // show what becomes of the second one and of the order.
    c.effects.blocks = {effect(short_form, 233, 2, 89), other, effect(short_form, 233, 1, 89), axe};
    struct Case {
      std::string script;
      std::vector<std::string> effects;
    };
    // The first matching effect is replaced where it stands and the later one is dropped. Value 0
    // removes both and writes nothing. A proficiency the creature lacks is added at the end, or,
    // with value 0, changes nothing.
    const std::vector<Case> cases = {
        {"SET_BG2_PROFICIENCY 89 3", {proficiency(short_form, 89, 3), other, axe}},
        {"SET_BG2_PROFICIENCY PROFICIENCYLONGSWORD 4", {proficiency(short_form, 89, 4), other, axe}},
        {"SET_BG2_PROFICIENCY 89 0", {other, axe}},
        {"SET_BG2_PROFICIENCY 140 1", {c.effects.blocks[0], other, c.effects.blocks[2], axe,
                                       proficiency(short_form, 140, 1)}},
        {"SET_BG2_PROFICIENCY 140 0", c.effects.blocks},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.script);
      const Patched p = patched(k.script, bytes_of(c));
      EXPECT_EQ(p.failure, "");
      cre::cre expected = c;
      expected.effects.blocks = k.effects;
      EXPECT_EQ(cre::cre_of_string(p.buffer, script_style::BG2), canonical(expected));
    }
  }
}

TEST(TppatchCre, EffectsAndRebuild) {
  cre::cre c = creature("CRE V9.0", false);
  c.effects.blocks = {effect(false, 12, 1, 2), effect(false, 233, 1, 89)};
  c.items = {item("SW1H01", 9)};
  const Patched removed = patched("REMOVE_CRE_EFFECTS", bytes_of(c));
  cre::cre expected = c;
  // The list is empty but the creature stays one with 264-byte effects; removing the effects must
  // not switch it to the short form.
  expected.effects = {{}, false};
  EXPECT_EQ(removed.buffer, bytes_of(expected));

  // A creature with a gap before its sections comes back without it.
  const size_t h = static_cast<size_t>(header_length("CRE V9.0"));
  std::string gapped = bytes_of(c);
  // Sixteen bytes go in directly after the header, so each section starts 16 bytes later than its
  // offset says until the loop below corrects the table.
  gapped.insert(h, 16, 'x');
  // The table is a row of 4-byte fields in which counts stand between the offsets. Fields such as
  // 8, the number of items, are left alone, as raising them by 16 would damage the creature.
  for (long long field : {0, 2, 4, 6, 7, 9}) {  // the section offsets
    const long long at = static_cast<long long>(h) - 52 + 4 * field;
    write_int(gapped, at, uint32_of_str_off(gapped, at) + 16);
  }
  // The result must equal the file before the gap was put in: the sections are laid out anew and
  // the table points to their new places.
  EXPECT_EQ(patched("REBUILD_CRE_FILE", gapped).buffer, bytes_of(c));
}

TEST(TppatchCre, ItemsAndSpellsOfTheOtherVersions) {
  // The two versions differ in header length and in effect size: 264-byte effects for V9.0,
  // 48-byte ones for V1.2.
  for (const auto& [signature, short_effects] : {std::pair{"CRE V9.0", false}, std::pair{"CRE V1.2", true}}) {
    SCOPED_TRACE(signature);
    cre::cre c = creature(signature, short_effects);
    c.items = {item("SW1H01", 9), item("HELM01", 0)};
    c.known_spells = {{"SPWI101", 1, 1}};
    c.mem_levels = {{1, 1, 1, 1, {}}};
    c.effects.blocks = {effect(short_effects, 12, 1, 2), effect(short_effects, 233, 1, 89)};
    // Four patches run in a row over one buffer, each on the result of the one before, so a
    // section table that one of them wrote wrongly would upset the next.
    const Patched p = patched("ADD_CRE_ITEM ~potn08~ #1 #0 #0 ~NONE~ ~INV~ REMOVE_CRE_ITEM ~sw1h01~ "
                              "ADD_MEMORIZED_SPELL ~spwi102~ #1 ~wizard~ SET_BG2_PROFICIENCY 89 0",
                              bytes_of(c));
    ASSERT_EQ(p.failure, "");
    cre::cre expected = c;
    // The potion is added last, giving weapon, helmet, potion. Removing the weapon then turns
    // round what is left, so the potion comes before the helmet.
    expected.items = {item("POTN08", 21, 1), item("HELM01", 0)};
    expected.known_spells = {{"SPWI102", 1, 1}, {"SPWI101", 1, 1}};
    // The level had number 1 and no spell, so one spell fits and the numbers stay at 1.
    expected.mem_levels = {{1, 1, 1, 1, {{"SPWI102", true}}}};
    expected.effects.blocks = {c.effects.blocks[0]};
    EXPECT_EQ(p.buffer, bytes_of(expected));
  }
}

// --- Failures of the creature patches ----------------------------------------------------

// Patches that fail: the failure, what was printed, and the buffer as it was.
struct Failure_case {
  std::string script, buffer, failure, printed;
};

// Whatever the reason for the failure, the buffer must come back as it went in. The input in the
// case is therefore also the expected output.
void check_failures(const std::vector<Failure_case>& cases) {
  for (const Failure_case& c : cases) {
    SCOPED_TRACE(c.script);
    const Patched p = patched(c.script, c.buffer);
    EXPECT_EQ(p.failure, c.failure);
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(p.buffer, c.buffer);
  }
}

TEST(TppatchCre, DamagedAndForeignCreatures) {
  std::string cut = bytes_of(armed());
  // The item count lies 32 bytes into the section table. The creature really has four items, so a
  // list of 500 entries would run far past the end of the file.
  write_int(cut, 0x2D4 - 52 + 32, 500);  // 500 items
  // The signature is enough here: REPLACE_CRE_ITEM turns this version down with a failure of its
  // own and prints nothing, so the body can be all zeros.
  const std::string v22 = "CRE V2.2" + std::string(0x700, '\0');
  const std::vector<Failure_case> cases = {
      {"REBUILD_CRE_FILE", cut, "Failure(\"snippet: damaged creature\")",
       "ERROR: REBUILD_CRE_FILE: [snippet] is a damaged creature: its sections lie past its " +
           std::to_string(cut.size()) + " bytes\n"},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", cut, "Failure(\"snippet: damaged creature\")",
       "ERROR: ADD_CRE_ITEM: [snippet] is a damaged creature: its sections lie past its " +
           std::to_string(cut.size()) + " bytes\n"},
      {"REMOVE_CRE_EFFECTS", "ITM V1  " + std::string(0x300, '\0'), "Failure(\"not a vaild CRE file\")", ""},
      {"REPLACE_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", v22, "Cre.Cre22", ""},
      {"ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~~", bytes_of(armed()), "Failure(\"ADD_CRE_ITEM: no slot given for X\")",
       ""},
  };
  check_failures(cases);
}

// --- CRE V2.2 ---------------------------------------------------------------------------
//
// A minimal IWD2 creature: the header, a spell list (found through the
// first class-spell offset), the items, the slot table (49 slots, the
// magic weapon, the selected weapon and its ability), the effects and a
// song list that the file keeps at its end (found through the second
// class-spell offset).

struct Cre22 {
  std::vector<std::string> items;  // names
  std::map<int, int> slots;        // slot -> item index
  int selected = 0;
};

// Builds the file front to back and writes each offset from the current length just before the
// section is appended. Files for before and after an added item therefore differ in their offsets
// exactly as the patch has to adjust them: one 20-byte item moves the slot table, effects and
// songs by 20, while the spells stay.
std::string cre22(const Cre22& c) {
  std::string out(0x62E, '\0');
  out.replace(0, 8, "CRE V2.2");
  // The pattern stops at 0x3BA, where the first class-spell offset is stored. From there on the
  // header is zero except for the fields written below.
  for (size_t i = 8; i < 0x3BA; ++i) out[i] = static_cast<char>(i * 5);
  const std::string spells(16, 's'), effects(24, 'e'), songs(12, 'g');
  long long at = 0x62E;
  write_int(out, 0x3BA, at);
  out += spells;
  write_int(out, 0x616, static_cast<long long>(out.size()));
  write_int(out, 0x61A, static_cast<long long>(c.items.size()));
  for (size_t i = 0; i < c.items.size(); ++i) {
    std::string it(20, '\0');
    write_resref(it, 0, c.items[i]);
    write_short(it, 10, static_cast<long long>(i) + 1);
    out += it;
  }
  write_int(out, 0x612, static_cast<long long>(out.size()));
  // The table has 52 numbers of 2 bytes. Slots 0 to 48 take bytes 0 to 97, the magic weapon is at
  // 98, the selected weapon at 100 and its ability at 102. FF FF marks an empty slot.
  std::string table(104, '\xff');
  for (const auto& [slot, index] : c.slots) write_short(table, 2 * slot, index);
  write_short(table, 100, c.selected);
  write_short(table, 102, 0);
  out += table;
  write_int(out, 0x61E, static_cast<long long>(out.size()));
  write_int(out, 0x622, 1);
  out += effects;
  // The songs lie behind all the sections that an added item moves, and their offset sits among
  // the class-spell fields. A patch that corrected just the item, slot and effect offsets would
  // leave this one pointing 20 bytes too low.
  write_int(out, 0x3BE, static_cast<long long>(out.size()));
  out += songs;
  return out;
}

TEST(TppatchCre, AddCreItemOnCreV22) {
  // SW1H01 in WEAPON1, SHLD01 in SHIELD1, PLAT01 in the armour slot.
  const Cre22 before{{"SW1H01", "SHLD01", "PLAT01"}, {{9, 0}, {10, 1}, {1, 2}}};
  Cre22 crowded = before;
  // The inventory of this version is slots 25 to 48. The 24 fillers take indices 3 to 26, since
  // the index is read before the filler is appended.
  for (int s = 25; s <= 48; ++s) {
    crowded.slots[s] = static_cast<int>(crowded.items.size());
    crowded.items.push_back("INV" + std::to_string(s));
  }
  // The new item goes to the end of the list, so the indices of the others stay valid. The changes
  // map slots to indices, and a negative index frees a slot: {10, -1} empties SHIELD1. The
  // creature is taken by value, so the caller's copy is not changed.
  auto plus = [](Cre22 c, const std::string& name, std::map<int, int> changes, int selected = 0) {
    c.items.push_back(name);
    for (const auto& [slot, index] : changes)
      if (index < 0) c.slots.erase(slot);
      else c.slots[slot] = index;
    c.selected = selected;
    return c;
  };
  struct Case {
    const char* what;
    Cre22 before;
    std::string script;
    std::optional<Cre22> after;
    std::string printed = "";
  };
  // Weapons and shields alternate here, so WEAPON3 is slot 13 and selects set 2. When WEAPON1 is
  // taken by a two-handed weapon, item 0 moves to slot 25 and the shield of the same set, item 1,
  // to 26.
  const std::vector<Case> cases = {
      {"the first inventory slot", before, "ADD_CRE_ITEM ~potn08~ #4 #0 #0 ~NONE~ ~INV~",
       plus(before, "POTN08", {{25, 3}})},
      {"a taken WEAPON1: its weapon moves to the inventory", before, "ADD_CRE_ITEM ~sw1h02~ #4 #0 #0 ~NONE~ ~WEAPON1~",
       plus(before, "SW1H02", {{9, 3}, {25, 0}})},
      {"EQUIP TWOHANDED into WEAPON1: the first set's shield moves", before,
       "ADD_CRE_ITEM ~sw2h01~ #4 #0 #0 ~NONE~ ~WEAPON1~ EQUIP TWOHANDED",
       plus(before, "SW2H01", {{9, 3}, {25, 0}, {26, 1}, {10, -1}}, 0)},
      {"EQUIP into WEAPON3 selects the third set", before, "ADD_CRE_ITEM ~sw1h02~ #4 #0 #0 ~NONE~ ~WEAPON3~ EQUIP",
       plus(before, "SW1H02", {{13, 3}}, 2)},
      {"a full inventory", crowded, "ADD_CRE_ITEM ~potn08~ #0 #0 #0 ~NONE~ ~INV~", std::nullopt,
       no_room("ADD_CRE_ITEM", "POTN08")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Patched p = patched(c.script, cre22(c.before));
    EXPECT_EQ(p.failure, "");
    EXPECT_EQ(p.printed, c.printed);
    // The new item's charges are its index + 1, as cre22 writes them.
    EXPECT_EQ(p.buffer, cre22(c.after ? *c.after : c.before));
  }
  std::string cut = cre22(before);
  // The field at 0x61A is the item count. At 20 bytes an item, 4000 of them would need 80000
  // bytes, far more than the file has.
  write_int(cut, 0x61A, 4000);
  const Patched damaged = patched("ADD_CRE_ITEM ~x~ #0 #0 #0 ~NONE~ ~INV~", cut);
  EXPECT_EQ(damaged.failure, "Failure(\"snippet: damaged creature\")");
  EXPECT_EQ(damaged.buffer, cut);
}

// --- Stores ------------------------------------------------------------------------------
//
// A store: the header (0x9C bytes), the items for sale, then the drinks,
// the cures and the purchased item types, each found through its offset.

struct Sale {
  std::string name;
  int charges = 0;
  std::uint32_t flags = 0;
  std::int32_t stock = 1;
  std::uint32_t unlimited = 0;
};

// The three charges are consecutive numbers, so a swapped pair shows up: a sale with charges 1 has
// 1, 2 and 3, which is what the scripts pass as #1 #2 #3.
std::string sale_entry(const Sale& s) {
  std::string e(28, '\0');
  write_resref(e, 0, s.name);
  write_short(e, 10, s.charges);
  write_short(e, 12, s.charges + 1);
  write_short(e, 14, s.charges + 2);
  write_int(e, 16, s.flags);
  write_int32(e, 20, s.stock);
  write_int(e, 24, s.unlimited);
  return e;
}

// purchased_first puts the purchased list before the items instead.
std::string store(const std::vector<Sale>& items, bool purchased_first = false) {
  std::string out(0x9C, '\0');
  out.replace(0, 8, "STORV1.0");
  for (size_t i = 8; i < 0x2C; ++i) out[i] = static_cast<char>(i * 3);
  const std::string purchased = str_of_int(1) + str_of_int(2), drinks(40, 'd'), cures(24, 'c');
  // The offset is the length of the file before the bytes are appended, so the order of the calls
  // below is the order of the sections. With three items from 0x9C (156) on, the drinks start at
  // 156 + 3 * 28 = 240, the cures at 280 and the purchased list at 304.
  auto section = [&](long long offset_field, long long count_field, const std::string& bytes, long long count) {
    write_int(out, offset_field, static_cast<long long>(out.size()));
    write_int(out, count_field, count);
    out += bytes;
  };
  if (purchased_first) section(0x2C, 0x30, purchased, 2);
  std::string sale;
  for (const Sale& s : items) sale += sale_entry(s);
  section(0x34, 0x38, sale, static_cast<long long>(items.size()));
  section(0x4C, 0x50, drinks, 2);
  section(0x70, 0x74, cures, 2);
  if (!purchased_first) section(0x2C, 0x30, purchased, 2);
  return out;
}

const Sale sword{"SW1H01", 1}, potion{"POTN08", 5, 1, 10}, ring{"RING01"};
// These values match the script that add() builds: charges 1, 2 and 3, flag 1 for IDENTIFIED and a
// stock of 5. Change one and the other has to follow.
const Sale added{"POTN20", 1, 1, 5};  // what the cases below add

// The position is put in as script text, so it may be empty, a word, AT with an expression, or
// BEFORE or AFTER with a list of names.
std::string add(const std::string& position) {
  return "ADD_STORE_ITEM ~potn20~ " + position + " #1 #2 #3 ~IDENTIFIED~ #5";
}

struct Store_case {
  const char* what;
  std::string script;
  std::string after;  // the store
  std::string printed;
  bool warned = false;
};

// Each case starts again from the same store, and the setup actions run anew for each, because
// patched() builds a fresh engine every time.
void check_stores(const std::string& before, const std::vector<Store_case>& cases, const std::string& setup = "") {
  for (const Store_case& c : cases) {
    SCOPED_TRACE(c.what);
    const Patched p = patched(c.script, before, std::nullopt, setup);
    EXPECT_EQ(p.failure, "");
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(p.warned, c.warned);
    EXPECT_EQ(p.buffer, c.after);
  }
}

// Printed before the position is worked out, so notes about the position follow it, while warnings
// about flag or supply words come before it. It is absent when the item is already for sale,
// whether that is skipped or overwritten.
const std::string patching = "Patching POTN20.ITM into store...\n";

TEST(TppatchCre, AddStoreItemAtEveryPosition) {
  const std::vector<Sale> three = {sword, potion, ring};
  const std::string before = store(three);
  // AT counts from 0 and is held within 0 to the number of items: with three items 7 becomes 3 and
  // -1 becomes 0. Names after BEFORE and AFTER match by their beginning, so ~ri~ finds RING01 and
  // Sw1H finds SW1H01. If none matches, the item goes first. None of these notes counts as a
  // warning.
  check_stores(
      before,
      {
          {"no position: first", add(""), store({added, sword, potion, ring}), patching},
          {"FIRST", add("FIRST"), store({added, sword, potion, ring}), patching},
          {"LAST", add("LAST"), store({sword, potion, ring, added}), patching},
          {"AT 2", add("AT 2"), store({sword, potion, added, ring}), patching},
          {"AT the count", add("AT 3"), store({sword, potion, ring, added}), patching},
          {"AT past the count", add("AT 7"), store({sword, potion, ring, added}),
           patching + "ADD_STORE_ITEM AT 7 out of range 0-3 - defaulting to 3"},
          {"AT below 0", add("AT (0 - 1)"), store({added, sword, potion, ring}),
           patching + "ADD_STORE_ITEM AT -1 out of range 0-3 - defaulting to 0"},
          {"AFTER two names of which only the second matches", add("AFTER ~nothing potn08~"),
           store({sword, potion, added, ring}), patching},
          {"BEFORE a name's beginning", add("BEFORE ~ri~"), store({sword, potion, added, ring}), patching},
          {"AFTER matches without case", add("AFTER ~%which%~"), store({sword, added, potion, ring}), patching},
          {"AFTER nothing that matches: first", add("AFTER ~ab cd~"), store({added, sword, potion, ring}),
           patching + "Not found space for POTN20 after ab cd.\n"},
          {"BEFORE an empty list: first", add("BEFORE ~~"), store({added, sword, potion, ring}),
           patching + "Not found space for POTN20 before .\n"},
      },
      "OUTER_SPRINT which ~Sw1H~");
}

TEST(TppatchCre, AddStoreItemPresentSupplyAndFlags) {
  const std::string before = store({sword, potion, ring}, true);
  // UNLIMITED sets the mark and a stock of 1, whatever stock the script gives; the case passes #9.
  const Sale unlimited{"POTN20", 1, 1, 1, 1};
  // With + an item already for sale gets new charges, flags and stock but keeps its place, so LAST
  // has no effect on it. Store flags know fewer words than creature items: UNDROPPABLE is unknown
  // here and gives 0.
  check_stores(
      before,
      {
          {"the purchased list before the items stays", add("LAST"), store({sword, potion, ring, added}, true),
           patching},
          {"already for sale", "ADD_STORE_ITEM ~potn08~ LAST #1 #2 #3 ~NONE~ #5", before,
           "POTN08.ITM is already in the store.  Skipping...\n"},
          {"+: the entry overwritten in place", "ADD_STORE_ITEM + ~potn08~ LAST #1 #2 #3 ~STOLEN~ #7",
           store({sword, {"POTN08", 1, 4, 7}, ring}, true), ""},
          {"UNLIMITED: the stock is 1", "ADD_STORE_ITEM ~potn20~ LAST #1 #2 #3 ~IDENTIFIED~ #9 ~unlimited~",
           store({sword, potion, ring, unlimited}, true), patching},
          {"LIMITED", "ADD_STORE_ITEM ~potn20~ LAST #1 #2 #3 ~IDENTIFIED~ #5 ~LIMITED~",
           store({sword, potion, ring, added}, true), patching},
          {"an unknown supply word", "ADD_STORE_ITEM ~potn20~ LAST #1 #2 #3 ~IDENTIFIED~ #5 ~lots~",
           store({sword, potion, ring, added}, true),
           "WARNING: ADD_STORE_ITEM: Unknown value LOTS. Defaulting to 0 (limited) for supply.\n" + patching, true},
          {"an unknown flag word", "ADD_STORE_ITEM ~potn20~ LAST #1 #2 #3 ~UNDROPPABLE~ #5",
           store({sword, potion, ring, {"POTN20", 1, 0, 5}}, true),
           "WARNING: ADD_STORE_ITEM: Unknown flag UNDROPPABLE.  Defaulting to 0 for flags.\n" + patching, true},
      });
}

TEST(TppatchCre, RemoveStoreItem) {
  const std::string before = store({sword, potion, sword, ring});
  // Both copies of the sword go, and what is left keeps its order, unlike the creature's item list
  // after REMOVE_CRE_ITEM. Names that are not for sale are passed over without a message.
  check_stores(before, {
                           {"an item listed twice", "REMOVE_STORE_ITEM ~sw1h01~", store({potion, ring}), ""},
                           {"several, one of them absent", "REMOVE_STORE_ITEM ~ring01~ ~%x%~ ~none~",
                            store({sword, sword}), ""},
                           {"nothing that is for sale", "REMOVE_STORE_ITEM ~none~", before, ""},
                       },
               "OUTER_SPRINT x ~potn08~");
}

TEST(TppatchCre, StoreFailures) {
  std::string cut = store({sword, potion});
  // Nine entries would reach from 156 to 156 + 9 * 28 = 408, but the store with its two items is
  // 284 bytes long.
  write_int(cut, 0x38, 9);
  const std::string damaged = "ERROR: %s: [snippet] is a damaged store: its items for sale lie past its " +
                              std::to_string(cut.size()) + " bytes\n";
  auto damaged_by = [&](const std::string& kind) {
    std::string s = damaged;
    s.replace(s.find("%s"), 2, kind);
    return s;
  };
  // An item name that is too long fails before anything is printed, but a too long name after
  // AFTER is met later, once the patching line is out. It is reached because the store has no
  // SW1H01 to match first. In both cases the store stays as it was.
  const std::vector<Failure_case> cases = {
      {add("LAST"), cut, "Failure(\"snippet: damaged store\")", damaged_by("ADD_STORE_ITEM")},
      {"REMOVE_STORE_ITEM ~sw1h01~", cut, "Failure(\"snippet: damaged store\")", damaged_by("REMOVE_STORE_ITEM")},
      {add("LAST"), "STORV1.0", "Failure(\"snippet: damaged store\")",
       "ERROR: ADD_STORE_ITEM: [snippet] is a damaged store: its header fields lie past its 8 bytes\n"},
      {"ADD_STORE_ITEM ~potion001~ LAST #1 #2 #3 ~NONE~ #1", store({sword}),
       "Failure(\"ADD_STORE_ITEM: POTION001: an item name has at most 8 characters\")", ""},
      {add("AFTER ~sw1h01 longername~"), store({potion}),
       "Failure(\"ADD_STORE_ITEM: AFTER longername: an item name has at most 8 characters\")", patching},
  };
  check_failures(cases);
}

}  // namespace
}  // namespace kemlu
