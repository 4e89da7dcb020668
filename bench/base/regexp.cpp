// Throughput of the regular expressions on a generated 10 MB text: every
// match found (search-all) and every match replaced (replace-all), for a
// literal, a class-heavy and a back-tracking pattern, each next to the
// same work done by PCRE2 directly in the same run (its JIT entry, the
// fastest way to call it). The overhead of the translation layer on
// search-all is printed and checked against 20%.
//
// Usage: bench_regexp [megabytes] [repetitions]
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/regexp.h"

namespace {

// The generator starts from a fixed seed, so a given size yields the same text on each run. The
// word list feeds the patterns: "needle" for the literal, words such as "item9" and "ring2" for
// the class-heavy one, and endings in ed, ing and s for the back-tracking one.
std::string generate_text(size_t size) {
  static const char* const words[] = {
      "the",    "walked", "asked",  "running", "dragon", "sword",  "needle", "spells", "x_42",  "ranger",
      "potion", "cast",   "ending", "gold",    "Minsc",  "Boo",    "item9",  "NPCs",   "door",  "opened",
      "SW1H01", "fighting", "rests", "Imoen",  "ring2",  "plate",  "guards", "shouting", "keys", "area0020"};
  const size_t nwords = sizeof words / sizeof words[0];
  std::string t;
  // The loop can overshoot by at most 10 bytes (an 8-letter word and ".\r\n" added at size - 1),
  // so the spare 64 avoid a reallocation.
  t.reserve(size + 64);
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The multiplication wraps modulo 2^32, and the low bits of such a generator repeat quickly,
    // so the draw takes 15 higher bits.
    return (seed >> 16) & 0x7fff;
  };
  while (t.size() < size) {
    t += words[next() % nwords];
    unsigned r = next() % 16;
    t += r == 0 ? ", " : r == 1 ? ".\r\n" : r == 2 ? "\t" : " ";
  }
  t.resize(size);
  return t;
}

// CPU time of this thread: time spent waiting for the processor on a
// busy machine is not counted.
double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

template <class F>
double seconds(F&& f) {
  double t0 = cpu_now();
  f();
  return cpu_now() - t0;
}

// The best time of each of two runs, taken in turns so that a busy
// machine slows both alike.
template <class F, class G>
std::pair<double, double> best_of_pair(int reps, F&& f, G&& g) {
  // Starting values that any real run beats. With reps at zero or below neither callable runs and
  // both stay at 1e9.
  double bf = 1e9, bg = 1e9;
  for (int i = 0; i < reps; ++i) {
    bf = std::min(bf, seconds(f));
    bg = std::min(bg, seconds(g));
  }
  return {bf, bg};
}

// Owns the compiled pattern and one match data block, both freed in the destructor, so an object
// must not be copied. The const methods still write into md, so two threads must not share one
// object.
struct Direct {
  pcre2_code* code = nullptr;
  pcre2_match_data* md = nullptr;
  bool jit = false;
  explicit Direct(const char* pattern) {
    int err = 0;
    PCRE2_SIZE off = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &err, &off, nullptr);
    if (!code) {
      std::fprintf(stderr, "direct pattern %s does not compile\n", pattern);
      std::exit(2);
    }
    // When JIT compilation fails, the flag stays false and search_all goes through pcre2_match
    // instead.
    jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    md = pcre2_match_data_create_from_pattern(code, nullptr);
  }
  ~Direct() {
    pcre2_match_data_free(md);
    pcre2_code_free(code);
  }
  size_t search_all(const std::string& t) const {
    size_t n = 0, pos = 0;
    auto s = reinterpret_cast<PCRE2_SPTR>(t.data());
    // The end position itself is still tried, because a pattern may match the empty string there.
    while (pos <= t.size()) {
      int rc = jit ? pcre2_jit_match(code, s, t.size(), pos, 0, md, nullptr)
                   : pcre2_match(code, s, t.size(), pos, 0, md, nullptr);
      // No match is a negative code, and so is an error; either ends the loop with the count so
      // far.
      if (rc < 0) break;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      ++n;
      // A match at 10 to 16 continues at 16. An empty match at 10 continues at 11, or the same one
      // would be found forever.
      pos = ov[1] > ov[0] ? ov[1] : ov[1] + 1;
    }
    return n;
  }
  size_t replace_all(const std::string& t, const char* templ, std::string& out) const {
    // On the way in len is the room in out, on the way back the length written. The string out
    // keeps its size, so only the returned length tells where the result ends.
    PCRE2_SIZE len = out.size();
    int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(t.data()), t.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL, md, nullptr, reinterpret_cast<PCRE2_SPTR>(templ),
                              PCRE2_ZERO_TERMINATED, reinterpret_cast<PCRE2_UCHAR*>(out.data()), &len);
    if (rc < 0) {
      std::fprintf(stderr, "pcre2_substitute failed (%d)\n", rc);
      std::exit(2);
    }
    return len;
  }
};

