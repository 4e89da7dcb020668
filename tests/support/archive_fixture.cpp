// Fixture archives, laid out by hand with zlib called directly.
#include "support/archive_fixture.h"

#include <zlib.h>

#include <stdexcept>

namespace kemlu::testing {

namespace {

// Writes the low 32 bits of v, lowest byte first, over bytes that already exist; s must reach at
// least to at + 4. 0x1234 becomes 34 12 00 00.
void put32(std::string& s, size_t at, unsigned long long v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put16(std::string& s, size_t at, unsigned v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
std::string le32(unsigned long long v) {
  std::string s(4, '\0');
  put32(s, 0, v);
  return s;
}

// compressBound gives the worst-case size, so the buffer is big enough at any level. compress2
// then sets n to the size really used, and the string is cut to it.
std::string deflate(const std::string& in, int level) {
  uLongf n = compressBound(in.size());
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()), in.size(),
                level) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(n);
  return out;
}

}  // namespace

std::string biff_bytes(const std::vector<Fixture_file>& files, const std::vector<Fixture_tileset>& tilesets) {
  // The tables are reserved up front and filled in as data is appended, so out.size() is each
  // entry's data offset at the time it is written. Two files of 3 and 5 bytes without tilesets
  // give head = 20 + 32 = 52 and offsets 52 and 55.
  const size_t head = 20 + 16 * files.size() + 20 * tilesets.size();
  std::string out(head, '\0');
  out.replace(0, 8, "BIFFV1  ");
  put32(out, 8, files.size());
  put32(out, 12, tilesets.size());
  put32(out, 16, 20);
  for (size_t i = 0; i < files.size(); ++i) {
    const size_t at = 20 + 16 * i;
    put32(out, at, i);
    put32(out, at + 4, out.size());
    put32(out, at + 8, files[i].bytes.size());
    put16(out, at + 12, static_cast<unsigned>(files[i].type));
    out += files[i].bytes;
  }
  for (size_t j = 0; j < tilesets.size(); ++j) {
    const size_t at = 20 + 16 * files.size() + 20 * j;
    // Tilesets are numbered from 1 in the bits above the low 14: the first gets 16384, the second
    // 32768.
    put32(out, at, (j + 1) << 14);
    put32(out, at + 4, out.size());
    put32(out, at + 8, tilesets[j].tiles);
    put32(out, at + 12, tilesets[j].tile_size);
    put16(out, at + 16, 1003);
    out += tilesets[j].data;
  }
  return out;
}

// Each block is its plain size, its compressed size and its own zlib stream. 25 bytes with
// block_size 10 give blocks of 10, 10 and 5. block_size must be above zero, or the loop would not
// advance.
std::string bifc_bytes(const std::string& biff, size_t block_size, int level) {
  std::string out = "BIFCV1.0" + le32(biff.size());
  for (size_t at = 0; at < biff.size(); at += block_size) {
    const std::string part = biff.substr(at, block_size);
    const std::string z = deflate(part, level);
    out += le32(part.size()) + le32(z.size()) + z;
  }
  return out;
}

std::string cbf_bytes(const std::string& biff, const std::string& name) {
  const std::string z = deflate(biff, 6);
  return "BIF V1.0" + le32(name.size()) + name + le32(biff.size()) + le32(z.size()) + z;
}

std::string sample_bytes(size_t n, unsigned seed) {
  std::string s(n, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    // Unsigned arithmetic wraps, so a seed gives the same sequence on each run, and a shorter
    // sample is a prefix of a longer one. The top four bits then choose: 0 to 11 give a letter
    // from a to d, 12 to 15 a raw byte.
    x = x * 1103515245u + 12345u;
    // Mostly a few letters, so that it compresses, with some noise.
    s[i] = (x >> 28) < 12 ? static_cast<char>('a' + ((x >> 24) & 3)) : static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace kemlu::testing
