// Resource archives: one archive in its three forms (plain, block
// compressed, CBF converted) yields the same bytes; ranges across block
// borders; index checks and their messages; archives that are cut,
// damaged or point outside themselves; building a new archive and its
// index entries.
#include <gtest/gtest.h>

#include <cerrno>

#include <filesystem>
#include <functional>

#include "game/biff.h"
#include "game/cbif.h"
#include "game/key.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/memory_disk.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Disk_in_use;
using testing::Fixture_file;
using testing::Fixture_tileset;
using testing::Memory_disk;
using testing::Output_capture;
using testing::Temp_dir;

using testing::failure_of;

// Takes a long long so that field values above 2147483647, such as 0xFFFFFFF0, can be written
// without a cast.
std::string le32(long long v) { return str_of_int(v); }

// An entry's position here is its index in the archive, so extract_file(a, 2) must give the
// 2500-byte entry. The second entry is empty on purpose: a zero-length resource must survive every
// form.
const std::vector<Fixture_file> sample_files = {
    {1007, testing::sample_bytes(700, 1)},
    {1011, ""},
    {1005, testing::sample_bytes(2500, 2)},
    {1012, "2DA V1.0\n0\n  A B\nX 1 2\n"},
};
// Each row gives tile count, tile size and data, and the data length is count times size: 3 * 100
// = 300. The second row has no tiles at all.
const std::vector<Fixture_tileset> sample_tilesets = {
    {3, 100, testing::sample_bytes(300, 3)},
    {0, 5120, ""},
};

// Everything an archive holds, extracted three ways: whole, as a TIS for
// tilesets, and streamed through copy_file.
struct Contents {
  // The vectors run parallel by entry index, files[i] beside copied_files[i] and tis[i] beside
  // copied_tis[i].
  std::vector<std::string> files, tis, copied_files, copied_tis;
  // Member-wise comparison of the four vectors, so a missing entry or a changed order counts as a
  // difference too.
  bool operator==(const Contents&) const = default;
};

// Runs copy_file into an in-memory stream and returns what arrived. The tileset flag chooses which
// table i indexes; there is no quiet argument, so an index failure reached through here is printed
// as well as thrown.
std::string copied(biff::Archive& a, long long i, bool tileset) {
  testing::Memory_file out;
  biff::copy_file(a, i, out.get(), tileset);
  return out.text();
}

Contents contents_of(biff::Archive& a) {
  Contents c;
  for (long long i = 0; i < static_cast<long long>(a.files.size()); ++i) {
    c.files.push_back(biff::extract_file(a, i, false));
    c.copied_files.push_back(copied(a, i, false));
  }
  for (long long i = 0; i < static_cast<long long>(a.tilesets.size()); ++i) {
    c.tis.push_back(biff::extract_tis(a, i, false));
    c.copied_tis.push_back(copied(a, i, true));
  }
  return c;
}

// Tilesets lie in an archive without their TIS header, so the expected text puts tis_header in
// front of the stored data. Streaming must give exactly what extraction gives, hence the plain
// copies into the copied_ vectors.
Contents expected_contents() {
  Contents c;
  for (const auto& f : sample_files) c.files.push_back(f.bytes);
  for (const auto& t : sample_tilesets) c.tis.push_back(biff::tis_header(t.tiles, t.tile_size) + t.data);
  c.copied_files = c.files;
  c.copied_tis = c.tis;
  return c;
}

class Biff : public ::testing::Test {
 protected:
  // Utility flags and directory listings are process-wide state, so they are reset before each
  // test; the destructor drops the listings again so that none of this temporary folder outlives
  // it.
  Biff() {
    testing::reset_util_flags();
    platform::forget_listings();
  }
  ~Biff() override { platform::forget_listings(); }
  Temp_dir dir;
  // The uncompressed archive that the tests compress, cut or damage. Its tables start at byte 20
  // with four file entries of 16 bytes, followed by two tileset entries of 20 bytes, so a byte
  // position in this string can be worked out by hand.
  const std::string plain = testing::biff_bytes(sample_files, sample_tilesets);

  // Returns the full path for load_biff. The listings are dropped before every write because a
  // test may add or replace files after it has already opened others.
  std::string write(const std::string& rel, const std::string& bytes) {
    platform::forget_listings();
    return dir.write(rel, bytes);
  }
};

