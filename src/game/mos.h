// Tiled palette images (MOS files, also stored compressed as MOSC): the
// size query, the decoder into a grid of colours and the encoder back into
// an uncompressed MOS V1 file, which gives every 64 x 64 tile its own
// 256-entry palette and merges a tile's rarest colours when it holds too
// many for one palette.
//
// Owns: the MOS V1 layout, the MOSC wrapper (read only) and the colour
// reduction. Does not: write MOSC files, or interpret the bytes of a
// colour (they are compared and copied, never read as channels).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kemlu::mos {

/// One pixel of a decoded image: transparent, or a colour given as the
/// four bytes of its palette entry, in the order the file stores them.
struct mos_colour {
  bool transparent = false;
  std::array<std::uint8_t, 4> bytes{};  ///< meaningless when transparent (kept 0)

  static mos_colour Transparent() {
    mos_colour c;
    c.transparent = true;
    return c;
  }
  static mos_colour Colour(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    mos_colour c;
    c.bytes = {b0, b1, b2, b3};
    return c;
  }
  bool operator==(const mos_colour& o) const {
    return transparent ? o.transparent : !o.transparent && bytes == o.bytes;
  }
};

/// A decoded image: columns from left to right, each from top to bottom,
/// so image[x][y] is the pixel in column x, row y. Every column has the
/// same length, the height.
using mos = std::vector<std::vector<mos_colour>>;

/// The MOS bytes of a MOS or MOSC file and the image size they give.
struct mos_size {
  std::string bytes;  ///< the file itself, or what a MOSC file inflates to
  int width = 0;
  int height = 0;
};

/// The uncompressed MOS bytes (a MOSC file is inflated) with the width and
/// height of their header. Fails with "Not a MOS(C) file: header is %s"
/// for another signature, with the decompression failures for a damaged
/// MOSC file and with the out-of-bounds error for a cut one.
mos_size size_of_str(std::string_view bytes);

/// Decodes a MOS or MOSC file. A file whose palettes or pixels lie past its
/// end, or whose tiles do not cover the image, fails with the
/// out-of-bounds error; nothing partial is returned.
mos mos_of_str(std::string_view bytes);

/// Encodes an image as an uncompressed MOS V1 file. Tiles with 255 or more
/// colours are reduced first, which changes those pixels of the image. An
/// image without columns, or with columns of different lengths, fails
/// with the out-of-bounds error; one wider or higher than 65535 pixels
/// fails with "MOS image of %d x %d pixels is too large (at most 65535 x
/// 65535)".
std::string str_of_mos(mos& image);

/// One distinct colour of a tile and how many of its pixels hold it.
struct colour_count {
  mos_colour colour;
  int count = 0;
};

/// The colour reduction of one tile (tile_row, tile_column), whose
/// distinct colours and pixel counts are counts: while 255 or more
/// colours remain, the least used one (Transparent excepted) is merged
/// into the nearest other colour (the smallest sum of squared byte
/// differences; Transparent is never a target), which takes its pixels in
/// the image and its count. Afterwards counts holds the remaining colours,
/// in their original order. Does nothing below 255 colours.
void reduce_palette(int tile_row, int tile_column, mos& image, std::vector<colour_count>& counts, int tile_width,
                    int tile_height);

}  // namespace kemlu::mos
