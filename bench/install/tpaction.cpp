// The action interpreter on the loops of a large mod, among 10,000 other
// variables as in a real run, every action through process_action_real
// (its timing section, its failure guard, the --clear-memory test):
//
//   OUTER_FOR (i = 0; i < 1000000; ++i) BEGIN
//     OUTER_SET a = i + 1
//     OUTER_SET b = b + a
//   END
//
// (a million passes that set and read two variables), and
//
//   ACTION_PHP_EACH arr AS k => v BEGIN OUTER_SET sum = sum + v END
//
// over an array of 100,000 elements.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "bench_support.h"
#include "base/error.h"
#include "base/stats.h"
#include "base/var.h"
#include "install/tpaction.h"
#include "install/tparray.h"
#include "tp/tp_entry.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

namespace {

// Runs the actions of a TPA text and gives the seconds they took, or a
// negative number after printing the failure.
double run(const std::string& text, game& g) {
  const Tp_Action_list actions = tp_entry::parse_tpa_file(parse_source::text("bench.tpa", text));
  std::optional<Tp_Lang> language;
  const Tp_File tp_file;
  const tpaction::Context c{language, g, tp_file};
  const auto t0 = std::chrono::steady_clock::now();
  try {
    tpaction::process_actions(c, actions);
  } catch (const std::exception& e) {
    std::printf("failed: %s\n", exn_text(e).c_str());
    return -1;
  }
  return seconds_since(t0);
}

std::int32_t value(const std::string& name) { return var::get_int32(var::key_of(name)); }

}  // namespace

int main() {
  game g;
  for (int i = 0; i < 10000; ++i) var::set_int32("var" + std::to_string(i), i);
  bool ok = true;

  const int passes = 1000000;
  var::set_int32("b", 0);
  const double loop = run(
      "OUTER_FOR (i = 0; i < " + std::to_string(passes) +
          "; ++i) BEGIN OUTER_SET a = i + 1 OUTER_SET b = b + a END",
      g);
  if (loop >= 0) {
    std::uint32_t expect = 0;
    for (std::uint32_t i = 1; i <= passes; ++i) expect += i;
    ok = ok && value("b") == static_cast<std::int32_t>(expect);
    std::printf("OUTER_FOR, %d passes of two OUTER_SET: %.3f s (%.0f ns a pass)\n", passes, loop,
                loop * 1e9 / passes);
  }

  const int elements = 100000;
  const Ref<pe_str> arr = pe_str::make(pe_str::LITERAL{"arr"});
  for (int i = 0; i < elements; ++i) tparray::set_element(arr, std::to_string(i), std::to_string(i));
  var::set_int32("sum", 0);
  const double each = run("ACTION_PHP_EACH arr AS k => v BEGIN OUTER_SET sum = sum + v END", g);
  if (each >= 0) {
    ok = ok && value("sum") == static_cast<std::int32_t>(static_cast<long long>(elements) * (elements - 1) / 2);
    std::printf("ACTION_PHP_EACH over %d elements, one OUTER_SET each: %.3f s (%.0f ns a pass)\n", elements, each,
                each * 1e9 / elements);
  }

  std::printf("timing table: OUTER_SET %.3f s, eval_pe %.3f s, process_patch2 %.3f s\n",
              stats::state.timings["OUTER_SET"], stats::state.timings["eval_pe"],
              stats::state.timings["process_patch2"]);
  return ok && loop >= 0 && each >= 0 ? 0 : 1;
}