TEST_F(Biff, TheThreeFormsOfOneArchiveYieldTheSameBytes) {
  Output_capture out;
  const std::string plain_path = write("data/plain.bif", plain);
  const std::string bifc = testing::bifc_bytes(plain, 128);
  const std::string bifc_path = write("data/blocks.bif", bifc);
  // A block size of 1 MiB exceeds the whole archive, which gives the case of a single block beside
  // the many blocks of 128 bytes above.
  const std::string one_block_path = write("data/one.bif", testing::bifc_bytes(plain, 1 << 20));
  const std::string cbf_path = write("data/single.cbf", testing::cbf_bytes(plain));
  // The target folder has to exist for the converted file, and it is made here so that the test
  // does not depend on the conversion making it.
  std::filesystem::create_directories(dir.path() / "cache/data");
  const std::string cached = biff::cbf_cache_path(dir.str(), "data/single.bif");
  EXPECT_EQ(cbif::cbf2bif(cbf_path, cached), static_cast<long long>(plain.size()));

  const Contents want = expected_contents();
  for (const std::string& path : {plain_path, bifc_path, one_block_path, cached}) {
    biff::Archive a = biff::load_biff(path);
    // Only the block-compressed files count as compressed. The CBF is converted to a plain archive
    // in the cache first, and that plain file is what gets opened.
    EXPECT_EQ(a.compressed, path == bifc_path || path == one_block_path) << path;
    EXPECT_EQ(a.files.size(), 4u);
    EXPECT_EQ(a.tilesets.size(), 2u);
    EXPECT_TRUE(contents_of(a) == want) << path;
  }
  // The whole console text is compared, so conversion and extraction must print nothing. For a
  // compressed archive the size shown is that of the file on disk, not of its inflated content.
  EXPECT_EQ(out.console(),
            sprintf("[%s] %d bytes, 4 files, 2 tilesets\n", plain_path, plain.size()) +
                sprintf("[%s] %d bytes (compressed), 4 files, 2 tilesets\n", bifc_path, bifc.size()) +
                sprintf("[%s] %d bytes (compressed), 4 files, 2 tilesets\n", one_block_path,
                        file_size(one_block_path)) +
                sprintf("[%s] %d bytes, 4 files, 2 tilesets\n", cached, plain.size()));
}

TEST_F(Biff, EntriesReadInAnyOrderAreTheSame) {
  // Many small entries, so that reading in table order is served from
  // what was read ahead, and other orders are not.
  std::vector<Fixture_file> files;
  // The sizes are 0, 37, 74 and so on, wrapping at 500: entry 14 has 518 % 500 = 18 bytes. As 37
  // and 500 share no factor, no two of the 200 entries have the same size, so returning a wrong
  // entry shows up at once.
  for (unsigned i = 0; i < 200; ++i) files.push_back({1007, testing::sample_bytes(i * 37 % 500, i)});
  const std::string bytes = testing::biff_bytes(files, {});
  Output_capture out;
  // Both forms go to the same file name; the archive of the first pass is destroyed at the end of
  // its pass, before the second write.
  for (const std::string& form : {bytes, testing::bifc_bytes(bytes, 1000)}) {
    biff::Archive a = biff::load_biff(write("many.bif", form));
    // Four passes: forwards, backwards, scattered, and each of the first hundred entries twice in
    // a row. Steps of 73 visit each entry once, since 73 and 200 share no factor: 0, 73, 146, 19
    // and so on.
    std::vector<long long> order;
    for (long long i = 0; i < 200; ++i) order.push_back(i);
    for (long long i = 199; i >= 0; --i) order.push_back(i);
    for (long long i = 0; i < 200; ++i) order.push_back(i * 73 % 200);
    for (long long i = 0; i < 200; ++i) order.push_back(i / 2);
    for (long long i : order) ASSERT_EQ(biff::extract_file(a, i, false), files[static_cast<size_t>(i)].bytes) << i;
  }
}

