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

}  // namespace
}  // namespace kemlu
