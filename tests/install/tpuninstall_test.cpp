// Uninstalling from backups: hand-written record folders on a fixture game
// (and records made by the backing-up opener itself), each compared file
// by file with the tree expected afterwards; the step order, the COPY,
// MOVE, STRSET and AT steps with their failures; and the stack walk over
// the installed-mods log with its printed lines and statuses.
#include <gtest/gtest.h>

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
#include "install/tpstate.h"
#include "install/tpuninstall.h"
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
    for (const auto& [word, body] : texts) put(backup + "/" + std::to_string(n) + "/" + word + "." + std::to_string(n), body);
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
    Tree expected = before;
    expected["mymod/"] = "";
    expected["mymod/backup/"] = "";
    expected["mymod/backup/0/"] = "";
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
      expected["mymod/"] = "";
      expected["mymod/backup/"] = "";
      expected["mymod/backup/0/"] = "";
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
  Tree expected = before;
  expected["old/"] = "";
  expected["old/backup/"] = "";
  expected["old/backup/0/"] = "";
  EXPECT_EQ(differences(tree(), expected), "");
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
  Tree expected = before;
  expected["mymod/"] = "";
  expected["mymod/backup/"] = "";
  expected["mymod/backup/0/"] = "";
  EXPECT_EQ(differences(tree(), expected), "");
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

}  // namespace
}  // namespace kemlu
