// The archive tools of the command line.
#include "driver/biff_tools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdio>

#include "game/biff.h"
#include "game/key.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "platform/case_ins.h"
#include "base/regexp.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu::biff_tools {

namespace {

void to_theout(const std::string& line) { outdest::output_theout(line); }

// A path inside the game folder. The usual game folder, the current one,
// keeps the bare relative name, as messages have always shown it.
std::string in_game(const game& g, const std::string& rel) {
  return g.game_path == "." ? rel : g.game_path + "/" + rel;
}

void close_checked(std::FILE* f, const std::string& path) {
  if (std::fclose(f) != 0) sys_error(path);
}

unsigned temp_counter = 0;  // numbers the replacements' temporary files

// Replaces an existing file whole: the new bytes go into a file beside it,
// renamed over it once complete, so that a failure leaves the old file as
// it was. Unlike the game's own files these are copies of archived data,
// written by the thousand, so they are not synced first.
template <class Write>
void replace_file(const std::string& target, const Write& write) {
  backup_if_extant(target);
  const platform::Resolved r = platform::resolve(target);
  const platform::File_status old = platform::stat(r.path);
  if (old.is_directory()) throw Sys_error(target + ": " + std::strerror(EISDIR));
  const std::string base = (r.parent == "/" ? "" : r.parent) + "/." + r.leaf + ".kemlu-" + std::to_string(::getpid());
  std::string temp;
  int fd = -1;
  for (;;) {
    temp = base + "-" + std::to_string(++temp_counter);
    try {
      fd = platform::open(temp, O_WRONLY | O_CREAT | O_EXCL, 0666);
      break;
    } catch (const Sys_error&) {
      if (!platform::stat(temp).exists()) throw;  // not a name clash: a real failure
    }
  }
  std::FILE* out = nullptr;
  try {
    out = platform::channel_of_descriptor(fd, platform::Channel::WRITE);
    platform::chmod(temp, old.mode | S_IWUSR);
    write(out);
    const int closed = std::fclose(out);
    out = nullptr;
    if (closed != 0) sys_error(target);
    platform::rename(temp, target);
  } catch (...) {
    if (out) std::fclose(out);
    try {
      platform::unlink(temp);
    } catch (const Sys_error&) {
    }
    throw;
  }
}

// Writes one extracted file through write(channel). A new file is written
// in place and deleted again when the write fails, since half a resource
// is no resource; a file already there is replaced whole or not at all,
// so a damaged archive never costs a file that was there before.
template <class Write>
void write_target(const std::string& target, const Write& write) {
  if (platform::resolve(target).found) {  // from the folder's cached listing
    replace_file(target, write);
    return;
  }
  std::FILE* out = open_for_writing(target, true);
  try {
    write(out);
  } catch (...) {
    std::fclose(out);
    my_unlink(target);
    throw;
  }
  close_checked(out, target);
}

// Writes one resource into target; the source it came from.
std::string extract_one(game& g, const std::string& file, const std::string& target) {
  auto [name, ext] = split(file);
  if (ext == "IDS" || ext == "2DA") {
    const load::loaded_resource r = load::load_resource("--biff-get", g, false, name, ext);
    write_target(target, [&](std::FILE* out) {
      if (std::fwrite(r.bytes.data(), 1, r.bytes.size(), out) != r.bytes.size()) sys_error(target);
    });
    return r.path;
  }
  std::string source;
  write_target(target, [&](std::FILE* out) { source = load::copy_resource(g, name, ext, out); });
  return source;
}

}  // namespace

void list_biffs(const game& g) { key::list_biff(g.key, to_theout); }

void list_files(const game& g) { key::list_key(g.key, to_theout); }

void list_contents(const game& g, const std::vector<std::string>& archives) {
  key::list_biff_contents(g.key, to_theout, archives);
}

int value_width(int value) {
  const std::uint32_t v = static_cast<std::uint32_t>(value);
  return v > 65535 ? 4 : v > 255 ? 2 : 1;
}

