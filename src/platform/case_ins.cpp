// Case-insensitive name resolution over the Disk, with the listing cache.
#include "platform/case_ins.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/error.h"
#include "base/latin1.h"

namespace kemlu::platform {

State state;

namespace {

Disk& disk() {
  if (!state.disk) state.disk = &real_disk();
  return *state.disk;
}

const std::string& cwd() {
  if (state.cwd.empty()) state.cwd = disk().current_dir();
  return state.cwd;
}

bool is_sep(char c) { return c == '/' || c == '\\'; }

[[noreturn]] void fail(const std::string& name, int err) {
  throw Sys_error(name + ": " + std::strerror(err));
}

Listing read_listing(const std::string& dir) {
  Listing l;
  std::vector<std::string> names;
  l.error = disk().list(dir, names);
  l.ok = l.error == 0;
  if (!l.ok) return l;
  l.by_fold.reserve(names.size());
  for (auto& n : names) l.by_fold[uppercase(n)].push_back(std::move(n));
  for (auto& [key, spellings] : l.by_fold)
    if (spellings.size() > 1) std::sort(spellings.begin(), spellings.end());
  return l;
}

const Listing& listing_of(const std::string& dir) {
  auto it = state.listings.find(dir);
  if (it == state.listings.end()) it = state.listings.emplace(dir, read_listing(dir)).first;
  return it->second;
}

// The entry that a component names: the exact spelling when there is
// one, else the first spelling in byte order of those equal without case.
const std::string* match(const Listing& l, const std::string& component) {
  auto it = l.by_fold.find(uppercase(component));
  if (it == l.by_fold.end()) return nullptr;
  for (const auto& s : it->second)
    if (s == component) return &s;
  return &it->second.front();
}

// A listing changed (or may have): the remembered answers of exists()
// no longer hold.
void listings_changed() { state.existence.clear(); }

// Forgets the listings of a folder and of everything below it.
void forget_below(const std::string& path) {
  if (path.empty()) return;
  listings_changed();
  std::string prefix = path == "/" ? path : path + "/";
  for (auto it = state.listings.begin(); it != state.listings.end();) {
    if (it->first == path || it->first.compare(0, prefix.size(), prefix) == 0) it = state.listings.erase(it);
    else ++it;
  }
}

// The name now exists on disk: make the cache say so.
void note_created(const Resolved& r) {
  if (r.leaf.empty()) return;
  listings_changed();
  auto own = state.listings.find(r.path);  // a failed listing of it, if it was ever tried
  if (own != state.listings.end() && !own->second.ok) state.listings.erase(own);
  if (r.found) return;
  auto it = state.listings.find(r.parent);
  if (it == state.listings.end() || !it->second.ok) return;
  auto& spellings = it->second.by_fold[uppercase(r.leaf)];
  auto pos = std::lower_bound(spellings.begin(), spellings.end(), r.leaf);
  if (pos == spellings.end() || *pos != r.leaf) spellings.insert(pos, r.leaf);
}

// The name is gone from disk.
void note_removed(const Resolved& r) {
  if (r.leaf.empty()) return;
  listings_changed();
  forget_below(r.path);
  auto it = state.listings.find(r.parent);
  if (it == state.listings.end() || !it->second.ok) return;
  auto key = it->second.by_fold.find(uppercase(r.leaf));
  if (key == it->second.by_fold.end()) return;
  auto& spellings = key->second;
  spellings.erase(std::remove(spellings.begin(), spellings.end(), r.leaf), spellings.end());
  if (spellings.empty()) it->second.by_fold.erase(key);
}

// After a call on the resolved name: a name the cache thought present
// but the disk does not know is a sign of a stale listing; a name the
// disk knows but the cache did not is added.
void after_call(const Resolved& r, int err) {
  if (err == 0) {
    if (!r.found) note_created(r);
  } else if (err == ENOENT && r.found) {
    state.listings.erase(r.parent);
    listings_changed();
  }
}

}  // namespace

void use_disk(Disk& d) {
  state.disk = &d;
  forget_listings();
}

void forget_listings() {
  state.listings.clear();
  listings_changed();
  state.cwd.clear();
}

Resolved resolve(const std::string& name) {
  Resolved r;
  bool absolute = !name.empty() && is_sep(name[0]);
  std::string cur = absolute ? std::string("/") : cwd();
  if (name.empty() || cur.empty() || cur[0] != '/') {
    // No name, or no current folder to start from: pass it on as written.
    r.path = name;
    std::replace(r.path.begin(), r.path.end(), '\\', '/');
    return r;
  }

  // One level per component of cur: where it starts, and what is known
  // of it (found in its folder's listing, certainly missing, or unknown
  // because the folder could not be listed).
  enum Known : char { FOUND, MISSING_ENTRY, UNKNOWN };
  struct Level {
    size_t start;
    Known known;
  };
  std::vector<Level> levels;
  for (size_t i = 1; i < cur.size(); ++i)
    if (cur[i - 1] == '/') levels.push_back({i == 1 ? 1 : i - 1, FOUND});
  int missing = 0;  // levels known MISSING_ENTRY

  size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && is_sep(name[i])) ++i;
    size_t j = i;
    while (j < name.size() && !is_sep(name[j])) ++j;
    if (j == i) break;
    std::string comp = name.substr(i, j - i);
    i = j;
    if (comp == ".") continue;
    if (comp == "..") {
      if (levels.empty()) continue;  // the root's parent is the root
      cur.resize(levels.back().start);
      if (levels.back().known == MISSING_ENTRY) --missing;
      levels.pop_back();
      continue;
    }
    Known known = MISSING_ENTRY;
    const std::string* spelled = nullptr;
    if (missing == 0) {
      const Listing& l = listing_of(cur);
      if (l.ok) {
        spelled = match(l, comp);
        if (spelled) known = FOUND;
      } else if (l.error != ENOENT && l.error != ENOTDIR) {
        known = UNKNOWN;
      }
    }
    levels.push_back({cur.size(), known});
    if (known == MISSING_ENTRY) ++missing;
    if (cur.size() > 1) cur += '/';
    cur += spelled ? *spelled : comp;
  }

  r.path = cur;
  if (levels.empty()) {
    r.found = true;  // the root
    return r;
  }
  size_t slash = cur.rfind('/');
  r.parent = slash == 0 ? std::string("/") : cur.substr(0, slash);
  r.leaf = cur.substr(slash + 1);
  r.found = levels.back().known == FOUND;
  return r;
}

