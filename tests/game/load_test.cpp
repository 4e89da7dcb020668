// Loading the game and looking resources up in it, on synthetic game
// folders built by the fixture builder: the loading order and the game
// record, the search list, the CD folders, script-style detection, every
// source of load_resource in order with its errors, archives opened once
// (CD folders, the cache, CBF conversion), new strings, the archive
// search, the effect readers and the empty game.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "game/biff.h"
#include "game/key.h"
#include "game/load.h"
#include "base/parsing.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "base/util.h"
#include "game/xor.h"

namespace kemlu {
namespace {

using testing::Current_dir;
using testing::Game_fixture;
using testing::Game_in_use;
using testing::Output_capture;
using testing::read_file;
namespace fs = std::filesystem;

using testing::failure_of;

// Every test starts from the start-up settings and leaves them so.
class Load : public ::testing::Test {
 protected:
  // The settings, the string-table state and the folder listings outlive a single test, so all of
  // them are reset here as well as in the destructor. A listing kept from an earlier test could
  // hide files that this one has just written.
  Load() {
    testing::reset_util_flags();
    load::state = load::State{};
    tlk::state = tlk::State{};
    platform::forget_listings();
  }
  // Runs after the members of a derived fixture are gone, so a game still in use there is released
  // before the state is cleared.
  ~Load() override {
    load::state = load::State{};
    tlk::state = tlk::State{};
    platform::forget_listings();
    testing::reset_util_flags();
  }
};

// The position of each text in the output, in order; -1 for a missing one.
void expect_in_order(const std::string& out, const std::vector<std::string>& texts) {
  // Each search starts where the previous match ended, so matches cannot overlap and a text given
  // twice must occur twice. The ASSERT leaves this helper only; the calling test goes on after a
  // failure.
  size_t from = 0;
  for (const std::string& t : texts) {
    size_t at = out.find(t, from);
    ASSERT_NE(at, std::string::npos) << "missing, or out of order: [" << t << "] in\n" << out;
    from = at + t.size();
  }
}

TEST_F(Load, TheStandardGameLoadsInOrderIntoOneRecord) {
  Game_fixture f;
  f.fill_standard().build();
  load::state.game_paths = {f.path()};
  // Both folders are added before loading, because the record takes its search paths from the
  // state when it is built.
  load::add_override_path(f.root() + "/extra");
  load::add_ids_path(f.root() + "/ids");
  Output_capture out(true);
  game g = load::load_game();
  const std::string p = f.path();
  // chitin.key, dialog.tlk, the CD folders, dialogf.tlk, then the padding.
  expect_in_order(out.log(), {"[" + p + "/chitin.key] 2 BIFFs", "[" + p + "/dialog.tlk] 10 string entries\n",
                              "Possible HD/CD Path: [" + f.root() + "/hd0]\n",
                              "Possible HD/CD Path: [" + f.root() + "/cd1]\n",
                              "Possible HD/CD Path: [" + f.root() + "/cd2]\n",
                              "[" + p + "/dialogf.tlk] 7 string entries\n",
                              "*** " + p + "/dialogf.tlk has 3 too few entries, padding.\n"});
  // The index and CD folder lines are in the log alone. The padding notice goes to the console as
  // well, and it is the whole of the console output.
  EXPECT_EQ(out.console(), "*** " + p + "/dialogf.tlk has 3 too few entries, padding.\n");

  EXPECT_EQ(g.game_path, p);
  EXPECT_EQ(g.key.biffs.size(), 2u);
  // The INI folders come in reverse of the order in which the log reports them (hd0, cd1, cd2),
  // followed by the game's own CD1 to CD6.
  std::vector<std::string> cds = {f.root() + "/cd2", f.root() + "/cd1", f.root() + "/hd0"};
  for (int n = 1; n <= 6; ++n) cds.push_back(p + "/CD" + std::to_string(n));
  EXPECT_EQ(g.cd_paths, cds);
  EXPECT_EQ(g.override_paths, (std::vector<std::string>{f.root() + "/extra", p + "/override"}));
  // The IDS search list is the added IDS folders followed by the whole override list, so an IDS
  // file can also come from an override folder.
  EXPECT_EQ(g.ids_paths, (std::vector<std::string>{f.root() + "/ids", f.root() + "/extra", p + "/override"}));
  // Loading reads the index but opens no archive; an archive enters this map when a lookup first
  // needs it.
  EXPECT_TRUE(g.loaded_biffs.empty());
  EXPECT_EQ(g.dialog_path, p + "/dialog.tlk");
  EXPECT_EQ(g.dialogf_path, p + "/dialogf.tlk");
  ASSERT_EQ(g.dialog.size(), 10u);
  ASSERT_TRUE(g.dialogf);
  // The female table had 7 entries against 10 male ones, so entries 7, 8 and 9 are filled in.
  // Entry 6 is the last one of its own.
  ASSERT_EQ(g.dialogf->size(), 10u);
  EXPECT_EQ((*g.dialogf)[6].text, "female 6");
  for (size_t i = 7; i < 10; ++i) EXPECT_EQ((*g.dialogf)[i], g.dialog[i]) << i;  // copies of the male entries
  // Padding marks the table that grew as modified and leaves the other flag alone.
  EXPECT_FALSE(g.dialog_modified);
  EXPECT_TRUE(g.dialogf_modified);
  EXPECT_FALSE(g.key_modified);
  EXPECT_TRUE(g.strset_undo.empty());
  EXPECT_EQ(g.script_style, script_style::BG2);
  // The flag follows the detected script style: set for BG2 and cleared for the others.
  EXPECT_TRUE(tlk::state.bg2_flags);
  EXPECT_EQ(g.dialog_search.find_all("male 3"), std::vector<int>{3});
  EXPECT_EQ(g.dialog_search.size(), 10u);
}

TEST_F(Load, AShorterMaleTableIsPaddedFromTheFemaleOne) {
  Game_fixture f;
  f.dialog = {testing::tlk_text("a")};
  // One male entry against two female ones, so male entry 1 has to be copied from "fb".
  f.dialogf = tlk_table{testing::tlk_text("fa"), testing::tlk_text("fb")};
  f.build();
  load::state.game_paths = {f.path()};
  Output_capture out;
  game g = load::load_game();
  EXPECT_NE(out.console().find("*** " + f.path() + "/dialog.tlk has 1 too few entries, padding.\n"),
            std::string::npos);
  EXPECT_EQ(g.dialog.size(), 2u);
  EXPECT_EQ(g.dialog[1].text, "fb");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_FALSE(g.dialogf_modified);
  // The text index is built after the padding, otherwise the copied entry could not be found.
  EXPECT_EQ(g.dialog_search.find_all("fb"), std::vector<int>{1});
}

TEST_F(Load, TheFirstFolderOfTheSearchListWithAnIndexIsTheGame) {
  Game_fixture f;
  f.build();
  fs::rename(f.at("chitin.key"), f.at("CHITIN.KEY"));  // found by the pattern whatever its case
  fs::create_directories(f.root() + "/empty");
  // The first folder exists but has no index file, so the search moves on to the second.
  load::state.game_paths = {f.root() + "/empty", f.path()};
  Output_capture out;
  game g = load::load_game();
  EXPECT_EQ(g.game_path, f.path());
  EXPECT_EQ(g.dialog_path, f.path() + "/dialog.tlk");
  // With no female table the path is a marker text and the optional table stays empty; that is not
  // an error.
  EXPECT_EQ(g.dialogf_path, "(none)");
  EXPECT_FALSE(g.dialogf);
  EXPECT_EQ(g.script_style, script_style::BG1);
  EXPECT_FALSE(tlk::state.bg2_flags);

  // The folder given last is searched first, without its trailing separators.
  load::state.game_paths = {f.root() + "/empty"};
  // The C++ literal stands for four characters, slash, backslash, slash, slash, so both kinds of
  // separator must be stripped from the end.
  load::add_game_path(f.path() + "/\\//");
  EXPECT_EQ(load::state.game_paths, (std::vector<std::string>{f.path(), f.root() + "/empty"}));
  EXPECT_EQ(load::load_game().game_path, f.path());
}

TEST_F(Load, MissingAndBrokenGameFilesEndTheLoading) {
  Game_fixture f;
  f.build();
  const std::string none = f.root() + "/nowhere";
  {
    // One folder does not exist and the other exists without an index. Both count as "not found
    // here", and the message lists them in search order.
    load::state.game_paths = {none, f.root()};
    Output_capture out;
    EXPECT_EQ(failure_of([] { load::load_game(); }),
              "Failure(\"Unable to find CHITIN.KEY: run me in an Infinity Engine game directory\")");
    EXPECT_EQ(out.console(), "\nERROR: Unable to find CHITIN.KEY in:\n\t" + none + "\n\t" + f.root() + "\n");
  }
  load::state.game_paths = {f.path()};
  {
    // An explicit table path is used as given, with no fallback to the dialog.tlk that the game
    // folder does have.
    load::set_dialog_tlk_path(f.root() + "/other.tlk");
    Output_capture out(true);
    EXPECT_EQ(failure_of([] { load::load_game(); }), "Failure(\"Unable to find DIALOG.TLK\")");
    EXPECT_EQ(out.console(), "\nERROR: Unable to find DIALOG.TLK in:\n\t" + f.root() +
                                 "/other.tlk\n\nPlease run this program in your Infinity Engine game directory.\n");
    // The explicit path must be cleared, or the next block would fail on it instead of on the
    // deleted file.
    load::state.dialog_tlk_path.reset();
  }
  {
    fs::remove(f.at("dialog.tlk"));
    // The file was deleted behind the back of the cached listing, so the listing has to be dropped
    // for the loader to notice.
    platform::forget_listings();
    Output_capture out(true);
    EXPECT_EQ(failure_of([] { load::load_game(); }), "Failure(\"Unable to find DIALOG.TLK\")");
    // When nothing matches, the lookup returns the folder joined with the search pattern itself,
    // which is why the message shows the anchors ^ and $.
    EXPECT_NE(out.console().find("\t" + f.path() + "/^dialog.tlk$\n"), std::string::npos);
  }
  // Building again puts dialog.tlk back, so that the next failure comes from the female table.
  f.build();
  {
    // A female table that is there must be good.
    f.file("dialogf.tlk", "TLK V9  " + std::string(20, '\0'));
    Output_capture out;
    EXPECT_EQ(failure_of([] { load::load_game(); }), "Failure(\"not a valid TLK file (wrong sig)\")");
  }
  {
    // The broken dialogf.tlk is still in the folder, but the index is read first, so its error is
    // the one reported.
    f.file("chitin.key", "KEY V2  " + std::string(30, '\0'));
    Output_capture out;
    EXPECT_EQ(failure_of([] { load::load_game(); }), "Failure(\"not a valid KEY file (wrong sig)\")");
  }
}

TEST_F(Load, ExplicitStringTablesReplaceTheGameOnes) {
  Game_fixture f;
  // The game's own tables differ from the explicit ones, so reading a game table by mistake would
  // show in the texts below.
  f.dialogf = tlk_table{testing::tlk_text("f")};
  f.build();
  const std::string male = f.root() + "/m.tlk", female = f.root() + "/f.tlk";
  tlk::save_tlk(male, {testing::tlk_text("m0"), testing::tlk_text("m1")}, std::fopen(male.c_str(), "wb"));
  tlk::save_tlk(female, {testing::tlk_text("f0"), testing::tlk_text("f1")}, std::fopen(female.c_str(), "wb"));
  load::state.game_paths = {f.path()};
  // Each table has its own setting. Both replacements hold two entries, so no padding takes place
  // here.
  load::set_dialog_tlk_path(male);
  load::set_dialogf_tlk_path(female);
  Output_capture out;
  game g = load::load_game();
  EXPECT_EQ(g.dialog_path, male);
  EXPECT_EQ(g.dialogf_path, female);
  EXPECT_EQ(g.dialog[1].text, "m1");
  EXPECT_EQ((*g.dialogf)[1].text, "f1");
}

TEST_F(Load, TheScriptStyleComesFromTheFirstProbeTheIndexLists) {
  // The first three cases also list a probe of lower rank, which fixes the order: SUBRACE.IDS,
  // BONES.IDS, CLOWNRAN.IDS, FLYTHR01.MVE, and BG1 when none is listed.
  struct Case {
    std::vector<std::string> files;
    script_style style;
  } cases[] = {
      {{"SUBRACE.IDS", "BONES.IDS", "FLYTHR01.MVE"}, script_style::IWD2},
      {{"BONES.IDS", "CLOWNRAN.IDS"}, script_style::PST},
      {{"CLOWNRAN.IDS", "FLYTHR01.MVE"}, script_style::IWD1},
      {{"FLYTHR01.MVE"}, script_style::BG2},
      {{"OTHER.IDS"}, script_style::BG1},
  };
  for (const Case& c : cases) {
    Game_fixture f;
    for (const std::string& file : c.files) f.resource("data\\x.bif", file, "probe");
    f.build();
    load::state.game_paths = {f.path()};
    // The flag starts as the opposite of the expected value, so the check below shows that loading
    // really sets it for BG2 and clears it for the other styles.
    tlk::state.bg2_flags = c.style != script_style::BG2;
    Output_capture out;
    EXPECT_EQ(load::load_game().script_style, c.style) << c.files[0];
    EXPECT_EQ(tlk::state.bg2_flags, c.style == script_style::BG2) << c.files[0];
  }
  EXPECT_EQ(script_style_name(script_style::IWD2), "IWD2");
  EXPECT_EQ(script_style_name(script_style::NO_STYLE), "NONE (ERROR!!!)");
}

TEST_F(Load, CdFoldersComeFromTheIniLinesNewestFirst) {
  // The text after the last '=' is split at ';' and each piece is put in front of the earlier
  // ones, so "a;b" gives b, a. Empty pieces at either end are dropped but one in the middle is
  // kept, as in "a;;b". A carriage return is cut off, while a trailing backslash stays.
  struct Case {
    const char* ini;
    std::vector<std::string> found;
  } cases[] = {
      {"CD1:=a;b\n", {"b", "a"}},
      {"HD0:=c:\\games\\bg2\\\r\nCD2:=d\r\n", {"d", "c:\\games\\bg2\\"}},
      {";a;\n", {}},
      {"CD1=;a;\n", {"a"}},
      {"CD1=a;;b\n", {"b", "", "a"}},
      {"CD1:=x=y\n", {"y"}},                 // after the last '=' of the line
      {"  CD1:=x\nXD1=y\ncd1=z\nCD=w\n", {}},  // not at a line start, or no number
      {"[Alias]\nCD3:=\n", {}},
  };
  for (const Case& c : cases) {
    testing::Temp_dir d;
    // The INI extension is matched whatever its case, and the text file next to it must be ignored
    // even though its line has the right form.
    d.write("game/Baldur.INI", c.ini);
    d.write("game/readme.txt", "CD1:=not an ini\n");
    platform::forget_listings();
    const std::string game = d.str() + "/game";
    // The six numbered folders of the game always follow the INI ones, whether or not they exist
    // on disk.
    std::vector<std::string> want = c.found;
    for (int n = 1; n <= 6; ++n) want.push_back(game + "/CD" + std::to_string(n));
    EXPECT_EQ(load::find_cd_paths(game), want) << c.ini;
  }
  // Several INI files add up; a folder that cannot be listed has CD1 to CD6.
  testing::Temp_dir d;
  d.write("g/a.ini", "CD1:=one\n");
  d.write("g/b.ini", "CD1:=two\n");
  platform::forget_listings();
  // The folders of the later file come in front, just as later lines do within one file.
  EXPECT_EQ(load::find_cd_paths(d.str() + "/g")[0], "two");
  EXPECT_EQ(load::find_cd_paths(d.str() + "/g")[1], "one");
  const std::string gone = d.str() + "/gone";
  EXPECT_EQ(load::find_cd_paths(gone),
            (std::vector<std::string>{gone + "/CD1", gone + "/CD2", gone + "/CD3", gone + "/CD4", gone + "/CD5",
                                      gone + "/CD6"}));
}

TEST_F(Load, FindFileInPathMatchesNamesWithoutRegardToCase) {
  testing::Temp_dir d;
  d.write("Dialog.TLK", "");
  // A near miss for the pattern below: its '.' may stand for the x, but the end anchor then rules
  // out the rest of the name.
  d.write("dialogx.tlk", "");
  platform::forget_listings();
  EXPECT_EQ(load::find_file_in_path(d.str(), "^dialog.tlk$"), d.str() + "/Dialog.TLK");
  // No match is not an error: the result is the folder plus the name as given, and the caller
  // finds out when it opens the file.
  EXPECT_EQ(load::find_file_in_path(d.str(), "^DIALOGF.TLK$"), d.str() + "/^DIALOGF.TLK$");
  EXPECT_EQ(load::find_file_in_path(d.str(), "data/x.bif"), d.str() + "/data/x.bif");
  EXPECT_EQ(load::find_file_in_path(d.str() + "/none", "x"), d.str() + "/none/x");
  EXPECT_EQ(load::find_file_in_path(d.str(), "\\("), d.str() + "/\\(");  // no valid pattern
}

// The standard game as the current one, with the current folder at the
// fixture's root (for the current-folder and "./" cases).
class Lookup : public Load {
 protected:
  Lookup() {
    f.fill_standard();
    // Paths are relative to the game folder, so "../" puts a file under the fixture's root. The
    // contents name their folder, so the bytes of a lookup tell which copy was read.
    f.file("../extra/SHARED.ITM", "SHARED.ITM in extra");
    f.file("../extra/STATES.IDS", "STATES.IDS in extra");
    f.file("../ids/STATES.IDS", "STATES.IDS in ids");
    f.file("../extra/EXTRA.IDS", "EXTRA.IDS in extra");
    // The same name in two folders tests their rank: the added folder must win over the game's own
    // override folder.
    f.file("override/EXTRA.IDS", "EXTRA.IDS in override");
    f.file("../HERE.ITM", "HERE.ITM in the current folder");
    f.file("../SWORD.ITM", "SWORD.ITM in the current folder");
    // Present but without a single byte, for the existence check that wants contents.
    f.file("override/EMPTY.ITM", "");
    f.build();
  }
  // Loads the fixture's game and returns its record. The search folders must be added before the
  // record is built. The reference is good until in_use is reset or replaced.
  game& loaded(bool extra_folders) {
    if (extra_folders) {
      load::add_override_path(f.root() + "/extra");
      load::add_ids_path(f.root() + "/ids");
    }
    in_use.emplace(f);
    return in_use->get();
  }
  // The order of these members matters: cwd is constructed from f, and destruction runs backwards,
  // so in_use and cwd end before the fixture they depend on.
  Game_fixture f;
  Current_dir cwd{f.root()};
  std::optional<Game_in_use> in_use;
};

TEST_F(Lookup, EachSourceInItsOrder) {
  struct Case {
    std::string name;
    std::string ext;
    bool use_override;
    bool extra_folders;
    std::string bytes;
    std::string path;
  };
  const std::string p = f.path(), r = f.root();
  const std::string plain = p + "/DATA/PLAIN.BIF", packed = p + "/DATA/PACKED.BIF";
  // An item of 0x72 header bytes, 8 of signature and 106 of zeros, followed by a tag that tells
  // the copies apart.
  auto itm = [](const std::string& tag) { return "ITM V1  " + std::string(0x72 - 8, '\0') + tag; };
  // The order shown here is IDS folders (for IDS files), added override folders, the game's
  // override, the archives, then the current folder. Without use_override the folders are skipped
  // and the archive copy is read. SWORD in the archive beats the current folder's copy, while a
  // name with a folder part goes straight to that file. Returned paths keep the spelling of the
  // request, as in "shared.itm".
  const Case cases[] = {
      {"SHARED", "ITM", true, false, itm("shared in override"), p + "/override/SHARED.ITM"},
      {"shared", "itm", true, true, "SHARED.ITM in extra", r + "/extra/shared.itm"},
      {"SHARED", "ITM", false, true, itm("shared in archive"), plain},
      {"SWORD", "ITM", true, false, itm("sword in archive"), plain},
      {"FAR", "ITM", true, false, itm("far in compressed archive"), packed},
      {"AREA01", "TIS", true, false, f.resource_bytes("AREA01.TIS"), plain},
      {"LOWER", "ITM", true, false, itm("lower-case file"), p + "/override/LOWER.ITM"},
      {"STATES", "IDS", true, true, "STATES.IDS in ids", r + "/ids/STATES.IDS"},
      {"STATES", "IDS", true, false, "IDS V1.0\n0 OVERRIDE\n", p + "/override/STATES.IDS"},
      {"EXTRA", "IDS", true, true, "EXTRA.IDS in extra", r + "/extra/EXTRA.IDS"},
      {"EXTRA", "IDS", true, false, "EXTRA.IDS in override", p + "/override/EXTRA.IDS"},
      {"STATES", "IDS", false, true, "IDS V1.0\n0 ARCHIVE\n", plain},
      {"ENC", "2DA", true, false, Game_fixture::standard_2da, p + "/override/ENC.2DA"},
      {"HERE", "ITM", true, false, "HERE.ITM in the current folder", "HERE.ITM"},
      {"./SWORD", "ITM", true, false, "SWORD.ITM in the current folder", "./SWORD.ITM"},
      {r + "/extra/SHARED", "ITM", true, false, "SHARED.ITM in extra", r + "/extra/SHARED.ITM"},
  };
  // Added folders reach the record only at loading, so the cases run in two passes, each on a new
  // record and a cleared state.
  for (bool extra : {false, true}) {
    in_use.reset();
    load::state = load::State{};
    game& g = loaded(extra);
    for (const Case& c : cases) {
      if (c.extra_folders != extra) continue;
      Output_capture out(true);
      load::loaded_resource res = load::load_resource("test", g, c.use_override, c.name, c.ext);
      EXPECT_EQ(res.bytes, c.bytes) << c.name << "." << c.ext;
      EXPECT_EQ(res.path, c.path) << c.name << "." << c.ext;
      EXPECT_EQ(out.console(), "") << c.name << "." << c.ext;
    }
    // Each archive was opened once, whatever was read from it.
    EXPECT_EQ(g.loaded_biffs.size(), extra ? 1u : 2u);
  }
}

TEST_F(Lookup, MissingResourcesFailUnlessAllowed) {
  game& g = loaded(false);
  const std::string lines = "\nERROR locating resource for 'test'\nResource [NOPE.ITM] not found in KEY file:\n\t[" +
                            f.path() + "/chitin.key]\n";
  {
    Output_capture out;
    EXPECT_EQ(failure_of([&] { load::load_resource("test", g, true, "NOPE", "ITM"); }),
              "Failure(\"resource [NOPE.ITM] not found for 'test'\")");
    EXPECT_EQ(out.console(), lines);
  }
  {
    Output_capture out;
    // Quiet suppresses the printed report, not the failure: the exception is the same as before.
    load::state.quiet_lookup = true;
    EXPECT_EQ(failure_of([&] { load::load_resource("test", g, true, "NOPE", "ITM"); }),
              "Failure(\"resource [NOPE.ITM] not found for 'test'\")");
    EXPECT_FALSE(load::state.quiet_lookup);  // every lookup clears it
    EXPECT_EQ(out.console(), "");
    // ... for that one lookup only.
    EXPECT_ANY_THROW(load::load_resource("test", g, true, "NOPE", "ITM"));
    // The capture covers both lookups of this block, so finding the report exactly once shows that
    // the quiet one added nothing.
    EXPECT_EQ(out.console(), lines);
  }
  // Allowed to be missing: empty bytes, even when the current folder has it.
  load::state.allowed_missing = {"nope.itm", "Here.Itm"};
  Output_capture out;
  load::loaded_resource res = load::load_resource("test", g, true, "NOPE", "ITM");
  EXPECT_EQ(res.bytes, "");
  EXPECT_EQ(res.path, "(resource not found)");
  res = load::load_resource("test", g, true, "HERE", "ITM");
  EXPECT_EQ(res.bytes, "");
  EXPECT_EQ(res.path, "(resource not found)");
  // A name with a folder part is read from there and nowhere else.
  EXPECT_EQ(failure_of([&] { load::load_resource("test", g, true, "./NOPE", "ITM"); }),
            "Sys_error(\"./NOPE.ITM: No such file or directory\")");
  // The two allowed misses above printed nothing, so the direct read's error is all the console
  // holds.
  EXPECT_EQ(out.console(), "ERROR: error loading [./NOPE.ITM]\n");
}

TEST_F(Lookup, ABrokenArchiveFailsTheLookupAndIsTriedAgainLater) {
  game& g = loaded(false);
  const std::string bif = f.at("data/packed.bif");
  const std::string good = f.root() + "/packed.good";
  // The archive is moved away after the index was loaded, so FAR.ITM is still listed but its
  // archive cannot be opened.
  fs::rename(bif, good);
  platform::forget_listings();
  {
    Output_capture out(true);
    EXPECT_EQ(failure_of([&] { load::load_resource("test", g, true, "FAR", "ITM"); }),
              "Failure(\"resource [FAR.ITM] not found for 'test'\")");
    // The archive error comes first, then the ordinary report of a missing resource; the lookup
    // turns the first into the second.
    expect_in_order(out.console(), {"ERROR: BIFF [", "\nERROR locating resource for 'test'\n"});
    // A failed opening must leave no entry behind, or the later lookup would reuse it instead of
    // trying the disk again. The map key is the index name with forward slashes.
    EXPECT_EQ(g.loaded_biffs.count("DATA/PACKED.BIF"), 0u);
  }
  fs::rename(good, bif);
  platform::forget_listings();
  Output_capture out;
  EXPECT_EQ(load::load_resource("test", g, true, "FAR", "ITM").path, f.path() + "/DATA/PACKED.BIF");
}

TEST_F(Lookup, FileExistsInGameWantsBytesAndPrintsNothing) {
  game& g = loaded(false);
  // A lookup of an allowed name succeeds with empty bytes, so the existence test has to look at
  // the bytes and not just at the lack of an exception.
  load::state.allowed_missing = {"NOPE.ITM"};
  Output_capture out(true);
  EXPECT_TRUE(load::file_exists_in_game(g, "sword.itm"));
  EXPECT_TRUE(load::file_exists_in_game(g, "LOWER.ITM"));
  EXPECT_TRUE(load::file_exists_in_game(g, "SCRIPT.BCS"));
  EXPECT_FALSE(load::file_exists_in_game(g, "EMPTY.ITM"));
  EXPECT_FALSE(load::file_exists_in_game(g, "NOPE.ITM"));
  // A name without an extension gives false and does not throw.
  EXPECT_FALSE(load::file_exists_in_game(g, "NOPE"));
  EXPECT_EQ(out.console(), "");
  // The check must leave the caller's settings as they were: the allowed list is unchanged and the
  // quiet flag is off.
  EXPECT_EQ(load::state.allowed_missing, std::vector<std::string>{"NOPE.ITM"});
  EXPECT_FALSE(load::state.quiet_lookup);
}

TEST_F(Lookup, CopyResourceStreamsFromTheArchive) {
  game& g = loaded(false);
  const std::string out_path = f.root() + "/copy.out";
  // The first two come from the plain archive and the script from the compressed one, so both ways
  // of streaming are covered.
  for (const char* file : {"SWORD.ITM", "AREA01.TIS", "SCRIPT.BCS"}) {
    auto [name, ext] = split(file);
    std::FILE* ch = std::fopen(out_path.c_str(), "wb");
    Output_capture out(true);
    std::string from = load::copy_resource(g, name, ext, ch);
    // The caller owns the stream and must close it before the file is read back, as buffered bytes
    // may not be on disk yet.
    std::fclose(ch);
    EXPECT_EQ(read_file(out_path), f.resource_bytes(file)) << file;
    EXPECT_EQ(from, f.path() + (ext == "BCS" ? "/DATA/PACKED.BIF" : "/DATA/PLAIN.BIF"));
  }
  // This function reports a miss as Not_found, unlike load_resource with its Failure text.
  EXPECT_EQ(failure_of([&] { load::copy_resource(g, "NOPE", "ITM", stdout); }), "Not_found");
}

TEST(Xor, TheEncryptedTableDecryptsToItsText) {
  std::string text;
  // As 7 shares no factor with 256, the first 256 steps produce every byte value once; i = 37
  // gives 259, which wraps to 3. The remaining 44 bytes go beyond one full round.
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 7);
  const std::string enc = testing::encrypt_text(text);
  // The encrypted form is two marker bytes longer than its text.
  ASSERT_EQ(enc.size(), text.size() + 2);
  EXPECT_TRUE(xor_crypt::is_encrypted(enc));
  EXPECT_EQ(xor_crypt::decrypt(enc), text);
  // The marker alone does not count as encrypted; at least one byte must follow it.
  EXPECT_FALSE(xor_crypt::is_encrypted("\xff\xff"));
  // The hex escape ends before the x, which is no hex digit, so these are the three bytes FF, FE
  // and 'x'. The second one breaks the marker.
  EXPECT_FALSE(xor_crypt::is_encrypted("\xff\xfex"));
  EXPECT_FALSE(xor_crypt::is_encrypted("2DA V1.0"));
}

TEST_F(Load, OnlyIdsAnd2daTextsAreDecrypted) {
  Game_fixture f;
  f.file("override/A.2DA", testing::encrypt_text("plain 2da"));
  f.file("override/B.IDS", testing::encrypt_text("plain ids"));
  // The same encrypted form under another extension must come back byte for byte.
  f.file("override/C.TXT", testing::encrypt_text("not decrypted"));
  // Just the marker with nothing behind it, so the bytes are returned unchanged although the
  // extension qualifies.
  f.file("override/D.2DA", "\xff\xff");
  f.build();
  Game_in_use in(f);
  Output_capture out;
  EXPECT_EQ(load::load_resource("t", in.get(), true, "A", "2da").bytes, "plain 2da");
  EXPECT_EQ(load::load_resource("t", in.get(), true, "B", "IDS").bytes, "plain ids");
  EXPECT_EQ(load::load_resource("t", in.get(), true, "C", "TXT").bytes, testing::encrypt_text("not decrypted"));
  EXPECT_EQ(load::load_resource("t", in.get(), true, "D", "2DA").bytes, "\xff\xff");
}

TEST_F(Load, ArchivesAreFoundInCdFoldersTheCacheOrAsCbfFiles) {
  Game_fixture f;
  f.resource("data\\cd.bif", "ONCD.ITM", "on the cd");
  f.resource("data\\cbf.bif", "INCBF.ITM", "in the cbf");
  f.resource("data\\cached.bif", "CACHED.ITM", "in the cache");
  f.file("cd.ini", "CD1:=" + f.root() + "/cd1\n");
  f.build();
  // A rename does not create folders, so the target's parent is made first.
  auto move = [&](const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::rename(from, to);
  };
  // The CD folder's copy wins over the game folder's (a different archive there).
  move(f.at("data/cd.bif"), f.root() + "/cd1/data/cd.bif");
  f.file("data/cd.bif", "BIFFV1  broken");
  // Only a CBF form, in the CD folder.
  const std::string plain = read_file(f.at("data/cbf.bif"));
  fs::remove(f.at("data/cbf.bif"));
  // The index still names cbf.bif; the lookup has to try the same name with the other extension.
  f.file("../cd1/data/cbf.cbf", testing::cbf_bytes(plain, "cbf.bif"));
  fs::create_directories(f.at("cache/data"));
  // Already in the cache.
  move(f.at("data/cached.bif"), f.at("cache/data/cached.bif"));
  platform::forget_listings();

  Game_in_use use(f);
  game& g = use.get();
  Output_capture out(true);
  EXPECT_EQ(load::load_resource("t", g, true, "ONCD", "ITM").bytes, "on the cd");
  EXPECT_EQ(load::load_resource("t", g, true, "CACHED", "ITM").bytes, "in the cache");
  EXPECT_EQ(load::load_resource("t", g, true, "INCBF", "ITM").bytes, "in the cbf");
  // The key is the index name in upper case with forward slashes. The path keeps that spelling
  // although the file on disk is in lower case.
  EXPECT_EQ(g.loaded_biffs.at("DATA/CD.BIF").path, f.root() + "/cd1/DATA/CD.BIF");
  const std::string target = f.path() + "/cache/DATA/CBF.BIF";
  EXPECT_EQ(g.loaded_biffs.at("DATA/CBF.BIF").path, target);
  // Only the archive converted here is recorded. The one that was already in the cache is not
  // added to the list.
  EXPECT_EQ(load::state.cbf_cache_files, std::vector<std::string>{target});
  EXPECT_NE(out.console().find("[" + f.root() + "/cd1/DATA/CBF.cbf] decompressed bif file " +
                               std::to_string(plain.size()) + " bytes\n"),
            std::string::npos);
  EXPECT_NE(out.log().find("BIFF may be in hard-drive CD-path [" + f.root() + "/cd1/DATA/CD.BIF]\n"),
            std::string::npos);
  // Opened once: a second request hands back the same archive.
  biff::Archive* first = &load::load_bif_in_game(g, "DATA/CBF.BIF");
  EXPECT_EQ(&load::load_bif_in_game(g, "DATA/CBF.BIF"), first);
  EXPECT_EQ(load::state.cbf_cache_files.size(), 1u);
}

TEST_F(Load, AppendedStringsTakeTheNextIndicesInBothTables) {
  Game_fixture f;
  f.fill_standard().build();
  Game_in_use use(f);
  game& g = use.get();
  {
    std::vector<lse> none;
    Output_capture out;
    // An empty queue still prints the summary and marks the table as modified, which was not so
    // after loading.
    load::append_strings(g, none);
    EXPECT_EQ(out.console(), "0 characters, 0 entries added to DIALOG.TLK\n");
    EXPECT_TRUE(g.dialog_modified);
  }
  // The fields are male text, male sound, female text and female sound. The second entry repeats a
  // text the table already has, and the third has a sound but no text.
  std::vector<lse> queue = {lse{"new one", "S1", "neue", ""}, lse{"male 3", "", "female 3", ""}, lse{"", "SND", "", ""}};
  Output_capture out;
  load::append_strings(g, queue);
  // Only the male texts are counted: 7 for "new one", 6 for "male 3" and 0 for the empty one make
  // 13.
  EXPECT_EQ(out.console(), "13 characters, 3 entries added to DIALOG.TLK\n");
  // The strings are taken out of the caller's queue, so a second call would not add them twice.
  EXPECT_TRUE(queue.empty());
  // Ten entries plus three. Both tables must stay the same length, since one index serves both.
  ASSERT_EQ(g.dialog.size(), 13u);
  ASSERT_EQ(g.dialogf->size(), 13u);
  EXPECT_EQ(g.dialog[10].text, "new one");
  EXPECT_EQ(g.dialog[10].flags, 7);  // the standard game is BG2
  EXPECT_EQ((*g.dialogf)[10].text, "neue");
  // A sound without a text gives 2, against 7 for the entry that has both.
  EXPECT_EQ(g.dialog[12].flags, 2);
  EXPECT_TRUE(g.dialogf_modified);
  // The index was rebuilt: the newest of two equal texts is found first.
  EXPECT_EQ(g.dialog_search.find_all("male 3"), (std::vector<int>{11, 3}));
  EXPECT_EQ(tlk::find_string_fast(lse{"new one", "S1", "neue", ""}, g.dialog, g.female(), g.dialog_search), 10);
  // Entries 3 and 11 share the male text, and the search returns the newer one.
  EXPECT_EQ(tlk::find_string_fast(lse{"male 3", "", "female 3", ""}, g.dialog, g.female(), g.dialog_search), 11);
}

TEST_F(Load, SearchBiffContentsPrintsEveryMatchingResource) {
  Game_fixture f;
  f.fill_standard();
  // Offset 8 of each item: a string reference.
  f.resource("data\\plain.bif", "NAMED.ITM", "ITM V1  " + str_of_int(9) + " find me");
  // Here the four bytes at offset 8 are the characters "ab f", which read as a number lie far
  // beyond the table.
  f.resource("data\\plain.bif", "SHORT.ITM", "ITM V1  ab find me");
  f.build();
  Game_in_use use(f);
  game& g = use.get();
  std::vector<std::string> lines;
  auto print = [&](const std::string& s) { lines.push_back(s); };
  Output_capture out(true);
  // Extension and texts are matched without regard to case, and one matching text is enough:
  // SHARED.ITM fits the first, the other two fit the second.
  load::search_biff_contents(g, print, {"itm"}, {"SHARED IN", "FIND me"});
  // The order of the matches is not part of the test, so they are sorted. Names are padded on the
  // left to 12 characters, which puts SHARED.ITM last.
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"   NAMED.ITM in [DATA\\PLAIN.BIF] matches\n",
                                             "   SHORT.ITM in [DATA\\PLAIN.BIF] matches\n",
                                             "  SHARED.ITM in [DATA\\PLAIN.BIF] matches\n"}));
  lines.clear();
  // With an offset set, each match also shows the string its number refers to: 9 gives the text
  // and sound of entry 9. A number outside the table is printed as invalid and does not stop the
  // search.
  load::state.biff_name_offset = 8;
  load::search_biff_contents(g, print, {"ITM"}, {"find me"});
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"   NAMED.ITM in [DATA\\PLAIN.BIF] matches [~male 9~ [SND9]]\n",
                                             "   SHORT.ITM in [DATA\\PLAIN.BIF] matches [<Invalid Strref " + std::to_string(int_of_str("ab f")) + ">]\n"}));
  lines.clear();
  // The offset stays in force until it is cleared, and it would otherwise add names to the next
  // search too.
  load::state.biff_name_offset.reset();
  // This form takes a test on the bytes in place of texts. Both types are read, but only contents
  // that begin with "DLG" pass.
  load::search_biff_contents_fun(g, print, {"BCS", "DLG"}, [](const std::string& b) { return b.rfind("DLG", 0) == 0; });
  EXPECT_EQ(lines, std::vector<std::string>{"  PACKED.DLG in [DATA\\PACKED.BIF] matches\n"});
  // Matches go to the print callback alone; nothing reaches the console.
  EXPECT_EQ(out.console(), "");
  // An unknown extension is an error, both printed and thrown, not an empty result.
  EXPECT_EQ(failure_of([&] { load::search_biff_contents(g, print, {"XYZ"}, {"x"}); }), "Not_found");
  EXPECT_EQ(out.console(), "ERROR: unknown resource extension [XYZ]\n");
}

