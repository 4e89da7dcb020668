// The program's voice and its run-wide flags: the six printf-style output
// functions through which every message passes, the debug log they copy
// into, the warning flag and error status of the run, and
// value_of_option. Further down, the files, bytes and text utilities of
// the same unit: reading files whole (with the in-memory file table
// looked at first), size and directory tests, folder creation, large
// copies, the little-endian byte codec and small text helpers. Every file
// name goes to the disk through the file-name layer of src/platform.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/latin1.h"

namespace kemlu {

/// Run-wide state of the output functions, one instance for the run.
struct Util_state {
  std::FILE* log_channel = nullptr;    ///< the open debug log, if any
  std::string log_file_name;           ///< the path given to init_log
  bool log_append_flag = false;        ///< --logapp
  bool silent_flag = false;            ///< console output of log_and_print suppressed
  bool modder_flag = false;            ///< diagnostics for mod authors on
  bool debug_internal_flag = false;    ///< --debug-vorn
  bool errors_flag = false;            ///< a warning was reported
  int return_value = 0;                ///< the run's error status
  std::FILE* console = stdout;         ///< standard output (tests may swap it)
  std::FILE* console_in = stdin;       ///< standard input (tests may swap it)
  std::vector<std::string> argv;       ///< the command-line words, program first
};
extern Util_state util_state;

/// Writes a finished text to the console or the log, flushing at once.
void write_console(std::string_view text);
void write_log(std::string_view text);

inline bool log_open() { return util_state.log_channel != nullptr; }

template <class... A>
void log_or_print(std::string_view fmt, const A&... a) {
  std::string s = sprintf(fmt, a...);
  if (log_open()) write_log(s); else write_console(s);
}
template <class... A>
void log_only(std::string_view fmt, const A&... a) {
  if (log_open()) write_log(sprintf(fmt, a...));
}
template <class... A>
void log_and_print(std::string_view fmt, const A&... a) {
  if (util_state.silent_flag && !log_open()) return;
  std::string s = sprintf(fmt, a...);
  if (!util_state.silent_flag) write_console(s);
  if (log_open()) write_log(s);
}
template <class... A>
void log_or_print_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_or_print(fmt, a...);
}
template <class... A>
void log_only_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_only(fmt, a...);
}
template <class... A>
void log_and_print_modder(std::string_view fmt, const A&... a) {
  if (util_state.modder_flag) log_and_print(fmt, a...);
}

/// Opens the debug log and writes its header: "Kemlu v %s Log\n\n", then
/// " %s" per command-line word and "\n". A log that cannot be opened is
/// reported on standard output and the run goes on without one.
void init_log(std::string_view version, const std::string& path);
/// Closes the debug log (the driver does this at exit).
void close_log();

/// One line of standard input (console_in) without its line end (LF or
/// CR LF); nothing at the end of input. Every question, pause and prompt
/// reads its answer here.
std::optional<std::string> read_console_line();

/// Records a warning-level problem at the caller's source position.
void set_errors(std::string_view file, int line);
#define KEMLU_SET_ERRORS() ::kemlu::set_errors(__FILE_NAME__, __LINE__)

/// The value of a present option; fails with "value_of_option None".
template <class T>
const T& value_of_option(const std::optional<T>& o) {
  if (!o) throw Failure("value_of_option None");
  return *o;
}

// ---------------------------------------------------------------------------
// Files. Paths are texts as scripts, game files and the command line give
// them; the file-name layer resolves them without regard to case, with "\"
// and "/" both separating.

/// The largest file that load_file reads whole into one byte string.
inline constexpr long long max_file_size = 16777211;

/// The in-memory file table: files that exist only inside the run (the
/// built-in script library, files that scripts inline). load_file looks
/// here before the disk. A later entry of a name hides the earlier one;
/// nothing is removed; names are compared exactly (case, separators and a
/// leading "./" all count).
struct Inlined_files {
  std::unordered_map<std::string, std::string> table;

  void add(std::string name, std::string text) { table.insert_or_assign(std::move(name), std::move(text)); }
  /// The newest text bound to the name, or nullptr.
  const std::string* find(const std::string& name) const {
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
  }
};
extern Inlined_files inlined_files;

