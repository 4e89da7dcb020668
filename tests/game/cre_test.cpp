// Creature files: canonical files of the three versions built here byte by
// byte round-trip exactly; sections in another order come back canonical;
// items and their slots; the header's effect-size byte; damaged and cut
// files; and the slot words of every script style.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <optional>
#include <tuple>

#include "game/cre.h"
#include "game/load.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using cre::cre_item;
using testing::Output_capture;

using testing::failure_of;

// Reading past the end of a file and writing to a slot outside the layout both end in this
// failure, so the tests for damage and for edits share it.
const std::string out_of_bounds = "Invalid_argument(\"index out of bounds\")";

// Resource names take a fixed field of eight bytes in the file, whatever their own length.
std::string name8(const std::string& n) { return str_to_exact_size(n, 8); }

// A creature built here, independently of the writer.
struct Layout {
  // The defaults describe a BG2 creature. The signature goes with the header size, while the slot
  // count depends on the script style.
  std::string signature = "CRE V1.0";
  // The size of the header in bytes. The section table starts 52 bytes before its end in each
  // version built here.
  long long header = 0x2D4;
  // Counts the item slots only; two more words for the selected weapon and ability follow them in
  // the file.
  int slots = 38;
  // True means 48-byte effects and a zero at header byte 0x33, false means 264-byte effects and a
  // one there.
  bool short_effects = true;
};

// Holds the raw bytes of the sections without their offsets, so that canonical and scrambled can
// lay out the same content in different orders.
struct Sections {
  std::string known, levels, spells, effects, items, slots;
};

// The content is fixed apart from the size of the effects and the number of slots, which come from
// the layout.
Sections sections_of(const Layout& s) {
  Sections x;
  // Three records of 8 + 2 + 2 bytes make 36. The 65535 shows that these words are read as
  // unsigned.
  x.known = name8("SPWI101") + str_of_short(1) + str_of_short(1) + name8("SPPR101") + str_of_short(1) +
            str_of_short(0) + name8("SPIN999") + str_of_short(65535) + str_of_short(2);
  // Level 1 wizard with two spells, level 2 priest with none, level 1
  // priest with one.
  x.levels = str_of_short(1) + str_of_short(2) + str_of_short(3) + str_of_short(1) + str_of_int(0) + str_of_int(2) +
             str_of_short(2) + str_of_short(0) + str_of_short(0) + str_of_short(0) + str_of_int(2) + str_of_int(0) +
             str_of_short(1) + str_of_short(1) + str_of_short(1) + str_of_short(0) + str_of_int(2) + str_of_int(1);
  // The levels point into this one list by start index and count: the first takes entries 0 and 1,
  // the second none, and the third entry 2.
  x.spells = name8("SPWI101") + str_of_int(1) + name8("SPWI102") + str_of_int(0) + name8("SPPR101") + str_of_int(1);
  const size_t esize = s.short_effects ? 48 : 264;
  for (int e = 0; e < 2; ++e) {
    std::string block(esize, '\0');
    // The two blocks differ by one in every byte, so reading them in the wrong order or from a
    // wrong offset would show.
    for (size_t i = 0; i < esize; ++i) block[i] = static_cast<char>(i * 7 + e);
    x.effects += block;
  }
  // SW1H01 in weapon 1 and two quick slots, SHLD01 in the shield slot,
  // POTN08 nowhere, ARMOR1 in the armour slot.
  const std::vector<std::tuple<std::string, int, long long>> items = {
      {"SW1H01", 10, 0x11}, {"SHLD01", 0, 0}, {"POTN08", 3, 0x8}, {"ARMOR1", 0, 0xFFFFFFFF}};
  // A record is 8 + 2 + 2 + 2 + 2 + 4 = 20 bytes, so four items take 80. Doubling the second
  // number keeps the neighbouring fields apart: SW1H01 gets 10 and 20.
  for (const auto& [n, ch, fl] : items)
    x.items += name8(n) + str_of_short(1) + str_of_short(ch) + str_of_short(ch * 2) + str_of_short(65535) +
               str_of_int(fl);
  // Filling with 0xFF makes each word 0xFFFF, which marks an empty slot. With 38 slots the table
  // is 2 * 38 + 4 = 80 bytes.
  std::string slots(2 * s.slots + 4, '\xff');
  // A slot holds the index of an item in the item list, so the value 0 here puts SW1H01 in slot 9.
  write_short(slots, 2 * 9, 0);
  write_short(slots, 2 * 18, 0);
  write_short(slots, 2 * 20, 0);
  write_short(slots, 2 * 2, 1);
  write_short(slots, 2 * 1, 3);
  // The two words after the last slot are the selected weapon, 0, and the selected ability, 1.
  write_short(slots, 2 * s.slots, 0);
  write_short(slots, 2 * s.slots + 2, 1);
  x.slots = slots;
  return x;
}

