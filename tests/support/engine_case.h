// A clean engine for one test case of the installation engine: the
// standard small game (Game_fixture::fill_standard) built, loaded as the
// current game and made the current folder, with the variable store, the
// installer state (macro and function tables, include caches) and the
// call depth as at start-up; all of it put back when the case ends.
//
//   testing::Engine_case e;
//   e.write("mymod/lib.tpa", "OUTER_SET x = 1");
//   testing::run_actions("INCLUDE ~mymod/lib.tpa~");
//   EXPECT_EQ(testing::variable("x"), "1");
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/engine_run.h"
#include "support/game_fixture.h"

namespace kemlu::testing {

class Engine_case {
 public:
  Engine_case();
  ~Engine_case();
  Engine_case(const Engine_case&) = delete;
  Engine_case& operator=(const Engine_case&) = delete;
  const Game_fixture& fixture() const { return f_; }
  /// Writes a file under the game folder (the current folder), replacing
  /// what was there.
  void write(const std::string& rel, const std::string& bytes) { f_.file(rel, bytes); }

 private:
  Game_fixture f_;
  std::optional<Game_in_use> g_;
  std::optional<Current_dir> cwd_;
};

/// The value of a script variable as text; nothing when it is unset.
std::optional<std::string> variable(std::string_view name);

}  // namespace kemlu::testing
