// The other game-resource patches through the script grammar: compiled
// scripts (blocks replaced, text patches applied, compiled and
// decompiled), dialogues compiled and decompiled, item descriptions, map
// notes on V1.0 and V9.1 areas, MOS images enlarged in every mode, saved-
// game archives patched member by member, and PATCH_GAM on saved games and
// the starting game state, taken off again by the uninstaller.
// Every game file is built here.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/util.h"
#include "base/var.h"
#include "game/load.h"
#include "game/mos.h"
#include "game/sav.h"
#include "install/tpaction.h"
#include "install/tpuninstall.h"
#include "support/archive_fixture.h"
#include "support/component_backup.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/resource_fixture.h"
#include "support/test_support.h"
#include "tp/tp_entry.h"

namespace kemlu {
namespace {

// What one patch list did in a clean engine.
using Patched = kemlu::testing::Run;

// The script tables of the conversions and the files the cases name.
void script_game(testing::Game_fixture& f) {
  // These tables hold the names that the sources baf_one and baf_two use. NoSuchTrigger is absent
  // from them, and the cases that must fail to compile rely on that.
  f.file("override/TRIGGER.IDS", "IDS V1.0\n0x4023 True()\n0x401D See(O:Object*)\n");
  f.file("override/ACTION.IDS", "IDS V1.0\n0 NoAction()\n1 SmallWait(I:Time*)\n");
  f.file("override/OBJECT.IDS", "IDS V1.0\n1 Myself\n");
}

// Runs one patch list in an engine of its own, with the files written before the setup actions
// run. The engine is gone on return and only the Run survives: failure, printed and logged text,
// the warning flag and the buffer. Tests that look at variables or files afterwards therefore
// build an Engine_case themselves.
Patched patched(const std::string& script, const std::string& buffer,
                const std::map<std::string, std::string>& files = {}, const std::string& setup = "") {
  testing::Engine_case e(script_game);
  for (const auto& [name, bytes] : files) e.write(name, bytes);
  if (!setup.empty()) testing::run_actions(setup);
  return testing::try_patches(script, buffer);
}

// The defaults describe a quiet success, so a row names only what departs from it. An empty
// failure means that the patches ended normally.
struct Case {
  const char* what;
  std::string script;
  std::string before, after;  // the buffer
  std::string printed = "";
  std::string failure = "";
  bool warned = false;
};

// Files and setup are shared by all rows, yet each row gets them in a new engine. In the rows that
// expect a failure, after equals before: a failed patch must hand back the buffer it was given.
void check(const std::vector<Case>& cases, const std::map<std::string, std::string>& files = {},
           const std::string& setup = "") {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Patched p = patched(c.script, c.before, files, setup);
    EXPECT_EQ(p.failure, c.failure);
    EXPECT_EQ(p.printed, c.printed);
    EXPECT_EQ(p.warned, c.warned);
    EXPECT_EQ(p.buffer, c.after);
  }
}

// --- Compiled scripts ------------------------------------------------------------

std::string bcs(const std::string& body) { return "SC\n" + body + "\nSC\n"; }

TEST(TppatchResources, ReplaceBcsBlock) {
  const std::map<std::string, std::string> files = {
      {"mymod/old.bcs", bcs("CR\nold\nCR")},
      {"mymod/new.bcs", bcs("CR\nNEW \\\\ \\0\nCR")},
      {"mymod/absent.bcs", bcs("CR\nnowhere\nCR")},
      {"mymod/empty.bcs", "SC\nSC\n"},
      {"mymod/pattern.txt", "CR\n\\(o[a-z]*\\)\nCR"},
      {"mymod/replacement.txt", "CR\n<\\1>\nCR"},
      {"mymod/nomatch.txt", "CR\nx+y\nCR"},
  };
  const std::string script = bcs("CR\nfirst\nCR\nCR\nold\nCR\nCR\nold\nCR");
  check({
            {"a block that occurs twice is replaced twice (\\\\ and \\0 expand)",
             "REPLACE_BCS_BLOCK ~mymod/old.bcs~ ~mymod/new.bcs~", script,
             bcs("CR\nfirst\nCR\nCR\nNEW \\ CR\nold\nCR\nCR\nCR\nNEW \\ CR\nold\nCR\nCR")},
            {"R_B_B is the same", "R_B_B ~mymod/old.bcs~ ~mymod/new.bcs~", bcs("CR\nold\nCR"),
             bcs("CR\nNEW \\ CR\nold\nCR\nCR")},
            {"a block that does not occur", "REPLACE_BCS_BLOCK ~mymod/absent.bcs~ ~mymod/new.bcs~", script, script,
             "WARNING: cannot find block matching [mymod/absent.bcs]\n", "", true},
            {"an empty block occurs nowhere", "REPLACE_BCS_BLOCK ~mymod/empty.bcs~ ~mymod/new.bcs~", script, script,
             "WARNING: cannot find block matching [mymod/empty.bcs]\n", "", true},
            {"not a script", "REPLACE_BCS_BLOCK ~mymod/pattern.txt~ ~mymod/new.bcs~", script, script,
             "ERROR: not a BCS script\n", "Failure(\"not a BCS script\")"},
            {"REPLACE_BCS_BLOCK_REGEXP replaces every match with its groups",
             "REPLACE_BCS_BLOCK_REGEXP ~mymod/pattern.txt~ ~mymod/replacement.txt~", script,
             bcs("CR\nfirst\nCR\nCR\n<old>\nCR\nCR\n<old>\nCR")},
            {"R_B_B_RE without a match", "R_B_B_RE ~mymod/nomatch.txt~ ~mymod/replacement.txt~", script, script,
             "WARNING: cannot find block matching [mymod/nomatch.txt]\n", "", true},
        },
        files);
}

const std::string baf_one = "IF\n  True()\nTHEN\n  RESPONSE #100\n    NoAction()\nEND\n\n";
const std::string baf_two = "IF\n  See(Myself)\nTHEN\n  RESPONSE #100\n    SmallWait(5)\nEND\n\n";

TEST(TppatchResources, ScriptConversionsAndBafBlocks) {
  const std::map<std::string, std::string> files = {
      {"mymod/old.baf", baf_one},
      {"mymod/new.baf", baf_two},
      {"mymod/bad.baf", "IF NoSuchTrigger() THEN RESPONSE #100 NoAction() END"},
  };
  const std::string both = baf_one + baf_two;
  check({
            {"BAF to BCS and back", "COMPILE_BAF_TO_BCS DECOMPILE_BCS_TO_BAF", baf_one + baf_one, baf_one + baf_one},
            {"BAF operands of REPLACE_BCS_BLOCK are compiled",
             "COMPILE_BAF_TO_BCS REPLACE_BCS_BLOCK ~mymod/old.baf~ ~mymod/new.baf~ DECOMPILE_BCS_TO_BAF",
             both, baf_two + baf_two},
        },
        files);
  // Failures end the patch: nothing is left under the compiled name as
  // source text (or the other way round).
  const Patched bad_source = patched("COMPILE_BAF_TO_BCS", "IF NoSuchTrigger() THEN END", files);
  EXPECT_NE(bad_source.failure, "");
  // The buffer goes by the name snippet in messages. Only the start of the message is compared,
  // because the reason after the colon comes from the script compiler.
  EXPECT_NE(bad_source.printed.find("ERROR: COMPILE_BAF_TO_BCS: cannot convert [snippet]: "), std::string::npos)
      << bad_source.printed;
  const Patched bad_script = patched("DECOMPILE_BCS_TO_BAF", "not a compiled script", files);
  EXPECT_NE(bad_script.failure, "");
  EXPECT_NE(bad_script.printed.find("ERROR: DECOMPILE_BCS_TO_BAF: cannot convert [snippet]: "), std::string::npos)
      << bad_script.printed;
  // Here the buffer compiles and the operand file does not, so the message must name bad.baf and
  // not the buffer.
  const Patched bad_operand = patched("COMPILE_BAF_TO_BCS REPLACE_BCS_BLOCK ~mymod/bad.baf~ ~mymod/new.baf~", baf_one,
                                      files);
  EXPECT_NE(bad_operand.failure, "");
  EXPECT_NE(bad_operand.printed.find("ERROR: error compiling [mymod/bad.baf]: "), std::string::npos)
      << bad_operand.printed;
}

// The diff turns two into TWO between two context lines. Applied to its own result it is
// recognised as done, which is logged and not treated as an error. Against alpha and beta the hunk
// fits nowhere: the plain patch then fails, while APPLY_BCS_PATCH_OR_COPY logs the same error,
// succeeds and takes the fallback file as the new buffer.
TEST(TppatchResources, ApplyBcsPatch) {
  const std::string one = "one\ntwo\nthree\n", patched_one = "one\nTWO\nthree\n", other = "alpha\nbeta\n";
  const std::map<std::string, std::string> files = {
      {"mymod/p.diff", "@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n"},
      {"mymod/empty.diff", ""},
      {"mymod/fallback.bcs", "the fallback\n"},
  };
  // Separate from the shared Case because these messages are looked for in the log, not on the
  // console.
  struct Patch_case {
    const char* what;
    std::string script, before, after;
    std::string logged;  // the kind's own line in the debug log
    std::string failure = "";
  };
  const std::string bad = "ERROR: Cannot apply patch mymod/p.diff (1 bad chunks).\n";
  for (const Patch_case& c : std::vector<Patch_case>{
           {"applied", "APPLY_BCS_PATCH ~mymod/p.diff~", one, patched_one, ""},
           {"A_B_P is the same", "A_B_P ~mymod/p.diff~", one, patched_one, ""},
           {"an empty patch changes and prints nothing", "APPLY_BCS_PATCH ~mymod/empty.diff~", one, one, ""},
           {"already applied", "APPLY_BCS_PATCH ~mymod/p.diff~", patched_one, patched_one,
            "WARNING: 1 chunks in patch file mymod/p.diff already applied.\n"},
           {"a failing hunk", "APPLY_BCS_PATCH ~mymod/p.diff~", other, other, bad, "Failure(\"Cannot Apply Patch\")"},
           {"a failing hunk with a fallback", "APPLY_BCS_PATCH_OR_COPY ~mymod/p.diff~ ~mymod/fallback.bcs~", other,
            "the fallback\n", bad},
       }) {
    SCOPED_TRACE(c.what);
    const Patched p = patched(c.script, c.before, files);
    EXPECT_EQ(p.failure, c.failure);
    EXPECT_EQ(p.buffer, c.after);
    EXPECT_FALSE(p.warned);
    // The failed hunk's report is the text patcher's; the rest goes to the log alone.
    if (c.before != other) {
      EXPECT_EQ(p.printed, "");
    }
    if (!c.logged.empty()) {
      EXPECT_NE(p.logged.find(c.logged), std::string::npos) << p.logged;
    }
    // The "already applied" line has to appear for the buffer that was patched before and for no
    // other, so this compares two truth values instead of checking one row.
    EXPECT_EQ(p.logged.find("chunks in patch file") != std::string::npos, c.before == patched_one);
  }
}

// --- Dialogues and items ------------------------------------------------------------

TEST(TppatchResources, DialogueConversions) {
  const std::string d = "BEGIN ~NEWDLG~\nIF ~~ THEN BEGIN s0 SAY #3 IF ~~ THEN EXIT END\n";
  const Patched dlg = patched("COMPILE_D_TO_DLG", d);
  ASSERT_EQ(dlg.failure, "");
  EXPECT_EQ(dlg.buffer.substr(0, 8), "DLG V1.0");
  const Patched back = patched("DECOMPILE_DLG_TO_D", dlg.buffer);
  ASSERT_EQ(back.failure, "");
  EXPECT_NE(back.buffer.find("SAY #3"), std::string::npos) << back.buffer;
  EXPECT_NE(back.buffer.find("BEGIN ~SNIPPET~"), std::string::npos) << back.buffer;

  // One buffer can hold one compiled dialogue, so a source that begins two is refused and stays as
  // source text.
  const Patched two = patched("COMPILE_D_TO_DLG", d + "BEGIN ~OTHER~\n");
  EXPECT_EQ(two.failure, "Failure(\"COMPILE_D_TO_DLG -- must simply define a DLG\")");
  EXPECT_EQ(two.buffer, d + "BEGIN ~OTHER~\n");
  // The signature is right but the rest of the header is cut off, so the failure must come from
  // reading the body.
  const Patched junk = patched("DECOMPILE_DLG_TO_D", "DLG V1.0 cut");
  EXPECT_NE(junk.failure, "");
  EXPECT_EQ(junk.buffer, "DLG V1.0 cut");
}

// An item: its flags, price and enchantment, no abilities.
std::string itm(int flags, int price, int enchantment) {
  return testing::item_file("ITM V1  ", {{0x18, flags}, {0x34, price}, {0x60, enchantment}}, {});
}

TEST(TppatchResources, DescribeItem) {
  // Flag 0x40 decides between Magical and Non-Magical. An enchantment of 2 is printed as +2, while
  // 0 leaves that part of the sentence out.
  const std::string magic = itm(0x40, 250, 2), plain = itm(0, 7, 0);
  std::string cut = plain;
  write_short(cut, 0x68, 3);  // three abilities, none in the file
  struct Item_case {
    std::string item;
    std::optional<std::string> description;
    std::string failure = "";
  };
  for (const Item_case& c : std::vector<Item_case>{
           {magic, "Magical. +2. Cost: 250.\n"},
           {plain, "Non-Magical. Cost: 7.\n"},
           {cut, std::nullopt, "Failure(\"snippet: damaged item\")"},
       }) {
    // The engine is kept in this scope because desc is read after the patches. For the damaged
    // item it must still be unbound, so a failure may not leave half a description.
    testing::Engine_case e;
    const kemlu::testing::Run r = testing::try_patches("DESCRIBE_ITEM desc", c.item);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.buffer, c.item);
    EXPECT_EQ(testing::bound_text("desc"), c.description);
  }
}

