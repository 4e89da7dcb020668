// Uninstalling a component that overwrote 10,000 files, against the time
// the program takes to copy those files: the component is installed the
// way the copy family installs (the backing-up opener copies each file
// into the backup folder and records it, then the file is overwritten),
// then taken off with uninstall_tp2_component and every file checked.
// Three rounds; the best of each side counts. The debug log is open, as
// in an installation, so that the per-file lines go there. Also shown:
// the same copies made over existing files, and what deleting the
// component's files alone costs on the file system in use (where deleting
// is dear, for instance with online discard, that cost dominates).
//
// Usage: bench_tpuninstall [FOLDER [FILES]]   (a temporary folder and
// 10,000 files by default)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/case_ins.h"
#include "base/util.h"
#include "install/tpuninstall.h"

using namespace kemlu;
using kemlu::bench::seconds_since;

namespace {

std::string name_of(int i) { return kemlu::sprintf("override/R%05d.ITM", i); }

}  // namespace

int main(int argc, char** argv) {
  const int files = argc >= 3 ? std::atoi(argv[2]) : 10000;
  const bench::Work_folder work = bench::work_folder(argc, argv, "kemlu-bench-uninstall-XXXXXX");
  std::filesystem::current_path(work.root);
  platform::forget_listings();
  std::filesystem::create_directories("override");
  init_log("bench", "bench.debug");

  std::mt19937 rng(5);
  std::vector<std::string> original(files);
  long long bytes = 0;
  for (int i = 0; i < files; ++i) {
    std::string& b = original[static_cast<size_t>(i)];
    b.resize(200 + rng() % 8000);
    for (char& c : b) c = static_cast<char>(rng());
    bytes += static_cast<long long>(b.size());
    bench::write_file(name_of(i), b);
  }
  platform::forget_listings();

  Tp_File tp;
  tp.tp_filename = "mymod.tp2";
  tp.backup_dir = "mymod/backup";
  tp.module_list.emplace_back();
  game g;

  // What deleting files written the way the component writes them costs
  // on this file system by itself (every removal must delete them): the
  // floor under any way of uninstalling.
  std::filesystem::create_directories("floor");
  for (int i = 0; i < files; ++i) {
    const std::string f = kemlu::sprintf("floor/R%05d.ITM", i);
    bench::write_file(f, original[static_cast<size_t>(i)]);
    bench::write_file(f, "written by the component");
  }
  ::sync();
  platform::forget_listings();
  auto t_floor = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) platform::unlink(kemlu::sprintf("floor/R%05d.ITM", i));
  const double floor = seconds_since(t_floor);
  std::filesystem::remove_all("floor");
  platform::forget_listings();

  double best_copy = 1e9, best_copy_over = 1e9, best_uninstall = 1e9;
  bool intact = true;
  for (int round = 0; round < 3; ++round) {
    // The reference: the program copying every file once.
    std::filesystem::create_directories("copied");
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) copy_large_file(name_of(i), kemlu::sprintf("copied/R%05d.ITM", i));
    best_copy = std::min(best_copy, seconds_since(t0));
    // And over those copies again: what copying costs where each file
    // replaces one (the old one is deleted first).
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) copy_large_file(name_of(i), kemlu::sprintf("copied/R%05d.ITM", i));
    best_copy_over = std::min(best_copy_over, seconds_since(t0));
    std::filesystem::remove_all("copied");
    platform::forget_listings();

    // The install: every file backed up, then overwritten.
    set_backup_dir(tp.backup_dir, 0);
    for (int i = 0; i < files; ++i) {
      std::FILE* f = open_for_writing(name_of(i), true);
      std::fputs("written by the component", f);
      std::fclose(f);
    }
    close_backup_records();
    backup_state.backup_dir.reset();
    // What the install wrote reaches the disk before the removal starts,
    // as it has when a component is removed in a later run (deleting a
    // file whose writing-out is still under way waits for it).
    ::sync();

    t0 = std::chrono::steady_clock::now();
    const bool clean = tpuninstall::uninstall_tp2_component(g, tp, "MYMOD.TP2", 0, true);
    best_uninstall = std::min(best_uninstall, seconds_since(t0));
    intact = intact && clean;
    for (int i = 0; i < files && intact; ++i)
      intact = bench::read_file(name_of(i)) == original[static_cast<size_t>(i)];
    intact = intact && !std::filesystem::exists("mymod/backup");
  }
  close_log();

  const double ratio = best_uninstall / best_copy;
  std::printf("%d files, %lld bytes: copying them %.3f s (%.3f s over existing files), uninstalling the component "
              "%.3f s: %.2f times the copy (%.2f times the copy over existing files)\n",
              files, bytes, best_copy, best_copy_over, best_uninstall, ratio, best_uninstall / best_copy_over);
  std::printf("deleting the component's files alone: %.3f s; uninstalling less that: %.2f times the copy\n", floor,
              (best_uninstall - floor) / best_copy);
  std::printf("%s\n", !intact ? "FILES NOT RESTORED" : ratio <= 2 ? "within 2 times the copy" : "TOO SLOW");
  std::filesystem::current_path("/");
  if (work.remove_after) std::filesystem::remove_all(work.root);
  return intact && ratio <= 2 ? 0 : 1;
}