std::string fix_name(const std::string& name) {
  std::string path = resolve(name).path;
  if (name.empty() || is_sep(name[0])) return path;
  const std::string& here = cwd();
  if (path == here) return ".";
  if (here.size() > 1 && path.size() > here.size() && path.compare(0, here.size(), here) == 0 &&
      path[here.size()] == '/')
    return path.substr(here.size() + 1);
  if (here == "/" && path.size() > 1) return path.substr(1);
  return path;
}

File_status stat(const std::string& name) {
  Resolved r = resolve(name);
  File_status s = disk().stat(r.path);
  after_call(r, s.exists() ? 0 : s.error);
  return s;
}

bool exists(const std::string& name) {
  if (auto it = state.existence.find(name); it != state.existence.end()) return it->second;
  const bool found = stat(name).exists();
  // Many different names between two changes: start the memory afresh
  // rather than let it grow without bound.
  if (state.existence.size() >= 65536) state.existence.clear();
  state.existence.emplace(name, found);
  return found;
}

std::vector<std::string> list_directory(const std::string& name) {
  Resolved r = resolve(name);
  Listing fresh = read_listing(r.path);
  if (!fresh.ok) {
    after_call(r, fresh.error);
    fail(name, fresh.error);
  }
  std::vector<std::string> out{".", ".."};
  for (const auto& [key, spellings] : fresh.by_fold) out.insert(out.end(), spellings.begin(), spellings.end());
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    int c = compare_nocase(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  after_call(r, 0);
  state.listings.insert_or_assign(r.path, std::move(fresh));
  listings_changed();
  return out;
}

int open(const std::string& name, int flags, unsigned mode) {
  Resolved r = resolve(name);
  int fd = disk().open(r.path, flags, mode);
  after_call(r, fd >= 0 ? 0 : -fd);
  if (fd < 0) fail(name, -fd);
  return fd;
}

void close(int fd) { disk().close(fd); }

long read(int fd, void* buf, unsigned long count) {
  ssize_t n;
  do n = ::read(fd, buf, count); while (n < 0 && errno == EINTR);
  return n;
}

long write(int fd, const void* buf, unsigned long count) {
  ssize_t n;
  do n = ::write(fd, buf, count); while (n < 0 && errno == EINTR);
  return n;
}

void mkdir(const std::string& name, unsigned mode) {
  Resolved r = resolve(name);
  int err = disk().mkdir(r.path, mode);
  after_call(r, err);
  if (err) fail(name, err);
}

void rmdir(const std::string& name) {
  Resolved r = resolve(name);
  int err = disk().rmdir(r.path);
  if (err) {
    after_call(r, err);
    fail(name, err);
  }
  note_removed(r);
}

void unlink(const std::string& name) {
  Resolved r = resolve(name);
  int err = disk().unlink(r.path);
  if (err) {
    after_call(r, err);
    fail(name, err);
  }
  note_removed(r);
}

void rename(const std::string& from, const std::string& to) {
  Resolved a = resolve(from);
  Resolved b = resolve(to);
  int err = disk().rename(a.path, b.path);
  if (err) {
    after_call(a, err);
    fail(from, err);
  }
  if (a.path == b.path) return;  // one entry under two spellings: nothing moved
  note_removed(a);
  forget_below(b.path);
  note_created(b);
}

void chmod(const std::string& name, unsigned mode) {
  Resolved r = resolve(name);
  int err = disk().chmod(r.path, mode);
  after_call(r, err);
  if (err) fail(name, err);
}

bool make_owner_writable(const std::string& name) {
  File_status s = stat(name);
  if (!s.exists()) return false;
  if (s.mode & S_IWUSR) return true;
  try {
    chmod(name, s.mode | S_IWUSR);
  } catch (const Sys_error&) {
    return false;
  }
  return true;
}

}  // namespace kemlu::platform
