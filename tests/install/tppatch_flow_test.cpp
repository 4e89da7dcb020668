// Patch control flow, nested buffers, includes and calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "game/load.h"
#include "install/tpstate.h"
#include "platform/case_ins.h"
#include "support/engine_case.h"
#include "support/engine_run.h"
#include "support/test_support.h"
#include "tp/settings.h"

namespace kemlu {
namespace {

using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

// One row: running patches on before must return after, and then each name in variables must hold
// its text. The what text labels a mismatch. The setup actions run in the same engine ahead of the
// patches, so the patches can use variables they bind.
struct Case {
  const char* what;
  std::string patches;
  std::string before, after;  // the buffer
  Expected variables;         // afterwards (nothing: unset)
  const char* setup = "";     // actions run first
};

// An engine and its small file tree are built anew for each row, so a variable left by one row
// cannot satisfy the next. EXPECT lets the remaining rows run after a mismatch. The lengths 4, 2
// and 3 of the files in items matter: rows of the folder walk read them back through
// BASH_FOR_SIZE.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    testing::Engine_case e;
    e.write("items/A.ITM", "aaaa");
    e.write("items/B.ITM", "bb");
    e.write("items/ABC.ITM", "abc");
    e.write("items/notes.txt", "n");
    // Writing a file inside it makes D.ITM a folder whose name fits the .itm pattern. A walk must
    // pass it over, so no expected list names it.
    e.write("items/D.ITM/inside", "a folder, not a file");
    e.write("more/Z.ITM", "z");
    testing::run_actions(c.setup);
    EXPECT_EQ(testing::run_patches(c.patches, c.before), c.after) << c.what;
    for (const auto& [name, value] : c.variables) EXPECT_EQ(testing::bound_text(name), value) << c.what << ": " << name;
  }
}

TEST(TppatchFlow, ConditionsAndLoops) {
  // The WHILE over BUFFER_LENGTH drops one leading byte per pass, from ten bytes down to four,
  // which leaves 6789. The FOR ends with i at 3, the value that made its condition false. In the
  // PATCH_FOR_EACH row %x% becomes z, the value x had before the loop; substituted at the second
  // pass it would be a, and seen would end as aa.
  run_cases({
      {"PATCH_IF takes the then-branch", "PATCH_IF 1 BEGIN WRITE_BYTE 0 65 END ELSE WRITE_BYTE 0 66", "xx", "Ax", {}},
      {"ELSE followed by a single patch", "PATCH_IF 0 THEN BEGIN WRITE_BYTE 0 65 END ELSE WRITE_BYTE 0 66", "xx",
       "Bx", {}},
      {"no ELSE", "PATCH_IF 0 BEGIN WRITE_BYTE 0 65 END", "xx", "xx", {}},
      {"the condition sees the buffer as it is now",
       "INSERT_BYTES 0 1 PATCH_IF BUFFER_LENGTH = 3 BEGIN WRITE_BYTE 0 65 END", "xx", "Axx", {}},
      {"WHILE over a changing BUFFER_LENGTH", "WHILE (BUFFER_LENGTH > 4) BEGIN DELETE_BYTES 0 1 END", "0123456789",
       "6789", {}},
      {"WHILE whose condition is 0 at once", "WHILE 0 BEGIN DELETE_BYTES 0 1 END", "ab", "ab", {}},
      {"FOR: init once, then body and step per pass", "FOR (SET i = 0; i < 3; ++i) BEGIN WRITE_BYTE i 65 END",
       "xxxx", "AAAx", {{"i", "3"}}},
      {"FOR whose condition is 0 at once", "FOR (SET i = 5; i < 3; ++i) BEGIN WRITE_BYTE 0 65 END", "xx", "xx",
       {{"i", "5"}}},
      {"PATCH_FOR_EACH substitutes every text before the first pass",
       "SPRINT x ~z~ SPRINT seen ~~ PATCH_FOR_EACH x IN ~a~ ~%x%~ BEGIN SPRINT seen ~%seen%%x%~ INSERT_BYTES 0 1 END",
       "", std::string(2, '\0'), {{"seen", "az"}, {"x", "z"}}},
  });
}

