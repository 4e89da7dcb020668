// Effect opcode names and item descriptions. Owns the item and effect
// field offsets below.
#include "game/eff_table.h"

#include <array>

#include "base/util.h"

namespace kemlu::eff_table {

namespace {

// The engine's effect opcodes, by number.
constexpr std::array<std::string_view, opcode_count> opcode_names = {
    "Bonus to AC",
    "Attacks per 2 round bonus",
    "Awaken",
    "Berserk",
    "Calm",
    "Charm creature",
    "Charisma bonus",
    "Set item color",
    "Set colorglow solid",
    "Set colorglow pulse",
    "Constitution bonus",
    "Cure poison",
    "Damage",
    "Death",
    "Defrost",
    "Dexterity bonus",
    "Haste",
    "Current HP bonus",
    "Max HP bonus",
    "Intelligence bonus",
    "Invisibility",
    "Lore bonus",
    "Luck bonus",
    "Remove fear",
    "Panic",
    "Poison",
    "Remove curse",
    "Acid resistance bonus",
    "Cold resistance bonus",
    "Electricity resistance bonus",
    "Fire resistance bonus",
    "Magic damage resistance bonus",
    "Raise dead",
    "Save vs death bonus",
    "Save vs wands bonus",
    "Save vs polymorph bonus",
    "Save vs breath bonus",
    "Save vs spell bonus",
    "Silence",
    "Sleep",
    "Slow",
    "Sparkle",
    "Bonus wizard spells",
    "Stone to flesh",
    "Strength bonus",
    "Stun",
    "Unstun",
    "Visible",
    "Vocalize",
    "Wisdom bonus",
    "Character color 1",
    "Character color 2",
    "Character color 3",
    "Animation change",
    "THAC0 bonus",
    "Slay",
    "Reverse alignment",
    "Change alignment",
    "Dispel effects",
    "Stealth bonus",
    "Casting failure",
    "Unknown (3D)",
    "Bonus priest spells",
    "Infravision",
    "Remove infravision",
    "Blur",
    "Translucent",
    "Summon creature",
    "Unsummon creature",
    "Non-detection",
    "Remove non-detection",
    "Change sex",
    "Set reaction",
    "Attack damage bonus",
    "Blindness",
    "Cure blindness",
    "Feeblemindedness",
    "Cure feeblemindedness",
    "Disease",
    "Cure disease",
    "Deafness",
    "Cure deafness",
    "Set AI script",
    "Immunity to projectile",
    "Magical fire resistance bonus",
    "Magical cold resistance bonus",
    "Slashing resistance bonus",
    "Crushing resistance bonus",
    "Piercing resistance bonus",
    "Missile resistance bonus",
    "Lockpicking bonus",
    "Find traps bonus",
    "Pick pockets bonus",
    "Fatigue bonus",
    "Intoxification bonus",
    "Tracking bonus",
    "Change level",
    "Exceptional strength bonus",
    "Regeneration",
    "Modify duration",
    "Protection from creature type",
    "Immunity to effect",
    "Immunity to spell level",
    "Change name",
    "XP bonus",
    "Gold bonus",
    "Break morale",
    "Change portrait",
    "Reputation",
    "Hold creature",
    "Retreat from",
    "Create item",
    "Remove item",
    "Equip weapon",
    "Disallow spellcasting",
    "Detect alignment",
    "Detect invisible",
    "Clairvoyance",
    "Show creatures",
    "Mirror image",
    "Immunity to weapons",
    "Visual animation effect",
    "Create inventory item",
    "Remove inventory item",
    "Teleport",
    "Unlock",
    "Movementrate bonus",
    "Summon monsters",
    "Confusion",
    "Aid (non-cumulative)",
    "Bless (non-cumulative)",
    "Chant (non-cumulative)",
    "Draw upon holy might (non-cumulative)",
    "Luck (non-cumulative)",
    "Petrification",
    "Polymorph",
    "Force visible",
    "Bad chant (non-cumulative)",
    "Character animation change",
    "Display string",
    "Casting glow",
    "Lighting effects",
    "Display portrait icon",
    "Create item in slot",
    "Disable button",
    "Disable spellcasting",
    "Cast spell",
    "Learn spell",
    "Cast spell (scroll)",
    "Identify",
    "Find traps",
    "Summon hostile creature",
    "Play movie",
    "Sanctuary",
    "Entangle overlay",
    "Minor globe overlay",
    "Protection from normal missiles overlay",
    "Web effect overlay",
    "Grease effect overlay",
    "Mirror image effect",
    "Unknown (A0)",
    "Remove fear 2",
    "Remove paralysis",
    "Free action",
    "Slow poison",
    "Burning hands overlay",
    "Magic resistance bonus",
    "Missile THAC0 bonus",
    "Remove creature",
    "Remove portrait icon",
    "Play damage animation",
    "Give innate ability",
    "Remove spell",
    "Reduced damage from poison",
    "Play sound",
    "Hold creature type",
    "Unknown (B0)",
    "Use EFF file",
    "THAC0 vs. type bonus",
    "Damage vs. type bonus",
    "Disallow item",
    "Unknown (B5)",
    "Unknown (B6)",
    "Unknown (B7)",
    "No collision detection",
    "Hold creature 2",
    "Increase critical hits",
    "Set local variable",
    "Increase spells cast pr. round",
    "Increase casting speed factor",
    "Increase attack speed factor",
    "Unknown (BF)",
    "Find familiar",
    "Invisible detection by script",
    "Unknown (C2)",
    "Unknown (C3)",
    "Unknown (C4)",
    "Physical mirror",
    "Unknown (C6)",
    "Reflect spells",
    "Spell turning",
    "Spell deflection",
    "Unknown (CA)",
    "Damage turning",
    "Protection from spell school",
    "Spell type deflection",
    "Protection from spell",
    "Reflect specified spell",
    "Minimum HP",
    "Power word: Kill",
    "Power word: Stun",
    "Imprisonment",
    "Freedom",
    "Maze",
    "Select Spell",
    "Play 3D Effect",
    "Level drain",
    "Power word: Sleep",
    "Stoneskin effect",
    "Attack roll penalty",
    "True sight",
    "Remove spell protections",
    "Teleport field",
    "Random attack sequence",
    "Restoration",
    "Unknown (E1)",
    "Spell shield",
    "Unknown (E3)",
    "Unknown (E4)",
    "Unknown (E5)",
    "Remove magical protections",
    "Time stop",
    "Cast spell on condition",
    "Modify proficiencies",
    "Contingency",
    "Wing buffet",
    "Project image",
    "Unknown (ED)",
    "Disintegrate",
    "Farsight",
    "Remove physical protections",
    "Control creature",
    "Cure confusion",
    "Drain item charges",
    "Drain wizard spells",
    "Unknown (F5)",
    "Unknown (F6)",
    "Attack nearest creature",
    "Give item effect",
    "Use EFF file 2",
    "Maximum damage each hit",
    "Change bard song effect",
    "Set trap",
    "Set map marker 1",
    "Set map marker 2",
    "Create item 2",
    "Unknown (100)",
    "Create spell sequencer",
    "Activate spell sequencer",
    "Spell trap",
    "Unknown (104)",
    "Restore lost spell",
    "Unknown (106)",
    "Backstab bonus",
    "Drop weapons",
    "Set global variable",
    "Unknown (10A)",
    "Disable display string",
    "Clear fog of war",
    "Shake window",
    "Unpause caster",
    "Remove animation",
    "Use EFF File on condition",
    "Zone of sweet air",
    "Remove zone of sweet air",
    "Hide in shadow bonus",
    "Detect illusions bonus",
    "Set traps bonus",
    "THAC0 bonus",
    "Reenable button",
    "Wild magic",
    "Restore normal spellcasting",
    "Modify script state",
    "Use EFF file 3",
    "THACO bonus",
    "Melee weapon damage bonus",
    "Missile weapon damage bonus",
    "Remove feet circle",
    "Fist THAC0 bonus",
    "Fist damage bonus",
    "Change title",
    "Disable visual effect",
    "Immunity to backstab",
    "Unknown (125)",
    "Unknown (126)",
    "Play animation sequence",
    "Immunity to specific animation",
    "Creature uninterruptable",
    "Use 2DA file",
    "Unknown (12B)",
    "Unknown (12C)",
    "Die roll number",
    "Can use any item",
    "Backstab every hit",
    "Mass raise dead",
    "Off-hand THACO bonus",
    "Unknown (132)",
    "Tracking bonus",
    "Unknown (134)",
    "Set local variable",
    "Immune to timestop",
    "Unknown (137)",
    "Unknown (138)",
    "Unknown (139)",
    "Stoneskin protection",
    "Unknown (13B)",
    "Rest (Wish)",
    "Double number of attacks",
    "Unknown (13E)",
    "Unknown (13F)",
};

// Item header fields.
constexpr long long item_flags = 0x18;
constexpr long long item_price = 0x34;
constexpr long long item_enchantment = 0x60;
// File offset of the ability blocks; the 16-bit field after it gives their number.
constexpr long long item_abilities_offset = 0x64;
constexpr long long item_abilities_count = 0x68;
// File offset of the one effect table that the item's equipped effects and its abilities share.
// The field follows a 16-bit count and so is not aligned to four bytes.
constexpr long long item_effects_offset = 0x6A;
// The equipped effects are the first entries of the shared effect table, so this count alone
// locates them.
constexpr long long item_equipped_count = 0x70;
// A bit mask for the 32-bit flags at item_flags, not an offset like its neighbours.
constexpr int magical_flag = 0x40;

// Abilities (56 bytes each).
constexpr long long ability_size = 56;
// The ability offsets count from the start of the ability's block, not of the file.
constexpr long long ability_range = 0x0E;
constexpr long long ability_speed = 0x12;
constexpr long long ability_to_hit = 0x14;
// The sides are stored before the number of dice, the reverse of the order in which describe_itm
// prints them.
constexpr long long ability_dice_sides = 0x16;
constexpr long long ability_dice_count = 0x18;
constexpr long long ability_damage_bonus = 0x1A;
constexpr long long ability_effects_count = 0x1E;
// An index into the shared effect table, not a byte offset; effect_at turns it into one.
constexpr long long ability_first_effect = 0x20;
constexpr long long ability_damage_flag = 0x26;

// Effects (48 bytes each).
constexpr long long effect_size = 48;
// The effect offsets, too, are relative to the start of their block.
constexpr long long effect_opcode = 0x00;
constexpr long long effect_target = 0x02;
constexpr long long effect_parameter1 = 0x04;
constexpr long long effect_parameter2 = 0x08;
constexpr long long effect_timing = 0x0C;
constexpr long long effect_probability1 = 0x12;
constexpr long long effect_probability2 = 0x13;
// Eight bytes of name, ending where the dice count begins at 0x1C.
constexpr long long effect_resource = 0x14;
constexpr long long effect_dice_count = 0x1C;
constexpr long long effect_dice_sides = 0x20;
constexpr long long effect_save_type = 0x24;
constexpr long long effect_save_bonus = 0x28;

// An effect or ability must lie whole in the file, even where only some of
// its fields are shown.
void check_block(std::string_view s, long long at, long long size) {
  // A block may end exactly at the end of the text: in a file of 200 bytes a 48-byte effect at 152
  // passes and one at 153 fails.
  if (at + size > static_cast<long long>(s.size())) out_of_bounds();
}

// Appends the line of the effect whose block starts at b, when it is shown.
void describe_effect(std::string& out, std::string_view s, long long b) {
  // Done before anything is skipped, so a cut block fails even if its effect would not be shown.
  check_block(s, b, effect_size);
  const int opcode = short_of_str_off(s, b + effect_opcode);
  // Returning here appends nothing, not even a newline, so a hidden effect leaves no trace in the
  // text.
  if (opcode == 7 || opcode == 8 || opcode == 9) return;  // colour changes
  const int p1 = byte_of_str_off(s, b + effect_probability1);
  const int p2 = byte_of_str_off(s, b + effect_probability2);
  // Tested before the name is looked up, so an effect with both probabilities zero is passed over
  // even if its opcode has no name.
  if (p1 == 0 && p2 == 0) return;
  // Fails as out of bounds for an opcode outside the table, which ends the whole description.
  const std::string_view name = name_of_opcode(opcode);
  // Both bounds belong to the range, hence the + 1: 99 and 0 give 100, so the name stands alone,
  // while 49 and 0 give 50 and print as "50%: ".
  const int chance = p1 - p2 + 1;
  if (chance == 100) out += sprintf("  %s", name);
  else out += sprintf("  %d%%: %s", chance, name);

  const int parameter1 = int_of_str_off(s, b + effect_parameter1);
  const int parameter2 = int_of_str_off(s, b + effect_parameter2);
  // Opcode 101, "Immunity to effect", holds another opcode number in its second parameter. A value
  // of 25 prints ": Poison", and a number outside the table fails like a bad opcode.
  if (opcode == 101) {
    out += sprintf(": %s", name_of_opcode(parameter2));
  } else if (opcode == 12) {
    // Opcode 12, "Damage", is printed as dice: a count of 2, 6 sides and a first parameter of 3
    // give "Damage 2d6 +3". The dice are left out unless both numbers are positive, and the fixed
    // part when it is zero or negative.
    const int count = int_of_str_off(s, b + effect_dice_count);
    const int sides = int_of_str_off(s, b + effect_dice_sides);
    if (count > 0 && sides > 0) out += sprintf(" %dd%d", count, sides);
    if (parameter1 > 0) out += sprintf(" %+d", parameter1);
  } else {
    // The other opcodes have no special form: both parameters are shown as plain numbers, followed
    // by the resource name, whether or not the opcode uses them.
    out += sprintf(" %d %d %s", parameter1, parameter2, get_string_of_size(s, b + effect_resource, 8));
  }
  // The bonus is shown only when a save type is set, whatever the type is; a bonus of -2 reads
  // "(save at -2)".
  if (int_of_str_off(s, b + effect_save_type) != 0)
    out += sprintf(" (save at %+d)", int_of_str_off(s, b + effect_save_bonus));
  if (byte_of_str_off(s, b + effect_target) == 1) out += " (self)";
  // Other timing values add nothing, so an effect without a mark here is not one of these three
  // kinds.
  switch (byte_of_str_off(s, b + effect_timing)) {
    case 1: out += " (perm)"; break;
    case 9: out += " (permafter)"; break;
    case 4: out += " (delayperm)"; break;
    default: break;
  }
  out += "\n";
}

}  // namespace

std::string_view name_of_opcode(int n) {
  // The array is indexed without a check of its own, and the numbers come straight from item
  // files, so this test is what keeps a damaged opcode from reading past the table.
  if (n < 0 || n >= opcode_count) out_of_bounds();
  // The view points at a string literal, so callers may keep it without copying.
  return opcode_names[static_cast<size_t>(n)];
}

// The signature is not looked at: the text is read at fixed offsets as an item of this layout, so
// the caller must pass one. A block that runs past the end makes the whole call fail, and no
// partial description is returned.
std::string describe_itm(std::string_view s) {
  std::string out;
  out += (int_of_str_off(s, item_flags) & magical_flag) ? "Magical. " : "Non-Magical. ";
  // An enchantment of 3 prints "+3. "; zero prints nothing.
  if (const int enchantment = int_of_str_off(s, item_enchantment); enchantment != 0)
    out += sprintf("%+d. ", enchantment);
  out += sprintf("Cost: %d.\n", int_of_str_off(s, item_price));

  const long long effects_at = uint32_of_str_off(s, item_effects_offset);
  // Turns an index in the shared table into a file offset: index 3 lies 144 bytes after
  // effects_at. describe_effect checks that the block is inside the text.
  auto effect_at = [&](long long i) { return effects_at + effect_size * i; };
  // The heading depends on the stored count, not on what is shown, so it can stand alone when the
  // effects below it are all hidden ones.
  if (const int equipped = short_of_str_off(s, item_equipped_count); equipped > 0) {
    out += "Equipped:\n";
    for (int i = 0; i < equipped; ++i) describe_effect(out, s, effect_at(i));
  }
  const long long abilities_at = uint32_of_str_off(s, item_abilities_offset);
  const int abilities = short_of_str_off(s, item_abilities_count);
  for (int a = 0; a < abilities; ++a) {
    const long long at = abilities_at + ability_size * a;
    // Covers the whole 56 bytes at once, before the separate fields are read for the text.
    check_block(s, at, ability_size);
    // One die of 8 sides with a bonus of 2 prints "1d8+2"; the sign is always printed, so no bonus
    // reads "+0". The word after it tells whether the flag at ability_damage_flag is nonzero.
    out += sprintf("Ability:\n  Range: %d\n  Speed: %d\n  To Hit: %d\n  Damage: %dd%d%+d %s\n",
                   short_of_str_off(s, at + ability_range), short_of_str_off(s, at + ability_speed),
                   short_of_str_off(s, at + ability_to_hit), short_of_str_off(s, at + ability_dice_count),
                   short_of_str_off(s, at + ability_dice_sides), short_of_str_off(s, at + ability_damage_bonus),
                   byte_of_str_off(s, at + ability_damage_flag) != 0 ? "true" : "false");
    const int count = short_of_str_off(s, at + ability_effects_count);
    const int first = short_of_str_off(s, at + ability_first_effect);
    // Takes count entries of the shared table from index first on. With first 3 and count 2 these
    // are entries 3 and 4, printed under their ability with the same layout as the equipped
    // effects.
    for (int e = 0; e < count; ++e) describe_effect(out, s, effect_at(first + e));
  }
  return out;
}

}  // namespace kemlu::eff_table
