// Commands, the version query, the viewer, the registry-backed paths, the
// deferred commands and the wildcard expansion.
#include "base/arch.h"

#include <algorithm>
#include <chrono>

#include "base/latin1.h"
#include "platform/case_ins.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "base/util.h"

namespace kemlu::arch {

// Runs external commands, asks another program for its version and turns wildcard patterns into
// paths. Commands go through the shell, either straight to the console or, with logging on,
// through a pipe whose text is shown raw and logged filtered. The version query starts a process
// on three pipes, and reading and waiting share one deadline. Pattern expansion splits a pattern
// into components and recurses folder by folder, handing each path to the caller's action. The
// state object caches the viewer and the list of install paths on first use, so later changes to
// PATH or the registry do not reach them.
State state;

// ---------------------------------------------------------------------------
// Commands.

std::string Output_filter::operator()(std::string_view piece) {
  // Text before a bare CR is kept and what follows it is dropped up to the next line feed: "10%",
  // CR, "20%", LF comes out as "10%", LF.
  std::string out;
  out.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    // A CR that ends a piece cannot be told from a bare one yet, so it sets overwritten_ below. If
    // the next piece starts with the line feed, that clears the flag and is kept, so nothing is
    // lost.
    if (c == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n') continue;  // CR LF is a line end
    if (overwritten_) {
      if (c == '\n') {
        overwritten_ = false;
        out += c;
      }
    } else if (c == '\r') {
      overwritten_ = true;
    } else {
      out += c;
    }
  }
  return out;
}

Output_filter create_filter() { return Output_filter{}; }

int exec_command(const std::string& command, [[maybe_unused]] bool exact) {
  int status = -1;
  if (state.log_extern_flag) {
    try {
      platform::Shell_child child = platform::start_shell_reading(command + " 2>&1");
      Output_filter filter = create_filter();
      char piece[80];
      for (;;) {
        long n = platform::read(child.output, piece, sizeof piece);
        if (n <= 0) break;
        std::string_view text(piece, static_cast<size_t>(n));
        if (!util_state.silent_flag) write_console(text);
        // The "%s" keeps percent signs in the command's output from being read as formatting.
        log_only("%s", filter(text));
      }
      platform::close_descriptor(child.output);
      // The wait comes after the read loop because a command that fills a pipe nobody reads would
      // block and never exit.
      status = platform::wait_child(child.pid);
    } catch (const Sys_error& e) {
      log_and_print("ERROR: unable to run [%s]: %s\n", command, exn_text(e));
    }
  } else {
    status = platform::run_shell(command);
  }
  platform::forget_listings();
  return status;
}

void add_at_exit_command(const std::string& command, bool exact) {
  At_exit_command c{command, exact};
  // A repeated pair keeps its old place: deferring A, B, A leaves B, A. Both fields are compared,
  // so the same text with another exact value waits separately.
  if (std::find(state.at_exit_commands.begin(), state.at_exit_commands.end(), c) == state.at_exit_commands.end())
    state.at_exit_commands.insert(state.at_exit_commands.begin(), std::move(c));
}

// ---------------------------------------------------------------------------
// The viewer and the names of setup copies.

namespace {

bool starts_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equal_nocase(s.substr(0, prefix.size()), prefix);
}

size_t find_nocase(std::string_view s, std::string_view word, size_t from = 0) {
  // The lengths are added, not subtracted, because s.size() - word.size() would wrap around when
  // word is the longer one.
  for (size_t i = from; i + word.size() <= s.size(); ++i)
    if (equal_nocase(s.substr(i, word.size()), word)) return i;
  return std::string_view::npos;
}

}  // namespace

const std::string& view_command() {
  if (!state.view_command) state.view_command = platform::find_on_path("xdg-open") ? "xdg-open" : "echo";
  return *state.view_command;
}

std::string handle_view_command(std::string_view command, bool skip) {
  std::string result(command);
  bool rewritten = false;
  for (std::string_view word : {"NOTEPAD", "EXPLORER", "VIEW"}) {
    if (starts_nocase(result, word)) {
      // The rest of the command, its blank included, is kept: "VIEW readme.txt" becomes "xdg-open
      // readme.txt".
      result = view_command() + result.substr(word.size());
      rewritten = true;
    }
  }
  return skip && rewritten ? std::string() : result;
}

