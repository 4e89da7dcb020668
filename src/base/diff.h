// Text diff and patch: unified diffs of two texts, and their application
// to a text with a verdict on every hunk that did not apply.
//
// Owns the normalisation of texts before diffing or patching (carriage
// returns removed, a final newline added) and the classification of
// rejected hunks: a hunk whose change is already in the text (reinstalling
// a mod) is counted apart from a hunk that truly failed. The line diff and
// the placing of hunks are the memory-file library's (xdiff.h); this unit
// neither reads nor writes files.
#pragma once

#include <string>
#include <string_view>

namespace kemlu::diff {

/// The text with every "\r" removed.
std::string fixdouble(std::string_view text);

/// fixdouble, then "\n" appended unless the text ends with one. An empty
/// text stays empty.
std::string fixnl(std::string_view text);

/// What applying a patch gave: the text with every hunk that applied, and
/// how many of the others failed or were found already applied.
struct patch_outcome {
  std::string text;
  int failed = 0;
  int applied = 0;
};

/// Applies patch to base (both normalised first). Every hunk that does not
/// apply is tried in reverse on base: if that works its change is already
/// there ("*** CHUNK ALREADY APPLIED:"), otherwise it failed ("!!! FAILED
/// PATCH CHUNK:"); with verbose the hunk is printed after its verdict. Any
/// failure is followed by a report showing the patch and the text. Fails
/// with Not_found when the rejected hunks cannot be told apart, and passes
/// on the failure of a malformed patch.
patch_outcome do_patch(std::string_view base, std::string_view patch, bool verbose);

/// The unified diff (hunks only, no file-name lines) that turns a into b,
/// with context lines around each change; "" for equal texts. A failure
/// is reported and becomes Not_found.
std::string get_patch(std::string_view a, std::string_view b, int context);

}  // namespace kemlu::diff
