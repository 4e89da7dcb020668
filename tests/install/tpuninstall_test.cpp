// Uninstalling from backups: hand-written record folders on a fixture game
// (and records made by the backing-up opener itself), each compared file
// by file with the tree expected afterwards; the step order, the COPY,
// MOVE, STRSET and AT steps with their failures; and the stack walk over
// the installed-mods log with its printed lines and statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/case_ins.h"
#include "base/error.h"
#include "base/util.h"
#include "compile/dc.h"
#include "game/key.h"
#include "base/var.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "install/tpuninstall.h"
#include "support/game_fixture.h"
#include "support/snippet.h"
#include "support/test_support.h"
#include "tp/settings.h"
#include "tp/tp_entry.h"

namespace kemlu {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Tree = std::map<std::string, std::string>;

// Every file of a folder by its relative path, and every folder as
// "path/" with an empty text, so that folders left behind show too.
Tree tree_of(const fs::path& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (e.is_directory()) t[rel + "/"] = "";
    else t[rel] = testing::read_file(e.path().string());
  }
  return t;
}

// The paths where two trees differ, with both sides (cut short), or "".
std::string differences(const Tree& got, const Tree& want) {
  auto shown = [](const Tree& t, const std::string& k) {
    auto it = t.find(k);
    if (it == t.end()) return std::string("(none)");
    return "\"" + it->second.substr(0, 40) + (it->second.size() > 40 ? "...\"" : "\"");
  };
  std::string out;
  Tree all = got;
  all.insert(want.begin(), want.end());
  for (const auto& [k, v] : all) {
    auto a = got.find(k), b = want.find(k);
    if (a != got.end() && b != want.end() && a->second == b->second) continue;
    out += k + ": " + shown(got, k) + " expected " + shown(want, k) + "\n";
  }
  return out;
}

// A tree with the folders of component 0's backup (MOD/backup/0) in it,
// emptied by a removal that was not interactive.
Tree with_backup_folders(Tree t, const std::string& mod) {
  for (const std::string& folder : {mod + "/", mod + "/backup/", mod + "/backup/0/"}) t[folder] = "";
  return t;
}

// A fixture game made the current folder, with the run-wide state an
// uninstall touches put back afterwards.
class Uninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset_util_flags();
    saved_tpstate_ = tpstate::state;
    saved_queue_ = tp_entry::state.tp2_queue;
    tpstate::state = tpstate::State{};
    g_.emplace();
    root_ = g_->fixture().path();
  }
  void TearDown() override {
    g_.reset();
    tpstate::state = std::move(saved_tpstate_);
    tp_entry::state.tp2_queue = std::move(saved_queue_);
    testing::reset_util_flags();
  }

  game& g() { return g_->get(); }
  Tree tree() const { return tree_of(root_); }

  // Writes a file under the game folder behind the program's back.
  void put(const std::string& rel, const std::string& bytes) const {
    const fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    platform::forget_listings();
  }
  void remove(const std::string& rel) const {
    fs::remove(fs::path(root_) / rel);
    platform::forget_listings();
  }
  std::string text(const std::string& rel) const { return testing::read_file(root_ + "/" + rel); }
  bool there(const std::string& rel) const { return fs::exists(fs::path(root_) / rel); }

  // A TP2 file with BACKUP folder, written and read as the program reads it.
  Ref<Tp_File> tp2(const std::string& name, const std::string& backup, const std::string& rest) const {
    put(name, "BACKUP ~" + backup + "~\nAUTHOR ~me~\n" + rest + "\n");
    testing::Output_capture quiet;
    return tp_entry::handle_tp2_filename(name);
  }
  // The records of component n: each named record with its text.
  void records(const std::string& backup, int n, const std::map<std::string, std::string>& texts) const {
    const std::string folder = backup + "/" + std::to_string(n) + "/";
    for (const auto& [word, body] : texts) put(folder + word + "." + std::to_string(n), body);
  }

  std::string root_;
  tpstate::State saved_tpstate_;
  std::deque<std::string> saved_queue_;
  std::optional<testing::Snippet_game> g_;
};


// ---------------------------------------------------------------------------
// The step order.

