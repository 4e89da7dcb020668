// The value-expression evaluator on the kind of condition a large mod
// tests thousands of times: a byte of the patched file plus a variable,
// masked and compared, or a file in the override folder,
//
//   (BYTE_AT 0x10 + %x%) BAND 0xFF = 3 OR FILE_EXISTS ~override/a.itm~
//
// evaluated 1,000,000 times through eval_pe (each evaluation its own
// timed section) with the variables and the file-name layer's cache warm.
// Twice: with the comparison false, so that FILE_EXISTS is asked every
// time, and true, so that OR stops before it. Among a few thousand other
// variables, as in a real run.
//
//   bench_tppe [folder]   (a fresh temporary folder by default)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "base/parsing.h"
#include "base/stats.h"
#include "base/var.h"
#include "install/tppe.h"
#include "tp/tp_grammar.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

int main(int argc, char** argv) {
  const bench::Work_folder work = bench::work_folder(argc, argv, "kemlu-bench-tppe-XXXXXX");
  std::filesystem::create_directories(work.root / "override");
  bench::write_file((work.root / "override" / "a.itm").string(), "ITM V1  ");
  std::filesystem::current_path(work.root);

  const Tp_Action_list actions = parsing::parse_file(
      true,
      parse_source::text("bench.tpa", "OUTER_SET v = (BYTE_AT 0x10 + %x%) BAND 0xFF = 3 OR FILE_EXISTS ~override/a.itm~"),
      "Parsing TPA files", tp_grammar::tpa_file);
  const Patch_Exp& e = *actions.at(0)->as<Tp_Action::OUTER_SET>().value;

  game g;
  std::string buffer(64, '\0');
  buffer[0x10] = 1;
  for (int i = 0; i < 5000; ++i) var::set_int32("var" + std::to_string(i), i);

  const int n = 1000000;
  double seconds[2];
  long long total = 0;
  for (int round = 0; round < 2; ++round) {
    var::set_int32("x", round == 0 ? 5 : 2);  // (1 + 5) & 0xFF is not 3; (1 + 2) is
    total += tppe::eval_pe(buffer, g, e);     // warm
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) total += tppe::eval_pe(buffer, g, e);
    seconds[round] = seconds_since(t0);
  }
  std::printf("%d evaluations, FILE_EXISTS asked: %.3f s (%.0f ns each)\n", n, seconds[0], seconds[0] * 1e9 / n);
  std::printf("%d evaluations, OR stops first:    %.3f s (%.0f ns each)\n", n, seconds[1], seconds[1] * 1e9 / n);
  std::printf("eval_pe in the timing table: %.3f s\n", stats::state.timings["eval_pe"]);

  std::filesystem::current_path(work.root.parent_path());
  if (work.remove_after) std::filesystem::remove_all(work.root);
  return total == 2LL * (n + 1) ? 0 : 1;
}