TEST_F(Biff, CompressedRangesAcrossBlockBordersAreExact) {
  // Declared outside the block so that the archive stays open while the capture, needed only to
  // hide the loading line, ends with the block.
  biff::Archive a;
  {
    Output_capture quiet;
    // Blocks of 37 bytes put borders at 37, 74, 111 up to 296, so the ranges below, which stay
    // within the first 300 bytes, meet eight of them.
    a = biff::load_biff(write("real.bif", testing::bifc_bytes(plain, 37)));
  }
  // Lengths up to 80 are tried one by one, since 80 bytes can already touch four blocks: from byte
  // 36 they take 1, 37, 37 and 5. Longer ranges only repeat that pattern, so they go in steps of
  // 13. Length 0 is tried at every start.
  for (long long start = 0; start <= 300; ++start)
    for (long long length = 0; start + length <= 300; length += (length < 80 ? 1 : 13)) {
      const std::string want = plain.substr(static_cast<size_t>(start), static_cast<size_t>(length));
      ASSERT_EQ(biff::read_compressed_biff(a, start, length), want) << start << "+" << length;
    }
  // Pieces come block by block, the first cut at the front and the last
  // at the back.
  std::vector<std::string> pieces;
  // The range is [30, 80): 7 bytes up to the border at 37, the full block up to 74, then 6 more,
  // 50 in all. The pieces are copied into strings because a view need not stay valid after the
  // callback returns.
  biff::read_compressed_biff_internal(a, 30, 50, [&](std::string_view p) { pieces.emplace_back(p); });
  EXPECT_EQ(pieces, (std::vector<std::string>{plain.substr(30, 7), plain.substr(37, 37), plain.substr(74, 6)}));
  pieces.clear();
  // For an empty request the callback is not called at all, rather than called with an empty
  // piece.
  biff::read_compressed_biff_internal(a, 40, 0, [&](std::string_view p) { pieces.emplace_back(p); });
  EXPECT_TRUE(pieces.empty());
  const long long size = static_cast<long long>(plain.size());
  // The range in the message is half open: 6 bytes from size - 5 end at size + 1, one past the
  // content. The same start with 5 bytes ends exactly at the end and must work.
  EXPECT_EQ(failure_of([&] { biff::read_compressed_biff(a, size - 5, 6); }),
            Failure(sprintf("BIFC data [%d, %d) lies past the end of the content (%d bytes)", size - 5, size + 1, size))
                .text());
  EXPECT_EQ(biff::read_compressed_biff(a, size - 5, 5), plain.substr(plain.size() - 5));
}

TEST_F(Biff, OnlyTheBlocksARequestOverlapsAreInflated) {
  std::string bifc = testing::bifc_bytes(plain, 128);
  // Damage the data of the last block: opening and every entry before it
  // still work, the entry that lies in it fails as damaged.
  bifc[bifc.size() - 3] ^= 0x55;
  const std::string path = write("late.bif", bifc);
  Output_capture out;
  // Opening has to succeed although the last block is damaged, which shows that loading does not
  // inflate every block.
  biff::Archive a = biff::load_biff(path);
  EXPECT_EQ(biff::extract_file(a, 0, false), sample_files[0].bytes);
  EXPECT_EQ(biff::extract_file(a, 2, false), sample_files[2].bytes);
  // Tileset 0 holds the last data of the archive, because tileset 1 is empty, so its 300 bytes
  // reach into the damaged block. The inflation error itself comes through unchanged; the line
  // naming the archive and the tileset is printed in addition.
  EXPECT_EQ(failure_of([&] { biff::extract_tis(a, 0, false); }),
            "Cbif.Error(\"invalid or incomplete deflate data\")");
  EXPECT_NE(out.console().find(sprintf("ERROR: BIFF [%s]: unable to extract tileset 0\n", path)), std::string::npos);
}

TEST_F(Biff, IndexChecksNameTheRangeUnlessQuiet) {
  Output_capture out;
  const std::string path = write("x.bif", plain);
  biff::Archive a = biff::load_biff(path);
  // The loading line is already on the console, so the checks below compare against this text or
  // look only at what follows it.
  const std::string before = out.console();
  // The third argument is the quiet flag. It suppresses the printed line but not the failure, and
  // a negative index is refused like one past the end.
  EXPECT_EQ(failure_of([&] { biff::extract_file(a, 4, true); }), "Failure(\"invalid biff file entry\")");
  EXPECT_EQ(failure_of([&] { biff::extract_tis(a, 2, true); }), "Failure(\"invalid biff tileset entry\")");
  EXPECT_EQ(failure_of([&] { biff::check_file(a, -1, true); }), "Failure(\"invalid biff file entry\")");
  EXPECT_EQ(out.console(), before);

  EXPECT_EQ(failure_of([&] { biff::extract_file(a, 4, false); }), "Failure(\"invalid biff file entry\")");
  EXPECT_EQ(failure_of([&] { copied(a, 2, true); }), "Failure(\"invalid biff tileset entry\")");
  // The printed range includes both ends: four files are 0--3 and two tilesets 0--1, so the index
  // one past the last is the smallest that fails.
  EXPECT_EQ(out.console().substr(before.size()),
            "ERROR: BIFF [" + path +
                "] has file entries 0--3, cannot extract file at entry 4 (this BIFF and your KEY file don't match)\n"
                "ERROR: BIFF [" + path +
                "] has tileset entries 0--1, cannot extract tileset at entry 2 (this BIFF and your KEY file don't "
                "match)\n");
}

