// The copy family, MOVE and MKDIR.
//
// | kind | written | effect |
// |---|---|---|
// | COPY | COPY [+/-] [GLOB] (source destination)... patches conditions | copy mod files, patch them, write them with backup |
// | COPY | COPY_EXISTING [+/-] (resource destination)... patches conditions | the same from game resources (override first, then the KEY) |
// | COPY | COPY_EXISTING_REGEXP [+/-] [GLOB] (pattern destination)... patches conditions | the same for every resource whose name the pattern matches (GLOB: also files only in override) |
// | COPY_LARGE | COPY_LARGE [+] [GLOB] (source destination)... | copy files in chunks, without loading them whole, patches or conditions |
// | COPY_RANDOM | COPY_RANDOM (files) (files)... patches conditions | copy game resources onto each other in a random order, every one moving |
// | COPY_ALL_GAM_FILES | COPY_ALL_GAM_FILES patches conditions | patch the game's baldur.gam and every saved game's baldur.gam |
// | MOVE | MOVE (source destination)... | rename files, recording each move for uninstall |
// | MKDIR | MKDIR directories | create directories with their parents |
//
// One file of a COPY goes through: SOURCE_* and DEST_* set, the bytes
// loaded, the reading pre-pass, the conditions (IF, UNLESS, IF_SIZE_IS,
// IF_EVAL) tested on the loaded bytes, the patches folded over a copy of
// them, the BUT_ONLY_IF_IT_CHANGES rule, and the save step: written
// through the backing-up opener, kept as an in-memory file ("-"), or
// queued until every pair is read (COPY_RANDOM).
//
// Owns: the expansion lists and the deferred writes of one action, and
// the MOVE record lines. Does not: look resources up (load), keep the
// backup records (util_backup) or interpret patches and expressions
// (tppatch, tppe).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/arch.h"
#include "base/error.h"
#include "base/regexp.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"
#include "game/key.h"
#include "install/tpaction_kinds.h"
#include "install/tppatch.h"
#include "install/tppe.h"
#include "platform/case_ins.h"
#include "tp/settings.h"

