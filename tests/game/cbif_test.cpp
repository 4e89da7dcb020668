// The zlib wrappers: compress and uncompress with their size rules and
// failures, damaged streams, and the conversion of CBF files.
#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <functional>

#include "game/cbif.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Output_capture;
using testing::Temp_dir;

using testing::failure_of;

// This is the text failure_of gives for a stream zlib cannot finish or verify. Bad headers, cut
// data and failed checksums share it, so the tests compare against one constant.
const std::string damaged = "Cbif.Error(\"invalid or incomplete deflate data\")";

// A fresh fixture is built for each test, so the constructor puts the global flags and the
// platform's directory listings back to a known state before a test makes files of its own.
class Cbif : public ::testing::Test {
 protected:
  Cbif() {
    testing::reset_util_flags();
    platform::forget_listings();
  }
};

// Checks the wrappers against zlib itself as well as against each other. The arguments after the
// bytes are an offset and a length, and uncompress takes the expected output size last.
TEST_F(Cbif, CompressAndUncompressRoundTripAtEveryLevel) {
  const std::string text = testing::sample_bytes(50000, 3);
  for (int level = 0; level <= 9; ++level) {
    const std::string z = cbif::compress(level, text, 0, static_cast<long long>(text.size()));
    std::string direct(text.size(), '\0');
    uLongf n = direct.size();
    // Plain zlib reads the wrapper's output here, so a matching mistake in compress and uncompress
    // could not hide. The assertion stops the test because the buffer means nothing after a
    // failure.
    ASSERT_EQ(::uncompress(reinterpret_cast<Bytef*>(direct.data()), &n, reinterpret_cast<const Bytef*>(z.data()),
                           z.size()),
              Z_OK);
    EXPECT_EQ(direct, text) << level;
    EXPECT_EQ(cbif::uncompress(z, 0, static_cast<long long>(z.size()), static_cast<long long>(text.size())), text);
  }
  // A slice, and the slice of a stream inside other bytes.
  const std::string z = cbif::compress(6, text, 100, 2000);
  // The four bytes of "head" put the stream at offset 4, and passing z.size() as the length keeps
  // "tail" out of it.
  const std::string framed = "head" + z + "tail";
  EXPECT_EQ(cbif::uncompress(framed, 4, static_cast<long long>(z.size()), 2000), text.substr(100, 2000));

  // Empty bytes make a valid stream of nothing.
  const std::string empty = cbif::compress(9, "", 0, 0);
  // A zlib stream carries a header and a checksum even when it holds no data, so the result has
  // bytes in it.
  EXPECT_FALSE(empty.empty());
  EXPECT_EQ(cbif::uncompress(empty, 0, static_cast<long long>(empty.size()), 0), "");

  // Incompressible input needs more than the first buffer.
  std::string noise(3000, '\0');
  // The arithmetic is unsigned and the cast keeps only the low eight bits. For i = 1, 7919 >> 2 is
  // 1979, which leaves 187.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919u + (i >> 3) * 104729u) >> 2);
  // Level 0 stores the bytes as they are. The two-byte header, at least one five-byte block header
  // and the four-byte checksum come on top, so the stream has at least 3011 bytes for 3000 of
  // input.
  const std::string zn = cbif::compress(0, noise, 0, 3000);
  EXPECT_EQ(cbif::uncompress(zn, 0, static_cast<long long>(zn.size()), 3000), noise);
}

// The text is 23 bytes long, and a declared size that is too large fails with another message than
// one that is too small.
TEST_F(Cbif, SizesOtherThanTheStreamsFail) {
  const std::string text = "hello hello hello hello";
  const std::string z = cbif::compress(6, text, 0, static_cast<long long>(text.size()));
  const long long zl = static_cast<long long>(z.size());
  // With 24 declared, the stream ends properly after 23 bytes and the mismatch shows only when the
  // sizes are compared.
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 0, zl, 24); }), "Cbif.Error(\"wrong uncompressed size\")");
  // With 22 declared, the output has no room for the last byte, so inflation cannot reach the end
  // of the stream.
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 0, zl, 22); }), "Cbif.Error(\"uncompress\")");
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 0, zl, 0); }), "Cbif.Error(\"uncompress\")");
}

