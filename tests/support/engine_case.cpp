#include "support/engine_case.h"

#include "base/var.h"
#include "install/tpcall.h"
#include "install/tpstate.h"

namespace kemlu::testing {

namespace {

void clean_engine() {
  var::reset();
  tpstate::state = tpstate::State{};
  tpcall::state = tpcall::State{};
}

}  // namespace

Engine_case::Engine_case() {
  f_.fill_standard();
  f_.build();
  g_.emplace(f_);
  cwd_.emplace(f_.path());
  clean_engine();
}

Engine_case::~Engine_case() {
  clean_engine();
  cwd_.reset();
  g_.reset();
}

std::optional<std::string> variable(std::string_view name) {
  const var_value* v = var::state.variables.find(var::key_of(name));
  if (!v) return std::nullopt;
  return v->text();
}

}  // namespace kemlu::testing