TEST_F(Biff, OpeningFailuresAreAnnounced) {
  Output_capture out;
  // The inputs fail at successive stages: 7 bytes are one too few for the signature, then a full
  // signature of another kind, then a correct signature in a header of 15 bytes where 20 are
  // needed.
  const struct {
    const char* name;
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"short.bif", "BIFFV1 ", "Failure(\"not a valid BIFF file (wrong sig)\")"},
      {"other.bif", "KEY V1  " + plain.substr(8), "Failure(\"BIFF file signature unsupported: KEY V1  \")"},
      {"header.bif", plain.substr(0, 15), "Failure(\"BIFF header cut short (15 of 20 bytes)\")"},
  };
  for (const auto& c : cases) {
    const std::string path = write(c.name, c.bytes);
    EXPECT_EQ(failure_of([&] { biff::load_biff(path); }), c.failure) << c.name;
    // The announcement repeats the text of the thrown failure after the archive's path, so both
    // are checked against the same string.
    EXPECT_NE(out.console().find("ERROR: BIFF [" + path + "] cannot be loaded: " + c.failure + "\n"),
              std::string::npos)
        << c.name;
  }
  // An archive that the index lists but the disk lacks fails only here,
  // when it is opened for a resource.
  const std::string missing = dir.str() + "/data/missing.bif";
  const std::string f = failure_of([&] { biff::load_biff(missing); });
  EXPECT_EQ(f, "Sys_error(\"" + missing + ": No such file or directory\")");
}

TEST_F(Biff, EveryCutOfAnArchiveFailsCleanlyOrReadsTrueBytes) {
  const std::vector<Fixture_file> files = {{1007, testing::sample_bytes(90, 4)}, {1011, "abc"}};
  const std::vector<Fixture_tileset> tilesets = {{2, 20, testing::sample_bytes(40, 5)}};
  const std::string whole = testing::biff_bytes(files, tilesets);
  const std::string forms[] = {whole, testing::bifc_bytes(whole, 32)};
  Output_capture out;
  for (const std::string& form : forms) {
    // Runs from the empty file up to and including the uncut one. Each length must end either in a
    // failure of the expected kind or in the exact bytes; a short result without a failure is an
    // error.
    for (size_t n = 0; n <= form.size(); ++n) {
      const std::string path = write("cut.bif", form.substr(0, n));
      biff::Archive a;
      const std::string opened = failure_of([&] { a = biff::load_biff(path); });
      // The helper returns this text when nothing was thrown. A failure on opening leaves no
      // archive to read from, so the loop goes on with the next length.
      if (opened != "no failure") {
        EXPECT_TRUE(opened.rfind("Failure(", 0) == 0 || opened.rfind("Invalid_argument(", 0) == 0) << n << opened;
        continue;
      }
      for (long long i = 0; i < static_cast<long long>(a.files.size()); ++i) {
        std::string got;
        const std::string f = failure_of([&] { got = biff::extract_file(a, i, true); });
        if (f == "no failure") {
          EXPECT_EQ(got, files[static_cast<size_t>(i)].bytes) << n;
        } else {
          EXPECT_EQ(f.rfind("Failure(", 0), 0u) << n << f;
        }
      }
      std::string got;
      const std::string f = failure_of([&] { got = biff::extract_tis(a, 0, true); });
      if (f == "no failure") {
        EXPECT_EQ(got, biff::tis_header(2, 20) + tilesets[0].data) << n;
      } else {
        EXPECT_EQ(f.rfind("Failure(", 0), 0u) << n << f;
      }
    }
  }
}

