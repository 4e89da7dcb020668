// Files read whole, size and folder tests, folder creation, large copies
// and exact-count transfers, plus file names as texts. Owns the in-memory
// file table. Every name reaches the disk through the file-name layer;
// backing files up before writing is not done here.
#include <algorithm>
#include <cerrno>
#include <fcntl.h>

#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

// Here only load_file consults this table. The size and existence tests and copy_large_file go to
// the disk, so a name can load from memory while file_exists reports it missing.
Inlined_files inlined_files;

namespace {

constexpr size_t copy_chunk = 10240;

// Closes a descriptor of the file-name layer when leaving a scope.
struct Fd_closer {
  // A negative value means nothing to close. The destructor also runs when my_read or my_write
  // throws, so a failed transfer does not leak the descriptor.
  int fd = -1;
  ~Fd_closer() {
    if (fd >= 0) platform::close(fd);
  }
};

// The status of a file about to be read whole: missing names and folders
// fail as the system reports them.
platform::File_status status_for_reading(const std::string& path) {
  platform::File_status st = platform::stat(path);
  if (!st.exists()) {
    // sys_error is given only the name, so the reason for the failure has to be put in errno
    // first.
    errno = st.error;
    sys_error(path);
  }
  if (st.is_directory()) {
    errno = EISDIR;
    sys_error(path);
  }
  // An empty file is only worth a warning: load_file then returns an empty string and
  // copy_large_file creates an empty copy.
  if (st.size == 0) log_or_print_modder("WARNING: [%s] is a 0 byte file\n", path);
  if (st.size < 0) {
    log_and_print("ERROR: [%s] has reported size %d\n", path, st.size);
    throw Failure("error loading " + path);
  }
  return st;
}

bool is_path_sep(char c) { return c == '/' || c == '\\'; }
bool is_name_sep(char c) { return c == '/' || c == '\\' || c == ':'; }

// A leading drive ("C:") and the rest of the path.
std::pair<std::string_view, std::string_view> drive_and_path(std::string_view s) {
  // Only an ASCII letter before the colon counts as a drive, so "C:x" gives "C:" and "x", while
  // "1:x" stays whole.
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
    return {s.substr(0, 2), s.substr(2)};
  return {{}, s};
}

}  // namespace

std::string load_file(const std::string& path) {
  // An in-memory text is returned before the timing, the size limit and the load messages, none of
  // which apply to it.
  if (const std::string* text = inlined_files.find(path)) return *text;
  return stats::time("loading files", [&] {
    try {
      platform::File_status st = status_for_reading(path);
      // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
      if (st.size > max_file_size) {
        log_and_print("ERROR: [%s] has size %d: TOO BIG FOR KEMLU (max %d)\n", path, st.size, max_file_size);
        throw Failure("error loading " + path);
      }
      std::string bytes(static_cast<size_t>(st.size), '\0');
      Fd_closer in{platform::open(path, O_RDONLY)};
      // Exactly the size reported by stat is read. A file that shrank since then fails in my_read;
      // bytes added since then are not picked up.
      my_read(bytes.size(), in.fd, bytes.data(), path);
      log_only("[%s] loaded, %d bytes\n", path, st.size);
      return bytes;
    } catch (...) {
      log_and_print("ERROR: error loading [%s]\n", path);
      throw;
    }
  });
}

long long file_size(const std::string& path) {
  platform::File_status st = platform::stat(path);
  // Size 0 is a valid answer for an empty file, so absence needs the separate value -1. Callers
  // test for >= 0, not > 0.
  return st.exists() ? st.size : -1;
}

bool file_exists(const std::string& path) { return file_size(path) >= 0; }

bool is_directory(const std::string& path) { return platform::stat(path).is_directory(); }

std::vector<std::string> list_of_files_in_directory(const std::string& dir) {
  std::vector<std::string> names;
  try {
    names = platform::list_directory(dir);
  } catch (const Sys_error&) {
    // A folder that cannot be listed yields an empty list, which the caller cannot tell from an
    // empty folder.
    return {};
  }
  std::reverse(names.begin(), names.end());
  return names;
}

void recursive_mkdir(const std::string& path, unsigned permission) {
  if (path.empty()) out_of_bounds();
  // Pieces between separators: one separator at the very start and one
  // at the very end give no piece, two in a row give an empty one.
  std::vector<std::string> pieces;
  // "/a//b/" gives the pieces "a", "" and "b", and the loop below then tries "/a", "/a/" and
  // "/a//b" in turn.
  size_t start = is_path_sep(path[0]) ? 1 : 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !is_path_sep(path[end])) ++end;
    pieces.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  std::string acc;
  bool rooted = is_path_sep(path[0]);
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 || rooted) acc += '/';
    acc += pieces[i];
    try {
      platform::mkdir(acc, permission);
    } catch (const Sys_error& e) {
      // Failing on a folder that already exists is the normal case and stays quiet. Other failures
      // are logged and the loop goes on, so returning does not prove that the folder was made.
      if (!platform::stat(acc).is_directory()) log_and_print("Problem %s on %s: util\n", exn_text(e), acc);
    }
  }
}