// --- Areas ----------------------------------------------------------------------------

std::string note(int i) {
  std::string n(52, '\0');
  for (size_t k = 0; k < n.size(); ++k) n[k] = static_cast<char>('a' + i + k % 7);
  return n;
}

// The count of notes lies four bytes after offset_field in both versions, so one position is
// enough to reach both fields.
struct Area {
  std::string bytes;
  long long offset_field;
};

// An area with count notes, before another section (middle) or at the end
// of the file; without notes the offset is 0.
Area area(const std::string& signature, int count, bool middle) {
  const long long header = signature == "AREAV9.1" ? 0x12C : 0x11C;
  const long long field = signature == "AREAV9.1" ? 212 : 196;
  std::string s(static_cast<size_t>(header), '\0');
  for (size_t i = 8; i < s.size(); ++i) s[i] = static_cast<char>(i * 11);
  s.replace(0, 8, signature);
  s += std::string(40, 'A');  // another section
  std::string notes;
  for (int i = 0; i < count; ++i) notes += note(i);
  // This offset is right for notes that come next. When the 30 other bytes are put before them it
  // is written again below, once the final length is known.
  write_int(s, field, count ? static_cast<long long>(s.size()) : 0);
  write_int(s, field + 4, count);
  if (middle) s += notes + std::string(30, 'T');
  else s += std::string(30, 'T') + notes;
  if (!middle && count) write_int(s, field, static_cast<long long>(s.size() - notes.size()));
  return {s, field};
}