TEST_F(Biff, EntriesAndBlocksPointingOutsideFailCleanly) {
  Output_capture out;
  // 20 header bytes and four file entries of 16 bytes give 84. Within a tileset entry the tile
  // count is at +8 and the tile size at +12, so the rows that change t0 + 8 hit the count, and
  // eight bytes written there change the size as well.
  const long long t0 = 20 + 16 * 4;  // first tileset entry
  // The first row keeps the entry's real size, which gives the end in its message: 4294967280 +
  // 700 = 4294967980. In the row with 0x10000 tiles the tile size stays 100, so the tileset claims
  // 6553600 bytes.
  const struct {
    const char* what;
    size_t at;
    std::string bytes;
    std::string failure;  // of extract_file 0 / extract_tis 0, or of opening
  } cases[] = {
      {"file offset far away", 20 + 4, le32(0xFFFFFFF0LL), "BIFF data [4294967280, 4294967980) lies past"},
      {"file size too large", 20 + 8, le32(0xFFFFFFFFLL), "BIFF data ["},
      {"tiles times size too large", static_cast<size_t>(t0 + 8), le32(0xFFFFFFFFLL) + le32(0xFFFFFFFFLL),
       "tileset of 4294967295 tiles of 4294967295 bytes is too large"},
      {"tile data past the end", static_cast<size_t>(t0 + 8), le32(0x10000),
       "BIFF data ["},
      {"file count huge", 8, le32(0xFFFFFFFFLL), "BIFF tables end at byte"},
      {"tileset count huge", 12, le32(0x7FFFFFFF), "BIFF tables end at byte"},
      {"table offset far away", 16, le32(0xFFFFFF00LL), "BIFF tables end at byte"},
  };
  for (const auto& c : cases) {
    for (bool compressed : {false, true}) {
      std::string bytes = plain;
      bytes.replace(c.at, c.bytes.size(), c.bytes);
      // The damage is done before compressing, so the blocks themselves are sound and only the
      // archive inside them is wrong. This tests the checks on the content, apart from those on
      // the block headers further down.
      if (compressed) bytes = testing::bifc_bytes(bytes, 64);
      const std::string path = write("bad.bif", bytes);
      std::string f;
      biff::Archive a;
      f = failure_of([&] { a = biff::load_biff(path); });
      // Bad counts and table offsets already fail on opening, bad entries only when they are used.
      // The position of the damage tells which table to read from: at or beyond t0 it is the
      // tileset table.
      if (f == "no failure") {
        f = failure_of([&] {
          if (c.at >= static_cast<size_t>(t0)) biff::extract_tis(a, 0, true);
          else biff::extract_file(a, 0, true);
        });
        if (f == "no failure") f = failure_of([&] { copied(a, 0, c.at >= static_cast<size_t>(t0)); });
      }
      // Range failures start with BIFC instead of BIFF when the archive is compressed, so only
      // that shorter beginning is compared there. The other messages are the same in both forms.
      std::string want = c.failure;
      if (compressed && want.rfind("BIFF data", 0) == 0) want = "BIFC data [";
      EXPECT_NE(f.find(want), std::string::npos) << c.what << (compressed ? " (compressed): " : ": ") << f;
    }
  }

  // Damaged block headers of a compressed archive.
  const std::string bifc = testing::bifc_bytes(plain, 64);
  // The first block starts after a 12-byte file header. A block begins with its inflated size,
  // then its compressed size at +4, and its data follows at +8, so b0 + 8 + cs0 is where the
  // second block starts.
  const long long b0 = 12;
  const long long cs0 = uint32_of_str_off(bifc, b0 + 4);
  const struct {
    const char* what;
    long long at;
    std::string bytes;
    std::string failure;
  } blocks[] = {
      {"compressed size past the end", b0 + 4, le32(0x7FFFFFFF), "holds 2147483647 compressed bytes, past the end"},
      {"impossible inflation", b0, le32(0xFFFFFFF0LL), "is damaged"},
      {"second block cut", b0 + 8 + cs0, le32(64).substr(0, 3), ""},
  };
  for (const auto& c : blocks) {
    std::string bytes = bifc;
    // The row without a message cuts the file at its position and appends three bytes, leaving an
    // incomplete size field in the second block's header. The other rows overwrite bytes in place
    // and keep the length.
    if (c.failure.empty())
      bytes = bytes.substr(0, static_cast<size_t>(c.at)) + c.bytes;
    else
      bytes.replace(static_cast<size_t>(c.at), c.bytes.size(), c.bytes);
    const std::string path = write("blocks.bif", bytes);
    const std::string f = failure_of([&] { biff::load_biff(path); });
    EXPECT_EQ(f.rfind("Failure(", 0), 0u) << c.what << ": " << f;
    EXPECT_NE(f.find(c.failure), std::string::npos) << c.what << ": " << f;
  }
}