TEST_F(Uninstall, OrderOfTheSteps) {
  struct Case {
    std::string flags;
    std::vector<std::string> order;
    bool warned;
    std::string failure;
  };
  const std::string warning = "\nWARNING: some UNINSTALL_ORDER commands are not specified\n\n";
  const std::vector<Case> cases = {
      {"", {"MOVE", "STRSET", "COPY", "AT"}, false, ""},
      {"UNINSTALL_ORDER ~AT~ ~COPY~", {"AT", "COPY", "MOVE", "STRSET"}, true, ""},
      {"UNINSTALL_ORDER ~copy~", {"COPY", "MOVE", "STRSET", "AT"}, true, ""},
      {"UNINSTALL_ORDER ~STRSET~ ~AT~\nUNINSTALL_ORDER ~MOVE~ ~COPY~", {"STRSET", "AT", "MOVE", "COPY"}, false, ""},
      {"UNINSTALL_ORDER ~COPY~ ~COPY~", {}, false, "Failure(\"COPY already had an UNINSTALL_ORDER\")"},
      {"UNINSTALL_ORDER ~AT~\nUNINSTALL_ORDER ~at~", {}, false, "Failure(\"AT already had an UNINSTALL_ORDER\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const Ref<Tp_File> tp = tp2("order.tp2", "order/backup", c.flags + "\nBEGIN ~zero~\n");
    testing::Output_capture out;
    std::vector<std::string> order;
    EXPECT_EQ(testing::failure_of([&] { order = tpuninstall::validate_uninstall_order(*tp); }),
              c.failure.empty() ? "no failure" : c.failure);
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(out.console(), c.warned ? warning : "");
  }
  // A word the grammar would refuse, in a file built without it.
  Tp_File built;
  built.tp_flags.push_back(Tp_Flag::make(Tp_Flag::UNINSTALL_ORDER{{"Copy", "Bogus"}}));
  EXPECT_EQ(testing::failure_of([&] { tpuninstall::validate_uninstall_order(built); }),
            "Failure(\"Bogus not allowed in UNINSTALL_ORDER\")");
}

// The order shows in what the steps see: an AT command run before COPY
// reads the component's version of a file, after COPY the original. A bad
// order fails before anything is touched.
TEST_F(Uninstall, StepsRunInTheirOrder) {
  for (const std::string& flags : {""s, "UNINSTALL_ORDER ~AT~ ~COPY~"s}) {
    SCOPED_TRACE(flags);
    put("override/x.txt", "original");
    const Ref<Tp_File> tp =
        tp2("mymod.tp2", "mymod/backup", flags + "\nBEGIN ~zero~\nAT_UNINSTALL ~cat override/x.txt > seen.txt~\n");
    const Tree before = tree();
    put("override/x.txt", "modded");
    put("mymod/backup/0/x.txt", "original");
    records("mymod/backup", 0,
            {{"UNINSTALL", "override/x.txt\n"}, {"MAPPINGS", "override/x.txt mymod/backup/0/x.txt\n"}});
    testing::Output_capture out;
    EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
    Tree expected = with_backup_folders(before, "mymod");
    expected["seen.txt"] = flags.empty() ? "original" : "modded";
    EXPECT_EQ(differences(tree(), expected), "");
    remove("seen.txt");
    fs::remove_all(fs::path(root_) / "mymod");
    platform::forget_listings();
  }
  const Ref<Tp_File> bad = tp2("bad.tp2", "bad/backup", "UNINSTALL_ORDER ~MOVE~ ~MOVE~\nBEGIN ~zero~\n");
  records("bad/backup", 0, {{"UNINSTALL", "override/shared.itm\n"}});
  const Tree before = tree();
  EXPECT_EQ(testing::failure_of([&] { tpuninstall::uninstall_tp2_component(g(), *bad, "BAD.TP2", 0, false); }),
            "Failure(\"MOVE already had an UNINSTALL_ORDER\")");
  EXPECT_EQ(differences(tree(), before), "");
}

// ---------------------------------------------------------------------------
// COPY.

// With MAPPINGS: a file that existed gets its copy back (and the copy
// leaves the backup folder), a created one is deleted; names with blanks
// (quoted in MAPPINGS), "\" separators and another letter case are read
// back as written. An interactive removal also takes the answers and the
// folders left empty.
TEST_F(Uninstall, CopyWithMappingsRestoresAndDeletes) {
  for (bool interactive : {false, true}) {
    SCOPED_TRACE(interactive);
    put("override/x.txt", "original x");
    put("override/my file.txt", "original blank");
    put("override/CASE.TXT", "original case");
    const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
    const Tree before = tree();
    put("override/x.txt", "modded x");
    put("override/my file.txt", "modded blank");
    put("override/CASE.TXT", "modded case");
    put("override/new.txt", "created");
    put("mymod/backup/0/x.txt", "original x");
    put("mymod/backup/0/my file.txt", "original blank");
    put("mymod/backup/0/case.txt", "original case");
    records("mymod/backup", 0,
            {{"UNINSTALL", "override/x.txt\noverride/my file.txt\noverride\\case.txt\noverride/new.txt\n"},
             {"MAPPINGS", "override/x.txt mymod/backup/0/x.txt\n"
                          "\"override/my file.txt\" mymod/backup/0/my file.txt\n"
                          "override\\case.txt mymod/backup/0/case.txt\n"
                          "override/new.txt\n"},
             {"MOVE", ""},
             {"ARGS", "answers"},
             {"READLN", "answers"}});
    testing::Output_capture out(true);
    EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, interactive));
    EXPECT_EQ(out.console(),
              "Will uninstall   4 files for [MYMOD.TP2] component 0.\n"
              "Uninstalled      4 files for [MYMOD.TP2] component 0.\n");
    EXPECT_NE(out.log().find("  Restoring backed-up [mymod/backup/0/my file.txt]\n"), std::string::npos);
    Tree expected = before;
    if (!interactive) {
      expected = with_backup_folders(before, "mymod");
      expected["mymod/backup/0/ARGS.0"] = "answers";
      expected["mymod/backup/0/READLN.0"] = "answers";
    } else {
      expected["mymod/"] = "";  // the mod's own folder stays
    }
    EXPECT_EQ(differences(tree(), expected), "");
    EXPECT_EQ(util_state.return_value, 0);
    fs::remove_all(fs::path(root_) / "mymod");
    platform::forget_listings();
  }
}