// The varied filler goes in first and the known fields are written over it. A header byte that the
// reader or writer loses or moves then breaks the exact comparison.
std::string header_of(const Layout& s) {
  std::string h(static_cast<size_t>(s.header), '\0');
  for (size_t i = 8; i < h.size(); ++i) h[i] = static_cast<char>(i * 13 + 5);
  h.replace(0, 8, s.signature);
  h[0x33] = s.short_effects ? 0 : 1;
  return h;
}

// Writes the section table for sections laid out at the given offsets.
void set_table(std::string& f, const Layout& s, long long known, long long levels, long long spells, long long slots,
               long long items, long long effects) {
  // For a header of 0x2D4 = 724 bytes the table starts at 672. Its eleven four-byte fields end at
  // 716, and the last eight header bytes keep their filler. Slots have an offset but no count,
  // because their number follows from the style.
  const long long t = s.header - 52;
  write_int(f, t, known);
  write_int(f, t + 4, 3);
  write_int(f, t + 8, levels);
  write_int(f, t + 12, 3);
  write_int(f, t + 16, spells);
  write_int(f, t + 20, 3);
  write_int(f, t + 24, slots);
  write_int(f, t + 28, items);
  write_int(f, t + 32, 4);
  write_int(f, t + 36, effects);
  write_int(f, t + 40, 2);
}

// Builds the file in the order the writer is expected to use: known spells, levels, memorized
// spells, effects, items, slots.
std::string canonical(const Layout& s) {
  const Sections x = sections_of(s);
  std::string f = header_of(s);
  // The offsets add up the section sizes: 3 * 12 for known spells, 3 * 16 for levels, 3 * 12 for
  // memorized spells. The default layout gives 724, 760, 808 and 844.
  const long long known = s.header, levels = known + 36, spells = levels + 48, effects = spells + 36;
  // Two short effects take 96 bytes, so in the default layout the items start at 940, the slots at
  // 1020, and the file ends at 1100.
  const long long items = effects + static_cast<long long>(x.effects.size()), slots = items + 80;
  set_table(f, s, known, levels, spells, slots, items, effects);
  return f + x.known + x.levels + x.spells + x.effects + x.items + x.slots;
}

// The same creature with its sections in another order, gaps between
// them, and trailing bytes.
std::string scrambled(const Layout& s) {
  const Sections x = sections_of(s);
  // Three extra bytes push the first section to 727 in the default layout, so a reader that
  // assumes sections start right after the header fails.
  std::string f = header_of(s) + "gap";
  // Each offset is the length of the file just before its section is appended, so these steps must
  // stay in pairs.
  const long long slots = static_cast<long long>(f.size());
  f += x.slots + "??";
  const long long effects = static_cast<long long>(f.size());
  f += x.effects;
  const long long items = static_cast<long long>(f.size());
  f += x.items + std::string(5, '\0');
  const long long spells = static_cast<long long>(f.size());
  f += x.spells;
  const long long known = static_cast<long long>(f.size());
  f += x.known;
  const long long levels = static_cast<long long>(f.size());
  f += x.levels + "trailing bytes";
  // The table can be filled in only now that every offset is known; it overwrites part of the
  // header already at the front of f.
  set_table(f, s, known, levels, spells, slots, items, effects);
  return f;
}

// Makes an empty game of a style the current game for the length of a
// scope.
class Style_in_use {
 public:
  // The running game is moved out before the body puts an empty one in its place. The style is set
  // on the new game afterwards, since loading a null game would replace it.
  explicit Style_in_use(script_style style) : saved_(std::move(load::state.current_game)) {
    load::state.current_game = load::load_null_game();
    load::state.current_game->script_style = style;
  }
  // Restoring in the destructor also covers a test that leaves the scope early through a failed
  // assertion.
  ~Style_in_use() { load::state.current_game = std::move(saved_); }