TEST(TppatchFlow, BashForWalksTheFilesFoundLastFirst) {
  // Each pass appends a space and the file's name, so seen shows both how many passes ran and in
  // which order.
  const std::string walk = " BEGIN SPRINT seen ~%seen% %BASH_FOR_FILE%~ END";
  // The pattern is in lower case and the files in upper case, so the rows that use it also depend
  // on matching without regard to case.
  const std::string all = "~items~ ~.*\\.itm$~";
  // Read as a pattern, a. would find ABC.ITM as well as A.ITM, and ab. would find ABC.ITM; taken
  // literally, only a. fits, at the start of A.ITM. In the last row the passes insert 2, 3 and 4
  // bytes into an empty buffer, and 9 remain only if each pass starts from the previous result.
  run_cases({
      {"regular files matching, the last listed first, the variables of the last pass kept",
       "SPRINT seen ~~ PATCH_BASH_FOR " + all + walk, "", "",
       {{"seen", " B.ITM ABC.ITM A.ITM"},
        {"BASH_FOR_FILESPEC", "ITEMS/A.ITM"},
        {"BASH_FOR_DIRECTORY", "ITEMS"},
        {"BASH_FOR_FILE", "A.ITM"},
        {"BASH_FOR_RES", "A"},
        {"BASH_FOR_SIZE", "4"}}},
      {"the pattern need only match at the start of the name",
       "SPRINT seen ~~ PATCH_BASH_FOR ~items~ ~a~" + walk, "", "", {{"seen", " ABC.ITM A.ITM"}}},
      {"EXACT_MATCH takes the pattern literally",
       "SPRINT seen ~~ PATCH_BASH_FOR ~items~ EXACT_MATCH ~a.~ ~items~ EXACT_MATCH ~ab.~" + walk, "", "",
       {{"seen", " A.ITM"}}},
      {"a later search's files come first; a missing folder finds nothing",
       "SPRINT seen ~~ PATCH_BASH_FOR " + all + " ~nowhere~ ~.*~ ~%d%~ ~.*~" + walk, "", "",
       {{"seen", " Z.ITM B.ITM ABC.ITM A.ITM"}}, "OUTER_SPRINT d ~more~"},
      {"each pass gets the buffer the last one left",
       "PATCH_BASH_FOR " + all + " BEGIN INSERT_BYTES 0 BASH_FOR_SIZE END", "", std::string(9, '\0'), {}},
  });
}

// A folder that cannot be searched is passed over with a warning; a
// missing one silently.
TEST(TppatchFlow, BashForWarnsAboutAFolderItCannotSearch) {
  testing::Engine_case e;
  e.write("items/A.ITM", "a");
  e.write("file.txt", "not a folder");
  testing::Output_capture out;
  // The flag is global, so it is cleared first; otherwise a value left by an earlier test would
  // decide the check after the silent search.
  util_state.errors_flag = false;
  testing::run_patches("PATCH_BASH_FOR ~nowhere~ ~.*~ BEGIN SET ran = 1 END", "");
  EXPECT_EQ(out.console(), "");
  EXPECT_FALSE(util_state.errors_flag);
  // Two of the three searches fail in different ways: file.txt is no folder, and \( opens a group
  // that is not closed. The third is sound, so ran being 1 shows that the failures did not stop
  // the patch.
  testing::run_patches("PATCH_BASH_FOR ~file.txt~ ~.*~ ~items~ ~\\(~ ~items~ ~.*~ BEGIN SET ran = 1 END", "");
  EXPECT_EQ(testing::bound_text("ran"), "1");
  const std::string console = out.console();
  EXPECT_NE(console.find("WARNING: PATCH_BASH_FOR: cannot search [file.txt]: "), std::string::npos) << console;
  EXPECT_NE(console.find("WARNING: PATCH_BASH_FOR: cannot search [items]: "), std::string::npos) << console;
  EXPECT_TRUE(util_state.errors_flag);
  util_state.errors_flag = false;
}