bool is_kemlu_executable(std::string_view name) {
  constexpr std::string_view setup = "setup-";
  if (!starts_nocase(name, setup)) return false;
  // Accepts "setup-mod.exe.bak" as well as "setup-mod.exe"; the next test accepts "setup-mod" but
  // refuses "setup-mod.txt" and a bare "setup-".
  if (find_nocase(name, "exe", setup.size()) != std::string_view::npos) return true;
  return name.size() > setup.size() && name.find('.', setup.size()) == std::string_view::npos;
}

// ---------------------------------------------------------------------------
// The registry-backed paths.

namespace {

// The install path of a game's executable from its App Paths key; "."
// when the registry does not know it.
std::string registry_install_path(std::string_view executable) {
  return platform::app_path(executable).value_or(".");
}

}  // namespace

std::string game_path_by_type(std::string_view kind) {
  std::string k = lowercase(kind);
  const char* executable = k == "bg"     ? "BGMain.Exe"
                           : k == "bg2"  ? "BG2Main.Exe"
                           : k == "iwd"  ? "IDMain.Exe"
                           : k == "iwd2" ? "IWD2.Exe"
                           : k == "pst"  ? "Torment.Exe"
                                         : nullptr;
  if (!executable) throw Failure("Unknown game: " + std::string(kind));
  return registry_install_path(executable);
}

// A missing setting counts as off.
bool check_UAC() { return platform::enable_lua().value_or(0) != 0; }

const std::vector<std::string>& install_paths() {
  if (!state.install_paths) {
    // Read in this order; listed newest game first.
    std::string torment = registry_install_path("Torment.Exe");
    std::string iwd2 = registry_install_path("IWD2.Exe");
    std::string iwd = registry_install_path("IDMain.Exe");
    std::string bg = registry_install_path("BGMain.Exe");
    std::string bg2 = registry_install_path("BG2Main.Exe");
    state.install_paths = std::vector<std::string>{bg2, bg, iwd, iwd2, torment,
                                                   "C:\\Program Files\\Black Isle\\BGII - SoA\\",
                                                   "D:\\Program Files\\Black Isle\\BGII - SoA\\"};
  }
  return *state.install_paths;
}

// ---------------------------------------------------------------------------
// Other programs and the version query.

std::vector<std::string> command_line_words(std::string_view line) {
  // Blanks and tabs separate words outside double quotes; a quote opens
  // or closes a quoted stretch and is dropped; backslashes are literal
  // unless they come before a quote: 2n of them then give n and the quote
  // keeps its meaning, 2n+1 give n and a literal quote.
  std::vector<std::string> words;
  std::string word;
  // in_word is kept apart from word being empty, so that a pair of quotes with nothing inside
  // still yields an empty word.
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size();) {
    char c = line[i];
    if ((c == ' ' || c == '\t') && !quoted) {
      if (in_word) words.push_back(std::move(word));
      // The moved-from string has unspecified contents, so it must be cleared before the next word
      // is built in it.
      word.clear();
      in_word = false;
      ++i;
      continue;
    }
    in_word = true;
    if (c == '\\') {
      size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      // Three backslashes and a quote give one backslash and a literal quote. Two give one
      // backslash, and i stays on the quote so that the next round opens or closes a stretch with
      // it.
      if (i < line.size() && line[i] == '"') {
        word.append(n / 2, '\\');
        if (n % 2) {
          word += '"';
          ++i;
        }
      } else {
        word.append(n, '\\');
      }
      continue;
    }
    if (c == '"') quoted = !quoted;
    else word += c;
    ++i;
  }
  // A quote that is never closed runs to the end of the line, and its word still counts.
  if (in_word) words.push_back(std::move(word));
  return words;
}

int create_process_env(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, int in, int out, int err) {
  // Arguments are joined without quoting, so one may become several words: "Kemlu-Backup" and
  // "--game bar" reach the program as three.
  std::string line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i) line += ' ';
    line += arguments[i];
  }
  return platform::spawn(program, command_line_words(line), environment, in, out, err);
}

