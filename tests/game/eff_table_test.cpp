// Effect names and item descriptions: a hand-made item with equipped
// effects and an ability, the rules of each effect line, and damaged or
// cut item files.
#include <gtest/gtest.h>

#include <functional>

#include "game/eff_table.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::failure_of;

// The text failure_of returns when a read or a table index falls outside its range. Opcodes
// without a table entry and cut item files are both expected to end in it.
const std::string out_of_bounds = "Invalid_argument(\"index out of bounds\")";

// The defaults shape the expected texts. A chance is printed as probability1 - probability2 + 1,
// so an effect left at 100 and 0 shows "101%: ". A case that wants no percentage must bring the
// result to exactly 100, with 99 and 0 or with 100 and 1.
struct Effect {
  int opcode = 0;
  int target = 0;
  int parameter1 = 0;
  int parameter2 = 0;
  int timing = 0;
  int probability1 = 100;
  int probability2 = 0;
  std::string resource = {};
  int dice_count = 0;
  int dice_sides = 0;
  int save_type = 0;
  int save_bonus = 0;
};

// Packs one effect into a 48-byte record. Bytes that no field covers, such as 0x0D to 0x11, stay
// zero.
std::string block(const Effect& e) {
  std::string b(48, '\0');
  write_short(b, 0x00, e.opcode);
  write_byte(b, 0x02, e.target);
  write_int(b, 0x04, e.parameter1);
  write_int(b, 0x08, e.parameter2);
  write_byte(b, 0x0C, e.timing);
  write_byte(b, 0x12, e.probability1);
  write_byte(b, 0x13, e.probability2);
  write_resref(b, 0x14, e.resource);
  write_int(b, 0x1C, e.dice_count);
  write_int(b, 0x20, e.dice_sides);
  write_int(b, 0x24, e.save_type);
  write_int(b, 0x28, e.save_bonus);
  return b;
}

// An item: the 0x72-byte header, its abilities, then its effects.
std::string item(int flags, int price, int enchantment, const std::vector<std::string>& abilities,
                 const std::vector<Effect>& effects, int equipped) {
  std::string h(0x72, '\0');
  h.replace(0, 8, "ITM V1  ");
  write_int(h, 0x18, flags);
  write_int(h, 0x34, price);
  write_int(h, 0x60, enchantment);
  write_int(h, 0x64, 0x72);
  write_short(h, 0x68, static_cast<long long>(abilities.size()));
  // Effects start right after the last ability, so one ability puts them at 114 + 56 = 170. This
  // holds only while every string in abilities is exactly 56 bytes long, as ability() makes them.
  write_int(h, 0x6A, 0x72 + 56 * static_cast<long long>(abilities.size()));
  // Equipped effects are the first ones of the effect table. An ability instead names its own
  // count and first index.
  write_short(h, 0x70, equipped);
  for (const std::string& a : abilities) h += a;
  for (const Effect& e : effects) h += block(e);
  return h;
}

// The arguments effects and first select a slice of the item's shared effect table. The numbers go
// into 16-bit fields, and the describer reads to_hit and bonus back without a sign: -2 is shown as
// 65534.
std::string ability(int range, int speed, int to_hit, int sides, int count, int bonus, int effects, int first,
                    int flag) {
  std::string a(56, '\0');
  write_short(a, 0x0E, range);
  write_short(a, 0x12, speed);
  write_short(a, 0x14, to_hit);
  write_short(a, 0x16, sides);
  write_short(a, 0x18, count);
  write_short(a, 0x1A, bonus);
  write_short(a, 0x1E, effects);
  write_short(a, 0x20, first);
  write_byte(a, 0x26, flag);
  return a;
}

