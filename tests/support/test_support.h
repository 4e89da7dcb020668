// Helpers shared by the test suites: capturing what the program prints,
// temporary folders, and resetting run-wide state between cases.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kemlu::testing {

/// A stream that writes into memory, for the output channels the program
/// is handed (its error channel, a copy's destination). The stream is
/// closed on destruction.
class Memory_file {
 public:
  Memory_file();
  ~Memory_file();
  Memory_file(const Memory_file&) = delete;
  Memory_file& operator=(const Memory_file&) = delete;
  std::FILE* get() const { return file_; }
  /// Everything written so far.
  std::string text();
  /// Starts again empty, as a new stream: whoever held get() must be
  /// handed it again.
  void restart();

 private:
  void close();
  char* buf_ = nullptr;
  size_t len_ = 0;
  std::FILE* file_ = nullptr;
};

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
  Memory_file out_;
  std::unique_ptr<Memory_file> log_;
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

/// The bytes of a file ("" when it cannot be read).
std::string read_file(const std::string& path);

/// Runs f and gives the text of the failure it raised, or "no failure".
std::string failure_of(const std::function<void()>& f);

/// Resets the output flags of the run to their start-up values.
void reset_util_flags();

}  // namespace kemlu::testing
