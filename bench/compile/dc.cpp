// Resolving game text at the size of a large game: a gendered string
// table of 100,000 entries with its text index, and 10,000 texts to
// resolve as a big mod's dialogue gives them: half already in the table,
// a quarter new strings, a quarter new strings written again. Then the
// same 10,000 through translation references, and once more without the
// cost of the timing clock.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compile/dc.h"
#include "game/load.h"
#include "base/stats.h"
#include "game/tlk.h"
#include "base/util.h"
#include "bench_support.h"

using namespace kemlu;

using namespace kemlu::bench;

int main() {
  const int entries = 100000, texts = 10000;
  util_state.console = std::fopen("/dev/null", "w");

  std::mt19937 rng(42);
  game g;
  g.dialog.reserve(entries);
  g.dialogf.emplace();
  g.dialogf->reserve(entries);
  for (int i = 0; i < entries; ++i) {
    tlk_entry e = entry_of(rng, i);
    tlk_entry f = e;
    if (i % 3 == 0) f.text += " (she)";
    g.dialog.push_back(std::move(e));
    g.dialogf->push_back(std::move(f));
  }
  load::create_dialog_search(g);
  dc::state.next_new_string_index = entries;

  std::vector<tlk_string> wanted;
  wanted.reserve(texts);
  for (int k = 0; k < texts; ++k) {
    if (k % 2 == 0) {
      const size_t i = rng() % entries;
      const tlk_entry& m = g.dialog[i];
      const tlk_entry& f = (*g.dialogf)[i];
      wanted.push_back(tlk_string::local_string(lse{m.text, m.sound, f.text, f.sound}));
    } else if (k % 4 == 1) {
      std::string t = "New " + text_of(rng, entries + k);
      wanted.push_back(tlk_string::local_string(lse{t, "", t, ""}));
    } else {
      wanted.push_back(wanted[static_cast<size_t>(k - 2)]);  // the new string of k - 2 again
    }
  }

  auto t0 = std::chrono::steady_clock::now();
  long long sum = 0;
  for (const tlk_string& ts : wanted) sum += dc::resolve_tlk_string(g, ts).number;
  const double resolve_ms = ms_since(t0);
  const size_t added = dc::state.new_string_queue.size();

  std::vector<std::pair<int, tlk_string>> translations;
  for (int k = 0; k < texts; ++k) translations.emplace_back(k, wanted[static_cast<size_t>(k)]);
  dc::add_trans_strings(translations);
  t0 = std::chrono::steady_clock::now();
  for (int k = 0; k < texts; ++k) sum += dc::resolve_tlk_string(g, tlk_string::trans_ref(k)).number;
  const double trans_ms = ms_since(t0);

  // The same resolutions once more from a fresh start, with the timing
  // clock stubbed out: what the two timed sections themselves cost.
  dc::state = dc::State();
  dc::state.next_new_string_index = entries;
  stats::state.clock = [] { return 0.0; };
  t0 = std::chrono::steady_clock::now();
  for (const tlk_string& ts : wanted) sum += dc::resolve_tlk_string(g, ts).number;
  const double untimed_ms = ms_since(t0);
  stats::state.clock = nullptr;

  std::printf("string table: %d entries (male and female), text index of %zu records\n", entries,
              g.dialog_search.size());
  std::printf("resolve %d texts (%zu new strings): %7.2f ms (target < 50, %.2f us each)\n", texts, added, resolve_ms,
              resolve_ms * 1000 / texts);
  std::printf("resolve %d @n references to them:  %7.2f ms\n", texts, trans_ms);
  std::printf("the same without the timing clock:    %7.2f ms\n", untimed_ms);
  std::printf("timed sections: find local string %.3f s, strings to add %.3f s\n",
              stats::state.timings["find local string"], stats::state.timings["strings to add"]);
  return sum >= 0 ? 0 : 1;
}
