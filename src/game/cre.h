// Creature files (CRE V1.0, V1.2 and V9.0): a creature read into a record
// whose variable sections (known spells, memorization levels and their
// spells, effects, items and the slots that hold them) are lists, and
// written back with every section in the canonical order and every offset
// and count recomputed. Also the slot words of scripts ("INV", "WEAPON2",
// "QUIVER" ...) turned into slot numbers of the game's layout.
//
// Owns: the CRE section layout and the slot tables of each script style.
// Does not: edit creatures (the patches do that on the record), or read
// "CRE V2.2" files, which fail with Cre22 so that callers may edit their
// bytes themselves. The slot layout follows the script style of the
// current game at the time of each call, unless a style is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "game/load.h"

namespace kemlu::cre {

/// Raised for a "CRE V2.2" file, which the record cannot hold.
struct Cre22 : Error {
  Cre22() : Error("Cre.Cre22") {}
};

/// A spell the creature knows.
struct known_spell {
  std::string name;  ///< upper case, at most 8 bytes
  int level = 0;     ///< u16
  int kind = 0;      ///< u16: 0 priest, 1 wizard, 2 innate
  bool operator==(const known_spell&) const = default;
};

/// One memorized (or merely prepared) copy of a spell.
struct mem_spell {
  std::string name;
  bool memorized = false;
  bool operator==(const mem_spell&) const = default;
};

/// A spell level of one kind with the numbers the creature may memorize
/// and the spells it holds.
struct mem_level {
  int level = 0;
  int count_a = 0;  ///< the number of spells that may be memorized
  int count_b = 0;  ///< the same number after effects
  int kind = 0;
  std::vector<mem_spell> spells;
  bool operator==(const mem_level&) const = default;
};

/// The creature's effects, each kept as the raw bytes of its block.
struct cre_effects {
  std::vector<std::string> blocks;
  bool short_blocks = true;  ///< blocks are 48 bytes long (else 264)
  bool operator==(const cre_effects&) const = default;
};

/// A carried item and the slots that hold it.
struct cre_item {
  int duration = 0;  ///< u16
  int charges1 = 0;  ///< u16
  int charges2 = 0;  ///< u16
  int charges3 = 0;  ///< u16
  std::uint32_t flags = 0;
  std::vector<int> slots;  ///< slot numbers, highest first when read
  bool operator==(const cre_item&) const = default;
};

/// A creature file as scripts edit it: the fixed header and the variable
/// sections as lists, so that entries can be added and removed without
/// minding the offsets of what follows.
struct cre {
  std::string header;  ///< the header bytes, unchanged (its length H depends on the version)
  std::vector<known_spell> known_spells;
  std::vector<mem_level> mem_levels;
  cre_effects effects;
  std::vector<std::pair<std::string, cre_item>> items;  ///< (name, item), in file order
  int selected_weapon = 0;   ///< u16
  int selected_ability = 0;  ///< u16
  bool operator==(const cre&) const = default;
};

/// The number of slots of a style's layout: 49 for IWD2, 45 for PST, 38
/// for the others.
int slot_count(script_style style);

/// Reads a creature file with the slot layout of the current game (or of
/// the style given). Fails with Cre22 for "CRE V2.2", with "not a vaild
/// CRE file" for any other unknown signature, and with the out-of-bounds
/// error for counts or offsets that point outside the file. Under
/// --debug-vorn prints a line after each section.
cre cre_of_string(std::string_view bytes);
cre cre_of_string(std::string_view bytes, script_style style);

/// Writes the creature: header, known spells, memorization levels, their
/// spells in level order, effects, items, slot table, with no gaps, and
/// the section offsets and counts of the header recomputed. When there
/// are effects, the header's effect-size byte (0x33) is made to agree
/// with their form. Fails like the reader for a bad signature, and with
/// the out-of-bounds error for a slot number outside the layout; an
/// effect block of the wrong size fails with "creature effect %d is %d
/// bytes long, not %d".
std::string string_of_cre(const cre& c);
std::string string_of_cre(const cre& c, script_style style);

/// The slot numbers that a slot list of ADD_CRE_ITEM names: the group
/// words of the style (INV, WEAPON, QUIVER, QITEM, RING, SHIELD, TATTOO,
/// EARRING) stand for every slot of their group. An unknown word warns
/// ("WARNING: ADD_CRE_ITEM: Unknown slot %s.  Default to INV15 for
/// placement.\n", INV23 for IWD2) and gives the default slot.
std::vector<int> string_to_slots(std::string_view words);
std::vector<int> string_to_slots(std::string_view words, script_style style);

/// The highest slot number of the current game's layout.
int get_item_number();

}  // namespace kemlu::cre