// A file whose copy MAPPINGS names but the folder lacks stays as it is:
// nothing is deleted before its restore is ready. The removal goes on,
// says so and is not clean; the run's status is no longer 0.
TEST_F(Uninstall, CopyMissingLeavesTheFileAndWarns) {
  put("override/x.txt", "original x");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  put("override/x.txt", "modded x");
  put("override/y.txt", "modded y");
  put("mymod/backup/0/y.txt", "original y");
  records("mymod/backup", 0,
          {{"UNINSTALL", "override/x.txt\noverride/y.txt\n"},
           {"MAPPINGS", "override/x.txt mymod/backup/0/x.txt\noverride/y.txt mymod/backup/0/y.txt\n"}});
  testing::Output_capture out;
  const long long problems = tpuninstall::state.problems;
  EXPECT_FALSE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(out.console(),
            "Will uninstall   2 files for [MYMOD.TP2] component 0.\n"
            "ERROR: cannot restore [override/x.txt] from [mymod/backup/0/x.txt]: the backup copy is missing\n"
            "  Restoring backed-up [mymod/backup/0/y.txt]\n"
            "Uninstalled      2 files for [MYMOD.TP2] component 0.\n");
  EXPECT_EQ(text("override/x.txt"), "modded x");
  EXPECT_EQ(text("override/y.txt"), "original y");
  EXPECT_EQ(tpuninstall::state.problems, problems + 1);
  EXPECT_TRUE(util_state.errors_flag);
  EXPECT_EQ(util_state.return_value, 1);
}

// Without MAPPINGS (older records) every file is deleted and its copy
// looked for under the base name, then under the path made dots.
TEST_F(Uninstall, CopyWithoutMappingsFindsCopiesByName) {
  put("override/a.txt", "original a");
  put("sub/b.txt", "original b");
  const Ref<Tp_File> tp = tp2("old.tp2", "old/backup", "BEGIN ~zero~\n");
  const Tree before = tree();
  put("override/a.txt", "modded a");
  put("sub/b.txt", "modded b");
  put("override/c.txt", "created c");
  put("old/backup/0/a.txt", "original a");
  put("old/backup/0/sub.b.txt", "original b");
  records("old/backup", 0, {{"UNINSTALL", "override/a.txt\nsub/b.txt\noverride/c.txt\n"}});
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "OLD.TP2", 0, false));
  EXPECT_EQ(differences(tree(), with_backup_folders(before, "old")), "");
}

// The records the backing-up opener writes come back whole: names with
// blanks, quotes and both separators, a file overwritten twice and a new
// one in a new folder.
TEST_F(Uninstall, RecordsOfTheBackingUpOpenerComeBack) {
  put("override/with blank.txt", "blank");
  put("override/\"quoted\" name.txt", "quoted");
  put("override/back.txt", "back");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  const Tree before = tree();
  {
    testing::Output_capture quiet(true);
    set_backup_dir("mymod/backup", 0);
    for (const std::string& path : {"override/with blank.txt"s, "override/\"quoted\" name.txt"s,
                                    "override\\back.txt"s, "override/BACK.TXT"s, "override/sub/new.txt"s}) {
      recursive_mkdir(dirname(path), 0777);
      std::FILE* f = open_for_writing(path, true);
      std::fputs("written", f);
      std::fclose(f);
    }
    close_backup_records();
    backup_state.backup_dir.reset();
  }
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, true));
  Tree expected = before;
  expected["mymod/"] = "";
  expected["override/sub/"] = "";  // a folder the component made stays
  EXPECT_EQ(differences(tree(), expected), "");
}

// A copy on another file system than the file is written beside the file
// and renamed into place; the copy then goes.
TEST_F(Uninstall, CopyFromAnotherFileSystem) {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || platform::stat(shm.string()).device == platform::stat(root_).device)
    GTEST_SKIP() << "no second file system at hand";
  const fs::path away = shm / ("kemlu-uninstall-test-" + std::to_string(::getpid()));
  fs::create_directories(away);
  std::ofstream(away / "x.txt", std::ios::binary) << "original x";
  put("override/X.TXT", "modded x");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  records("mymod/backup", 0,
          {{"UNINSTALL", "override/x.txt\n"}, {"MAPPINGS", "override/x.txt " + (away / "x.txt").string() + "\n"}});
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(text("override/X.TXT"), "original x");
  EXPECT_FALSE(there("override/x.txt.kemlu-restore"));
  EXPECT_FALSE(fs::exists(away / "x.txt"));
  fs::remove_all(away, ec);
}

