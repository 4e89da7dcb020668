// An in-memory file system for tests of code that reaches files through
// the file-name layer: a tree of folders and files with exact names,
// counting every call the layer makes, so tests can check both where
// things land and how often the disk was asked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/case_ins.h"
#include "platform/disk.h"

namespace kemlu::testing {

/// A case-sensitive tree in memory behind the Disk interface.
/// Descriptors are real (memory files), so reads and writes through them
/// work; what was written is taken into the tree when the descriptor is
/// closed through the layer.
class Memory_disk : public platform::Disk {
 public:
  explicit Memory_disk(std::string cwd = "/");
  ~Memory_disk() override;

  /// Adds a file or folder (and any missing parent folders).
  void add_file(const std::string& path, const std::string& bytes = "");
  void add_dir(const std::string& path);
  std::optional<std::string> contents(const std::string& path) const;
  /// Every path in the tree, sorted, the root left out.
  std::vector<std::string> paths() const;

  struct Calls {
    int stat = 0, list = 0, open = 0, mkdir = 0, rmdir = 0, unlink = 0, rename = 0, chmod = 0;
    int total() const { return stat + list + open + mkdir + rmdir + unlink + rename + chmod; }
  };
  Calls calls;

  std::string current_dir() override { return cwd_; }
  platform::File_status stat(const std::string& path) override;
  int list(const std::string& path, std::vector<std::string>& names) override;
  int open(const std::string& path, int flags, unsigned mode) override;
  int close(int fd) override;
  int mkdir(const std::string& path, unsigned mode) override;
  int rmdir(const std::string& path) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int chmod(const std::string& path, unsigned mode) override;

 private:
  struct Node {
    bool dir = false;
    std::string bytes;
    unsigned mode = 0644;
    std::uint64_t inode = 0;
  };
  int parent_error(const std::string& path) const;
  bool has_children(const std::string& dir) const;
  std::map<std::string, Node>::const_iterator first_below(const std::string& dir) const;
  std::string cwd_;
  std::map<std::string, Node> nodes_;
  std::map<int, std::uint64_t> writers_;  // descriptor -> inode written through it
  std::uint64_t next_inode_ = 1;
};

/// Puts a disk under the file-name layer for the life of the object, then
/// puts the real disk back (forgetting every cached listing both times).
class Disk_in_use {
 public:
  explicit Disk_in_use(platform::Disk& d) { platform::use_disk(d); }
  ~Disk_in_use() { platform::use_disk(platform::real_disk()); }
  Disk_in_use(const Disk_in_use&) = delete;
  Disk_in_use& operator=(const Disk_in_use&) = delete;
};

}  // namespace kemlu::testing
