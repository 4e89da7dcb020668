// The copy family, MOVE and MKDIR through the real grammar, against a
// small game folder made the current folder, with the backup records of
// one component open: each case checks the files written byte for byte,
// the UNINSTALL, MAPPINGS and MOVE records, and that undoing the records
// gives back the game folder exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "game/key.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/component_backup.h"
#include "support/engine_run.h"
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "tp/settings.h"

namespace kemlu {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using Lines = std::vector<std::string>;

// An item file: its signature and some bytes.
std::string itm(unsigned seed) { return "ITM V1  " + testing::sample_bytes(0x70, seed); }

// bytes with the 32-bit little-endian value v at off.
std::string with_long(std::string bytes, size_t off, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return bytes;
}

// The 32-bit little-endian value at off.
std::uint32_t long_at(const std::string& bytes, size_t off) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[off + i]);
  return v;
}

// What one script printed, and how it ended.
struct Ran {
  std::string console, log, failure;
};

// The game of these cases:
// - data\items.bif: SW1H02.ITM, SW1H01.ITM (in that order), SWORD.ITM,
//   SHARED.ITM (also in override, which wins), BALDUR.GAM;
// - override/: SHARED.ITM, ONLY.ITM (nowhere else);
// - mymod/items/: a.itm, b.itm (too short for patches at 0x20), c.itm;
//   mymod/notes.txt;
// The current folder is the game folder; component 0's records are open
// in ROOT/backup/0.
class Env {
 public:
  Env() {
    f.resource("data\\items.bif", "SW1H02.ITM", itm(2))
        .resource("data\\items.bif", "SW1H01.ITM", itm(1))
        .resource("data\\items.bif", "SWORD.ITM", itm(3))
        .resource("data\\items.bif", "SHARED.ITM", itm(4))
        .resource("data\\items.bif", "BALDUR.GAM", "GAME" + testing::sample_bytes(60, 5))
        .file("override/SHARED.ITM", itm(40))
        .file("override/ONLY.ITM", itm(41))
        .file("mymod/items/a.itm", itm(50))
        .file("mymod/items/b.itm", "ITM V1  ")
        .file("mymod/items/c.itm", itm(52))
        .file("mymod/notes.txt", "notes\n");
    f.build();
    game.emplace(f);
    cwd.emplace(f.path());
    backup.emplace(f.root() + "/backup", 0);
    before = testing::files_under(f.path());
    testing::reset_util_flags();
    saved_inlined = inlined_files.table;
  }
  ~Env() {
    inlined_files.table = saved_inlined;
    settings = Installer_settings{};
    var::reset();
    testing::reset_util_flags();
  }

  Ran run(const std::string& script) {
    testing::Output_capture out(true);
    Ran r;
    r.failure = testing::failure_of([&] { testing::run_actions(script); });
    r.console = out.console();
    r.log = out.log();
    util_state.return_value = 0;
    return r;
  }
  // The game folder now.
  Files now() const { return testing::files_under(f.path()); }
  // The game folder as before, with these files changed or added.
  Files before_with(const Files& changes) const {
    Files out = before;
    for (const auto& [path, bytes] : changes) out[path] = bytes;
    return out;
  }
  // Undoes the records and checks that the game folder is as before.
  void expect_uninstalled() {
    backup->uninstall();
    EXPECT_EQ(now(), before);
  }
  // A record line with "{copy}" standing for the backup folder.
  std::string with_copy(std::string line) const {
    const size_t at = line.find("{copy}");
    if (at != std::string::npos) line.replace(at, 6, backup->dir());
    return line;
  }

  testing::Game_fixture f;
  std::optional<testing::Game_in_use> game;
  std::optional<testing::Current_dir> cwd;
  std::optional<testing::Component_backup> backup;
  Files before;
  std::unordered_map<std::string, std::string> saved_inlined;
};

// One script, the files it leaves, and the records it writes.
struct Written_case {
  const char* what;
  std::string script;
  Files changes;  // paths as spelled on disk, relative to the game folder
  Lines uninstall;
  Lines mappings;  // "{copy}" stands for the backup folder
};

