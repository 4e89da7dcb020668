// A clean installation engine for one test case: the evaluator's snippet
// game (Snippet_game: the standard small game loaded and made the current
// folder, the variables and settings as at start-up) with, besides, the
// installer state (macro and function tables, include caches) and the
// call nesting as at start-up; all of it put back when the case ends.
//
//   testing::Engine_case e;
//   e.write("mymod/lib.tpa", "OUTER_SET x = 1");
//   testing::run_actions("INCLUDE ~mymod/lib.tpa~");
//   EXPECT_EQ(testing::bound_text("x"), "1");
#pragma once

#include <functional>
#include <string>

#include "support/engine_run.h"
#include "support/snippet.h"

namespace kemlu::testing {

class Engine_case {
 public:
  /// add puts files into the game before it is built (resources of its
  /// archives, as Snippet_game takes them).
  explicit Engine_case(const std::function<void(Game_fixture&)>& add = {});
  ~Engine_case();
  Engine_case(const Engine_case&) = delete;
  Engine_case& operator=(const Engine_case&) = delete;
  Game_fixture& fixture() { return game_.fixture(); }
  /// Writes a file under the game folder (the current folder), replacing
  /// what was there.
  void write(const std::string& rel, const std::string& bytes) { game_.fixture().file(rel, bytes); }

 private:
  Snippet_game game_;
};

}  // namespace kemlu::testing
