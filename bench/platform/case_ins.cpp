// Name resolution in a big folder: 100,000 mixed-case names resolved and
// stat'ed in a folder of 20,000 files (an override folder of a heavily
// modded game). Counts the calls that reach the disk, to show that after
// the first listing each name costs only its own final stat.
//
//   build/bench_case_ins [files] [lookups]
#include <chrono>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_support.h"
#include "platform/case_ins.h"
#include "platform/disk.h"

namespace pf = kemlu::platform;
using kemlu::bench::seconds_since;

namespace {

/// The real disk, counting what the layer asks of it.
struct Counting_disk : pf::Real_disk {
  // These counters only grow. main copies them after the first lookup and subtracts later, so the
  // disk needs no reset between phases.
  long stats = 0, lists = 0, others = 0;
  pf::File_status stat(const std::string& p) override {
    ++stats;
    return Real_disk::stat(p);
  }
  int list(const std::string& p, std::vector<std::string>& n) override {
    ++lists;
    return Real_disk::list(p, n);
  }
  int open(const std::string& p, int f, unsigned m) override {
    ++others;
    return Real_disk::open(p, f, m);
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Both counts must be positive: the query loop takes a remainder by names.size(), and the first
  // timed call reads queries[0].
  int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  int lookups = argc > 2 ? std::atoi(argv[2]) : 100000;

  // The process id keeps two runs at the same time out of each other's folder, which the
  // remove_all at the end deletes whole.
  auto root = std::filesystem::temp_directory_path() / ("kemlu-bench-case-ins-" + std::to_string(::getpid()));
  auto dir = root / "Override";
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (int i = 0; i < files; ++i) {
    char buf[32];
    // The number alone tells the names apart, so no two files become equal when case is ignored: 0
    // gives Spwi0000.spl, 1 gives Spwi0001.ITM, 2 gives Spwi0002.Cre.
    std::snprintf(buf, sizeof buf, "Spwi%04d.%s", i, i % 3 == 0 ? "spl" : i % 3 == 1 ? "ITM" : "Cre");
    names.emplace_back(buf);
    std::ofstream(dir / buf).put('x');
  }

  // The fixed seed gives the same queries on every run, so timings can be compared.
  std::mt19937 rng(12345);
  std::vector<std::string> queries;
  queries.reserve(lookups);
  for (int i = 0; i < lookups; ++i) {
    std::string n = names[rng() % names.size()];
    for (auto& c : n)
      if (rng() & 1) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
    // Neither spelling matches the "Override" on disk, so the folder has to be resolved as well as
    // the file, with both kinds of separator.
    queries.push_back(root.string() + (i % 2 ? "\\OVERRIDE\\" : "/override/") + n);
  }

  Counting_disk disk;
  pf::use_disk(disk);

  auto t0 = std::chrono::steady_clock::now();
  pf::stat(queries[0]);
  double first = seconds_since(t0);
  long lists_after_first = disk.lists, stats_after_first = disk.stats;

  t0 = std::chrono::steady_clock::now();
  long found = 0;
  for (int i = 1; i < lookups; ++i) found += pf::stat(queries[i]).exists();
  double rest = seconds_since(t0);

  t0 = std::chrono::steady_clock::now();
  // The sum is printed at the end so that the compiler cannot drop the loop as unused work.
  size_t total_len = 0;
  for (int i = 0; i < lookups; ++i) total_len += pf::fix_name(queries[i]).size();
  double resolve_only = seconds_since(t0);

  std::printf("folder of %d files, %d mixed-case names\n", files, lookups);
  std::printf("first name (lists every folder on the path): %.3f ms, %ld listings, %ld stat\n", first * 1e3,
              lists_after_first, stats_after_first);
  std::printf("next %d names: %.3f s (%.2f us each), found %ld\n", lookups - 1, rest, rest * 1e6 / (lookups - 1),
              found + 1);
  // The counters are read after both loops, so a disk call made by fix_name would show up here
  // too.
  std::printf("  disk calls for them: %ld listings, %ld stats (%.3f per name), %ld others\n",
              disk.lists - lists_after_first, disk.stats - stats_after_first,
              double(disk.stats - stats_after_first) / (lookups - 1), disk.others);
  std::printf("resolution alone, no disk call: %.3f s (%.2f us each) [%zu]\n", resolve_only,
              resolve_only * 1e6 / lookups, total_len % 10);

  // disk is a local of main, so the real disk is put back before it goes out of scope.
  pf::use_disk(pf::real_disk());
  std::filesystem::remove_all(root);
  return found + 1 == lookups && disk.lists == lists_after_first ? 0 : 1;
}