TEST(TppatchFlow, NestedBuffers) {
  // In the first row b is 121, the y of xyz, and a is 65 because it is read after the write to the
  // same inner buffer. For w the patches turn y into %y%, and the bound value is 2, so
  // substitution also happens after patching. In the INNER_ACTION row a is 1 and not 4: there
  // BUFFER_LENGTH does not count the three bytes of buf.
  run_cases({
      {"INNER_PATCH patches its text and leaves the buffer",
       "SPRINT t ~xyz~ INNER_PATCH ~%t%~ BEGIN READ_BYTE 1 b WRITE_BYTE 0 65 READ_BYTE 0 a END", "buf", "buf",
       {{"b", "121"}, {"a", "65"}}},
      {"INNER_PATCH_SAVE binds the patched text, substituted",
       "SET y = 2 INNER_PATCH_SAVE v ~x%y%~ BEGIN END "
       "INNER_PATCH_SAVE w ~y~ BEGIN INSERT_BYTES 0 1 WRITE_BYTE 0 37 INSERT_BYTES 2 1 WRITE_BYTE 2 37 END",
       "buf", "buf", {{"v", "x2"}, {"w", "2"}}},
      {"INNER_PATCH_FILE of a resource the game lacks does nothing",
       "INNER_PATCH_FILE ~NOPE.ITM~ BEGIN SET ran = 1 END", "buf", "buf", {{"ran", std::nullopt}}},
      {"INNER_ACTION runs actions and leaves the buffer", "INNER_ACTION BEGIN OUTER_SET a = BUFFER_LENGTH + 1 END",
       "buf", "buf", {{"a", "1"}}},
  });
}

// INNER_PATCH_FILE patches a copy of a game resource and drops it: the
// game keeps the resource as it was, and nothing lands in override.
TEST(TppatchFlow, InnerPatchFilePatchesACopy) {
  testing::Engine_case e;
  const std::string sword = e.fixture().resource_bytes("SWORD.ITM");
  testing::Output_capture out;
  EXPECT_EQ(testing::run_patches("SPRINT r ~SWORD~ INNER_PATCH_FILE ~%r%.ITM~ BEGIN "
                                 "SET size = BUFFER_LENGTH READ_BYTE 0 first WRITE_BYTE 0 0 END",
                                 "buf"),
            "buf");
  EXPECT_EQ(testing::bound_text("size"), std::to_string(sword.size()));
  // The cast keeps a first byte of 128 or more from turning negative where char is signed;
  // READ_BYTE is expected to give 0 to 255.
  EXPECT_EQ(testing::bound_text("first"), std::to_string(static_cast<unsigned char>(sword[0])));
  // Loading the resource again, after a patch that wrote 0 over the first byte of its copy, must
  // give the bytes taken before it.
  EXPECT_EQ(load::load_resource("test", load::the_game(), true, "SWORD", "ITM").bytes, sword);
  EXPECT_FALSE(platform::stat("override/sword.itm").exists());
  testing::run_patches("INNER_PATCH_FILE ~NOPE.ITM~ BEGIN SET ran = 1 END", "");
  EXPECT_EQ(out.console().find("ERROR"), std::string::npos) << out.console();
}

