// MOS images: decoding into a grid of colours, encoding with one palette
// per tile, and the colour reduction of tiles with too many colours. Owns
// the file layout below; zlib is reached through cbif.
#include "game/mos.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

#include "game/cbif.h"
#include "base/util.h"

namespace kemlu::mos {

namespace {

// The MOS V1 layout.
constexpr long long header_size = 24;
constexpr long long palette_size = 1024;  // 256 entries of 4 bytes per tile
constexpr long long tile_edge = 64;       // the block size the encoder writes
constexpr int palette_entries = 256;
// A tile keeps at most this many distinct colours, Transparent counted.
constexpr size_t max_tile_colours = 254;
// The palette entry that stands for Transparent when it is entry 0.
constexpr std::array<std::uint8_t, 4> transparent_entry = {0, 255, 0, 0};

long long tiles_for(long long pixels) { return (pixels + tile_edge - 1) / tile_edge; }

// The MOS bytes of a MOS or MOSC file: a view of the input, or the
// inflated bytes kept in storage.
std::string_view mos_bytes(std::string_view bytes, std::optional<std::string>& storage) {
  if (bytes.size() < 4) out_of_bounds();
  const std::string_view sig = bytes.substr(0, 4);
  if (sig == "MOS ") return bytes;
  if (sig == "MOSC") {
    const long long size = uint32_of_str_off(bytes, 8);
    const long long length = static_cast<long long>(bytes.size()) - 12;
    // A stated size that no stream of this length can reach is refused
    // before anything of that size is allocated.
    if (size > length * cbif::max_inflation + 64) throw cbif::Error("wrong uncompressed size");
    storage = cbif::uncompress(bytes, 12, length, size);
    return *storage;
  }
  throw Failure("Not a MOS(C) file: header is " + std::string(sig));
}

std::uint64_t key_of(const mos_colour& c) {
  if (c.transparent) return std::uint64_t{1} << 32;
  return std::uint64_t{c.bytes[0]} | std::uint64_t{c.bytes[1]} << 8 | std::uint64_t{c.bytes[2]} << 16 |
         std::uint64_t{c.bytes[3]} << 24;
}

// The distinct colours of one tile, numbered in order of first sight: a
// flat open-addressing table sized for a whole tile of distinct colours,
// emptied in constant time between tiles.
class Colour_index {
 public:
  Colour_index() : keys_(capacity), values_(capacity), stamps_(capacity, 0) {}
  void clear() {
    if (++now_ == 0) {
      std::fill(stamps_.begin(), stamps_.end(), 0u);
      now_ = 1;
    }
  }
  // The number of key; fresh when it is new.
  int find_or_add(std::uint64_t key, int fresh) {
    size_t h = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)) & (capacity - 1);
    while (stamps_[h] == now_) {
      if (keys_[h] == key) return values_[h];
      h = (h + 1) & (capacity - 1);
    }
    stamps_[h] = now_;
    keys_[h] = key;
    values_[h] = fresh;
    return fresh;
  }

 private:
  static constexpr int bits = 13;
  static constexpr size_t capacity = size_t{1} << bits;  // twice the pixels of a tile
  std::vector<std::uint64_t> keys_;
  std::vector<int> values_;
  std::vector<std::uint32_t> stamps_;
  std::uint32_t now_ = 1;
};

// Counts the colours of the tile at (x0, y0), w x h, into counts and
// numbers each pixel (row by row) in ids.
void count_tile(const mos& image, long long x0, long long y0, int w, int h, Colour_index& index,
                std::vector<colour_count>& counts, std::vector<int>& ids) {
  index.clear();
  counts.clear();
  ids.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const mos_colour& c = image[static_cast<size_t>(x0 + x)][static_cast<size_t>(y0 + y)];
      const int fresh = static_cast<int>(counts.size());
      const int id = index.find_or_add(key_of(c), fresh);
      if (id == fresh) counts.push_back({c, 0});
      ++counts[static_cast<size_t>(id)].count;
      ids[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = id;
    }
}

int distance(const mos_colour& a, const mos_colour& b) {
  int d = 0;
  for (int i = 0; i < 4; ++i) {
    const int e = int{a.bytes[static_cast<size_t>(i)]} - int{b.bytes[static_cast<size_t>(i)]};
    d += e * e;
  }
  return d;
}

}  // namespace

mos_size size_of_str(std::string_view bytes) {
  std::optional<std::string> storage;
  const std::string_view m = mos_bytes(bytes, storage);
  mos_size r;
  r.width = short_of_str_off(m, 8);
  r.height = short_of_str_off(m, 10);
  r.bytes = storage ? std::move(*storage) : std::string(m);
  return r;
}

