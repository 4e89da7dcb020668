// Uninstalling from backups (see tpuninstall.h): the four steps that take
// one component off (MOVE, STRSET, COPY, AT), the UNSETSTR record they
// share with the component installer, and the stack walk over the
// installed-mods log.
//
// The UNSETSTR record (only this file reads and writes it) is binary-safe:
// the line "UNSETSTR 1", then per undo element, newest first, one line
// "INDEX" followed by "FLAGS VOLUME PITCH SOUND-LENGTH TEXT-LENGTH" for the
// male and then the female entry, and after it the male sound, male text,
// female sound and female text bytes and a line feed.
#include "install/tpuninstall.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "base/arch.h"
#include "base/error.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"
#include "game/key.h"
#include "install/tpcall.h"
#include "install/tppe.h"
#include "install/tpstate.h"
#include "tp/settings.h"
#include "tp/tp_entry.h"

namespace kemlu::tpuninstall {

State state;

namespace {

// The step words, in the default order.
constexpr const char* step_words[] = {"MOVE", "STRSET", "COPY", "AT"};

constexpr std::string_view too_old =
    "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
    "Upgrade to the newest versions of this mod and that one and try again.\n";

// A problem while taking a component off: already printed; counted here
// and as a warning.
void problem() {
  ++state.problems;
  KEMLU_SET_ERRORS();
}

bool exists(const std::string& path) { return platform::stat(path).exists(); }

// A record's bytes, whatever its size; Sys_error when it cannot be read.
std::string read_record(const std::string& path) {
  std::FILE* f = platform::open_channel(path, platform::Channel::READ);
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw Sys_error(path + ": " + std::strerror(EIO));
  return text;
}

// The lines of a record (split at line feeds), empty ones left out.
std::vector<std::string_view> record_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Removes a folder that holds nothing (any more); one that holds
// something, or is not there, stays as it is.
void remove_if_empty(const std::string& dir) {
  if (dir.empty() || !is_directory(dir)) return;
  if (platform::list_directory(dir).size() > 2) return;  // more than "." and ".."
  platform::rmdir(dir);
}

// What an interactive removal deletes: the recorded answers, then the
// folders left empty.
void remove_answers(const Tp_File& tp, int n) {
  for (const char* word : {"READLN", "ARGS"}) my_unlink(record_path(tp, word, n));
  remove_if_empty(backup_folder(tp, n));
  remove_if_empty(tp.backup_dir);
}

// ---------------------------------------------------------------------------
// The UNSETSTR record.

Failure damaged() { return Failure("the record is damaged"); }

void put_entry_header(std::string& out, const tlk_entry& e) {
  for (long long v : {static_cast<long long>(e.flags), static_cast<long long>(e.volume),
                      static_cast<long long>(e.pitch), static_cast<long long>(e.sound.size()),
                      static_cast<long long>(e.text.size())}) {
    out += ' ';
    out += std::to_string(v);
  }
}

std::string marshal_undo(const std::deque<strset_undo_entry>& undo) {
  std::string out = "UNSETSTR 1\n";
  for (const strset_undo_entry& u : undo) {
    out += std::to_string(u.index);
    put_entry_header(out, u.male);
    put_entry_header(out, u.female);
    out += '\n';
    for (const tlk_entry* e : {&u.male, &u.female}) {
      out += e->sound;
      out += e->text;
    }
    out += '\n';
  }
  return out;
}

// Reads back what marshal_undo wrote; anything else fails before a single
// element is used.
class Undo_reader {
 public:
  explicit Undo_reader(std::string_view text) : text_(text) {}

  std::vector<strset_undo_entry> read() {
    if (line() != "UNSETSTR 1") throw damaged();
    std::vector<strset_undo_entry> undo;
    while (pos_ < text_.size()) {
      std::string_view head = line();
      long long f[11];
      for (long long& v : f) {
        size_t blank = head.find(' ');
        std::string_view word = head.substr(0, blank);
        auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
        if (ec != std::errc() || end != word.data() + word.size() || v < INT32_MIN || v > INT32_MAX) throw damaged();
        head = blank == std::string_view::npos ? std::string_view() : head.substr(blank + 1);
      }
      if (!head.empty()) throw damaged();
      strset_undo_entry u;
      u.index = static_cast<int>(f[0]);
      entry(u.male, f + 1);
      entry(u.female, f + 6);
      for (tlk_entry* e : {&u.male, &u.female}) {
        e->sound = bytes(static_cast<size_t>(f[e == &u.male ? 4 : 9]));
        e->text = bytes(static_cast<size_t>(f[e == &u.male ? 5 : 10]));
      }
      if (bytes(1) != "\n") throw damaged();
      undo.push_back(std::move(u));
    }
    return undo;
  }