TEST(Effects, EffAndItemFilesGiveTheirEffects) {
  // Eight signature bytes and eight zeros put the numbers at offsets 16, 20, 24, 28 and 32. The 0
  // at offset 24 is not among the values returned, so -5 and 7 follow 139 and 2 directly.
  std::string eff = "EFF V2.0" + std::string(8, '\0') + str_of_int(139) + str_of_int(2) + str_of_int(0) +
                    str_of_int(-5) + str_of_int(7);
  EXPECT_EQ(load::eff_of_eff(eff), (std::vector<load::effect>{{139, 2, -5, 7, 0, 0}}));
  EXPECT_EQ(failure_of([] { load::eff_of_eff("EFF V1.0" + std::string(40, '\0')); }),
            "Failure(\"not a valid EFF v2.0 file (wrong sig)\")");

  std::string itm = "ITM V1  " + std::string(0x72 - 8, '\0');
  // The field at 0x6A holds the offset of the effect blocks, here right behind the 0x72-byte
  // header.
  write_int(itm, 0x6A, 0x72);
  // Two blocks of 48 bytes, differing in the number at 0 and the one at 4, so that a wrong step
  // between blocks would show.
  for (int k = 0; k < 2; ++k) {
    std::string block(48, '\0');
    write_short(block, 0, 100 + k);
    write_byte(block, 2, 1);
    write_int(block, 4, 10 * k);
    write_int(block, 8, -1);
    // A value above 127 shows that this byte is read as unsigned.
    write_byte(block, 13, 200);
    itm += block;
  }
  // One byte short of the 48 a block needs, so the reader must stop after two effects.
  itm += std::string(47, 'x');  // not a whole block
  // The last value of each effect is the offset of its block in the file: 0x72, then 48 further
  // on.
  EXPECT_EQ(load::eff_of_spl_itm(itm),
            (std::vector<load::effect>{{100, 1, 0, -1, 200, 0x72}, {101, 1, 10, -1, 200, 0x72 + 48}}));
  // Only the signature changes: spells keep the offset in the same field and use the same blocks.
  itm.replace(0, 8, "SPL V1  ");
  EXPECT_EQ(load::eff_of_spl_itm(itm).size(), 2u);

  Output_capture out;
  // The reader catches its own errors: it prints them and returns an empty list, so a caller
  // cannot tell a bad file from one without effects by the result alone.
  EXPECT_TRUE(load::eff_of_spl_itm("CRE V1.0" + std::string(200, '\0')).empty());
  // The signature is good, but the file ends after 13 bytes, well before the offset field at 0x6A.
  EXPECT_TRUE(load::eff_of_spl_itm("ITM V1  short").empty());
  std::string far = itm;
  write_int(far, 0x6A, 0x80000000LL);  // an offset past the end: no effects
  EXPECT_TRUE(load::eff_of_spl_itm(far).empty());
  // Two lines for each of the first two calls. The offset past the end adds none, so that case is
  // silent.
  EXPECT_EQ(out.console(),
            "ERROR: Failure(\"not a valid SPL/ITM file (unknown signature [CRE V1.0])\")\n"
            "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n"
            "ERROR: Invalid_argument(\"index out of bounds\")\n"
            "ERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n");
}