// A magical sword: two shown and one hidden equipped effect, one ability
// with two shown effects and one that never fires.
std::string sword() {
  std::vector<Effect> e(6);
  e[0] = {.opcode = 0, .target = 1, .parameter1 = -2, .timing = 2, .probability1 = 100, .probability2 = 1};
  // Opcode 8 is left out of descriptions, so this effect uses up one of the three equipped places
  // without giving a line.
  e[1] = {.opcode = 8, .parameter1 = 0x00FF00};
  e[2] = {.opcode = 146, .target = 2, .parameter1 = 10, .parameter2 = 1, .timing = 4, .resource = "SPWI112"};
  // The chance is 49 - 0 + 1 = 50, printed as "50%: ".
  e[3] = {.opcode = 12, .target = 2, .parameter1 = 3, .timing = 1, .probability1 = 49, .dice_count = 2,
          .dice_sides = 6, .save_type = 1, .save_bonus = -2};
  e[4] = {.opcode = 101, .parameter2 = 25, .timing = 9, .probability1 = 100, .probability2 = 1};
  // For opcode 101, parameter2 is itself an opcode, and its name is printed: 25 gives Poison.
  e[5] = {.opcode = 12, .probability1 = 0, .probability2 = 0};
  // The equipped count of 3 takes e[0] to e[2], and the ability takes three effects from index 3,
  // e[3] to e[5]. Bit 0x40 makes the item magical, while bit 0x04 leaves no trace in the text.
  return item(0x40 | 0x04, 500, 2, {ability(1, 3, -2, 6, 2, 3, 3, 3, 1)}, e, 3);
}

TEST(Eff_table, OpcodeNames) {
  EXPECT_EQ(eff_table::name_of_opcode(0), "Bonus to AC");
  EXPECT_EQ(eff_table::name_of_opcode(61), "Unknown (3D)");
  EXPECT_EQ(eff_table::name_of_opcode(101), "Immunity to effect");
  EXPECT_EQ(eff_table::name_of_opcode(188), "Increase spells cast pr. round");
  EXPECT_EQ(eff_table::name_of_opcode(209), "Power word: Kill");
  EXPECT_EQ(eff_table::name_of_opcode(284), "THACO bonus");
  EXPECT_EQ(eff_table::name_of_opcode(319), "Unknown (13F)");
  // Whatever the table holds, a name must be printable as it stands: never empty and without
  // underscores.
  for (int n = 0; n < eff_table::opcode_count; ++n) {
    const std::string_view name = eff_table::name_of_opcode(n);
    EXPECT_FALSE(name.empty()) << n;
    EXPECT_EQ(name.find('_'), std::string_view::npos) << n;
  }
  EXPECT_EQ(failure_of([] { eff_table::name_of_opcode(320); }), out_of_bounds);
  EXPECT_EQ(failure_of([] { eff_table::name_of_opcode(-1); }), out_of_bounds);
}

TEST(Eff_table, AHandMadeItemIsDescribed) {
  EXPECT_EQ(eff_table::describe_itm(sword()),
            "Magical. +2. Cost: 500.\n"
            "Equipped:\n"
            "  Bonus to AC -2 0  (self)\n"
            "  101%: Cast spell 10 1 SPWI112 (delayperm)\n"
            "Ability:\n"
            "  Range: 1\n"
            "  Speed: 3\n"
            "  To Hit: 65534\n"
            "  Damage: 2d6+3 true\n"
            "  50%: Damage 2d6 +3 (save at -2) (perm)\n"
            "  Immunity to effect: Poison (permafter)\n");
}

