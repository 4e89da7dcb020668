// Output routing, the debug log header and the warning flag.
#include <gtest/gtest.h>

#include <functional>

#include "support/test_support.h"
#include "base/util.h"
#include "base/version.h"

namespace kemlu {
namespace {

using testing::Output_capture;

// Drives the output functions under chosen flags and compares the captured console and log text,
// then writes real debug logs and reads them back. A Writer pairs one function with two predicates
// that state where its text should go, and the first test asks them for all eight flag
// combinations. The flags and the command words live in the shared util_state, so tests that
// change them reset or restore them before they end.
struct Writer {
  const char* name;
  std::function<void()> write;
  // expected destinations given (silent, modder, log open)
  std::function<bool(bool, bool, bool)> to_console;
  std::function<bool(bool, bool, bool)> to_log;
};

TEST(Output, RoutingTableMatchesEveryFlagCombination) {
  const Writer writers[] = {
      {"log_or_print", [] { log_or_print("x%d", 1); },
       [](bool, bool, bool l) { return !l; }, [](bool, bool, bool l) { return l; }},
      {"log_only", [] { log_only("x%d", 1); },
       [](bool, bool, bool) { return false; }, [](bool, bool, bool l) { return l; }},
      {"log_and_print", [] { log_and_print("x%d", 1); },
       [](bool s, bool, bool) { return !s; }, [](bool, bool, bool l) { return l; }},
      {"log_or_print_modder", [] { log_or_print_modder("x%d", 1); },
       [](bool, bool m, bool l) { return m && !l; }, [](bool, bool m, bool l) { return m && l; }},
      {"log_only_modder", [] { log_only_modder("x%d", 1); },
       [](bool, bool, bool) { return false; }, [](bool, bool m, bool l) { return m && l; }},
      {"log_and_print_modder", [] { log_and_print_modder("x%d", 1); },
       [](bool s, bool m, bool) { return !s && m; }, [](bool, bool m, bool l) { return m && l; }},
  };
  for (const auto& w : writers) {
    // Bit 0 is silent, bit 1 modder, bit 2 log open. For example 5 means silent with an open log,
    // where log_and_print reaches the log only.
    for (int bits = 0; bits < 8; ++bits) {
      bool silent = bits & 1, modder = bits & 2, log = bits & 4;
      // Flags go back to their defaults before each combination, so nothing set for the previous
      // one remains.
      testing::reset_util_flags();
      util_state.silent_flag = silent;
      util_state.modder_flag = modder;
      // The argument decides whether a log is open, and the fresh capture makes "x1" the whole
      // expected text.
      Output_capture cap(log);
      w.write();
      SCOPED_TRACE(std::string(w.name) + " silent=" + std::to_string(silent) +
                   " modder=" + std::to_string(modder) + " log=" + std::to_string(log));
      EXPECT_EQ(cap.console(), w.to_console(silent, modder, log) ? "x1" : "");
      EXPECT_EQ(cap.log(), w.to_log(silent, modder, log) ? "x1" : "");
    }
  }
  testing::reset_util_flags();
}

TEST(Output, TextsWithNulBytesPassThrough) {
  Output_capture cap(true);
  // The explicit length 3 keeps the NUL and the "b" after it. With the brackets the output is 5
  // bytes, which a formatter that stopped at the NUL would cut short.
  std::string s("a\0b", 3);
  log_and_print("[%s]", s);
  EXPECT_EQ(cap.console(), std::string("[a\0b]", 5));
  EXPECT_EQ(cap.log(), std::string("[a\0b]", 5));
}

TEST(DebugLog, HeaderHoldsVersionAndEveryCommandWord) {
  testing::Temp_dir dir;
  std::string path = (dir.path() / "SETUP-X.DEBUG").string();
  auto saved = util_state.argv;
  // The header puts a space before each word, the program name included, which gives the line "
  // setup-x.exe --log f".
  util_state.argv = {"setup-x.exe", "--log", "f"};
  init_log(version, path);
  log_only("after\n");
  // Closing comes before the read, so that buffered text has reached the file.
  close_log();
  util_state.argv = saved;
  EXPECT_EQ(dir.read("SETUP-X.DEBUG"), "Kemlu v 21400 Log\n\n setup-x.exe --log f\nafter\n");
  // The name is still recorded after the log has been closed.
  EXPECT_EQ(util_state.log_file_name, path);
}

TEST(DebugLog, AppendModeKeepsEarlierText) {
  testing::Temp_dir dir;
  std::string path = dir.write("k.debug", "old\n");
  auto saved = util_state.argv;
  util_state.argv = {"kemlu"};
  // Without this flag the earlier test's way of opening would apply; with it the new header
  // follows "old\n".
  util_state.log_append_flag = true;
  init_log("1", path);
  close_log();
  util_state.log_append_flag = false;
  util_state.argv = saved;
  EXPECT_EQ(dir.read("k.debug"), "old\nKemlu v 1 Log\n\n kemlu\n");
}

TEST(DebugLog, UnopenableLogIsReportedOnceWithoutNewline) {
  Output_capture cap;
  init_log("1", "/nonexistent-folder/x.debug");
  // init_log does not raise when the file cannot be opened: it prints a warning and leaves the log
  // closed.
  EXPECT_FALSE(log_open());
  EXPECT_EQ(cap.console(),
            "WARNING: unable to open log file [/nonexistent-folder/x.debug]: "
            "Sys_error(\"/nonexistent-folder/x.debug: No such file or directory\")");
}

TEST(SetErrors, SetsTheWarningFlagAndTracesUnderDebug) {
  testing::reset_util_flags();
  {
    Output_capture cap;
    set_errors("a.cpp", 12);
    EXPECT_TRUE(util_state.errors_flag);
    EXPECT_EQ(cap.console(), "");
  }
  util_state.debug_internal_flag = true;
  {
    Output_capture cap;
    set_errors("a.cpp", 12);
    EXPECT_EQ(cap.console(), "Warning at a.cpp.12\n");
  }
  // A recorded warning leaves the return value at 0.
  EXPECT_EQ(util_state.return_value, 0);
  testing::reset_util_flags();
}

TEST(ValueOfOption, AbsentValueFails) {
  std::optional<int> none;
  EXPECT_EQ(value_of_option(std::optional<int>(3)), 3);
  try {
    value_of_option(none);
    // FAIL records a failure and leaves the test, so a call that raises nothing cannot pass
    // unnoticed.
    FAIL();
  } catch (const Failure& f) {
    EXPECT_EQ(f.text(), "Failure(\"value_of_option None\")");
  }
}

}  // namespace
}  // namespace kemlu