// A missing UNINSTALL record stops the removal (the steps after COPY do
// not run) and is reported.
TEST_F(Uninstall, MissingUninstallRecordIsReported) {
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\nAT_UNINSTALL ~echo ran > ran.txt~\n");
  testing::Output_capture out;
  EXPECT_FALSE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(out.console(),
            "Error Uninstalling [MYMOD.TP2] component 0:\n"
            "Sys_error(\"mymod/backup/0/UNINSTALL.0: No such file or directory\")\n");
  EXPECT_FALSE(there("ran.txt"));
  EXPECT_EQ(util_state.return_value, 1);
}

// Restoring chitin.key (named so in the records) loads it as the game's
// index: later lookups use the restored one.
TEST_F(Uninstall, RestoredKeyChangesLaterLookups) {
  const std::string original = text("chitin.key");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  // What the component left: an index without the plain archive, loaded.
  {
    testing::Output_capture quiet;
    const std::string smaller = key::marshal_key(key::remove_biff(g().key, "data\\plain.bif"));
    put("chitin.key", smaller);
    g().key = key::load_key("chitin.key", smaller);
  }
  g().loaded_biffs.clear();
  EXPECT_FALSE(load::file_exists_in_game(g(), "SWORD.ITM"));
  put("mymod/backup/0/chitin.key", original);
  records("mymod/backup", 0, {{"UNINSTALL", "CHITIN.KEY\n"}, {"MAPPINGS", "CHITIN.KEY mymod/backup/0/chitin.key\n"}});
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(text("chitin.key"), original);
  EXPECT_FALSE(there("mymod/backup/0/chitin.key"));
  EXPECT_TRUE(load::file_exists_in_game(g(), "SWORD.ITM"));
  EXPECT_EQ(load::load_resource("test", g(), false, "SWORD", "ITM").bytes,
            g_->fixture().resource_bytes("SWORD.ITM"));
}

// ---------------------------------------------------------------------------
// MOVE.

// Moves come back newest first, so a chain comes back to its start; a
// line of one word is passed over; a name with a blank is read as the
// MOVE action writes it (in the MAPPINGS line form).
TEST_F(Uninstall, MovesComeBackNewestFirst) {
  put("a.txt", "A");
  put("c.txt", "C");
  put("my a.txt", "Q");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  const Tree before = tree();
  // a.txt -> b.txt -> e.txt, c.txt -> d, "my a.txt" -> "my b.txt".
  for (const auto& [from, to] : {std::pair{"a.txt", "b.txt"}, {"b.txt", "e.txt"}, {"c.txt", "d"},
                                 {"my a.txt", "my b.txt"}})
    fs::rename(fs::path(root_) / from, fs::path(root_) / to);
  platform::forget_listings();
  records("mymod/backup", 0,
          {{"UNINSTALL", ""},
           {"MOVE", mappings_line("a.txt", "b.txt"s) + "\n" + mappings_line("b.txt", "e.txt"s) + "\nlonely\n" +
                        mappings_line("c.txt", "d"s) + "\n" + mappings_line("my a.txt", "my b.txt"s) + "\n"}});
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(differences(tree(), with_backup_folders(before, "mymod")), "");
}

// A move that cannot be undone is an error line and a problem; the older
// moves stay where they are, and the record is used up.
TEST_F(Uninstall, MoveThatCannotComeBackIsReported) {
  put("y.txt", "moved first");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  records("mymod/backup", 0, {{"UNINSTALL", ""}, {"MOVE", "x.txt y.txt\nz.txt w.txt\n"}});
  testing::Output_capture out;
  EXPECT_FALSE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(out.console().substr(0, 47), "ERROR: unable to move [w.txt] back to [z.txt]: ");
  EXPECT_TRUE(there("y.txt"));
  EXPECT_FALSE(there("x.txt"));
  EXPECT_FALSE(there("mymod/backup/0/MOVE.0"));
}

// ---------------------------------------------------------------------------
// STRSET.

