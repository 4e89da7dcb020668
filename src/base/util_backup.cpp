// Per-component backups: the backup folder and the UNINSTALL, MAPPINGS and
// MOVE records of the component being installed, the backing-up opener
// that every writer of game files goes through, and the MAPPINGS line
// format shared with the uninstaller. Restoring from the records is the
// installation engine's business, not this file's.
//
// Order of work for one file, chosen so that the records never claim more
// than is on disk: the copy is made and closed first, then its MAPPINGS
// line is written, then the UNINSTALL line. A run that stops in between
// leaves at worst a copy that no record names, never a record that points
// at a missing or partial copy or lists a file with no copy.
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/case_ins.h"
#include "base/util.h"

namespace kemlu {

Backup_state backup_state;

namespace {

// The names of the records kept in a component's backup folder, by this
// file and by the installation engine.
constexpr const char* record_words[] = {"UNINSTALL", "MAPPINGS", "MOVE", "UNSETSTR", "READLN", "ARGS"};

// Whether a file name is one of the records (WORD.digits, any case), which
// a backup copy must never take.
bool is_record_name(std::string_view leaf) {
  size_t dot = leaf.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == leaf.size()) return false;
  for (size_t i = dot + 1; i < leaf.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(leaf[i]))) return false;
  std::string_view word = leaf.substr(0, dot);
  for (const char* w : record_words)
    if (equal_nocase(word, w)) return true;
  return false;
}

// A copy name may be used only when nothing of that name (under any
// spelling) is in the folder and it is no record's name.
bool copy_name_taken(const std::string& copy) {
  return is_record_name(basename(copy)) || platform::stat(copy).exists();
}

// Where the backup of path goes: the folder and the base name when that
// is free, else the folder and the whole path with its separators made
// dots, else that name with "~2", "~3" ... until one is free.
std::string copy_name_for(const std::string& dir, const std::string& path) {
  std::string by_base = dir + "/" + basename(path);
  if (!copy_name_taken(by_base)) return by_base;
  std::string flat = path;
  for (char& c : flat)
    if (c == '/' || c == '\\') c = '.';
  std::string by_path = dir + "/" + flat;
  if (!copy_name_taken(by_path)) return by_path;
  for (long long k = 2;; ++k) {
    std::string candidate = by_path + "~" + std::to_string(k);
    if (!copy_name_taken(candidate)) return candidate;
  }
}

// Two spellings of one file share a key: the name as resolved on disk
// (so "./override/x.itm" and "OVERRIDE\X.ITM" meet), upper-cased.
std::string file_key(const std::string& path) { return uppercase(platform::resolve(path).path); }

// Writes one record line and flushes it; a record that cannot take it
// fails the write that asked for it.
void write_record_line(std::FILE* channel, std::string_view line) {
  std::string text(line);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), channel) != text.size() || std::fflush(channel) != 0) {
    int err = errno;
    throw Sys_error(std::string("writing a backup record: ") + std::strerror(err ? err : EIO));
  }
}

void close_channel(std::FILE*& channel) {
  if (channel) std::fclose(channel);
  channel = nullptr;
}

}  // namespace

void close_backup_records() {
  close_channel(backup_state.uninstall_channel);
  close_channel(backup_state.mappings_channel);
  close_channel(backup_state.move_channel);
}

void set_backup_dir(const std::string& folder, int component) {
  std::string n = std::to_string(component);
  std::string dir = folder + "/" + n;
  recursive_mkdir(dir, 0777);
  backup_state.backup_dir = dir;
  close_backup_records();
  backup_state.backed_up_table.clear();
  std::string uninstall = dir + "/UNINSTALL." + n;
  try {
    backup_state.uninstall_channel = platform::open_channel(uninstall, platform::Channel::WRITE);
    backup_state.mappings_channel = platform::open_channel(dir + "/MAPPINGS." + n, platform::Channel::WRITE);
    backup_state.move_channel = platform::open_channel(dir + "/MOVE." + n, platform::Channel::WRITE);
  } catch (const Error& e) {
    log_and_print("WARNING: unable to open [%s]: %s\n      Will be unable to UNINSTALL later.\n", uninstall,
                  exn_text(e));
  }
}

void backup_if_extant(const std::string& path) {
  std::string key = file_key(path);
  if (backup_state.backed_up_table.count(key)) return;
  bool recording = backup_state.uninstall_channel || backup_state.mappings_channel;
  // A line break inside the name would read back as two records, and
  // uninstalling would then delete whatever the two halves name.
  if (recording && path.find('\n') != std::string::npos)
    throw Failure("cannot record [" + path + "] for uninstalling: its name holds a line break");
  backup_state.backed_up_table.insert(key);
  try {
    if (backup_state.backup_dir) {
      if (file_size(path) >= 0) {
        std::string copy;
        try {
          copy = copy_name_for(*backup_state.backup_dir, path);
          copy_large_file(path, copy);
        } catch (...) {
          if (!copy.empty() && platform::stat(copy).exists()) my_unlink(copy);  // a partial copy
          log_and_print("ERROR: error copying [%s]\n", path);
          throw;
        }
        if (backup_state.mappings_channel) write_record_line(backup_state.mappings_channel, mappings_line(path, copy));
      } else if (backup_state.mappings_channel) {
        write_record_line(backup_state.mappings_channel, mappings_line(path, std::nullopt));
      }
    }
    if (backup_state.uninstall_channel) write_record_line(backup_state.uninstall_channel, path);
  } catch (...) {
    // Not recorded after all: the next write of this file tries again
    // rather than going ahead without a backup.
    backup_state.backed_up_table.erase(key);
    throw;
  }
}

std::FILE* open_for_writing_internal(bool backup, const std::string& path, bool binary) {
  if (backup) backup_if_extant(path);
  platform::make_owner_writable(path);  // nothing to do for a new file
  return platform::open_channel(path, platform::Channel::WRITE,
                                binary ? platform::Translation::BINARY : platform::Translation::TEXT);
}

std::FILE* open_for_writing(const std::string& path, bool binary) {
  return open_for_writing_internal(true, path, binary);
}

std::string mappings_line(std::string_view path, std::optional<std::string_view> copy) {
  std::string line;
  if (path.find(' ') == std::string_view::npos && (path.empty() || path[0] != '"')) {
    line = path;
  } else {
    line.reserve(path.size() + 2);
    line += '"';
    for (char c : path) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  if (copy) {
    line += ' ';
    line += *copy;
  }
  return line;
}

std::optional<Mapping> read_mappings_line(std::string_view line) {
  if (!line.empty() && line[0] == '"') {
    std::string path;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] != '"') {
        path += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        path += '"';
        ++i;
      } else {
        // The closing quote: the line ends, or a blank and the copy follow.
        if (i + 1 == line.size()) return std::nullopt;
        if (line[i + 1] != ' ') break;  // not a quoted path after all
        std::string_view copy = line.substr(i + 2);
        if (copy.empty()) return std::nullopt;
        return Mapping{std::move(path), std::string(copy)};
      }
    }
  }
  size_t blank = line.find(' ');
  if (blank == std::string_view::npos || blank == 0 || blank + 1 == line.size()) return std::nullopt;
  return Mapping{std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))};
}

}  // namespace kemlu
