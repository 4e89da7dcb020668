// The comparison emitters. Each emitter's text on tiny pairs, against its
// exact form, and then what the text is for: the byte script installed on
// a fixture game turns the game's resource into the new file (and the
// component's records undo it); the inline D text compiled against the
// game's dialogue gives the new dialogue; the inline patches applied to
// the old text and script source give the new ones (the script compiling
// into the new bytes); every script text parses as actions with the
// installation-script grammar and its inline TRA files with the TRA
// grammar. Then the modes end to end through the kemlu binary: the old
// version taken from the game, the order and options, the patch check,
// and the failures that end the run or only a pair.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

#include "base/diff.h"
#include "base/parsing.h"
#include "base/util.h"
#include "compile/bcs.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "compile/dlg.h"
#include "driver/compare.h"
#include "game/tlk.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/component_backup.h"
#include "support/dlg_fixture.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "support/script_tables.h"
#include "support/test_support.h"
#include "tp/load_files.h"
#include "tp/tp_dump.h"
#include "tp/tp_entry.h"

namespace kemlu::compare {
namespace {

using testing::failure_of;
using testing::Output_capture;
using testing::tlk_text;
namespace fs = std::filesystem;

// The path of the built program comes in as a macro of the build. The fixture Modes puts it first
// in the argument list of each run; the tests above it call the emitters directly.
const std::string kemlu = KEMLU_BINARY;

// The actions of an emitted script, read as an action library.
Tp_Action_list actions_of(const std::string& script) {
  // The capture lives until the return value has been made, so whatever the parser prints stays
  // out of the test's own output.
  const Output_capture quiet;
  return tp_entry::parse_tpa_file(parse_source::text("emitted.tpa", script));
}

// The kinds of a list of actions, one word each.
std::vector<std::string> kinds(const Tp_Action_list& actions) {
  std::vector<std::string> k;
  for (const auto& a : actions) k.emplace_back(a->kind_name());
  return k;
}

// The contents of the inline file an action list opens with.
std::string inlined(const Tp_Action_list& actions, const std::string& name) {
  // The checks here are EXPECT followed by a plain if, since the ASSERT macros need a function
  // returning void. The guard keeps actions[0] from being read on an empty list; the caller then
  // gets "" and the test is already marked as failed.
  EXPECT_FALSE(actions.empty());
  if (actions.empty()) return "";
  const auto* f = actions[0]->get_if<Tp_Action::INLINED_FILE>();
  EXPECT_NE(f, nullptr);
  if (!f) return "";
  // A wrong name is reported but the contents are still returned, so the caller's comparison of
  // the text shows its own result too.
  EXPECT_EQ(f->file, name);
  return f->contents;
}

// Reads TRA text into pairs of number and string with the TRA rule of the D grammar. Callers index
// the result by position, so they rely on the entries coming back in the order of the text.
std::vector<std::pair<int, tlk_string>> parse_tra(const std::string& text) {
  const Output_capture quiet;
  return parsing::parse_file(true, parse_source::text("x.tra", text), "tra", d_grammar::tra_file);
}

// A transition that ends the dialogue; the D emitter prints it as IF ~~ THEN EXIT.
dlg::trans to_exit() { return dlg::make_trans_of_next(testing::exit_); }

// Eight bytes of signature and version plus 24 sample bytes, 32 in all. Equal seeds must give
// equal bytes: the fixtures archive item(1) and the tests call item(1) again for what the game
// should hold.
std::string item(unsigned seed) { return "ITM V1  " + testing::sample_bytes(24, seed); }

const std::string old_baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    SetGlobal(\"a\",\"GLOBAL\",1)\nEND\n\n";
// Differs from old_baf in one changed line and one added line, so the patch has both a replacement
// and an insertion to carry.
const std::string new_baf =
    "IF\n  True()\nTHEN\n  RESPONSE #100\n    SetGlobal(\"a\",\"GLOBAL\",2)\n    DestroySelf()\nEND\n\n";

// A small game: ITEM.ITM and FOO.DLG archived, a text and the script
// tables in override; OLD.BCS (compiled from old_baf) is added to
// override once the game is loaded.
class Compare : public ::testing::Test {
 protected:
  // The order counts. The files must be built before the game is loaded, and bcs_of needs the
  // loaded game, so OLD.BCS can be written only at the end. The listings are then forgotten, so
  // that a folder listing taken earlier does not hide the new file from lookups.
  Compare() {
    fixture.dialog = {tlk_text("zero"), tlk_text("Hello"), tlk_text("Bye"), tlk_text("Again")};
    testing::add_script_tables(fixture);
    fixture.resource("data\\a.bif", "ITEM.ITM", item(1));
    fixture.resource("data\\a.bif", "FOO.DLG", old_dlg());
    fixture.file("override/notes.txt", old_text);
    fixture.build();
    loaded.emplace(fixture);
    old_bcs = bcs_of(old_baf);
    new_bcs = bcs_of(new_baf);
    fixture.file("override/OLD.BCS", old_bcs);
    platform::forget_listings();
  }
  ~Compare() override {
    // The dialogue compiler's state and the table of inline files are global and outlive the
    // fixture object. Without putting them back, a dialogue compiled or a file inlined by one test
    // would still be there for the next test of the same process.
    dc::state = saved;
    inlined_files.table = saved_inlined;
  }

  // Valid only once the constructor has filled loaded; nothing here checks for an empty optional.
  game& g() { return loaded->get(); }

  // Compiles script source in memory: the text is parsed under the made-up name x.baf and saved
  // through an output that fills bytes. The tests use it both for the fixture's scripts and to
  // compile a patched source again.
  std::string bcs_of(const std::string& baf) {
    const Output_capture quiet;
    std::string bytes;
    bcs::save_bcs(g(), script_output::to_buffer(bytes), load_files::handle_script_buffer("x.baf", baf));
    return bytes;
  }
  // One state, saying string 1 (Hello). Its single state is what makes the emitter replace state 0
  // and append the rest.
  static std::string old_dlg() { return testing::dlg_bytes("FOO", {testing::said(1, {to_exit()})}); }
  // State 0 now says string 2 (Bye), and state 1 is new, with string 3 (Again) and a trigger. The
  // trigger ends in CR LF here while the expected D text shows a bare LF, so the round trip also
  // covers the line ends.
  static std::string new_dlg() {
    return testing::dlg_bytes("FOO", {testing::said(2, {to_exit()}), testing::said(3, {to_exit()}, "True()\r\n")});
  }

  // Used in the constructor's body, which is fine because member initialisers run before it.
  const std::string old_text = "one\ntwo\nthree\n";
  // Changes the second line and appends a fourth, so a patch must both replace and add.
  const std::string new_text = "one\n2\nthree\nfour\n";
  std::string old_bcs, new_bcs;
  // Both copies of global state are taken by member initialisers, before the constructor's body
  // loads a game or compiles anything. Taking them later would save state the fixture had already
  // changed.
  dc::State saved = dc::state;
  std::unordered_map<std::string, std::string> saved_inlined = inlined_files.table;
  // Declared before loaded, so it is destroyed after it: the game in use goes away while the files
  // under it still exist.
  testing::Game_fixture fixture;
  // Optional because a game can be put in use only after fixture.build(), which happens in the
  // constructor's body.
  std::optional<testing::Game_in_use> loaded;
  testing::Temp_dir dir;
};

// ---------------------------------------------------------------------------
// Bytes.

struct Byte_case {
  // The field patches holds just the lines expected after the two opening ones.
  std::string old, now, patches;
};
// In the longer case INSERT_BYTES 0x3 0x2 gives 01 02 03 00 00, then offsets 1, 2 and 4 are
// written and offset 3 is already zero. The literal is split after \x01 because a hex escape takes
// every hex digit that follows, so "\x01A" would be the single byte 0x1a. The last case has equal
// sizes, hence no size line and no insert or delete; it also shows that 127 gets its character in
// the comment.
const Byte_case byte_cases[] = {
    // Equal: nothing but the two opening lines.
    {"ABC", "ABC", ""},
    // Two bytes longer: the appended zero needs no write; A has its
    // character, 32 and 128 do not.
    {std::string("\x01\x02\x03", 3), std::string("\x01" "A \x00\x80", 5),
     "\t//[item.itm] is 3 bytes while [new/item.itm] is 5 bytes\n\tINSERT_BYTES 0x3 0x2\n"
     "\tWRITE_BYTE 0x1 65 // 0x41 == A\n\tWRITE_BYTE 0x2 32 // 0x20\n\tWRITE_BYTE 0x4 128 // 0x80\n"},
    // Shorter: the end is cut, then the bytes that differ are written.
    {"abcdef", "abX", "\t//[item.itm] is 6 bytes while [new/item.itm] is 3 bytes\n\tDELETE_BYTES 0x3 0x3\n"
                      "\tWRITE_BYTE 0x2 88 // 0x58 == X\n"},
    {"\x7f~", "~\x7f", "\tWRITE_BYTE 0x0 126 // 0x7e == ~\n\tWRITE_BYTE 0x1 127 // 0x7f == \x7f\n"},
};

TEST(Bytes, ScriptLinesForEqualLongerAndShorterFiles) {
  for (const Byte_case& c : byte_cases) {
    SCOPED_TRACE(c.patches);
    const Version old{"item.itm", c.old};
    const Version now{"new/item.itm", c.now};
    // With true the old version comes from the game and is copied to override; with false, below,
    // it is a file copied to the new file's name. The patch lines must match in full here.
    EXPECT_EQ(byte_script(old, now, true),
              "COPY_EXISTING ~item.itm~ ~override~\n// patches to turn [item.itm] into [new/item.itm]\n" + c.patches);
    // 41 is the length of the expected literal: 31 characters for the COPY line with its line end,
    // 10 for the start of the comment.
    EXPECT_EQ(byte_script(old, now, false).substr(0, 41), "COPY ~item.itm~ ~new/item.itm~\n// patches");
    // The patch lines belong to the copy, so every case parses as one action, also the one without
    // patches.
    EXPECT_EQ(actions_of(byte_script(old, now, true)).size(), 1u);
  }
}

TEST_F(Compare, ByteScriptsInstalledTurnTheOldVersionIntoTheNew) {
  // The relative names in the emitted scripts, such as override and old.bin, resolve against the
  // current folder, so that must be the game's.
  const testing::Current_dir here(fixture.path());
  // Equal, four bytes longer, cut to nine bytes, and the same size with other contents: between
  // them they need no patch, an insertion, a deletion and plain writes.
  for (const std::string& now : {item(1), item(1) + "tail", item(1).substr(0, 9), item(2)}) {
    SCOPED_TRACE(now.size());
    const auto before = testing::files_under(fixture.path());
    // With no from file the old version is looked up in the game by the last part of the new
    // file's path, so ../new/item.itm finds item.itm.
    const Version old = old_version(g(), std::nullopt, "../new/item.itm");
    EXPECT_EQ(old.name, "item.itm");
    EXPECT_EQ(old.bytes, item(1));
    const std::string script = byte_script(old, Version{"../new/item.itm", now}, true);
    {
      // The backup must exist before the actions run, since uninstall() works from what was
      // recorded meanwhile.
      testing::Component_backup backup(fixture.root() + "/backup", 0);
      {
        const Output_capture quiet;
        testing::run_actions(script);
      }
      // The expected listing is the earlier one plus a single file. This holds for equal contents
      // too: the copy still places the item in override although it has nothing to patch.
      auto after = before;
      after["override/item.itm"] = now;
      EXPECT_EQ(testing::files_under(fixture.path()), after);
      backup.uninstall();
    }
    // Shows that the undo left nothing behind, which also lets the next round start from the same
    // game.
    EXPECT_EQ(testing::files_under(fixture.path()), before);
  }
  // From a file of the disk: the copy writes the new file.
  fixture.file("old.bin", "abcdef");
  // From 6 to 8 bytes: two bytes are inserted at offset 6, then offset 2 becomes X and offsets 6
  // and 7 become g and h.
  const std::string script = byte_script(Version{"old.bin", "abcdef"}, Version{"out.bin", "abXdefgh"}, false);
  {
    const Output_capture quiet;
    testing::run_actions(script);
  }
  EXPECT_EQ(testing::read_file(fixture.at("out.bin")), "abXdefgh");
}

// ---------------------------------------------------------------------------
// Dialogues.

TEST_F(Compare, DialogueScriptCompilesIntoTheNewDialogue) {
  const Version old = old_version(g(), std::nullopt, "sub/foo.dlg");
  EXPECT_EQ(old.name, "foo.dlg");
  const std::string script = dlg_script(g(), old, Version{"sub/foo.dlg", new_dlg()});
  // State 0 exists in the old dialogue and so goes into REPLACE; state 1 is beyond its end and
  // goes into APPEND. The texts in the comments come from the fixture's string table.
  EXPECT_EQ(script,
            "<<<<<<<< .../foo.dlg\n"
            "REPLACE ~FOO~\n\n"
            "\nIF ~~ THEN BEGIN 0 // from:\n  SAY #2 /* ~Bye~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nEND\nAPPEND ~FOO~\n\n"
            "\nIF ~True()\n~ THEN BEGIN 1 // from:\n  SAY #3 /* ~Again~ */\n  IF ~~ THEN EXIT\nEND\n"
            "\nEND\n"
            ">>>>>>>>\nCOMPILE ~.../foo.dlg~\n");
  const Tp_Action_list actions = actions_of(script);
  EXPECT_EQ(kinds(actions), (std::vector<std::string>{"INLINED_FILE", "COMPILE"}));
  EXPECT_EQ(tp_dump::dump(*actions[1]), "(COMPILE false [\".../foo.dlg\"] [] [])");

  // What COMPILE does with it: the D text compiled against the game.
  inlined_files.add(".../foo.dlg", inlined(actions, ".../foo.dlg"));
  fs::create_directory(dir.path() / "out");
  {
    const Output_capture quiet;
    // Reading the D text only changes the compiler's global state; the dialogue reaches the disk
    // with the next call, so the two must stay in this order.
    load_files::handle_d_filename(".../foo.dlg");
    load_files::emit_dlg_files(g(), dir.str() + "/out");
  }
  const Output_capture quiet;
  // The dialogues are compared as loaded structures and not byte by byte, so a different layout of
  // the same contents would still pass.
  EXPECT_EQ(dlg::load_dlg("FOO", dir.read("out/FOO.dlg")), dlg::load_dlg("FOO", new_dlg()));
}

// ---------------------------------------------------------------------------
// Texts and scripts.

TEST_F(Compare, TextPatchAppliedGivesTheNewText) {
  const Version old = old_version(g(), std::nullopt, "mine/notes.txt");
  const std::string script = patch_script(old, Version{"mine/notes.txt", new_text}, true, false);
  const std::string head = "<<<<<<<< .../mine/notes.txt.patch\n";
  const std::string tail =
      ">>>>>>>>\n// TP2 patch to turn notes.txt into mine/notes.txt.\tFor example using:\n"
      "COPY_EXISTING ~notes.txt~ ~override~\n\tAPPLY_BCS_PATCH ~.../mine/notes.txt.patch~\n";
  ASSERT_EQ(script.substr(0, head.size()), head);
  // Must hold before the subtraction below: the sizes are unsigned, and a script shorter than head
  // and tail together would wrap round to a huge length.
  ASSERT_GE(script.size(), head.size() + tail.size());
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  // What is left between the known head and tail is the bare patch, the same text the parser must
  // later return as the inline file's contents.
  const std::string patch = script.substr(head.size(), script.size() - head.size() - tail.size());
  EXPECT_EQ(patch, diff::get_patch(old_text, new_text, 20));

  const Tp_Action_list actions = actions_of(script);
  EXPECT_EQ(kinds(actions), (std::vector<std::string>{"INLINED_FILE", "COPY"}));
  EXPECT_EQ(inlined(actions, ".../mine/notes.txt.patch"), patch);
  EXPECT_NE(tp_dump::dump(*actions[1]).find("(APPLY_BCS_PATCH \".../mine/notes.txt.patch\" none)"), std::string::npos)
      << tp_dump::dump(*actions[1]);
  const Output_capture quiet;
  // Applies the patch taken from the script to the old text, which checks what it does and not
  // just how it is written.
  const diff::patch_outcome r = diff::do_patch(old_text, patch, false);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(r.text, new_text);

  // Given a from file, the copy is from it to the new one.
  EXPECT_NE(patch_script(Version{"a.txt", old_text}, Version{"b.txt", new_text}, false, false)
                .find("For example using:\nCOPY ~a.txt~ ~b.txt~\n\tAPPLY_BCS_PATCH ~.../b.txt.patch~\n"),
            std::string::npos);
  // Equal texts give an empty patch.
  EXPECT_EQ(patch_script(Version{"a.txt", old_text}, Version{"b.txt", old_text}, false, false).substr(0, 34),
            "<<<<<<<< .../b.txt.patch\n>>>>>>>>\n");
}

TEST_F(Compare, ScriptPatchAppliedToTheSourceCompilesIntoTheNewScript) {
  const Version old = old_version(g(), std::nullopt, "new/old.bcs");
  const Version old_source{old.name, script_source(g(), old)};
  const Version new_source{"new/old.bcs", script_source(g(), Version{"new/old.bcs", new_bcs})};
  EXPECT_EQ(old_source.bytes, old_baf);
  EXPECT_EQ(new_source.bytes, new_baf);
  const std::string script = patch_script(old_source, new_source, true, true);
  const std::string tail =
      ">>>>>>>>\n// TP2 patch to turn old.bcs into new/old.bcs.\tFor example using:\n"
      "COPY_EXISTING ~old.bcs~ ~override~\n\tDECOMPILE_BCS_TO_BAF\n\tAPPLY_BCS_PATCH ~.../new/old.bcs.patch~\n"
      "\tCOMPILE_BAF_TO_BCS\n";
  EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
  const Tp_Action_list actions = actions_of(script);
  EXPECT_EQ(kinds(actions), (std::vector<std::string>{"INLINED_FILE", "COPY"}));

  // What the three patches do: the patched source compiles into the new
  // script's bytes.
  const std::string patch = inlined(actions, ".../new/old.bcs.patch");
  // Declared outside the block so that the result outlives the capture of the output.
  diff::patch_outcome r;
  {
    const Output_capture quiet;
    r = diff::do_patch(old_source.bytes, patch, false);
  }
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(bcs_of(r.text), new_bcs);

  // A script of the scripts folder is copied from there.
  EXPECT_NE(patch_script(old_source, Version{"x/old.bs", new_baf}, true, true)
                .find("For example using:\nCOPY ~scripts/old.bcs~ ~scripts~\n\tDECOMPILE_BCS_TO_BAF\n"),
            std::string::npos);
  // The scripts folder comes in only when the old version is taken from the game. With a from file
  // the copy uses the two names as they are given, even for a .BS file.
  EXPECT_NE(patch_script(old_source, Version{"x/old.BS", new_baf}, false, true)
                .find("For example using:\nCOPY ~old.bcs~ ~x/old.BS~\n\tDECOMPILE_BCS_TO_BAF\n"),
            std::string::npos);
}

TEST(Patches, CheckReportsAppliedAndFailedHunks) {
  const std::string base = "one\ntwo\nthree\n";
  const std::string changed = "one\n2\nthree\n";
  // One replaced line in three gives a single hunk, hence the count of 1 in the messages below.
  const std::string patch = diff::get_patch(base, changed, 20);
  struct Case {
    const char* what;
    std::string text;
    bool changed;
    // Counts the hunks found to be applied already, not those applied now: the row that really
    // patches its text expects 0.
    int applied;
    // An empty string is found in any output, so the first row makes no demand on what is printed.
    std::string printed;
  } const cases[] = {
      {"applies", base, true, 0, ""},
      {"applied already", changed, false, 1, "WARNING: 1 chunks in patch file p.patch already applied.\n"},
      {"applied already, with CR LF and no last line end", "one\r\n2\r\nthree", false, 1,
       "WARNING: 1 chunks in patch file p.patch already applied.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Output_capture out;
    const Patched r = apply_patch(Version{"x.txt", c.text}, Version{"p.patch", patch});
    EXPECT_EQ(r.changed, c.changed);
    EXPECT_EQ(r.applied, c.applied);
    // The text is compared only where a change is expected; for the other rows the flag and the
    // count are what is checked.
    if (c.changed) {
      EXPECT_EQ(r.text, changed);
    }
    const std::string console = out.console();
    EXPECT_NE(console.find(c.printed), std::string::npos) << console;
  }
  Output_capture out;
  // A text the hunk does not fit ends in a failure instead of a result, and the console line with
  // the count of bad chunks is printed as well.
  EXPECT_EQ(failure_of([&] { apply_patch(Version{"x.txt", "other\ntext\n"}, Version{"p.patch", patch}); }),
            "Failure(\"Cannot Apply Patch\")");
  EXPECT_NE(out.console().find("ERROR: Cannot apply patch p.patch (1 bad chunks).\n"), std::string::npos)
      << out.console();
}

// ---------------------------------------------------------------------------
// String tables.

TEST(Tables, TlkScriptSetsTheEntriesThatDiffer) {
  // Entry 0 is equal, 1 differs in text, 2 in sound, 3 loses its sound, 4 differs only in the
  // letter case of the sound, and 5 exists only in this table. Only 1, 2 and 3 are to be emitted,
  // so sounds are compared without regard to case and the extra tail is passed over.
  const tlk_table from = {tlk_text("same"), tlk_text("old"), tlk_text("sound", "snd"), tlk_text("quiet", "SND"),
                          tlk_text("case", "abc"), tlk_text("tail")};
  const tlk_table to = {tlk_text("same"), tlk_text("a ~new~ text"), tlk_text("sound", "SND2"), tlk_text("quiet"),
                        tlk_text("case", "ABC")};
  // Each number is 1000000 plus the entry's index. The text with tildes is put in double quotes,
  // since a tilde would end a string delimited by tildes.
  const std::string tra =
      "<<<<<<<< .../tlkcmp.tra\n"
      "@1000001 = \"a ~new~ text\"\n"
      "@1000002 = ~sound~ [SND2]\n"
      "@1000003 = ~quiet~\n"
      ">>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n";
  const std::string by_index = tra + "\tSTRING_SET 1 @1000001\n\tSTRING_SET 2 @1000002\n\tSTRING_SET 3 @1000003\n";
  // With the last argument true, an entry is named by its old text instead of its index; the TRA
  // part stays the same.
  const std::string by_text =
      tra + "\tSTRING_SET ~old~ @1000001\n\tSTRING_SET ~sound~ @1000002\n\tSTRING_SET ~quiet~ @1000003\n";
  EXPECT_EQ(tlk_script(from, to, std::nullopt, std::nullopt, false), by_index);
  EXPECT_EQ(tlk_script(from, to, std::nullopt, std::nullopt, true), by_text);

  // Read back: the inline TRA file holds the new entries, and each
  // STRING_SET names the entry and its translation.
  for (const auto& [script, first] : {std::pair{by_index, std::string("1")}, std::pair{by_text, std::string("old")}}) {
    SCOPED_TRACE(first);
    const Tp_Action_list actions = actions_of(script);
    EXPECT_EQ(kinds(actions), (std::vector<std::string>{"INLINED_FILE", "LOAD_TRA", "STRING_SET", "STRING_SET",
                                                        "STRING_SET"}));
    const auto entries = parse_tra(inlined(actions, ".../tlkcmp.tra"));
    // An ASSERT, because the loop below indexes three entries.
    ASSERT_EQ(entries.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
      // The differing entries are 1 to 3, so position k in the TRA file belongs to entry k + 1:
      // for k = 0 that is entry 1 under number 1000001.
      const tlk_entry& e = to[k + 1];
      EXPECT_EQ(entries[k].first, static_cast<int>(k) + 1000001);
      // A TRA line with one text and one sound fills both pairs of the expected string.
      EXPECT_EQ(entries[k].second, tlk_string::local_string(lse{e.text, e.sound, e.text, e.sound}));
      // The first two actions are INLINED_FILE and LOAD_TRA, so the STRING_SET for position k is
      // action k + 2.
      const auto& set = actions[k + 2]->as<Tp_Action::STRING_SET>();
      ASSERT_EQ(set.changes.size(), 1u);
      EXPECT_EQ(set.changes[0].second, tlk_string::trans_ref(static_cast<int>(k) + 1000001));
    }
    EXPECT_EQ(actions[2]->as<Tp_Action::STRING_SET>().changes[0].first, first);
  }

  // A range; its ends must lie inside both tables.
  EXPECT_EQ(tlk_script(from, to, 2, 2, false),
            "<<<<<<<< .../tlkcmp.tra\n@1000002 = ~sound~ [SND2]\n>>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n"
            "\tSTRING_SET 2 @1000002\n");
  // Without an upper end the range runs on to the end of the shorter table. It holds just entry 4,
  // whose sounds differ only in case, so the TRA file is empty.
  EXPECT_EQ(tlk_script(from, to, 4, std::nullopt, false),
            "<<<<<<<< .../tlkcmp.tra\n>>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n");
  // A lower end above the upper one is an empty range, not an error.
  EXPECT_EQ(tlk_script(from, to, 3, 2, false), "<<<<<<<< .../tlkcmp.tra\n>>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n");
  // The first pair starts below zero. In the second, 5 is a valid index in from, which has six
  // entries, but not in to, which has five.
  for (const auto& [lo, hi] : {std::pair{-1, 2}, std::pair{0, 5}}) {
    SCOPED_TRACE(hi);
    EXPECT_EQ(failure_of([&] { tlk_script(from, to, lo, hi, false); }), "Invalid_argument(\"index out of bounds\")");
  }
}

// ---------------------------------------------------------------------------
// Translations.

TEST(Translations, MissingEntriesAreListedAsTraLines) {
  testing::Temp_dir dir;
  // The numbers are out of order and 3 occurs twice. The listing is expected sorted by number,
  // with both entries for 3 kept and the later one first.
  const std::string a =
      dir.write("a.tra", "@3 = ~three~\n@1 = ~one~ [SND]\n@2 = ~two~\n@5 = \"a ~tilde~\"\n@3 = ~again~");
  const std::string b = dir.write("b.tra", "@2 = ~deux~\n");
  // Has every number of a.tra and also 6, which must not be reported: only entries of the first
  // file that the second lacks are listed.
  const std::string c = dir.write("c.tra", "@1 = ~un~ @2 = ~deux~ @3 = ~trois~ @5 = ~cinq~ @6 = ~six~");
  // An empty game is enough here, since all the strings compared are written out in the TRA files.
  game none;
  Output_capture out;
  const std::string listed = tra_compare(none, a, b);
  EXPECT_EQ(listed, "\n// Strings in [" + a + "] that are not in [" + b +
                        "]:\n@1       = ~one~\n@3       = ~again~\n@3       = ~three~\n@5       = \"a ~tilde~\"\n\n\n");
  // The headings are comments to the TRA grammar, so the listing can be read back as a TRA file
  // with just the four missing entries.
  EXPECT_EQ(parse_tra(listed).size(), 4u);
  EXPECT_EQ(tra_compare(none, a, c), "\n// All Strings in [" + a + "] are also in [" + c + "]\n");
  EXPECT_EQ(out.console(), "[" + a + "] parsed (5 translation strings)\n[" + b + "] parsed (1 translation strings)\n[" +
                               a + "] parsed (5 translation strings)\n[" + c + "] parsed (5 translation strings)\n");

  // A file that cannot be read or parsed ends only its pair.
  const std::string bad = dir.write("bad.tra", "@1 = ~unterminated");
  // A second file that does not exist, a second file that does not parse, and a first file that
  // does not parse.
  for (const auto& [x, y] : {std::pair{a, dir.str() + "/none.tra"}, std::pair{a, bad}, std::pair{bad, a}}) {
    SCOPED_TRACE(x + " " + y);
    Output_capture cap;
    const std::string text = tra_compare(none, x, y);
    // The returned text names the second file of the pair in all three rounds, while the console
    // line checked below names both.
    const std::string head = "\nThe ENTIRE FILE [" + y + "] is missing:\n\t";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Cuts off the heading and the final line end. What remains is the reason, which must appear
    // word for word in the console message too.
    const std::string why = text.substr(head.size(), text.size() - head.size() - 1);
    EXPECT_NE(cap.console().find("Skipping [" + x + "] and [" + y + "] : " + why + "\n"), std::string::npos)
        << cap.console();
  }
}

// ---------------------------------------------------------------------------
// The modes, end to end.

class Modes : public ::testing::Test {
 protected:
  // Only builds the game's files; no game is loaded in the test process, because the program
  // started by run() does that itself.
  Modes() {
    fixture.dialog = {tlk_text("zero"), tlk_text("Hello")};
    fixture.resource("data\\a.bif", "ITEM.ITM", item(1));
    fixture.resource("data\\a.bif", "FOO.DLG", testing::dlg_bytes("FOO", {testing::said(1, {to_exit()})}));
    fixture.file("override/notes.txt", "one\ntwo\n");
    testing::add_script_tables(fixture);
    fixture.build();
  }
  // Puts the program, the game's path and the option against waiting at exit before the test's own
  // arguments. The program runs in dir, so the relative names in the tests are those of files
  // written there.
  testing::Program_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {kemlu, "--game", fixture.path(), "--no-exit-pause"});
    return testing::run_program(testing::Program_run{args, "", dir.str(), {{"TERM", "xterm"}}, ""});
  }
  void write_tlk(const std::string& rel, const tlk_table& t) {
    const Output_capture quiet;
    tlk::save_tlk_file(dir.str() + "/" + rel, t);
  }
  testing::Game_fixture fixture;
  testing::Temp_dir dir;
};

TEST_F(Modes, ComparisonsPrintToTheOutputDestinationInTheirOrder) {
  // One byte more than the 32 of the archived item, so the script inserts one byte at 0x20 and
  // writes Z (90) there.
  dir.write("sub/item.itm", item(1) + "Z");
  dir.write("sub/foo.dlg", testing::dlg_bytes("FOO", {testing::said(0, {to_exit()})}));
  write_tlk("a.tlk", {tlk_text("a"), tlk_text("b"), tlk_text("c")});
  // Entries 1 and 2 both differ from a.tlk, but --max 1 stops before the second, and only @1000001
  // is expected.
  write_tlk("b.tlk", {tlk_text("a"), tlk_text("B"), tlk_text("C"), tlk_text("d")});
  dir.write("x/one.tra", "@1 = ~one~\n@2 = ~two~\n");
  dir.write("y/one.tra", "@1 = ~un~\n");
  // The options are given in the reverse of the order in which the results are expected, which
  // shows that the program's own order decides and not the command line's.
  auto r = run({"--tcmp-from", "x", "--tcmp-to", "y", "--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--max", "1",
                "--dcmp-to", "sub/foo.dlg", "--cmp-to", "sub/item.itm", "--out", "all.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The warning about the sizes goes to the console; the exact comparison of all.txt below would
  // fail if it landed there.
  EXPECT_NE(r.out.find("WARNING: a.tlk has 3 entries, b.tlk has 4 entries\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("all.txt"),
            "COPY_EXISTING ~item.itm~ ~override~\n// patches to turn [item.itm] into [sub/item.itm]\n"
            "\t//[item.itm] is 32 bytes while [sub/item.itm] is 33 bytes\n\tINSERT_BYTES 0x20 0x1\n"
            "\tWRITE_BYTE 0x20 90 // 0x5a == Z\n"
            "<<<<<<<< .../foo.dlg\nREPLACE ~FOO~\n\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY #0 /* ~zero~ */\n"
            "  IF ~~ THEN EXIT\nEND\n"
            "\nEND\nAPPEND ~FOO~\n\n\nEND\n>>>>>>>>\nCOMPILE ~.../foo.dlg~\n"
            "<<<<<<<< .../tlkcmp.tra\n@1000001 = ~B~\n>>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n"
            "\tSTRING_SET 1 @1000001\n"
            "\n// Strings in [x/one.tra] that are not in [y/one.tra]:\n@2       = ~two~\n\n\n");
}

TEST_F(Modes, TextAndScriptPatches) {
  dir.write("mine/notes.txt", "one\n2\n");
  // Without --out the patch is printed to the console among other output, so it is searched for
  // and not compared as a whole.
  auto r = run({"--textcmp-to", "mine/notes.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("<<<<<<<< .../mine/notes.txt.patch\n" + diff::get_patch("one\ntwo\n", "one\n2\n", 20) +
                       ">>>>>>>>\n// TP2 patch to turn notes.txt into mine/notes.txt.\tFor example using:\n"
                       "COPY_EXISTING ~notes.txt~ ~override~\n\tAPPLY_BCS_PATCH ~.../mine/notes.txt.patch~\n"),
            std::string::npos)
      << r.out;

  // Two scripts compiled by the program itself, then compared.
  dir.write("a.baf", old_baf);
  dir.write("b.baf", new_baf);
  // Leaves a.bcs and b.bcs in the working folder. The status is an ASSERT because the next run has
  // nothing to compare without them.
  r = run({"a.baf", "b.baf"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run({"--bcmp-from", "a.bcs", "--bcmp-to", "b.bcs", "--out", "p.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(dir.read("p.txt"), "<<<<<<<< .../b.bcs.patch\n" + diff::get_patch(old_baf, new_baf, 20) +
                                   ">>>>>>>>\n// TP2 patch to turn a.bcs into b.bcs.\tFor example using:\n"
                                   "COPY ~a.bcs~ ~b.bcs~\n\tDECOMPILE_BCS_TO_BAF\n\tAPPLY_BCS_PATCH ~.../b.bcs.patch~\n"
                                   "\tCOMPILE_BAF_TO_BCS\n");
  // A file that is no compiled script ends the run before any patch.
  r = run({"--bcmp-from", "a.bcs", "--bcmp-to", "b.baf", "--out", "q.txt"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("FATAL ERROR: Parsing.Parse_error"), std::string::npos) << r.out;
  EXPECT_EQ(dir.read("q.txt"), "");
}

TEST_F(Modes, FailuresOfTheComparisons) {
  // An old version the game does not have ends the run after the lookup
  // lines; so does a from file that is missing.
  dir.write("sub/none.itm", "x");
  auto r = run({"--cmp-to", "sub/none.itm"});
  EXPECT_NE(r.out.find("\nERROR locating resource for 'cmp-from'\nResource [none.itm] not found in KEY file:\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("FATAL ERROR: Failure(\"resource [none.itm] not found for 'cmp-from'\")"), std::string::npos)
      << r.out;

  // A TRA folder: a file only in the first folder is reported and the walk
  // goes on; a from path that does not exist ends the run.
  dir.write("x/a.tra", "@1 = ~a~\n");
  dir.write("x/b.tra", "@1 = ~b~\n");
  dir.write("x/c.tra", "@1 = ~c~\n");
  dir.write("y/a.tra", "@1 = ~a~\n");
  // An empty TRA file is a valid one without entries, so the strings of x/c.tra are listed one by
  // one and the file is not called missing.
  dir.write("y/c.tra", "");
  r = run({"--tcmp-from", "x", "--tcmp-to", "y"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("\n// All Strings in [x/a.tra] are also in [y/a.tra]\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nThe ENTIRE FILE [y/b.tra] is missing:\n\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Skipping [x/b.tra] and [y/b.tra] : "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n// Strings in [x/c.tra] that are not in [y/c.tra]:\n@1       = ~c~\n"), std::string::npos)
      << r.out;
  // The --string request would print String #1 if the run went on, so its absence shows that the
  // run ended at the missing folder.
  r = run({"--tcmp-from", "nowhere", "--tcmp-to", "y", "--string", "1"});
  EXPECT_NE(r.out.find("FATAL ERROR: Sys_error(\"nowhere: No such file or directory\")"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("String #1"), std::string::npos) << r.out;

  // A string-table range outside the tables.
  write_tlk("a.tlk", {tlk_text("a")});
  // The tables hold one entry each, so an upper end of 3 lies outside both.
  r = run({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "a.tlk", "--min", "0", "--max", "3"});
  EXPECT_NE(r.out.find("FATAL ERROR: Invalid_argument(\"index out of bounds\")"), std::string::npos) << r.out;
}

TEST_F(Modes, PatchCheckWritesTheNewFileOnlyWhenItChanges) {
  const std::string base = "one\ntwo\nthree\n";
  const std::string changed = "one\n2\nthree\n";
  dir.write("x.baf", base);
  dir.write("p.patch", diff::get_patch(base, changed, 20));
  auto r = run({"--bcmp-orig", "./x.baf", "--bcmp-patch", "./p.patch"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Saving new file to ./x.baf.new\n"), std::string::npos) << r.out;
  // The result goes into a new file named after the original with .new added; the original itself
  // must stay as it was.
  EXPECT_EQ(dir.read("x.baf.new"), changed);
  EXPECT_EQ(dir.read("x.baf"), base);

  // This text already has the change, so the same patch finds its one hunk applied, and no .new
  // file may appear.
  dir.write("y.baf", changed);
  r = run({"--bcmp-orig", "./y.baf", "--bcmp-patch", "./p.patch"});
  EXPECT_NE(r.out.find("WARNING: 1 chunks in patch file ./p.patch already applied.\n"
                       "File ./y.baf unchanged by patch ./p.patch.\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir.path() / "y.baf.new"));

  // A failed hunk ends the check, not the run.
  dir.write("z.baf", "something\nelse\n");
  // Here --string serves the opposite purpose from the missing folder above: its line must be
  // printed, as proof that the run goes on after the failed check.
  r = run({"--bcmp-orig", "./z.baf", "--bcmp-patch", "./p.patch", "--string", "1"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ERROR: Cannot apply patch ./p.patch (1 bad chunks).\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed to patch file [./z.baf] with patch [./p.patch] : Failure(\"Cannot Apply Patch\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("String #1 is ~Hello~\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir.path() / "z.baf.new"));
}

}  // namespace
}  // namespace kemlu::compare