 private:
  // Empty if no game was loaded, in which case the destructor leaves no game loaded again.
  std::optional<game> saved_;
};

// Tests here turn on the debug flag or cause warnings that set the errors flag, so the flags are
// reset both before and after each test.
class Cre : public ::testing::Test {
 protected:
  Cre() { testing::reset_util_flags(); }
  ~Cre() override { testing::reset_util_flags(); }
};

TEST_F(Cre, CanonicalFilesOfEveryVersionRoundTripExactly) {
  // The two V1.0 rows differ in effect size and the two V9.0 rows in slot count. Neither can be
  // told from the signature: the first comes from header byte 0x33, the second from the style.
  const std::vector<std::pair<Layout, script_style>> cases = {
      {{"CRE V1.0", 0x2D4, 38, true}, script_style::BG2},
      {{"CRE V1.0", 0x2D4, 38, false}, script_style::BG1},
      {{"CRE V1.2", 0x378, 45, true}, script_style::PST},
      {{"CRE V9.0", 0x33C, 38, false}, script_style::IWD1},
      {{"CRE V9.0", 0x33C, 49, false}, script_style::IWD2},
  };
  for (const auto& [layout, style] : cases) {
    SCOPED_TRACE(layout.signature + " " + std::string(script_style_name(style)));
    const std::string f = canonical(layout);
    const cre::cre c = cre::cre_of_string(f, style);
    // The header is kept as raw bytes, section table included, which is what lets unknown fields
    // survive the round trip.
    EXPECT_EQ(c.header, f.substr(0, static_cast<size_t>(layout.header)));
    ASSERT_EQ(c.known_spells.size(), 3u);
    EXPECT_EQ(c.known_spells[2], (cre::known_spell{"SPIN999", 65535, 2}));
    ASSERT_EQ(c.mem_levels.size(), 3u);
    EXPECT_EQ(c.mem_levels[0].spells,
              (std::vector<cre::mem_spell>{{"SPWI101", true}, {"SPWI102", false}}));
    EXPECT_EQ(c.mem_levels[0].count_b, 3);
    EXPECT_TRUE(c.mem_levels[1].spells.empty());
    EXPECT_EQ(c.mem_levels[2].spells, (std::vector<cre::mem_spell>{{"SPPR101", true}}));
    EXPECT_EQ(c.effects.short_blocks, layout.short_effects);
    ASSERT_EQ(c.effects.blocks.size(), 2u);
    EXPECT_EQ(c.effects.blocks[1].size(), layout.short_effects ? 48u : 264u);
    ASSERT_EQ(c.items.size(), 4u);
    EXPECT_EQ(c.items[0].first, "SW1H01");
    // The slots of an item come back highest first, here 20, 18, 9, and the comparison depends on
    // that order.
    EXPECT_EQ(c.items[0].second, (cre_item{1, 10, 20, 65535, 0x11, {20, 18, 9}}));
    EXPECT_EQ(c.items[1].second.slots, std::vector<int>{2});
    EXPECT_TRUE(c.items[2].second.slots.empty());  // kept, in no slot
    EXPECT_EQ(c.items[3].second.flags, 0xFFFFFFFFu);
    EXPECT_EQ(c.selected_weapon, 0);
    EXPECT_EQ(c.selected_ability, 1);
    EXPECT_EQ(cre::string_of_cre(c, style), f);
    // Through the current game's style.
    Style_in_use in_use(style);
    // The overloads without a style take it from the current game, so they are called only while
    // in_use is alive.
    EXPECT_EQ(cre::string_of_cre(cre::cre_of_string(f)), f);
    // The result is the highest slot index, one less than the count: 37 for 38 slots.
    EXPECT_EQ(cre::get_item_number(), layout.slots - 1);
  }
}

