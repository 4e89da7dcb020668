// Dialogues built by test code: states and transitions of the dialogue
// model, and their DLG files written with the program's own writer. Each
// suite keeps its own shorthand for transitions, since they differ in what
// they fill in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compile/dlg.h"

namespace kemlu::testing {

/// The end of a dialogue, as a transition's target.
inline const dlg::next exit_ = dlg::next::exit();

/// State n of dialogue d, as a transition's target.
inline dlg::next goto_(const char* d, int n) { return dlg::next::absolute(d, n); }

/// A state saying string number text, with its transitions, its state
/// trigger and its weight.
dlg::state said(int text, std::vector<dlg::trans> trans, std::string trigger = "", std::optional<int> weight = {});

/// The DLG file of a dialogue with the given states and header flags
/// (what the writer prints is swallowed).
std::string dlg_bytes(std::string name, std::vector<dlg::state> states, int flags = 0);

}  // namespace kemlu::testing
