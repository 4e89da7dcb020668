// Output functions, the debug log and the run's flags.
#include "base/util.h"

#include "platform/case_ins.h"

namespace kemlu {

// Sends finished texts to the console and the debug log, reads console lines and records warnings,
// all through util_state. A null log_channel means no log is open, and write_log then drops its
// text, so init_log has to run before anything meant for the log.
Util_state util_state;

void write_console(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), util_state.console);
  std::fflush(util_state.console);
}

void write_log(std::string_view text) {
  if (!util_state.log_channel) return;
  std::fwrite(text.data(), 1, text.size(), util_state.log_channel);
  std::fflush(util_state.log_channel);
}

void init_log(std::string_view version, const std::string& path) {
  std::FILE* f = nullptr;
  try {
    f = platform::open_channel(path, util_state.log_append_flag ? platform::Channel::APPEND : platform::Channel::WRITE,
                               platform::Translation::TEXT);
  } catch (const Error& e) {
    write_console(sprintf("WARNING: unable to open log file [%s]: %s", path, exn_text(e)));
    return;
  }
  // Closing waits until the new log has opened, so a failed open leaves the earlier log in use.
  if (util_state.log_channel) std::fclose(util_state.log_channel);  // a new log replaces the old
  util_state.log_channel = f;
  util_state.log_file_name = path;
  log_only("Kemlu v %s Log\n\n", version);
  for (const auto& w : util_state.argv) log_only(" %s", w);
  log_only("\n");
}

void close_log() {
  if (util_state.log_channel) std::fclose(util_state.log_channel);
  util_state.log_channel = nullptr;
}

std::optional<std::string> read_console_line() {
  std::string line;
  // An int keeps EOF distinct from the byte 0xFF.
  int c;
  while ((c = std::getc(util_state.console_in)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
  // A last line without a line end is still returned; an empty line gives an empty string, not
  // nullopt.
  if (c == EOF && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void set_errors(std::string_view file, int line) {
  if (util_state.debug_internal_flag) log_and_print("Warning at %s.%d\n", file, line);
  util_state.errors_flag = true;
}

}  // namespace kemlu