mos mos_of_str(std::string_view bytes) {
  std::optional<std::string> storage;
  const std::string_view m = mos_bytes(bytes, storage);
  const long long width = short_of_str_off(m, 8);
  const long long height = short_of_str_off(m, 10);
  const long long columns = short_of_str_off(m, 12);
  const long long rows = short_of_str_off(m, 14);
  const long long block = uint32_of_str_off(m, 16);
  const long long tiles = columns * rows;

  // The size of tile (tx, ty) and how much of the image the tiles cover.
  auto extent = [&](long long total, long long t) { return std::max(0LL, std::min(block, total - block * t)); };
  long long covered_w = 0, covered_h = 0;
  for (long long tx = 0; tx < columns; ++tx) covered_w += extent(width, tx);
  for (long long ty = 0; ty < rows; ++ty) covered_h += extent(height, ty);
  // Everything is checked against the file before the image is made:
  // pixels that no tile holds, or palettes and pixels past the end.
  const long long pixels_at = header_size + (palette_size + 4) * tiles;
  if (covered_w < width || covered_h < height || pixels_at + covered_w * covered_h > static_cast<long long>(m.size()))
    out_of_bounds();

  mos image(static_cast<size_t>(width),
            std::vector<mos_colour>(static_cast<size_t>(height), mos_colour::Colour(0, 0, 0, 0)));
  std::array<mos_colour, palette_entries> palette;
  const auto* data = reinterpret_cast<const std::uint8_t*>(m.data());
  long long pixel = pixels_at;
  for (long long ty = 0; ty < rows; ++ty)
    for (long long tx = 0; tx < columns; ++tx) {
      const std::uint8_t* entry = data + header_size + palette_size * (ty * columns + tx);
      for (int e = 0; e < palette_entries; ++e, entry += 4) {
        palette[static_cast<size_t>(e)] = e == 0 && std::equal(entry, entry + 4, transparent_entry.begin())
                                              ? mos_colour::Transparent()
                                              : mos_colour::Colour(entry[0], entry[1], entry[2], entry[3]);
      }
      const long long w = extent(width, tx), h = extent(height, ty);
      for (long long y = 0; y < h; ++y)
        for (long long x = 0; x < w; ++x)
          image[static_cast<size_t>(block * tx + x)][static_cast<size_t>(block * ty + y)] = palette[data[pixel++]];
    }
  return image;
}

void reduce_palette(int tile_row, int tile_column, mos& image, std::vector<colour_count>& counts, int tile_width,
                    int tile_height) {
  const size_t k = counts.size();
  if (k <= max_tile_colours) return;
  const long long x0 = tile_edge * tile_column, y0 = tile_edge * tile_row;
  if (x0 < 0 || y0 < 0 || tile_width < 0 || tile_height < 0 ||
      x0 + tile_width > static_cast<long long>(image.size()))
    out_of_bounds();
  for (long long x = x0; x < x0 + tile_width; ++x)
    if (y0 + tile_height > static_cast<long long>(image[static_cast<size_t>(x)].size())) out_of_bounds();
  std::vector<long long> count(k);
  std::vector<int> order;  // the colours that may merge, least used first
  order.reserve(k);
  for (size_t i = 0; i < k; ++i) {
    count[i] = counts[i].count;
    if (!counts[i].colour.transparent) order.push_back(static_cast<int>(i));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return count[static_cast<size_t>(a)] < count[static_cast<size_t>(b)]; });
  std::vector<int> merged_into(k);
  std::iota(merged_into.begin(), merged_into.end(), 0);

  size_t distinct = k;
  while (distinct > max_tile_colours && order.size() >= 2) {
    const int c = order[0];
    const mos_colour& cc = counts[static_cast<size_t>(c)].colour;
    size_t best = 1;
    int best_distance = std::numeric_limits<int>::max();
    for (size_t j = 1; j < order.size(); ++j) {
      const int d = distance(cc, counts[static_cast<size_t>(order[j])].colour);
      if (d < best_distance) {
        best_distance = d;
        best = j;
      }
    }
    const int n = order[best];
    merged_into[static_cast<size_t>(c)] = n;
    count[static_cast<size_t>(n)] += count[static_cast<size_t>(c)];
    // Re-sorting stably leaves n just before the colours that now have
    // its count: none of those stood before it.
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(best));
    order.erase(order.begin());
    const long long nc = count[static_cast<size_t>(n)];
    auto at = std::lower_bound(order.begin(), order.end(), nc,
                               [&](int a, long long v) { return count[static_cast<size_t>(a)] < v; });
    order.insert(at, n);
    --distinct;
  }
  if (distinct == k) return;

  auto root = [&](int i) {
    while (merged_into[static_cast<size_t>(i)] != i) i = merged_into[static_cast<size_t>(i)];
    return i;
  };
  Colour_index index;
  for (size_t i = 0; i < k; ++i) index.find_or_add(key_of(counts[i].colour), static_cast<int>(i));
  for (int y = 0; y < tile_height; ++y)
    for (int x = 0; x < tile_width; ++x) {
      mos_colour& p = image[static_cast<size_t>(x0 + x)][static_cast<size_t>(y0 + y)];
      const int id = index.find_or_add(key_of(p), -1);
      if (id < 0) continue;  // not a colour of the count table
      const int r = root(id);
      if (r != id) p = counts[static_cast<size_t>(r)].colour;
    }
  std::vector<colour_count> kept;
  kept.reserve(distinct);
  for (size_t i = 0; i < k; ++i)
    if (merged_into[i] == static_cast<int>(i)) kept.push_back({counts[i].colour, static_cast<int>(count[i])});
  counts = std::move(kept);
}