// Two changes of one entry: the entry gets the text from before the
// first; entries with any bytes come back exactly, in both tables.
TEST_F(Uninstall, StringChangesComeBackToTheOldest) {
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  records("mymod/backup", 0, {{"UNINSTALL", ""}});
  g().dialog[5] = testing::tlk_text("odd\n\0bytes \xff"s, "SND5", 7, 3, -4);
  const tlk_table male = g().dialog;
  const tlk_table female = *g().dialogf;
  dc::set_string(g(), 3, tlk_string::local_string({"first", "", "first f", ""}), false);
  dc::set_string(g(), 3, tlk_string::local_string({"second", "", "second f", ""}), false);
  dc::set_string(g(), 5, tlk_string::local_string({"changed", "", "changed", ""}), false);
  EXPECT_EQ(g().dialog[3].text, "second");
  tpuninstall::record_strset_uninstall_info(g(), "mymod/backup/0/UNSETSTR.0");
  EXPECT_TRUE(g().strset_undo.empty());
  EXPECT_TRUE(there("mymod/backup/0/UNSETSTR.0"));
  g().dialog_modified = g().dialogf_modified = false;
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_EQ(g().dialog, male);
  EXPECT_EQ(*g().dialogf, female);
  EXPECT_TRUE(g().dialog_modified);
  EXPECT_TRUE(g().dialogf_modified);
  EXPECT_FALSE(there("mymod/backup/0/UNSETSTR.0"));
}

// An entry beyond the table is reported and passed over; a damaged record
// undoes nothing and is reported; no record is only a line in the debug
// log; a record that cannot be written keeps the list.
TEST_F(Uninstall, StringChangeFailures) {
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n");
  const std::string record = "mymod/backup/0/UNSETSTR.0";
  {
    records("mymod/backup", 0, {{"UNINSTALL", ""}});
    g().strset_undo = {strset_undo_entry{50, testing::tlk_text("far"), testing::tlk_text("far")},
                       strset_undo_entry{2, testing::tlk_text("old 2"), testing::tlk_text("old f2")}};
    tpuninstall::record_strset_uninstall_info(g(), record);
    testing::Output_capture out;
    EXPECT_FALSE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
    EXPECT_EQ(out.console(),
              "WARNING: Cannot uninstall STRING_SET #50, out of range 0 -- 10\n"
              "Will uninstall   0 files for [MYMOD.TP2] component 0.\n"
              "Uninstalled      0 files for [MYMOD.TP2] component 0.\n");
    EXPECT_EQ(g().dialog[2].text, "old 2");
    EXPECT_EQ((*g().dialogf)[2].text, "old f2");
  }
  for (const std::string& damaged : {"garbage"s, "UNSETSTR 1\n2 3 0 0 0 99 3 0 0 0 1\nab\n"s}) {
    records("mymod/backup", 0, {{"UNINSTALL", ""}, {"UNSETSTR", damaged}});
    const tlk_table male = g().dialog;
    testing::Output_capture out;
    EXPECT_FALSE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
    EXPECT_EQ(out.console().substr(0, 83),
              "WARNING: Unable to uninstall STRING_SET references from [mymod/backup/0/UNSETSTR.0]");
    EXPECT_EQ(g().dialog, male);
    EXPECT_FALSE(there(record));
  }
  {
    records("mymod/backup", 0, {{"UNINSTALL", ""}});
    testing::Output_capture out(true);
    EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
    EXPECT_EQ(out.console().find("SET_STRING"), std::string::npos);
    EXPECT_NE(out.log().find("[mymod/backup/0/UNSETSTR.0] SET_STRING uninstall info not found\n"),
              std::string::npos);
  }
  {
    g().strset_undo = {strset_undo_entry{1, testing::tlk_text("x"), testing::tlk_text("x")}};
    testing::Output_capture out;
    util_state.errors_flag = false;
    tpuninstall::record_strset_uninstall_info(g(), "nowhere/UNSETSTR.0");
    EXPECT_EQ(out.console().substr(0, 64), "WARNING: Unable to write STRING_SET uninstall info to [nowhere/U");
    EXPECT_EQ(g().strset_undo.size(), 1u);
    EXPECT_TRUE(util_state.errors_flag);
    g().strset_undo.clear();
    tpuninstall::record_strset_uninstall_info(g(), "nowhere/UNSETSTR.0");  // nothing to write: no record
    EXPECT_FALSE(there("nowhere"));
  }
}

// ---------------------------------------------------------------------------
// AT.