// The note ADD_MAP_NOTE #100 #200 writes with colour code and reference.
std::string new_note(int colour, std::int32_t strref) {
  std::string n(52, '\0');
  write_short(n, 0, 100);
  write_short(n, 2, 200);
  write_int32(n, 4, strref);
  write_byte(n, 8, 1);
  write_byte(n, 10, colour);
  return n;
}

// a with the offset and count fields set and bytes appended.
std::string changed(Area a, long long offset, long long count, const std::string& appended) {
  write_int(a.bytes, a.offset_field, offset);
  write_int(a.bytes, a.offset_field + 4, count);
  return a.bytes + appended;
}

// Each signature goes through the same rows, and the expected file is the old one with two fields
// set and bytes appended. For V1.0, notes at the end keep offset 354 and get a third note at 458.
// Notes in the middle move from 324 to 458, and 156 bytes are appended, since a list has to be
// contiguous.
TEST(TppatchResources, AddMapNote) {
  std::vector<Case> cases;
  for (const std::string sig : {"AREAV1.0", "AREAV9.1"}) {
    const Area none = area(sig, 0, false), end = area(sig, 2, false), middle = area(sig, 2, true);
    const long long at_end = uint32_of_str_off(end.bytes, end.offset_field);
    const auto len = [](const Area& a) { return static_cast<long long>(a.bytes.size()); };
    const std::string red_note = new_note(4, 10);  // the run's first new string
    cases.push_back({"no notes: the offset becomes the file's length", "ADD_MAP_NOTE #100 #200 ~red~ ~A new note~",
                     none.bytes, changed(none, len(none), 1, red_note)});
    cases.push_back({"notes at the end: the note follows them", "ADD_MAP_NOTE #100 #200 ~%c%~ #5", end.bytes,
                     changed(end, at_end, 3, new_note(6, 5))});
    cases.push_back({"notes in the middle: all of them move to the end", "ADD_MAP_NOTE #100 #200 ~LIGHTGRAY~ #5",
                     middle.bytes, changed(middle, len(middle), 3, note(0) + note(1) + new_note(7, 5))});
    cases.push_back({"an unknown colour in lower case: gray", "ADD_MAP_NOTE #100 #200 ~pink~ #5", none.bytes,
                     changed(none, len(none), 1, new_note(0, 5)),
                     "WARNING: ADD_MAP_NOTE: Unknown flag PINK.  Defaulting to GRAY for flags.\n", "", true});
    std::string cut = end.bytes;
    // Nine notes of 52 bytes need 468 bytes from 354 on, while the V1.0 file ends at 458. The
    // patch has to notice this before it copies or appends anything.
    write_int(cut, end.offset_field + 4, 9);
    cases.push_back({"more notes than the file holds", "ADD_MAP_NOTE #100 #200 ~red~ #5", cut, cut,
                     "ERROR: ADD_MAP_NOTE: [snippet] is a damaged area: its map notes lie past its " +
                         std::to_string(cut.size()) + " bytes\n",
                     "Failure(\"snippet: damaged area\")"});
  }
  const std::string other = "AREAV2.0" + std::string(300, '\0');
  cases.push_back({"another version", "ADD_MAP_NOTE #100 #200 ~red~ #5", other, other, "",
                   "Failure(\"ADD_MAP_NOTE: Unknown area version AREAV2.0\")"});
  // The setup binds c, which the row written with %c% needs: it becomes darkblue, expected as
  // colour 6.
  check(cases, {}, "OUTER_SPRINT c ~darkblue~");
}

