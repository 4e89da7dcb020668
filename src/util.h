// The program's voice and its run-wide flags: the six printf-style output
// functions through which every message passes, the debug log they copy
// into, the warning flag and error status of the run, and
// value_of_option. Files, bytes and text utilities of the same unit are
// declared further down as they are added.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "format.h"
#include "latin1.h"

namespace kemlu {

/// Run-wide state of the output functions, one instance for the run.
struct Util_state {
  std::FILE* log_channel = nullptr;    ///< the open debug log, if any
  std::string log_file_name;           ///< the path given to init_log
  bool log_append_flag = false;        ///< --logapp
  bool silent_flag = false;            ///< console output of log_and_print suppressed
  bool modder_flag = false;            ///< diagnostics for mod authors on
  bool debug_internal_flag = false;    ///< --debug-vorn
  bool errors_flag = false;            ///< a warning was reported
  int return_value = 0;                ///< the run's error status
  std::FILE* console = stdout;         ///< standard output (tests may swap it)
  std::vector<std::string> argv;       ///< the command-line words, program first
};
extern Util_state util_state;

/// Writes a finished text to the console or the log, flushing at once.
void write_console(std::string_view text);
void write_log(std::string_view text);

inline bool log_open() { return util_state.log_channel != nullptr; }

template <class... A>
void log_or_print(std::string_view fmt, const A&... a) {
  std::string s = sprintf(fmt, a...);
  if (log_open()) write_log(s); else write_console(s);
}
template <class... A>
void log_only(std::string_view fmt, const A&... a) {
  if (log_open()) write_log(sprintf(fmt, a...));
}
template <class... A>
void log_and_print(std::string_view fmt, const A&... a) {
  if (util_state.silent_flag && !log_open()) return;
  std::string s = sprintf(fmt, a...);
  if (!util_state.silent_flag) write_console(s);
  if (log_open()) write_log(s);
}
template <class... A>
void log_or_print_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_or_print(fmt, a...);
}
template <class... A>
void log_only_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_only(fmt, a...);
}
template <class... A>
void log_and_print_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_and_print(fmt, a...);
}

/// Opens the debug log and writes its header: "Kemlu v %s Log\n\n", then
/// " %s" per command-line word and "\n". A log that cannot be opened is
/// reported on standard output and the run goes on without one.
void init_log(std::string_view version, const std::string& path);
/// Closes the debug log (the driver does this at exit).
void close_log();

/// Records a warning-level problem at the caller's source position.
void set_errors(std::string_view file, int line);
#define KEMLU_SET_ERRORS() ::kemlu::set_errors(__FILE_NAME__, __LINE__)

/// The value of a present option; fails with "value_of_option None".
template <class T>
const T& value_of_option(const std::optional<T>& o) {
  if (!o) throw Failure("value_of_option None");
  return *o;
}

}  // namespace kemlu
