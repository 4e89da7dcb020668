// The string table at the size of a large game: a generated dialog.tlk of
// 100,000 entries (about 10 MB) is loaded, 10,000 of its texts are found
// again through the text index, 10,000 new strings are appended and the
// table is saved the way dialog.tlk is saved at the end of a run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "game/load.h"
#include "game/tlk.h"
#include "base/util.h"
#include "bench_support.h"

using namespace kemlu;

using namespace kemlu::bench;

int main() {
  const int entries = 100000, lookups = 10000, added = 10000;
  const auto dir = std::filesystem::temp_directory_path() / ("kemlu-bench-tlk-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "dialog.tlk").string();

  std::mt19937 rng(42);
  tlk_table table;
  table.reserve(entries);
  for (int i = 0; i < entries; ++i) {
    table.push_back(entry_of(rng, i));
  }
  write_file(path, tlk::marshal_tlk(table));
  // The program's own log lines would go to standard output: keep them out
  // of the figures.
  util_state.console = std::fopen("/dev/null", "w");

  auto t0 = std::chrono::steady_clock::now();
  const std::string raw = load_file(path);
  const double read_ms = ms_since(t0);

  t0 = std::chrono::steady_clock::now();
  game g;
  g.dialog = tlk::load_tlk(path);
  const double load_ms = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  load::create_dialog_search(g);
  const double index_ms = ms_since(t0);

  std::vector<lse> wanted;
  for (int k = 0; k < lookups; ++k) {
    const tlk_entry& e = g.dialog[static_cast<size_t>(rng() % entries)];
    wanted.push_back(lse{e.text, e.sound, e.text, e.sound});
  }
  t0 = std::chrono::steady_clock::now();
  long long sum = 0;
  for (const lse& l : wanted) sum += tlk::find_string_fast(l, g.dialog, nullptr, g.dialog_search);
  const double find_ms = ms_since(t0);

  std::vector<lse> queue;
  for (int k = 0; k < added; ++k) {
    std::string t = "New " + text_of(rng, entries + k);
    queue.push_back(lse{t, "", t, ""});
  }
  t0 = std::chrono::steady_clock::now();
  load::append_strings(g, queue);
  const double append_ms = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  tlk::save_tlk_file(path, g.dialog);
  const double save_ms = ms_since(t0);

  std::printf("dialog.tlk: %d entries, %zu bytes\n", entries, raw.size());
  std::printf("reading the file's bytes alone:     %7.2f ms\n", read_ms);
  std::printf("load_tlk:                           %7.2f ms (target < 50)\n", load_ms);
  std::printf("text index over the table:          %7.2f ms (load + index %.2f ms)\n", index_ms, load_ms + index_ms);
  std::printf("%d find_string_fast lookups:     %7.2f ms (target < 10, %.2f us each)\n", lookups, find_ms,
              find_ms * 1000 / lookups);
  std::printf("append %d strings (index rebuilt): %7.2f ms\n", added, append_ms);
  std::printf("save (backup, write aside, sync, rename): %7.2f ms\n", save_ms);
  std::printf("append + save:                      %7.2f ms (target < 100)\n", append_ms + save_ms);
  std::filesystem::remove_all(dir);
  return sum >= 0 ? 0 : 1;
}
