// COPY_EXISTING_REGEXP ~.*\.itm~ ~override~ with one WRITE_LONG each and
// BUT_ONLY, over a synthetic game of 20,000 archived items (and 4,000
// other resources the pattern must pass over) in 20 archives, with a
// component's backup records open, as an installation runs it. Measured
// side by side with extracting the same files:
//   - "kemlu --biff-get .*\.itm" run as the command (process start and
//     game load included), into a folder of its own;
//   - the same extraction in this process (biff_tools::extract) on the
//     game loaded here.
// The target: the COPY within 3 times the extraction. Also shown: the
// same COPY again as a second component, where every item is already in
// override with the value written, so BUT_ONLY writes nothing.
//
//   build/bench_tpaction_copy [folder [kemlu]]   (default: a new folder
//   under /tmp, removed at the end, also when folder is "-"; kemlu
//   defaults to the program beside this one)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "base/stats.h"
#include "base/util.h"
#include "driver/biff_tools.h"
#include "game/key.h"
#include "game/load.h"
#include "game/tlk.h"
#include "install/tpaction.h"
#include "platform/case_ins.h"
#include "tp/tp_entry.h"

namespace fs = std::filesystem;
using namespace kemlu;
using namespace kemlu::bench;

namespace {

constexpr int item_count = 20000;
constexpr int other_count = 4000;
constexpr int archive_count = 20;
constexpr int itm_type = 0x3ED, spl_type = 0x3EE;
static_assert(other_count * 6 == item_count + other_count, "one resource in six is a spell");

// Writes the archives into game/data and returns the index over them:
// archive a holds every archive_count-th resource, items and spells
// interleaved, so that the pattern passes over spells all along the KEY.
key_index make_game(const fs::path& game) {
  using detail::put32;
  fs::create_directories(game / "data");
  fs::create_directories(game / "override");
  std::mt19937 rng(11);
  key_index index;
  const int total = item_count + other_count;
  for (int a = 0; a < archive_count; ++a) {
    std::vector<std::pair<std::string, int>> members;  // (name, type)
    for (int r = a; r < total; r += archive_count) {
      const bool item = r % 6 != 5;  // one in six a spell
      members.emplace_back(kemlu::sprintf(item ? "I%06d" : "S%06d", r), item ? itm_type : spl_type);
    }
    std::string b(20 + 16 * members.size(), '\0');
    b.replace(0, 8, "BIFFV1  ");
    put32(b, 8, members.size());
    put32(b, 12, 0);
    put32(b, 16, 20);
    for (size_t i = 0; i < members.size(); ++i) {
      const size_t size = 114 + rng() % 1900;  // an item header and some abilities and effects
      const size_t at = 20 + 16 * i;
      put32(b, at, i);
      put32(b, at + 4, b.size());
      put32(b, at + 8, size);
      b[at + 12] = static_cast<char>(members[i].second & 0xFF);
      b[at + 13] = static_cast<char>(members[i].second >> 8);
      const size_t start = b.size();
      detail::fill(b, size, rng);
      b.replace(start, 8, members[i].second == itm_type ? "ITM V1  " : "SPL V1  ");
      put32(b, start + 0x20, 0);  // the value the patch changes
      index.resources.push_back({members[i].first, members[i].second, static_cast<int>(i), 0, a});
    }
    write_file((game / kemlu::sprintf("data/ar%02d.bif", a)).string(), b);
    index.biffs.push_back({static_cast<long long>(b.size()), kemlu::sprintf("data\\AR%02d.BIF", a), 1});
  }
  index.table = key::table_of_resources(index.resources);
  write_file((game / "chitin.key").string(), key::marshal_key(index));
  tlk::save_tlk_file((game / "dialog.tlk").string(), tlk_table{});
  return index;
}

// The files and bytes below a folder.
std::pair<long long, long long> count_files(const fs::path& dir) {
  long long files = 0, bytes = 0;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) {
      ++files;
      bytes += static_cast<long long>(e.file_size());
    }
  return {files, bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const auto [root, remove_after] = work_folder(argc, argv, "kemlu-bench-copy-XXXXXX");
  const std::string program =
      argc > 2 ? std::string(argv[2]) : (fs::read_symlink("/proc/self/exe").parent_path() / "kemlu").string();
  const fs::path game = root / "game", out = root / "extracted", empty = root / "empty";
  util_state.console = std::fopen("/dev/null", "w");

  auto t0 = std::chrono::steady_clock::now();
  make_game(game);
  fs::create_directories(empty);
  fs::create_directories(out);
  std::printf("generated %d items and %d spells over %d archives in %.1f s (folder %s)\n", item_count, other_count,
              archive_count, seconds_since(t0), root.c_str());
  for (const auto& e : fs::directory_iterator(game / "data")) read_file(e.path().string());  // warm the page cache

  // ---- The command: kemlu --biff-get .*\.itm
  const std::string log = (root / "run.log").string();
  const double command_s = run_command(
      program, {"--no-exit-pause", "--game", game.string(), "--out", out.string(), "--biff-get", ".*\\.itm"},
      empty.string(), log);
  const auto [command_files, command_bytes] = count_files(out);
  fs::remove_all(out);
  fs::create_directories(out);

  // ---- The game, loaded here as the program loads it; the current folder
  // is the game folder, as for an installation.
  fs::current_path(game);
  platform::forget_listings();
  t0 = std::chrono::steady_clock::now();
  load::state.game_paths = {"."};
  load::state.current_game = load::load_game();
  const double load_s = seconds_since(t0);
  kemlu::game& g = load::the_game();

  // ---- The same extraction in this process.
  ::sync();
  t0 = std::chrono::steady_clock::now();
  biff_tools::extract(g, {".*\\.itm"}, out.string());
  const double extract_s = seconds_since(t0);
  const auto [extract_files, extract_bytes] = count_files(out);

  // ---- COPY_EXISTING_REGEXP, as component 0 and then as component 1.
  const Tp_Action_list actions = tp_entry::parse_tpa_file(parse_source::text(
      "bench.tpa", "COPY_EXISTING_REGEXP ~.*\\.itm~ ~override~\n  WRITE_LONG 0x20 1\n  BUT_ONLY\n"));
  std::optional<Tp_Lang> language;
  const Tp_File tp_file;
  const tpaction::Context context{language, g, tp_file};
  auto copy_as = [&](int component) {
    set_backup_dir((root / "backup").string(), component);
    ::sync();
    const auto t = std::chrono::steady_clock::now();
    tpaction::process_actions(context, actions);
    const double s = seconds_since(t);
    close_backup_records();
    return s;
  };
  const double copy_s = copy_as(0);
  const auto [copied_files, copied_bytes] = count_files(game / "override");
  // Spot checks: every 997th item byte for byte, against its archived bytes
  // with the value written.
  long long checked = 0, wrong = 0;
  for (size_t i = 0; i < g.key.resources.size(); i += 997) {
    const resource_entry& r = g.key.resources[i];
    if (r.type != itm_type) continue;
    std::string want = load::load_resource("bench", g, false, r.name, "ITM").bytes;
    detail::put32(want, 0x20, 1);
    wrong += read_file((game / "override" / (r.name + ".ITM")).string()) != want;
    ++checked;
  }
  long long recorded = 0;
  for (char ch : read_file((root / "backup/0/UNINSTALL.0").string())) recorded += ch == '\n';
  const double again_s = copy_as(1);
  const long long recorded_again = static_cast<long long>(read_file((root / "backup/1/UNINSTALL.1").string()).size());

  std::printf("\n%-58s %8s %10s\n", "", "seconds", "files");
  std::printf("%-58s %8.3f %10lld  (%.1f MB)\n", "kemlu --biff-get .*\\.itm (the command)", command_s, command_files,
              command_bytes / 1e6);
  std::printf("%-58s %8.3f\n", "  loading the game in this process", load_s);
  std::printf("%-58s %8.3f %10lld  (%.1f MB)\n", "  the same extraction in this process", extract_s, extract_files,
              extract_bytes / 1e6);
  std::printf("%-58s %8.3f %10lld  (%lld recorded, %lld of %lld checked wrong)\n",
              "COPY_EXISTING_REGEXP ~.*\\.itm~, WRITE_LONG, BUT_ONLY", copy_s, copied_files, recorded, wrong, checked);
  std::printf("%-58s %8.3f %10s  (%lld bytes recorded)\n", "  the same again (every file unchanged, nothing written)",
              again_s, "-", recorded_again);
  std::printf("\nCOPY against the command:                     %.2f times (target: at most 3)\n", copy_s / command_s);
  std::printf("COPY and the game load against the command:   %.2f times\n", (copy_s + load_s) / command_s);
  std::printf("COPY against the extraction in this process:  %.2f times\n", copy_s / extract_s);

  std::FILE* timings = std::fopen((root / "timings.txt").string().c_str(), "w");
  if (timings) {
    stats::print(timings, "timed sections of this process (processor seconds)\n");
    std::fclose(timings);
    std::printf("\n%s", read_file((root / "timings.txt").string()).c_str());
  }

  fs::current_path(root);
  if (remove_after) fs::remove_all(root);
  return copied_files == item_count && recorded == item_count && wrong == 0 ? 0 : 1;
}