// A separate buffer is reported under its kind and its text as written.
TEST(TppatchFlow, SeparateBuffersAreNamedInMessages) {
  // Each script writes past the end of its inner buffer to provoke an error that has to name that
  // buffer. The second shows what "as written" means: %q% stays unsubstituted in the name, and the
  // quote inside the text is escaped.
  const std::pair<const char*, const char*> cases[] = {
      {"INNER_PATCH ~abc~ BEGIN WRITE_BYTE 5 0 END", "INNER_PATCH \"abc\""},
      {"SPRINT q ~abc~ INNER_PATCH ~a\"%q%~ BEGIN WRITE_BYTE 9 0 END", "INNER_PATCH \"a\\\"%q%\""},
      {"INNER_PATCH_SAVE v ~abc~ BEGIN WRITE_BYTE 5 0 END", "INNER_PATCH_SAVE \"abc\""},
      {"INNER_PATCH_FILE ~SWORD.ITM~ BEGIN WRITE_BYTE 5000 0 END", "INNER_PATCH_FILE \"SWORD.ITM\""},
  };
  for (const auto& [script, name] : cases) {
    testing::Engine_case e;
    testing::Output_capture out;
    EXPECT_THROW(testing::run_patches(script, "buffer"), Error) << script;
    EXPECT_NE(out.console().find(name), std::string::npos) << script << "\n" << out.console();
  }
}

// Actions inside a patch pass through the action interpreter's failure
// policy: under --continue a failure is a warning and the next action
// runs; otherwise it fails the patch.
TEST(TppatchFlow, InnerActionFollowsTheActionFailurePolicy) {
  // The second action tells the two policies apart: after is bound only if the action list went on
  // past the unknown function.
  const std::string script = "INNER_ACTION BEGIN LAF missing END OUTER_SET after = 1 END";
  {
    testing::Engine_case e;
    testing::Output_capture out;
    EXPECT_EQ(testing::failure_of([&] { testing::run_patches(script, "b"); }),
              "Failure(\"Unknown function: missing\")");
    EXPECT_EQ(out.console(), "Stopping installation because of error.\n");
    EXPECT_EQ(testing::bound_text("after"), std::nullopt);
  }
  {
    testing::Engine_case e;
    testing::Output_capture out;
    // This setting is global too. It is put back right after the run, before the output is
    // compared, so the tests that follow see the default policy.
    settings.continue_on_error = true;
    EXPECT_EQ(testing::run_patches(script, "b"), "b");
    settings.continue_on_error = false;
    EXPECT_EQ(out.console(), "WARNING: Continuing despite [Failure(\"Unknown function: missing\")]\n");
    EXPECT_EQ(testing::bound_text("after"), "1");
    util_state.errors_flag = false;
  }
}

// Patch libraries: parsed once, applied at every PATCH_INCLUDE, parsed
// again by PATCH_REINCLUDE; every name is substituted before the first
// file is read.
TEST(TppatchFlowInclude, ParsesOnceAndAppliesEveryTime) {
  testing::Engine_case e;
  e.write("mymod/lib.tpp", "SET n = n + 1 INSERT_BYTES 0 1");
  e.write("first.tpp", "SPRINT a ~second~ SET m = m + 1");
  e.write("second.tpp", "SET second = 1");
  testing::Output_capture out;
  // The messages about loading and restoring are expected on the console while this flag is set.
  // It is on for this one run only, since it is shared state.
  util_state.debug_internal_flag = true;
  EXPECT_EQ(testing::run_patches("SET n = 0 PATCH_INCLUDE ~MyMod\\Lib.TPP~ ~MyMod\\Lib.TPP~", ""),
            std::string(2, '\0'));
  util_state.debug_internal_flag = false;
  EXPECT_EQ(testing::bound_text("n"), "2");
  EXPECT_EQ(out.console(), "Loading MyMod\\Lib.TPP...\nMyMod\\Lib.TPP is already loaded, restoring the image...\n");

  // The file changes on disk while its parsed form stays cached. PATCH_INCLUDE must still add 1,
  // taking n from 2 to 3; only PATCH_REINCLUDE reads the new text and gives 100.
  e.write("mymod/lib.tpp", "SET n = 100");
  testing::run_patches("PATCH_INCLUDE ~MyMod\\Lib.TPP~", "");
  EXPECT_EQ(testing::bound_text("n"), "3");
  testing::run_patches("PATCH_REINCLUDE ~MyMod\\Lib.TPP~", "");
  EXPECT_EQ(testing::bound_text("n"), "100");

  // Both names become first.tpp before anything is read. That file then sets a to second, so a
  // name substituted late would load second.tpp: m would stop at 1 and second would be bound.
  testing::run_patches("SET m = 0 SPRINT a ~first~ PATCH_INCLUDE ~%a%.tpp~ ~%a%.tpp~", "");
  EXPECT_EQ(testing::bound_text("m"), "2");
  EXPECT_EQ(testing::bound_text("second"), std::nullopt);
}

