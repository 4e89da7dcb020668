// Script snippets run the way the installation engine runs them: read by
// the full script grammar, then handed to the engine against a small game
// loaded for the test. The engine's case tables are built on it:
//
//   testing::Snippet_game g;                   // the game, current for the scope
//   var::set_int32("x", 7);
//   EXPECT_EQ(testing::eval("%x% + 1").value, 8);
//   testing::Outcome o = testing::eval("BYTE_AT 4", "abc");
//   // o.value is empty, o.failure the failure's text, o.printed the
//   // console lines ("ERROR: illegal 1-byte read ...")
//
// Value expressions are the first kind of snippet; action and patch lists
// fit beside them the same way (an Outcome per run, the buffer a patch
// list gives back added to it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compile/dc.h"
#include "install/tppe.h"
#include "support/game_fixture.h"
#include "tp/settings.h"
#include "tp/tp.h"

namespace kemlu::testing {

/// What a snippet gave: its value when it succeeded, else the text of its
/// failure (exn_text), and what it wrote meanwhile on the console and into
/// the debug log (a run with a debug log open, as installs have).
struct Outcome {
  std::optional<std::int32_t> value;
  std::string failure;
  std::string printed;
  std::string logged;
};

/// The value expression of a snippet, read by the full script grammar as
/// the value of "OUTER_SET snippet = TEXT". A snippet that does not read
/// as one expression fails (after the grammar's report).
Ref<Patch_Exp> parse_value(const std::string& text);

/// Evaluates the snippet's expression (eval_pe) against buffer and the
/// current game.
Outcome eval(const std::string& text, std::string_view buffer = {});

/// The standard small game of the fixture (Game_fixture::fill_standard),
/// with whatever add puts in before it is built, loaded as the current
/// game (every archive of its KEY opened already, so that snippets do not
/// print the archives' first-opening lines) and made the current folder
/// for the length of a scope. The
/// run-wide state the engine reads and writes starts as at start-up and
/// is put back at the end: the variables, the evaluator's state, the
/// installer settings and log, the translations and new strings.
class Snippet_game {
 public:
  explicit Snippet_game(const std::function<void(Game_fixture&)>& add = {});
  ~Snippet_game();
  Snippet_game(const Snippet_game&) = delete;
  Snippet_game& operator=(const Snippet_game&) = delete;

  game& get() { return in_use_->get(); }
  Game_fixture& fixture() { return fixture_; }

 private:
  Installer_settings saved_settings_;
  dc::State saved_dc_;
  tppe::State saved_tppe_;
  Game_fixture fixture_;
  std::unique_ptr<Game_in_use> in_use_;
  std::unique_ptr<Current_dir> here_;
};

}  // namespace kemlu::testing