// --- MOS images ---------------------------------------------------------------------------

// Every pixel a colour that tells its place (modulo 15 columns and 16
// rows), none of them the colour of a new pixel.
mos::mos picture(long long w, long long h) {
  mos::mos image(static_cast<size_t>(w), std::vector<mos::mos_colour>(static_cast<size_t>(h)));
  for (long long x = 0; x < w; ++x)
    for (long long y = 0; y < h; ++y)
      image[static_cast<size_t>(x)][static_cast<size_t>(y)] =
          mos::mos_colour::Colour(static_cast<std::uint8_t>(1 + x % 15), static_cast<std::uint8_t>(1 + y % 16), 7, 7);
  return image;
}

std::string mos_bytes(mos::mos image) { return mos::str_of_mos(image); }

// Where a new pixel comes from in the old image (nothing: a new pixel).
using Source = std::function<std::optional<std::pair<long long, long long>>(long long x, long long y)>;

// Each mode is described by a function from a new pixel to the old pixel it must equal, and then
// every pixel is compared. The Mos_case rows point to tall and wide, which therefore have to
// outlive the list. The modes are written in mixed case on purpose, since case must not matter.
TEST(TppatchResources, ExtendMos) {
  const mos::mos tall = picture(3, 200), wide = picture(70, 3);
  struct Mos_case {
    const char* mode;
    int size;
    const mos::mos* old;
    long long width, height;
    Source from;
  };
  // The old rows reappear shift rows further down and everything outside them is new. The inner
  // lambda copies shift and h, because it is called long after this call has returned.
  auto rows = [](long long shift, long long h) -> Source {
    return [=](long long x, long long y) -> std::optional<std::pair<long long, long long>> {
      if (y - shift < 0 || y - shift >= h) return std::nullopt;
      return std::pair{x, y - shift};
    };
  };
  auto columns = [](long long shift, long long w) -> Source {
    return [=](long long x, long long y) -> std::optional<std::pair<long long, long long>> {
      if (x - shift < 0 || x - shift >= w) return std::nullopt;
      return std::pair{x - shift, y};
    };
  };
  // Centring halves the added size and rounds down: 300 - 200 gives 50 rows above, and 301 gives
  // 50 above and 51 below. In the same way 101 - 70 = 31 gives 15 columns on the left. TOP and
  // LEFT put all new space before the image, so the old part moves by 60 and 30; bottom and right
  // leave it where it was.
  const std::vector<Mos_case> cases = {
      {"vcent", 300, &tall, 3, 300, rows(50, 200)},
      {"VCENT", 301, &tall, 3, 301, rows(50, 200)},
      {"TOP", 260, &tall, 3, 260, rows(60, 200)},
      {"bottom", 260, &tall, 3, 260, rows(0, 200)},
      {"LEFT", 100, &wide, 100, 3, columns(30, 70)},
      {"right", 100, &wide, 100, 3, columns(0, 70)},
      {"HCENT", 101, &wide, 101, 3, columns(15, 70)},
      // Split at column 10: the band of 30 new columns repeats columns 10
      // to 39 of the old image, and columns 10 on follow it.
      {"h10", 100, &wide, 100, 3,
       [](long long x, long long y) -> std::optional<std::pair<long long, long long>> {
         if (x < 10) return std::pair{x, y};
         // The source is the same as left of the split because the band starts there: new column
         // 10 + k repeats old column 10 + k. From column 40 on, the old columns continue with 10.
         if (x < 40) return std::pair{x, y};
         return std::pair{x - 30, y};
       }},
      // Split at row 150 of 200: the 100 new rows repeat rows 150 to 199.
      {"V150", 300, &tall, 3, 300,
       [](long long x, long long y) -> std::optional<std::pair<long long, long long>> {
         if (y < 150) return std::pair{x, y};
         // The band is 100 rows high and only 50 rows lie below the split, so they are used twice:
         // rows 150 and 200 both come from 150, and row 249 comes from 199.
         if (y < 250) return std::pair{x, 150 + (y - 150) % 50};
         return std::pair{x, y - 100};
       }},
      // A split past the edge leaves the band blank.
      {"H80", 75, &wide, 75, 3, columns(0, 70)},
  };
  for (const Mos_case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Patched p = patched(std::string("EXTEND_MOS ~") + c.mode + "~ " + std::to_string(c.size), mos_bytes(*c.old));
    ASSERT_EQ(p.failure, "");
    const mos::mos result = mos::mos_of_str(p.buffer);
    // The sizes are asserted before the loops, which index the result by the expected width and
    // height and would otherwise read outside it.
    ASSERT_EQ(static_cast<long long>(result.size()), c.width);
    ASSERT_EQ(static_cast<long long>(result[0].size()), c.height);
    for (long long x = 0; x < c.width; ++x)
      for (long long y = 0; y < c.height; ++y) {
        const auto from = c.from(x, y);
        const mos::mos_colour want =
            from ? (*c.old)[static_cast<size_t>(from->first)][static_cast<size_t>(from->second)] : mos::mos_colour{};
        // ASSERT ends the test at the first wrong pixel; a shifted image would otherwise report
        // thousands.
        ASSERT_EQ(result[static_cast<size_t>(x)][static_cast<size_t>(y)], want) << x << ", " << y;
      }
  }

  const std::string image = mos_bytes(tall);
  // The same size is accepted and returns the very bytes given, while a smaller one is refused.
  // The mode rows show that H and V need a number and nothing after it, and that a failure names
  // the mode in capitals. The cut image keeps its signature, so it gets past the header check and
  // must be caught while its contents are read.
  check({
      {"the same size", "EXTEND_MOS ~TOP~ 200", image, image},
      {"smaller", "EXTEND_MOS ~TOP~ 100", image, image, "", "Failure(\"EXTEND_MOS can't shrink\")"},
      {"narrower", "EXTEND_MOS ~hcent~ 2", image, image, "", "Failure(\"EXTEND_MOS can't shrink\")"},
      {"a one-letter mode", "EXTEND_MOS ~x~ 300", image, image, "", "Failure(\"Unknown EXTEND_MOS mode: X\")"},
      {"H without a number", "EXTEND_MOS ~h~ 300", image, image, "", "Failure(\"Unknown EXTEND_MOS mode: H\")"},
      {"V and more than a number", "EXTEND_MOS ~v1x~ 300", image, image, "",
       "Failure(\"Unknown EXTEND_MOS mode: V1X\")"},
      {"larger than the format holds", "EXTEND_MOS ~TOP~ 70000", image, image, "",
       "Failure(\"MOS image of 3 x 70000 pixels is too large (at most 65535 x 65535)\")"},
      {"not an image", "EXTEND_MOS ~TOP~ 300", "BAM V1  ", "BAM V1  ", "",
       "Failure(\"Not a MOS(C) file: header is BAM \")"},
      {"a cut image", "EXTEND_MOS ~TOP~ 300", image.substr(0, 100), image.substr(0, 100),
       "ERROR: EXTEND_MOS: [snippet] is a damaged image: index out of bounds\n", "Failure(\"snippet: damaged image\")"},
  });
}

