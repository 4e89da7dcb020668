// Files the program rewrites whole (the string tables, chitin.key, the
// installed-mods log) are written to a temporary file in the same folder
// and renamed over the old one only once every byte is on disk, so that a
// crash or a full disk never leaves half a file behind.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kemlu::platform {

/// A replacement for one file, written aside and put in place by
/// commit(). Destroyed without commit(), it deletes its temporary file and
/// leaves the old file as it was. The target's permission bits carry over
/// (made writable by its owner); a new target gets the usual ones.
class Atomic_file {
 public:
  /// Fails with Sys_error("NAME: reason") when the temporary file cannot
  /// be created.
  explicit Atomic_file(const std::string& name);
  ~Atomic_file();
  Atomic_file(const Atomic_file&) = delete;
  Atomic_file& operator=(const Atomic_file&) = delete;

  /// A buffered binary channel into the temporary file. Do not close it:
  /// commit() and the destructor do.
  std::FILE* channel();
  /// Appends bytes (through the channel).
  void write(std::string_view bytes);
  /// Flushes, syncs and closes the temporary file and renames it over the
  /// target. Fails with Sys_error when any write failed or the rename
  /// does; the old file is then left untouched.
  void commit();
  const std::string& temp_name() const { return temp_; }

 private:
  void discard() noexcept;
  std::string name_;
  std::string temp_;
  std::FILE* channel_ = nullptr;
  int fd_ = -1;
  bool done_ = false;
};

/// Replaces a file whole with bytes through an Atomic_file.
void write_file_atomically(const std::string& name, std::string_view bytes);

}  // namespace kemlu::platform
