// The action interpreter's entry, dispatch and failure policy (see
// tpaction.h). Each kind is one call into its family file
// (tpaction_kinds.h).
#include "install/tpaction.h"

#include <exception>
#include <variant>

#include "base/error.h"
#include "base/stats.h"
#include "base/util.h"
#include "install/tpaction_kinds.h"
#include "install/tpstate.h"
#include "tp/settings.h"
#include "tp/tp_print.h"

namespace kemlu::tpaction {

namespace {

// Every action's failure passes here, at every nesting level. Under
// --continue it becomes a warning and the enclosing list goes on;
// otherwise the installation stops, and each enclosing action says so too.
void failure_policy(const std::exception_ptr& e) {
  if (settings.continue_on_error) {
    log_and_print("WARNING: Continuing despite [%s]\n", exn_text(e));
    KEMLU_SET_ERRORS();
    return;
  }
  util_state.return_value = 1;
  log_and_print("Stopping installation because of error.\n");
  std::rethrow_exception(e);
}

// --clear-memory: after every action that completes, a CLEAR_MEMORY of
// its own (timed and guarded like any action).
void clear_memory_after(const Context& c) {
  static const Ref<Tp_Action> clear = Tp_Action::make(Tp_Action::CLEAR_MEMORY{});
  tpstate::state.clear_memory = false;
  try {
    process_action_real(c, *clear);
  } catch (...) {
    tpstate::state.clear_memory = true;
    throw;
  }
  tpstate::state.clear_memory = true;
}

}  // namespace

void process_action_real(const Context& c, const Tp_Action& a) {
  stats::time(tp_print::action_to_str(a), [&] {
    try {
      std::visit([&](const auto& k) { run(c, k); }, a.node);
    } catch (...) {
      failure_policy(std::current_exception());
      return;
    }
    if (tpstate::state.clear_memory) clear_memory_after(c);
  });
}

void process_actions(const Context& c, const Tp_Action_list& actions) {
  for (const Ref<Tp_Action>& a : actions) process_action_real(c, *a);
}

tppatch::Context patch_context(const Context& c, std::string file) {
  return tppatch::Context{[c](const Tp_Action& a) { process_action_real(c, a); }, c.tp_file, std::move(file), c.g};
}

}  // namespace kemlu::tpaction
