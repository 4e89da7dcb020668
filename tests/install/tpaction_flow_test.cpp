// Action control flow, variables, loops, directory walks and patched
// texts through the real grammar (the array kinds themselves:
// tparray_test).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/util.h"
#include "base/var.h"
#include "support/engine_run.h"
#include "tp/settings.h"
#include "support/snippet.h"

namespace kemlu {
namespace {

using testing::try_actions;

std::string value_of(const std::string& name) { return testing::bound_text(name).value_or("unset"); }

struct Case {
  std::string script;
  std::map<std::string, std::string> variables;  // afterwards
  std::string printed = "";
  std::string failure = "";
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(r.printed, c.printed);
    for (const auto& [name, value] : c.variables) EXPECT_EQ(value_of(name), value) << name;
  }
}

class TpactionFlow : public ::testing::Test {
 protected:
  testing::Snippet_game game;
};

TEST_F(TpactionFlow, BranchesAndAssignments) {
  var::set_int32("n", 4);
  var::set_string("t", "%n%");
  check({
      {"ACTION_IF n = 4 THEN BEGIN OUTER_SET a = 1 END ELSE BEGIN OUTER_SET a = 2 END", {{"a", "1"}}},
      {"ACTION_IF n = 5 BEGIN OUTER_SET b = 1 END ELSE OUTER_SET b = 2", {{"b", "2"}}},
      {"ACTION_IF 0 BEGIN FAIL ~no~ END", {}},
      {"OUTER_SET c = n * 3 OUTER_SET c += 2 OUTER_SET c <<= 1", {{"c", "28"}}},
      {"OUTER_SET $arr(~%n%~) = 9", {{"arr_4", "9"}}},
      // Texts are substituted once, left to right.
      {"OUTER_SPRINT s ~[%t%]~ OUTER_TEXT_SPRINT u ~<%t%>~", {{"s", "[%n%]"}, {"u", "<%n%>"}}},
      {"OUTER_SPRINT s EVALUATE_BUFFER ~[%t%]~", {{"s", "[4]"}}},
      {"OUTER_SET d = ~x~", {{"d", "unset"}}, "ERROR: cannot convert x or %x% to an integer\n"
       "Stopping installation because of error.\n", "Not_found"},
  });
}

// OUTER_TEXT_SPRINT shadows the binding it finds; removing the newest
// (as the end of a macro that declared the name local does) uncovers it.
TEST_F(TpactionFlow, TextSprintShadows) {
  check({{"OUTER_TEXT_SPRINT x ~1~ OUTER_TEXT_SPRINT x ~2~", {{"x", "2"}}}});
  var::remove_local("x");
  EXPECT_EQ(value_of("x"), "1");
  check({{"OUTER_SPRINT y ~1~ OUTER_SPRINT y ~2~", {{"y", "2"}}}});
  var::remove_local("y");
  EXPECT_EQ(value_of("y"), "unset");
}

TEST_F(TpactionFlow, ForEachSubstitutesEveryTextFirst) {
  var::set_string("x", "z");
  check({{"ACTION_FOR_EACH x IN ~a~ ~%x%~ ~b%x%~ BEGIN OUTER_TEXT_SPRINT seen ~%seen%%x%,~ END", {{"x", "bz"}}}});
  EXPECT_EQ(value_of("seen"), "%seen%a,z,bz,");
  check({{"ACTION_FOR_EACH y IN BEGIN FAIL ~never~ END", {{"y", "unset"}}}});
}

// The separate buffer of OUTER_PATCH is reported under its own name, and
// only the patches' side effects remain.
TEST_F(TpactionFlow, PatchedTexts) {
  var::set_string("y", "%z%");
  var::set_int32("z", 3);
  var::set_int32("w", 2);
  check({
      // The text is substituted before the patches, the result again.
      {"OUTER_PATCH_SAVE v ~x%w%~ BEGIN END", {{"v", "x2"}}},
      {"OUTER_PATCH_SAVE v ~x%y%~ BEGIN END", {{"v", "x3"}}},
      {"OUTER_PATCH ~%w%~ BEGIN PATCH_DEFINE_ARRAY a BEGIN ~%w%~ END END", {{"a_0", "2"}}},
      {"OUTER_PATCH_SAVE v ~abc~ BEGIN WRITE_BYTE 0 0x41 INSERT_BYTES 3 1 WRITE_BYTE 3 0x25 END", {{"v", "Abc%"}}},
      {"OUTER_PATCH ~abc~ BEGIN GET_OFFSET_ARRAY o 1 4 0 0 0 0 0 END",
       {},
       "ERROR: illegal 4-byte read from offset 1 of 3-byte file INNER_PATCH \"abc\"\n"
       "Stopping installation because of error.\n",
       "Failure(\"INNER_PATCH \\\"abc\\\": read out of bounds (GET_OFFSET_ARRAY)\")"},
      // A failed patch list binds nothing.
      {"OUTER_PATCH_SAVE v ~abcd~ BEGIN GET_OFFSET_ARRAY o 4 4 0 0 0 0 0 END",
       {{"v", "Abc%"}},
       "ERROR: illegal 4-byte read from offset 4 of 4-byte file INNER_PATCH_SAVE \"abcd\"\n"
       "Stopping installation because of error.\n",
       "Failure(\"INNER_PATCH_SAVE \\\"abcd\\\": read out of bounds (GET_OFFSET_ARRAY)\")"},
  });
}

// The loops over actions are patch loops over an empty buffer: their
// initial and step patches may change it, and the condition sees it.
TEST_F(TpactionFlow, Loops) {
  const std::string stop = "Stopping installation because of error.\n";
  check({
      {"OUTER_SET i = 0 OUTER_WHILE i < 3 BEGIN OUTER_SET i = i + 1 END", {{"i", "3"}}},
      {"OUTER_WHILE 0 BEGIN FAIL ~never~ END", {}},
      {"OUTER_SPRINT s ~~ OUTER_FOR (SET i = 0; i < 3; ++i) BEGIN OUTER_TEXT_SPRINT s ~%s%%i%~ END",
       {{"i", "3"}, {"s", "012"}}},
      {"OUTER_SET n = 0 OUTER_FOR (INSERT_BYTES 0 2; BUFFER_LENGTH < 5; INSERT_BYTES 0 1) BEGIN OUTER_SET n += 1 END",
       {{"n", "3"}}},
      {"OUTER_FOR (j = 5; j < 3; ++j) BEGIN FAIL ~never~ END", {{"j", "5"}}},
      // A failing action stops its loop too; a failing patch only the loop.
      {"OUTER_WHILE 1 BEGIN FAIL ~x~ END", {}, "FAILURE:\nx\n" + stop + stop, "Failure(\"x\")"},
      {"OUTER_FOR (k = 0; k < 3; k = k + unset_name) BEGIN END", {{"k", "0"}},
       "ERROR: cannot convert unset_name or %unset_name% to an integer\n" + stop, "Not_found"},
  });
  settings.continue_on_error = true;
  check({{"OUTER_SET i = 0 OUTER_WHILE i < 2 BEGIN OUTER_SET i += 1 FAIL ~x~ END",
          {{"i", "2"}},
          "FAILURE:\nx\nWARNING: Continuing despite [Failure(\"x\")]\n"
          "FAILURE:\nx\nWARNING: Continuing despite [Failure(\"x\")]\n"}});
}

// A folder as a Windows user sees it: names in any case, listed by their
// folded names, reached by either separator and any spelling.
class TpactionFolders : public ::testing::Test {
 protected:
  testing::Snippet_game game{[](testing::Game_fixture& f) {
    f.file("Mymod/Mixed/b.itm", "bb");
    f.file("Mymod/Mixed/A.ITM", "a");
    f.file("Mymod/Mixed/abc.itm", "abc");
    f.file("Mymod/Mixed/c.Spl", "c");
    f.file("Mymod/Mixed/Sub/x.txt", "x");
    f.file("Mymod/Mixed/ab2/y.txt", "y");
  }};
};

TEST_F(TpactionFolders, FileAndDirectoryArrays) {
  var::set_string("d", "MYMOD\\mixed");
  struct Folder_case {
    std::string script;
    std::vector<std::string> walk;
    std::string failure = "";
  };
  const std::vector<Folder_case> cases = {
      {"GET_FILE_ARRAY f ~%d%~ ~~",
       {"0=MYMOD\\mixed/A.ITM", "1=MYMOD\\mixed/abc.itm", "2=MYMOD\\mixed/b.itm", "3=MYMOD\\mixed/c.Spl"}},
      // Matching at the start is enough, in any case.
      {"GET_FILE_ARRAY f ~mymod/MIXED~ ~a~", {"0=mymod/MIXED/A.ITM", "1=mymod/MIXED/abc.itm"}},
      {"GET_FILE_ARRAY f ~mymod/mixed~ ~.*\\.itm$~",
       {"0=mymod/mixed/A.ITM", "1=mymod/mixed/abc.itm", "2=mymod/mixed/b.itm"}},
      {"GET_DIRECTORY_ARRAY f ~mymod/mixed~ ~~", {"0=mymod/mixed/ab2", "1=mymod/mixed/Sub"}},
      {"GET_DIRECTORY_ARRAY f ~mymod/mixed~ ~.*~",
       {"0=mymod/mixed/.", "1=mymod/mixed/..", "2=mymod/mixed/ab2", "3=mymod/mixed/Sub"}},
      {"GET_DIRECTORY_ARRAY f ~mymod/mixed~ ~ab~", {"0=mymod/mixed/ab2"}},
      {"GET_FILE_ARRAY f ~mymod/none~ ~~", {}, "Sys_error(\"mymod/none: No such file or directory\")"},
  };
  for (const Folder_case& c : cases) {
    SCOPED_TRACE(c.script);
    while (var::state.array_key_table.remove("f")) {
    }
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.failure, c.failure);
    EXPECT_EQ(testing::array_walk("f"), c.walk);
  }
}