int version_of_line(std::string_view line) {
  // The last "version " followed by a digit wins, with all its digits.
  std::string_view number = line;
  constexpr std::string_view word = "version ";
  for (size_t i = line.size(); i-- > 0;) {
    // The strict comparison guarantees a character after the word, which the digit tests then
    // read.
    if (i + word.size() < line.size() && equal_nocase(line.substr(i, word.size()), word) &&
        line[i + word.size()] >= '0' && line[i + word.size()] <= '9') {
      // "Kemlu version 246 beta" gives 246; "version 246.1" also gives 246, as the digits end at
      // the point.
      size_t start = i + word.size(), end = start;
      while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
      number = line.substr(start, end - start);
      break;
    }
  }
  bool negative = false;
  // A sign can only occur when the whole line is taken as the number, since a number found after
  // "version " starts with a digit. A lone sign leaves nothing and gives -1.
  if (!number.empty() && (number[0] == '-' || number[0] == '+')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return -1;
  long long value = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value far from the limit of long long, however many digits
    // follow.
    if (value > 2147483647LL) return -1;
  }
  return static_cast<int>(negative ? -value : value);
}

int get_version(const std::string& executable, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  platform::Pipe in, out, err;
  try {
    in = platform::make_pipe();
    out = platform::make_pipe();
    err = platform::make_pipe();
  } catch (const Sys_error&) {
    for (int* fd : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) platform::close_descriptor(*fd);
    return -1;
  }
  int pid = create_process_env(executable, {"Kemlu-Backup", "--game bar"}, {}, in.read, out.write, err.write);
  // The child has its own copies now: ours must go, or the end of its
  // output would never be seen.
  platform::close_descriptor(in.read);
  platform::close_descriptor(out.write);
  platform::close_descriptor(err.write);
  write_console(sprintf("{%s} Queried (pid = %d)%!", executable, pid));
  int version = -1;
  if (pid >= 0) {
    // Time left until the shared deadline, never negative: if the first line takes 4000 of 10000
    // ms, the wait for the exit gets at most 6000.
    auto left = [&] {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      return ms < 0 ? 0 : static_cast<int>(ms);
    };
    if (auto line = platform::read_first_line(out.read, err.read, left())) version = version_of_line(*line);
    // A child blocked on a full output pipe could not exit, so our ends are closed before the
    // wait.
    platform::close_descriptor(out.read);
    platform::close_descriptor(err.read);
    platform::close_descriptor(in.write);
    // Killing the child does not discard a version already read.
    if (!platform::wait_child_for(pid, left())) platform::kill_child(pid);
  }
  for (int* fd : {&out.read, &err.read, &in.write}) platform::close_descriptor(*fd);
  platform::forget_listings();
  return version;
}

// ---------------------------------------------------------------------------
// Wildcard expansion.

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// One component of a pattern and the text that ends it: a separator, a
// drive's ":" (with the separator after it, if any), or nothing at the
// end.
struct Component {
  // name and end joined over all components rebuild the pattern exactly; the length check and the
  // error text in Expansion rely on it.
  std::string name;
  std::string end;
};

// "C:\data\*.bif" gives "C" ended by ":\", "data" ended by "\", and "*.bif" with no end. Doubled
// separators give a component with an empty name.
std::vector<Component> components_of(std::string_view pattern) {
  std::vector<Component> comps;
  size_t i = 0;
  while (i < pattern.size()) {
    size_t j = i;
    while (j < pattern.size() && !is_sep(pattern[j]) && pattern[j] != ':') ++j;
    Component c{std::string(pattern.substr(i, j - i)), ""};
    if (j < pattern.size()) {
      c.end = pattern[j++];
      if (c.end == ":" && j < pattern.size() && is_sep(pattern[j])) c.end += pattern[j++];
    }
    comps.push_back(std::move(c));
    i = j;
  }
  return comps;
}

// For "*ab" against "aab", the first "a" matches but "b" fails on the second; the star then takes
// one more character and the match restarts there and succeeds.
bool match_here(std::string_view p, std::string_view s) {
  // Iterative matching with one point to go back to (the last "*").
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || latin1_upper(static_cast<unsigned char>(p[pi])) ==
                                               latin1_upper(static_cast<unsigned char>(s[si])))) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Walks the components depth first. It holds only a reference to the action, which must outlive
