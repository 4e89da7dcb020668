// The file-name layer: every name the program hands to the file system
// passes through here. Game folders and mods are written for a
// case-insensitive file system with "\" as separator, so each name is
// resolved component by component: "\" and "/" both separate, and each
// component is matched against its folder's entries exactly first, then
// without regard to ISO-8859-1 letter case (the exact match wins, else
// the first in sorted order). A name that does not exist yet keeps the
// spelling given, inside the existing folders as they are spelled on disk,
// so writing CHITIN.KEY overwrites chitin.key and never creates a second
// file.
//
// Folder listings are read once and cached; the program's own creates,
// renames and deletes keep the cache right, and so do the answers of
// exists(), which are forgotten with every change of a listing. Whatever changes files behind
// the program's back (an external command) must be followed by
// forget_listings(). Listings handed out are sorted by the case-folded
// name, the order a Windows user sees.
//
// Owns: resolution, the listing cache, the thin wrappers over the Disk.
// Does not: read whole files, back files up, or run commands.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/disk.h"

namespace kemlu::platform {

/// The cached entries of one folder, keyed by the upper-cased name; a key
/// holds every spelling found for it, in byte order.
struct Listing {
  bool ok = false;  ///< false: the folder could not be listed (error below)
  int error = 0;
  std::unordered_map<std::string, std::vector<std::string>> by_fold;
};

/// State of the file-name layer for the run: the disk in use, the
/// current folder that relative names start from, and the listing cache
/// keyed by absolute folder name.
struct State {
  Disk* disk = nullptr;  ///< the real disk unless a test put another in
  std::string cwd;       ///< read from the disk when first needed
  std::unordered_map<std::string, Listing> listings;
  /// Answers of exists() by the name as asked, dropped whenever a listing
  /// changes (so they are exactly as fresh as the listings).
  std::unordered_map<std::string, bool> existence;
};
extern State state;

/// Puts another disk under the layer (tests) and forgets every listing.
void use_disk(Disk& disk);
/// Drops every cached listing and re-reads the current folder when next
/// needed. Call after anything outside the program may have changed files.
void forget_listings();

/// A name resolved against the disk.
struct Resolved {
  std::string path;    ///< absolute, "/"-separated, spelled as on disk
  std::string parent;  ///< the folder that holds it ("" for the root)
  std::string leaf;    ///< its last component as spelled in path
  bool found = false;  ///< the last component is an entry of parent
};
Resolved resolve(const std::string& name);

/// The name as the file system spells it: relative names stay relative
/// to the current folder, "/" separates.
std::string fix_name(const std::string& name);

/// Status of a name; never fails (kind MISSING with the errno instead).
File_status stat(const std::string& name);

/// Whether the name exists (stat finds it), remembered until the
/// listings change: a test repeated between the program's own changes
/// reaches the disk once.
bool exists(const std::string& name);

/// The entries of a folder, "." and ".." included, sorted by case-folded
/// name. Read fresh from the disk, which also refreshes the cache.
/// Fails with Sys_error("NAME: reason").
std::vector<std::string> list_directory(const std::string& name);

// The calls below fail with Sys_error("NAME: reason"), NAME as given.

/// Descriptor-level open, flags as for open(2). Created files get
/// 0666 less the umask unless a mode is given.
int open(const std::string& name, int flags, unsigned mode = 0666);
/// Closes a descriptor opened here; failures are ignored.
void close(int fd);
/// One read(2) or write(2), retried when interrupted: the count moved,
/// or -1 with errno set.
long read(int fd, void* buf, unsigned long count);
long write(int fd, const void* buf, unsigned long count);

void mkdir(const std::string& name, unsigned mode = 0777);
void rmdir(const std::string& name);
void unlink(const std::string& name);
/// Renames; an existing target under any spelling is replaced.
void rename(const std::string& from, const std::string& to);
void chmod(const std::string& name, unsigned mode);
/// Where the program would make a file or folder writable for everyone,
/// it is made writable by its owner (u+w) and otherwise left alone.
/// Returns false when that failed.
bool make_owner_writable(const std::string& name);

/// How a channel is opened: for reading, for writing from the start
/// (created or truncated) or for writing at the end (created if missing).
enum class Channel { READ, WRITE, APPEND };
/// Binary channels pass bytes unchanged; text channels read CR LF as LF
/// (and write LF, so writing is the same in both).
enum class Translation { BINARY, TEXT };
std::FILE* open_channel(const std::string& name, Channel how, Translation t = Translation::BINARY);
/// A channel over a descriptor opened with open(); closing the channel
/// closes the descriptor. On failure the descriptor is closed and
/// Sys_error raised.
std::FILE* channel_of_descriptor(int fd, Channel how, Translation t = Translation::BINARY);

}  // namespace kemlu::platform