void copy_large_file(const std::string& source, const std::string& destination, std::string_view) {
  stats::time("loading files", [&] {
    try {
      platform::File_status st = status_for_reading(source);
      platform::File_status dst = platform::stat(destination);
      // This must come before the unlink below: if both names mean one file, removing the
      // destination would destroy the source.
      if (st.same_file(dst)) throw Failure("cannot copy [" + source + "] onto itself");
      // A destination that exists keeps the spelling it has on disk.
      std::string target = platform::fix_name(destination);
      // Removing the old file rather than overwriting it leaves its other hard links with their
      // content. The on-disk spelling is looked up beforehand, while the file is still there. If
      // the unlink fails, my_unlink only logs it and O_TRUNC empties the file instead.
      if (dst.exists()) my_unlink(destination);
      Fd_closer in{platform::open(source, O_RDONLY)};
      Fd_closer out{platform::open(target, O_WRONLY | O_CREAT | O_TRUNC, 0666)};
      // The buffer never exceeds the file: 25000 bytes go in steps of 10240, 10240 and 4520. For
      // an empty file both buffer and loop are empty, but the destination has already been
      // created.
      std::string buffer(std::min<size_t>(copy_chunk, static_cast<size_t>(st.size)), '\0');
      long long left = st.size;
      while (left > 0) {
        size_t n = std::min<size_t>(buffer.size(), static_cast<size_t>(left));
        my_read(n, in.fd, buffer.data(), source);
        my_write(n, out.fd, buffer.data(), destination);
        left -= static_cast<long long>(n);
      }
      log_only("%s copied to %s, %d bytes\n", source, destination, st.size);
    } catch (...) {
      log_and_print("ERROR: error copying [%s]\n", source);
      throw;
    }
  });
}

void my_unlink(const std::string& path) {
  try {
    platform::unlink(path);
  } catch (const Error& e) {
    // The failure goes no further than the log, so callers must not take a return as proof that
    // the file is gone.
    log_only("Unable to Unlink [%s]: %s\n", path, exn_text(e));
  }
}

void my_read(size_t count, int fd, char* buffer, std::string_view name) {
  size_t done = 0;
  while (done < count) {
    // A read may deliver fewer bytes than asked for, so each round continues where the last one
    // stopped.
    long n = platform::read(fd, buffer + done, count - done);
    if (n < 0) sys_error(std::string(name));
    // Zero means the file ended early. Without this test the loop would never finish, as done
    // would stop growing.
    if (n == 0) throw Failure(sprintf("read %d of %d bytes from [%s]", done, count, name));
    done += static_cast<size_t>(n);
  }
}

void my_write(size_t count, int fd, const char* buffer, std::string_view name) {
  size_t done = 0;
  while (done < count) {
    long n = platform::write(fd, buffer + done, count - done);
    if (n < 0) sys_error(std::string(name));
    // A write that accepts nothing is treated as an error for the same reason: retrying could go
    // on forever.
    if (n == 0) throw Failure(sprintf("write %d of %d bytes from [%s]", done, count, name));
    done += static_cast<size_t>(n);
  }
}

std::pair<std::string, std::string> split(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    // Stopping at a separator keeps a dot in a folder name from counting: "a.d/file" has no
    // extension. "x.tar.gz" splits at the last dot into "x.tar" and "gz", with the dot itself
    // dropped.
    if (is_name_sep(name[i])) break;
    if (name[i] == '.') return {std::string(name.substr(0, i)), std::string(name.substr(i + 1))};
  }
  return {std::string(name), ""};
}

std::string basename(std::string_view path) {
  std::string_view p = drive_and_path(path).second;
  if (p.empty()) return ".";
  size_t end = p.size();
  while (end > 0 && is_name_sep(p[end - 1])) --end;
  // The path was nothing but separators, so one of them stands for the root: "//" gives "/".
  if (end == 0) return std::string(p.substr(0, 1));
  size_t begin = end;
  while (begin > 0 && !is_name_sep(p[begin - 1])) --begin;
  return std::string(p.substr(begin, end - begin));
}

std::string dirname(std::string_view path) {
  auto [drive, p] = drive_and_path(path);
  std::string dir;
  // Three backward steps leave the folder in the first n characters: trailing separators, base
  // name, then the separators before it. "a/b/" gives "a", "x" gives ".", and "C:\x" gives "C:\"
  // because the drive is put back at the end.
  size_t n = p.size();
  while (n > 0 && is_name_sep(p[n - 1])) --n;  // trailing separators
  if (p.empty()) {
    dir = ".";
  } else if (n == 0) {
    dir = std::string(p.substr(0, 1));  // only separators: the root
  } else {
    while (n > 0 && !is_name_sep(p[n - 1])) --n;  // the base name
    if (n == 0) {
      dir = ".";
    } else {
      while (n > 0 && is_name_sep(p[n - 1])) --n;  // separators before it
      dir = n == 0 ? std::string(p.substr(0, 1)) : std::string(p.substr(0, n));
    }
  }
  return std::string(drive) + dir;
}

std::string extension(std::string_view path) {
  std::string base = basename(path);
  size_t dot = base.rfind('.');
  // Leading dots do not start an extension, so ".profile" and "..." give "". Unlike split, the
  // result keeps its dot: "a.itm" gives ".itm".
  if (dot == std::string::npos || base.find_first_not_of('.') > dot) return "";
  return base.substr(dot);
}

bool is_implicit(std::string_view p) {
  // Explicit names start with a separator, a drive, or a "./" or "../" step. All others are
  // implicit, including "a/b" and a bare "." or "..".
  if (!p.empty() && is_path_sep(p[0])) return false;
  if (!drive_and_path(p).first.empty()) return false;
  if (p.size() >= 2 && p[0] == '.' && is_path_sep(p[1])) return false;
  if (p.size() >= 3 && p[0] == '.' && p[1] == '.' && is_path_sep(p[2])) return false;
  return true;
}

std::string slash_to_backslash(std::string_view s) {
  std::string r(s);
  std::replace(r.begin(), r.end(), '/', '\\');
  return r;
}

std::string backslash_to_slash(std::string_view s) { return std::string(s); }

}  // namespace kemlu
