// Small helpers shared by the benchmark programs, and the large archive
// set that the archive benchmarks generate.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "game/key.h"
#include "game/tlk.h"
#include "base/util.h"

extern char** environ;

namespace kemlu::bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

/// A plausible string-table text, numbered so that every n differs.
inline std::string text_of(std::mt19937& rng, int n) {
  static const char* words[] = {"the", "party", "sword", "of", "Imoen", "gold", "travel", "north", "beware",
                                "dragon", "quest", "reward", "inn", "keeper", "magic", "scroll"};
  std::string s = "Entry " + std::to_string(n) + ":";
  const int count = 5 + static_cast<int>(rng() % 16);
  for (int i = 0; i < count; ++i) {
    s += ' ';
    s += words[rng() % 16];
  }
  return s;
}

/// Entry n of a large string table: text_of's text, a sound for every
/// seventh, and the flags these give.
inline tlk_entry entry_of(std::mt19937& rng, int n) {
  tlk_entry e;
  e.text = text_of(rng, n);
  if (n % 7 == 0) e.sound = "SND" + std::to_string(n % 10000);
  return tlk::apply_flags(std::move(e));
}

/// Writes bytes to path, or ends the program with a message.
inline void write_file(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

/// The whole file at path; empty when it cannot be opened.
inline std::string read_file(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string out;
  if (!f) return out;
  char buf[1 << 16];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

/// The folder a benchmark works in: the one its command line names
/// (created when missing), or, given none or "-", a new one in the
/// temporary folder from the mkdtemp pattern, which the benchmark removes
/// at its end.
struct Work_folder {
  std::filesystem::path root;
  bool remove_after;
};
inline Work_folder work_folder(int argc, char** argv, const char* pattern) {
  if (argc >= 2 && std::string(argv[1]) != "-") {
    std::filesystem::create_directories(argv[1]);
    return {argv[1], false};
  }
  std::string t = (std::filesystem::temp_directory_path() / pattern).string();
  if (!mkdtemp(t.data())) std::exit(1);
  return {t, true};
}

/// Runs the program in folder cwd with its output into log; the wall time.
/// The folder must hold nothing that a pattern among the arguments
/// matches, or the program's wildcard expansion of its arguments would
/// turn the pattern into names. Ends the benchmark when the program
/// fails.
inline double run_command(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& log) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  ::sync();  // the previous run's files reach the disk outside the timing
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, cargv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = seconds_since(t0);
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d (see %s)\n", program.c_str(), status, log.c_str());
    std::exit(1);
  }
  return s;
}

// ---------------------------------------------------------------------------
// The archive set of a large game.

constexpr int archives = 200;
constexpr int resources = 120000;

/// The archives of a large game as the archive benchmarks measure them:
/// 120,000 resources over 200 archives (about 200 MB), each archive in
/// plain and in block-compressed form, with the KEY index over them and
/// what a benchmark needs to check or copy resources without the program.
struct Archive_set {
  struct Resource {
    std::string file;  // NAME.EXT
    int archive;
    size_t offset, size;  // within the plain archive
  };
  struct Packed_block {
    size_t size;     // inflated
    std::string z;   // as zlib compressed it
  };
  key_index index;  // its table built; the archives named DATA\ARnnn.BIF
  std::vector<Resource> all;
  std::vector<std::vector<Packed_block>> packed;  // the blocks of each archive
  long long total_bytes = 0;                      // the plain archives, headers included
  long long resource_bytes = 0;
};

namespace detail {

inline void put32(std::string& s, size_t at, unsigned long long v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline std::string le32(unsigned long long v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

// Bytes that compress about as well as game data: mostly a small
// alphabet, with noise.
inline void fill(std::string& out, size_t n, std::mt19937& rng) {
  const size_t at = out.size();
  out.resize(at + n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned x = rng();
    out[at + i] = (x & 3) ? static_cast<char>('a' + ((x >> 8) & 15)) : static_cast<char>(x >> 16);
  }
}

}  // namespace detail

/// Generates the archive set (always the same one) and writes archive n as
/// arNNN.bif into plain_dir and, block-compressed, into packed_dir (both
/// created when missing). The KEY is left to the caller.
inline Archive_set make_archive_set(const std::filesystem::path& plain_dir, const std::filesystem::path& packed_dir) {
  using detail::le32;
  using detail::put32;
  constexpr size_t block_size = 16384;
  static const int types[] = {1007, 1011, 1005, 1006, 1009, 1012, 1000, 4};
  std::filesystem::create_directories(plain_dir);
  std::filesystem::create_directories(packed_dir);
  std::mt19937 rng(7);
  Archive_set set;
  set.packed.resize(archives);
  const int per_archive = resources / archives;
  for (int a = 0; a < archives; ++a) {
    std::vector<size_t> sizes(per_archive);
    for (auto& s : sizes) s = 100 + rng() % 3296;
    const size_t head = 20 + 16 * sizes.size();
    std::string b(head, '\0');
    b.replace(0, 8, "BIFFV1  ");
    put32(b, 8, sizes.size());
    put32(b, 12, 0);
    put32(b, 16, 20);
    for (size_t i = 0; i < sizes.size(); ++i) {
      const int type = types[i % std::size(types)];
      put32(b, 20 + 16 * i, i);
      put32(b, 20 + 16 * i + 4, b.size());
      put32(b, 20 + 16 * i + 8, sizes[i]);
      b[20 + 16 * i + 12] = static_cast<char>(type & 0xFF);
      b[20 + 16 * i + 13] = static_cast<char>(type >> 8);
      const std::string name = kemlu::sprintf("R%06d", a * per_archive + static_cast<int>(i));
      set.all.push_back({name + "." + key::ext_of_key(type), a, b.size(), sizes[i]});
      set.resource_bytes += static_cast<long long>(sizes[i]);
      detail::fill(b, sizes[i], rng);
      set.index.resources.push_back({name, type, static_cast<int>(i), 0, a});
    }
    set.total_bytes += static_cast<long long>(b.size());
    const std::string file = kemlu::sprintf("ar%03d.bif", a);
    write_file((plain_dir / file).string(), b);
    set.index.biffs.push_back({static_cast<long long>(b.size()), kemlu::sprintf("DATA\\AR%03d.BIF", a), 1});

    std::string c = "BIFCV1.0" + le32(b.size());
    for (size_t at = 0; at < b.size(); at += block_size) {
      const size_t n = std::min(block_size, b.size() - at);
      uLongf zn = compressBound(n);
      std::string z(zn, '\0');
      compress2(reinterpret_cast<Bytef*>(z.data()), &zn, reinterpret_cast<const Bytef*>(b.data() + at), n, 1);
      z.resize(zn);
      c += le32(n) + le32(z.size()) + z;
      set.packed[a].push_back({n, std::move(z)});
    }
    write_file((packed_dir / file).string(), c);
  }
  set.index.table = key::table_of_resources(set.index.resources);
  return set;
}

/// Inflates every block of the compressed archives with zlib directly:
/// the least that reading them costs.
inline void inflate_every_block(const Archive_set& set) {
  std::string out;
  for (const auto& blocks : set.packed)
    for (const auto& b : blocks) {
      out.resize(b.size);
      uLongf n = b.size;
      ::uncompress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(b.z.data()), b.z.size());
    }
}

}  // namespace kemlu::bench
