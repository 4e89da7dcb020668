// MOS images: the file layout against hand-written bytes, tiles at the
// image's edges, transparency, the colour reduction of crowded tiles,
// MOSC files, and damaged or cut files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>
#include <set>

#include "game/mos.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using mos::mos_colour;

using testing::failure_of;

const std::string out_of_bounds = "Invalid_argument(\"index out of bounds\")";

mos::mos blank(int w, int h, mos_colour c = mos_colour::Colour(0, 0, 0, 0)) {
  return mos::mos(static_cast<size_t>(w), std::vector<mos_colour>(static_cast<size_t>(h), c));
}

// A colour that differs for every n below 2^24.
mos_colour numbered(int n) {
  return mos_colour::Colour(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                            static_cast<std::uint8_t>(n >> 16), 0x55);
}

// The distinct colours of the 64 x 64 tile (tx, ty).
std::set<std::vector<int>> tile_colours(const mos::mos& m, int tx, int ty) {
  std::set<std::vector<int>> s;
  for (size_t x = 64 * tx; x < std::min(m.size(), size_t(64) * (tx + 1)); ++x)
    for (size_t y = 64 * ty; y < std::min(m[x].size(), size_t(64) * (ty + 1)); ++y) {
      const mos_colour& c = m[x][y];
      s.insert({c.transparent, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]});
    }
  return s;
}

std::string zlib(const std::string& s) {
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(), 9),
            Z_OK);
  out.resize(n);
  return out;
}

std::string mosc_of(const std::string& mos_bytes) {
  return "MOSCV1  " + str_of_int(static_cast<long long>(mos_bytes.size())) + zlib(mos_bytes);
}

class Mos : public ::testing::Test {
 protected:
  Mos() { testing::reset_util_flags(); }
};

TEST_F(Mos, DecodesAHandWrittenFile) {
  // A 3 x 2 image in one tile: palette entry 0 is the transparent green,
  // entry 3 holds the same bytes as an ordinary colour.
  std::string f = "MOS V1  ";
  f += str_of_short(3) + str_of_short(2) + str_of_short(1) + str_of_short(1) + str_of_int(64) + str_of_int(24);
  std::string palette(1024, '\0');
  auto entry = [&](int e, int a, int b, int c, int d) {
    palette[4 * e] = char(a), palette[4 * e + 1] = char(b), palette[4 * e + 2] = char(c), palette[4 * e + 3] = char(d);
  };
  entry(0, 0, 255, 0, 0);
  entry(1, 10, 20, 30, 0);
  entry(2, 1, 2, 3, 4);
  entry(3, 0, 255, 0, 0);
  f += palette + str_of_int(0);
  f += std::string("\x00\x01\x02", 3) + std::string("\x03\x02\xff", 3);
  const mos::mos m = mos::mos_of_str(f);
  ASSERT_EQ(m.size(), 3u);
  ASSERT_EQ(m[0].size(), 2u);
  EXPECT_EQ(m[0][0], mos_colour::Transparent());
  EXPECT_EQ(m[1][0], mos_colour::Colour(10, 20, 30, 0));
  EXPECT_EQ(m[2][0], mos_colour::Colour(1, 2, 3, 4));
  EXPECT_EQ(m[0][1], mos_colour::Colour(0, 255, 0, 0));  // not entry 0: an ordinary colour
  EXPECT_EQ(m[1][1], mos_colour::Colour(1, 2, 3, 4));
  EXPECT_EQ(m[2][1], mos_colour::Colour(0, 0, 0, 0));  // an unused entry

  const mos::mos_size size = mos::size_of_str(f);
  EXPECT_EQ(size.width, 3);
  EXPECT_EQ(size.height, 2);
  EXPECT_EQ(size.bytes, f);

  EXPECT_EQ(failure_of([&] { mos::mos_of_str("BAM V1  " + f.substr(8)); }),
            "Failure(\"Not a MOS(C) file: header is BAM \")");
  EXPECT_EQ(failure_of([&] { mos::size_of_str("TIS "); }), "Failure(\"Not a MOS(C) file: header is TIS \")");
}

