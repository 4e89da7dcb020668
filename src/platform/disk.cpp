// The operating system's file system behind the Disk interface.
#include "platform/disk.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kemlu::platform {

namespace {

// Repeats the call for as long as a signal interrupts it. The result of the last attempt is
// returned with its errno untouched, so the caller can still read the reason.
template <class F>
int retry_eintr(F f) {
  int r;
  do r = f(); while (r < 0 && errno == EINTR);
  return r;
}

// Reads errno only on failure, and must do so directly after the call whose result it is given,
// before anything else can change errno.
int status_of(int r) { return r == 0 ? 0 : errno; }

// A NUL byte would cut the name short at the system call and name
// another file; such names name nothing.
bool bad(const std::string& path) { return path.find('\0') != std::string::npos; }
bool bad(const std::string& a, const std::string& b) { return bad(a) || bad(b); }

}  // namespace

// Tries again with a doubled buffer (256, 512, 1024 bytes and so on) while the name does not fit;
// any other failure gives "".
std::string Real_disk::current_dir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) {
      // Cuts the buffer back to the name. The NUL bytes left behind it would otherwise make bad()
      // refuse every path built from it.
      buf.resize(std::char_traits<char>::length(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
}

File_status Real_disk::stat(const std::string& path) {
  File_status s;
  struct stat st{};
  if (bad(path)) {
    s.error = EINVAL;
    return s;
  }
  // Follows symbolic links: a link to a folder counts as DIRECTORY, and a dangling one is MISSING
  // with ENOENT.
  if (::stat(path.c_str(), &st) != 0) {
    s.error = errno;
    return s;
  }
  s.kind = S_ISREG(st.st_mode) ? File_status::FILE
           : S_ISDIR(st.st_mode) ? File_status::DIRECTORY
                                 : File_status::OTHER;
  s.size = static_cast<long long>(st.st_size);
  s.mode = st.st_mode & 07777;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  return s;
}

int Real_disk::list(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  if (bad(path)) return EINVAL;
  DIR* d = ::opendir(path.c_str());
  if (!d) return errno;
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // the two apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    names.emplace_back(n);
  }
  // Saved before closedir, which may change errno. On an error, names keeps the entries read so
  // far.
  int err = errno;
  ::closedir(d);
  return err;
}

int Real_disk::open(const std::string& path, int flags, unsigned mode) {
  if (bad(path)) return -EINVAL;
  // O_CLOEXEC keeps the descriptor out of child processes, which get only the copies made for
  // their standard streams.
  int fd = retry_eintr([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
  return fd >= 0 ? fd : -errno;
}

int Real_disk::close(int fd) { return status_of(::close(fd)); }
int Real_disk::mkdir(const std::string& path, unsigned mode) {
  return bad(path) ? EINVAL : status_of(::mkdir(path.c_str(), mode));
}
int Real_disk::rmdir(const std::string& path) { return bad(path) ? EINVAL : status_of(::rmdir(path.c_str())); }
int Real_disk::unlink(const std::string& path) { return bad(path) ? EINVAL : status_of(::unlink(path.c_str())); }
int Real_disk::rename(const std::string& from, const std::string& to) {
  return bad(from, to) ? EINVAL : status_of(::rename(from.c_str(), to.c_str()));
}
int Real_disk::chmod(const std::string& path, unsigned mode) {
  return bad(path) ? EINVAL : status_of(::chmod(path.c_str(), mode));
}

Real_disk& real_disk() {
  static Real_disk d;
  return d;
}

}  // namespace kemlu::platform
