// What depends on the operating system, seen from the rest of the
// program: the path and command conventions, running external commands
// (with their output copied into the debug log under --log-extern),
// starting another program on pipes and asking another copy of this one
// for its version, the game install paths and the User Account Control
// test, the commands deferred to the end of the run, and the wildcard
// expansion of file names.
//
// Owns: the run's --log-extern flag, the deferred commands and the
// viewer command. Does not: parse options, run the deferred commands at
// the end of the run (the driver does), or touch the operating system
// itself (src/platform does).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemlu::arch {

/// Joins folder and file names where the program builds them, and
/// separates the folders of archive names kept in chitin.key: one
/// backslash, as the games expect. The file-name layer takes it as a
/// separator on every platform.
inline constexpr const char* dir_separator = "\\";

/// Matched against the lines of a game's .INI files to find its CD
/// folders; group 1 is the folder list.
inline constexpr const char* cd_path_regexp = "^[CH]D[0-9]+.*=\\([^\r\n]*\\)";

/// The longest path that the wildcard expansion forms from a folder and
/// one of its entries, and the longest pattern it works on.
inline constexpr size_t glob_path_limit = 200;
inline constexpr size_t glob_pattern_limit = 527;

/// How long a version query waits for the other copy, in milliseconds.
inline constexpr int version_query_timeout_ms = 10000;

/// A command that AT_EXIT deferred to the end of the run.
struct At_exit_command {
  std::string command;
  bool exact = false;
  bool operator==(const At_exit_command&) const = default;
};

/// Run-wide state of the unit.
struct State {
  bool log_extern_flag = false;  ///< --log-extern: command output goes to the debug log too
  /// The deferred commands, newest first; the driver runs them in this
  /// order at the end of the run and empties the list.
  std::vector<At_exit_command> at_exit_commands;
  /// The viewer command, once it has been looked for (see view_command).
  std::optional<std::string> view_command;
  /// The install paths, once read (see install_paths).
  std::optional<std::vector<std::string>> install_paths;
};
extern State state;

/// Runs a command line through /bin/sh -c and waits for it; its status
/// (the exit code, 128 plus the signal number when a signal ended it, -1
/// when it could not be run). Commands are run as written: exact only
/// says that the script asked for that. With --log-extern the command's
/// output and error stream come through a pipe, are shown on the console
/// (unless silenced) and copied to the debug log through an output
/// filter; otherwise they go straight to the console. The file-name
/// layer forgets its listings afterwards, since the command may have
/// changed any folder.
int exec_command(const std::string& command, bool exact);

/// Drops what a program overwrites on its own line with a bare carriage
/// return (progress counters) from text that is logged. CR LF counts as a
/// line end; the state carries over from one piece of output to the next,
/// so a line end split across two reads is no different.
class Output_filter {
 public:
  std::string operator()(std::string_view piece);

 private:
  bool overwritten_ = false;  // inside text that a bare CR has overwritten
};
/// A fresh filter for one command's output.
Output_filter create_filter();

/// The command that opens a document with its usual program: "xdg-open"
/// when it is on PATH, otherwise "echo" (which shows the document's
/// name). Looked for once.
const std::string& view_command();
/// A command starting with NOTEPAD, EXPLORER or VIEW (any case; tried in
/// this order, each on the result of the one before) has that word
/// replaced by view_command(). With skip set, a rewritten command becomes
/// "" (not to be run); any other command is returned unchanged.
std::string handle_view_command(std::string_view command, bool skip);
/// Whether a file name is that of a setup copy of the program: it starts
/// with "setup-" (any case) and either holds "exe" after that (any case,
/// anything may follow), or has no extension.
bool is_kemlu_executable(std::string_view name);

/// The install folder of a game by its kind ("bg", "bg2", "iwd", "iwd2"
/// or "pst", any case), read from the registry now: "." when it is not
/// known. Any other kind fails with "Unknown game: KIND".
std::string game_path_by_type(std::string_view kind);
/// Whether User Account Control is on.
bool check_UAC();
/// The install folders of the games from the registry, read once: those
/// of BG2Main.Exe, BGMain.Exe, IDMain.Exe, IWD2.Exe and Torment.Exe ("."
/// for a game that is not installed), then "C:\Program Files\Black
/// Isle\BGII - SoA\" and "D:\Program Files\Black Isle\BGII - SoA\".
const std::vector<std::string>& install_paths();

/// Starts program with a command line made of the arguments joined by
/// blanks (read back into words as a Windows program reads its command
/// line: blanks separate, double quotes group), the environment entries
/// as its whole environment, and the three descriptors as its standard
/// streams, detached from the console. Its process id, or -1 when it
/// could not be started.
int create_process_env(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment, int in, int out, int err);
/// The words of a Windows command line.
std::vector<std::string> command_line_words(std::string_view line);

/// Asks another copy of the program for its version: starts it with the
/// arguments "Kemlu-Backup" and "--game bar", an empty environment and
/// its streams on pipes, prints "{%s} Queried (pid = %d)" on the console,
/// and reads the first line of its output. The number after the last
/// "version " (any case) in that line is the version; a line that is a
/// number itself is taken as it is; anything else, a copy that cannot be
/// started, writes nothing or takes longer than timeout_ms gives -1. A
/// copy still running at the end of the time is stopped.
int get_version(const std::string& executable, int timeout_ms = version_query_timeout_ms);
/// The version a first line gives, as get_version reads it; -1 for none.
int version_of_line(std::string_view line);

/// Calls action with every path that matches pattern, in order. "\" and
/// "/" separate components (a ":" ends a drive prefix); "*" and "?" match
/// within a component without regard to case ("NAME.*" also matches a
/// NAME without an extension); a component "**" matches any number of
/// folder levels, zero included. Matches of one component come sorted by
/// bytes; a last component matches files, any other folders. A pattern
/// without wildcards is reported once as it is, whether or not it exists.
/// A path over glob_path_limit or a pattern over glob_pattern_limit
/// characters fails with "Path too long: [%s]" or "Pattern too long:
/// [%s]".
void glob(const std::string& pattern, const std::function<void(const std::string&)>& action);
inline void myglob(const std::string& pattern, const std::function<void(const std::string&)>& action) {
  glob(pattern, action);
}
/// Whether a name matches one component of a pattern, as glob matches.
bool wildcard_match(std::string_view pattern, std::string_view name);

/// Defers a command to the end of the run, unless that same pair is
/// already waiting; the newest comes first.
void add_at_exit_command(const std::string& command, bool exact);

}  // namespace kemlu::arch
