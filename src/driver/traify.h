// Translation rewriting: the tool modes that move a source's visible texts
// between string literals and translation references. --traify turns the
// literals of a D, BAF, TP2, TPA/TPH or TPP source into references @N and
// writes the matching TRA file; the untraify mode puts the texts of a TRA
// file back in place of the references; --forceify puts a forced number
// !N in front of every literal that the loaded string table already
// holds; --trbify compiles a TRA file into a TRB file.
//
// Only the literals that the source's own parse collects are rewritten,
// each at the bytes it stands at (dc::Collected_place): text in comments,
// in other strings and in the texts of nested parses is left as it is. A
// tree of the script grammars tells which of the collected places belong
// to the reading the parse settled on.
//
// Owns: the rewriting and the TRA text of these modes, and their messages.
// Does not: hold a grammar or the TRB format (load_files), decide when a
// mode runs (the driver does), or change the loaded game.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "compile/dc.h"
#include "game/load.h"

namespace kemlu::traify {

/// What --traify takes besides the source: the entries of an old TRA file
/// (their numbers are kept, and they open the new TRA text), the running
/// translation number (the next @N for a new text) and the comment switch.
struct Options {
  std::vector<std::pair<int, tlk_string>> old_tra;
  int next_number = 0;
  bool comment = false;
};

/// One entry of the TRA text --traify writes. wide: the text came from a
/// literal between five tildes and is written so again.
struct Tra_entry {
  int number = 0;
  lse text;
  bool wide = false;
};

/// What --traify makes of a source.
struct Rewritten {
  std::string source;              ///< the source with references in place of its texts
  std::vector<Tra_entry> entries;  ///< the TRA file's entries, in order
  std::string tra;                 ///< their TRA text
  int next_number = 0;             ///< the running number after the new texts
};

/// The core of --traify, for any unit: the source text (named name, of
/// kind, its upper-cased extension) parsed by its kind, and every local
/// string the parse collected in its place turned into @N (followed by
/// " /* text */" with comment). The old entries come first, with their
/// numbers; a text equal to one of them (all four parts) takes its
/// number; every other text gets the running number, counted from the
/// larger of next_number and one above the highest old number. Equal texts
/// share one entry; a text whose four parts are all empty stays. The
/// parse resolves nothing and stores no !N text. Failures: the parse
/// error (reported by the parser), "traify1" for an old entry that is no
/// local string, the kind for an unknown kind (after "ERROR: don't know
/// how to --traify files with extension [%s]\n").
Rewritten traify_text(const std::string& name, const std::string& kind, const std::string& text,
                      const Options& options);

/// The TRA line of an entry: "@%-4d = " then the male text quoted (see
/// tra_quote) and " [sound]" when it has one, then the female text and
/// its sound likewise when they differ from the male ones, and "\n".
std::string tra_line(const Tra_entry& entry);

/// --traify X (X: a D, BAF, TP2, TPA, TPH or TPP file): the rewritten
/// source to B.ext and the TRA text to B.tra (B: the output base name of
/// X, ext: X's extension in lower case), the TRA file first, both only
/// when everything before succeeded. The old TRA file, the running
/// number and the comment switch come from the run settings; the running
/// number is left after the new texts. Prints "[%s] parsed for --traify:
/// wrote [%s] and [%s]\n"; a failure prints "ERROR: problem tra-ifying
/// file [%s]: %s\n" and passes on.
void traify_file(const std::string& name);

/// The untraify mode: every reference @N of X (any text file) whose
/// number the TRA file T holds, and after which no digit follows, replaced
/// by T's text for N (the first entry of a number counts), and the result
/// written to B.ext (B: X's output base name, ext: its extension as
/// written). Prints "[%s] has %d translation strings\n" for T and "[%s]
/// untraified with [%s]: wrote [%s]\n". An entry that is no local string
/// fails with "traify1".
void untraify_file(const std::string& name, const std::string& tra);

/// --forceify X (a D, TP2, TPA, TPH or TPP file): X with "!I " put in
/// front of every collected literal whose text the loaded string table
/// holds at index I, written to the output destination; a literal that
/// already follows a !N stays as it is. A text that is not in the table
/// prints "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that
/// string\n" three times (once for each way of quoting it) and stays.
/// Prints "[%s] parsed for --forceify: wrote [%s]\n"; a failure prints
/// "ERROR: problem force-ifying file [%s]: %s\n" and passes on.
void forceify_file(const game& g, const std::string& name);

/// --trbify T: T's entries written as a TRB file to B.trb (B: T's output
/// base name), a plain write. Prints "[%s] has %d translation strings\n"
/// and "[%s] compiled for --trbify: wrote [%s]\n".
void trbify_file(const std::string& tra);

}  // namespace kemlu::traify