// ACTION_BASH_FOR visits the files it finds last first, named in upper
// case; a folder that is not there gives no pass.
TEST_F(TpactionFolders, BashFor) {
  const std::string record =
      "BEGIN OUTER_TEXT_SPRINT seen ~%seen%[%BASH_FOR_FILESPEC% %BASH_FOR_DIRECTORY% %BASH_FOR_FILE% "
      "%BASH_FOR_RES% %BASH_FOR_SIZE%]~ END";
  struct Bash_case {
    std::string search, seen;
  };
  const std::vector<Bash_case> cases = {
      {"~mymod/mixed~ ~a~",
       "[MYMOD/MIXED/ABC.ITM MYMOD/MIXED ABC.ITM ABC 3][MYMOD/MIXED/A.ITM MYMOD/MIXED A.ITM A 1]"},
      {"~mymod/mixed~ EXACT_MATCH ~c.s~ ~mymod/none~ ~.*~ ~MyMod\\Mixed~ ~b~",
       "[MYMOD\\MIXED/B.ITM MYMOD\\MIXED B.ITM B 2][MYMOD/MIXED/C.SPL MYMOD/MIXED C.SPL C 1]"},
  };
  for (const Bash_case& c : cases) {
    SCOPED_TRACE(c.search);
    var::set_string("seen", "");
    const testing::Run r = try_actions("ACTION_BASH_FOR " + c.search + " " + record);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(value_of("seen"), c.seen);
  }
}

}  // namespace
}  // namespace kemlu
