// The output destination of the tool modes.
#include "driver/outdest.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/error.h"
#include "platform/case_ins.h"
#include "base/util.h"

namespace kemlu::outdest {

// The channel has three conditions: stdout at the start, nullptr when a file is named but not yet
// opened, and otherwise the open file. The folder and the file are set independently, so both can
// be in force at once.
Out_destination theout;

namespace {

// Closes the output file, if one is open. A write that failed on the way
// (a full disk, say) is reported here, where the file is done.
void close_file() {
  std::FILE* f = theout.chan;
  if (!f || f == stdout) return;
  // Cleared before the close, because the handle is invalid after fclose even when that fails, and
  // the throw below must not leave it behind.
  theout.chan = nullptr;
  // The stream's error mark has to be read before fclose destroys the stream. Clearing errno next
  // keeps an unrelated older code out of the message.
  const bool failed_before = std::ferror(f) != 0;
  errno = 0;
  const bool failed_at_close = std::fclose(f) != 0;
  if (failed_before || failed_at_close)
    throw Sys_error(theout.file + ": " + (errno != 0 ? std::strerror(errno) : "write error"));
}

}  // namespace

void reset() {
  try {
    close_file();
  } catch (const Sys_error&) {
  }
  theout = Out_destination{};
}

void close_theout() {
  // The destructor restores the defaults even when close_file throws, and only after the message
  // has used the file name.
  struct Reset {
    ~Reset() { theout = Out_destination{}; }
  } reset_anyway;
  close_file();
}

void set_theout(bool append, const std::string& name) {
  theout.append = append;
  if (is_directory(name)) {
    theout.dir = name;
    return;
  }
  // What went to an earlier file is complete: close it.
  close_file();
  // The name changes only after the close, whose error message still needs the old one. The null
  // channel also displaces stdout, which close_file leaves in place.
  theout.file = name;
  theout.chan = nullptr;
}

std::FILE* channel() {
  if (!theout.chan)
    theout.chan = platform::open_channel(theout.file, theout.append ? platform::Channel::APPEND : platform::Channel::WRITE,
                                         platform::Translation::TEXT);
  return theout.chan;
}

void output_theout(std::string_view text) {
  std::FILE* f = channel();
  std::fwrite(text.data(), 1, text.size(), f);
}

void flush_theout() { std::fflush(channel()); }

std::string handle_out_boringness(const std::string& name, const std::vector<std::string>& extensions) {
  const bool debug = util_state.debug_internal_flag;
  try {
    const bool no_dir = theout.dir == ".";
    const bool no_file = theout.file.empty();
    if (debug) {
      log_and_print("\n\nhandle_out_boringness received %s as a file name.\n", name);
      if (no_dir && no_file) log_and_print("no --out\n");
      else if (no_dir) log_and_print("--out a_file: %s\n", theout.file);
      else if (no_file) log_and_print("--out a_dir: %s\n", theout.dir);
      else log_and_print("You're a pervert, decide where to put your stuff!\n");
    }
    std::vector<std::string> exts;
    for (const auto& e : extensions) exts.push_back(uppercase(e));
    std::string r;
    if (no_file && no_dir) r = name;
    else if (!no_file && no_dir) r = theout.file;
    else if (!no_file) r = name;
    else {
      r = theout.dir;
      if (!r.empty() && r.back() != '/' && r.back() != '\\') r += '/';
      auto [base, ext] = split(basename(name));
      r += base + "." + ext;
    }
    auto [base, ext] = split(r);
    // Comparing lengths tells whether there was a dot to remove. For folder out, name foo.tra and
    // extension TRA, the path out/foo.tra becomes out/foo.
    if (base.size() != r.size() && std::find(exts.begin(), exts.end(), uppercase(ext)) != exts.end()) r = base;
    if (debug) log_and_print("handle_out_boringness returns %s\n", r);
    return r;
  } catch (const Error&) {
    if (debug) log_and_print("something happened...\nDefaulting to %s\n", name);
    return name;
  }
}

}  // namespace kemlu::outdest