/// The whole file as a byte string, from inlined_files when the name is
/// there, else from the disk (timed as "loading files"). An empty file
/// warns mod authors; a file above max_file_size prints "ERROR: [%s] has
/// size %d: TOO BIG FOR KEMLU (max %d)\n" and fails with "error loading
/// PATH"; every failure first prints "ERROR: error loading [%s]\n".
std::string load_file(const std::string& path);
/// The size from the file's status, -1 when there is no status.
long long file_size(const std::string& path);
/// file_size(path) >= 0 (folders count too).
bool file_exists(const std::string& path);
bool is_directory(const std::string& path);
/// Every entry of the folder, "." and ".." included, in the reverse of the
/// listing order (listings are sorted by case-folded name); empty when the
/// folder cannot be listed.
std::vector<std::string> list_of_files_in_directory(const std::string& dir);
/// Creates every folder along path ("/" and "\" separate; a leading one
/// roots it). An existing folder is fine; other failures print "Problem %s
/// on %s: util\n" and the walk goes on. An empty path fails.
void recursive_mkdir(const std::string& path, unsigned permission = 0777);
/// Copies a file of any size through a 10,240-byte buffer, deleting the
/// destination first (timed as "loading files"). A file is never copied
/// onto itself (under any spelling): that fails before anything is
/// touched. Failures print "ERROR: error copying [%s]\n" and pass on.
/// purpose says what the copy is for; nothing shows it.
void copy_large_file(const std::string& source, const std::string& destination,
                     std::string_view purpose = {});
/// Deletes a file; a failure only goes to the debug log ("Unable to Unlink
/// [%s]: %s\n").
void my_unlink(const std::string& path);
/// Move exactly count bytes between a descriptor and buffer (from its
/// start), repeating partial transfers. A transfer of 0 bytes before the
/// end fails with "read %d of %d bytes from [%s]" (or "write ...").
void my_read(size_t count, int fd, char* buffer, std::string_view name);
void my_write(size_t count, int fd, const char* buffer, std::string_view name);

// ---------------------------------------------------------------------------
// File names as texts (Windows rules: "/", "\" and a drive's ":" end a
// component). Nothing here touches the disk.

/// (base, extension) split at the last "." after the last "/", "\" or
/// ":"; the extension has no dot; (name, "") when there is no such dot.
std::pair<std::string, std::string> split(std::string_view name);
/// The last component ("." for an empty name; trailing separators ignored).
std::string basename(std::string_view path);
/// The path without its last component ("." when there is none).
std::string dirname(std::string_view path);
/// The extension of the base name with its dot, "" when there is none.
std::string extension(std::string_view path);
/// False for names that start at a fixed place: "/", "\", a drive "X:",
/// "./", ".\", "../" or "..\".
bool is_implicit(std::string_view path);
/// Every "/" becomes "\".
std::string slash_to_backslash(std::string_view s);
/// The text unchanged: the file-name layer takes both separators.
std::string backslash_to_slash(std::string_view s);

// ---------------------------------------------------------------------------
// Text utilities.

/// The text without its first and last character (lexers drop quotes so);
/// a text shorter than 2 fails with "index out of bounds".
std::string strip(std::string_view s);
inline bool bool_xor(bool a, bool b) { return a != b; }
/// Every run of carriage returns becomes a single one.
std::string collapse_cr(std::string_view s);

// ---------------------------------------------------------------------------
// The little-endian byte codec. Byte strings are std::string; offsets
// count bytes from 0. Every access is bounds-checked: a read or write that
// does not fit fails with Invalid_argument("index out of bounds").

