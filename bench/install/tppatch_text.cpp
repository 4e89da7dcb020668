// The text patches on a large text: REPLACE_TEXTUALLY of a 20-byte
// pattern over a 10 MB text holding it 50,000 times, and
// COUNT_REGEXP_INSTANCES of it over the same text, each run through the
// patch interpreter as a script runs it (parsed once), side by side with
// the regexp unit's own replace-all and search-all of the same compiled
// pattern on the same text. Once with the default options (case folded,
// a regular expression) and once CASE_SENSITIVE. Each patch must stay
// within 2 times the unit's own work. Last, for the record, the time of a
// REPLACE_EVALUATE with a condition over the first megabyte.
//
// Usage: bench_tppatch_text [repetitions]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "base/regexp.h"
#include "base/var.h"
#include "install/tpaction.h"
#include "install/tppatch.h"
#include "tp/tp_entry.h"

using namespace kemlu;

namespace {

const std::string pattern = "Dialogue_Entry_00042";  // 20 bytes
const std::string replacement = "dialogue-entry-99999";
constexpr size_t text_size = 10 * 1024 * 1024;
constexpr int matches = 50000;

// Words that never make the pattern, with the pattern written at evenly
// spread places: exactly `matches` times.
std::string generate_text() {
  static const char* const words[] = {"the", "walked", "Dialogue", "Entry_", "running", "sword", "00042",
                                      "Imoen", "entry", "dialog", "ring2", "guards", "SW1H01", "keys"};
  const size_t gap = text_size / matches - pattern.size();
  std::mt19937 rng(12345);
  std::string t;
  t.reserve(text_size + 64);
  for (int m = 0; m < matches; ++m) {
    const size_t end = t.size() + gap;
    while (t.size() < end) {
      t += words[rng() % std::size(words)];
      t += rng() % 8 == 0 ? "\r\n" : " ";
    }
    t.resize(end);
    t.back() = ' ';
    t += pattern;
  }
  t.resize(std::max(t.size(), text_size), '.');
  return t;
}

// CPU time of this thread: time spent waiting for the processor on a
// busy machine is not counted.
double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The best time of each of two runs, taken in turns so that a busy
// machine slows both alike. Each run's preparation is not timed.
template <class Prepare, class F, class G>
std::pair<double, double> best_of_pair(int reps, Prepare&& prepare, F&& f, G&& g) {
  double bf = 1e9, bg = 1e9;
  for (int i = 0; i < reps; ++i) {
    prepare();
    double t0 = cpu_now();
    f();
    bf = std::min(bf, cpu_now() - t0);
    prepare();
    t0 = cpu_now();
    g();
    bg = std::min(bg, cpu_now() - t0);
  }
  return {bf, bg};
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::atoi(argv[1]) : 7;
  game g;
  std::optional<Tp_Lang> language;
  Tp_File tp_file;
  const tpaction::Context ac{language, g, tp_file};
  const tppatch::Context c = tpaction::patch_context(ac, "BENCH.BAF");

  const std::string text = generate_text();
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  std::printf("text: %.1f MB, a %zu-byte pattern written %d times; best of %d runs (thread CPU time)\n\n", mb,
              pattern.size(), matches, reps);
  std::printf("%-16s %-24s %10s %10s %7s\n", "options", "work", "patch", "unit", "ratio");

  bool within = true, agree = true;
  for (const bool sensitive : {false, true}) {
    const std::string option = sensitive ? "CASE_SENSITIVE " : "";
    const Tp_Patch_list replace = tp_entry::parse_tpp_file(
        parse_source::text("bench.tpp", "REPLACE_TEXTUALLY " + option + "~" + pattern + "~ ~" + replacement + "~"));
    const Tp_Patch_list count = tp_entry::parse_tpp_file(
        parse_source::text("bench.tpp", "COUNT_REGEXP_INSTANCES " + option + "~" + pattern + "~ n"));
    const regexp::Regexp re = regexp::compile(pattern, !sensitive);

    std::string buffer;
    const auto [patch_r, unit_r] = best_of_pair(
        reps, [&] { buffer = text; }, [&] { tppatch::process_patches(c, buffer, replace); },
        [&] { buffer = regexp::replace_all(re, replacement, text); });
    buffer = text;
    tppatch::process_patches(c, buffer, replace);
    agree = agree && buffer == regexp::replace_all(re, replacement, text) && buffer.size() == text.size() &&
            buffer != text;

    size_t unit_n = 0;
    std::string untouched = text;
    const auto [patch_s, unit_s] = best_of_pair(
        reps, [] {}, [&] { tppatch::process_patches(c, untouched, count); },
        [&] {
          unit_n = 0;
          size_t pos = 0;
          while (pos <= text.size()) {
            const std::optional<regexp::Match> m = regexp::find_forward(re, text, pos);
            if (!m) break;
            ++unit_n;
            pos = m->end() > m->start() ? m->end() : m->end() + 1;
          }
        });
    const long long patch_n = var::get_int32("%n%");
    agree = agree && patch_n == matches && unit_n == static_cast<size_t>(matches);

    const char* name = sensitive ? "CASE_SENSITIVE" : "default";
    const double ratio_r = patch_r / unit_r, ratio_s = patch_s / unit_s;
    std::printf("%-16s %-24s %8.1f ms %7.1f ms %6.2fx\n", name, "REPLACE_TEXTUALLY", patch_r * 1e3, unit_r * 1e3,
                ratio_r);
    std::printf("%-16s %-24s %8.1f ms %7.1f ms %6.2fx\n", name, "COUNT_REGEXP_INSTANCES", patch_s * 1e3,
                unit_s * 1e3, ratio_s);
    within = within && ratio_r < 2.0 && ratio_s < 2.0;
  }

  // For the record (no bound): REPLACE_EVALUATE with a condition in its
  // patch list over the first megabyte, whose replacements change the
  // length, so that each one moves the rest of the text.
  const Tp_Patch_list evaluate = tp_entry::parse_tpp_file(parse_source::text(
      "bench.tpp", "REPLACE_EVALUATE ~Dialogue_Entry_\\([0-9]+\\)~ BEGIN PATCH_IF MATCH1 > 5 BEGIN "
                   "SET x = MATCH1 + 1 END END ~entry_%x%~"));
  std::string part = text.substr(0, 1024 * 1024);
  int in_part = 0;
  for (size_t at = part.find(pattern); at != std::string::npos; at = part.find(pattern, at + 1)) ++in_part;
  const double t0 = cpu_now();
  tppatch::process_patches(c, part, evaluate);
  std::printf("\nREPLACE_EVALUATE with PATCH_IF, %d matches in 1 MB: %.1f ms\n", in_part, (cpu_now() - t0) * 1e3);
  agree = agree && part.find("entry_43") != std::string::npos && part.find(pattern) == std::string::npos;

  std::printf("\nresults %s; every patch %s 2 times the unit's own work\n", agree ? "agree" : "DIFFER",
              within ? "within" : "NOT within");
  return within && agree ? 0 : 1;
}