TEST_F(Cre, SectionsInAnotherOrderAreWrittenBackCanonically) {
  // The V9.0 layout can be read with the BG2 style because both have 38 slots; the header size is
  // taken from the signature.
  for (const Layout& layout : {Layout{}, Layout{"CRE V9.0", 0x33C, 38, false}}) {
    const std::string mixed = scrambled(layout);
    const cre::cre c = cre::cre_of_string(mixed, script_style::BG2);
    // Everything but the section table of the header is read alike.
    cre::cre same = c;
    // The two headers hold different offsets, so the canonical one is put in before the
    // comparison.
    same.header = canonical(layout).substr(0, static_cast<size_t>(layout.header));
    EXPECT_EQ(same, cre::cre_of_string(canonical(layout), script_style::BG2));
    // The writer works out a new table and leaves out the gaps and trailing bytes, so the original
    // arrangement is not kept.
    EXPECT_EQ(cre::string_of_cre(c, script_style::BG2), canonical(layout));
  }
}

TEST_F(Cre, NamesAreReadUpperCaseAndWrittenPadded) {
  Layout layout;
  std::string f = canonical(layout);
  f.replace(0x2D4, 8, std::string("spwi101\0X", 8));  // lower case, junk after the NUL
  const long long spells = 0x2D4 + 36 + 48;
  // The flag follows the eight-byte name of the first memorized spell. The 7 is not preserved: it
  // is read as true and written back as 1, which the last comparison relies on.
  write_int(f, spells + 8, 7);  // any non-zero flag means memorized
  const cre::cre c = cre::cre_of_string(f, script_style::BG2);
  EXPECT_EQ(c.known_spells[0].name, "SPWI101");
  EXPECT_TRUE(c.mem_levels[0].spells[0].memorized);
  EXPECT_EQ(cre::string_of_cre(c, script_style::BG2), canonical(layout));
}

TEST_F(Cre, EditedItemsGetTheirSlots) {
  cre::cre c = cre::cre_of_string(canonical(Layout{}), script_style::BG2);
  // The new items are appended as numbers 4 and 5, and those indexes are what the slot table
  // should hold.
  c.items.push_back({"RING01", cre_item{0, 1, 0, 0, 0, {4}}});
  c.items.push_back({"BOW01", cre_item{0, 0, 0, 0, 0, {9}}});  // takes weapon 1 from SW1H01
  c.selected_weapon = 3;
  const std::string f = cre::string_of_cre(c, script_style::BG2);
  // Offsets 28 and 24 before the end of the header are the table's fields for the slots and the
  // items. With six items of 20 bytes, the slots must start 120 bytes after the items.
  const long long slots = int_of_str_off(f, 0x2D4 - 28);
  EXPECT_EQ(slots, int_of_str_off(f, 0x2D4 - 24) + 6 * 20);
  EXPECT_EQ(short_of_str_off(f, slots + 2 * 4), 4);
  // When two items claim a slot, the later one in the list wins, so BOW01 with index 5 replaces
  // SW1H01. The older item keeps its other slots, 18 and 20.
  EXPECT_EQ(short_of_str_off(f, slots + 2 * 9), 5);
  EXPECT_EQ(short_of_str_off(f, slots + 2 * 18), 0);
  // A slot no item claims is written as empty.
  EXPECT_EQ(short_of_str_off(f, slots + 2 * 3), 0xFFFF);
  EXPECT_EQ(short_of_str_off(f, slots + 2 * 38), 3);
  // Nothing follows the two selection words, so the slot table is the end of the file.
  EXPECT_EQ(static_cast<long long>(f.size()), slots + 2 * 38 + 4);
  const cre::cre back = cre::cre_of_string(f, script_style::BG2);
  EXPECT_EQ(back.items[0].second.slots, (std::vector<int>{20, 18}));
  EXPECT_EQ(back.items[5].second.slots, std::vector<int>{9});
  EXPECT_EQ(back.items[4].second.slots, std::vector<int>{4});

  // A PST creature has 45 slots: a table of 94 bytes.
  cre::cre p = cre::cre_of_string(canonical({"CRE V1.2", 0x378, 45, true}), script_style::PST);
  const std::string pf = cre::string_of_cre(p, script_style::PST);
  // The slots come last, so the file size less their offset is the size of the table: 2 * 45 + 4 =
  // 94.
  EXPECT_EQ(static_cast<long long>(pf.size()) - int_of_str_off(pf, 0x378 - 28), 94);

  // Slots outside the layout are refused.
  c.items.back().second.slots = {38};
  // Valid slots are 0 to 37 in this style, so 38 is the first one outside.
  EXPECT_EQ(failure_of([&] { cre::string_of_cre(c, script_style::BG2); }), out_of_bounds);
  c.items.back().second.slots = {-1};
  EXPECT_EQ(failure_of([&] { cre::string_of_cre(c, script_style::BG2); }), out_of_bounds);
  c.items.back().second.slots = {38};
  // The same slot 38 is accepted with the 49 slots of IWD2, although the header is still that of a
  // V1.0 creature: the style sets the limit.
  EXPECT_NO_THROW(cre::string_of_cre(c, script_style::IWD2));
}