bool holds_value(std::string_view bytes, int value, int offset) {
  const int width = value_width(value);
  if (offset < 0 || static_cast<long long>(bytes.size()) < static_cast<long long>(offset) + width) return false;
  std::uint32_t found = 0;
  for (int i = width - 1; i >= 0; --i)
    found = (found << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(offset + i)]);
  return found == static_cast<std::uint32_t>(value);
}

void search(game& g, const std::vector<std::string>& types, const std::vector<std::string>& patterns, int value,
            int value_at) {
  if (!types.empty() && !patterns.empty()) {
    load::search_biff_contents(g, to_theout, types, patterns);
  } else if (!types.empty() && value_at != 0) {
    load::search_biff_contents_fun(g, to_theout, types,
                                   [&](const std::string& bytes) { return holds_value(bytes, value, value_at); });
  } else if (!types.empty() || !patterns.empty()) {
    log_and_print(
        "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at OFFSET)\n");
    KEMLU_SET_ERRORS();
  }
}

void extract(game& g, const std::vector<std::string>& patterns, const std::string& folder) {
  if (patterns.empty()) return;
  stats::time("extracting BIFF resources", [&] {
    const std::vector<std::string> names = key::list_of_key_resources(g.key, false);
    for (const std::string& p : patterns) {
      try {
        const regexp::Regexp re = regexp::compile(p, true);
        bool matched = false;
        for (const std::string& file : names) {
          if (!regexp::match_at(re, file)) continue;
          matched = true;
          try {
            const std::string target = folder + "/" + file;
            const std::string source = extract_one(g, file, target);
            log_and_print("[%s] created from [%s]\n", target, source);
          } catch (const std::exception& e) {
            write_console(sprintf("[%s] --biff-get error: %s\n", file, exn_text(e)));
          }
        }
        if (!matched) log_and_print("\nNo matches for: %s\n", p);
      } catch (const std::exception& e) {
        log_and_print("\nERROR: %s\n", exn_text(e));
      }
    }
  });
}

void make_biff(game& g, const std::string& folder) {
  // The regular files directly inside the folder, last listed first. An
  // entry whose status cannot be read (a dangling link, a file deleted
  // meanwhile) is no regular file and is passed over.
  std::vector<std::string> inputs;
  for (const std::string& entry : platform::list_directory(folder)) {
    if (entry == "." || entry == "..") continue;
    std::string path = folder + "/" + entry;
    if (platform::stat(path).kind == platform::File_status::FILE) inputs.push_back(std::move(path));
  }
  if (inputs.empty()) return;
  std::reverse(inputs.begin(), inputs.end());

  const std::string archive = g.script_style == script_style::PST ? folder + ".bif" : "data/" + folder + ".bif";
  stats::time("making BIFF", [&] {
    // Rebuilding an archive the index lists already replaces it: its old
    // entries would point into the new file.
    const key_index& base = g.key;
    key_index without;
    const bool listed = key::bif_exists_in_key(base, archive);
    if (listed) without = key::remove_biff(base, key::index_name(archive));
    key_index k = biff::save_biff(listed ? without : base, in_game(g, archive), inputs);
    // The index names its archives relative to the game folder.
    k.biffs.back().name = key::index_name(archive);
    key::save_key_file(k, in_game(g, "CHITIN.KEY"));
    g.key_modified = true;
    g.key = std::move(k);
    g.loaded_biffs.clear();
  });
}

void remove_biff(game& g, const std::string& archive) {
  key_index k = key::remove_biff(g.key, archive);
  key::save_key_file(k, in_game(g, "CHITIN.KEY"));
  g.key_modified = true;
  g.key = std::move(k);
  g.loaded_biffs.clear();
}

void run_listings(game& g) {
  const options::Run_settings& run = options::run;
  if (run.list_biffs) list_biffs(g);
  if (run.list_files) list_files(g);
  if (!run.biff.empty()) list_contents(g, run.biff);
}

void run_archive_changes(game& g) {
  const options::Run_settings& run = options::run;
  search(g, run.biff_type, run.biff_str, run.biff_value, run.biff_value_at);
  extract(g, run.biff_get, outdest::theout.dir);
  if (run.make_biff) make_biff(g, *run.make_biff);
  if (run.remove_biff) remove_biff(g, *run.remove_biff);
}

}  // namespace kemlu::biff_tools
