// The file system underneath the file-name layer, reached through one
// narrow interface: status, listing, descriptor-level open and close,
// folder creation and removal, delete, rename and permission change, all
// on exact names. The real implementation calls the operating system;
// tests put an in-memory tree in its place.
//
// Everything here takes names exactly as spelled on disk, with "/" as the
// only separator. Case-insensitive resolution, "\" separators and the
// listing cache live one level up, in case_ins.h; nothing else in the
// program should call a Disk directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kemlu::platform {

/// What a status call tells about one name: whether it is there, what
/// kind of entry it is, its size, permission bits and identity (so two
/// names of one file can be recognised).
struct File_status {
  enum Kind { MISSING, FILE, DIRECTORY, OTHER };
  Kind kind = MISSING;
  int error = 0;               ///< errno when kind is MISSING
  long long size = 0;
  unsigned mode = 0;           ///< permission bits (07777)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool exists() const { return kind != MISSING; }
  bool is_directory() const { return kind == DIRECTORY; }
  bool same_file(const File_status& o) const {
    return exists() && o.exists() && device == o.device && inode == o.inode;
  }
};

/// The operations the program needs of a file system, on exact names.
/// Calls that can fail return 0 on success and an errno value otherwise;
/// open returns a descriptor, or minus an errno value.
class Disk {
 public:
  virtual ~Disk() = default;
  /// The absolute name of the current folder ("" when it has none).
  virtual std::string current_dir() = 0;
  virtual File_status stat(const std::string& path) = 0;
  /// The entry names of a folder, without "." and "..", in any order.
  virtual int list(const std::string& path, std::vector<std::string>& names) = 0;
  virtual int open(const std::string& path, int flags, unsigned mode) = 0;
  virtual int close(int fd) = 0;
  virtual int mkdir(const std::string& path, unsigned mode) = 0;
  virtual int rmdir(const std::string& path) = 0;
  virtual int unlink(const std::string& path) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int chmod(const std::string& path, unsigned mode) = 0;
};

/// The operating system's file system.
class Real_disk : public Disk {
 public:
  std::string current_dir() override;
  File_status stat(const std::string& path) override;
  int list(const std::string& path, std::vector<std::string>& names) override;
  int open(const std::string& path, int flags, unsigned mode) override;
  int close(int fd) override;
  int mkdir(const std::string& path, unsigned mode) override;
  int rmdir(const std::string& path) override;
  int unlink(const std::string& path) override;
  int rename(const std::string& from, const std::string& to) override;
  int chmod(const std::string& path, unsigned mode) override;
};

/// The one real disk of the run.
Real_disk& real_disk();

}  // namespace kemlu::platform
