/*
 * Builds dialogue states in memory and turns a list of them into file bytes by running the
 * program's own writer on a string.
 */
#include "dlg_fixture.h"

#include <utility>

#include "test_support.h"
#include "compile/dc.h"

namespace kemlu::testing {

dlg::state said(int text, std::vector<dlg::trans> trans, std::string trigger, std::optional<int> weight) {
  dlg::state s = dlg::make_state_trans(tlk_string::string_ref(text), "", std::move(trans));
  s.trigger = std::move(trigger);
  s.weight = weight;
  return s;
}

std::string dlg_bytes(std::string name, std::vector<dlg::state> states, int flags) {
  dlg::dlg d{std::move(name), std::move(states), flags};
  std::string bytes;
  // Has to be alive while save_dlg runs.
  Output_capture quiet;
  dlg::save_dlg(d, bytes);
  return bytes;
}

}  // namespace kemlu::testing