TEST(TppatchFlowInclude, AParseFailureFailsAfterTheEarlierFiles) {
  testing::Engine_case e;
  e.write("good.tpp", "INSERT_BYTES 0 1");
  e.write("bad.tpp", "SET = =");
  testing::Output_capture out;
  EXPECT_THROW(testing::run_patches("PATCH_INCLUDE ~good.tpp~ ~bad.tpp~", ""), Parse_error);
  // Files are parsed in the order given and good.tpp comes first, so it is already cached when
  // bad.tpp fails. The file that failed must leave no entry behind.
  EXPECT_EQ(tpstate::state.patch_include_cache.count("good.tpp"), 1u);
  EXPECT_EQ(tpstate::state.patch_include_cache.count("bad.tpp"), 0u);
}

// The patch side of the calling convention: the body's buffer is the
// launch's result and survives the function's scope; values are
// evaluated against the current buffer.
TEST(TppatchFlowCall, FunctionsAndMacrosPatchTheCurrentBuffer) {
  // These are actions, run as each row's setup, so the functions and the macro exist before the
  // patches call them.
  const char* definitions =
      "DEFINE_PATCH_FUNCTION w INT_VAR at = 0 RET old BEGIN READ_BYTE at old WRITE_BYTE at 90 SET scratch = 1 END\n"
      "DEFINE_PATCH_FUNCTION len INT_VAR n = BUFFER_LENGTH RET n m BEGIN SET m = BUFFER_LENGTH END\n"
      "DEFINE_PATCH_MACRO mark BEGIN LOCAL_SET x = BUFFER_LENGTH WRITE_BYTE 0 x SET seen = x END";
  // In the first row old is 98, the b that Z replaced. In the second, three bytes plus two
  // inserted make BUFFER_LENGTH 5, so the default gives 5 and the explicit argument 10, while m is
  // 5 in the body. In the third, the macro's own x is 3 and the outer x is 7 again afterwards. The
  // expected text there is split in two literals because the hex escape would otherwise take in
  // the b and c.
  run_cases({
      {"writes survive, variables go unless returned", "LPF w INT_VAR at = 1 RET got = old END", "abcd", "aZcd",
       {{"got", "98"}, {"scratch", std::nullopt}, {"old", std::nullopt}}, definitions},
      {"defaults and arguments see the buffer as it is at the call",
       "INSERT_BYTES 0 2 LPF len RET a = n END LPF len INT_VAR n = BUFFER_LENGTH * 2 RET b = n c = m END", "abc",
       std::string(2, '\0') + "abc", {{"a", "5"}, {"b", "10"}, {"c", "5"}}, definitions},
      {"a macro's locals are evaluated against the buffer and uncovered afterwards",
       "SET x = 7 SPRINT which ~mark~ LPM ~%which%~", "abc", "\x03" "bc", {{"x", "7"}, {"seen", "3"}}, definitions},
  });
}

TEST(TppatchFlowCall, UnknownNames) {
  // In the first row m is unbound, so the reference stays in the name as it was written and shows
  // up in the failure.
  const std::pair<const char*, const char*> cases[] = {
      {"LPM ~%m%~", "Failure(\"Unknown macro: %m%\")"},
      {"LPF f END", "Failure(\"Unknown function: f\")"},
  };
  for (const auto& [script, failure] : cases) {
    testing::Engine_case e;
    EXPECT_EQ(testing::failure_of([&] { testing::run_patches(script, ""); }), failure) << script;
  }
}

}  // namespace
}  // namespace kemlu