// The walk runs the uninstall commands of the TP2's ALWAYS actions and of
// the component, through ACTION_IF (the branch chosen) and INCLUDE (a
// library that includes itself is walked once), with %NAME% substituted;
// a command naming a TP2 is queued; interactive commands only run for an
// interactive removal; nothing else runs.
TEST_F(Uninstall, AtCommandsRunWhereTheWalkGoes) {
  put("mymod/lib.tpa", "AT_UNINSTALL ~echo lib > lib.txt~\nINCLUDE ~mymod/lib.tpa~\n");
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup",
                              "ALWAYS\n  AT_UNINSTALL ~echo always > always.txt~\nEND\n"
                              "BEGIN ~zero~\n"
                              "AT_UNINSTALL ~echo plain > plain.txt~\n"
                              "AT_INTERACTIVE_UNINSTALL ~echo inter > inter.txt~\n"
                              "ACTION_IF 0 THEN BEGIN\n  AT_UNINSTALL ~echo no > no.txt~\n"
                              "END ELSE BEGIN\n  AT_UNINSTALL ~echo else > else.txt~\nEND\n"
                              "INCLUDE ~mymod/lib.tpa~ ~mymod/missing.tpa~\n"
                              "AT_UNINSTALL ~mymod/other.tp2~\n"
                              "AT_UNINSTALL ~echo %who% > var.txt~\n"
                              "OUTER_SET who = 2\n"
                              "COPY ~mymod/lib.tpa~ ~copied.txt~\n"
                              "BEGIN ~one~\n"
                              "AT_UNINSTALL ~echo one > one.txt~\n");
  var::set_string("who", "me");
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive);
    const Tree before = tree();
    records("mymod/backup", 0, {{"UNINSTALL", ""}});
    tp_entry::state.tp2_queue.clear();
    testing::Output_capture out(true);
    EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, interactive));
    Tree expected = before;
    for (const char* marker : {"always", "plain", "else", "lib"}) expected[marker + ".txt"s] = marker + "\n"s;
    expected["var.txt"] = "me\n";
    if (interactive) expected["inter.txt"] = "inter\n";
    else expected["mymod/backup/"] = expected["mymod/backup/0/"] = "";
    EXPECT_EQ(differences(tree(), expected), "");
    EXPECT_EQ(tp_entry::state.tp2_queue, std::deque<std::string>{"mymod/other.tp2"});
    for (const auto& [k, v] : expected)
      if (k.ends_with(".txt") && k != "copied.txt") remove(k);
    EXPECT_EQ(var::get_string("%who%"), "me");
  }
}

// An ACTION_IF whose condition fails (a variable the install set and the
// walk does not) ends silently when it holds nothing the walk would do,
// and with a warning when it held uninstall commands; conversion reports
// are as they were afterwards.
TEST_F(Uninstall, AtConditionThatFails) {
  struct Case {
    std::string body;
    bool clean;
    std::string console;
  };
  const std::vector<Case> cases = {
      {"ACTION_IF set_at_install = 1 THEN BEGIN PRINT ~hi~ END", true, ""},
      {"ACTION_IF set_at_install = 1 THEN BEGIN AT_INTERACTIVE_UNINSTALL ~echo x > x.txt~ END", true, ""},
      {"ACTION_IF set_at_install = 1 THEN BEGIN PRINT ~hi~ END ELSE BEGIN AT_UNINSTALL ~echo x > x.txt~ END", false,
       "WARNING: uninstall commands inside an ACTION_IF of [mymod.tp2] were not run: Not_found\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup", "BEGIN ~zero~\n" + c.body + "\n");
    records("mymod/backup", 0, {{"UNINSTALL", ""}});
    testing::Output_capture out(true);
    EXPECT_EQ(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false), c.clean);
    EXPECT_EQ(out.console(),
              "Will uninstall   0 files for [MYMOD.TP2] component 0.\n"
              "Uninstalled      0 files for [MYMOD.TP2] component 0.\n" + c.console);
    EXPECT_TRUE(tppe::state.report_int_conversion);
    EXPECT_FALSE(there("x.txt"));
  }
}

// MAKE_BIFF in the walk loads chitin.key again.
TEST_F(Uninstall, AtMakeBiffReloadsTheKey) {
  const Ref<Tp_File> tp = tp2("mymod.tp2", "mymod/backup",
                              "BEGIN ~zero~\nACTION_IF 1 THEN BEGIN MAKE_BIFF ~kemlu~ BEGIN ~override~ ~.*~ END END\n");
  {
    testing::Output_capture quiet;
    put("chitin.key", key::marshal_key(key::remove_biff(g().key, "data\\plain.bif")));
  }
  records("mymod/backup", 0, {{"UNINSTALL", ""}});
  EXPECT_TRUE(load::file_exists_in_game(g(), "SWORD.ITM"));
  testing::Output_capture out;
  EXPECT_TRUE(tpuninstall::uninstall_tp2_component(g(), *tp, "MYMOD.TP2", 0, false));
  EXPECT_FALSE(load::file_exists_in_game(g(), "SWORD.ITM"));
  EXPECT_TRUE(g().loaded_biffs.empty());
}

// ---------------------------------------------------------------------------
// The stack.

