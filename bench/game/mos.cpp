// Encoding MOS images: one 64 x 64 tile of 4,096 colours (the worst case
// of the colour reduction), a large image whose every tile is that full,
// and a large image with ordinary palettes; decoding for comparison.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>

#include "bench_support.h"
#include "game/mos.h"

using namespace kemlu;
using mos::mos_colour;
using kemlu::bench::seconds_since;

namespace {

mos::mos image(int w, int h, bool full) {
  mos::mos m(static_cast<size_t>(w), std::vector<mos_colour>(static_cast<size_t>(h)));
  unsigned seed = 12345;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y) {
      seed = seed * 1103515245u + 12345u;
      // full: every pixel of a tile its own colour; else 200 colours.
      const unsigned n = full ? static_cast<unsigned>((x % 64) * 64 + (y % 64)) * 2654435761u ^ (seed >> 20 & 7)
                              : (seed >> 16) % 200 * 0x010203u;
      m[static_cast<size_t>(x)][static_cast<size_t>(y)] =
          mos_colour::Colour(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                             static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24));
    }
  return m;
}

// Best of runs, each encoding a fresh copy (encoding changes the image).
double encode(const mos::mos& original, int runs, size_t& bytes) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    mos::mos m = original;
    const auto t0 = std::chrono::steady_clock::now();
    bytes = mos::str_of_mos(m).size();
    best = std::min(best, seconds_since(t0));
  }
  return best;
}

}  // namespace

int main() {
  size_t bytes = 0;
  const mos::mos tile = image(64, 64, true);
  std::set<std::array<std::uint8_t, 4>> distinct;
  for (const auto& column : tile)
    for (const mos_colour& c : column) distinct.insert(c.bytes);
  const double t_tile = encode(tile, 5, bytes);
  std::printf("one 64x64 tile of %zu colours: %.4f s (target: well under 1 s)\n", distinct.size(), t_tile);

  const mos::mos full = image(640, 512, true);
  const double t_full = encode(full, 3, bytes);
  std::printf("640x512, 80 tiles of 4096 colours each: %.3f s (%.4f s per tile)\n", t_full, t_full / 80);

  const mos::mos plain = image(2048, 1536, false);
  const double t_plain = encode(plain, 3, bytes);
  std::printf("2048x1536, 200 colours per tile: encode %.3f s (%.1f MB)\n", t_plain, bytes / 1e6);
  mos::mos m = plain;
  const std::string f = mos::str_of_mos(m);
  double best = 1e9;
  for (int r = 0; r < 3; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const mos::mos back = mos::mos_of_str(f);
    best = std::min(best, seconds_since(t0));
    if (back != m) std::printf("round trip differs!\n");
  }
  std::printf("2048x1536: decode %.3f s\n", best);
  return 0;
}
