// The in-memory tree behind the Disk interface, for tests.
#include "support/memory_disk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kemlu::testing {

namespace {

// Expects an absolute path: "/a/b" gives "/a", and "/a" gives "/".
std::string parent_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string prefix_of(const std::string& dir) { return dir == "/" ? dir : dir + "/"; }

// Strictly below, at any depth: "/a/b" is below "/a", but "/a" itself and "/ab" are not, as the
// compared prefix ends in a slash.
bool below(const std::string& path, const std::string& dir) {
  std::string prefix = prefix_of(dir);
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Memory_disk::Memory_disk(std::string cwd) : cwd_(std::move(cwd)) {
  nodes_["/"] = Node{true, "", 0755, next_inode_++};
  if (cwd_ != "/") add_dir(cwd_);
}

Memory_disk::~Memory_disk() {
  // Descriptors still open for writing are closed without taking their bytes into the tree;
  // read-only ones are not tracked and stay with the caller.
  for (auto& [fd, inode] : writers_) ::close(fd);
}

void Memory_disk::add_dir(const std::string& path) {
  // Ends the recursion at the root or at the first folder already present.
  if (path == "/" || nodes_.count(path)) return;
  add_dir(parent_of(path));
  nodes_[path] = Node{true, "", 0755, next_inode_++};
}

void Memory_disk::add_file(const std::string& path, const std::string& bytes) {
  add_dir(parent_of(path));
  // A file already there is replaced under a new inode, so a descriptor opened for writing on the
  // old one no longer reaches it at close.
  nodes_[path] = Node{false, bytes, 0644, next_inode_++};
}

std::optional<std::string> Memory_disk::contents(const std::string& path) const {
  auto it = nodes_.find(path);
  if (it == nodes_.end() || it->second.dir) return std::nullopt;
  return it->second.bytes;
}

std::vector<std::string> Memory_disk::paths() const {
  std::vector<std::string> r;
  for (const auto& [p, n] : nodes_)
    if (p != "/") r.push_back(p);
  return r;
}

// Where the entries below a folder begin in the sorted tree.
std::map<std::string, Memory_disk::Node>::const_iterator Memory_disk::first_below(const std::string& dir) const {
  // Searching for "/a/" and not "/a" passes over names such as "/a-b", which sort between a folder
  // and its contents.
  auto it = nodes_.lower_bound(prefix_of(dir));
  if (it != nodes_.end() && it->first == dir) ++it;  // the root is its own prefix
  return it;
}

bool Memory_disk::has_children(const std::string& dir) const {
  auto it = first_below(dir);
  return it != nodes_.end() && below(it->first, dir);
}

// Gives 0 when the direct parent is a folder, else the errno value to report. Folders higher up
// are not looked at.
int Memory_disk::parent_error(const std::string& path) const {
  if (path.empty() || path[0] != '/') return ENOENT;
  auto it = nodes_.find(parent_of(path));
  if (it == nodes_.end()) return ENOENT;
  return it->second.dir ? 0 : ENOTDIR;
}

platform::File_status Memory_disk::stat(const std::string& path) {
  ++calls.stat;
  platform::File_status s;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    s.error = parent_error(path) ? parent_error(path) : ENOENT;
    return s;
  }
  s.kind = it->second.dir ? platform::File_status::DIRECTORY : platform::File_status::FILE;
  s.size = it->second.dir ? 4096 : static_cast<long long>(it->second.bytes.size());
  s.mode = it->second.mode;
  s.device = 1;
  s.inode = it->second.inode;
  return s;
}

int Memory_disk::list(const std::string& path, std::vector<std::string>& names) {
  ++calls.list;
  names.clear();
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return ENOENT;
  if (!it->second.dir) return ENOTDIR;
  std::string prefix = prefix_of(path);
  for (auto c = first_below(path); c != nodes_.end() && below(c->first, path); ++c) {
    std::string rest = c->first.substr(prefix.size());
    // A slash in the rest means a deeper entry: listing "/a", the path "/a/b/c" leaves "b/c" and
    // is skipped, while "/a/b" leaves "b".
    if (rest.find('/') == std::string::npos) names.push_back(rest);
  }
  return 0;
}

// Returns a descriptor or a negative errno value. An open gets its own copy of the node's bytes,
// so two descriptors do not see each other's writes, and the last writer closed decides the
// contents.
int Memory_disk::open(const std::string& path, int flags, unsigned mode) {
  ++calls.open;
  auto it = nodes_.find(path);
  bool writing = (flags & O_ACCMODE) != O_RDONLY;
  if (it == nodes_.end()) {
    if (int e = parent_error(path)) return -e;
    if (!(flags & O_CREAT)) return -ENOENT;
    // The mask acts like a umask of 022: a mode of 0666 becomes 0644.
    it = nodes_.emplace(path, Node{false, "", mode & 0755, next_inode_++}).first;
  } else {
    if ((flags & O_CREAT) && (flags & O_EXCL)) return -EEXIST;
    if (it->second.dir) return -EISDIR;
    if (writing && !(it->second.mode & 0200)) return -EACCES;
    if (flags & O_TRUNC) it->second.bytes.clear();
  }
  int fd = ::memfd_create("memory-disk", MFD_CLOEXEC);
  if (fd < 0) return -errno;
  const std::string& b = it->second.bytes;
  if (!b.empty() && ::write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) {
    ::close(fd);
    return -EIO;
  }
  ::lseek(fd, 0, SEEK_SET);
  // memfd_create has no append flag, so it is set on the finished descriptor.
  if (flags & O_APPEND) ::fcntl(fd, F_SETFL, O_APPEND);
  if (writing) writers_[fd] = it->second.inode;
  return fd;
}

int Memory_disk::close(int fd) {
  auto w = writers_.find(fd);
  if (w != writers_.end()) {
    std::string bytes;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    // The memory file can be read even when it was opened here for writing only, so its whole
    // contents can be taken back.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(n));
    // Matched by inode and not by path: a file renamed while open still gets its bytes, and after
    // an unlink no node matches and they are dropped.
    for (auto& [p, node] : nodes_)
      if (node.inode == w->second) node.bytes = bytes;
    writers_.erase(w);
  }
  return ::close(fd) == 0 ? 0 : errno;
}

int Memory_disk::mkdir(const std::string& path, unsigned mode) {
  ++calls.mkdir;
  if (nodes_.count(path)) return EEXIST;
  if (int e = parent_error(path)) return e;
  nodes_[path] = Node{true, "", mode & 0755, next_inode_++};
  return 0;
}

int Memory_disk::rmdir(const std::string& path) {
  ++calls.rmdir;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return ENOENT;
  if (!it->second.dir) return ENOTDIR;
  if (has_children(path)) return ENOTEMPTY;
  nodes_.erase(it);
  return 0;
}

int Memory_disk::unlink(const std::string& path) {
  ++calls.unlink;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return ENOENT;
  if (it->second.dir) return EISDIR;
  nodes_.erase(it);
  return 0;
}

int Memory_disk::rename(const std::string& from, const std::string& to) {
  ++calls.rename;
  auto it = nodes_.find(from);
  if (it == nodes_.end()) return ENOENT;
  // Must come before the target is looked up, or the entry to be moved would be erased as its own
  // target.
  if (from == to) return 0;
  if (int e = parent_error(to)) return e;
  if (below(to, from)) return EINVAL;
  auto target = nodes_.find(to);
  if (target != nodes_.end()) {
    if (target->second.dir != it->second.dir) return target->second.dir ? EISDIR : ENOTDIR;
    if (target->second.dir && has_children(to)) return ENOTEMPTY;
    nodes_.erase(target);
  }
  // Collected during the scan and inserted after it, so that moved entries are not met again.
  // Moving "/a" to "/b" turns "/a/x" into "/b" + "/x"; the nodes keep their inodes.
  std::vector<std::pair<std::string, Node>> moved;
  for (auto i = nodes_.begin(); i != nodes_.end();) {
    if (i->first == from || below(i->first, from)) {
      moved.emplace_back(to + i->first.substr(from.size()), i->second);
      i = nodes_.erase(i);
    } else {
      ++i;
    }
  }
  for (auto& [p, n] : moved) nodes_[p] = n;
  return 0;
}

int Memory_disk::chmod(const std::string& path, unsigned mode) {
  ++calls.chmod;
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return ENOENT;
  // Clearing 0200 here makes a later open for writing fail with EACCES.
  it->second.mode = mode & 07777;
  return 0;
}

}  // namespace kemlu::testing