TEST_F(Biff, AnOpenArchiveMovesWithItsDescriptor) {
  Output_capture out;
  biff::Archive a = biff::load_biff(write("m.bif", plain));
  const int fd = a.descriptor();
  // The move hands over the descriptor itself: same number, no second opening, and the source
  // reports closed. Otherwise two objects could close one descriptor.
  biff::Archive b = std::move(a);
  EXPECT_FALSE(a.is_open());
  EXPECT_EQ(b.descriptor(), fd);
  EXPECT_EQ(biff::extract_file(b, 0, true), sample_files[0].bytes);
  b.close();
  EXPECT_FALSE(b.is_open());
}

TEST_F(Biff, CbfCachePathsStayInTheCacheFolder) {
  EXPECT_EQ(biff::cbf_cache_path("/g", "data/area.bif"), "/g/cache/data/area.bif");
  // Two dots inside a name are allowed; only a path part that is exactly two dots is refused. The
  // list below tries this with both kinds of slash, after a drive prefix, and in last place.
  EXPECT_EQ(biff::cbf_cache_path("/g", "data/a..b.bif"), "/g/cache/data/a..b.bif");
  for (const char* bad : {"../x.bif", "data/../../x.bif", "data\\..\\..\\x.bif", "..", "data/..", "c:..\\x.bif"})
    EXPECT_EQ(failure_of([&] { biff::cbf_cache_path("/g", bad); }),
              Failure(sprintf("archive name [%s] leads out of the cache folder", bad)).text())
        << bad;
}

// Building archives runs on an in-memory game folder.
class Save_biff : public ::testing::Test {
 protected:
  Save_biff() : disk("/game"), in_use(disk) { testing::reset_util_flags(); }
  Memory_disk disk;
  // Declared after the disk it refers to, so it is constructed after the disk and destroyed before
  // it.
  Disk_in_use in_use;

  // Builds an index whose resources all sit in archive 0 as file 0. The archive count is a
  // parameter so that a test can fill the index up to its limit.
  key_index index_with(std::vector<std::pair<std::string, int>> resources, int archives = 1) {
    key_index k;
    for (int i = 0; i < archives; ++i) k.biffs.push_back({100, sprintf("DATA\\OLD%d.BIF", i), 1});
    for (auto& [name, type] : resources) k.resources.push_back({name, type, 0, 0, 0});
    // The lookup table is derived from the resource list, so it has to be made after the last
    // resource is added.
    k.table = key::table_of_resources(k.resources);
    return k;
  }
};