// --- Saved-game archives -----------------------------------------------------------------------

sav::archive members() {
  sav::archive a;
  a.members = {{std::string("AR0100.ARE\0", 11), "area one"},
               {std::string("BALDUR.GAM\0", 11), "game state"},
               {std::string("AR0200.ARE\0", 11), "area two"}};
  return a;
}

std::string sav_bytes(int level, sav::archive a) { return sav::str_of_sav(level, a); }

TEST(TppatchResources, EditSavFile) {
  const std::string before = sav_bytes(1, members());
  sav::archive edited = members();
  // The script writes 88, an X, over the first byte of game state, in the member whose name equals
  // baldur.gam without regard to case. The other two members must come through untouched.
  edited.members[1].data = "Xame state";
  // The failing row stops at the first member, area one, which is 8 bytes long. Its message
  // contains a zero byte, so the expected text is built with its full length of 66. A failure in
  // one member returns the whole archive as it was.
  check({
            {"an empty list: the same members in the same order at the new level", "EDIT_SAV_FILE 9 BEGIN END", before,
             sav_bytes(9, members())},
            {"each member under its name",
             "EDIT_SAV_FILE 1 BEGIN PATCH_IF (~%SAV_FILE%~ STRING_EQUAL_CASE ~baldur.gam~) BEGIN WRITE_BYTE 0 88 END "
             "END",
             before, sav_bytes(1, edited)},
            {"a member's patch fails", "EDIT_SAV_FILE 1 BEGIN WRITE_BYTE 100 0 END", before, before,
             std::string("ERROR: illegal 1-byte write (\0) offset 100 of 8-byte file snippet\n", 66),
             "Failure(\"snippet: write out of bounds\")"},
            {"not an archive", "EDIT_SAV_FILE 1 BEGIN END", "SAV V2.0", "SAV V2.0", "",
             "Failure(\"Unknown SAV signature\")"},
        });
  testing::Engine_case e;
  // The variable must exist before the run; an unbound %names% would stay in the text as written.
  // Each member then appends a comma and its name, which shows the order of the visits and that
  // SAV_FILE lacks the closing zero.
  var::set_string("names", "");
  const kemlu::testing::Run r =
      testing::try_patches("EDIT_SAV_FILE 1 BEGIN SPRINT names ~%names%,%SAV_FILE%~ END", before);
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(testing::bound_text("names"), ",AR0100.ARE,BALDUR.GAM,AR0200.ARE");

  std::string damaged = before;
  // The signature takes 8 bytes, the name's length 4 and the name 11, so the size claimed for the
  // first member's data lies at 23. A claim this large must be refused, not believed.
  write_int(damaged, 8 + 4 + 11, 1 << 30);  // the first member inflates to a gigabyte
  const Patched big = patched("EDIT_SAV_FILE 1 BEGIN END", damaged);
  EXPECT_EQ(big.failure, "Failure(\"snippet: damaged saved-game archive\")");
  EXPECT_EQ(big.buffer, damaged);
}

