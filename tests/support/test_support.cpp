/*
 * Redirects the program's console and log channels into memory streams, and provides temporary
 * folders, whole-file reading and failure texts for tests. An Output_capture swaps the channel
 * pointers in util_state and puts the old ones back when it ends, so captures can nest as long as
 * they end in reverse order.
 */
#include "test_support.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/util.h"

namespace kemlu::testing {

Memory_file::Memory_file() { file_ = open_memstream(&buf_, &len_); }

Memory_file::~Memory_file() { close(); }

void Memory_file::close() {
  // The stream is closed before its buffer is freed, because closing still flushes into that
  // buffer.
  std::fclose(file_);
  std::free(buf_);
  buf_ = nullptr;
  len_ = 0;
}

std::string Memory_file::text() {
  // open_memstream brings buf_ and len_ up to date only on a flush or close.
  std::fflush(file_);
  return std::string(buf_, len_);
}

void Memory_file::restart() {
  close();
  file_ = open_memstream(&buf_, &len_);
}

Output_capture::Output_capture(bool with_log)
    : old_console_(util_state.console), old_log_(util_state.log_channel) {
  util_state.console = out_.get();
  if (with_log) log_ = std::make_unique<Memory_file>();
  // Without a log of its own the capture sets the channel to null, so a log opened outside
  // receives nothing meanwhile.
  util_state.log_channel = log_ ? log_->get() : nullptr;
}

Output_capture::~Output_capture() {
  // The pointers go back before the members are destroyed, so util_state is not left with a closed
  // stream.
  util_state.console = old_console_;
  util_state.log_channel = old_log_;
}

std::string Output_capture::console() { return out_.text(); }

std::string Output_capture::log() { return log_ ? log_->text() : ""; }

Temp_dir::Temp_dir() {
  std::random_device rd;
  for (int i = 0; i < 100; ++i) {
    auto p = std::filesystem::temp_directory_path() / ("kemlu-test-" + std::to_string(rd()));
    // False means that the folder already exists, and another random name is tried, up to 100 in
    // all.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

Temp_dir::~Temp_dir() {
  std::error_code ec;
  // A test may have taken away the owner's rights to the folder, which would block its removal.
  // Errors go into ec because a destructor must not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string Temp_dir::write(const std::string& rel, const std::string& bytes) const {
  auto p = path_ / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

std::string Temp_dir::read(const std::string& rel) const { return read_file((path_ / rel).string()); }

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return exn_text(e);
  }
  return "no failure";
}

void reset_util_flags() {
  util_state.silent_flag = false;
  util_state.modder_flag = false;
  util_state.debug_internal_flag = false;
  util_state.errors_flag = false;
  util_state.return_value = 0;
}

}  // namespace kemlu::testing