TEST_F(Save_biff, ArchiveAndIndexEntriesMatchAHandComputedHeader) {
  const std::string a_bcs = "0123456789";
  const std::string tiles = testing::sample_bytes(2 * 5120, 11);
  const std::string b_tis = biff::tis_header(2, 5120) + tiles;
  disk.add_file("/game/in/a.bcs", a_bcs);
  disk.add_file("/game/in/b.tis", b_tis);
  disk.add_file("/game/in/c.xyz", "unknown");
  disk.add_file("/game/in/empty.itm", "");
  disk.add_dir("/game/data");
  // A.BCS (1007) will be replaced by the new file. B has the name of the new tileset but another
  // type, 1005, so it must stay.
  const key_index old = index_with({{"A", 1007}, {"B", 1005}});

  Output_capture out(true);
  const key_index k =
      biff::save_biff(old, "data/new.bif", {"in/a.bcs", "in/b.tis", "in/c.xyz", "in/empty.itm", "in/missing.wav"});
  // The total counts the input files whole: 10 bytes for a.bcs and 24 + 10240 for b.tis with its
  // TIS header, 10274 in all. The empty and the missing input are left out without a message, the
  // unknown type with a warning in the log only. The 3ef in the log is type 1007 in hexadecimal.
  EXPECT_EQ(out.console(), "[data/new.bif] will contain 2 resources totalling 10274 bytes\n");
  EXPECT_EQ(out.log(),
            "WARNING: Not including [in/c.xyz]: unknown resource type\n"
            "[data/new.bif] will contain 2 resources totalling 10274 bytes\n"
            "[data/new.bif] incorporating [in/a.bcs]\n"
            "[data/new.bif] incorporating [in/b.tis]\n"
            "KEY: Duplicate: A.3ef\n");

  // The offsets follow from the table sizes: 20 + 16 + 20 = 56 for the first data, and 56 + 10 =
  // 66 for the tiles. A locator keeps the file index in its low 14 bits and the tileset number
  // above them, so tileset 1 is 16384.
  const std::string header =
      "BIFFV1  "s + le32(1) + le32(1) + le32(20) +
      // file entry: locator 0, offset 56, size 10, type BCS
      le32(0) + le32(56) + le32(10) + "\xEF\x03\x00\x00"s +
      // tileset entry: locator 16384, offset 66, 2 tiles of 5120, type TIS
      le32(16384) + le32(66) + le32(2) + le32(5120) + "\xEB\x03\x00\x00"s;
  ASSERT_EQ(header.size(), 56u);
  const auto written = disk.contents("/game/data/new.bif");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, header + a_bcs + tiles);

  ASSERT_EQ(k.biffs.size(), 2u);
  EXPECT_EQ(k.biffs[1].name, "data\\new.bif");
  EXPECT_EQ(k.biffs[1].length, static_cast<long long>(written->size()));
  EXPECT_EQ(k.biffs[1].locations, 1);
  ASSERT_EQ(k.resources.size(), 3u);
  // Newest first, the older A.BCS dropped, the tileset last.
  const struct {
    // Tileset numbers count from 1, and 0 marks a resource that is an ordinary file. Archive 1 is
    // the new one, appended after the old archive 0.
    const char* name;
    int type, file, tileset, archive;
  } want[] = {{"A", 1007, 0, 0, 1}, {"B", 1005, 0, 0, 0}, {"B", 1003, 0, 1, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(k.resources[i].name, want[i].name) << i;
    EXPECT_EQ(k.resources[i].type, want[i].type) << i;
    EXPECT_EQ(k.resources[i].file_index, want[i].file) << i;
    EXPECT_EQ(k.resources[i].tileset_index, want[i].tileset) << i;
    EXPECT_EQ(k.resources[i].archive, want[i].archive) << i;
  }
  EXPECT_EQ(key::find_resource(k, "a", "bcs").archive, 1);

  // Saved and loaded again, the index finds the new resources in the new
  // archive, and the tileset comes back with its header.
  const key_index again = key::load_key("chitin.key", key::marshal_key(k));
  const key::resource_place p = key::bif_of_resource(again, "B", "TIS");
  // The name comes back from the saved index in upper case with forward slashes, while the file
  // was written as data/new.bif; opening it therefore relies on lookup that ignores case.
  EXPECT_EQ(p.archive, "DATA/NEW.BIF");
  biff::Archive arch = biff::load_biff(p.archive);
  // The index counts tilesets from 1 and extract_tis from 0, hence the subtraction. File indexes
  // need none.
  EXPECT_EQ(biff::extract_tis(arch, p.tileset_index - 1, false), b_tis);
  EXPECT_EQ(biff::extract_file(arch, key::bif_of_resource(again, "A", "BCS").file_index, false), a_bcs);
}

// A disk on which one input cannot be opened, so that a build fails after
// the archive's header has been written.
class Failing_open_disk : public Memory_disk {
 public:
  using Memory_disk::Memory_disk;
  std::string refused;
  // Errors are returned as negative errno values. The path must match exactly; other paths go to
  // the in-memory disk as usual.
  int open(const std::string& path, int flags, unsigned mode) override {
    if (path == refused) return -EIO;
    return Memory_disk::open(path, flags, mode);
  }
};

