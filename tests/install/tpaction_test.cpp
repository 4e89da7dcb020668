// The action interpreter through the real grammar: the failure policy at
// every nesting level, --clear-memory, and the small kinds (CLEAR_MEMORY,
// CLEAR_IDS_MAP, SILENT, VERBOSE, PRINT, FAIL, REQUIRE_FILE, FORBID_FILE,
// ACTION_READLN, RANDOM_SEED, inlined files).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "support/engine_run.h"
#include "support/snippet.h"
#include "support/test_support.h"
#include "tp/settings.h"

namespace kemlu {
namespace {

using testing::try_actions;

std::string failure(const std::string& message) { return "Failure(\"" + message + "\")"; }
const std::string stop = "Stopping installation because of error.\n";
std::string continuing(const std::string& failure) { return "WARNING: Continuing despite [" + failure + "]\n"; }

std::string value_of(const std::string& name) { return testing::bound_text(name).value_or("unset"); }

// The small game, with the installer state and the output flags as at
// start-up for every case.
class Tpaction : public ::testing::Test {
 protected:
  Tpaction() : saved_(tpstate::state) {
    tpstate::state = tpstate::State{};
    testing::reset_util_flags();
  }
  ~Tpaction() override {
    tpstate::state = std::move(saved_);
    testing::reset_util_flags();
  }

 private:
  tpstate::State saved_;

 protected:
  testing::Snippet_game game;
};

// Standard input for the length of a scope, read from a text.
class Console_input {
 public:
  explicit Console_input(const std::string& text) : text_(text), old_(util_state.console_in) {
    in_ = text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
    util_state.console_in = in_;
  }
  ~Console_input() {
    util_state.console_in = old_;
    std::fclose(in_);
  }

