// Runs a program (usually the kemlu binary) as a child process with a
// given command line, standard input, current folder and environment
// changes, and collects its exit status and both output streams.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kemlu::testing {

struct Program_result {
  int status = -1;  ///< exit code, 128 + signal number when killed
  std::string out;
  std::string err;
};

struct Program_run {
  std::vector<std::string> argv;  ///< argv[0] is also the program run
  std::string input;              ///< all of standard input (then its end)
  std::string cwd;                ///< "" for the current folder
  /// Variables to set (value) or remove (nullopt), applied in order.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  /// Run argv[0] as a name with this program file behind it (argv[0] can
  /// then be anything, e.g. "setup-mymod").
  std::string program;
};

Program_result run_program(const Program_run& run);

}  // namespace kemlu::testing
