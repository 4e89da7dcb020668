// The command-line parser: what the command line looks like once @files
// and wildcards are expanded, an ordered option table of (key, kind, help)
// entries, the walk over the arguments that applies each option in
// command-line order and hands every other argument to the caller, the
// error lines with their exit statuses, and the usage listing with its
// paging.
//
// Owns: the expansion of the command line, the parser's position and the
// terminal type read at start-up. Does not: know any option (the driver's
// table does) or what an argument means.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kemlu {

/// Ends the process at once with a status, skipping the closing steps of
/// the run (help, option errors, --exit, the "Enter arguments" prompt).
/// Deliberately no Error: failure handlers let it pass.
struct Exit_process {
  int status;
};

}  // namespace kemlu

namespace kemlu::myarg {

/// Raised by an option's action or by the handler of other arguments to
/// have its text reported as an option error.
struct Bad : Error {
  explicit Bad(std::string text);
};

/// What an option does with the arguments after it.
struct Action {
  enum class Kind { Unit, Set, Clear, String, Int, Float, Tuple, Rest, List };
  Kind kind = Kind::Unit;
  std::function<void()> unit;                     ///< Unit
  bool* flag = nullptr;                           ///< Set, Clear
  std::function<void(const std::string&)> text;   ///< String, Rest, List
  std::function<void(int)> integer;               ///< Int
  std::function<void(double)> real;               ///< Float
  std::vector<Action> tuple;                      ///< Tuple: applied in order

  static Action Unit(std::function<void()> f);
  static Action Set(bool& b);
  static Action Clear(bool& b);
  static Action String(std::function<void(const std::string&)> f);
  static Action Int(std::function<void(int)> f);
  static Action Float(std::function<void(double)> f);
  static Action Tuple(std::vector<Action> members);
  static Action Rest(std::function<void(const std::string&)> f);
  static Action List(std::function<void(const std::string&)> f);
};

/// One entry of the option table. An empty key is a group header: its
/// help text is the header line and it does nothing.
struct Entry {
  std::string key;
  Action action;
  std::string help;
};
using Table = std::vector<Entry>;

/// The parser's run-wide state.
struct State {
  int current_index = 0;      ///< the argument being read; 0 is the program name
  std::string terminal_type;  ///< TERM at start-up, "" when unset
  std::FILE* err = stderr;    ///< where errors and the usage listing go (tests may swap it)
};
extern State state;

/// Reads TERM into state.terminal_type (start-up).
void read_terminal_type();

/// The command line as the program sees it: every argument after the
/// program name that starts with "@" is replaced by the words of the file
/// it names (blanks, tabs and line ends separate words; a pair of double
/// quotes groups a word and goes, and inside such a pair \" is a double
/// quote), each word expanded again; every argument holding "*" or "?" in
/// its last component is replaced by the names of the matching files and
/// folders (folder part as written, in listing order), or kept as it is
/// when nothing matches. A file that cannot be opened prints "Cannot open
/// file %s\n" on state.err and ends the process with status 2, as does an
/// @file that names itself, directly or through others.
std::vector<std::string> expand_command_line(const std::vector<std::string>& argv);

/// The integer of an option argument: decimal with an optional "-", or
/// 0x, 0o, 0b (either case) for hexadecimal, octal and binary, "_" allowed
/// after the first digit; the whole text must be read. Decimal is the
/// 32-bit signed range; the other forms take up to 32 bits (0xFFFFFFFF is
/// -1). Nothing when the text is no such number.
std::optional<int> int_of_string(std::string_view text);
/// int_of_string, or the failure "int_of_string".
int int_of_string_exn(std::string_view text);

/// Walks args (args[0] being the program name) from state.current_index + 1,
/// applying the options of table and calling anonymous with every other
/// argument. An unknown option, a missing or bad argument, or a Bad raised
/// by an action or by anonymous prints its error line and the usage
/// listing on state.err and ends the process (Exit_process): status 0 for
/// "-help" and "--help", otherwise 2. Other failures of actions pass on.
void parse(const std::vector<std::string>& args, const Table& table,
           const std::function<void(const std::string&)>& anonymous, std::string_view usage_header);

/// The usage listing on state.err: the header, one "  KEY HELP" line per
/// entry, then the -help and --help lines. Unless the terminal type is
/// "xterm", it waits for a line of standard input before every 11th entry
/// ("\n\t\tPress Enter For More Options\n"); the end of input there fails
/// with End_of_file.
void usage(const Table& table, std::string_view usage_header);

}  // namespace kemlu::myarg