// --- Game states ---------------------------------------------------------------------------------
//
// A game state laid out as the games write it (GAM V2.0): the header, the
// party members and their embedded creatures, the party inventory, the
// non-party characters and their creatures, the global variables, the
// journal, the familiar block, the stored locations and the pocket-plane
// locations, each found through its offset in the header. A starting game
// has no party and no inventory, and its characters name their creature
// resources instead of embedding them.

struct Npc {
  std::string entry;  // 352 bytes; the builder sets the creature's offset and length
  std::string cre;    // embedded creature; empty: none
};

// Each string holds the raw bytes of one section. The builder works out offsets and counts, so a
// test changes a game state by editing these fields and building it again.
struct Gam {
  std::string signature = "GAMEV2.0";
  std::vector<Npc> party, npcs;
  std::string inventory, globals, journal, familiar, locations, pocket;
};

// The fields at 4 and 8 are the creature's offset and length. They are zeroed here and stay 0 for
// a character without an embedded creature, as in the starting game.
Npc npc(int seed, const std::string& cre = "") {
  std::string e(352, '\0');
  for (size_t i = 0; i < e.size(); ++i) e[i] = static_cast<char>(seed * 31 + i * 7);
  write_int(e, 4, 0);
  write_int(e, 8, 0);
  return {e, cre};
}

// Appends the sections in file order and records each one's offset at the moment it is added. The
// result doubles as input and as expected output, so the patched file must match this layout byte
// for byte.
std::string gam_bytes(const Gam& g) {
  std::string out(0xB4, '\0');
  for (size_t i = 8; i < out.size(); ++i) out[i] = static_cast<char>(i * 13 + 1);
  out.replace(0, 8, g.signature);
  write_int(out, 0x48, 0);  // no familiar extra
  // An empty section still gets an offset, namely the current end of the file. A count_field of 0
  // stands for a section without a count, as the familiar block is.
  auto section = [&](long long offset_field, long long count_field, const std::string& bytes, long long count) {
    write_int(out, offset_field, static_cast<long long>(out.size()));
    if (count_field) write_int(out, count_field, count);
    out += bytes;
  };
  auto characters = [&](long long offset_field, long long count_field, const std::vector<Npc>& list) {
    // The start of the list is kept because the creatures follow after all entries, and their
    // offsets are written back into entries already in the file. With two party members the list
    // starts at 180, takes 704 bytes, and the first creature lies at 884.
    const long long at = static_cast<long long>(out.size());
    std::string entries;
    for (const Npc& n : list) entries += n.entry;
    section(offset_field, count_field, entries, static_cast<long long>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].cre.empty()) continue;
      write_int(out, at + 352 * static_cast<long long>(i) + 4, static_cast<long long>(out.size()));
      write_int(out, at + 352 * static_cast<long long>(i) + 8, static_cast<long long>(list[i].cre.size()));
      out += list[i].cre;
    }
  };
  characters(0x20, 0x24, g.party);
  section(0x28, 0x2C, g.inventory, static_cast<long long>(g.inventory.size() / 20));
  characters(0x30, 0x34, g.npcs);
  section(0x38, 0x3C, g.globals, static_cast<long long>(g.globals.size() / 84));
  // The journal's count field lies before its offset field, the reverse of the other sections, so
  // the smaller number is the second argument here.
  section(0x50, 0x4C, g.journal, static_cast<long long>(g.journal.size() / 12));
  section(0x68, 0, g.familiar, 0);
  section(0x6C, 0x70, g.locations, static_cast<long long>(g.locations.size() / 12));
  section(0x78, 0x7C, g.pocket, static_cast<long long>(g.pocket.size() / 12));
  return out;
}

