// Nested timing sections and the timing table that closes the debug log.
// A section's own time excludes the sections nested in it, so nothing is
// counted twice; a section that fails is still charged.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kemlu::stats {

/// One open section: when it began and how much nested time it holds.
struct stats_frame {
  double start = 0.0;
  double nested = 0.0;
};

struct State {
  std::vector<stats_frame> frames{stats_frame{}};  ///< root frame first, never popped
  std::map<std::string, double, std::less<>> timings;  ///< label -> exclusive seconds
  std::function<double()> clock;  ///< process user CPU seconds; tests inject one
  /// The last reading of the CPU time and the coarse wall-clock tick it
  /// was taken in (see now()).
  double cpu_seconds = 0.0;
  long long cpu_tick = -1;
};
extern State state;

/// The process's user CPU seconds. The reading is a system call that
/// costs as much as a small section itself, so it is taken again only
/// once the coarse wall clock (a few milliseconds of resolution, read
/// without a system call) has moved on: a section much shorter than that
/// tick is charged in aggregate, the time since the last reading going
/// to the section open when the tick passes.
double now();
void begin_section();
void end_section(std::string_view label);

/// Runs f() as the timed section label and returns its result.
template <class F>
decltype(auto) time(std::string_view label, F&& f) {
  begin_section();
  struct Guard {
    std::string_view label;
    ~Guard() { end_section(label); }
  } guard{label};
  return std::forward<F>(f)();
}

/// Adds seconds to a label's entry.
void update_record(std::string_view label, double seconds);

/// Writes the header, one "%-30s %7.3f\n" line per label in ascending
/// order of seconds, then the TOTAL line.
void print(std::FILE* out, std::string_view header);
std::string table_text(std::string_view header);

/// Forgets every timing (tests).
void reset();

}  // namespace kemlu::stats
