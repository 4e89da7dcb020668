// Script arrays through the real grammar, on both sides: every case runs
// once with the action kinds (ACTION_DEFINE_ARRAY, ACTION_PHP_EACH ...)
// and once with the patch kinds (PATCH_DEFINE_ARRAY, PATCH_PHP_EACH ...)
// inside an OUTER_PATCH, and both must leave the same variables. A loop
// body writes what it sees into the associative array "trace", whose
// keys come back in the order the passes ran.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/engine_run.h"
#include "support/snippet.h"

namespace kemlu {
namespace {

std::string value_of(const std::string& name) { return testing::bound_text(name).value_or("unset"); }

// The case's text for one side: {DEFINE}, {ASSOC}, {CLEAR} and {EACH}
// become that side's keywords; the patch side runs inside an OUTER_PATCH.
std::string on_side(std::string text, bool patches) {
  const std::map<std::string, std::pair<std::string, std::string>> words = {
      {"{DEFINE}", {"ACTION_DEFINE_ARRAY", "PATCH_DEFINE_ARRAY"}},
      {"{ASSOC}", {"ACTION_DEFINE_ASSOCIATIVE_ARRAY", "DEFINE_ASSOCIATIVE_ARRAY"}},
      {"{CLEAR}", {"ACTION_CLEAR_ARRAY", "PATCH_CLEAR_ARRAY"}},
      {"{EACH}", {"ACTION_PHP_EACH", "PATCH_PHP_EACH"}},
  };
  for (const auto& [word, keywords] : words)
    for (size_t at; (at = text.find(word)) != std::string::npos;)
      text.replace(at, word.size(), patches ? keywords.second : keywords.first);
  return patches ? "OUTER_PATCH ~~ BEGIN " + text + " END" : text;
}

// What a body records of a pass: the key, the value and the first two
// key shadows.
const std::string record = "{ASSOC} trace BEGIN ~%k%~ => ~%v% %k_0% %k_1%~ END";

struct Case {
  std::string name;
  std::string setup;  // actions, before
  std::string text;   // on both sides
  std::vector<std::string> trace;
  std::map<std::string, std::string> variables;  // afterwards
};

TEST(Tparray, DefiningClearingAndWalkingOnBothSides) {
  const std::vector<Case> cases = {
      {"indices in order",
       "",
       "{DEFINE} a BEGIN x ~y z~ END {EACH} a AS k => v BEGIN " + record + " END",
       {"0=x 0 %k_1%", "1=y z 1 %k_1%"},
       {{"a_0", "x"}, {"a_1", "y z"}, {"k", "1"}, {"v", "y z"}, {"k_0", "unset"}}},
      {"texts and values substituted, keys too",
       "OUTER_SPRINT n ~7~",
       "{DEFINE} a BEGIN ~<%n%>~ END {ASSOC} b BEGIN ~k%n%~ => ~<%n%>~ END {EACH} b AS k => v BEGIN " + record +
           " END",
       {"k7=<7> k7 %k_1%"},
       {{"a_0", "<7>"}, {"b_k7", "<7>"}}},
      {"a key defined twice is walked once, with its newest value",
       "",
       "{ASSOC} a BEGIN p => 1 q => 2 p => 3 END {EACH} a AS k => v BEGIN " + record + " END",
       {"p=3 p %k_1%", "q=2 q %k_1%"},
       {}},
      {"cleared keys are not walked; the elements stay",
       "",
       "{DEFINE} a BEGIN x END {CLEAR} a {EACH} a AS k => v BEGIN " + record + " END",
       {},
       {{"a_0", "x"}}},
      {"elements of several indices shadow each index",
       "OUTER_SPRINT $a(~x~ ~y~) ~xy~ OUTER_SPRINT k_0 ~outer~",
       "{EACH} a AS k => v BEGIN " + record + " END",
       {"x=xy x y"},
       {{"a_x_y", "xy"}, {"k", "x"}, {"k_0", "outer"}, {"k_1", "unset"}}},
      {"keys recorded by the body are not walked",
       "",
       "{DEFINE} a BEGIN x END {EACH} a AS k => v BEGIN {ASSOC} a BEGIN new => n END " + record + " END",
       {"0=x 0 %k_1%"},
       {{"a_new", "n"}}},
      // The defining kinds name the array as written, PHP_EACH substitutes.
      {"a defined name is not substituted",
       "OUTER_SPRINT p ~q~",
       "{DEFINE} ~%p%arr~ BEGIN x END {EACH} ~%p%arr~ AS k => v BEGIN " + record + " END",
       {},
       {{"%p%arr_0", "x"}, {"qarr_0", "unset"}}},
      {"a walked name is",
       "OUTER_SPRINT p ~q~",
       "{DEFINE} qarr BEGIN y END {EACH} ~%p%arr~ AS k => v BEGIN " + record + " END",
       {"0=y 0 %k_1%"},
       {}},
      {"an unbound name stays as written on both",
       "",
       "{DEFINE} ~%p%arr~ BEGIN x END {EACH} ~%p%arr~ AS k => v BEGIN " + record + " END",
       {"0=x 0 %k_1%"},
       {}},
      {"an array never defined gives no pass", "", "{EACH} nothing AS k => v BEGIN " + record + " END", {}, {}},
  };
  for (const bool patches : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((patches ? "patches: " : "actions: ") + c.name);
      testing::Snippet_game game;
      ASSERT_EQ(testing::try_actions(c.setup).failure, "");
      const testing::Run r = testing::try_actions(on_side(c.text, patches));
      EXPECT_EQ(r.failure, "");
      EXPECT_EQ(testing::array_walk("trace"), c.trace);
      for (const auto& [name, value] : c.variables) EXPECT_EQ(value_of(name), value) << name;
    }
  }
}

// A failing pass leaves its key shadows bound, and the failure passes on.
TEST(Tparray, AFailingPassKeepsItsShadows) {
  const std::vector<std::string> scripts = {
      "ACTION_DEFINE_ARRAY a BEGIN x y END ACTION_PHP_EACH a AS k => v BEGIN FAIL ~no~ END",
      "OUTER_PATCH ~~ BEGIN PATCH_DEFINE_ARRAY a BEGIN x y END PATCH_PHP_EACH a AS k => v BEGIN "
      "GET_OFFSET_ARRAY o 0 1 0 0 0 0 0 END END",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    testing::Snippet_game game;
    EXPECT_NE(testing::try_actions(script).failure, "");
    EXPECT_EQ(value_of("k"), "0");
    EXPECT_EQ(value_of("k_0"), "0");
  }
}

}  // namespace
}  // namespace kemlu
