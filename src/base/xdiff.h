// Line diff and patch over memory files, and the three bindings the text
// diff unit calls.
//
// The lower half is a small library: memory files (texts held as a chain
// of blocks), a line diff that emits unified hunks, and a patcher that
// applies such hunks forward or in reverse and hands back the hunks it
// could not place. Its functions report failure by returning -1, as a C
// library would. The upper half (xdiff_diff, xdiff_patch, xdiff_revpatch)
// stores byte strings into memory files, runs the library and turns a
// failing step into a Failure naming this file and the step's line.
//
// Nothing here normalises line ends or decides what a rejected hunk
// means; that belongs to the diff unit above.
//
// Hunk format, as emitted and as read:
//   @@ -OLD_START,OLD_COUNT +NEW_START,NEW_COUNT @@
//   followed by lines beginning " " (context), "-" (removed), "+" (added).
// Emitted headers always carry both counts; a side with no lines gives the
// line after which the hunk goes (so an insertion at the top is "-0,0").
// A line that has no final newline is followed by the marker line
// "\ No newline at end of file". When reading, a count left out means 1,
// an empty line inside a hunk is an empty context line, and anything
// between hunks (file-name headers, comments) is skipped.
//
// Locating a hunk. The lines a hunk expects to find (its context and its
// removed lines, or in reverse its context and its added lines) are looked
// for in the text being patched:
//   1. at the position its header gives (the old start in forward mode,
//      the new start in reverse mode), exactly;
//   2. failing that, at the nearest position above or below, one line
//      further at a time; at equal distance the position above wins.
// A hunk that expects no lines (an insertion without context) goes right
// after the line its header names, or at the end of a shorter text.
// Hunks apply in the order of the patch and never overlap: a hunk is only
// looked for at or after the end of the text that the previous applied
// hunk replaced. A hunk found nowhere is rejected: it is copied, as
// written in the patch, to the rejects, and the text is left as it was at
// that place.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kemlu::xdiff {

/// Flag of xdl_init_mmfile: every write lands whole in a single block.
inline constexpr unsigned XDL_MMF_ATOMIC = 1;
/// Modes of xdl_patch.
inline constexpr int XDL_PATCH_NORMAL = '-';
inline constexpr int XDL_PATCH_REVERSE = '+';

/// A text built up by writes and read back block by block; the library
/// takes its inputs and gives its outputs in this form.
struct mmfile {
  struct block {
    std::string data;  ///< capacity reserved up front, never exceeded
    long capacity = 0;
  };
  long bsize = 0;
  unsigned flags = 0;
  std::vector<block> blocks;
  size_t cursor = 0;  ///< next block handed out by xdl_mmfile_next
};

/// Makes f an empty memory file with blocks of bsize bytes. Returns 0, or
/// -1 for a block size that is not positive.
int xdl_init_mmfile(mmfile& f, long bsize, unsigned flags);
/// Releases every block.
void xdl_free_mmfile(mmfile& f);
/// Appends size bytes; returns the number of bytes taken (size unless
/// memory ran out, -1 for a file that was never initialised).
long xdl_write_mmfile(mmfile& f, const void* data, long size);
/// The first block and its size, or nullptr (size 0) for an empty file;
/// then each next block in turn.
const char* xdl_mmfile_first(mmfile& f, long* size);
const char* xdl_mmfile_next(mmfile& f, long* size);

/// Receives the output of the library, a few buffers at a time; returns 0,
/// or -1 to stop the run (which then returns -1).
using emit_callback = std::function<int(std::span<const std::string_view>)>;

/// Emits the unified hunks that turn a into b, with context lines of
/// context around every change; nothing for equal texts. Returns 0 or -1.
int xdl_diff(mmfile& a, mmfile& b, long context, const emit_callback& out);

/// Applies the hunks of patch to base in the given mode, emitting the
/// patched text to out and every hunk that could not be placed to
/// rejects. Returns 0, or -1 for a malformed patch (a hunk header that
/// cannot be read, a hunk cut short or holding a line of no kind).
int xdl_patch(mmfile& base, mmfile& patch, int mode, const emit_callback& out,
              const emit_callback& rejects);

/// Block size of the memory files of the bindings.
inline constexpr long block_size = 8192;

/// The unified diff that turns a into b, hunks only.
std::string xdiff_diff(std::string_view a, std::string_view b, int context);

/// A patched text and the hunks that did not apply (empty when all did).
struct patch_result {
  std::string text;
  std::string rejects;
};
/// Applies patch to base.
patch_result xdiff_patch(std::string_view base, std::string_view patch);
/// Applies patch to text in reverse: its "+" lines are taken out and its
/// "-" lines put back.
patch_result xdiff_revpatch(std::string_view text, std::string_view patch);

}  // namespace kemlu::xdiff