// One pattern in both syntaxes: ours escapes its groups and bars with backslashes, direct does
// not. Folding is a flag for ours but a (?i) prefix for direct. Both must describe the same
// matches, or the counts differ.
struct Row {
  const char* name;
  const char* ours;
  bool fold;
  const char* direct;
};

}  // namespace

int main(int argc, char** argv) {
  namespace rx = kemlu::regexp;
  size_t mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  int reps = argc > 2 ? std::atoi(argv[2]) : 15;
  std::string text = generate_text(mb * 1024 * 1024);
  double size_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);

  const Row rows[] = {
      {"literal", "needle", false, "needle"},
      {"class-heavy", "[A-Za-z_][A-Za-z0-9_]*[0-9]", false, "[A-Za-z_][A-Za-z0-9_]*[0-9]"},
      {"back-tracking", "\\([a-z]*\\)\\(ed\\|ing\\|s\\)[ ,.]", false, "([a-z]*)(ed|ing|s)[ ,.]"},
      {"literal, folded", "NEEDLE", true, "(?i)NEEDLE"},
      {"back-tracking, folded", "\\([a-z]*\\)\\(ED\\|ING\\|S\\)[ ,.]", true, "(?i)([a-z]*)(ED|ING|S)[ ,.]"},
  };

  std::printf("text: %.1f MB, best of %d runs (thread CPU time), throughput in MB/s\n\n", size_mb, reps);
  std::printf("%-22s %9s | %10s %10s %9s | %10s %10s\n", "pattern", "matches", "search", "direct", "overhead",
              "replace", "direct");
  bool within = true;
  // Each replacement adds two bytes, and the shortest possible match here is two characters, so
  // the text can at most double. Three times the size therefore leaves room to spare.
  std::string direct_out(text.size() * 3, '\0');
  for (const auto& r : rows) {
    auto re = rx::compile(r.ours, r.fold);
    Direct d(r.direct);

    size_t ours_n = 0, direct_n = 0;
    auto [ours_s, direct_s] = best_of_pair(
        reps,
        [&] {
          // The callable runs once per repetition, so the count starts again each time; otherwise
          // 15 runs would report 15 times the matches.
          ours_n = 0;
          size_t pos = 0;
          while (pos <= text.size()) {
            auto m = rx::find_forward(re, text, pos);
            if (!m) break;
            ++ours_n;
            pos = m->end() > m->start() ? m->end() : m->end() + 1;
          }
        },
        [&] { direct_n = d.search_all(text); });

    size_t ours_len = 0, direct_len = 0;
    // Both templates put the whole match between angle brackets, so "needle" becomes "<needle>"
    // and the two result lengths can be compared.
    auto [ours_r, direct_r] = best_of_pair(
        reps, [&] { ours_len = rx::replace_all(re, "<\\0>", text).size(); },
        [&] { direct_len = d.replace_all(text, "<$0>", direct_out); });

    double overhead = (ours_s / direct_s - 1.0) * 100.0;
    // For example 1.2 s against 1.0 s is 20% and already fails. Folded rows are printed but do not
    // affect the verdict.
    if (r.fold == false && overhead >= 20.0) within = false;
    std::printf("%-22s %9zu | %10.1f %10.1f %8.1f%% | %10.1f %10.1f\n", r.name, ours_n, size_mb / ours_s,
                size_mb / direct_s, overhead, size_mb / ours_r, size_mb / direct_r);
    if (ours_n != direct_n || ours_len != direct_len)
      std::printf("  MISMATCH: %zu/%zu matches, %zu/%zu replaced bytes\n", ours_n, direct_n, ours_len, direct_len);
  }
  std::printf("\nsearch-all overhead of the three main patterns %s 20%%\n", within ? "below" : "NOT below");
  return within ? 0 : 1;
}
