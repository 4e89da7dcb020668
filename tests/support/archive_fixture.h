// Builders of small synthetic resource archives for tests, written
// independently of the program's own archive writer: a plain archive from
// a list of files and tilesets, its block-compressed form with blocks of
// a chosen size, and its single-stream ".cbf" form.
#pragma once

#include <string>
#include <vector>

namespace kemlu::testing {

/// One file of a fixture archive: its type code and bytes.
struct Fixture_file {
  int type = 0;
  std::string bytes;
};

/// One tileset of a fixture archive: tile count, tile size and the tile
/// data (tiles * tile_size bytes), stored without a TIS header.
struct Fixture_tileset {
  long long tiles = 0;
  long long tile_size = 0;
  std::string data;
};

/// A plain "BIFFV1  " archive: header, file table, tileset table, then
/// the file data and the tile data in order.
std::string biff_bytes(const std::vector<Fixture_file>& files, const std::vector<Fixture_tileset>& tilesets);

/// The block-compressed form of a plain archive: "BIFCV1.0", the total
/// size, then blocks of at most block_size uncompressed bytes each.
std::string bifc_bytes(const std::string& biff, size_t block_size, int level = 6);

/// The single-stream form: "BIF V1.0", a name, the sizes and one zlib
/// stream of the plain archive.
std::string cbf_bytes(const std::string& biff, const std::string& name = "fixture.bif");

/// Deterministic bytes of some variety (compressible, not constant).
std::string sample_bytes(size_t n, unsigned seed);

}  // namespace kemlu::testing
