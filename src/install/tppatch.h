// The patch interpreter: applies the patches of an installation script to
// the patch buffer, the whole contents of one file held as a byte string.
// The COPY family folds the patch list of each copied file over the file's
// bytes; every other action with a patch list (COMPILE, EXTEND_*, ALTER_TLK,
// OUTER_PATCH ...) folds it the same way through the context the action
// interpreter builds (tpaction.h).
//
// Owns: the two entries (process_patch1 runs only the reading kinds;
// process_patch2 runs any patch), the context a patch list runs in, the
// dispatch over the 100 patch kinds and the names of separate buffers.
// Does not: hold state between patches (variables, string tables, macro
// tables and console answers live with their owners), or decide what a
// failed patch means (the caller does: the COPY family writes nothing for
// that file). The kinds themselves live in the family files named in
// tppatch_kinds.h.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tppatch {

/// Runs one action for the patches that hold actions (INNER_ACTION), with
/// the language, game and TP2 file of the action that started the list.
using Action_runner = std::function<void(const Tp_Action&)>;

/// What every patch of one patch list sees; nested lists (loop bodies,
/// included files, macro and function bodies) get the same context, the
/// separate buffers of INNER_PATCH and its relatives a renamed copy.
struct Context {
  Action_runner run_action;
  const Tp_File& tp_file;  ///< the TP2 being installed
  std::string file;        ///< the name the buffer is reported under in messages
  game& g;

  /// The same context for a separate buffer reported under another name.
  Context renamed(std::string name) const { return Context{run_action, tp_file, std::move(name), g}; }
};

/// Runs patch p when it is one of the reading kinds (READ_BYTE ...
/// READ_SLONG, READ_ASCII, READ_STRREF, GET_STRREF, READ_2DA_ENTRY,
/// COUNT_2DA_ROWS, COUNT_2DA_COLS, COUNT_REGEXP_INSTANCES), in the timing
/// section "READ_*"; any other kind does nothing. file names the buffer in
/// messages.
void process_patch1(const std::string& file, game& g, const std::string& buffer, const Tp_Patch& p);

/// Runs any patch over buffer: process_patch1 first, then the kind's own
/// work in the timing section "process_patch2" (nothing more for a reading
/// kind). Writes that keep the length change buffer in place; the others
/// replace it. A failure leaves buffer as the patch left it: callers that
/// must not keep a half-patched file patch a copy.
void process_patch2(const Context& c, std::string& buffer, const Tp_Patch& p);

/// A patch list as a left fold over buffer: each patch gets the result of
/// the one before. An empty list leaves buffer alone.
void process_patches(const Context& c, std::string& buffer, const Tp_Patch_list& patches);

/// The name a separate buffer is patched under: the keyword, a blank and
/// the text as written, in double quotes with the escapes of failure texts
/// ("INNER_PATCH \"a\\\"b\"").
std::string separate_buffer_name(std::string_view keyword, std::string_view text);

/// Whether p is one of the kinds that process_patch1 runs.
bool is_read_kind(const Tp_Patch& p);

/// Fails with the message that a kind of this build does nothing yet.
[[noreturn]] void not_built(std::string_view kind);

}  // namespace kemlu::tppatch
