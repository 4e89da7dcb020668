// The calling convention of macros and functions (run here through the
// action side, LAUNCH_ACTION_MACRO and LAUNCH_ACTION_FUNCTION; the patch
// side's own cases are with the patch kinds) and the nesting limit on
// both sides.
#include "install/tpcall.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/test_support.h"
#include "tp/settings.h"

namespace kemlu {
namespace {

using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One row of a success table. The script runs as top-level actions, then each name in after is
// looked up and compared; what only labels a failed expectation.
struct Case {
  const char* what;
  const char* script;
  // Only the names listed here are checked, so a variable that must not leak out of a call needs
  // its own row entry with std::nullopt.
  Expected after;  // variable -> text afterwards (nothing: unset)
};

// Compares optionals, so an unbound variable and one bound to the empty text are different
// results. A mismatch does not stop the loop, and the remaining names are still reported.
void expect_variables(const Case& c) {
  for (const auto& [name, value] : c.after) EXPECT_EQ(testing::bound_text(name), value) << c.what << ": " << name;
}

// What a function sees, binds and hands back.
TEST(TpcallFunction, BindsDefaultsThenArgumentsAndReturnsTexts) {
  // Each row traces one rule. In the first, the default binds x to 1 before the argument x = x is
  // evaluated, so the argument reads 1 and not the caller's 5; y gets 1 and x is 5 again
  // afterwards. In the dynamic scope row, inner reads z = 9 from the top level and w = 3 from
  // outer, and the 12 travels through outer's own r into y.
  const Case cases[] = {
      {"a default is bound first, and an argument naming it sees the default",
       "OUTER_SET x = 5\n"
       "DEFINE_ACTION_FUNCTION f INT_VAR x = 1 RET x BEGIN END\n"
       "LAF f INT_VAR x = x RET y = x END",
       {{"y", "1"}, {"x", "5"}}},
      {"arguments replace defaults; a call without them gets the defaults",
       "DEFINE_ACTION_FUNCTION f INT_VAR i = 1 STR_VAR s = ~d~ RET i s BEGIN END\n"
       "LAF f INT_VAR i = 2 + 3 STR_VAR s = ~given~ RET a = i b = s END\n"
       "LAF f RET c = i d = s END",
       {{"a", "5"}, {"b", "given"}, {"c", "1"}, {"d", "d"}}},
      {"dynamic scope: the body sees the caller's variables, a calling function's included",
       "OUTER_SET z = 9\n"
       "DEFINE_ACTION_FUNCTION inner RET r BEGIN OUTER_SET r = z + w END\n"
       "DEFINE_ACTION_FUNCTION outer INT_VAR w = 3 RET r BEGIN LAF inner RET r = r END END\n"
       "LAF outer RET y = r END",
       {{"y", "12"}, {"w", std::nullopt}, {"r", std::nullopt}}},
      {"a STR_VAR is not substituted beyond its own expression",
       "OUTER_SET x = 5\n"
       "DEFINE_ACTION_FUNCTION f STR_VAR s = ~~ RET s BEGIN END\n"
       "LAF f STR_VAR s = ~%x%~ RET plain = s END\n"
       "LAF f STR_VAR s = EVALUATE_BUFFER ~%x%~ RET evaluated = s END",
       {{"plain", "%x%"}, {"evaluated", "5"}}},
      {"what the function sets is gone afterwards unless returned",
       "OUTER_SET x = 5\n"
       "DEFINE_ACTION_FUNCTION f RET kept BEGIN OUTER_SET x = 6 OUTER_SET fresh = 1 OUTER_SPRINT kept ~k~ END\n"
       "LAF f RET got = kept END",
       {{"x", "5"}, {"fresh", std::nullopt}, {"kept", std::nullopt}, {"got", "k"}}},
      {"a call may bind names the definition does not declare",
       "DEFINE_ACTION_FUNCTION f RET extra BEGIN END\n"
       "LAF f INT_VAR extra = 4 RET y = extra END",
       {{"y", "4"}, {"extra", std::nullopt}}},
      {"both names of a RET pair are evaluated",
       "OUTER_SPRINT target ~dest~\n"
       "OUTER_SPRINT which ~v~\n"
       "DEFINE_ACTION_FUNCTION f STR_VAR v = ~text~ RET v BEGIN END\n"
       "LAF f RET EVALUATE_BUFFER ~%target%~ = EVALUATE_BUFFER ~%which%~ END",
       {{"dest", "text"}}},
      {"a later definition replaces the earlier one",
       "DEFINE_ACTION_FUNCTION f INT_VAR v = 1 RET v BEGIN END\n"
       "DEFINE_ACTION_FUNCTION f INT_VAR v = 2 RET v BEGIN END\n"
       "LAF f RET y = v END",
       {{"y", "2"}}},
  };
  for (const Case& c : cases) {
    // Constructed anew for each row because the rows reuse names such as f and x. The checks have
    // to stay inside this scope, while the case is alive.
    testing::Engine_case e;
    testing::run_actions(c.script);
    expect_variables(c);
    // Correct values alone would not show a scope left open, so the count of saves must also be
    // back at zero once the top-level script is done.
    EXPECT_EQ(var::state.variables.saves(), 0u) << c.what;
  }
}

// A returned integer reaches the caller as its decimal text.
TEST(TpcallFunction, AReturnedIntegerBecomesText) {
  testing::Engine_case e;
  testing::run_actions("DEFINE_ACTION_FUNCTION f INT_VAR n = 0 - 12 RET n BEGIN END LAF f RET y = n END");
  // The table itself is searched here, and its keys carry the percent signs; bound_text takes the
  // bare name.
  const var_value* y = var::state.variables.find("%y%");
  ASSERT_NE(y, nullptr);
  // Compares the stored value and not just its text, because the kind matters: 0 - 12 is computed
  // as an integer in the function, but y must hold the string -12.
  EXPECT_EQ(*y, var_value::of_string("-12"));
}

// A row whose script must fail. The failure is the complete text and is compared for equality,
// unlike the nesting rows, which search for a part of it.
struct Failing_case {
  const char* what;
  const char* script;
  const char* failure;
  Expected after;
};

// Shared by the function and macro tests. Each row checks the failure itself, then the variables,
// and last that both the saves and the depth counter were unwound on the way out.
void expect_failures(const std::vector<Failing_case>& cases) {
  for (const Failing_case& c : cases) {
    testing::Engine_case e;
    // Has to exist before the script runs, since the check for "ends early" below reads what was
    // printed during it.
    testing::Output_capture out;
    EXPECT_EQ(testing::failure_of([&] { testing::run_actions(c.script); }), c.failure) << c.what;
    // Keeps a row from passing for the wrong reason: a script cut short in reading would never
    // reach the call that is meant to fail.
    EXPECT_EQ(out.console().find("ends early"), std::string::npos) << c.what << ": the whole script was read";
    for (const auto& [name, value] : c.after) EXPECT_EQ(testing::bound_text(name), value) << c.what << ": " << name;
    EXPECT_EQ(var::state.variables.saves(), 0u) << c.what;
    // A level not given back by a failing call would shrink the room that later calls have under
    // the nesting limit.
    EXPECT_EQ(tpcall::state.depth, 0) << c.what;
  }
}

// Every failure of a call leaves the caller's variables as they were
// before it, with the function's scope closed.
TEST(TpcallFunction, FailuresCloseTheScope) {
  // In the unknown return value row the body has already set a to 1 when the lookup of z fails,
  // yet a must read 7 again and y stay unbound. In the last row p is bound by its default before q
  // fails, so p shows that a half-finished binding is undone too.
  expect_failures({
      {"an unknown function", "LAF g END", "Failure(\"Unknown function: g\")", {}},
      {"a function name is not substituted",
       "OUTER_SPRINT n ~f~ DEFINE_ACTION_FUNCTION f BEGIN END LAF ~%n%~ END", "Failure(\"Unknown function: %n%\")",
       {}},
      {"a returned name the function does not return",
       "OUTER_SET a = 7 DEFINE_ACTION_FUNCTION f RET a BEGIN OUTER_SET a = 1 END LAF f RET y = z END",
       "Failure(\"Unknown return value: z\")", {{"a", "7"}, {"y", std::nullopt}}},
      {"a RET variable the function never set", "DEFINE_ACTION_FUNCTION f RET a BEGIN END LAF f RET y = a END",
       "Not_found", {{"y", std::nullopt}}},
      {"a failing body",
       "OUTER_SET x = 5 DEFINE_ACTION_FUNCTION f INT_VAR p = 1 BEGIN OUTER_SET x = 6 LAF g END END LAF f END",
       "Failure(\"Unknown function: g\")", {{"x", "5"}, {"p", std::nullopt}}},
      {"a failing default", "DEFINE_ACTION_FUNCTION f INT_VAR p = 1 q = unset_name BEGIN END LAF f END",
       "Not_found", {{"p", std::nullopt}}},
  });
}

// A macro runs in its caller's variables, its locals shadowing them.
TEST(TpcallMacro, RunsInTheCallersVariablesWithShadowingLocals) {
  // OUTER_SET changes whichever binding is visible. In the third row x = 3 lands on the local,
  // which is then removed, so the caller's 7 returns; s and t are built from the local 2, giving
  // a2 and ba2. In the last row y = 10 is set in f's scope, so only the returned z reaches the top
  // level.
  const Case cases[] = {
      {"the name is substituted for the lookup",
       "OUTER_SPRINT m ~foo~\n"
       "DEFINE_ACTION_MACRO foo BEGIN OUTER_SET ran = 1 END\n"
       "LAM ~%m%~",
       {{"ran", "1"}}},
      {"the body reads and changes the caller's variables",
       "OUTER_SET y = 1\n"
       "DEFINE_ACTION_MACRO m BEGIN OUTER_SET y = y + 1 END\n"
       "LAM m LAM m",
       {{"y", "3"}}},
      {"locals shadow the caller's variables and uncover them at the end",
       "OUTER_SET x = 7\n"
       "DEFINE_ACTION_MACRO m BEGIN\n"
       "  LOCAL_SET x = 2\n"
       "  LOCAL_SPRINT s ~a%x%~\n"
       "  LOCAL_TEXT_SPRINT t ~b%s%~\n"
       "  OUTER_SET seen = x\n"
       "  OUTER_SPRINT seen_s ~%s%~\n"
       "  OUTER_SPRINT seen_t ~%t%~\n"
       "  OUTER_SET x = 3\n"
       "END\n"
       "LAM m",
       {{"x", "7"}, {"seen", "2"}, {"seen_s", "a2"}, {"seen_t", "ba2"}, {"s", std::nullopt}, {"t", std::nullopt}}},
      {"a macro launched from a function works in the function's scope",
       "OUTER_SET x = 1\n"
       "DEFINE_ACTION_MACRO m BEGIN LOCAL_SET x = 10 OUTER_SET y = x END\n"
       "DEFINE_ACTION_FUNCTION f RET y BEGIN LAM m END\n"
       "LAF f RET z = y END",
       {{"x", "1"}, {"y", std::nullopt}, {"z", "10"}}},
  };
  for (const Case& c : cases) {
    testing::Engine_case e;
    testing::run_actions(c.script);
    expect_variables(c);
  }
}

// A failing macro uncovers its caller's variables all the same; an unknown
// one names itself as written.
TEST(TpcallMacro, Failures) {
  // In the first row z keeps its 2 after the failure: it was set with OUTER_SET and is no local,
  // and a macro has no scope of its own that would discard it. Only x and y are taken back.
  expect_failures({
      {"the body fails: the locals are removed",
       "OUTER_SET x = 7 DEFINE_ACTION_MACRO m BEGIN LOCAL_SET x = 2 LOCAL_SET y = 3 OUTER_SET z = x LAF g END END\n"
       "LAM m",
       "Failure(\"Unknown function: g\")", {{"x", "7"}, {"y", std::nullopt}, {"z", "2"}}},
      {"a local fails: those bound before it are removed",
       "OUTER_SET x = 7 DEFINE_ACTION_MACRO m BEGIN LOCAL_SET x = 2 LOCAL_SET y = unset_name END LAM m",
       "Not_found", {{"x", "7"}, {"y", std::nullopt}}},
      {"an unknown macro, named before substitution", "OUTER_SPRINT m ~nothing~ LAM ~%m%~",
       "Failure(\"Unknown Macro: %m%\")", {}},
  });
}

// Runaway recursion through either side, or through includes, fails
// with a clear message long before the stack runs out, and unwinds
// every level cleanly.
TEST(TpcallNesting, RecursionPastTheLimitFailsCleanly) {
  // A row has either actions or patches, and a null actions selects the patches. The failure is a
  // part of the message, so a row can name the launcher or leave it out.
  struct Recursion {
    const char* what;
    const char* setup;    // actions
    const char* actions;  // run after setup
    const char* patches;  // or these, over a buffer
    const char* failure;
  };
  // In the first row n does not count up: the default 0 is bound before n + 1 is evaluated, so
  // each nested call gets 1. It is there to give every level a binding to undo. The row through
  // actions alternates between a and p, so its text names neither and asks only for the limit.
  const Recursion cases[] = {
      {"an action function", "DEFINE_ACTION_FUNCTION r INT_VAR n = 0 BEGIN LAF r INT_VAR n = n + 1 END END",
       "LAF r END", nullptr, "LAUNCH_ACTION_FUNCTION r: more than 1000"},
      {"an action macro", "DEFINE_ACTION_MACRO r BEGIN LOCAL_SET n = 1 LAM r END", "LAM r", nullptr,
       "LAUNCH_ACTION_MACRO r: more than 1000"},
      {"a patch function", "DEFINE_PATCH_FUNCTION r BEGIN LPF r END END", nullptr, "LPF r END",
       "LAUNCH_PATCH_FUNCTION r: more than 1000"},
      {"a patch macro", "DEFINE_PATCH_MACRO r BEGIN LPM r END", nullptr, "LPM r",
       "LAUNCH_PATCH_MACRO r: more than 1000"},
      {"a patch function through actions",
       "DEFINE_PATCH_FUNCTION p BEGIN INNER_ACTION BEGIN LAF a END END END\n"
       "DEFINE_ACTION_FUNCTION a BEGIN OUTER_PATCH ~x~ BEGIN LPF p END END END",
       "LAF a END", nullptr, "more than 1000"},
      {"an action library including itself", "", "INCLUDE ~self.tpa~", nullptr, "INCLUDE self.tpa: more than 1000"},
      {"a patch library including itself", "", nullptr, "PATCH_INCLUDE ~self.tpp~",
       "PATCH_INCLUDE self.tpp: more than 1000"},
  };
  for (const Recursion& c : cases) {
    testing::Engine_case e;
    // Both libraries are written for every row, though only the two include rows read them; they
    // must exist before the script is run.
    e.write("self.tpa", "INCLUDE ~self.tpa~");
    e.write("self.tpp", "PATCH_INCLUDE ~self.tpp~");
    // Runs outside failure_of, so that an error in the definitions is not mistaken for the
    // expected recursion failure.
    testing::run_actions(c.setup);
    testing::Output_capture out;
    const std::string failure = testing::failure_of([&] {
      if (c.actions) testing::run_actions(c.actions);
      else testing::run_patches(c.patches, "abc");
    });
    EXPECT_NE(failure.find(c.failure), std::string::npos) << c.what << ": " << failure;
    EXPECT_EQ(tpcall::state.depth, 0) << c.what;
    EXPECT_EQ(var::state.variables.saves(), 0u) << c.what;
    // Matters for the rows that bind n at each level, as an INT_VAR or as a LOCAL_SET; each of
    // those levels has to remove its own binding while the failure passes through.
    EXPECT_EQ(testing::bound_text("n"), std::nullopt) << c.what << ": no level's binding is left";
  }
}

// Levels whose frames are large run out of their stack budget before
// they reach the depth limit: that too is a clean failure.
TEST(TpcallNesting, TheStackBudgetEndsRecursionBeforeTheDepthLimit) {
  testing::Engine_case e;
  testing::run_actions("DEFINE_ACTION_FUNCTION r BEGIN ACTION_IF 1 BEGIN LAF r END END END");
  // Spread over the 1000 levels of the depth limit, 64 KiB would leave about 65 bytes a level, far
  // less than a nested call with an ACTION_IF inside needs, so the budget is spent first.
  tpcall::state.stack_budget = 64 * 1024;
  testing::Output_capture out;
  const std::string failure = testing::failure_of([] { testing::run_actions("LAF r END"); });
  // The message is checked in two pieces. What stands between them is left open, so the test does
  // not depend on how many levels fit into the budget.
  EXPECT_NE(failure.find("LAUNCH_ACTION_FUNCTION r: "), std::string::npos) << failure;
  EXPECT_NE(failure.find(" nested macro, function and include levels have used up the stack"), std::string::npos)
      << failure;
  EXPECT_EQ(tpcall::state.depth, 0);
  EXPECT_EQ(var::state.variables.saves(), 0u);
}

// The limit counts open levels, not calls: a chain exactly as deep as the
// limit runs, and so do any number of calls one after another.
TEST(TpcallNesting, CallsWithinTheLimitRun) {
  // The calls with n from 999 down to 0 make 1000 open levels. The value goes through below
  // because INT_VAR n = n - 1 would see the callee's default 0 and pass -1, ending the recursion
  // at once. The loop's 2000 calls are twice the limit, so a depth not given back on return would
  // make it fail.
  testing::Engine_case e;
  testing::run_actions(
      "DEFINE_ACTION_FUNCTION down INT_VAR n = 0 RET n BEGIN\n"
      "  ACTION_IF n > 0 BEGIN OUTER_SET below = n - 1 LAF down INT_VAR n = below RET n = n END END\n"
      "END\n"
      "LAF down INT_VAR n = 999 RET deep = n END\n"
      "OUTER_FOR (i = 0; i < 2000; ++i) BEGIN LAF down RET n = n END END");
  // The innermost call returns its n of 0, and each level above overwrites its own n with it, so a
  // 0 here shows that the value came up through the whole chain.
  EXPECT_EQ(testing::bound_text("deep"), "0");
  EXPECT_EQ(tpcall::state.depth, 0);
}

}  // namespace
}  // namespace kemlu