/// The four bytes at off as a signed 32-bit value.
std::int32_t int32_of_str_off(std::string_view s, long long off);
/// The same signed 32-bit value as an int (0xFFFFFFFF is -1, 0x80000000
/// is -2147483648).
int int_of_str_off(std::string_view s, long long off);
int int_of_str(std::string_view s);
/// The four bytes at off unsigned: 0 to 4294967295.
long long uint32_of_str_off(std::string_view s, long long off);
/// The two bytes at off, unsigned (0 to 65535).
int short_of_str_off(std::string_view s, long long off);
int short_of_str(std::string_view s);
/// The byte at off, unsigned.
int byte_of_str_off(std::string_view s, long long off);
/// n - 256 when n > 127, else n.
int signed_byte_of(int n);
/// n - 65536 when n > 32767, else n.
int signed_short_of(int n);
/// A new 4-byte string: the low 32 bits of n.
std::string str_of_int32(std::int32_t n);
std::string str_of_int(long long n);
/// A new 2-byte string: the low 16 bits.
std::string str_of_short(long long n);
/// A new 1-byte string: n land 255.
std::string str_of_byte(long long n);
/// Exactly size bytes: the text cut to size or padded with NUL bytes.
std::string str_to_exact_size(std::string_view s, long long size);
/// In-place writes at off.
void write_int(std::string& s, long long off, long long n);
void write_int32(std::string& s, long long off, std::int32_t n);
void write_short(std::string& s, long long off, long long n);
/// One byte: n + 256 when n < 0; a value outside -256 to 255 fails with an
/// Invalid_argument.
void write_byte(std::string& s, long long off, long long n);
/// An 8-byte resource name: the text cut or NUL-padded to 8 bytes.
void write_resref(std::string& s, long long off, std::string_view name);
/// The size bytes at off, cut before the first NUL among them.
std::string get_string_of_size(std::string_view s, long long off, long long size);

// ---------------------------------------------------------------------------
// Per-component backups. Every file an installation writes is recorded
// once per component, and an existing file is copied into the
// component's backup folder before its first write, so that uninstalling
// can put it back. The installation engine starts a component's records
// with set_backup_dir and reads them when it uninstalls; it writes the
// MOVE record (and records of its own) itself.

/// The backup folder and records of the component being installed, one
/// instance for the run. A record channel is nullptr while absent.
struct Backup_state {
  /// The current component's backup folder; also set by "--backup".
  std::optional<std::string> backup_dir;
  /// Keys of the files already recorded since the last set_backup_dir.
  std::unordered_set<std::string> backed_up_table;
  std::FILE* uninstall_channel = nullptr;  ///< UNINSTALL.n
  std::FILE* mappings_channel = nullptr;   ///< MAPPINGS.n
  std::FILE* move_channel = nullptr;       ///< MOVE.n
};
extern Backup_state backup_state;

/// Starts the records of component n: makes folder/n (with its parents),
/// closes the records that are open, forgets what was recorded, and opens
/// folder/n/UNINSTALL.n, MAPPINGS.n and MOVE.n (created empty, binary).
/// A record that cannot be opened prints "WARNING: unable to open [%s]:
/// %s\n      Will be unable to UNINSTALL later.\n" and stays absent (as do
/// the ones after it); nothing fails.
void set_backup_dir(const std::string& folder, int component);
/// Closes the three record channels that are open and makes them absent.
void close_backup_records();
/// Records path in the current component, once per component for every
/// spelling of one file: an existing file is first copied into the backup
/// folder under a name no other copy or record has, then MAPPINGS gets
/// "path copy" and UNINSTALL gets "path"; a file that does not exist gets
/// "path" in both. A failed copy prints "ERROR: error copying [%s]\n",
/// leaves the records and the file as they were, and passes on; the next
/// write of that file tries again.
void backup_if_extant(const std::string& path);
/// Opens path for writing from the start (created or truncated), after
/// backup_if_extant when backup is set. An existing file is made writable
/// first (a failure to do so is ignored). Binary and text mode both write
/// the bytes as given. Fails with Sys_error when the file cannot be
/// opened.
std::FILE* open_for_writing_internal(bool backup, const std::string& path, bool binary);
/// open_for_writing_internal with the backup step: the opener for every
/// file that an installation or a tool writes into the game.
std::FILE* open_for_writing(const std::string& path, bool binary);

/// One line of a MAPPINGS record as the uninstaller needs it.
struct Mapping {
  std::string path;  ///< the path as the writer named it
  std::string copy;  ///< its backup copy
};
/// The MAPPINGS line of a path and, for a file that existed, its copy
/// (no line end). A path holding a blank, or starting with a double
/// quote, is written in double quotes with each quote doubled; every
/// other path is written as it is.
std::string mappings_line(std::string_view path, std::optional<std::string_view> copy);
/// Reads back a MAPPINGS line (without its line end): the path and its
/// copy, or nothing for the line of a file that did not exist. Plain lines
/// split at their first blank.
std::optional<Mapping> read_mappings_line(std::string_view line);

}  // namespace kemlu