TEST_F(Cre, EditedSpellsAndEffectsShiftWhatFollows) {
  cre::cre c = cre::cre_of_string(canonical(Layout{}), script_style::BG2);
  // One record is added at the front, one in the middle and one effect is removed, so counts,
  // offsets and the start indexes of later levels all have to change.
  c.known_spells.insert(c.known_spells.begin(), {"SPWI999", 9, 1});
  c.mem_levels[1].spells.push_back({"SPPR201", true});
  c.effects.blocks.pop_back();
  const std::string f = cre::string_of_cre(c, script_style::BG2);
  cre::cre back = cre::cre_of_string(f, script_style::BG2);
  // The writer leaves c.header alone, so the parsed header differs in its table and is replaced
  // before comparing.
  back.header = c.header;  // all but the new section table
  EXPECT_EQ(back, c);
  EXPECT_EQ(int_of_str_off(f, 0x2D4 - 48), 4);    // known spells
  EXPECT_EQ(int_of_str_off(f, 0x2D4 - 32), 4);    // memorized spells
  EXPECT_EQ(int_of_str_off(f, 0x2D4 - 12), 1);    // effects
  // The levels now start after four known spells of 12 bytes, which is 48 past the header.
  EXPECT_EQ(int_of_str_off(f, 0x2D4 - 44), 0x2D4 + 48);
  // The second level's spells start after the first's two.
  EXPECT_EQ(int_of_str_off(f, 0x2D4 + 48 + 16 + 8), 2);
  // The level that used to start at 2 moves to 3 because the level before it gained a spell. Level
  // records are 16 bytes, with the start index at byte 8.
  EXPECT_EQ(int_of_str_off(f, 0x2D4 + 48 + 32 + 8), 3);
}

TEST_F(Cre, TheEffectSizeByteFollowsTheEffects) {
  // A creature of 48-byte effects whose effects were replaced by a
  // 264-byte one: the header says so.
  cre::cre c = cre::cre_of_string(canonical(Layout{}), script_style::BG2);
  // The second member tells which form the blocks have; false stands for 264 bytes.
  c.effects = {{std::string(264, '\x01')}, false};
  std::string f = cre::string_of_cre(c, script_style::BG2);
  EXPECT_EQ(byte_of_str_off(f, 0x33), 1);
  EXPECT_EQ(cre::cre_of_string(f, script_style::BG2).effects, c.effects);
  // And back.
  c.effects = {{std::string(48, '\x02')}, true};
  f = cre::string_of_cre(c, script_style::BG2);
  EXPECT_EQ(byte_of_str_off(f, 0x33), 0);
  // No effects: the byte is left as it was.
  c.effects = {{}, false};
  // With no blocks the form is ignored. The header in c still holds the 0 it was read with, since
  // the earlier calls wrote only to their output.
  EXPECT_EQ(byte_of_str_off(cre::string_of_cre(c, script_style::BG2), 0x33), 0);
  // A block that does not fit the form.
  c.effects = {{std::string(264, '\0'), std::string(48, '\0')}, false};
  // The blocks must match the declared form one by one, and the message counts from 0, so the
  // second block is number 1.
  EXPECT_EQ(failure_of([&] { cre::string_of_cre(c, script_style::BG2); }),
            "Failure(\"creature effect 1 is 48 bytes long, not 264\")");
}