// Three mods A, B and C installed in that order, each component 0 having
// overwritten override/shared.txt (so each backup holds the version of the
// one before) and having uninstall commands that note the order of the
// removals in at.txt.
class Stack : public Uninstall {
 protected:
  void SetUp() override {
    Uninstall::SetUp();
    put("override/shared.txt", "original");
    std::string previous = "original";
    for (const std::string m : {"a", "b", "c"}) {
      put(m + ".tp2", "BACKUP ~" + m + "/backup~\nAUTHOR ~author " + m + "~\n" + order_flag(m) +
                          "LANGUAGE ~English~ ~english~\nBEGIN ~" + m + " zero~\n"
                          "AT_UNINSTALL ~echo " + m + " >> at.txt~\n"
                          "AT_INTERACTIVE_UNINSTALL ~echo " + m + "-i >> at.txt~\n");
      put(m + "/backup/0/shared.txt", previous);
      records(m + "/backup", 0,
              {{"UNINSTALL", "override/shared.txt\n"},
               {"MAPPINGS", "override/shared.txt " + m + "/backup/0/shared.txt\n"},
               {"MOVE", ""},
               {"ARGS", "args"},
               {"READLN", "readln"}});
      previous = "by " + m;
      settings.the_log.push_back(log_entry{uppercase(m) + ".TP2", 0, 0, m + " zero", log_status::Installed});
    }
    put("override/shared.txt", previous);
  }
  virtual std::string order_flag(const std::string&) { return ""; }

  static std::vector<log_status> statuses() {
    std::vector<log_status> s;
    for (const log_entry& e : settings.the_log) s.push_back(e.status);
    return s;
  }
  static bool remove_component(const std::string& tp2, bool interactive) {
    return tpuninstall::uninstall(load::the_game(), tp_entry::handle_tp2_filename, tp2, 0, interactive);
  }
  static std::string removal_lines(const std::string& m) {
    const std::string M = uppercase(m);
    return "Will uninstall   1 files for [" + M + ".TP2] component 0.\n"
           "  Restoring backed-up [" + m + "/backup/0/shared.txt]\n"
           "Uninstalled      1 files for [" + M + ".TP2] component 0.\n";
  }
};

using enum log_status;

// Uninstalling the oldest takes C and then B off first (not
// interactively), then A with the caller's flag: every line printed, the
// statuses, the file and what is left of each backup folder.
TEST_F(Stack, OldestTakesTheNewerOnesOffFirst) {
  const Tree before = tree();
  testing::Output_capture out;
  EXPECT_TRUE(remove_component("a.tp2", true));
  EXPECT_EQ(out.console(), "uninstall: a.tp2 0\n"
                           "We must temporarily uninstall [C.TP2] component 0\n" +
                               removal_lines("c") + "We must temporarily uninstall [B.TP2] component 0\n" +
                               removal_lines("b") + removal_lines("a"));
  EXPECT_EQ(statuses(), (std::vector{Permanently_Uninstalled, Temporarily_Uninstalled, Temporarily_Uninstalled}));
  Tree expected = before;
  expected["override/shared.txt"] = "original";
  expected["at.txt"] = "c\nb\na\na-i\n";
  for (const std::string m : {"a", "b", "c"})
    for (const char* word : {"UNINSTALL", "MAPPINGS", "MOVE", "ARGS", "READLN"})
      expected.erase(m + "/backup/0/" + word + ".0");
  for (const std::string m : {"b", "c"}) {  // kept for the re-install
    expected[m + "/backup/0/ARGS.0"] = "args";
    expected[m + "/backup/0/READLN.0"] = "readln";
  }
  for (const char* gone : {"a/backup/0/shared.txt", "b/backup/0/shared.txt", "c/backup/0/shared.txt",
                           "a/backup/0/", "a/backup/"})
    expected.erase(gone);
  EXPECT_EQ(differences(tree(), expected), "");
  EXPECT_EQ(util_state.return_value, 0);

  // C, taken off for a while, is now removed for good: only its
  // interactive command runs, and its answers go.
  testing::Output_capture log(true);
  EXPECT_TRUE(remove_component("SETUP-C.TP2", true));
  EXPECT_EQ(log.console(), "");
  EXPECT_NE(log.log().find("uninstall: SETUP-C.TP2 0\nuninstall: SETUP-C.TP2 0 already temporarily uninstalled\n"),
            std::string::npos);
  EXPECT_NE(log.log().find("Running AT_INTERACTIVE_EXITs in ~C.TP2~ 0 0 ~c zero~\n"), std::string::npos);
  EXPECT_EQ(statuses(), (std::vector{Permanently_Uninstalled, Temporarily_Uninstalled, Permanently_Uninstalled}));
  EXPECT_EQ(text("at.txt"), "c\nb\na\na-i\nc-i\n");
  EXPECT_FALSE(there("c/backup"));
  EXPECT_EQ(var::get_string("%TP2_AUTHOR% %LANGUAGE% %TP2_FILE_NAME%"), "author c english C.TP2");
}

// Uninstalling the newest touches nothing else, under --safe-exit too.
TEST_F(Stack, NewestAlone) {
  tpstate::state.safe_exit = true;
  Tree expected = tree();
  testing::Output_capture out;
  EXPECT_TRUE(remove_component("c.tp2", false));
  EXPECT_EQ(out.console(), "uninstall: c.tp2 0\n" + removal_lines("c"));
  EXPECT_EQ(statuses(), (std::vector{Installed, Installed, Permanently_Uninstalled}));
  expected["override/shared.txt"] = "by b";
  expected["at.txt"] = "c\n";
  for (const char* gone : {"UNINSTALL.0", "MAPPINGS.0", "MOVE.0", "shared.txt"}) expected.erase("c/backup/0/"s + gone);
  EXPECT_EQ(differences(tree(), expected), "");
}