 private:
  static void entry(tlk_entry& e, const long long* f) {
    if (f[3] < 0 || f[4] < 0) throw damaged();
    e.flags = static_cast<int>(f[0]);
    e.volume = static_cast<int>(f[1]);
    e.pitch = static_cast<int>(f[2]);
  }
  std::string_view line() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) throw damaged();
    std::string_view l = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    return l;
  }
  std::string bytes(size_t n) {
    if (n > text_.size() - pos_) throw damaged();
    std::string b(text_.substr(pos_, n));
    pos_ += n;
    return b;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// The steps.

// MOVE: each move undone, the newest first, so that a file moved twice
// comes back to where it started.
void undo_moves(const Tp_File& tp, int n) {
  const std::string record = record_path(tp, "MOVE", n);
  if (!exists(record)) return;
  const std::string text = read_record(record);
  std::vector<Mapping> moves;
  for (std::string_view line : record_lines(text))
    if (std::optional<Mapping> m = read_mappings_line(line)) moves.push_back(std::move(*m));
  for (auto m = moves.rbegin(); m != moves.rend(); ++m) {
    try {
      platform::rename(m->copy, m->path);
    } catch (const Error& e) {
      log_and_print("ERROR: unable to move [%s] back to [%s]: %s\n", m->copy, m->path, exn_text(e));
      problem();
      break;  // an older move may depend on this one
    }
  }
  my_unlink(record);
}

// STRSET: the saved entries put back, the newest change first, so that
// the oldest saved entry is the one that remains.
void undo_string_sets(game& g, const Tp_File& tp, int n) {
  const std::string record = record_path(tp, "UNSETSTR", n);
  if (!exists(record)) {
    log_only("[%s] SET_STRING uninstall info not found\n", record);
    return;
  }
  try {
    const std::vector<strset_undo_entry> undo = Undo_reader(read_record(record)).read();
    tlk_table* female = g.female();
    for (const strset_undo_entry& u : undo) {
      const size_t i = static_cast<size_t>(u.index);
      if (u.index < 0 || i >= g.dialog.size()) {
        log_and_print("WARNING: Cannot uninstall STRING_SET #%d, out of range 0 -- %d\n", u.index, g.dialog.size());
        problem();
        continue;
      }
      if (female && i >= female->size())
        throw Failure(sprintf("string %d is beyond the female string table (%d entries)", u.index, female->size()));
      g.dialog[i] = u.male;
      g.dialog_modified = true;
      if (female) {
        (*female)[i] = u.female;
        g.dialogf_modified = true;
      }
    }
  } catch (const std::exception& e) {
    log_and_print("WARNING: Unable to uninstall STRING_SET references from [%s]: %s\n", record, exn_text(e));
    problem();
  }
  my_unlink(record);
}

// Whether a written path is the game's index, chitin.key of the current
// folder.
bool names_the_key(const std::string& path) {
  if (uppercase(path) == "CHITIN.KEY") return true;
  if (!equal_nocase(basename(path), "chitin.key")) return false;
  return platform::resolve(path).path == platform::resolve(load::find_file_in_path(".", "^chitin.key$")).path;
}

// Puts the backup copy in the file's place. On one file system the copy
// is moved there: the file is deleted first, so that the rename replaces
// nothing (a rename over a file makes some file systems write the moved
// data out at once, which costs more than the delete), and the records
// still name the copy until the end, so an interrupted removal can be done
// again. Across file systems (or when that rename fails) the copy is
// written beside the file and renamed over it.
void put_back(const std::string& copy, const platform::File_status& from, const std::string& path) {
  const std::string parent = dirname(path);
  platform::File_status folder = platform::stat(parent);
  if (!folder.is_directory()) {
    recursive_mkdir(parent, 0777);
    folder = platform::stat(parent);
  }
  // The file keeps the spelling it has on disk.
  const std::string target = platform::fix_name(path);
  if (from.device == folder.device) {
    const platform::File_status now = platform::stat(target);
    if (now.exists() && !now.is_directory()) platform::unlink(target);
    try {
      platform::rename(copy, target);
      return;
    } catch (const Sys_error&) {
      // Copied instead, below.
    }
  }
  const std::string beside = target + ".kemlu-restore";
  try {
    copy_large_file(copy, beside, "restoring a backup");
    platform::rename(beside, target);
  } catch (...) {
    if (exists(beside)) my_unlink(beside);
    throw;
  }
  my_unlink(copy);
}

void restore(game& g, const std::string& path, const std::string& copy) {
  const platform::File_status from = platform::stat(copy);
  if (!from.exists() || from.is_directory()) {
    log_and_print("ERROR: cannot restore [%s] from [%s]: %s\n", path, copy, "the backup copy is missing");
    problem();
    return;
  }
  log_or_print("  Restoring backed-up [%s]\n", copy);
  try {
    put_back(copy, from, path);
  } catch (const std::exception& e) {
    log_and_print("ERROR: cannot restore [%s] from [%s]: %s\n", path, copy, exn_text(e));
    problem();
    return;
  }
  if (!names_the_key(path)) return;
  try {
    reload_key(g);
  } catch (const std::exception& e) {
    log_and_print("ERROR: cannot load the restored [%s]: %s\n", path, exn_text(e));
    problem();
  }
}

// A file the component created (or whose copy is nowhere) goes away.
void delete_written(const std::string& path) {
  my_unlink(path);
  if (exists(path)) {
    log_and_print("ERROR: cannot delete [%s]\n", path);
    problem();
  }
}

// COPY: every written file gets its backup copy back or is deleted.
void restore_files(game& g, const Tp_File& tp, const std::string& tp2, int n) {
  const std::string folder = backup_folder(tp, n);
  const std::string uninstall_record = record_path(tp, "UNINSTALL", n);
  const std::string mappings_record = record_path(tp, "MAPPINGS", n);
  const std::string listing = read_record(uninstall_record);
  const std::vector<std::string_view> paths = record_lines(listing);
  // Without MAPPINGS (the records of older installs) the copies are found
  // by name.
  std::optional<std::unordered_map<std::string, std::string>> copies;
  const bool with_mappings = exists(mappings_record);
  if (with_mappings) {
    copies.emplace();
    const std::string mappings = read_record(mappings_record);
    for (std::string_view line : record_lines(mappings))
      if (std::optional<Mapping> m = read_mappings_line(line)) copies->insert_or_assign(m->path, m->copy);
  }
  log_and_print("Will uninstall %3d files for [%s] component %d.\n", paths.size(), tp2, n);
  for (std::string_view written : paths) {
    const std::string path(written);
    std::optional<std::string> copy;
    if (copies) {
      if (auto it = copies->find(path); it != copies->end()) copy = it->second;
    } else {
      std::string flat = path;
      std::replace_if(flat.begin(), flat.end(), [](char c) { return c == '/' || c == '\\'; }, '.');
      for (const std::string& candidate : {folder + "/" + basename(path), folder + "/" + flat})
        if (exists(candidate)) {
          copy = candidate;
          break;
        }
    }
    if (copy) restore(g, path, *copy);
    else delete_written(path);
  }
  my_unlink(uninstall_record);
  if (with_mappings) my_unlink(mappings_record);
  log_and_print("Uninstalled    %3d files for [%s] component %d.\n", paths.size(), tp2, n);
}

// ---------------------------------------------------------------------------
// The AT walk.

// Whether actions hold something the walk does: a command it runs, a key
// to reload, or a library (which may hold either).
bool holds_work(const Tp_Action_list& actions, bool at, bool interactive) {
  return std::any_of(actions.begin(), actions.end(), [&](const Ref<Tp_Action>& a) {
    if (a->is<Tp_Action::AT_UNINSTALL>()) return at;
    if (a->is<Tp_Action::AT_INTERACTIVE_UNINSTALL>()) return interactive;
    if (const auto* k = a->get_if<Tp_Action::ACTION_IF>())
      return holds_work(k->then, at, interactive) || holds_work(k->otherwise, at, interactive);
    return a->is<Tp_Action::INCLUDE>() || a->is<Tp_Action::REINCLUDE>() || a->is<Tp_Action::BIFF>();
  });
}

class At_walk {
 public:
  At_walk(const Tp_File& tp, game& g, bool at, bool interactive)
      : tp_(tp), g_(g), at_(at), interactive_(interactive) {}

  void walk(const Tp_Action_list& actions) {
    for (const Ref<Tp_Action>& a : actions)
      std::visit([&](const auto& k) { step(k); }, a->node);
  }

 private:
  template <class K>
  void step(const K& k) {
    using T = std::decay_t<K>;
    if constexpr (std::is_same_v<T, Tp_Action::AT_UNINSTALL>) {
      if (at_) command(k.command, k.exact);
    } else if constexpr (std::is_same_v<T, Tp_Action::AT_INTERACTIVE_UNINSTALL>) {
      if (interactive_) command(k.command, k.exact);
    } else if constexpr (std::is_same_v<T, Tp_Action::ACTION_IF>) {
      branch(k);
    } else if constexpr (std::is_same_v<T, Tp_Action::INCLUDE>) {
      libraries(k.files, false);
    } else if constexpr (std::is_same_v<T, Tp_Action::REINCLUDE>) {
      libraries(k.files, true);
    } else if constexpr (std::is_same_v<T, Tp_Action::BIFF>) {
      reload_key(g_);
    }
    // Every other action is passed over.
  }

  void command(const std::string& written, bool exact) {
    std::string c = var::get_string(written);
    if (uppercase(split(c).second) == "TP2") {
      tp_entry::enqueue_tp2_filename(c);
      return;
    }
    if (!exact) c = arch::handle_view_command(c, settings.skip_at_view);
    if (!c.empty()) arch::exec_command(c, exact);
  }

  void branch(const Tp_Action::ACTION_IF& k) {
    const bool reporting = tppe::state.report_int_conversion;
    tppe::state.report_int_conversion = false;
    try {
      walk(tppe::is_true(tppe::eval_pe("", g_, *k.condition)) ? k.then : k.otherwise);
    } catch (const std::exception& e) {
      tppe::state.report_int_conversion = reporting;
      if (holds_work(k.then, at_, interactive_) || holds_work(k.otherwise, at_, interactive_)) {
        log_and_print("WARNING: uninstall commands inside an ACTION_IF of [%s] were not run: %s\n",
                      tp_.tp_filename, exn_text(e));
        problem();
      } else {
        log_only("ACTION_IF of [%s] passed over while uninstalling: %s\n", tp_.tp_filename, exn_text(e));
      }
      return;
    }
    tppe::state.report_int_conversion = reporting;
  }

  void libraries(const Texts& files, bool reread) {
    for (const std::string& file : files) {
      const std::string name = var::get_string(file);
      const bool inlined = inlined_files.find(name) != nullptr;
      if (!inlined && !file_exists(name)) continue;
      // A library that includes itself would be walked for ever: nothing
      // the walk does changes what its conditions see.
      const std::string key = inlined ? name : uppercase(platform::resolve(name).path);
      if (std::find(open_.begin(), open_.end(), key) != open_.end()) {
        log_only("[%s] is already being walked for uninstall commands\n", name);
        continue;
      }
      const Tp_Action_list actions = tpcall::action_library(name, reread);
      open_.push_back(key);
      try {
        walk(actions);
      } catch (...) {
        open_.pop_back();
        throw;
      }
      open_.pop_back();
    }
  }

  const Tp_File& tp_;
  game& g_;
  bool at_;
  bool interactive_;
  std::vector<std::string> open_;  // libraries being walked, innermost last
};

// A component taken off for a while is now uninstalled for good: its
// interactive uninstall commands run (the plain ones ran when it was taken
// off) and its answers go.
void make_permanent(game& g, const Tp2_reader& read_tp2, const std::string& tp2, int n) {
  std::vector<log_entry>& log = settings.the_log;
  for (size_t i = 0; i < log.size(); ++i) {
    const log_entry e = log[i];
    if (e.component != n || e.status != log_status::Temporarily_Uninstalled || !tpstate::log_match(e.tp2, tp2))
      continue;
    const Ref<Tp_File> file = read_tp2(find_best_file({e.tp2}));
    var::set_string("TP2_AUTHOR", file->tp_author);
    const bool known = e.language >= 0 && static_cast<size_t>(e.language) < file->tp_languages.size();
    var::set_string("LANGUAGE", known ? file->tp_languages[static_cast<size_t>(e.language)].lang_dir : "");
    var::set_string("TP2_FILE_NAME", file->tp_filename);
    const Tp_Mod& module = tpstate::get_nth_module(*file, n, true);
    log_only("Running AT_INTERACTIVE_EXITs in ~%s~ %d %d %s\n", uppercase(e.tp2), e.language, e.component,
             e.comment ? "~" + *e.comment + "~" : std::string());
    handle_at_uninstall(*file, module, false, true, g);
    remove_answers(*file, n);
    log[i].status = log_status::Permanently_Uninstalled;
    return;
  }
}

// A TP2 of the log, found and read; nothing (after the error text) when
// that fails.
Ref<Tp_File> read_logged_tp2(const Tp2_reader& read_tp2, const std::vector<std::string>& names, bool with_reason) {
  try {
    return read_tp2(find_best_file(names));
  } catch (const std::exception& e) {
    if (with_reason) log_and_print("%s[%s]\n", too_old, exn_text(e));
    else log_and_print("%s", too_old);
    KEMLU_SET_ERRORS();
    return nullptr;
  }
}

}  // namespace

std::vector<std::string> validate_uninstall_order(const Tp_File& tp_file) {
  std::vector<std::string> order;
  bool used[std::size(step_words)] = {};
  int unused = static_cast<int>(std::size(step_words));
  for (const Ref<Tp_Flag>& flag : tp_file.tp_flags) {
    const auto* f = flag->get_if<Tp_Flag::UNINSTALL_ORDER>();
    if (!f) continue;
    for (const std::string& word : f->words) {
      std::string up = uppercase(word);
      const auto* at =
          std::find_if(std::begin(step_words), std::end(step_words), [&](const char* w) { return up == w; });
      if (at == std::end(step_words)) throw Failure(word + " not allowed in UNINSTALL_ORDER");
      bool& u = used[at - std::begin(step_words)];
      if (u) throw Failure(word + " already had an UNINSTALL_ORDER");
      u = true;
      --unused;
      order.push_back(std::move(up));
    }
  }
  for (size_t i = 0; i < std::size(step_words); ++i)
    if (!used[i]) order.emplace_back(step_words[i]);
  if (unused != 0 && unused != static_cast<int>(std::size(step_words)))
    log_and_print("\nWARNING: some UNINSTALL_ORDER commands are not specified\n\n");
  return order;
}

std::string backup_folder(const Tp_File& tp_file, int n) { return tp_file.backup_dir + "/" + std::to_string(n); }

std::string record_path(const Tp_File& tp_file, const std::string& word, int n) {
  return backup_folder(tp_file, n) + "/" + word + "." + std::to_string(n);
}

bool uninstall_tp2_component(game& g, const Tp_File& tp_file, const std::string& tp2, int n, bool interactive) {
  const std::vector<std::string> order = validate_uninstall_order(tp_file);
  const long long before = state.problems;
  stats::time("tp2 uninstall", [&] {
    try {
      for (const std::string& step : order) {
        if (step == "MOVE") undo_moves(tp_file, n);
        else if (step == "STRSET") undo_string_sets(g, tp_file, n);
        else if (step == "COPY") restore_files(g, tp_file, tp2, n);
        else handle_at_uninstall(tp_file, tpstate::get_nth_module(tp_file, n, true), true, interactive, g);
      }
      if (interactive) remove_answers(tp_file, n);
    } catch (const std::exception& e) {
      log_and_print("Error Uninstalling [%s] component %d:\n%s\n", tp2, n, exn_text(e));
      problem();
    }
  });
  const bool clean = state.problems == before;
  if (!clean) util_state.return_value = 1;
  return clean;
}

void record_strset_uninstall_info(game& g, const std::string& path) {
  if (g.strset_undo.empty()) return;
  try {
    platform::write_file_atomically(path, marshal_undo(g.strset_undo));
  } catch (const std::exception& e) {
    log_and_print("WARNING: Unable to write STRING_SET uninstall info to [%s]: %s\n", path, exn_text(e));
    KEMLU_SET_ERRORS();
    return;
  }
  g.strset_undo.clear();
}

void handle_at_uninstall(const Tp_File& tp_file, const Tp_Mod& module, bool run_at_uninstall, bool run_interactive,
                         game& g) {
  At_walk walk(tp_file, g, run_at_uninstall, run_interactive);
  for (const Ref<Tp_Flag>& flag : tp_file.tp_flags)
    if (const auto* always = flag->get_if<Tp_Flag::ALWAYS>()) walk.walk(always->actions);
  walk.walk(module.mod_parts);
}

bool uninstall(game& g, const Tp2_reader& read_tp2, const std::string& tp2, int n, bool interactive) {
  log_or_print("uninstall: %s %d\n", tp2, n);
  var::set_int32("COMPONENT_NUMBER", n);
  if (!tpstate::already_installed(tp2, n)) {
    log_and_print("Internal Error: trying to uninstall non-installed mod component [%s] %d\n", tp2, n);
    KEMLU_SET_ERRORS();
    return false;
  }
  if (tpstate::temporarily_uninstalled(tp2, n)) {
    log_or_print("uninstall: %s %d already temporarily uninstalled\n", tp2, n);
    make_permanent(g, read_tp2, tp2, n);
    return true;
  }

  // Newest first: each newer installed component comes off before the
  // target. The log is changed in a copy and put in place at the end, or
  // when a failure passes, with what was taken off by then.
  std::vector<log_entry> log = settings.the_log;
  bool answer = true;
  try {
    for (size_t i = log.size(); i-- > 0;) {
      log_entry& e = log[i];
      if (e.component == n && tpstate::log_match(e.tp2, tp2)) {
        if (e.status == log_status::Installed) {
          const Ref<Tp_File> file = read_logged_tp2(read_tp2, {e.tp2, tp2}, false);
          if (!file) {
            answer = false;
            break;
          }
          if (!uninstall_tp2_component(g, *file, e.tp2, n, interactive)) answer = false;
          e.status = log_status::Permanently_Uninstalled;
        } else if (e.status == log_status::Temporarily_Uninstalled) {
          e.status = log_status::Permanently_Uninstalled;
        } else {
          log_and_print("Internal Error: mod component [%s] %d already uninstalled\n", tp2, n);
          KEMLU_SET_ERRORS();
          answer = false;
        }
        break;
      }
      if (e.status != log_status::Installed) continue;
      if (tpstate::state.safe_exit) throw Failure("Cannot perform stack uninstalls in --safe-exit mode");
      log_or_print("We must temporarily uninstall [%s] component %d\n", e.tp2, e.component);
      const Ref<Tp_File> file = read_logged_tp2(read_tp2, {e.tp2}, true);
      if (!file) {
        answer = false;
        break;
      }
      uninstall_tp2_component(g, *file, e.tp2, e.component, false);
      e.status = log_status::Temporarily_Uninstalled;
    }
  } catch (...) {
    settings.the_log = std::move(log);
    throw;
  }
  settings.the_log = std::move(log);
  return answer;
}

std::string find_best_file(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (file_size(name) >= 0) return name;
    const std::string base = basename(name);
    if (file_size(base) >= 0) return base;
  }
  throw Failure("TP2 not found!");
}

void reload_key(game& g) {
  const std::string path = load::find_file_in_path(".", "^chitin.key$");
  const std::string bytes = load_file(path);
  key_index index = key::load_key(path, bytes);
  g.key = std::move(index);
  g.loaded_biffs = std::unordered_map<std::string, biff::Archive>(5);
}

}  // namespace kemlu::tpuninstall
