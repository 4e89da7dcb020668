// The run driver: one invocation of the program from its command line to
// its exit status. The run itself reads the options, decides between the
// setup auto mode, the "Enter arguments" prompt and an ordinary run, loads
// the game once, runs the tool modes and the TP2 installations in their
// fixed order and ends the run; the top level around it turns a failure
// into one "FATAL ERROR" line and then, whatever happened, writes the
// timings, runs the deferred commands, closes the debug log, pauses when
// asked to and gives the exit status.
//
// Owns: exe_base and the order of a run. Does not: parse options (myarg,
// options), know what a tool mode does, or install anything itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kemlu::driver {

/// What the driver keeps about the run beside the option settings.
struct State {
  /// The executable's name without folders and extension, upper-cased
  /// (SETUP-MYMOD for C:\Games\setup-mymod.exe).
  std::string exe_base;
};
extern State state;

/// exe_base for an argument 0.
std::string exe_base_of(std::string_view argv0);

/// The run, from the banner to the end of the run. Failures pass on to
/// the top level; an Exit_process ends everything at once.
void main_run();

/// The whole program for a command line (program name first): start-up,
/// the expansion of @files and wildcards, the run and the closing steps.
/// Gives the exit status.
int entry(const std::vector<std::string>& argv);

}  // namespace kemlu::driver