TEST(Copy, ExistingResourcesArePatchedWrittenAndRecorded) {
  const std::string sword = with_long(itm(3), 0x20, 7);
  const std::string shared = with_long(itm(40), 0x20, 7);
  const Written_case cases[] = {
      {"an archived resource into a folder", "COPY_EXISTING ~sword.itm~ ~override~ WRITE_LONG 0x20 7",
       {{"override/sword.itm", sword}}, {"override/sword.itm"}, {"override/sword.itm"}},
      {"an archived resource under a new name", "COPY_EXISTING ~SWORD.ITM~ ~override/blade.itm~ WRITE_LONG 0x20 7",
       {{"override/blade.itm", sword}}, {"override/blade.itm"}, {"override/blade.itm"}},
      {"the override copy wins and is backed up", "COPY_EXISTING ~shared.itm~ ~override~ WRITE_LONG 0x20 7",
       {{"override/SHARED.ITM", shared}}, {"override/shared.itm"}, {"override/shared.itm {copy}/shared.itm"}},
      {"no patches: the bytes as they are", "COPY_EXISTING ~sw1h01.itm~ ~override~",
       {{"override/sw1h01.itm", itm(1)}}, {"override/sw1h01.itm"}, {"override/sw1h01.itm"}},
      {"two pairs, the second from the first's result",
       "COPY_EXISTING ~sword.itm~ ~override~ ~sword.itm~ ~override/second.itm~ WRITE_LONG 0x20 (LONG_AT 0x20 + 1)",
       {{"override/sword.itm", with_long(itm(3), 0x20, long_at(itm(3), 0x20) + 1)},
        {"override/second.itm", with_long(itm(3), 0x20, long_at(itm(3), 0x20) + 2)}},
       {"override/sword.itm", "override/second.itm"}, {"override/sword.itm", "override/second.itm"}},
      {"BUT_ONLY with a change", "COPY_EXISTING ~sword.itm~ ~override~ WRITE_LONG 0x20 7 BUT_ONLY",
       {{"override/sword.itm", sword}}, {"override/sword.itm"}, {"override/sword.itm"}},
      {"BUT_ONLY without a change: nothing written, nothing recorded",
       "COPY_EXISTING ~sword.itm~ ~override~ WRITE_LONG 0x20 (LONG_AT 0x20) BUT_ONLY", {}, {}, {}},
      {"BUT_ONLY over a file in override that stays", "COPY_EXISTING ~shared.itm~ ~override~ BUT_ONLY_IF_IT_CHANGES",
       {}, {}, {}},
      {"- keeps the result in memory", "COPY_EXISTING - ~sword.itm~ ~override/mem.itm~ WRITE_LONG 0x20 7", {}, {},
       {}},
      {"IF that holds", "COPY_EXISTING ~sword.itm~ ~override~ IF ~^itm v1~", {{"override/sword.itm", itm(3)}},
       {"override/sword.itm"}, {"override/sword.itm"}},
      {"IF that fails", "COPY_EXISTING ~sword.itm~ ~override~ IF ~spl v1~", {}, {}, {}},
      {"UNLESS that fails", "COPY_EXISTING ~sword.itm~ ~override~ UNLESS ~ITM~", {}, {}, {}},
      {"IF_SIZE_IS, the right size", "COPY_EXISTING ~sword.itm~ ~override~ IF_SIZE_IS 120",
       {{"override/sword.itm", itm(3)}}, {"override/sword.itm"}, {"override/sword.itm"}},
      {"IF_SIZE_IS, another size", "COPY_EXISTING ~sword.itm~ ~override~ IF_SIZE_IS 121", {}, {}, {}},
      {"IF_EVAL on the source bytes", "COPY_EXISTING ~sword.itm~ ~override~ WRITE_LONG 0 0 IF_EVAL (BYTE_AT 0 = 73)",
       {{"override/sword.itm", with_long(itm(3), 0, 0)}}, {"override/sword.itm"}, {"override/sword.itm"}},
      {"IF_EVAL that is 0", "COPY_EXISTING ~sword.itm~ ~override~ IF_EVAL (BUFFER_LENGTH < 10)", {}, {}, {}},
      {"the conditions in order, the last one failing",
       "COPY_EXISTING ~sword.itm~ ~override~ IF ~ITM~ IF_SIZE_IS 120 UNLESS ~V1~", {}, {}, {}},
  };
  for (const Written_case& k : cases) {
    SCOPED_TRACE(k.what);
    Env e;
    const Ran r = e.run(k.script);
    EXPECT_EQ(r.failure, "no failure") << r.console;
    EXPECT_EQ(e.now(), e.before_with(k.changes));
    EXPECT_EQ(e.backup->uninstall_lines(), k.uninstall);
    Lines mappings;
    for (const std::string& m : k.mappings) mappings.push_back(e.with_copy(m));
    EXPECT_EQ(e.backup->mappings_lines(), mappings);
    e.expect_uninstalled();
  }
}

// The lines of a text that contain what.
Lines lines_with(const std::string& text, const std::string& what) {
  Lines out;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(what) != std::string::npos) out.push_back(line);
  }
  return out;
}

