// "--biff-get .*" as the command runs it: the kemlu program started on a
// game of 120,000 resources over 200 archives (about 200 MB, the archive
// set of bench_key_biff), extracting every resource into a folder of its
// own, once from plain and once from block-compressed archives. Reports
// the run's wall time and throughput next to:
//   - the archive benchmark's baselines (a plain read of the archive
//     files; zlib inflating every block directly);
//   - a plain copy of the same bytes into one new file per resource (and
//     the same after inflating), which is the least any extraction into
//     files costs.
// Also shows a second extraction into the folder that already holds every
// file, where each file is replaced whole, next to a plain copy over
// existing files (the file system makes both costly: ext4, for one, writes
// a file out before it lets a truncation or a rename replace it).
//
//   build/bench_biff_get [folder [kemlu]]   (default: a new folder under
//   /tmp, removed at the end, also when folder is "-"; kemlu defaults to
//   the program beside this one)
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "game/key.h"
#include "game/tlk.h"
#include "base/util.h"

namespace fs = std::filesystem;
using namespace kemlu;

using namespace kemlu::bench;

namespace {

// One new file per resource, written with the plainest calls there are.
void write_new(const std::string& path, const char* data, size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || ::write(fd, data, n) != static_cast<ssize_t>(n) || ::close(fd) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

long long count_lines_with(const std::string& path, const std::string& what) {
  const std::string text = read_file(path);
  long long n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [root, remove_after] = work_folder(argc, argv, "kemlu-bench-biff-get-XXXXXX");
  const std::string program =
      argc > 2 ? std::string(argv[2]) : (fs::read_symlink("/proc/self/exe").parent_path() / "kemlu").string();
  const fs::path plain_game = root / "plain", packed_game = root / "packed";
  util_state.console = std::fopen("/dev/null", "w");

  // ---- Generate the archive set in both forms, one game folder each.
  auto t0 = std::chrono::steady_clock::now();
  const Archive_set set = make_archive_set(plain_game / "data", packed_game / "data");
  const auto& all = set.all;
  const auto& packed = set.packed;
  const long long total_bytes = set.total_bytes, resource_bytes = set.resource_bytes;
  const std::string key_bytes = key::marshal_key(set.index);
  for (const fs::path& g : {plain_game, packed_game}) {
    write_file((g / "chitin.key").string(), key_bytes);
    tlk::save_tlk_file((g / "dialog.tlk").string(), tlk_table{});
  }
  std::printf("generated %d resources over %d archives, %.1f MB (%.1f MB of resources), in %.1f s (folder %s)\n",
              resources, archives, total_bytes / 1e6, resource_bytes / 1e6, seconds_since(t0), root.c_str());

  std::vector<std::string> plain_paths;
  for (int a = 0; a < archives; ++a)
    plain_paths.push_back((plain_game / kemlu::sprintf("data/ar%03d.bif", a)).string());
  for (const auto& p : plain_paths) read_file(p);  // warm the page cache

  auto fresh = [&](const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    ::sync();
  };
  auto line = [&](const char* what, double s, double base_s = 0) {
    if (base_s > 0)
      std::printf("  %-46s %7.3f s  %7.1f MB/s  (%.2f of it)\n", what, s, resource_bytes / 1e6 / s, base_s / s);
    else
      std::printf("  %-46s %7.3f s  %7.1f MB/s\n", what, s, resource_bytes / 1e6 / s);
  };

  // ---- Plain archives.
  t0 = std::chrono::steady_clock::now();
  for (const auto& p : plain_paths) read_file(p);
  const double read_s = seconds_since(t0);

  const fs::path copy_out = root / "copy";
  auto plain_copy = [&] {
    ::sync();
    const auto t = std::chrono::steady_clock::now();
    std::vector<int> fds;
    for (const auto& p : plain_paths) fds.push_back(::open(p.c_str(), O_RDONLY));
    std::string buf;
    for (const auto& r : all) {
      buf.resize(r.size);
      if (::pread(fds[r.archive], buf.data(), r.size, static_cast<off_t>(r.offset)) != static_cast<ssize_t>(r.size))
        std::exit(1);
      write_new((copy_out / r.file).string(), buf.data(), r.size);
    }
    for (int fd : fds) ::close(fd);
    return seconds_since(t);
  };
  fresh(copy_out);
  const double copy_s = plain_copy();
  const double copy_again_s = plain_copy();  // truncating every file written just before

  const fs::path out = root / "out", empty = root / "empty";
  fs::create_directories(empty);
  const std::string log = (root / "run.log").string();
  const std::vector<std::string> args = {"--no-exit-pause", "--game", plain_game.string(), "--out", out.string(),
                                         "--biff-get", ".*"};
  fresh(out);
  const double run_s = run_command(program, args, empty.string(), log);
  const long long created = count_lines_with(log, "] created from [");
  // Spot checks: every 997th resource byte for byte.
  long long checked = 0;
  for (size_t i = 0; i < all.size(); i += 997) {
    const std::string got = read_file((out / all[i].file).string());
    std::string want(all[i].size, '\0');
    const int fd = ::open(plain_paths[all[i].archive].c_str(), O_RDONLY);
    if (::pread(fd, want.data(), want.size(), static_cast<off_t>(all[i].offset)) < 0) return 1;
    ::close(fd);
    if (got != want) {
      std::fprintf(stderr, "%s differs\n", all[i].file.c_str());
      return 1;
    }
    ++checked;
  }
  const double again_s = run_command(program, args, empty.string(), log);

  std::printf("plain archives: %lld files created, %lld checked byte for byte\n", created, checked);
  line("plain read of the archive files", read_s);
  line("plain copy into one new file per resource", copy_s);
  line("kemlu --biff-get .* (new files)", run_s, copy_s);
  std::printf("    against the plain read: %.2f (the archive target: >= 0.5)\n", read_s / run_s);
  line("plain copy over those files again", copy_again_s);
  line("kemlu --biff-get .* (every file already there)", again_s, copy_again_s);

  // ---- Compressed archives.
  t0 = std::chrono::steady_clock::now();
  inflate_every_block(set);
  const double inflate_s = seconds_since(t0);

  fresh(copy_out);
  t0 = std::chrono::steady_clock::now();
  {
    // Inflate each archive whole, then write its resources out.
    std::string content;
    size_t next = 0;
    for (int a = 0; a < archives; ++a) {
      content.clear();
      for (const auto& b : packed[a]) {
        const size_t at = content.size();
        content.resize(at + b.size);
        uLongf n = b.size;
        ::uncompress(reinterpret_cast<Bytef*>(content.data() + at), &n, reinterpret_cast<const Bytef*>(b.z.data()),
                     b.z.size());
      }
      for (; next < all.size() && all[next].archive == a; ++next)
        write_new((copy_out / all[next].file).string(), content.data() + all[next].offset, all[next].size);
    }
  }
  const double inflate_copy_s = seconds_since(t0);
  fs::remove_all(copy_out);

  const std::vector<std::string> packed_args = {"--no-exit-pause", "--game", packed_game.string(), "--out",
                                                out.string(), "--biff-get", ".*"};
  fresh(out);
  const double packed_run_s = run_command(program, packed_args, empty.string(), log);
  const long long packed_created = count_lines_with(log, "] created from [");

  std::printf("compressed archives: %lld files created\n", packed_created);
  line("zlib inflating every block directly", inflate_s);
  line("inflating, then one new file per resource", inflate_copy_s);
  line("kemlu --biff-get .* (new files)", packed_run_s, inflate_copy_s);
  std::printf("    against inflating alone: %.2f (the archive target: >= 0.7)\n", inflate_s / packed_run_s);

  fs::remove_all(out);
  if (remove_after) fs::remove_all(root);
  return 0;
}