TEST(Eff_table, EffectLines) {
  struct Case {
    Effect effect;
    std::string line;
  };
  // Each row isolates one rule. Damage shows dice only when there are sides to roll and a bonus
  // only when it is positive, so 3 dice of 0 sides with -4 leave the bare name. Other effects
  // print both parameters and then the resource, which is why an empty resource leaves a blank at
  // the end.
  const std::vector<Case> cases = {
      {{.opcode = 12}, "  101%: Damage\n"},
      {{.opcode = 12, .parameter1 = -4, .probability1 = 99, .dice_count = 3}, "  Damage\n"},
      {{.opcode = 12, .parameter1 = 5, .probability1 = 99}, "  Damage +5\n"},
      {{.opcode = 12, .probability1 = 99, .dice_count = 1, .dice_sides = 4}, "  Damage 1d4\n"},
      {{.opcode = 44, .target = 1, .parameter1 = 1, .probability1 = 19, .probability2 = 10},
       "  10%: Strength bonus 1 0  (self)\n"},
      {{.opcode = 7}, ""},
      {{.opcode = 9}, ""},
      {{.opcode = 25, .probability1 = 0, .probability2 = 0}, ""},
      {{.opcode = 25, .probability1 = 0, .probability2 = 1}, "  0%: Poison 0 0 \n"},
      {{.opcode = 101, .parameter2 = 319, .probability1 = 99, .save_type = 4}, "  Immunity to effect: Unknown (13F) (save at +0)\n"},
  };
  // Every effect is the sole equipped one of a plain item. The "Equipped:" heading stays even when
  // the effect itself gives no line.
  for (const Case& c : cases) {
    const std::string text = eff_table::describe_itm(item(0, 0, 0, {}, {c.effect}, 1));
    const std::string head = "Non-Magical. Cost: 0.\nEquipped:\n";
    EXPECT_EQ(text, head + c.line) << c.line;
  }
}

TEST(Eff_table, PlainItemsAndCounts) {
  EXPECT_EQ(eff_table::describe_itm(std::string(0x72, '\0')), "Non-Magical. Cost: 0.\n");
  // 0x3F sets the six bits below 0x40, and none of them makes the item magical. The enchantment,
  // unlike the ability numbers, keeps its sign.
  EXPECT_EQ(eff_table::describe_itm(item(0x3F, 7, -1, {}, {}, 0)), "Non-Magical. -1. Cost: 7.\n");
  // Two abilities share the effects section: each names its own range.
  const std::string two = item(0, 0, 0,
                               {ability(0, 0, 0, 0, 0, 65535, 1, 1, 0), ability(2, 0, 0, 0, 0, 0, 1, 0, 0)},
                               {{.opcode = 3}, {.opcode = 4}}, 0);
  EXPECT_EQ(eff_table::describe_itm(two),
            "Non-Magical. Cost: 0.\n"
            "Ability:\n  Range: 0\n  Speed: 0\n  To Hit: 0\n  Damage: 0d0+65535 false\n  101%: Calm 0 0 \n"
            "Ability:\n  Range: 2\n  Speed: 0\n  To Hit: 0\n  Damage: 0d0+0 false\n  101%: Berserk 0 0 \n");
}

TEST(Eff_table, DamagedAndCutItemsFail) {
  const std::string s = sword();
  // Even the last cut, one byte short, must fail. The missing byte belongs to e[5], which is never
  // shown, so hidden effects have to be complete as well.
  for (size_t n = 0; n < s.size(); ++n)
    EXPECT_EQ(failure_of([&] { eff_table::describe_itm(s.substr(0, n)); }), out_of_bounds) << n;
  // Counts and opcodes that point outside.
  std::string v = s;
  // The item has six effects, so a seventh would start exactly at the end of the file.
  write_short(v, 0x70, 7);
  EXPECT_EQ(failure_of([&] { eff_table::describe_itm(v); }), out_of_bounds);
  v = s;
  // 2000 abilities would need 114 + 2000 * 56 = 112114 bytes, far more than the 458 there are.
  write_short(v, 0x68, 2000);
  EXPECT_EQ(failure_of([&] { eff_table::describe_itm(v); }), out_of_bounds);
  v = s;
  write_int(v, 0x6A, 0xFFFFFFF0LL);
  EXPECT_EQ(failure_of([&] { eff_table::describe_itm(v); }), out_of_bounds);
  EXPECT_EQ(failure_of([] { eff_table::describe_itm(item(0, 0, 0, {}, {{.opcode = 320}}, 1)); }), out_of_bounds);
  // The opcode itself is valid here. The failure comes from looking up the name of the effect in
  // parameter2.
  EXPECT_EQ(failure_of([] { eff_table::describe_itm(item(0, 0, 0, {}, {{.opcode = 101, .parameter2 = -1}}, 1)); }),
            out_of_bounds);
}

}  // namespace
}  // namespace kemlu
