// The action interpreter: runs one TP2 action against the loaded game. The
// component installer hands it every action of a component, the TP2's
// ALWAYS actions and the auto-included library files; nested actions (the
// bodies of ACTION_IF, loops, macros, functions and includes, and the
// INNER_ACTION patches) come back through the same entry.
//
// Owns: the entry process_action_real, the dispatch over the 66 action
// kinds, the failure policy every action passes through (--continue turns
// a failure into a warning at the innermost level; otherwise
// "Stopping installation because of error." at every level) and the
// --clear-memory step. Does not: hold state between actions (variables,
// the installer state and the game live with their owners). The kinds live
// in the family files named in tpaction_kinds.h.
#pragma once

#include <optional>
#include <string>

#include "game/load.h"
#include "install/tppatch.h"
#include "tp/tp.h"

namespace kemlu::tpaction {

/// What every action of one TP2 installation runs against: the
/// installation's language choice (read by COMPILE and EXTEND_* for their
/// translation files; a TP2 installation may change it while it runs), the
/// loaded game and the TP2 file (its flags are read for AUTO_TRA).
struct Context {
  std::optional<Tp_Lang>& language;
  game& g;
  const Tp_File& tp_file;
};

/// Runs one action in the timing section of its printed name, through the
/// failure policy, then (under --clear-memory) forgets the variables.
void process_action_real(const Context& c, const Tp_Action& a);

/// Runs the actions in order, each through process_action_real.
void process_actions(const Context& c, const Tp_Action_list& actions);

/// The context in which an action's patches run (process_patch2 with this
/// action's runner, TP2 and game), reporting the buffer as file.
tppatch::Context patch_context(const Context& c, std::string file);

}  // namespace kemlu::tpaction