TEST_F(Load, TheEmptyGameHasNoIndexAndOptionallyATable) {
  load::add_override_path("extra");
  load::add_ids_path("ids");
  // Cleared first to show that the empty game leaves the flag alone, although its style is BG2.
  tlk::state.bg2_flags = false;
  game g = load::load_null_game();
  EXPECT_TRUE(g.key.resources.empty());
  EXPECT_EQ(g.game_path, " -- NO GAME -- ");
  EXPECT_TRUE(g.cd_paths.empty());
  // Unlike a real game, no override folder of the game is appended, and the IDS list below does
  // not take over the override list.
  EXPECT_EQ(g.override_paths, std::vector<std::string>{"extra"});
  EXPECT_EQ(g.ids_paths, std::vector<std::string>{"ids"});
  EXPECT_TRUE(g.dialog.empty());
  EXPECT_EQ(g.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_FALSE(g.dialogf);
  EXPECT_EQ(g.dialogf_path, " -- NO DIALOGF.TLK -- ");
  EXPECT_EQ(g.script_style, script_style::BG2);
  EXPECT_FALSE(tlk::state.bg2_flags);

  testing::Temp_dir d;
  const std::string t = d.str() + "/my.tlk";
  // Two equal texts, so the index has to return both positions, the newer one first.
  tlk::save_tlk(t, {testing::tlk_text("x"), testing::tlk_text("x")}, std::fopen(t.c_str(), "wb"));
  load::set_dialog_tlk_path(t);
  // This file does not exist. Loading still succeeds and leaves the female table empty, so the
  // setting is ignored here.
  load::set_dialogf_tlk_path(d.str() + "/not consulted.tlk");
  Output_capture out;
  g = load::load_null_game();
  EXPECT_EQ(g.dialog_path, t);
  EXPECT_EQ(g.dialog.size(), 2u);
  EXPECT_EQ(g.dialog_search.find_all("x"), (std::vector<int>{1, 0}));
  EXPECT_FALSE(g.dialogf);
  // Lookups in the empty game: nothing is indexed.
  EXPECT_EQ(failure_of([&] { load::load_resource("t", g, true, "X", "ITM"); }),
            "Failure(\"resource [X.ITM] not found for 't'\")");
}

TEST_F(Load, TheCurrentGameAndTheDefaultSearchList) {
  // Asking for the current game before one is set is an error, not an empty record.
  EXPECT_ANY_THROW(load::the_game());
  load::state.current_game = load::load_null_game();
  // The same address means that callers work on the stored record itself, so their changes are
  // seen by everyone else.
  EXPECT_EQ(&load::the_game(), &*load::state.current_game);
  // The comparison is exact, with the repeated "." entries and the order included, as an earlier
  // folder wins the search.
  EXPECT_EQ(load::registry_game_paths(),
            (std::vector<std::string>{".", "../", "../../", "../../../", "../../../../", ".", ".", ".", ".", ".",
                                      "C:\\Program Files\\Black Isle\\BGII - SoA\\",
                                      "D:\\Program Files\\Black Isle\\BGII - SoA\\"}));
}

}  // namespace
}  // namespace kemlu