namespace kemlu::tpaction {

namespace {

using Pair = std::pair<std::string, std::string>;  // (source, destination)

// ---------------------------------------------------------------------------
// Names.

// Whether a name read from the game (chitin.key, a listing) may become the
// last component of a file name: no separator of any platform, and not a
// step up or in place.
bool plain_file_name(std::string_view name) {
  return name.find_first_of("/\\:") == std::string_view::npos && name != "." && name != "..";
}

// DIRECTORY, FILESPEC, FILE, RES and EXT of one name, set under a prefix.
void set_name_variables(std::string_view prefix, const std::string& name) {
  const std::string p(prefix);
  const std::string file = basename(name);
  auto [res, ext] = split(file);
  var::set_string(p + "_DIRECTORY", dirname(name));
  var::set_string(p + "_FILESPEC", name);
  var::set_string(p + "_FILE", file);
  var::set_string(p + "_RES", std::move(res));
  var::set_string(p + "_EXT", std::move(ext));
}

// The blanks that pad a base name to 12 columns in the change lines.
std::string pad_12(std::string_view s) { return s.size() < 12 ? std::string(12 - s.size(), ' ') : std::string(); }

void print_count(std::string_view what, size_t n) {
  log_and_print("Copying%s %d file%s ...\n", what, n, n == 1 ? "" : "s");
}

// ---------------------------------------------------------------------------
// Expanding the sources.

// Every match of each pair's wildcard source, paired with its destination;
// the list comes out last match first.
std::vector<Pair> glob_pairs(const std::vector<Pair>& pairs) {
  std::vector<Pair> out;
  for (const auto& [source, dest] : pairs) {
    log_only("Calling Arch.glob: %s\n", source);
    arch::myglob(source, [&](const std::string& match) {
      log_only("Callback from Arch.glob: %s\n", match);
      out.emplace_back(match, dest);
    });
    log_only("Arch.glob returned.\n");
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// Every resource whose "NAME.EXT" one pattern matches from its start
// (without regard to case), in name order, with destination + "/" +
// NAME.EXT; a pattern that matches nothing stands for itself. A name that
// could escape the destination folder is refused with a warning.
std::vector<Pair> regexp_pairs(const game& g, const std::vector<Pair>& pairs, bool with_override) {
  const std::vector<std::string> names = key::list_of_key_resources(g.key, with_override);
  std::vector<Pair> out;
  for (const auto& [pattern, dest] : pairs) {
    const regexp::Regexp re = regexp::compile(pattern, true);
    std::vector<const std::string*> hits;
    for (const std::string& name : names)
      if (regexp::match_at(re, name)) hits.push_back(&name);
    if (hits.empty()) {
      out.emplace_back(pattern, dest);
      continue;
    }
    std::sort(hits.begin(), hits.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    hits.erase(std::unique(hits.begin(), hits.end(), [](const std::string* a, const std::string* b) { return *a == *b; }),
               hits.end());
    for (const std::string* name : hits) {
      if (!plain_file_name(*name)) {
        log_and_print("WARNING: not copying resource [%s]: its name is not a plain file name\n", *name);
        KEMLU_SET_ERRORS();
        continue;
      }
      out.emplace_back(*name, dest + "/" + *name);
    }
  }
  return out;
}

// Calls handle(source, destination) for the source, or, when it names a
// folder, for every entry of it that is not a folder itself (in the
// listing's order; not recursive). A failure passes on at once.
void for_each_source_file(const std::string& source, const std::string& dest,
                          const std::function<void(const std::string&, const std::string&)>& handle) {
  if (!is_directory(source)) {
    handle(source, dest);
    return;
  }
  for (const std::string& entry : list_of_files_in_directory(source)) {
    const std::string path = source + "/" + entry;
    if (is_directory(path)) continue;  // "." and ".." too
    handle(path, dest + "/" + entry);
  }
}

// The destination of a file: into a folder that exists, under the
// source's base name.
std::string completed(const std::string& dest, const std::string& source) {
  return is_directory(dest) ? dest + "/" + basename(source) : dest;
}

// ---------------------------------------------------------------------------
// Writing.

// Writes bytes into a channel that the backing-up opener gave for path and
// closes it. When a write or the close fails, a file that was new is
// deleted again, so that no half of it stays behind (one that existed
// before has its backup), and Sys_error passes on.
void write_and_close(std::FILE* f, const std::string& path, const std::string& bytes, bool existed) {
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int err = ok ? 0 : errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok) return;
  if (!existed) my_unlink(path);
  throw Sys_error(path + ": " + std::strerror(err ? err : EIO));
}

// ---------------------------------------------------------------------------
// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP.

// One COPY action at work: its description, what its conditions ask for,
// and the save steps held back until every pair is read.
class Copy_run {
 public:
  Copy_run(const Context& c, const Tp_Copy& copy) : c_(c), copy_(copy) {
    for (const Ref<Tp_When>& w : copy.copy_when) {
      if (w->is<Tp_When::IF_EVAL>()) has_if_eval_ = true;
      if (w->is<Tp_When::BUT_ONLY_IF_IT_CHANGES>()) but_only_ = true;
    }
  }

  void run() {
    std::vector<Pair> pairs;
    pairs.reserve(copy_.copy_files.size());
    for (const auto& [s, d] : copy_.copy_files) pairs.emplace_back(var::get_string(s), var::get_string(d));
    if (copy_.copy_regexp)
      pairs = regexp_pairs(c_.g, pairs, copy_.copy_glob);
    else if (copy_.copy_glob)
      pairs = glob_pairs(pairs);
    print_count(copy_.copy_patches.empty() ? "" : " and patching", pairs.size());
    for (const auto& [s, d] : pairs)
      for_each_source_file(var::get_string(s), d,
                           [&](const std::string& source, const std::string& dest) { one_file(source, dest); });
    for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it) save(it->source, it->bytes, it->dest);
  }

 private:
  struct Pending {
    std::string source, bytes, dest;
  };

  void one_file(std::string source, std::string dest) {
    if (!copy_.copy_regexp && !copy_.copy_glob) {
      source = var::get_string(source);
      dest = var::get_string(dest);
    }
    if (uppercase(source) == "DIALOG.TLK")
      log_and_print_modder("\n\nUse COPY_LARGE rather than COPY on dialog.tlk!\n\n\n");
    set_name_variables("SOURCE", source);
    set_name_variables("DEST", dest);
    const std::string original = load(source);
    var::set_int("SOURCE_SIZE", static_cast<long long>(original.size()));

    if (settings.if_eval_bug || has_if_eval_) pre_pass(source, original);
    if (!conditions_hold(source, dest, original)) return;

    std::string result = original;
    try {
      tppatch::process_patches(tpaction::patch_context(c_, source), result, copy_.copy_patches);
    } catch (const std::exception& e) {
      log_and_print("ERROR: [%s] -> [%s] Patching Failed (COPY) (%s)\n", source, dest, exn_text(e));
      throw;
    }
    dest = completed(dest, source);
    if (!worth_writing(source, dest, original, result)) return;
    if (copy_.copy_deferred)
      deferred_.push_back({std::move(source), std::move(result), std::move(dest)});
    else
      save(source, result, dest);
  }

  std::string load(const std::string& source) {
    if (!copy_.copy_existing) return load_file(source);
    auto [name, ext] = split(source);
    return load::load_resource("COPY", c_.g, true, name, ext).bytes;
  }

  // The reading patches, so that the conditions see what they read; their
  // failures do not count.
  void pre_pass(const std::string& source, const std::string& bytes) {
    for (const Ref<Tp_Patch>& p : copy_.copy_patches) {
      try {
        tppatch::process_patch1(source, c_.g, bytes, *p);
      } catch (const std::exception&) {
      }
    }
  }

  // The conditions in order on the loaded bytes; the first that fails
  // leaves a note for mod authors and skips the file.
  bool conditions_hold(const std::string& source, const std::string& dest, const std::string& bytes) {
    for (const Ref<Tp_When>& w : copy_.copy_when) {
      if (const auto* k = w->get_if<Tp_When::IF>()) {
        const std::string text = tppe::eval_pe_str(*k->regexp);
        if (!contains(text, bytes)) {
          log_only_modder("Not copying [%s] to [%s] because it does NOT contain [%s]\n", source, dest, text);
          return false;
        }
      } else if (const auto* k = w->get_if<Tp_When::UNLESS>()) {
        const std::string text = tppe::eval_pe_str(*k->regexp);
        if (contains(text, bytes)) {
          log_only_modder("Not copying [%s] to [%s] because it DOES contain [%s]\n", source, dest, text);
          return false;
        }
      } else if (const auto* k = w->get_if<Tp_When::IF_SIZE_IS>()) {
        if (static_cast<long long>(bytes.size()) != k->size) {
          log_only_modder("Not copying [%s] to [%s] because size is %d, NOT %d\n", source, dest, bytes.size(),
                          k->size);
          return false;
        }
      } else if (const auto* k = w->get_if<Tp_When::IF_EVAL>()) {
        const std::int32_t v = tppe::eval_pe(bytes, c_.g, *k->e);
        if (!tppe::is_true(v)) {
          log_only_modder("Not copying [%s] to [%s] because condition evaluates to %ld\n", source, dest, v);
          return false;
        }
      }
    }
    return true;
  }

  static bool contains(const std::string& text, const std::string& bytes) {
    return regexp::find_forward(regexp::compile(var::get_string(text), true), bytes).has_value();
  }

  // The BUT_ONLY_IF_IT_CHANGES rule and the --debug-boiic and
  // --debug-change lines: whether the result is to be written.
  bool worth_writing(const std::string& source, const std::string& dest, const std::string& original,
                     const std::string& result) {
    return stats::time("BUT_ONLY", [&] {
      const bool changed = original.size() != result.size() || original != result;
      const std::string s = basename(source), d = basename(dest);
      if (but_only_) {
        if (settings.debug_boiic)
          log_and_print("[%s]%s->[%s]%s did%s change\n", s, pad_12(s), d, pad_12(d), changed ? "" : "n't");
        if (!changed) log_only_modder("Not copying [%s] to [%s] because it did not change\n", source, dest);
        return changed;
      }
      if (settings.debug_change && !copy_.copy_patches.empty() && !changed)
        log_and_print("Patches on [%s]%s->[%s]%s don't alter the file\n", s, pad_12(s), d, pad_12(d));
      return true;
    });
  }

  void save(const std::string& source, const std::string& bytes, const std::string& dest) {
    stats::time("saving files", [&] {
      if (copy_.copy_inlined) {
        log_only_modder("Defined Inlined File [%s] (length %d)\n", dest, bytes.size());
        inlined_files.add(dest, bytes);
        return;
      }
      const bool existed = platform::resolve(dest).found;
      std::FILE* f = nullptr;
      try {
        f = open_for_writing_internal(copy_.copy_backup, dest, true);
      } catch (const std::exception&) {
        log_and_print("ERROR: COPY ~%s~ ~%s~ FAILED: cannot open target\n", source, dest);
        throw;
      }
      write_and_close(f, dest, bytes, existed);
      platform::make_owner_writable(dest);
      if (copy_.copy_backup)
        log_only("Copied [%s] to [%s]\n", source, dest);
      else
        log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, dest);
    });
  }

  const Context& c_;
  const Tp_Copy& copy_;
  bool has_if_eval_ = false;
  bool but_only_ = false;
  std::vector<Pending> deferred_;
};

// Runs a COPY description through the action interpreter, as a written
// COPY would run.
void run_as_action(const Context& c, Tp_Copy copy) {
  process_action_real(c, *Tp_Action::make(Tp_Action::COPY{std::move(copy)}));
}

// ---------------------------------------------------------------------------
// COPY_RANDOM.

// A new order of the names in which every one moves (for two or more):
// each name gets 30 random bits and the names are sorted stably by them,
// until no name keeps its place. A group in which one name fills more
// than half the places has no such order and fails.
Texts shuffled(const Texts& group) {
  if (group.size() > 1) {
    std::unordered_map<std::string, size_t> count;
    for (const std::string& name : group) {
      if (++count[name] * 2 > group.size()) {
        std::string names;
        for (const std::string& n : group) names += (names.empty() ? "" : " ") + n;
        throw Failure(sprintf("COPY_RANDOM cannot move every file of (%s): [%s] fills more than half of it", names,
                              name));
      }
    }
  }
  for (;;) {
    std::vector<std::pair<std::int32_t, const std::string*>> keyed;
    keyed.reserve(group.size());
    for (const std::string& name : group) keyed.emplace_back(tppe::random_bits(), &name);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool kept = false;
    for (size_t i = 0; i < group.size() && group.size() > 1; ++i) kept = kept || *keyed[i].second == group[i];
    if (kept) continue;
    Texts out;
    out.reserve(group.size());
    for (const auto& k : keyed) out.push_back(*k.second);
    return out;
  }
}

// ---------------------------------------------------------------------------
// COPY_LARGE.

void copy_large_one(const Context& c, const Tp_Copy_Large& copy, std::string source, std::string dest) {
  if (!copy.copy_large_glob) {
    source = var::get_string(source);
    dest = var::get_string(dest);
  }
  dest = completed(dest, source);
  stats::time("saving files", [&] {
    if (inlined_files.find(source)) {
      Tp_Copy as_copy;
      as_copy.copy_glob = copy.copy_large_glob;
      as_copy.copy_files = {{source, dest}};
      as_copy.copy_when = {Tp_When::make(Tp_When::IF_EVAL{Patch_Exp::make(Patch_Exp::ONE{})})};
      as_copy.copy_backup = copy.copy_large_backup;
      run_as_action(c, std::move(as_copy));
      return;
    }
    // Refused before the backup and the copy's delete touch anything.
    if (platform::stat(source).same_file(platform::stat(dest))) {
      log_and_print("ERROR: error copying [%s]\n", source);
      throw Failure("cannot copy [" + source + "] onto itself");
    }
    if (copy.copy_large_backup) backup_if_extant(dest);
    copy_large_file(source, dest, "doing a COPY_LARGE");
    if (copy.copy_large_backup)
      log_only("Copied [%s] to [%s]\n", source, dest);
    else
      log_only("Copied [%s] to [%s] (NO BACKUP MADE!)\n", source, dest);
  });
}

// ---------------------------------------------------------------------------
// MOVE.

// The MOVE record line of one move, in the form the backup records share:
// a source holding a blank is quoted, and the target is the rest of the
// line.
void record_move(const std::string& source, const std::string& target) {
  std::FILE* channel = backup_state.move_channel;
  if (!channel) return;
  if (source.find('\n') != std::string::npos || target.find('\n') != std::string::npos)
    throw Failure("cannot record the MOVE of [" + source + "] for uninstalling: its name holds a line break");
  const std::string line = mappings_line(source, target) + "\n";
  if (std::fwrite(line.data(), 1, line.size(), channel) != line.size() || std::fflush(channel) != 0)
    sys_error("MOVE record");
}

}  // namespace

void run(const Context& c, const Tp_Action::COPY& a) { Copy_run(c, a.copy).run(); }

void run(const Context& c, const Tp_Action::COPY_LARGE& a) {
  const Tp_Copy_Large& copy = a.copy;
  std::vector<Pair> pairs(copy.copy_large_files.begin(), copy.copy_large_files.end());
  if (copy.copy_large_glob) pairs = glob_pairs(pairs);
  print_count("", pairs.size());
  for (const auto& [s, d] : pairs)
    for_each_source_file(var::get_string(s), d, [&](const std::string& source, const std::string& dest) {
      copy_large_one(c, copy, source, dest);
    });
}

void run(const Context& c, const Tp_Action::COPY_RANDOM& a) {
  for (const Texts& group : a.groups) {
    log_and_print("Randomizing %d file(s) ...\n", group.size());
    const Texts order = shuffled(group);
    Tp_Copy copy;
    copy.copy_existing = true;
    for (size_t i = 0; i < group.size(); ++i) copy.copy_files.emplace_back(group[i], "override/" + order[i]);
    copy.copy_patches = a.patches;
    copy.copy_when = a.when;
    copy.copy_deferred = true;
    run_as_action(c, std::move(copy));
  }
}

void run(const Context& c, const Tp_Action::COPY_ALL_GAM_FILES& a) {
  Tp_Copy game_gam;
  game_gam.copy_existing = true;
  game_gam.copy_files = {{"baldur.gam", "override"}};
  game_gam.copy_patches = a.patches;
  game_gam.copy_when = a.when;
  run_as_action(c, std::move(game_gam));

  Tp_Copy saved;
  for (const char* folder : {"save", "mpsave"})
    for (const std::string& entry : list_of_files_in_directory(folder)) {
      if (entry == "." || entry == "..") continue;
      const std::string dir = std::string(folder) + "/" + entry;
      if (is_directory(dir)) saved.copy_files.emplace_back(dir + "/baldur.gam", dir + "/baldur.gam");
    }
  saved.copy_patches = a.patches;
  saved.copy_when = a.when;
  // Saved games are backed up like every other file an installation
  // changes, so that uninstalling gives them back too.
  saved.copy_backup = true;
  run_as_action(c, std::move(saved));
}

void run(const Context&, const Tp_Action::MOVE& a) {
  for (const auto& [s, d] : a.moves) {
    const std::string source = var::get_string(s);
    const std::string dest = var::get_string(d);
    const std::string target = completed(dest, source);
    // Nothing is recorded for a move that cannot happen: uninstalling would
    // otherwise take the target away to where the source never was.
    const platform::File_status from = platform::stat(source);
    if (!from.exists()) throw Sys_error(source + ": " + std::strerror(from.error ? from.error : ENOENT));
    // A file that the move replaces is backed up first, so that
    // uninstalling (which moves the file back, then restores the backups)
    // gives back both.
    const platform::File_status to = platform::stat(target);
    if (to.exists() && !to.is_directory() && !from.same_file(to)) backup_if_extant(target);
    record_move(source, target);
    platform::rename(source, target);
  }
}

void run(const Context&, const Tp_Action::MKDIR& a) {
  const size_t n = a.directories.size();
  log_and_print("Creating %d director%s\n", n, n == 1 ? "y" : "ies");
  for (const std::string& written : a.directories) {
    const std::string dir = var::get_string(written);
    try {
      recursive_mkdir(dir, 0777);
      if (!is_directory(dir)) KEMLU_SET_ERRORS();  // the walk printed its problem
    } catch (const std::exception& e) {
      log_and_print("Problem %s on %s : tp\n", exn_text(e), written);
      KEMLU_SET_ERRORS();
    }
  }
}

}  // namespace kemlu::tpaction