std::string str_of_mos(mos& image) {
  if (image.empty()) out_of_bounds();
  const size_t height = image[0].size();
  for (const auto& column : image)
    if (column.size() != height) out_of_bounds();
  const long long width = static_cast<long long>(image.size());
  const long long h_total = static_cast<long long>(height);
  if (width > 65535 || h_total > 65535)
    throw Failure(sprintf("MOS image of %d x %d pixels is too large (at most 65535 x 65535)", width, h_total));

  const long long columns = tiles_for(width), rows = tiles_for(h_total);
  const long long tiles = columns * rows;
  const long long offsets_at = header_size + palette_size * tiles;
  const long long pixels_at = offsets_at + 4 * tiles;
  std::string out(static_cast<size_t>(pixels_at + width * h_total), '\0');
  out.replace(0, 8, "MOS V1  ");
  write_short(out, 8, width);
  write_short(out, 10, h_total);
  write_short(out, 12, columns);
  write_short(out, 14, rows);
  write_int(out, 16, tile_edge);
  write_int(out, 20, header_size);

  auto* data = reinterpret_cast<std::uint8_t*>(out.data());
  Colour_index index;
  std::vector<colour_count> counts;
  std::vector<int> ids;
  std::vector<std::uint8_t> entry_of;
  long long written = 0;
  for (long long ty = 0; ty < rows; ++ty)
    for (long long tx = 0; tx < columns; ++tx) {
      const int w = static_cast<int>(std::min(tile_edge, width - tile_edge * tx));
      const int h = static_cast<int>(std::min(tile_edge, h_total - tile_edge * ty));
      const long long x0 = tile_edge * tx, y0 = tile_edge * ty;
      const long long t = ty * columns + tx;
      count_tile(image, x0, y0, w, h, index, counts, ids);
      write_int(out, offsets_at + 4 * t, written);
      if (counts.size() > max_tile_colours) {
        reduce_palette(static_cast<int>(ty), static_cast<int>(tx), image, counts, w, h);
        count_tile(image, x0, y0, w, h, index, counts, ids);
      }

      // Transparent takes entry 0. Without it the colours start at entry
      // 0, unless the tile holds the colour of the transparent entry: that
      // colour must not land in entry 0, where it would read back as
      // Transparent, so then entry 0 stays unused.
      bool has_transparent = false, has_green = false;
      for (const colour_count& cc : counts) {
        has_transparent |= cc.colour.transparent;
        has_green |= !cc.colour.transparent && cc.colour.bytes == transparent_entry;
      }
      std::uint8_t* palette = data + header_size + palette_size * t;
      if (has_transparent) std::memcpy(palette, transparent_entry.data(), 4);
      int next = has_transparent || has_green ? 1 : 0;
      entry_of.resize(counts.size());
      for (size_t i = 0; i < counts.size(); ++i) {
        if (counts[i].colour.transparent) {
          entry_of[i] = 0;
        } else {
          entry_of[i] = static_cast<std::uint8_t>(next);
          std::memcpy(palette + 4 * next, counts[i].colour.bytes.data(), 4);
          ++next;
        }
      }
      std::uint8_t* pixel = data + pixels_at + written;
      for (size_t i = 0; i < ids.size(); ++i) pixel[i] = entry_of[static_cast<size_t>(ids[i])];
      written += static_cast<long long>(w) * h;
    }
  return out;
}

}  // namespace kemlu::mos
