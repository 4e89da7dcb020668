// Helpers shared by the test suites: capturing what the program prints,
// temporary folders, and resetting run-wide state between cases.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace kemlu::testing {

/// Captures standard output (util_state.console) and, when asked, opens a
/// debug log into memory. Everything is restored on destruction.
class Output_capture {
 public:
  explicit Output_capture(bool with_log = false);
  ~Output_capture();
  Output_capture(const Output_capture&) = delete;
  Output_capture& operator=(const Output_capture&) = delete;
  std::string console();
  std::string log();

 private:
  std::FILE* old_console_;
  std::FILE* old_log_;
  char* out_buf_ = nullptr;
  size_t out_len_ = 0;
  std::FILE* out_ = nullptr;
  char* log_buf_ = nullptr;
  size_t log_len_ = 0;
  std::FILE* log_ = nullptr;
};

/// A fresh folder under the system's temporary folder, removed at the end.
class Temp_dir {
 public:
  Temp_dir();
  ~Temp_dir();
  Temp_dir(const Temp_dir&) = delete;
  Temp_dir& operator=(const Temp_dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  /// Writes a file (creating its folders) and returns its full path.
  std::string write(const std::string& rel, const std::string& bytes) const;
  std::string read(const std::string& rel) const;

 private:
  std::filesystem::path path_;
};

/// Runs f and gives the text of the failure it raised, or "no failure".
std::string failure_of(const std::function<void()>& f);

/// Resets the output flags of the run to their start-up values.
void reset_util_flags();

}  // namespace kemlu::testing
