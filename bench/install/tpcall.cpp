// The cost of a patch function call over a large variable store: 100,000
// LAUNCH_PATCH_FUNCTION calls, each passing two INT_VAR and one STR_VAR
// argument and taking one RET value back, over a store of 10,000
// variables. A call opens and closes a scope of the store; its cost must
// follow what the call binds, not how many variables there are, so the
// same calls are also timed over a store of 100,000 variables.
//
// Usage: bench_tpcall [calls]   (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench_support.h"
#include "base/parsing.h"
#include "base/var.h"
#include "game/load.h"
#include "install/tpaction.h"
#include "tp/tp_entry.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

namespace {

const char* definition =
    "DEFINE_PATCH_FUNCTION add INT_VAR a = 0 b = 0 STR_VAR text = ~~ RET sum BEGIN\n"
    "  SET sum = a + b\n"
    "END";
const char* call = "LPF add INT_VAR a = i b = 2 STR_VAR text = ~some text~ RET result = sum END";

// Seconds for calls launches of the function over a store of n variables
// (besides the built-in ones); the last result is checked.
double time_calls(int n, int calls) {
  var::reset();
  for (int i = 0; i < n; ++i) var::set_string("var_" + std::to_string(i), "value " + std::to_string(i));
  game g;
  std::optional<Tp_Lang> language;
  Tp_File tp_file;
  const tpaction::Context actions{language, g, tp_file};
  tpaction::process_actions(actions, tp_entry::parse_tpa_file(parse_source::text("bench.tpa", definition)));
  const Tp_Patch_list launch = tp_entry::parse_tpp_file(parse_source::text("bench.tpp", call));
  const tppatch::Context patches = tpaction::patch_context(actions, "bench");
  std::string buffer(64, 'x');

  const auto t0 = std::chrono::steady_clock::now();
  for (int c = 0; c < calls; ++c) {
    var::set_int32("i", c);
    tppatch::process_patch2(patches, buffer, *launch.front());
  }
  const double seconds = seconds_since(t0);
  if (var::get_string_exact("%result%") != std::to_string(calls - 1 + 2) || var::state.variables.saves() != 0) {
    std::fprintf(stderr, "wrong result\n");
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 100000;
  for (int n : {10000, 100000}) {
    const double s = time_calls(n, calls);
    std::printf("%d LAUNCH_PATCH_FUNCTION calls (2 INT_VAR, 1 STR_VAR, 1 RET) over %d variables: %.3f s (%.2f us "
                "each)\n",
                calls, n, s, s * 1e6 / calls);
  }
  return 0;
}