// The length depends on the seed, so creatures made from different seeds differ in size, and an
// offset taken from the wrong one does not happen to fit.
std::string cre_bytes(int seed) { return "CRE V1.0" + testing::sample_bytes(300 + seed, static_cast<unsigned>(seed)); }

// Contents follow from the seed, which lets a test use several saved games that differ from one
// another and still build each of them again for comparison.
Gam saved_game(int seed) {
  Gam g;
  g.party = {npc(seed, cre_bytes(seed + 1)), npc(seed + 1, cre_bytes(seed + 2))};
  g.inventory = testing::sample_bytes(40, static_cast<unsigned>(seed));
  g.npcs = {npc(seed + 2, cre_bytes(seed + 3)), npc(seed + 3, cre_bytes(seed + 4))};
  g.globals = testing::sample_bytes(84 * 3, static_cast<unsigned>(seed + 5));
  g.journal = testing::sample_bytes(24, static_cast<unsigned>(seed + 6));
  g.familiar = testing::sample_bytes(400, static_cast<unsigned>(seed + 7));
  g.locations = testing::sample_bytes(12, static_cast<unsigned>(seed + 8));
  g.pocket = testing::sample_bytes(24, static_cast<unsigned>(seed + 9));
  return g;
}

Gam starting_game() {
  Gam g = saved_game(40);
  g.party.clear();
  g.inventory.clear();
  g.npcs = {npc(50), npc(51), npc(52)};
  return g;
}

// The entries PATCH_GAM ~newnpc~ ~ar0602~ #123 #456 adds.
Npc saved_entry(const std::string& cre) {
  Npc n{std::string(352, '\0'), cre};
  write_short(n.entry, 2, 0xFFFF);
  write_resref(n.entry, 24, "ar0602");
  write_short(n.entry, 32, 123);
  write_short(n.entry, 34, 456);
  return n;
}
// Area and coordinates are the same, but the creature is named in capitals at 12 instead of being
// embedded. The word at 2 is 0 here and 0xFFFF in a saved game, and two runs of bytes are set to
// 0xFF.
Npc starting_entry() {
  Npc n = saved_entry("");
  write_short(n.entry, 2, 0);
  write_resref(n.entry, 12, "NEWNPC");
  for (size_t i = 140; i <= 147; ++i) n.entry[i] = '\xff';
  for (size_t i = 180; i <= 185; ++i) n.entry[i] = '\xff';
  return n;
}

// A saved game with the new character added at the end of its list.
std::string saved_after(Gam g, const std::string& cre) {
  g.npcs.push_back(saved_entry(cre));
  return gam_bytes(g);
}
// The starting game with the new character first; the empty party and
// inventory, which lay where the list starts, now lie after its first entry.
std::string starting_after(Gam g) {
  g.npcs.insert(g.npcs.begin(), starting_entry());
  std::string out = gam_bytes(g);
  // The builder puts both empty sections at 180, the start of the character list. Putting an entry
  // in at 180 moves them to 532, so these two offsets are set by hand.
  write_int(out, 0x20, 0xB4 + 352);
  write_int(out, 0x28, 0xB4 + 352);
  return out;
}

// Returns the lines that begin with prefix, without their newline. Text after the last newline is
// not looked at.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    if (text.compare(at, prefix.size(), prefix) == 0) out.push_back(text.substr(at, end - at));
  return out;
}