TEST_F(Cre, SignaturesAndDamagedFilesFail) {
  const std::string f = canonical(Layout{});
  // This version is recognized but not handled, and it has a failure of its own that callers can
  // tell from a file that is no creature at all.
  for (const char* sig : {"CRE V2.2"}) {
    std::string v = f;
    v.replace(0, 8, sig);
    EXPECT_EQ(failure_of([&] { cre::cre_of_string(v, script_style::BG2); }), "Cre.Cre22");
    cre::cre c = cre::cre_of_string(f, script_style::BG2);
    // The writer checks the signature in the header too, so an edited header cannot slip through.
    c.header.replace(0, 8, sig);
    EXPECT_EQ(failure_of([&] { cre::string_of_cre(c, script_style::BG2); }), "Cre.Cre22");
  }
  // An unlisted version, lower case and another file type all fail alike; the comparison is
  // case-sensitive.
  for (const char* sig : {"CRE V1.1", "cre v1.0", "CHR V1.0"}) {
    std::string v = f;
    v.replace(0, 8, sig);
    EXPECT_EQ(failure_of([&] { cre::cre_of_string(v, script_style::BG2); }), "Failure(\"not a vaild CRE file\")");
  }
  cre::cre shortened = cre::cre_of_string(f, script_style::BG2);
  // A header of 100 bytes ends well before the table at 672, so the writer has nowhere to put the
  // offsets.
  shortened.header.resize(100);
  EXPECT_EQ(failure_of([&] { cre::string_of_cre(shortened, script_style::BG2); }), out_of_bounds);

  // Every cut of the file fails, and so does every count or offset field
  // that points outside it (huge counts are refused before any is read).
  for (size_t n = 0; n < f.size(); ++n)
    EXPECT_EQ(failure_of([&] { cre::cre_of_string(f.substr(0, n), script_style::BG2); }), out_of_bounds) << n;
  // Goes through the eleven table fields in the order set_table writes them, starting each time
  // from an undamaged copy so that one field at a time is wrong.
  for (int field = 0; field < 11; ++field) {
    if (field == 5) continue;  // the memorized spells count is not used
    std::string v = f;
    write_int(v, 0x2D4 - 52 + 4 * field, 0x7FFFFFF0);
    EXPECT_EQ(failure_of([&] { cre::cre_of_string(v, script_style::BG2); }), out_of_bounds) << field;
  }
  // A level that claims spells past the end.
  std::string v = f;
  // This is the spell count of the first level: 36 bytes of known spells after the header, then
  // byte 12 of the level record.
  write_int(v, 0x2D4 + 36 + 12, 0xFFFFFFFF);
  EXPECT_EQ(failure_of([&] { cre::cre_of_string(v, script_style::BG2); }), out_of_bounds);
  // The slot table of a larger layout runs past the end.
  EXPECT_EQ(failure_of([&] { cre::cre_of_string(f, script_style::IWD2); }), out_of_bounds);
}

TEST_F(Cre, DebugLinesTellHowFarReadingGot) {
  // The flag is switched off again by the fixture's destructor. The expected lines give the order
  // of reading, which is not the order of the sections in the table.
  util_state.debug_internal_flag = true;
  Output_capture out;
  cre::cre_of_string(canonical(Layout{}), script_style::BG2);
  EXPECT_EQ(out.console(),
            "Read static stuff\nRead Known Spells\nRead MemInf\nRead Effects\nRead items\nRead last stuff\n");
}

TEST_F(Cre, TheCurrentGameDecidesTheLayout) {
  // Drops any game left by an earlier test, so that the first check really runs without one.
  load::state.current_game.reset();
  {
    Output_capture out;
    // Only the fact of a failure matters here, so its text is left open.
    EXPECT_NE(failure_of([] { cre::get_item_number(); }), "no failure");  // no game loaded
  }
  Style_in_use in_use(script_style::PST);
  EXPECT_EQ(cre::get_item_number(), 44);
  EXPECT_EQ(cre::string_to_slots("HAND"), std::vector<int>{3});
  // Changing the style of the loaded game takes effect at the next call, so neither the slot count
  // nor the slot words may be remembered between calls.
  load::the_game().script_style = script_style::IWD2;
  EXPECT_EQ(cre::get_item_number(), 48);
  EXPECT_EQ(cre::string_to_slots("SHIELD"), (std::vector<int>{10, 12, 14, 16}));
}

// Both ends are included: range(9, 12) gives 9, 10, 11, 12. The caller must keep to at or above
// from, since a negative length would turn into a huge size.
std::vector<int> range(int from, int to) {
  std::vector<int> v(static_cast<size_t>(to - from + 1));
  std::iota(v.begin(), v.end(), from);
  return v;
}