// Under --safe-exit an older component cannot be uninstalled: the failure
// passes, with the log and the files as they were.
TEST_F(Stack, SafeExitRefusesTheStack) {
  tpstate::state.safe_exit = true;
  const Tree before = tree();
  const std::vector<log_entry> log = settings.the_log;
  testing::Output_capture out;
  EXPECT_EQ(testing::failure_of([] { remove_component("b.tp2", true); }),
            "Failure(\"Cannot perform stack uninstalls in --safe-exit mode\")");
  EXPECT_EQ(out.console(), "uninstall: b.tp2 0\n");
  EXPECT_EQ(settings.the_log, log);
  EXPECT_EQ(differences(tree(), before), "");
}

// Answers of false: a component that is not installed, a newer one whose
// TP2 is gone (that entry and the older ones stay as they were), and a
// target already uninstalled.
TEST_F(Stack, WhatCannotBeUninstalled) {
  const std::string too_old =
      "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
      "Upgrade to the newest versions of this mod and that one and try again.\n";
  {
    testing::Output_capture out;
    EXPECT_FALSE(remove_component("d.tp2", true));
    EXPECT_EQ(out.console(),
              "uninstall: d.tp2 0\nInternal Error: trying to uninstall non-installed mod component [d.tp2] 0\n");
  }
  {
    settings.the_log.push_back(log_entry{"GONE.TP2", 0, 0, std::nullopt, Installed});
    const Tree before = tree();
    testing::Output_capture out;
    EXPECT_FALSE(remove_component("a.tp2", true));
    EXPECT_EQ(out.console(), "uninstall: a.tp2 0\nWe must temporarily uninstall [GONE.TP2] component 0\n" + too_old +
                                 "[Failure(\"TP2 not found!\")]\n");
    EXPECT_EQ(statuses(), (std::vector{Installed, Installed, Installed, Installed}));
    EXPECT_EQ(differences(tree(), before), "");
    settings.the_log.pop_back();
  }
  {
    // The entry found first from the newest is an uninstalled copy.
    settings.the_log.push_back(log_entry{"A.TP2", 0, 0, std::nullopt, Permanently_Uninstalled});
    testing::Output_capture out;
    EXPECT_FALSE(remove_component("a.tp2", true));
    EXPECT_EQ(out.console(), "uninstall: a.tp2 0\nInternal Error: mod component [a.tp2] 0 already uninstalled\n");
    settings.the_log.pop_back();
  }
  {
    remove("a.tp2");
    testing::Output_capture out;
    settings.the_log.resize(1);
    EXPECT_FALSE(remove_component("a.tp2", true));
    EXPECT_EQ(out.console(), "uninstall: a.tp2 0\n" + too_old);
    EXPECT_EQ(statuses(), std::vector{Installed});
  }
}

// A bad UNINSTALL_ORDER in B, met on the way down from C to A: the failure
// passes, and the log records that C was taken off.
class Bad_order_stack : public Stack {
  std::string order_flag(const std::string& m) override { return m == "b" ? "UNINSTALL_ORDER ~AT~ ~AT~\n" : ""; }
};

TEST_F(Bad_order_stack, LogKeepsWhatWasTakenOff) {
  testing::Output_capture out;
  EXPECT_EQ(testing::failure_of([] { remove_component("a.tp2", false); }),
            "Failure(\"AT already had an UNINSTALL_ORDER\")");
  EXPECT_EQ(statuses(), (std::vector{Installed, Installed, Temporarily_Uninstalled}));
  EXPECT_EQ(text("override/shared.txt"), "by b");
}

// ---------------------------------------------------------------------------

TEST(FindBestFile, NamesThenBaseNames) {
  testing::Temp_dir d;
  d.write("there.tp2", "x");
  d.write("sub/deep.tp2", "x");
  testing::Current_dir here(d.str());
  struct Case {
    std::vector<std::string> names;
    std::string found;
  };
  const std::vector<Case> cases = {
      {{"THERE.TP2"}, "THERE.TP2"},
      {{"mymod/there.tp2"}, "there.tp2"},
      {{"missing.tp2", "sub/DEEP.tp2"}, "sub/DEEP.tp2"},
      {{"nowhere/gone.tp2", "there.tp2"}, "there.tp2"},
  };
  for (const Case& c : cases) EXPECT_EQ(tpuninstall::find_best_file(c.names), c.found);
  EXPECT_EQ(testing::failure_of([] { tpuninstall::find_best_file({"gone.tp2", "deep.tp2"}); }),
            "Failure(\"TP2 not found!\")");
}

}  // namespace
}  // namespace kemlu