// The component of a mod's TP2 that copies a creature and adds it to the
// games, installed with its backup records open and taken off again by
// the uninstaller.
TEST(TppatchResources, PatchGamOnSavedGamesAndTheStartingStateIsUndone) {
  const Gam start = starting_game(), quick = saved_game(1), autosave = saved_game(2), mp = saved_game(3);
  testing::Engine_case e(
      [&](testing::Game_fixture& f) { f.resource("data\\game.bif", "BALDUR.GAM", gam_bytes(start)); });
  const std::string creature = cre_bytes(99);
  e.write("mymod/newnpc.cre", creature);
  e.write("mymod/mymod.tp2", "BACKUP ~mymod/backup~\nAUTHOR ~me~\nBEGIN ~the new character~\n"
                             "COPY ~mymod/newnpc.cre~ ~override~ PATCH_GAM ~newnpc~ ~ar0602~ #123 #456\n");
  // The folders and files differ in case on purpose: each baldur.gam must be found under its own
  // spelling and written back to it. The SAV file and the loose notes.txt are there to show that
  // nothing else under save is touched.
  e.write("save/000000001-Quick-Save/BALDUR.GAM", gam_bytes(quick));
  e.write("save/000000001-Quick-Save/BALDUR.SAV", "SAV V1.0");
  e.write("save/000000002-Auto-Save/baldur.gam", gam_bytes(autosave));
  e.write("save/notes.txt", "not a saved game");
  e.write("mpsave/000000003-Party/Baldur.gam", gam_bytes(mp));
  const std::string game = e.fixture().path();
  // The mod's own folder is left out of these snapshots because the backup is written into it and
  // would differ after the installation.
  const auto before = testing::files_under(game, "mymod");

  testing::Snippet_frame frame;
  {
    testing::Output_capture quiet;
    frame.tp_file = *tp_entry::handle_tp2_filename("mymod/mymod.tp2");
  }
  // Component 0 gets its backup folder before its actions run, so the files they overwrite or
  // create are on record for the uninstaller.
  set_backup_dir("mymod/backup", 0);
  kemlu::testing::Run r;
  {
    testing::Output_capture out;
    r.failure = testing::failure_of(
        [&] { tpaction::process_actions(frame.context(), frame.tp_file.module_list.at(0).mod_parts); });
    r.printed = out.console();
  }
  // The records are closed before the uninstaller has to read them, and the backup folder is reset
  // so that nothing more is recorded for this component.
  close_backup_records();
  backup_state.backup_dir.reset();
  // A run wrapped in failure_of reports success with this text, whereas try_patches leaves failure
  // empty.
  ASSERT_EQ(r.failure, "no failure");
  // Saved games in each folder's listing order (newest name first), then
  // the starting state.
  EXPECT_EQ(lines_starting(r.printed, "Patching"),
            (std::vector<std::string>{"Patching baldur.gam in directory save/000000002-Auto-Save",
                                      "Patching baldur.gam in directory save/000000001-Quick-Save",
                                      "Patching baldur.gam in directory mpsave/000000003-Party",
                                      "Patching starting baldur.gam (for new games)..."}));
  // Starting from the earlier snapshot means that any file not named here must be unchanged, and
  // that no other file may have appeared.
  auto expected = before;
  expected["override/newnpc.cre"] = creature;
  expected["save/000000001-Quick-Save/BALDUR.GAM"] = saved_after(quick, creature);
  expected["save/000000002-Auto-Save/baldur.gam"] = saved_after(autosave, creature);
  expected["mpsave/000000003-Party/Baldur.gam"] = saved_after(mp, creature);
  expected["override/baldur.gam"] = starting_after(start);
  EXPECT_EQ(testing::files_under(game, "mymod"), expected);

  {
    testing::Output_capture quiet;
    EXPECT_TRUE(tpuninstall::uninstall_tp2_component(load::the_game(), frame.tp_file, "MYMOD.TP2", 0, false));
  }
  // Equality with the first snapshot asks for both halves of the undo: the saved games have their
  // old bytes again, and the two files new in override are gone.
  EXPECT_EQ(testing::files_under(game, "mymod"), before);
}

TEST(TppatchResources, PatchGamWithoutSavesAndOnForeignFiles) {
  const Gam start = starting_game();
  Gam v11 = start;
  v11.signature = "GAMEV1.1";
  Gam sav = saved_game(4);
  std::string damaged = gam_bytes(sav);
  // A thousand entries of 352 bytes would need 352000 bytes, far more than the file holds, so the
  // list has to be checked before it is used.
  write_int(damaged, 0x34, 1000);  // a thousand characters
  struct Gam_case {
    const char* what;
    std::string starting;                   // BALDUR.GAM of the game
    std::optional<std::string> save;        // save/000000001-x/baldur.gam
    std::optional<std::string> starting_after;  // override/baldur.gam afterwards
    std::string failure = "";
    std::string printed = "";
  };
  const std::string patching = "Patching starting baldur.gam (for new games)...\n";
  // Saved games come before the starting state. The damaged one therefore ends the patch early,
  // and no baldur.gam may appear in override although the starting state is sound. With the
  // foreign signature the starting state is announced first and then refused.
  const std::vector<Gam_case> cases = {
      {"no save folder: the starting state alone", gam_bytes(start), std::nullopt, starting_after(start), "",
       patching},
      {"GAME V1.1", gam_bytes(v11), std::nullopt, starting_after(v11), "", patching},
      {"another signature", "GAMEV0.9" + gam_bytes(start).substr(8), std::nullopt, std::nullopt,
       "Failure(\"not a valid GAME V1.1 file (wrong sig)\")", patching},
      {"a damaged saved game", gam_bytes(start), damaged, std::nullopt,
       "Failure(\"save/000000001-x/baldur.gam: damaged game state\")",
       "Patching baldur.gam in directory save/000000001-x\nERROR: PATCH_GAM: [save/000000001-x/baldur.gam] is a "
       "damaged game state: its non-party characters lie past its " +
           std::to_string(damaged.size()) + " bytes\n"},
  };
  for (const Gam_case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::Engine_case e([&](testing::Game_fixture& f) { f.resource("data\\game.bif", "BALDUR.GAM", c.starting); });
    if (c.save) e.write("save/000000001-x/baldur.gam", *c.save);
    // The operands are written unquoted and the last as a sum; 400 + 56 is the 456 that the
    // expected entry holds, so the same helper serves both tests.
    const kemlu::testing::Run r = testing::try_patches("PATCH_GAM newnpc ar0602 #123 (400 + 56)", cre_bytes(5));
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(r.buffer, cre_bytes(5));
    // An absent file is expected to read as empty text, which is how the rows without a result are
    // checked.
    EXPECT_EQ(testing::read_file(e.fixture().at("override/baldur.gam")), c.starting_after.value_or(""));
    if (c.save) {
      EXPECT_EQ(testing::read_file(e.fixture().at("save/000000001-x/baldur.gam")), *c.save);
    }
  }
}

}  // namespace
}  // namespace kemlu