// Names matched from their start without regard to case, over the KEY
// and (GLOB) the files only in override; each pattern's matches in name
// order, the patterns in the order written.
TEST(Copy, RegexpSourcesExpandOverTheGame) {
  struct Case {
    const char* what;
    std::string script;
    Lines copied;  // the "Copied" lines of the log, in order
    std::string failure = "no failure";
  };
  const Case cases[] = {
      {"name order, not KEY order", "COPY_EXISTING_REGEXP ~sw1h.*~ ~override~",
       {"Copied [SW1H01.ITM] to [override/SW1H01.ITM]", "Copied [SW1H02.ITM] to [override/SW1H02.ITM]"}},
      {"a match need not reach the end", "COPY_EXISTING_REGEXP ~SW1H~ ~override~",
       {"Copied [SW1H01.ITM] to [override/SW1H01.ITM]", "Copied [SW1H02.ITM] to [override/SW1H02.ITM]"}},
      {"patterns in the order written", "COPY_EXISTING_REGEXP ~sword~ ~override~ ~sw1h0[12]~ ~override~",
       {"Copied [SWORD.ITM] to [override/SWORD.ITM]", "Copied [SW1H01.ITM] to [override/SW1H01.ITM]",
        "Copied [SW1H02.ITM] to [override/SW1H02.ITM]"}},
      {"a match inside the name does not count", "COPY_EXISTING_REGEXP ~word~ ~override~", {},
       "Failure(\"resource [word.] not found for 'COPY'\")"},
      {"GLOB adds the files only in override", "COPY_EXISTING_REGEXP GLOB ~only~ ~override~",
       {"Copied [ONLY.ITM] to [override/ONLY.ITM]"}},
      {"without GLOB those are not found", "COPY_EXISTING_REGEXP ~only.*~ ~override~", {},
       "Failure(\"resource [only.*] not found for 'COPY'\")"},
      {"a resource in the KEY and in override comes once", "COPY_EXISTING_REGEXP GLOB ~shared~ ~override~",
       {"Copied [SHARED.ITM] to [override/SHARED.ITM]"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Env e;
    const Ran r = e.run(k.script);
    EXPECT_EQ(r.failure, k.failure);
    EXPECT_EQ(lines_with(r.log, "Copied ["), k.copied);
    for (const std::string& line : k.copied) {
      const std::string name = line.substr(8, line.find(']') - 8);
      const std::string bytes = name == "ONLY.ITM" ? itm(41) : name == "SHARED.ITM" ? itm(40)
                                                                                      : e.f.resource_bytes(name);
      EXPECT_EQ(testing::read_file(e.f.at("override/" + name)), bytes) << name;
    }
    e.expect_uninstalled();
  }
}

// A name from the KEY that would reach outside the destination folder is
// refused with a warning; the others are copied.
TEST(Copy, RegexpRefusesResourceNamesThatAreNoPlainFileNames) {
  testing::Game_fixture f;
  f.resource("data\\a.bif", "EV.ITM", itm(1)).resource("data\\a.bif", "GOOD.ITM", itm(2));
  fs::create_directories(f.at("override"));
  f.build();
  // The index names the first resource "..\EV" instead.
  key_index k = f.key();
  for (auto& r : k.resources)
    if (r.name == "EV") r.name = "..\\EV";
  k.table = key::table_of_resources(k.resources);
  {
    testing::Output_capture quiet;
    key::save_key_file(k, f.at("chitin.key"));
  }
  testing::Game_in_use g(f);
  testing::Current_dir cwd(f.path());
  testing::Output_capture out;
  testing::reset_util_flags();
  testing::run_actions("COPY_EXISTING_REGEXP ~.*~ ~override~");
  EXPECT_EQ(lines_with(out.console(), "ing"),
            (Lines{"WARNING: not copying resource [..\\EV.ITM]: its name is not a plain file name",
                   "Copying 1 file ..."}));
  EXPECT_TRUE(util_state.errors_flag);
  EXPECT_EQ(testing::files_under(f.path() + "/override"), (Files{{"GOOD.ITM", itm(2)}}));
  EXPECT_FALSE(fs::exists(f.at("EV.ITM")));
  testing::reset_util_flags();
}

// What a COPY prints: the count line, the notes for mod authors, the log
// lines, and the --debug-boiic and --debug-change lines.
TEST(Copy, Messages) {
  struct Case {
    const char* what;
    std::string script;
    bool modder = false, boiic = false, change = false;
    Lines console;
    Lines log;  // lines the log must hold, in order (other lines between)
  };
  const Case cases[] = {
      {"one file", "COPY_EXISTING ~sword.itm~ ~override~", false, false, false, {"Copying 1 file ..."},
       {"Copied [sword.itm] to [override/sword.itm]"}},
      {"patches and files", "COPY_EXISTING ~sword.itm~ ~override~ ~sw1h01.itm~ ~override~ WRITE_LONG 0x20 1", false,
       false, false, {"Copying and patching 2 files ..."},
       {"Copied [sword.itm] to [override/sword.itm]", "Copied [sw1h01.itm] to [override/sw1h01.itm]"}},
      {"no backup", "COPY_EXISTING + ~sword.itm~ ~override~", false, false, false, {"Copying 1 file ..."},
       {"Copied [sword.itm] to [override/sword.itm] (NO BACKUP MADE!)"}},
      {"in memory", "COPY_EXISTING - ~sword.itm~ ~mem.itm~", true, false, false, {"Copying 1 file ..."},
       {"Defined Inlined File [mem.itm] (length 120)"}},
      {"IF note", "COPY_EXISTING ~sword.itm~ ~override~ IF ~zzz~", true, false, false, {"Copying 1 file ..."},
       {"Not copying [sword.itm] to [override] because it does NOT contain [zzz]"}},
      {"UNLESS note", "COPY_EXISTING ~sword.itm~ ~override~ UNLESS ~itm~", true, false, false, {"Copying 1 file ..."},
       {"Not copying [sword.itm] to [override] because it DOES contain [itm]"}},
      {"IF_SIZE_IS note", "COPY_EXISTING ~sword.itm~ ~override~ IF_SIZE_IS 3", true, false, false,
       {"Copying 1 file ..."}, {"Not copying [sword.itm] to [override] because size is 120, NOT 3"}},
      {"IF_EVAL note", "COPY_EXISTING ~sword.itm~ ~override~ IF_EVAL (0 - 0)", true, false, false,
       {"Copying 1 file ..."}, {"Not copying [sword.itm] to [override] because condition evaluates to 0"}},
      {"BUT_ONLY note", "COPY_EXISTING ~sword.itm~ ~override~ BUT_ONLY", true, false, false, {"Copying 1 file ..."},
       {"Not copying [sword.itm] to [override/sword.itm] because it did not change"}},
      {"notes only for mod authors", "COPY_EXISTING ~sword.itm~ ~override~ BUT_ONLY", false, false, false,
       {"Copying 1 file ..."}, {}},
      {"--debug-boiic, unchanged", "COPY_EXISTING ~sword.itm~ ~override~ BUT_ONLY", false, true, false,
       {"Copying 1 file ...", "[sword.itm]   ->[sword.itm]    didn't change"}, {}},
      {"--debug-boiic, changed, a long name",
       "COPY_EXISTING ~sword.itm~ ~override/a_long_name_.itm~ WRITE_LONG 0 1 BUT_ONLY", false, true, false,
       {"Copying and patching 1 file ...", "[sword.itm]   ->[a_long_name_.itm] did change"}, {}},
      {"--debug-change, patches that change nothing", "COPY_EXISTING ~sword.itm~ ~override~ WRITE_LONG 0 (LONG_AT 0)",
       false, false, true,
       {"Copying and patching 1 file ...", "Patches on [sword.itm]   ->[sword.itm]    don't alter the file"}, {}},
      {"dialog.tlk wants COPY_LARGE", "COPY ~dialog.tlk~ ~override/copy.tlk~", true, false, false,
       {"Copying 1 file ...", "", "", "Use COPY_LARGE rather than COPY on dialog.tlk!", "", ""},
       {"Copied [dialog.tlk] to [override/copy.tlk]"}},
      {"--debug-change without patches says nothing", "COPY_EXISTING ~sword.itm~ ~override~", false, false, true,
       {"Copying 1 file ..."}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Env e;
    util_state.modder_flag = k.modder;
    settings.debug_boiic = k.boiic;
    settings.debug_change = k.change;
    const Ran r = e.run(k.script);
    EXPECT_EQ(r.failure, "no failure");
    EXPECT_EQ(lines_with(r.console, ""), k.console);
    size_t at = 0;
    for (const std::string& line : k.log) {
      const size_t found = r.log.find(line + "\n", at);
      EXPECT_NE(found, std::string::npos) << line << "\nin\n" << r.log;
      if (found != std::string::npos) at = found + line.size();
    }
    if (k.log.empty()) {
      EXPECT_TRUE(lines_with(r.log, "Not copying").empty()) << r.log;
    }
  }
}

// The variables of the source and the destination, as the patches see
// them and as they stay after the action: the destination before it is
// completed with the source's name.
TEST(Copy, SourceAndDestinationVariables) {
  Env e;
  EXPECT_EQ(e.run("COPY ~mymod/items/a.itm~ ~override~").failure, "no failure");
  const std::pair<const char*, const char*> want[] = {
      {"%SOURCE_DIRECTORY%", "mymod/items"}, {"%SOURCE_FILESPEC%", "mymod/items/a.itm"}, {"%SOURCE_FILE%", "a.itm"},
      {"%SOURCE_RES%", "a"},           {"%SOURCE_EXT%", "itm"},              {"%SOURCE_SIZE%", "120"},
      {"%DEST_DIRECTORY%", "."},       {"%DEST_FILESPEC%", "override"},      {"%DEST_FILE%", "override"},
      {"%DEST_RES%", "override"},      {"%DEST_EXT%", ""},
  };
  for (const auto& [key, value] : want) EXPECT_EQ(var::get_string_exact(key), value) << key;
  EXPECT_EQ(testing::read_file(e.f.at("override/a.itm")), itm(50));
  EXPECT_EQ(var::state.variables.find("%SOURCE_SIZE%")->kind, var_value::Int);
  // Names are substituted again for each file, so a value that holds a
  // reference is expanded too.
  var::set_string("where", "%inner%");
  var::set_string("inner", "override/b2.itm");
  EXPECT_EQ(e.run("COPY ~mymod/items/c.itm~ ~%where%~").failure, "no failure");
  EXPECT_EQ(testing::read_file(e.f.at("override/b2.itm")), itm(52));
}

// The reading pre-pass: with if_eval_bug set, or with an IF_EVAL among
// the conditions, the reading patches run over the source before the
// conditions are tested, and their failures do not count.
TEST(Copy, ReadingPrePassBeforeTheConditions) {
  struct Case {
    const char* what;
    bool if_eval_bug;
    std::string script;
    bool written;
  };
  const Case cases[] = {
      {"IF_EVAL sees what READ_LONG reads", false,
       "COPY_EXISTING ~sword.itm~ ~override~ READ_LONG 0 sig IF_EVAL (sig = 0x204d5449)", true},
      {"a failing read is ignored", false,
       "COPY_EXISTING ~sword.itm~ ~override~ SET off = 0 READ_LONG off first READ_LONG 0 sig "
       "IF_EVAL (sig = 0x204d5449)",
       true},
      {"IF sees the read value under if_eval_bug", true,
       "COPY_EXISTING ~sword.itm~ ~override~ READ_ASCII 0 sig (3) IF ~%sig%~", true},
      {"without it the IF text is not substituted", false,
       "COPY_EXISTING ~sword.itm~ ~override~ READ_ASCII 0 sig (3) IF ~^%sig%~", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Env e;
    settings.if_eval_bug = k.if_eval_bug;
    const Ran r = e.run(k.script);
    EXPECT_EQ(r.failure, "no failure") << r.console;
    EXPECT_EQ(fs::exists(e.f.at("override/sword.itm")), k.written);
  }
}

// A failing patch names the file, writes nothing for it and fails the
// action; in a folder source, the files written before it stay written
// and recorded, and undoing the records takes them off again.
TEST(Copy, AFailingPatchWritesNothingForItsFile) {
  {
    Env e;
    const Ran r = e.run("COPY_EXISTING ~shared.itm~ ~override~ WRITE_LONG 0x20 7 WRITE_LONG 5000 1");
    EXPECT_NE(r.failure, "no failure");
    EXPECT_EQ(lines_with(r.console, "Patching Failed").size(), 1u) << r.console;
    EXPECT_EQ(lines_with(r.console, "ERROR: [shared.itm] -> [override] Patching Failed (COPY) (").size(), 1u);
    EXPECT_NE(r.console.find("Stopping installation because of error."), std::string::npos);
    EXPECT_EQ(e.now(), e.before);
    EXPECT_TRUE(e.backup->uninstall_lines().empty());
  }
  {
    // The folder is walked in the listing's order, the reverse of the
    // names': c.itm is written, b.itm fails, a.itm is not reached.
    Env e;
    const Ran r = e.run("COPY ~mymod/items~ ~override~ WRITE_LONG 0x20 7");
    EXPECT_NE(r.failure, "no failure");
    EXPECT_EQ(lines_with(r.console, "ERROR: [mymod/items/b.itm] -> [override/b.itm] Patching Failed (COPY) (").size(),
              1u)
        << r.console;
    EXPECT_EQ(e.now(), e.before_with({{"override/c.itm", with_long(itm(52), 0x20, 7)}}));
    EXPECT_EQ(e.backup->uninstall_lines(), Lines{"override/c.itm"});
    e.expect_uninstalled();
  }
  {
    Env e;
    const Ran r = e.run("COPY_EXISTING ~sword.itm~ ~nowhere/sword.itm~");
    EXPECT_EQ(r.failure, "Sys_error(\"nowhere/sword.itm: No such file or directory\")");
    EXPECT_EQ(lines_with(r.console, "FAILED"),
              Lines{"ERROR: COPY ~sword.itm~ ~nowhere/sword.itm~ FAILED: cannot open target"});
    EXPECT_EQ(e.now(), e.before);
  }
}

// A read-only file in override is backed up, then overwritten; undoing
// the records gives back its bytes.
TEST(Copy, ReadOnlyOverrideFileIsOverwrittenAfterItsBackup) {
  Env e;
  fs::permissions(e.f.at("override/SHARED.ITM"), fs::perms::owner_read | fs::perms::group_read);
  platform::forget_listings();
  const Ran r = e.run("COPY_EXISTING ~shared.itm~ ~override~ WRITE_LONG 0x20 9");
  EXPECT_EQ(r.failure, "no failure") << r.console;
  EXPECT_EQ(testing::read_file(e.f.at("override/SHARED.ITM")), with_long(itm(40), 0x20, 9));
  EXPECT_EQ(testing::read_file(e.with_copy("{copy}/shared.itm")), itm(40));
  EXPECT_EQ(e.backup->mappings_lines(), Lines{e.with_copy("override/shared.itm {copy}/shared.itm")});
  e.expect_uninstalled();
}

// The + and - targets: + writes without a backup (uninstalling leaves the
// new bytes); - keeps the result as an in-memory file that later actions
// read, and touches no file.
TEST(Copy, NoBackupAndInMemoryTargets) {
  {
    Env e;
    EXPECT_EQ(e.run("COPY + ~mymod/items/a.itm~ ~override/only.itm~").failure, "no failure");
    EXPECT_TRUE(e.backup->uninstall_lines().empty());
    EXPECT_TRUE(e.backup->mappings_lines().empty());
    e.backup->uninstall();
    EXPECT_EQ(e.now(), e.before_with({{"override/ONLY.ITM", itm(50)}}));
  }
  {
    Env e;
    const Ran r = e.run(
        "COPY_EXISTING - ~sword.itm~ ~mymod/patched.itm~ WRITE_LONG 0x20 3\n"
        "COPY ~mymod/patched.itm~ ~override~\n"
        "COPY_LARGE ~mymod/patched.itm~ ~override/large.itm~");
    EXPECT_EQ(r.failure, "no failure") << r.console;
    const std::string patched = with_long(itm(3), 0x20, 3);
    ASSERT_NE(inlined_files.find("mymod/patched.itm"), nullptr);
    EXPECT_EQ(*inlined_files.find("mymod/patched.itm"), patched);
    EXPECT_FALSE(fs::exists(e.f.at("mymod/patched.itm")));
    EXPECT_EQ(e.now(), e.before_with({{"override/patched.itm", patched}, {"override/large.itm", patched}}));
    EXPECT_EQ(e.backup->uninstall_lines(), (Lines{"override/patched.itm", "override/large.itm"}));
    e.expect_uninstalled();
  }
}

// COPY GLOB: every match of the wildcard, the last match first, and no
// second substitution of the names.
TEST(Copy, GlobSourcesComeLastMatchFirst) {
  Env e;
  const Ran r = e.run("COPY GLOB ~mymod/items/*.itm~ ~override~ ~mymod/*.txt~ ~override~");
  EXPECT_EQ(r.failure, "no failure") << r.console;
  EXPECT_EQ(lines_with(r.log, "Arch.glob"),
            (Lines{"Calling Arch.glob: mymod/items/*.itm", "Callback from Arch.glob: mymod/items/a.itm",
                   "Callback from Arch.glob: mymod/items/b.itm", "Callback from Arch.glob: mymod/items/c.itm",
                   "Arch.glob returned.", "Calling Arch.glob: mymod/*.txt", "Callback from Arch.glob: mymod/notes.txt",
                   "Arch.glob returned."}));
  EXPECT_EQ(lines_with(r.log, "Copied ["),
            (Lines{"Copied [mymod/notes.txt] to [override/notes.txt]", "Copied [mymod/items/c.itm] to [override/c.itm]",
                   "Copied [mymod/items/b.itm] to [override/b.itm]", "Copied [mymod/items/a.itm] to [override/a.itm]"}));
  EXPECT_EQ(lines_with(r.console, "Copying"), Lines{"Copying 4 files ..."});
  e.expect_uninstalled();
}

// COPY_LARGE copies what COPY cannot load, backs the destination up
// unless + is written, and refuses to copy a file onto itself under any
// spelling before anything is deleted.
TEST(Copy, LargeFilesAndTheLoadLimit) {
  Env e;
  const std::string big = testing::sample_bytes(static_cast<size_t>(max_file_size) + 5, 9);
  e.f.file("mymod/music.mus", big);
  e.before = e.now();
  {
    const Ran r = e.run("COPY ~mymod/music.mus~ ~override~");
    EXPECT_NE(r.failure, "no failure");
    EXPECT_NE(r.console.find(sprintf("ERROR: [mymod/music.mus] has size %d: TOO BIG FOR KEMLU (max %d)",
                                     big.size(), max_file_size)),
              std::string::npos)
        << r.console;
    EXPECT_EQ(e.now(), e.before);
  }
  {
    const Ran r = e.run("COPY_LARGE ~mymod/music.mus~ ~override~ ~mymod/notes.txt~ ~override/SHARED.ITM~");
    EXPECT_EQ(r.failure, "no failure") << r.console;
    EXPECT_EQ(lines_with(r.console, "Copying"), Lines{"Copying 2 files ..."});
    EXPECT_EQ(e.now(), e.before_with({{"override/music.mus", big}, {"override/SHARED.ITM", "notes\n"}}));
    EXPECT_EQ(e.backup->mappings_lines(),
              (Lines{"override/music.mus", e.with_copy("override/SHARED.ITM {copy}/SHARED.ITM")}));
  }
  {
    const Ran r = e.run("COPY_LARGE ~mymod/notes.txt~ ~MYMOD/Notes.TXT~");
    EXPECT_EQ(r.failure, "Failure(\"cannot copy [mymod/notes.txt] onto itself\")");
    EXPECT_EQ(testing::read_file(e.f.at("mymod/notes.txt")), "notes\n");
    EXPECT_EQ(e.backup->uninstall_lines(), (Lines{"override/music.mus", "override/SHARED.ITM"}));
  }
  e.expect_uninstalled();
  {
    Env plus;
    EXPECT_EQ(plus.run("COPY_LARGE + ~mymod/notes.txt~ ~override/SHARED.ITM~").failure, "no failure");
    EXPECT_TRUE(plus.backup->uninstall_lines().empty());
  }
}

// MOVE renames, recording each move before it happens; a file it
// replaces is backed up first, so that undoing the records brings back
// both; names with blanks are recorded quoted.
TEST(Copy, MoveRecordsEveryMoveForUninstalling) {
  struct Case {
    const char* what;
    std::string script;
    Files changes;
    std::vector<std::string> gone;
    Lines move;
    Lines mappings;
  };
  const Case cases[] = {
      {"onto a new name", "MOVE ~mymod/notes.txt~ ~mymod/read.txt~", {{"mymod/read.txt", "notes\n"}},
       {"mymod/notes.txt"}, {"mymod/notes.txt mymod/read.txt"}, {}},
      {"into a folder", "MOVE ~mymod/notes.txt~ ~mymod/items~", {{"mymod/items/notes.txt", "notes\n"}},
       {"mymod/notes.txt"}, {"mymod/notes.txt mymod/items/notes.txt"}, {}},
      {"onto an existing file", "MOVE ~mymod/items/a.itm~ ~override/ONLY.ITM~", {{"override/ONLY.ITM", itm(50)}},
       {"mymod/items/a.itm"}, {"mymod/items/a.itm override/ONLY.ITM"}, {"override/ONLY.ITM {copy}/ONLY.ITM"}},
      {"names with blanks", "MOVE ~mymod/notes.txt~ ~mymod/my notes.txt~ ~mymod/my items~ ~mymod/our items~",
       {{"mymod/my notes.txt", "notes\n"}, {"mymod/our items/x.itm", "x"}}, {"mymod/notes.txt", "mymod/my items/x.itm"},
       {"mymod/notes.txt mymod/my notes.txt", "\"mymod/my items\" mymod/our items"}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Env e;
    e.f.file("mymod/my items/x.itm", "x");
    e.before = e.now();
    const Ran r = e.run(k.script);
    EXPECT_EQ(r.failure, "no failure") << r.console;
    Files want = e.before_with(k.changes);
    for (const std::string& g : k.gone) want.erase(g);
    EXPECT_EQ(e.now(), want);
    EXPECT_EQ(e.backup->move_lines(), k.move);
    Lines mappings;
    for (const std::string& m : k.mappings) mappings.push_back(e.with_copy(m));
    EXPECT_EQ(e.backup->mappings_lines(), mappings);
    e.expect_uninstalled();
  }
  {
    SCOPED_TRACE("a source that is not there");
    Env e;
    const Ran r = e.run("MOVE ~mymod/missing.txt~ ~override/ONLY.ITM~");
    EXPECT_EQ(r.failure, "Sys_error(\"mymod/missing.txt: No such file or directory\")");
    EXPECT_TRUE(e.backup->move_lines().empty());
    EXPECT_TRUE(e.backup->uninstall_lines().empty());
    EXPECT_EQ(e.now(), e.before);
  }
}

// MKDIR makes folders with their parents; one that exists is no error.
TEST(Copy, Mkdir) {
  Env e;
  var::set_string("sub", "deep");
  const Ran r = e.run("MKDIR ~mymod~ ~mymod/a/%sub%/b~\nMKDIR ~override~");
  EXPECT_EQ(r.failure, "no failure");
  EXPECT_EQ(r.console, "Creating 2 directories\nCreating 1 directory\n");
  EXPECT_TRUE(fs::is_directory(e.f.at("mymod/a/deep/b")));
  EXPECT_FALSE(util_state.errors_flag);
}

// COPY_RANDOM: every file of a group moves to another's name, all read
// before any is written; a group in which that cannot be fails.
TEST(Copy, RandomMovesEveryFileOfAGroup) {
  {
    Env e;
    const Ran r = e.run("COPY_RANDOM (shared.itm only.itm)");
    EXPECT_EQ(r.failure, "no failure") << r.console;
    EXPECT_EQ(lines_with(r.console, "Randomizing"), Lines{"Randomizing 2 file(s) ..."});
    EXPECT_EQ(e.now(), e.before_with({{"override/SHARED.ITM", itm(41)}, {"override/ONLY.ITM", itm(40)}}));
    e.expect_uninstalled();
  }
  {
    Env e;
    const Ran r = e.run("COPY_RANDOM (sw1h01.itm sw1h02.itm sword.itm shared.itm) (only.itm)");
    EXPECT_EQ(r.failure, "no failure") << r.console;
    const std::string sources[] = {"SW1H01.ITM", "SW1H02.ITM", "SWORD.ITM", "SHARED.ITM"};
    std::map<std::string, std::string> by_bytes;
    for (const std::string& s : sources)
      by_bytes[s == "SHARED.ITM" ? itm(40) : e.f.resource_bytes(s)] = s;
    std::set<std::string> from;
    for (const std::string& s : sources) {
      const std::string written = testing::read_file(e.f.at("override/" + (s == "SHARED.ITM" ? s : lowercase(s))));
      ASSERT_TRUE(by_bytes.count(written)) << s;
      EXPECT_NE(by_bytes[written], s);
      from.insert(by_bytes[written]);
    }
    EXPECT_EQ(from.size(), 4u);
    EXPECT_EQ(testing::read_file(e.f.at("override/ONLY.ITM")), itm(41));
    e.expect_uninstalled();
  }
  {
    Env e;
    const Ran r = e.run("COPY_RANDOM (sword.itm shared.itm sword.itm)");
    EXPECT_EQ(r.failure,
              "Failure(\"COPY_RANDOM cannot move every file of (sword.itm shared.itm sword.itm): [sword.itm] fills "
              "more than half of it\")");
    EXPECT_EQ(e.now(), e.before);
  }
}

// COPY_ALL_GAM_FILES patches the game's baldur.gam into override and
// every saved game's in place, all backed up.
TEST(Copy, AllGamFilesIncludingSavedGames) {
  Env e;
  e.f.file("save/000000001-Quick-Save/BALDUR.GAM", "GAME1234")
      .file("save/000000002-Auto-Save/baldur.gam", "GAME5678")
      .file("save/stray.txt", "x")
      .file("mpsave/000000003-Multi/baldur.gam", "GAME9999");
  e.before = e.now();
  const Ran r = e.run("COPY_ALL_GAM_FILES WRITE_LONG 4 0x30303030");
  EXPECT_EQ(r.failure, "no failure") << r.console;
  EXPECT_EQ(e.now(), e.before_with({{"override/baldur.gam", with_long(e.f.resource_bytes("BALDUR.GAM"), 4, 0x30303030)},
                                    {"save/000000001-Quick-Save/BALDUR.GAM", "GAME0000"},
                                    {"save/000000002-Auto-Save/baldur.gam", "GAME0000"},
                                    {"mpsave/000000003-Multi/baldur.gam", "GAME0000"}}));
  EXPECT_EQ(e.backup->uninstall_lines(),
            (Lines{"override/baldur.gam", "save/000000002-Auto-Save/baldur.gam",
                   "save/000000001-Quick-Save/baldur.gam", "mpsave/000000003-Multi/baldur.gam"}));
  e.expect_uninstalled();
}

}  // namespace
}  // namespace kemlu
