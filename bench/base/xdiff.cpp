// Diffing and patching large texts: two 50,000-line texts of which 1% of
// the lines differ, once with new lines and once with lines copied from
// elsewhere in the text (target: the diff under 100 ms), then the texts
// patched forward and back, and a worst case of texts made of two lines
// in shuffled order.
//
// Usage: bench_xdiff [runs]   (default 10; the best and the median run are shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/diff.h"
#include "base/util.h"
#include "base/xdiff.h"

namespace {

using clock_type = std::chrono::steady_clock;

template <class F>
std::vector<double> time_runs(int runs, F&& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock_type::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%-44s best %8.2f ms   median %8.2f ms\n", what, ms.front(), ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kemlu;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const int lines = 50000;

  std::mt19937 rng(12345);
  std::vector<std::string> a;
  a.reserve(lines);
  for (int i = 0; i < lines; ++i)
    a.push_back("  SetGlobal(\"Var" + std::to_string(rng() % 5000) + "\",\"GLOBAL\"," +
                std::to_string(i % 97) + ")\n");
  std::vector<std::string> b = a;
  std::vector<int> picks(lines);
  for (int i = 0; i < lines; ++i) picks[i] = i;
  std::shuffle(picks.begin(), picks.end(), rng);
  for (int k = 0; k < lines / 100; ++k) b[picks[k]] = "  Changed(" + std::to_string(k) + ")\n";

  std::string sa, sb;
  for (const auto& l : a) sa += l;
  for (const auto& l : b) sb += l;

  std::string d;
  const auto diff_ms = time_runs(runs, [&] { d = xdiff::xdiff_diff(sa, sb, 3); });
  report("xdiff_diff, 50,000 lines, 1% changed", diff_ms);
  report("get_patch, same texts", time_runs(runs, [&] { d = diff::get_patch(sa, sb, 3); }));
  // The same share of changes, but every new line is a copy of a line
  // found elsewhere in the text, so nothing can be ruled out beforehand.
  std::vector<std::string> c = a;
  for (int k = 0; k < lines / 100; ++k) c[picks[k]] = a[picks[lines - 1 - k]];
  std::string sc;
  for (const auto& l : c) sc += l;
  std::string dc;
  const auto copies_ms = time_runs(runs, [&] { dc = xdiff::xdiff_diff(sa, sc, 3); });
  report("xdiff_diff, 1% changed to existing lines", copies_ms);
  const bool copies_ok = xdiff::xdiff_patch(sa, dc).text == sc;

  std::string out;
  report("xdiff_patch forward", time_runs(runs, [&] { out = xdiff::xdiff_patch(sa, d).text; }));
  const bool fwd_ok = out == sb;
  report("xdiff_revpatch", time_runs(runs, [&] { out = xdiff::xdiff_revpatch(sb, d).text; }));
  const bool rev_ok = out == sa;

  // Reinstalling: every hunk is rejected, then tried in reverse on its own.
  int hunks = 0;
  for (size_t pos = 0; (pos = d.find("\n@@ -", pos)) != std::string::npos; ++pos) ++hunks;
  hunks += d.starts_with("@@ -");
  diff::patch_outcome again;
  std::FILE* saved = kemlu::util_state.console;
  kemlu::util_state.console = std::fopen("/dev/null", "w");
  report("do_patch, every change already there",
         time_runs(std::min(runs, 3), [&] { again = diff::do_patch(sb, d, false); }));
  std::fclose(kemlu::util_state.console);
  kemlu::util_state.console = saved;
  const bool again_ok = again.text == sb && again.failed == 0 && again.applied == hunks;

  std::string wa, wb;
  for (int i = 0; i < lines; ++i) wa += (rng() & 1) ? "a\n" : "b\n";
  for (int i = 0; i < lines; ++i) wb += (rng() & 1) ? "a\n" : "b\n";
  std::string wd;
  report("xdiff_diff, worst case (two lines shuffled)",
         time_runs(std::min(runs, 3), [&] { wd = xdiff::xdiff_diff(wa, wb, 3); }));
  const bool worst_ok = xdiff::xdiff_patch(wa, wd).text == wb && copies_ok && again_ok;

  std::printf("diff of %zu bytes; round trips %s; target under 100 ms: %s\n", d.size(),
              fwd_ok && rev_ok && worst_ok ? "ok" : "WRONG", std::max(diff_ms.front(), copies_ms.front()) < 100.0 ? "met" : "MISSED");
  return fwd_ok && rev_ok && worst_ok ? 0 : 1;
}
