// Whole-file replacement through a temporary file and a rename.
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "platform/case_ins.h"

namespace kemlu::platform {

namespace {
// Builds a file's new contents in a hidden sibling and renames it over the target. The constructor
// opens the sibling, writes collect in its channel, and commit() syncs before it renames. Every
// failure path ends by unlinking the sibling, and done_ keeps the destructor from discarding a
// second time.
unsigned temp_counter = 0;
}

Atomic_file::Atomic_file(const std::string& name) : name_(name) {
  Resolved r = resolve(name);
  if (r.leaf.empty()) throw Sys_error(name + ": " + std::strerror(EISDIR));
  File_status old = stat(r.path);
  if (old.is_directory()) throw Sys_error(name + ": " + std::strerror(EISDIR));
  File_status folder = stat(r.parent);
  if (!folder.is_directory()) throw Sys_error(name + ": " + std::strerror(folder.exists() ? ENOTDIR : ENOENT));
  // Staying in the target's folder keeps the rename within one directory. For /game/chitin.key,
  // process 812 tries /game/.chitin.key.kemlu-812-1 first.
  std::string base = (r.parent == "/" ? "" : r.parent) + "/." + r.leaf + ".kemlu-" + std::to_string(::getpid());
  int fd = -1;
  for (;;) {
    temp_ = base + "-" + std::to_string(++temp_counter);
    try {
      fd = open(temp_, O_WRONLY | O_CREAT | O_EXCL, 0666);
      break;
    } catch (const Sys_error&) {
      if (!stat(temp_).exists()) throw;  // not a name clash: a real failure
    }
  }
  fd_ = fd;
  try {
    // An old mode of 0444 becomes 0644 here.
    if (old.exists()) chmod(temp_, old.mode | S_IWUSR);
    channel_ = channel_of_descriptor(fd, Channel::WRITE);
  } catch (...) {
    if (!channel_) close(fd);
    try {
      unlink(temp_);
    } catch (const Sys_error&) {
    }
    throw;
  }
}

Atomic_file::~Atomic_file() {
  if (!done_) discard();
}

std::FILE* Atomic_file::channel() { return channel_; }

void Atomic_file::write(std::string_view bytes) {
  // A short write goes unreported here; the stream's error flag stays set until commit() tests it.
  if (channel_) std::fwrite(bytes.data(), 1, bytes.size(), channel_);
}

void Atomic_file::commit() {
  if (done_ || !channel_) throw Sys_error(name_ + ": " + std::strerror(EBADF));
  // Cleared so that an error flag left by an earlier write reports EIO, not a stale errno.
  errno = 0;
  int err = 0;
  if (std::fflush(channel_) != 0 || std::ferror(channel_)) err = errno ? errno : EIO;
  // EINVAL and EROFS mean the descriptor cannot be synced, which is tolerated.
  if (!err && ::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  if (err) {
    discard();
    throw Sys_error(name_ + ": " + std::strerror(err));
  }
  std::fclose(channel_);
  // Nulled so that discard() after a failed rename does not close the stream twice.
  channel_ = nullptr;
  try {
    rename(temp_, name_);
  } catch (const Sys_error&) {
    discard();
    throw;
  }
  done_ = true;
}

void Atomic_file::discard() noexcept {
  if (channel_) std::fclose(channel_);
  channel_ = nullptr;
  done_ = true;
  try {
    unlink(temp_);
  } catch (...) {
  }
}

void write_file_atomically(const std::string& name, std::string_view bytes) {
  Atomic_file f(name);
  f.write(bytes);
  f.commit();
}

}  // namespace kemlu::platform