TEST(Save_biff_failure, AFailedRebuildLeavesTheOldArchiveAsItWas) {
  Failing_open_disk disk("/game");
  Disk_in_use in_use(disk);
  disk.add_file("/game/data/old.bif", "OLD ARCHIVE");
  disk.add_file("/game/in/a.bcs", "aaaa");
  disk.add_file("/game/in/b.bcs", "bbbb");
  // The first input can still be read, so the build is under way when the second one fails.
  disk.refused = "/game/in/b.bcs";
  Output_capture out;
  EXPECT_NE(failure_of([&] { biff::save_biff(key::null_key(), "data/old.bif", {"in/a.bcs", "in/b.bcs"}); }),
            "no failure");
  EXPECT_EQ(disk.contents("/game/data/old.bif"), std::optional<std::string>("OLD ARCHIVE"));
  for (const auto& p : disk.paths()) EXPECT_EQ(p.find("kemlu-"), std::string::npos) << p;  // no temporary left
}

TEST_F(Save_biff, TilesetsWithoutAHeaderAreStoredWhole) {
  // 5220 bytes without a TIS signature: one full tile of 5120 and 100 bytes over. The entry counts
  // one tile, but all 5220 bytes are stored. With a single tileset entry the data starts at 20 +
  // 20 = 40.
  const std::string raw = testing::sample_bytes(5120 + 100, 12);
  disk.add_file("/game/raw.tis", raw);
  disk.add_file("/game/short.tis", "TIS V1  \x01");
  Output_capture out;
  const key_index k = biff::save_biff(key::null_key(), "x.bif", {"raw.tis"});
  const std::string bytes = *disk.contents("/game/x.bif");
  EXPECT_EQ(bytes.substr(20), le32(16384) + le32(40) + le32(1) + le32(5120) + "\xEB\x03\x00\x00"s + raw);
  EXPECT_EQ(k.biffs[0].name, "x.bif");
  EXPECT_EQ(k.resources[0].tileset_index, 1);

  // A TIS signature without room for the header is refused before
  // anything is written.
  EXPECT_EQ(failure_of([&] { biff::save_biff(key::null_key(), "y.bif", {"short.tis"}); }),
            "Failure(\"[short.tis] is shorter than its TIS header\")");
  EXPECT_FALSE(disk.contents("/game/y.bif").has_value());
}

TEST_F(Save_biff, ArchivesTheLocatorsCannotAddressAreRefused) {
  Output_capture out;
  // The limits come from the 32-bit locator: 14 bits for files (16384), 6 for tilesets (1 to 63,
  // as 0 means none) and 12 for archives (4096). Each limit is tested with one too many, and for
  // tilesets and archives also with the largest number that fits.
  for (int i = 0; i < 64; ++i) disk.add_file(sprintf("/game/t/T%d.TIS", i), "tile data");
  std::vector<std::string> tis;
  for (int i = 0; i < 64; ++i) tis.push_back(sprintf("t/T%d.TIS", i));
  EXPECT_EQ(failure_of([&] { biff::save_biff(key::null_key(), "t.bif", tis); }),
            "Failure(\"cannot build [t.bif]: 64 tilesets, at most 63 fit in one archive\")");
  tis.pop_back();
  EXPECT_EQ(biff::save_biff(key::null_key(), "t.bif", tis).resources.back().tileset_index, 63);

  std::vector<std::string> many;
  // The bound is inclusive, which makes 16385 files, one more than fit.
  for (int i = 0; i <= 16384; ++i) {
    disk.add_file(sprintf("/game/f/%d.BCS", i), "x");
    many.push_back(sprintf("f/%d.BCS", i));
  }
  EXPECT_EQ(failure_of([&] { biff::save_biff(key::null_key(), "f.bif", many); }),
            "Failure(\"cannot build [f.bif]: 16385 files, at most 16384 fit in one archive\")");

  disk.add_file("/game/a.bcs", "x");
  EXPECT_EQ(failure_of([&] { biff::save_biff(index_with({}, 4096), "a.bif", {"a.bcs"}); }),
            "Failure(\"cannot build [a.bif]: the index already lists 4096 archives, the most it can address\")");
  // With 4095 archives listed, numbered 0 to 4094, the new one gets 4095, the last number that 12
  // bits can hold.
  EXPECT_EQ(biff::save_biff(index_with({}, 4095), "a.bif", {"a.bcs"}).resources[0].archive, 4095);
  EXPECT_FALSE(disk.contents("/game/f.bif").has_value());
}

}  // namespace
}  // namespace kemlu