TEST_F(Mos, AnImageOneColumnWiderThanATileTakesTwoTiles) {
  mos::mos m = blank(65, 1);
  for (int x = 0; x < 65; ++x) m[x][0] = numbered(x % 7);
  const mos::mos original = m;
  const std::string f = mos::str_of_mos(m);
  EXPECT_EQ(m, original);  // few colours: nothing reduced
  ASSERT_EQ(f.size(), 24u + 2 * 1028 + 65);
  EXPECT_EQ(f.substr(0, 8), "MOS V1  ");
  EXPECT_EQ(short_of_str_off(f, 8), 65);
  EXPECT_EQ(short_of_str_off(f, 10), 1);
  EXPECT_EQ(short_of_str_off(f, 12), 2);
  EXPECT_EQ(short_of_str_off(f, 14), 1);
  EXPECT_EQ(int_of_str_off(f, 16), 64);
  EXPECT_EQ(int_of_str_off(f, 20), 24);
  // Tile offsets count pixel bytes: the second tile starts after 64.
  EXPECT_EQ(int_of_str_off(f, 24 + 2 * 1024), 0);
  EXPECT_EQ(int_of_str_off(f, 24 + 2 * 1024 + 4), 64);
  // The second tile's one pixel (colour 64 % 7 = 1) is entry 0 of its palette.
  EXPECT_EQ(byte_of_str_off(f, 24 + 2 * 1028 + 64), 0);
  EXPECT_EQ(f.substr(24 + 1024, 4), std::string("\x01\x00\x00\x55", 4));
  EXPECT_EQ(mos::mos_of_str(f), original);
  EXPECT_EQ(mos::size_of_str(f).width, 65);
}

TEST_F(Mos, TransparentPixelsTakeEntryZero) {
  mos::mos m = blank(70, 66, mos_colour::Colour(9, 9, 9, 9));
  m[0][0] = mos_colour::Transparent();
  m[5][7] = mos_colour::Transparent();
  m[69][65] = mos_colour::Transparent();  // the last, 6 x 2 tile
  m[1][0] = mos_colour::Colour(0, 255, 0, 0);  // green beside transparency
  const mos::mos original = m;
  const std::string f = mos::str_of_mos(m);
  // Tile 0: Transparent in entry 0, then its colours in order of first
  // sight: the green, then the grey.
  EXPECT_EQ(f.substr(24, 12), std::string("\x00\xff\x00\x00\x00\xff\x00\x00\x09\x09\x09\x09", 12));
  const long long pixels = 24 + 4 * 1028;
  EXPECT_EQ(byte_of_str_off(f, pixels), 0);
  EXPECT_EQ(byte_of_str_off(f, pixels + 1), 1);
  EXPECT_EQ(byte_of_str_off(f, pixels + 2), 2);
  // A tile without transparent pixels starts its colours at entry 0.
  EXPECT_EQ(f.substr(24 + 1024, 4), "\x09\x09\x09\x09");
  EXPECT_EQ(mos::mos_of_str(f), original);
}

TEST_F(Mos, GreenNeverLandsInEntryZeroOfATileWithoutTransparency) {
  // Entry 0 with the transparent bytes reads back as Transparent, so an
  // opaque tile whose colours include them leaves entry 0 unused.
  for (int others : {0, 1, 253}) {
    mos::mos m = blank(64, 64, mos_colour::Colour(0, 255, 0, 0));
    for (int i = 0; i < others; ++i) m[i % 64][1 + i / 64] = numbered(i);
    const mos::mos original = m;
    const std::string f = mos::str_of_mos(m);
    EXPECT_EQ(f.substr(24, 4), std::string(4, '\0')) << others;
    EXPECT_EQ(mos::mos_of_str(f), original) << others;
  }
}

TEST_F(Mos, ATileKeeps254ColoursAndLosesTheRarestOf255) {
  // Tile 0 uses 254 colours; tile 1 the same 254 plus one used once,
  // whose nearest colour is (100, 0, 0, 0).
  mos::mos m = blank(128, 64);
  for (int p = 0; p < 4096; ++p) {
    m[p % 64][p / 64] = mos_colour::Colour(static_cast<std::uint8_t>(p % 254), 0, 0, 0);
    m[64 + p % 64][p / 64] = mos_colour::Colour(static_cast<std::uint8_t>(p % 254), 0, 0, 0);
  }
  const mos_colour rare = mos_colour::Colour(100, 0, 0, 5);
  m[64 + 63][63] = rare;
  mos::mos expected = m;
  expected[64 + 63][63] = mos_colour::Colour(100, 0, 0, 0);

  const std::string f = mos::str_of_mos(m);
  EXPECT_EQ(m, expected);  // the image itself took the merge
  const mos::mos back = mos::mos_of_str(f);
  EXPECT_EQ(back, expected);
  EXPECT_EQ(tile_colours(back, 0, 0).size(), 254u);
  EXPECT_EQ(tile_colours(back, 1, 0).size(), 254u);
}

