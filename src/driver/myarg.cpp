// The command-line parser and the expansion of the command line.
#include "driver/myarg.h"

#include <cstdlib>
#include <limits>

#include "base/arch.h"
#include "base/format.h"
#include "platform/case_ins.h"
#include "base/util.h"

namespace kemlu::myarg {

// The position lives here and not in parse, so actions can read it during the walk. parse goes on
// from where it stands and leaves it at the end of args; a second walk needs it set back first.
State state;

Bad::Bad(std::string text) : Error("Myarg.Bad", {Arg(text)}) { set_message(std::move(text)); }

Action Action::Unit(std::function<void()> f) {
  Action s;
  s.kind = Kind::Unit;
  s.unit = std::move(f);
  return s;
}
// Keeps the address of b, not its value, so the flag must outlive the table.
Action Action::Set(bool& b) {
  Action s;
  s.kind = Kind::Set;
  s.flag = &b;
  return s;
}
Action Action::Clear(bool& b) {
  Action s;
  s.kind = Kind::Clear;
  s.flag = &b;
  return s;
}
Action Action::String(std::function<void(const std::string&)> f) {
  Action s;
  s.kind = Kind::String;
  s.text = std::move(f);
  return s;
}
Action Action::Int(std::function<void(int)> f) {
  Action s;
  s.kind = Kind::Int;
  s.integer = std::move(f);
  return s;
}
Action Action::Float(std::function<void(double)> f) {
  Action s;
  s.kind = Kind::Float;
  s.real = std::move(f);
  return s;
}
Action Action::Tuple(std::vector<Action> members) {
  Action s;
  s.kind = Kind::Tuple;
  s.tuple = std::move(members);
  return s;
}
Action Action::Rest(std::function<void(const std::string&)> f) {
  Action s;
  s.kind = Kind::Rest;
  s.text = std::move(f);
  return s;
}
Action Action::List(std::function<void(const std::string&)> f) {
  Action s;
  s.kind = Kind::List;
  s.text = std::move(f);
  return s;
}

void read_terminal_type() {
  // getenv gives null for an unset variable, which a std::string must not be built from.
  const char* t = std::getenv("TERM");
  state.terminal_type = t ? t : "";
}

// ---------------------------------------------------------------------------
// Expansion of the command line.

namespace {

void err_print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), state.err);
  std::fflush(state.err);
}

bool has_wildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