 private:
  std::string text_;
  std::FILE* old_;
  std::FILE* in_ = nullptr;
};

// ---------------------------------------------------------------------------
// The failure policy.

TEST_F(Tpaction, AFailureStopsAtEveryLevelOrContinuesAtTheInnermost) {
  const std::string nested =
      "ACTION_IF 1 BEGIN\n"
      "  ACTION_IF 1 BEGIN FAIL ~boom~ PRINT ~inner~ END\n"
      "  PRINT ~middle~\n"
      "END\n"
      "PRINT ~outer~";
  const std::string macro =
      "DEFINE_ACTION_MACRO m BEGIN\n"
      "  ACTION_IF 1 BEGIN FAIL ~boom~ PRINT ~inner~ END\n"
      "  PRINT ~middle~\n"
      "END\n"
      "LAM m PRINT ~outer~";
  struct Case {
    std::string script;
    bool continue_on_error;
    std::string printed, failure;
  };
  const std::vector<Case> cases = {
      {"FAIL ~boom~", false, "FAILURE:\nboom\n" + stop, failure("boom")},
      {nested, false, "FAILURE:\nboom\n" + stop + stop + stop, failure("boom")},
      {"FAIL ~boom~ PRINT ~next~", true, "FAILURE:\nboom\n" + continuing(failure("boom")) + "\nnext\n", ""},
      {nested, true, "FAILURE:\nboom\n" + continuing(failure("boom")) + "\ninner\n\nmiddle\n\nouter\n", ""},
      {macro, false, "FAILURE:\nboom\n" + stop + stop + stop, failure("boom")},
      {macro, true, "FAILURE:\nboom\n" + continuing(failure("boom")) + "\ninner\n\nmiddle\n\nouter\n", ""},
      // A kind of another family fails as any action does.
      {"ACTION_IF 1 BEGIN COPY_LARGE ~a~ ~b~ END", false, "Copying 1 file ...\nERROR: error copying [a]\n" + stop + stop,
       "Sys_error(\"a: No such file or directory\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::reset_util_flags();
    settings.continue_on_error = c.continue_on_error;
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(r.logged, c.printed);
    EXPECT_EQ(r.failure, c.failure);
    // A stop is the run's error status; a warning only marks the component.
    EXPECT_EQ(util_state.return_value, c.continue_on_error ? 0 : 1);
    EXPECT_EQ(util_state.errors_flag, c.continue_on_error);
  }
}

// --clear-memory forgets the variables after every action that completes,
// nested ones included, and keeps what names the installation.
TEST_F(Tpaction, ClearMemoryAfterEveryAction) {
  var::set_string("TP2_AUTHOR", "me");
  var::set_string("LANGUAGE", "english");
  var::set_string("TP2_FILE_NAME", "setup-mod.tp2");
  tpstate::state.clear_memory = true;
  const testing::Run r = try_actions(
      "OUTER_SET x = 1 PRINT ~[%x%]~\n"
      "ACTION_IF 1 BEGIN OUTER_SET y = 2 PRINT ~[%y%]~ END");
  const std::string clear = "Clearing the memory.\n";
  EXPECT_EQ(r.printed, clear + "\n[%x%]\n" + clear + clear + "\n[%y%]\n" + clear + clear);
  EXPECT_EQ(r.failure, "");
  EXPECT_TRUE(tpstate::state.clear_memory);
  EXPECT_EQ(value_of("x"), "unset");
  EXPECT_EQ(value_of("TP2_AUTHOR"), "me");
  EXPECT_EQ(value_of("LANGUAGE"), "english");
  EXPECT_EQ(value_of("TP2_FILE_NAME"), "setup-mod.tp2");
  EXPECT_EQ(value_of("KEMLU_OS"), "unix");

  // A failed action is not followed by a clearing (the failure passes on).
  var::set_int32("z", 3);
  EXPECT_EQ(try_actions("FAIL ~no~").printed, "FAILURE:\nno\n" + stop);
  EXPECT_EQ(value_of("z"), "3");
}

TEST_F(Tpaction, ClearMemoryKeepsTheInstallationsNamesAndTheArrayKeys) {
  var::set_string("TP2_AUTHOR", "me");
  var::set_int32("LANGUAGE", 2);
  var::set_int32("other", 5);
  var::set_int32("NAME1", 99);  // a built-in offset name, rebound
  var::state.array_key_table.replace("arr", var::Array_keys{});
  const testing::Run r = try_actions("CLEAR_MEMORY");
  EXPECT_EQ(r.printed, "Clearing the memory.\n");
  EXPECT_EQ(value_of("TP2_AUTHOR"), "me");
  EXPECT_EQ(value_of("LANGUAGE"), "2");
  // An unset one is kept as its own %NAME% text.
  EXPECT_EQ(value_of("TP2_FILE_NAME"), "%TP2_FILE_NAME%");
  EXPECT_EQ(value_of("other"), "unset");
  EXPECT_EQ(var::get_int32("NAME1"), 8);
  EXPECT_EQ(value_of("KEMLU_ARCH"), var::get_string("%KEMLU_ARCH%"));
  EXPECT_NE(value_of("KEMLU_VER"), "unset");
  EXPECT_TRUE(var::state.array_key_table.contains("arr"));
}

// ---------------------------------------------------------------------------
// Output: SILENT, VERBOSE, PRINT, FAIL.

TEST_F(Tpaction, PrintEndsSilenceAndSubstitutes) {
  var::set_int32("n", 4);
  struct Case {
    std::string script, printed, logged, failure;
  };
  const std::string ids = "Clearing the IDS map.\n";
  const std::vector<Case> cases = {
      {"SILENT CLEAR_IDS_MAP PRINT ~hello %n%~ CLEAR_IDS_MAP", "\nhello 4\n" + ids, ids + "\nhello 4\n" + ids, ""},
      {"SILENT CLEAR_IDS_MAP VERBOSE CLEAR_IDS_MAP", ids, ids + ids, ""},
      {"PRINT ~100%~", "\n100%\n", "\n100%\n", ""},
      {"SILENT FAIL ~bad %n%~", "", "FAILURE:\nbad 4\n" + stop, failure("bad 4")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    util_state.silent_flag = false;
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_EQ(r.logged, c.logged);
    EXPECT_EQ(r.failure, c.failure);
  }
  util_state.silent_flag = false;
}

// ---------------------------------------------------------------------------
// REQUIRE_FILE and FORBID_FILE.

TEST_F(Tpaction, RequireAndForbidFiles) {
  const std::string size = std::to_string(file_size("chitin.key"));
  const std::string required = "Checking for required files ...\n";
  const std::string forbidden = "Checking for forbidden files ...\n";
  var::set_string("f", "chitin.key");
  // The line the console does not see: log_or_print goes to the log alone
  // while one is open.
  struct Case {
    std::string script, heading, log_only, printed, failure;
  };
  const std::vector<Case> cases = {
      {"REQUIRE_FILE ~chitin.key~ ~needed~", required, "[chitin.key] found: " + size + " bytes\n", "", ""},
      // Any spelling of an existing file finds it.
      {"REQUIRE_FILE ~CHITIN.KEY~ ~needed~", required, "[CHITIN.KEY] found: " + size + " bytes\n", "", ""},
      {"REQUIRE_FILE ~missing.txt~ ~You need it~", required, "", "[missing.txt] not found\n\nYou need it\n" + stop,
       failure("missing.txt")},
      // The name is used as written.
      {"REQUIRE_FILE ~%f%~ ~x~", required, "", "[%f%] not found\n\nx\n" + stop, failure("%f%")},
      {"FORBID_FILE ~missing.txt~ ~x~", forbidden, "[missing.txt] not found (as desired)\n", "", ""},
      {"FORBID_FILE ~chitin.key~ ~It must go~", forbidden, "",
       "[chitin.key] found: " + size + " bytes\n\nIt must go\n" + stop, failure("chitin.key")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.printed, c.heading + c.printed);
    EXPECT_EQ(r.logged, c.heading + c.log_only + c.printed);
    EXPECT_EQ(r.failure, c.failure);
  }
}

// ---------------------------------------------------------------------------
// ACTION_READLN: answers read and recorded while interactive, replayed
// once not (a later TP2 of the run, or a re-install).

TEST_F(Tpaction, ReadlnRecordsAnswersAndReplaysThem) {
  {
    Console_input in("yes\r\nno\nlast");
    const testing::Run r = try_actions("ACTION_READLN a ACTION_READLN ~b~ ACTION_READLN EVALUATE_BUFFER ~%a%x~");
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.printed, "");
  }
  EXPECT_EQ(value_of("a"), "yes");
  EXPECT_EQ(value_of("b"), "no");
  EXPECT_EQ(value_of("yesx"), "last");
  auto& answers = tpstate::state.readln_answers;
  ASSERT_EQ(answers.size(), 3u);  // newest first
  EXPECT_EQ(answers[0].answer, "last");
  EXPECT_EQ(answers[2].answer, "yes");

  // The component installer keeps them oldest first and hands them back
  // first answer first.
  std::reverse(answers.begin(), answers.end());
  tpstate::state.interactive = false;
  {
    Console_input in("typed\n");  // not read
    const testing::Run r = try_actions("ACTION_READLN x ACTION_READLN y");
    EXPECT_EQ(r.failure, "");
  }
  EXPECT_EQ(value_of("x"), "yes");
  EXPECT_EQ(value_of("y"), "no");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].answer, "last");