TEST_F(Cbif, DamagedStreamsFailInsteadOfPassingForData) {
  const std::string text = testing::sample_bytes(4000, 9);
  const std::string z = cbif::compress(6, text, 0, static_cast<long long>(text.size()));
  const long long size = static_cast<long long>(text.size());

  std::string bad_check = z;
  // The compressed data before it is intact, so this damage can be noticed only once everything
  // has been inflated and the checksum is compared.
  bad_check.back() ^= 0x01;  // the closing checksum
  EXPECT_EQ(failure_of([&] { cbif::uncompress(bad_check, 0, static_cast<long long>(z.size()), size); }), damaged);

  std::string bad_header = z;
  // The low four bits of the first byte name the compression method, which is 8 for deflate. Zero
  // is refused before any data is inflated.
  bad_header[0] = 0x00;
  EXPECT_EQ(failure_of([&] { cbif::uncompress(bad_header, 0, static_cast<long long>(z.size()), size); }), damaged);

  // Every cut of the stream (short of the whole) fails the same way.
  for (size_t n = 0; n < z.size(); ++n)
    EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 0, static_cast<long long>(n), size); }), damaged) << n;

  // Flipped bits inside the data: never a silent success with other bytes.
  for (size_t at = 2; at + 4 < z.size(); at += 37) {
    std::string flipped = z;
    flipped[at] ^= 0x10;
    std::string out;
    const std::string f = failure_of([&] { out = cbif::uncompress(flipped, 0, static_cast<long long>(z.size()), size); });
    // A flip may be harmless, so success is accepted as long as the output equals the original
    // text. Otherwise the kind of error is left open and only its prefix is checked.
    if (f == "no failure") {
      EXPECT_EQ(out, text) << at;
    } else {
      EXPECT_EQ(f.rfind("Cbif.Error(", 0), 0u) << at << " " << f;
    }
  }
}

// Levels outside 0 to 9 and slices outside the input raise Invalid_argument rather than
// Cbif.Error, so a caller's mistake can be told from bad data.
TEST_F(Cbif, BadArgumentsAreRefused) {
  const std::string z = cbif::compress(6, "abc", 0, 3);
  const std::string gzc = "Invalid_argument(\"Gz.compress\")", gzu = "Invalid_argument(\"Gz.uncompress\")";
  EXPECT_EQ(failure_of([] { cbif::compress(10, "abc", 0, 3); }), gzc);
  EXPECT_EQ(failure_of([] { cbif::compress(-1, "abc", 0, 3); }), gzc);
  EXPECT_EQ(failure_of([] { cbif::compress(6, "abc", -1, 2); }), gzc);
  EXPECT_EQ(failure_of([] { cbif::compress(6, "abc", 0, -1); }), gzc);
  // Offset 2 plus length 2 ends at 4, one past the three bytes of "abc".
  EXPECT_EQ(failure_of([] { cbif::compress(6, "abc", 2, 2); }), gzc);
  // An offset beyond the end is refused even when the length is 0.
  EXPECT_EQ(failure_of([] { cbif::compress(6, "abc", 4, 0); }), gzc);
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, -1, 3, 3); }), gzu);
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 0, -1, 3); }), gzu);
  // The length alone would fit, but starting at 1 makes the slice end one byte past the stream.
  EXPECT_EQ(failure_of([&] { cbif::uncompress(z, 1, static_cast<long long>(z.size()), 3); }), gzu);
}

TEST_F(Cbif, TheDebugFlagAnnouncesEachCall) {
  Output_capture out;
  const std::string z = cbif::compress(6, "abc", 0, 3);
  cbif::uncompress(z, 0, static_cast<long long>(z.size()), 3);
  EXPECT_EQ(out.console(), "");
  // The flag is global, so it is switched on just for these two calls and off again before the
  // check. Calling uncompress first shows that the lines follow the order of the calls.
  util_state.debug_internal_flag = true;
  cbif::uncompress(z, 0, static_cast<long long>(z.size()), 3);
  cbif::compress(6, "abc", 0, 3);
  util_state.debug_internal_flag = false;
  EXPECT_EQ(out.console(), "Begin uncompress\nBegin compress\n");
}

TEST_F(Cbif, ResultCodesMapToFailures) {
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_VERSION_ERROR); }), "Cbif.Error(\"zlib version mismatch!\")");
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_MEM_ERROR); }), "Out of memory");
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_DATA_ERROR); }), damaged);
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_STREAM_ERROR); }), "Cbif.Error(\"invalid compression level\")");
  // The Z_ERRNO case takes its message from errno, so errno has to be set right before the call.
  errno = ENOSPC;
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_ERRNO); }), "Sys_error(\"No space left on device\")");
  // zerr returns normally for Z_BUF_ERROR, so a caller that can run out of buffer space has to
  // deal with that code itself.
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_BUF_ERROR); }), "no failure");
  EXPECT_EQ(failure_of([] { cbif::zerr(Z_OK); }), "no failure");
}

TEST_F(Cbif, ACbfFileBecomesThePlainArchive) {
  Temp_dir dir;
  // Larger than one inflation chunk, so the stream is read in pieces.
  const std::string biff = testing::biff_bytes({{1007, testing::sample_bytes(70000, 1)}, {1011, "dialog"}}, {});
  const std::string cbf = dir.write("data/area.cbf", testing::cbf_bytes(biff, "area.bif"));
  // The target folder is made beforehand because cbf2bif does not create it; a missing folder is a
  // failure, as the next test shows.
  std::filesystem::create_directories(dir.path() / "cache/data");
  const long long size = cbif::cbf2bif(cbf, dir.str() + "/cache/data/AREA.BIF");
  EXPECT_EQ(size, static_cast<long long>(biff.size()));
  EXPECT_EQ(dir.read("cache/data/AREA.BIF"), biff);
  // Converting again replaces the file.
  EXPECT_EQ(cbif::cbf2bif(cbf, dir.str() + "/cache/data/area.bif"), size);
  // The second call spelled the name in lower case, yet the folder still has one entry. The
  // existing AREA.BIF was matched regardless of case, where a plain open on a case-sensitive file
  // system would have added a second file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "cache/data"), {}), 1);
}

