// The output destination of the tool modes: where generated text goes
// (standard output, or the file of --out / --append, opened on first use)
// and which folder or file name derived output files take.
//
// Owns: theout. Does not: decide what a mode writes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace kemlu::outdest {

/// Where the tool modes put what they generate; one instance for the run.
struct Out_destination {
  std::string dir = ".";  ///< the output folder
  std::string file;       ///< the output file, "" when none was named
  /// The open channel, or nullptr while the file named last has not been
  /// used yet (then it is opened at first use).
  std::FILE* chan = stdout;
  bool append = false;    ///< the mode of the last --out or --append
};
extern Out_destination theout;

/// Back to the start-up destination: standard output, folder ".". An open
/// output file is closed; a write error is not reported (see close_theout).
void reset();

/// The end of the run: closes the output file, if one is open, and goes
/// back to the start-up destination. Fails with Sys_error ("FILE: reason")
/// when anything written to the file was lost.
void close_theout();

/// --out (append false) and --append (append true): an existing folder
/// becomes dir (an earlier file stays); any other name becomes file (an
/// earlier open file is closed, failing as close_theout does), to be
/// opened at first use in text mode, from its start (truncated) or at its
/// end, created when missing.
void set_theout(bool append, const std::string& name);

/// The channel, opened now if it was not. Fails with Sys_error when the
/// file cannot be opened.
std::FILE* channel();

void output_theout(std::string_view text);
inline void output_buffer_theout(std::string_view buffer) { output_theout(buffer); }
template <class... A>
void print_theout(std::string_view fmt, const A&... a) {
  output_theout(sprintf(fmt, a...));
}
void flush_theout();

/// The path of a file that a mode derives from the input file name; the
/// caller adds its own extension. With a folder as destination: that
/// folder, the input's base name and its extension ("out/foo." for foo);
/// with a file alone: that file; otherwise the name. When the result's
/// extension is one of extensions (any case), it is removed with its dot.
std::string handle_out_boringness(const std::string& name, const std::vector<std::string>& extensions);

}  // namespace kemlu::outdest