// The words of an @file.
std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  const size_t n = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < n) {
    while (i < n && blank(text[i])) ++i;
    if (i >= n) break;
    std::string w;
    bool quoted = false;
    while (i < n && (quoted || !blank(text[i]))) {
      char c = text[i];
      // A quote switches grouping and is dropped, also inside a word: a"b c"d reads as ab cd, and
      // "" alone gives an empty word. An unclosed quote runs to the end of the text.
      if (c == '"') {
        quoted = !quoted;
        ++i;
      } else if (quoted && c == '\\' && i + 1 < n && text[i + 1] == '"') {
        // Both characters are taken together, so the quote does not end the group; a backslash
        // before anything else stays, as in C:\games.
        w.push_back('"');
        i += 2;
      } else {
        w.push_back(c);
        ++i;
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

// The files and folders that match the wildcards of the last component.
std::vector<std::string> matches_of(const std::string& pattern) {
  size_t cut = pattern.find_last_of("/\\:");
  std::string folder = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::string leaf = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  std::vector<std::string> out;
  // An empty result makes expand_one keep the argument as written; a folder that cannot be listed
  // ends the same way.
  if (has_wildcard(folder) || leaf.empty()) return out;
  std::vector<std::string> names;
  try {
    names = platform::list_directory(folder.empty() ? "." : folder);
  } catch (const Error&) {
    return out;
  }
  for (const auto& name : names)
    if (name != "." && name != ".." && arch::wildcard_match(leaf, name)) out.push_back(folder + name);
  return out;
}

[[noreturn]] void cannot_open(const std::string& name) {
  err_print(sprintf("Cannot open file %s\n", name));
  throw Exit_process{2};
}

void expand_one(const std::string& arg, std::vector<std::string>& out, std::vector<std::string>& open_files) {
  if (!arg.empty() && arg[0] == '@') {
    const std::string name = arg.substr(1);
    std::string text;
    std::string key;
    try {
      auto r = platform::resolve(name);
      key = r.path;
      std::FILE* f = platform::open_channel(name, platform::Channel::READ);
      char buf[8192];
      size_t got;
      while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
      bool bad = std::ferror(f);
      std::fclose(f);
      // Exit_process is no Error, so this throw passes the handler below and the message is
      // printed once.
      if (bad) cannot_open(name);
    } catch (const Error&) {
      cannot_open(name);
    }
    // open_files holds the resolved paths of the @files being expanded right now, outermost first.
    // Meeting one of them again would recurse without end. A finished file is popped, so naming
    // the same file twice in a row is allowed.
    for (const auto& o : open_files)
      if (o == key) cannot_open(name);
    open_files.push_back(key);
    for (const auto& w : words_of(text)) expand_one(w, out, open_files);
    open_files.pop_back();
    return;
  }
  if (has_wildcard(arg)) {
    auto m = matches_of(arg);
    if (!m.empty()) {
      out.insert(out.end(), m.begin(), m.end());
      return;
    }
  }
  out.push_back(arg);
}

}  // namespace

std::vector<std::string> expand_command_line(const std::vector<std::string>& argv) {
  std::vector<std::string> out;
  if (argv.empty()) return out;
  out.push_back(argv[0]);
  std::vector<std::string> open_files;
  for (size_t i = 1; i < argv.size(); ++i) expand_one(argv[i], out, open_files);
  return out;
}

// ---------------------------------------------------------------------------
// Integers.

std::optional<int> int_of_string(std::string_view s) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && s[i] == '-') {
    neg = true;
    ++i;
  }
  int base = 10;
  // A lone 0 has no letter after it and stays decimal; "0x" with nothing behind it is refused
  // below for want of a digit.
  if (i + 1 < s.size() && s[i] == '0') {
    char p = s[i + 1];
    if (p == 'x' || p == 'X') base = 16;
    else if (p == 'o' || p == 'O') base = 8;
    else if (p == 'b' || p == 'B') base = 2;
    if (base != 10) i += 2;
  }
  unsigned long long v = 0;
  bool digit = false;
  // Decimal takes 2147483648 only behind a minus sign; the other bases may fill all 32 bits.
  // Because the limit is checked after each digit, v cannot overflow its 64 bits however long the
  // text is.
  const unsigned long long limit = base == 10 ? (neg ? 2147483648ULL : 2147483647ULL) : 0xFFFFFFFFULL;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '_' && digit) continue;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    v = v * base + d;
    if (v > limit) return std::nullopt;
    digit = true;
  }
  if (!digit) return std::nullopt;
  // The cast reads the 32 bits as signed, and the minus applies afterwards: 0xFFFFFFFF is -1 and
  // -0xFFFFFFFF is 1.
  long long r = base == 10 ? static_cast<long long>(v) : static_cast<long long>(static_cast<std::int32_t>(v));
  if (neg) r = -r;
  if (r < std::numeric_limits<int>::min() || r > std::numeric_limits<int>::max()) {
    // -0x80000000 and the like wrap as 32-bit values do.
    r = static_cast<std::int32_t>(static_cast<std::uint32_t>(r));
  }
  return static_cast<int>(r);
}

int int_of_string_exn(std::string_view text) {
  auto v = int_of_string(text);
  if (!v) throw Failure("int_of_string");
  return *v;
}

// ---------------------------------------------------------------------------
// The listing and the walk.

void usage(const Table& table, std::string_view usage_header) {
  err_print(sprintf("%s\n", usage_header));
  int pause_counter = 0;
  bool has_help1 = false, has_help2 = false;
  for (const auto& e : table) {
    ++pause_counter;
    // The counter starts again at 0 on the entry that is about to be printed, so the pauses fall
    // before entries 11, 22 and 33.
    if (pause_counter > 10 && state.terminal_type != "xterm") {
      err_print("\n\t\tPress Enter For More Options\n");
      std::fflush(nullptr);
      if (!read_console_line()) throw End_of_file();
      pause_counter = 0;
    }
    err_print(sprintf("  %s %s\n", e.key, e.help));
    has_help1 |= e.key == "-help";
    has_help2 |= e.key == "--help";
  }
  if (!has_help1) err_print("  -help\t\tdisplay this list of options\n");
  if (!has_help2) err_print("  --help\tdisplay this list of options\n");
}