TEST_F(Cbif, BadCbfFilesFailAndLeaveNoArchiveBehind) {
  Temp_dir dir;
  std::filesystem::create_directories(dir.path() / "cache");
  const std::string biff = testing::biff_bytes({{1007, testing::sample_bytes(200, 2)}}, {});
  const std::string good = testing::cbf_bytes(biff, "x.bif");  // header: 8 + 4 + 5 + 4 + 4 = 25 bytes
  const std::string target = dir.str() + "/cache/x.bif";
  // Rewrites x.cbf with the given bytes and converts it to the same target each time. The listings
  // are dropped after the write so that the conversion looks at the folder as it is now.
  auto convert = [&](const std::string& bytes) {
    const std::string cbf = dir.write("x.cbf", bytes);
    platform::forget_listings();
    return failure_of([&] { cbif::cbf2bif(cbf, target); });
  };
  const std::string cbf = dir.str() + "/x.cbf";
  std::string wrong_size = good;
  // Offset 17 is 8 + 4 + 5, the first byte after the name, where the uncompressed size begins.
  wrong_size[17] ^= 0x01;
  std::string bad_data = good;
  bad_data[good.size() - 1] ^= 0x01;
  // The literals with zero bytes inside need the s suffix, since a plain C string would end at the
  // first zero. Cutting at 19 leaves two of the four bytes of the first size. The 200 letters
  // after name length 129 supply enough data, so the length itself is what gets refused.
  const struct {
    const char* what;
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"empty", "", "Failed to read 8 bytes from file " + cbf},
      {"short signature", "BIF V1", "Failed to read 8 bytes from file " + cbf},
      {"signature", "BIFFV1  "s + good.substr(8), "incorrect CBF header for file " + cbf},
      {"no name length", "BIF V1.0\x05\x00"s, "Failed to read 4 bytes from file " + cbf},
      {"name length 0", "BIF V1.0\x00\x00\x00\x00"s + good.substr(12), "corrupt CBF file " + cbf},
      {"name length 129", "BIF V1.0\x81\x00\x00\x00"s + std::string(200, 'n'), "corrupt CBF file " + cbf},
      {"name length negative", "BIF V1.0\xFF\xFF\xFF\xFF"s + good.substr(12), "corrupt CBF file " + cbf},
      {"cut in the sizes", good.substr(0, 19), "Failed to read 4 bytes from file " + cbf},
      {"no stream", good.substr(0, 25), "invalid or incomplete deflate data"},
      {"cut stream", good.substr(0, good.size() - 10), "invalid or incomplete deflate data"},
      {"bad checksum", bad_data, "invalid or incomplete deflate data"},
      {"wrong size", wrong_size, "wrong uncompressed size"},
  };
  for (const auto& c : cases) {
    // Building the expected text through cbif::Error gives the path the same quoting as the real
    // failure.
    EXPECT_EQ(convert(c.bytes), cbif::Error(c.failure).text()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.what;
    // Counting the folder's entries also catches a partial file left under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "cache"), {}), 0) << c.what;
  }
  // Every cut of the good file fails cleanly too.
  for (size_t n = 0; n < good.size(); ++n) {
    // The message depends on where the cut falls, so only the kind of failure is compared.
    EXPECT_EQ(convert(good.substr(0, n)).rfind("Cbif.Error(", 0), 0u) << n;
    EXPECT_FALSE(std::filesystem::exists(target)) << n;
  }
  // The whole file still converts after all those failures, and it leaves a valid x.cbf that the
  // last check below reads.
  EXPECT_EQ(convert(good), "no failure");

  // The message keeps only the first 256 bytes of the path, and 300 letters make sure this one is
  // longer.
  const std::string long_name = dir.str() + "/" + std::string(300, 'q') + ".cbf";
  EXPECT_EQ(failure_of([&] { cbif::cbf2bif(long_name, target); }),
            cbif::Error("failure opening file: " + long_name.substr(0, 256)).text());
  // The input is good here, so the failure must come from opening the output, and the message
  // names the target instead of the source.
  EXPECT_EQ(failure_of([&] { cbif::cbf2bif(cbf, dir.str() + "/nofolder/x.bif"); }),
            cbif::Error("failure opening file: " + dir.str() + "/nofolder/x.bif").text());
}

}  // namespace
}  // namespace kemlu