// the object.
class Expansion {
 public:
  explicit Expansion(const std::function<void(const std::string&)>& action) : action_(action) {}

  // prefix is text already settled, and the components from i on are still to be expanded.
  void expand(const std::string& prefix, const std::vector<Component>& comps, size_t i) {
    size_t length = prefix.size();
    for (size_t k = i; k < comps.size(); ++k) length += comps[k].name.size() + comps[k].end.size();
    // Checked again at each level, because a matched name may be longer than the wildcard it
    // replaces.
    if (length > glob_pattern_limit) {
      std::string pattern = prefix;
      for (size_t k = i; k < comps.size(); ++k) pattern += comps[k].name + comps[k].end;
      throw Failure("Pattern too long: [" + pattern + "]");
    }
    std::string here = prefix;
    // Literal components are copied without looking at the disk, so "*\a.txt" reports a path for
    // each folder, whether or not a.txt is in it.
    while (i < comps.size() && !has_wildcard(comps[i].name)) {
      here += comps[i].name + comps[i].end;
      ++i;
    }
    if (i == comps.size()) {
      action_(here);
      return;
    }
    const Component& c = comps[i];
    // A trailing separator makes the final component match folders: "*\" reports folders, "*"
    // files.
    bool last = i + 1 == comps.size() && c.end.empty();
    if (c.name == "**" && c.end.find(':') == std::string::npos) {
      // No level at all, then one more level in front of the "**".
      if (last) {
        std::vector<Component> files{Component{"*", ""}};
        expand(here, files, 0);
      } else {
        expand(here, comps, i + 1);
      }
      std::string sep = !c.end.empty() ? c.end : !here.empty() && is_sep(here.back()) ? std::string(1, here.back()) : "\\";
      // i stays on the "**", so each folder found is searched again at any depth; every level
      // lengthens the path, and join's limit bounds the recursion.
      for (const std::string& dir : entries(here, "*", false)) expand(join(here, dir) + sep, comps, i);
      return;
    }
    for (const std::string& name : entries(here, c.name, last)) {
      if (last) action_(join(here, name));
      else expand(join(here, name) + c.end, comps, i + 1);
    }
  }

 private:
  static std::string join(const std::string& prefix, const std::string& name) {
    std::string joined = prefix;
    // Nothing is inserted after a drive's colon, since "C:x" and "C:\x" are different paths.
    if (!joined.empty() && !is_sep(joined.back()) && joined.back() != ':') joined += '\\';
    joined += name;
    if (joined.size() > glob_path_limit) throw Failure("Path too long: [" + joined + "]");
    return joined;
  }

  // The entries of a folder that match one component: files when files
  // is set, else folders; "." and ".." never; sorted by bytes.
  static std::vector<std::string> entries(const std::string& dir, const std::string& pattern, bool files) {
    std::vector<std::string> listed;
    try {
      listed = platform::list_directory(dir.empty() ? std::string(".") : dir);
    } catch (const Sys_error&) {
      // A folder that cannot be listed simply has no matches.
      return {};
    }
    std::vector<std::string> kept;
    for (auto& name : listed) {
      if (name == "." || name == ".." || !wildcard_match(pattern, name)) continue;
      // join applies the path limit here too, so an overlong matching name fails the whole
      // expansion even if it is of the unwanted kind.
      bool is_dir = platform::stat(join(dir, name)).is_directory();
      if (is_dir != files) kept.push_back(std::move(name));
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  }

  const std::function<void(const std::string&)>& action_;
};

}  // namespace

// "*.*" therefore matches every name, with or without a dot.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  if (match_here(pattern, name)) return true;
  // As the Windows directory search: "NAME.*" also finds NAME itself.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos && match_here(pattern.substr(0, pattern.size() - 2), name);
}

void glob(const std::string& pattern, const std::function<void(const std::string&)>& action) {
  if (pattern.size() > glob_pattern_limit) throw Failure("Pattern too long: [" + pattern + "]");
  Expansion(action).expand("", components_of(pattern), 0);
}

}  // namespace kemlu::arch
