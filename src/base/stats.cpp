// The timing profiler.
#include "base/stats.h"

#include <algorithm>
#include <sys/resource.h>
#include <time.h>

#include "base/format.h"

namespace kemlu::stats {

// Keeps a stack of open sections above a root frame and charges each closed section's own seconds
// to its label. Each begin_section needs a matching end_section, and both take their time from
// now(). The table is built from the summed timings, so a section still open is missing from it.
State state;

double now() {
  if (state.clock) return state.clock();
  timespec tick{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &tick);
  const long long t = static_cast<long long>(tick.tv_sec) * 1000000000LL + tick.tv_nsec;
  // cpu_tick starts at -1, which no monotonic reading equals, so the first call does read the CPU
  // time.
  if (t != state.cpu_tick) {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    state.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) / 1e6;
    state.cpu_tick = t;
  }
  return state.cpu_seconds;
}

void begin_section() { state.frames.push_back(stats_frame{now(), 0.0}); }

void end_section(std::string_view label) {
  double t1 = now();
  if (state.frames.size() < 2) return;  // unbalanced: nothing to charge
  stats_frame f = state.frames.back();
  state.frames.pop_back();
  stats_frame& parent = state.frames.back();
  // Begun at 10.0, ended at 15.0 with 2.0 nested, a section owns 3.0; its parent's nested time
  // grows by the whole 5.0.
  double own = t1 - (f.start + f.nested);
  parent.nested += f.nested + own;
  update_record(label, own);
}

void update_record(std::string_view label, double seconds) {
  auto it = state.timings.find(label);
  if (it == state.timings.end()) state.timings.emplace(std::string(label), seconds);
  else it->second += seconds;
}

std::string table_text(std::string_view header) {
  std::vector<std::pair<std::string, double>> rows(state.timings.begin(), state.timings.end());
  // Equal times stay in the map's label order.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  double total = 0;
  std::string out(header);
  for (const auto& [label, secs] : rows) {
    total += secs;
    out += sprintf("%-30s %7.3f\n", label, secs);
  }
  out += sprintf("%-30s %7.3f\n", "TOTAL", total);
  return out;
}

void print(std::FILE* out, std::string_view header) {
  std::string s = table_text(header);
  std::fwrite(s.data(), 1, s.size(), out);
  std::fflush(out);
}

void reset() {
  state.frames.assign(1, stats_frame{});
  state.timings.clear();
}

}  // namespace kemlu::stats
