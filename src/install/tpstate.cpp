// The installer state, the log queries, the component numbering and the
// text of Kemlu.log.
#include "install/tpstate.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "base/error.h"
#include "base/util.h"

namespace kemlu::tpstate {

// Answers queries on the installed-mods log and renders it as text, over two shared globals:
// settings.the_log, which is only read here, and state, which holds the READLN answers and the
// exit summary. The log queries compare TP2 names through mod_key, so folder, letter case and
// setup prefix do not matter. Component numbers are derived afresh from the TP2 on each call. For
// saving, sprintf_log builds the whole text, calling back for the comments, before save_log
// replaces the file.
State state;

namespace {

// The part of a TP2 name that identifies the mod.
std::string mod_key(std::string_view name) {
  // Upper-casing comes first so that the prefix test below ignores case: "mods/Setup-Foo.tp2"
  // gives "FOO.TP2". The extension stays, so "foo" and "foo.tp2" are different mods.
  std::string up = uppercase(name);
  size_t cut = up.find_last_of("/\\:");
  if (cut != std::string::npos) up.erase(0, cut + 1);
  if (up.starts_with("SETUP-")) up.erase(0, 6);
  return up;
}

const char* status_name(log_status s) {
  switch (s) {
    case log_status::Installed: return "Installed";
    case log_status::Temporarily_Uninstalled: return "Temporarily_Uninstalled";
    case log_status::Permanently_Uninstalled: return "Permanently_Uninstalled";
  }
  return "";
}

// A first matching entry that qualifies.
template <class P>
bool any_matching(std::string_view tp2, P&& qualifies) {
  const std::string key = mod_key(tp2);
  // The caller's cheap test runs first, so a key is built only for entries that pass it.
  return std::any_of(settings.the_log.begin(), settings.the_log.end(),
                     [&](const log_entry& e) { return qualifies(e) && mod_key(e.tp2) == key; });
}

// Keeps a log entry on one line; a break inside a name would push the rest of it out of the "//"
// comment. CR LF becomes two blanks.
void one_line(std::string& s) {
  std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

}  // namespace

std::vector<int> component_numbers(const Tp_File& tp) {
  std::vector<int> numbers;
  numbers.reserve(tp.module_list.size());
  // The counter wraps like the script language's integers.
  unsigned counter = static_cast<unsigned>(-1);
  for (const Tp_Mod& m : tp.module_list) {
    // With four components and DESIGNATED 10 on the third, the counter goes 0, 1, then is set to 9
    // and raised to 10, then 11. DESIGNATED 0 wraps to the largest unsigned value and back to 0.
    for (const Ref<Tp_Mod_Flag>& f : m.mod_flags)
      if (auto d = f->get_if<Tp_Mod_Flag::DESIGNATED>()) counter = static_cast<unsigned>(d->number) - 1u;
    ++counter;
    numbers.push_back(static_cast<int>(counter));
  }
  return numbers;
}

const Tp_Mod& get_nth_module(const Tp_File& tp, int n, bool warn) {
  // The numbers run parallel to module_list, so an index into one serves the other. The result
  // refers into tp and must not outlive it.
  std::vector<int> numbers = component_numbers(tp);
  for (size_t i = 0; i < numbers.size(); ++i)
    if (numbers[i] == n) return tp.module_list[i];
  if (warn) log_or_print("%s's %dth component not found.", tp.tp_filename, n);
  throw Not_found();
}

int get_last_module_index(const Tp_File& tp) {
  // Numbers can have gaps, so a caller trying each one up to this bound must expect Not_found.
  int last = 0;
  for (int n : component_numbers(tp)) last = std::max(last, n);
  return last;
}

bool log_match(std::string_view a, std::string_view b) { return mod_key(a) == mod_key(b); }

bool any_installed(std::string_view tp2) {
  return any_matching(tp2, [](const log_entry& e) { return e.status != log_status::Permanently_Uninstalled; });
}

bool already_installed(std::string_view tp2, int n) {
  return any_matching(tp2, [n](const log_entry& e) {
    return e.component == n && e.status != log_status::Permanently_Uninstalled;
  });
}

bool temporarily_uninstalled(std::string_view tp2, int n) {
  return any_matching(tp2, [n](const log_entry& e) {
    return e.component == n && e.status == log_status::Temporarily_Uninstalled;
  });
}

std::optional<int> installed_lang_index(std::string_view tp2) {
  const std::string key = mod_key(tp2);
  for (const auto& e : settings.the_log)
    if (e.status != log_status::Permanently_Uninstalled && mod_key(e.tp2) == key) return e.language;
  return std::nullopt;
}

bool safe_to_handle(std::string_view tp2, int n) {
  if (!state.safe_exit || !already_installed(tp2, n)) return true;
  const std::string key = mod_key(tp2);
  for (auto it = settings.the_log.rbegin(); it != settings.the_log.rend(); ++it) {
    // This test must precede the next one, or the component's own Installed entry would count as a
    // newer one. With A, B and C installed in that order, C passes at once, while B is refused on
    // meeting C.
    if (it->component == n && mod_key(it->tp2) == key) return true;
    if (it->status == log_status::Installed) return false;
  }
  return true;
}

std::string readln_answer(const Ref<pe_str>& variable) {
  auto& answers = state.readln_answers;
  if (state.interactive) {
    std::optional<std::string> line = read_console_line();
    if (!line) throw End_of_file();
    // The record takes a copy, because the line itself is moved out to the caller next.
    answers.insert(answers.begin(), Readln_answer{variable, *line});
    return std::move(*line);
  }
  if (answers.empty()) {
    log_and_print("Not enough backed up entries in your replies");
    throw Failure("Missing READLN strings");
  }
  std::string answer = std::move(answers.front().answer);
  answers.erase(answers.begin());
  return answer;
}

void append_to_strings_to_print_at_exit(std::string message, std::string component) {
  auto& list = state.strings_to_print_at_exit;
  // Erasing first also moves a repeated component to the front. It must come before the insertion,
  // which moves the name away.
  std::erase_if(list, [&](const Exit_message& m) { return m.component == component; });
  list.insert(list.begin(), Exit_message{std::move(message), std::move(component)});
}

void print_log() {
  for (const auto& e : settings.the_log)
    log_or_print("%s %2d %2d %s %s\n", e.tp2, e.language, e.component, status_name(e.status),
                 e.comment ? "~" + *e.comment + "~" : std::string());
}

std::string log_header(bool quick) {
  return quick ? "// ~TP2_File~ #language_number #component_number"
               : "// ~TP2_File~ #language_number #component_number // [Subcomponent Name -> ] Component Name [ : "
                 "Version]";
}

std::string sprintf_log(const std::vector<log_entry>& log, const Comment_renderer& comment, bool print,
                        bool header) {
  if (print) {
    log_or_print("Saving This Log:\n");
    print_log();
  }
  std::string text;
  text.reserve(10000);
  if (header) {
    text += "// Log of Currently Installed Kemlu Mods\n";
    text += "// The top of the file is the 'oldest' mod\n";
    text += log_header(settings.quick_log);
    text += '\n';
  }
  for (const auto& e : log) {
    std::string line;
    if (settings.quick_log) {
      line = sprintf("~%s~ #%d #%d\n", uppercase(e.tp2), e.language, e.component);
    } else {
      Comment_parts parts{"??? -> ", "???", ": ???"};
      // A failed rendering leaves the unknown parts in place.
      if (comment) {
        try {
          // parts is assigned only once the call has returned, so a failure cannot leave it half
          // filled. Exceptions other than Error pass through, and save_log then never reaches the
          // write.
          parts = comment(e);
        } catch (const Error&) {
        }
      }
      one_line(parts.group);
      one_line(parts.name);
      one_line(parts.version);
      line = sprintf("~%s~ #%d #%d // %s%s%s\n", uppercase(e.tp2), e.language, e.component, parts.group,
                     parts.name, parts.version);
    }
    switch (e.status) {
      case log_status::Installed: text += line; break;
      case log_status::Permanently_Uninstalled: text += "// Recently Uninstalled: " + line; break;
      case log_status::Temporarily_Uninstalled:
        // The line already ends in a line feed, so the message adds none.
        log_and_print("Internal Error: saving a log with temporarily uninstalled module %s", line);
        break;
    }
  }
  return text;
}

void save_log(const Comment_renderer& comment) {
  std::string text = sprintf_log(settings.the_log, comment, true, true);
  platform::write_file_atomically(settings.log_name, text);
}

}  // namespace kemlu::tpstate
