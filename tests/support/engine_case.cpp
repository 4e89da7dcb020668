/*
 * Replaces two program-wide state objects with fresh ones at both ends of a case, while the
 * snippet game still exists.
 */
#include "support/engine_case.h"

#include "install/tpcall.h"
#include "install/tpstate.h"

namespace kemlu::testing {

namespace {

void clean_installer_state() {
  tpstate::state = tpstate::State{};
  tpcall::state = tpcall::State{};
}

}  // namespace

Engine_case::Engine_case(const std::function<void(Game_fixture&)>& add) : game_(add) { clean_installer_state(); }

Engine_case::~Engine_case() { clean_installer_state(); }

}  // namespace kemlu::testing