TEST_F(Mos, TransparencyIsNeverMergedAway) {
  // 255 distinct values where Transparent is the rarest: a colour goes,
  // Transparent stays, and nothing merges into it.
  mos::mos m = blank(64, 64);
  for (int p = 0; p < 4096; ++p) m[p % 64][p / 64] = numbered(p % 254);
  m[0][0] = mos_colour::Transparent();
  const std::string f = mos::str_of_mos(m);
  const mos::mos back = mos::mos_of_str(f);
  EXPECT_EQ(back, m);
  EXPECT_EQ(back[0][0], mos_colour::Transparent());
  EXPECT_EQ(tile_colours(back, 0, 0).size(), 254u);
  EXPECT_EQ(f.substr(24, 4), std::string("\x00\xff\x00\x00", 4));
}

TEST_F(Mos, AFullyColouredTileIsReducedToOnePalette) {
  // 4,096 colours in tile (1, 0); plain neighbours stay untouched.
  mos::mos m = blank(192, 70, mos_colour::Colour(1, 2, 3, 4));
  for (int p = 0; p < 4096; ++p) m[64 + p % 64][p / 64] = numbered(p * 37);
  mos::mos original = m;
  const std::string f = mos::str_of_mos(m);
  const mos::mos back = mos::mos_of_str(f);
  EXPECT_EQ(back, m);  // what was written is the reduced image
  EXPECT_EQ(tile_colours(back, 1, 0).size(), 254u);
  for (int tx = 0; tx < 3; ++tx)
    for (int ty = 0; ty < 2; ++ty)
      if (tx != 1 || ty != 0) {
        EXPECT_EQ(tile_colours(back, tx, ty), tile_colours(original, tx, ty));
      }
  // Every reduced pixel took a colour of its own tile.
  const auto before = tile_colours(original, 1, 0);
  for (const auto& c : tile_colours(back, 1, 0)) EXPECT_TRUE(before.count(c));
  // Encoding the reduced image again changes nothing.
  mos::mos again = back;
  EXPECT_EQ(mos::str_of_mos(again), f);
}

TEST_F(Mos, ReducePaletteKeepsTheCountTableRight) {
  mos::mos m = blank(3, 100);
  std::vector<mos::colour_count> counts;
  for (int i = 0; i < 300; ++i) {
    m[i % 3][i / 3] = numbered(i * 1000);
    counts.push_back({numbered(i * 1000), 1});
  }
  mos::reduce_palette(0, 0, m, counts, 3, 100);
  ASSERT_EQ(counts.size(), 254u);
  long long total = 0;
  std::set<std::vector<int>> listed;
  for (const auto& c : counts) {
    total += c.count;
    listed.insert({c.colour.transparent, c.colour.bytes[0], c.colour.bytes[1], c.colour.bytes[2], c.colour.bytes[3]});
  }
  EXPECT_EQ(total, 300);
  std::set<std::vector<int>> present;
  for (const auto& column : m)
    for (const mos_colour& c : column) present.insert({c.transparent, c.bytes[0], c.bytes[1], c.bytes[2], c.bytes[3]});
  EXPECT_EQ(present, listed);

  std::vector<mos::colour_count> few = {{numbered(1), 1}};
  mos::reduce_palette(0, 0, m, few, 3, 100);
  EXPECT_EQ(few.size(), 1u);
  std::vector<mos::colour_count> many(300, {numbered(1), 1});
  EXPECT_EQ(failure_of([&] { mos::reduce_palette(0, 1, m, many, 3, 100); }), out_of_bounds);
}

TEST_F(Mos, MoscInflatesToTheSameImage) {
  mos::mos m = blank(100, 70);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 70; ++y) m[x][y] = (x + y) % 11 ? numbered(x * y % 50) : mos_colour::Transparent();
  const std::string plain = mos::str_of_mos(m);
  const std::string packed = mosc_of(plain);
  EXPECT_EQ(mos::mos_of_str(packed), mos::mos_of_str(plain));
  const mos::mos_size size = mos::size_of_str(packed);
  EXPECT_EQ(size.bytes, plain);
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 70);

  // A stated size the stream does not reach, or could never reach.
  std::string wrong = packed;
  write_int(wrong, 8, static_cast<long long>(plain.size()) + 1);
  EXPECT_EQ(failure_of([&] { mos::mos_of_str(wrong); }), "Cbif.Error(\"wrong uncompressed size\")");
  write_int(wrong, 8, 0xFFFFFFF0LL);
  EXPECT_EQ(failure_of([&] { mos::size_of_str(wrong); }), "Cbif.Error(\"wrong uncompressed size\")");
  write_int(wrong, 8, static_cast<long long>(plain.size()) - 1);
  EXPECT_EQ(failure_of([&] { mos::mos_of_str(wrong); }), "Cbif.Error(\"uncompress\")");
}