namespace {

// The error kinds of the parser.
struct Stop {
  // What a, b and c hold depends on the kind: Wrong has the argument, the option and what was
  // expected; Unknown and Missing have the option in a; Message has its text in a.
  enum Kind { Unknown, Wrong, Missing, Message } kind;
  std::string a, b, c;
};

[[noreturn]] void stop(const Stop& s, const std::string& program, const Table& table, std::string_view header) {
  // parse has no case of its own for help: unless the table has such a key, it arrives here as an
  // unknown option, prints no error line and ends with status 0.
  bool help = s.kind == Stop::Unknown && (s.a == "-help" || s.a == "--help");
  switch (s.kind) {
    case Stop::Unknown:
      if (!help) err_print(sprintf("%s: unknown option `%s'.\n", program, s.a));
      break;
    case Stop::Wrong:
      err_print(sprintf("%s: wrong argument `%s'; option `%s' expects %s.\n", program, s.a, s.b, s.c));
      break;
    case Stop::Missing: err_print(sprintf("%s: option `%s' needs an argument.\n", program, s.a)); break;
    case Stop::Message: err_print(sprintf("%s: %s.\n", program, s.a)); break;
  }
  usage(table, header);
  throw Exit_process{help ? 0 : 2};
}

// Serves one option: apply moves state.current_index over the arguments it takes and leaves it on
// the last one, from which parse steps on. key is the option's name for the error lines.
struct Walk {
  const std::vector<std::string>& args;
  const std::string& key;
  int size() const { return static_cast<int>(args.size()); }

  // The argument after the current one, consumed.
  const std::string& next() {
    if (state.current_index + 1 >= size()) throw Stop{Stop::Missing, key, "", ""};
    return args[++state.current_index];
  }

  void apply(const Action& action) {
    using K = Action::Kind;
    switch (action.kind) {
      case K::Unit: action.unit(); break;
      case K::Set: *action.flag = true; break;
      case K::Clear: *action.flag = false; break;
      case K::String: {
        const std::string& a = next();
        action.text(a);
        break;
      }
      case K::Int: {
        const std::string& a = next();
        auto v = int_of_string(a);
        if (!v) throw Stop{Stop::Wrong, a, key, "an integer"};
        action.integer(*v);
        break;
      }
      case K::Float: {
        const std::string& a = next();
        char* end = nullptr;
        double d = std::strtod(a.c_str(), &end);
        // The whole text was read when strtod stopped at the terminating zero; empty text needs
        // its own test, since there the start is already that zero.
        if (a.empty() || *end != '\0') throw Failure("float_of_string");
        action.real(d);
        break;
      }
      case K::Tuple:
        // Members share the key and the position, so each goes on where the one before stopped:
        // with Int then String, -x 3 foo gives 3 to the first and foo to the second.
        for (const auto& m : action.tuple) apply(m);
        break;
      // Unlike List, this also takes words that begin with "-", so no option after it is applied.
      case K::Rest:
        while (state.current_index + 1 < size()) action.text(args[++state.current_index]);
        break;
      case K::List:
        while (state.current_index + 1 < size()) {
          // Looks ahead without consuming, so the option that ends the list is left for parse: -l
          // a b -q hands over a and b. A negative number ends the list too.
          const std::string& a = args[state.current_index + 1];
          if (a.empty()) throw Invalid_argument("index out of bounds");
          if (a[0] == '-') break;
          ++state.current_index;
          action.text(a);
        }
        break;
    }
  }
};

}  // namespace

void parse(const std::vector<std::string>& args, const Table& table,
           const std::function<void(const std::string&)>& anonymous, std::string_view usage_header) {
  const int start = state.current_index;
  const std::string program =
      start >= 0 && start < static_cast<int>(args.size()) ? args[start] : std::string("(?)");
  ++state.current_index;
  try {
    while (state.current_index < static_cast<int>(args.size())) {
      const std::string& a = args[state.current_index];
      if (!a.empty() && a[0] == '-') {
        const Entry* found = nullptr;
        // The first entry with an equal key wins. Group headers cannot match, because their key is
        // empty and a starts with "-" here.
        for (const auto& e : table)
          if (e.key == a) {
            found = &e;
            break;
          }
        if (!found) throw Stop{Stop::Unknown, a, "", ""};
        try {
          Walk{args, found->key}.apply(found->action);
        } catch (const Bad& b) {
          throw Stop{Stop::Message, b.message(), "", ""};
        }
      } else {
        try {
          anonymous(a);
        } catch (const Bad& b) {
          throw Stop{Stop::Message, b.message(), "", ""};
        }
      }
      ++state.current_index;
    }
  } catch (const Stop& s) {
    // stop throws Exit_process, so parse returns normally only when the whole command line was
    // walked.
    stop(s, program, table, usage_header);
  }
}

}  // namespace kemlu::myarg
