// The byte patches on a large buffer: integer writes and reads at random
// offsets of a 1 MB file, and many small inserts, each patch run through
// the patch interpreter as a script runs it (parsed once, its offsets and
// values taken from variables).
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include "bench_support.h"
#include "base/var.h"
#include "install/tpaction.h"
#include "install/tppatch.h"
#include "tp/tp_entry.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

int main() {
  game g;
  std::optional<Tp_Lang> language;
  Tp_File tp_file;
  const tpaction::Context ac{language, g, tp_file};
  const tppatch::Context c = tpaction::patch_context(ac, "BENCH.ITM");
  std::mt19937 rng(11);

  const int pairs = 100000;
  const size_t size = 1 << 20;
  std::string buffer(size, '\0');
  const Tp_Patch_list rw = tp_entry::parse_tpp_file(parse_source::text("bench.tpp", "WRITE_LONG o v READ_LONG o x"));
  auto t0 = std::chrono::steady_clock::now();
  long long sum = 0;
  for (int i = 0; i < pairs; ++i) {
    var::set_int32("o", static_cast<std::int32_t>(rng() % (size - 3)));
    var::set_int32("v", i);
    tppatch::process_patches(c, buffer, rw);
    sum += var::get_int32("%x%");
  }
  const double rw_seconds = seconds_since(t0);
  std::printf("%d WRITE_LONG / READ_LONG pairs over a %zu-byte buffer: %.3f s (%.2f us a pair)\n", pairs, size,
              rw_seconds, rw_seconds * 1e6 / pairs);

  const int inserts = 10000;
  const Tp_Patch_list ins = tp_entry::parse_tpp_file(parse_source::text("bench.tpp", "INSERT_BYTES o 4"));
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < inserts; ++i) {
    var::set_int32("o", static_cast<std::int32_t>(rng() % (buffer.size() + 1)));
    tppatch::process_patches(c, buffer, ins);
  }
  const double insert_seconds = seconds_since(t0);
  std::printf("%d INSERT_BYTES of 4 bytes at random offsets into a %zu-byte buffer: %.3f s (%zu bytes after)\n",
              inserts, size, insert_seconds, buffer.size());

  const bool fast = rw_seconds < 0.5 && insert_seconds < 0.5;
  std::printf("%s\n", fast ? "both under 0.5 s" : "TOO SLOW");
  return (fast && sum == static_cast<long long>(pairs) * (pairs - 1) / 2) ? 0 : 1;
}
