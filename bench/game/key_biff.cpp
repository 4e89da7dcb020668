// The resource index and archives at the size of a large game: a KEY of
// 120,000 resources over 200 archives and about 200 MB of archived data,
// in plain and in block-compressed form. Reports in one run:
//   - loading the KEY plus one lookup of every resource;
//   - extracting every resource from the plain archives, next to a plain
//     sequential read of the same archive files;
//   - extracting every resource from the compressed archives, next to
//     inflating the same blocks with zlib directly.
//
//   build/bench_key_biff [folder [key]]   (default: a new folder under
//   /tmp, removed at the end, also when folder is "-"; "key" stops after
//   the KEY figures)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "game/biff.h"
#include "game/key.h"
#include "base/util.h"

namespace fs = std::filesystem;
using namespace kemlu;

using namespace kemlu::bench;

int main(int argc, char** argv) {
  const auto [root, remove_after] = work_folder(argc, argv, "kemlu-bench-key-biff-XXXXXX");
  // Opening archives logs one line each; keep the report readable.
  util_state.console = std::fopen("/dev/null", "w");

  // ---- Generate: archives, their compressed forms and the KEY.
  auto t0 = std::chrono::steady_clock::now();
  const Archive_set set = make_archive_set(root / "data", root / "packed");
  const key_index& index = set.index;
  const long long total_bytes = set.total_bytes;
  write_file((root / "chitin.key").string(), key::marshal_key(index));
  std::printf("generated %d resources over %d archives, %.1f MB, in %.1f s (folder %s)\n", resources, archives,
              total_bytes / 1e6, seconds_since(t0), root.c_str());

  // ---- KEY load and one lookup of every resource: the first run (as a
  // program's start-up sees it) and the best of five.
  const std::string key_bytes = read_file((root / "chitin.key").string());
  std::vector<std::pair<std::string, std::string>> queries;
  queries.reserve(index.resources.size());
  for (const auto& r : index.resources) queries.emplace_back(r.name, key::ext_of_key(r.type));
  key_index k;
  double best = 1e9;
  for (int run = 0; run < 5; ++run) {
    k = key_index{};
    t0 = std::chrono::steady_clock::now();
    k = key::load_key("chitin.key", key_bytes);
    const double load_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    long long found = 0;
    for (const auto& [name, ext] : queries) found += key::find_resource(k, name, ext).file_index >= 0;
    const double lookup_s = seconds_since(t0);
    best = std::min(best, load_s + lookup_s);
    if (run == 0)
      std::printf("KEY (%.1f MB), first run: load %.1f ms + %lld lookups %.1f ms = %.1f ms (target < 50 ms)\n",
                  key_bytes.size() / 1e6, load_s * 1e3, found, lookup_s * 1e3, (load_s + lookup_s) * 1e3);
  }
  std::printf("KEY load + lookups, best of 5: %.1f ms\n", best * 1e3);
  if (argc > 2 && std::string(argv[2]) == "key") {
    if (remove_after) fs::remove_all(root);
    return 0;
  }

  auto run_forms = [&](const char* folder, bool compressed) {
    // Warm the page cache, then a plain sequential read of every file.
    std::vector<std::string> paths;
    for (int a = 0; a < archives; ++a) paths.push_back((root / kemlu::sprintf("%s/ar%03d.bif", folder, a)).string());
    long long on_disk = 0;
    for (const auto& p : paths) on_disk += static_cast<long long>(read_file(p).size());

    double base_s;
    const char* base_what;
    if (!compressed) {
      t0 = std::chrono::steady_clock::now();
      long long n = 0;
      for (const auto& p : paths) n += static_cast<long long>(read_file(p).size());
      base_s = seconds_since(t0);
      base_what = "plain read of the archive files";
    } else {
      t0 = std::chrono::steady_clock::now();
      inflate_every_block(set);
      base_s = seconds_since(t0);
      base_what = "zlib inflating every block directly";
    }

    t0 = std::chrono::steady_clock::now();
    std::vector<biff::Archive> open;
    open.reserve(archives);
    for (const auto& p : paths) open.push_back(biff::load_biff(p));
    const double open_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    long long extracted = 0;
    for (const auto& r : k.resources)
      extracted += static_cast<long long>(biff::extract_file(open[r.archive], r.file_index, false).size());
    const double extract_s = seconds_since(t0);

    std::printf("%s archives (%.1f MB on disk, %.1f MB of resources):\n", compressed ? "compressed" : "plain",
                on_disk / 1e6, extracted / 1e6);
    std::printf("  %-40s %7.3f s  %7.1f MB/s\n", base_what, base_s, total_bytes / 1e6 / base_s);
    std::printf("  %-40s %7.3f s  %7.1f MB/s  (%.2f of the baseline; target >= %.1f)\n",
                "extraction of every resource", extract_s, extracted / 1e6 / extract_s,
                (extracted / extract_s) / (total_bytes / base_s), compressed ? 0.7 : 0.5);
    std::printf("  opening the %d archives: %.1f ms\n", archives, open_s * 1e3);
    {
      // For information: the same extraction in a random order, where
      // consecutive requests rarely share a block or a read-ahead.
      std::vector<size_t> order(k.resources.size());
      for (size_t i = 0; i < order.size(); ++i) order[i] = i;
      std::shuffle(order.begin(), order.end(), std::mt19937(3));
      t0 = std::chrono::steady_clock::now();
      for (size_t i : order) {
        const auto& r = k.resources[i];
        biff::extract_file(open[r.archive], r.file_index, false);
      }
      const double shuffled_s = seconds_since(t0);
      std::printf("  %-40s %7.3f s  %7.1f MB/s  (no target)\n", "extraction in a random order", shuffled_s,
                  extracted / 1e6 / shuffled_s);
    }
  };
  run_forms("data", false);
  run_forms("packed", true);

  if (remove_after) fs::remove_all(root);
  return 0;
}