// The first list is taken by value, so appending does not touch the caller's. The order is kept
// because the tests compare it.
std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Cre, SlotWordsOfEveryStyle) {
  struct Case {
    script_style style;
    std::string words;
    std::vector<int> slots;
  };
  // Slots follow the order of the words and are not sorted, so "inv weapon" gives 21 to 36 before
  // 9 to 12. Case, tabs and repeated blanks make no difference. A number picks one slot of a
  // group: INV16 is the sixteenth from 21, which is 36. In IWD2 weapons and shields alternate, odd
  // and even from 9 to 16.
  const std::vector<Case> cases = {
      {script_style::BG2, "inv weapon", join(range(21, 36), range(9, 12))},
      {script_style::BG1, "\tQuiver\t ring  QITEM", {13, 14, 15, 4, 5, 18, 19, 20}},
      {script_style::BG2, "QUIVER4 CLOAK shield helmet", {16, 17, 2, 0}},
      {script_style::NO_STYLE, "AMULET", {6}},
      {script_style::IWD1, "INV16", {36}},
      {script_style::IWD2, "SHIELD", {10, 12, 14, 16}},
      {script_style::IWD2, "inv qitem", join(range(25, 48), {22, 23, 24})},
      {script_style::IWD2, "WEAPON", {9, 11, 13, 15}},
      {script_style::PST, "HAND tattoo earring", {3, 2, 7, 19, 0, 6}},
      {script_style::PST, "QUIVER QITEM", join(range(13, 17), range(20, 24))},
      {script_style::PST, "INV", range(25, 44)},
      {script_style::BG2, "", {}},
      {script_style::BG2, "  \t ", {}},
  };
  for (const Case& c : cases) {
    Output_capture out;
    EXPECT_EQ(cre::string_to_slots(c.words, c.style), c.slots) << c.words;
    EXPECT_EQ(out.console(), "") << c.words;
    // An empty or blank string is no error either: it gives no slots, no output and no flag.
    EXPECT_FALSE(util_state.errors_flag) << c.words;
  }
}

TEST_F(Cre, UnknownSlotWordsWarnAndTakeTheDefaultSlot) {
  struct Case {
    script_style style;
    std::string words;
    std::vector<int> slots;
    std::string printed;
  };
  // The warning shows the word in upper case, however it was typed, so the cases pass it that way.
  auto warning = [](std::string w, const std::string& slot) {
    return "WARNING: ADD_CRE_ITEM: Unknown slot " + w + ".  Default to " + slot + " for placement.\n";
  };
  // The default is the fifteenth inventory slot, 21 + 14 = 35 in BG2 and 25 + 14 = 39 in PST, but
  // the twenty-third in IWD2, 25 + 22 = 47. Known words beside an unknown one keep their slots.
  // Two unknown words give two warnings and the same slot twice.
  const std::vector<Case> cases = {
      {script_style::BG2, "hand", {35}, warning("HAND", "INV15")},
      {script_style::PST, "HELMET", {39}, warning("HELMET", "INV15")},
      {script_style::IWD2, "SHIELD1 quiver4", {10, 47}, warning("QUIVER4", "INV23")},
      // A group word twice in a row is expanded once: the blank between
      // them closed the first.
      {script_style::BG2, "INV INV", join(range(21, 36), {35}), warning("INV", "INV15")},
      {script_style::BG2, "ring,amulet", {35}, warning("RING,AMULET", "INV15")},
      {script_style::BG2, "WEAPON5 RINGS", {35, 35}, warning("WEAPON5", "INV15") + warning("RINGS", "INV15")},
  };
  for (const Case& c : cases) {
    // Without this reset, the errors flag set by one case would let the next one pass its last
    // check.
    testing::reset_util_flags();
    Output_capture out;
    EXPECT_EQ(cre::string_to_slots(c.words, c.style), c.slots) << c.words;
    EXPECT_EQ(out.console(), c.printed) << c.words;
    // A warning sets the errors flag as well, although the call still returns usable slots.
    EXPECT_TRUE(util_state.errors_flag) << c.words;
  }
}

}  // namespace
}  // namespace kemlu