  const testing::Run r = try_actions("ACTION_READLN z ACTION_READLN w");
  EXPECT_EQ(value_of("z"), "last");
  EXPECT_EQ(r.printed, "Not enough backed up entries in your replies" + stop);
  EXPECT_EQ(r.failure, failure("Missing READLN strings"));
  EXPECT_EQ(value_of("w"), "unset");
}

TEST_F(Tpaction, ReadlnAtTheEndOfInputFails) {
  for (const std::string input : {"", "\n"}) {
    Console_input in(input);
    const testing::Run r = try_actions("ACTION_READLN a ACTION_READLN b");
    EXPECT_EQ(r.failure, "End_of_file");
  }
  // The empty line was an answer.
  EXPECT_EQ(value_of("a"), "");
  EXPECT_EQ(value_of("b"), "unset");
}

// ---------------------------------------------------------------------------
// RANDOM_SEED.

TEST_F(Tpaction, RandomSeedRepeatsSequences) {
  const std::string draws =
      "OUTER_SET a = RANDOM (1 1000000) OUTER_SET b = RANDOM (1 1000000) "
      "OUTER_TEXT_SPRINT s ~%s% %a%,%b%~";
  var::set_string("s", "");
  EXPECT_EQ(try_actions("RANDOM_SEED 0 " + draws + " RANDOM_SEED 0 " + draws + " RANDOM_SEED 7 " + draws).failure,
            "");
  const std::string s = value_of("s");
  const size_t second = s.find(' ', 1), third = s.find(' ', second + 1);
  EXPECT_EQ(s.substr(0, second), s.substr(second, third - second));
  EXPECT_NE(s.substr(0, second), s.substr(third));

  // The same state as seeding the generator directly.
  EXPECT_EQ(try_actions("RANDOM_SEED 123 - 23").failure, "");
  const tppe::Random_state seeded = tppe::state.random;
  tppe::random_seed(100);
  EXPECT_EQ(tppe::state.random, seeded);
}

TEST_F(Tpaction, RandomSeedFromTheSystemWhenTheValueFails) {
  tppe::state.report_int_conversion = false;
  struct Case {
    const char* script;
    std::string printed;
  };
  // No conversion error; other failures say what they say.
  const std::vector<Case> cases = {
      {"RANDOM_SEED ~abc~", ""},
      {"RANDOM_SEED unset_variable", ""},
      {"RANDOM_SEED BYTE_AT 3", "ERROR: illegal 1-byte read from offset 3 of 0-byte file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const tppe::Random_state before = tppe::state.random;
    const testing::Run r = try_actions(c.script);
    EXPECT_EQ(r.failure, "");
    EXPECT_EQ(r.printed, c.printed);
    EXPECT_NE(tppe::state.random, before);
    EXPECT_TRUE(tppe::state.report_int_conversion);  // on again, whatever it was
  }
}

// ---------------------------------------------------------------------------
// Inlined files.

TEST_F(Tpaction, InlinedFilesHideEarlierOnesOfTheirName) {
  var::set_string("n", "inl_test");
  util_state.modder_flag = true;
  const testing::Run r = try_actions(
      "<<<<<<<< %n%.txt\nfirst %n%\n>>>>>>>>\n"
      "<<<<<<<< %n%.txt\nsecond %n%\n>>>>>>>>\n");
  EXPECT_EQ(r.failure, "");
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(r.logged,
            "Defined Inlined File [inl_test.txt] (length 10)\n"
            "Defined Inlined File [inl_test.txt] (length 11)\n");
  // The name is substituted, the text is not; readers see the second.
  EXPECT_EQ(load_file("inl_test.txt"), "second %n%\n");
  EXPECT_EQ(testing::eval("FILE_CONTAINS ~inl_test.txt~ ~second~").value, 1);
}

}  // namespace
}  // namespace kemlu