TEST_F(Mos, EveryCutOfAFileFailsCleanly) {
  mos::mos m = blank(65, 3);
  for (int x = 0; x < 65; ++x) m[x][1] = numbered(x);
  m[64][2] = mos_colour::Transparent();
  const std::string plain = mos::str_of_mos(m);
  for (size_t n = 0; n < plain.size(); ++n) {
    const std::string cut = plain.substr(0, n);
    EXPECT_EQ(failure_of([&] { mos::mos_of_str(cut); }), out_of_bounds) << n;
    if (n < 12) {
      EXPECT_EQ(failure_of([&] { mos::size_of_str(cut); }), out_of_bounds) << n;
    }
  }
  const std::string packed = mosc_of(plain);
  for (size_t n = 0; n < packed.size(); ++n) {
    const std::string e = failure_of([&] { mos::mos_of_str(packed.substr(0, n)); });
    EXPECT_TRUE(e == out_of_bounds || e == "Cbif.Error(\"invalid or incomplete deflate data\")" ||
                e == "Cbif.Error(\"wrong uncompressed size\")")
        << n << ": " << e;
  }
  // A packed file whose inflated bytes are a cut image.
  EXPECT_EQ(failure_of([&] { mos::mos_of_str(mosc_of(plain.substr(0, plain.size() - 1))); }), out_of_bounds);
}

TEST_F(Mos, DamagedHeadersFailBeforeAnythingIsAllocated) {
  mos::mos m = blank(65, 3);
  const std::string f = mos::str_of_mos(m);
  // Tiles that do not cover the image.
  std::string fewer = f;
  write_short(fewer, 12, 1);
  EXPECT_EQ(failure_of([&] { mos::mos_of_str(fewer); }), out_of_bounds);
  // A huge image claimed by a small file.
  std::string huge = f;
  write_short(huge, 8, 65535);
  write_short(huge, 10, 65535);
  write_short(huge, 12, 1024);
  write_short(huge, 14, 1024);
  EXPECT_EQ(failure_of([&] { mos::mos_of_str(huge); }), out_of_bounds);
  // Another block size is honoured throughout: one 65 x 3 tile.
  std::string one(24 + 1028 + 65 * 3, '\0');
  one.replace(0, 8, "MOS V1  ");
  write_short(one, 8, 65);
  write_short(one, 10, 3);
  write_short(one, 12, 1);
  write_short(one, 14, 1);
  write_int(one, 16, 128);
  write_int(one, 20, 24);
  one[24 + 4] = 7;  // entry 1
  one[24 + 1028 + 65 * 3 - 1] = 1;
  const mos::mos back = mos::mos_of_str(one);
  EXPECT_EQ(back[64][2], mos_colour::Colour(7, 0, 0, 0));
  EXPECT_EQ(back[63][2], mos_colour::Colour(0, 0, 0, 0));
}

TEST_F(Mos, ImagesThatCannotBeWrittenAreRefused) {
  mos::mos none;
  EXPECT_EQ(failure_of([&] { mos::str_of_mos(none); }), out_of_bounds);
  mos::mos ragged = blank(3, 4);
  ragged[2].pop_back();
  EXPECT_EQ(failure_of([&] { mos::str_of_mos(ragged); }), out_of_bounds);
  mos::mos wide = blank(65536, 1);
  EXPECT_EQ(failure_of([&] { mos::str_of_mos(wide); }),
            "Failure(\"MOS image of 65536 x 1 pixels is too large (at most 65535 x 65535)\")");
  // No rows at all: a header and nothing else.
  mos::mos flat = blank(5, 0);
  const std::string f = mos::str_of_mos(flat);
  EXPECT_EQ(f.size(), 24u);
  EXPECT_EQ(mos::mos_of_str(f), flat);
}

}  // namespace
}  // namespace kemlu
