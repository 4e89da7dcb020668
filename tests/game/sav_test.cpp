// Saved-game archives: archives built here with zlib directly are
// unpacked and packed back with every name and data byte kept; an
// archive cut anywhere keeps its incomplete entry and packs it back
// unchanged; damaged entries and signatures fail.
#include <gtest/gtest.h>

#include <zlib.h>

#include <functional>

#include "game/cbif.h"
#include "game/sav.h"
#include "support/archive_fixture.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Output_capture;

using testing::failure_of;

// compressBound gives the worst-case size, so the buffer can't be too small. On return n holds the
// real stream length.
std::string zlib(const std::string& s, int level = 6) {
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), s.size(),
                      level),
            Z_OK);
  // Without this cut, the unused rest of the buffer would count as part of the stream, and the
  // compressed size written by entry would be wrong.
  out.resize(n);
  return out;
}

// Builds one entry as the archive stores it: name length, name, data size, compressed size, then
// the zlib stream. The name length includes the trailing NUL, so area_name gives 11.
std::string entry(const std::string& name, const std::string& data, int level = 6) {
  const std::string z = zlib(data, level);
  return str_of_int(static_cast<long long>(name.size())) + name + str_of_int(static_cast<long long>(data.size())) +
         str_of_int(static_cast<long long>(z.size())) + z;
}

// The s suffix keeps the explicit NUL inside the string; built from a plain char pointer, the name
// would end before it.
const std::string area_name = "AR0602.are\0"s;
const std::string game_name = "BALDUR.gam\0"s;
const std::string area_data = testing::sample_bytes(3000, 4);
const std::string game_data = "GAMEV1.1"s + std::string(200, '\0') + "end";

// The two entries use different levels, 6 and 9, so reading can't depend on one compression
// setting.
std::string two_entries(const std::string& sig = "SAV V1.0") {
  return sig + entry(area_name, area_data) + entry(game_name, game_data, 9);
}

class Sav : public ::testing::Test {
 protected:
  // The flags are global. They are reset on both sides because tests here switch on debug output
  // or trigger the error flag, which would otherwise leak into other tests.
  Sav() { testing::reset_util_flags(); }
  ~Sav() override { testing::reset_util_flags(); }
};

TEST_F(Sav, AnEmptyArchive) {
  sav::archive a = sav::sav_of_str("SAV V1.0");
  EXPECT_TRUE(a.members.empty());
  EXPECT_TRUE(a.incomplete_tail.empty());
  EXPECT_EQ(sav::str_of_sav(9, a), "SAV V1.0");
  sav::archive none;
  EXPECT_EQ(sav::str_of_sav(0, none), "SAV V1.0");
  EXPECT_TRUE(sav::sav_of_str("SAV V1  ").members.empty());
}

TEST_F(Sav, TwoEntriesRoundTripWithEveryByteKept) {
  for (const char* sig : {"SAV V1.0", "SAV V1  "}) {
    Output_capture out;
    sav::archive a = sav::sav_of_str(two_entries(sig));
    ASSERT_EQ(a.members.size(), 2u);
    EXPECT_EQ(a.members[0], (sav::member{area_name, area_data}));
    EXPECT_EQ(a.members[1], (sav::member{game_name, game_data}));
    EXPECT_EQ(out.console(), "");
    // Packing empties the archive it is given, so the comparison further down needs its own copy.
    const sav::archive copy = a;
    // Written with the "SAV V1.0" signature whatever was read; the
    // compressed bytes may differ, nothing else does.
    const std::string packed = sav::str_of_sav(9, a);
    EXPECT_TRUE(a.members.empty());
    EXPECT_EQ(packed.substr(0, 8), "SAV V1.0");
    // Offsets in the packed bytes: name length at 8, name at 12 to 22, data size at 23.
    EXPECT_EQ(int_of_str_off(packed, 8), 11);
    EXPECT_EQ(packed.substr(12, 11), area_name);
    EXPECT_EQ(int_of_str_off(packed, 23), 3000);
    const sav::archive back = sav::sav_of_str(packed);
    EXPECT_EQ(back.members, copy.members);
    EXPECT_TRUE(back.incomplete_tail.empty());
  }
  // At level 0 the data is stored: the archive is longer than the data.
  sav::archive a = sav::sav_of_str(two_entries());
  // Stored data still carries headers and stream framing, so the result must exceed the 8
  // signature bytes plus both data sizes.
  EXPECT_GT(sav::str_of_sav(0, a).size(), 8 + area_data.size() + game_data.size());
}

TEST_F(Sav, ACutArchiveKeepsItsIncompleteEntry) {
  const std::string full = two_entries();
  // Offset just past the first entry. It matches the archive because entry compresses the same
  // bytes at the same level again.
  const size_t first_end = 8 + entry(area_name, area_data).size();
  // Starts at 8 because a shorter input fails on its signature, and stops one byte short of the
  // whole archive.
  for (size_t n = 8; n < full.size(); ++n) {
    SCOPED_TRACE(n);
    // An earlier cut leaves errors_flag set, which would spoil the check for a cut exactly between
    // entries.
    testing::reset_util_flags();
    const std::string cut = full.substr(0, n);
    Output_capture out;
    sav::archive a = sav::sav_of_str(cut);
    const size_t complete = n >= first_end ? 1 : 0;
    // The incomplete entry starts after the last complete one: at first_end if the first entry is
    // whole, otherwise right after the signature.
    const size_t tail_at = complete ? first_end : 8;
    ASSERT_EQ(a.members.size(), complete);
    if (complete) {
      EXPECT_EQ(a.members[0].data, area_data);
    }
    if (n == tail_at) {
      // Cut exactly between entries: a sound, shorter archive.
      EXPECT_TRUE(a.incomplete_tail.empty());
      EXPECT_EQ(out.console(), "");
      EXPECT_FALSE(util_state.errors_flag);
      continue;
    }
    EXPECT_EQ(a.incomplete_tail, full.substr(tail_at, n - tail_at));
    EXPECT_EQ(out.console(), sprintf("WARNING: saved-game archive: its last entry (%d bytes at offset %d) is "
                                     "incomplete; it is kept as it is\n",
                                     static_cast<long long>(n - tail_at), static_cast<long long>(tail_at)));
    EXPECT_TRUE(util_state.errors_flag);
    // Packing puts the incomplete entry back unchanged: nothing is lost.
    const std::string packed = sav::str_of_sav(6, a);
    EXPECT_TRUE(a.incomplete_tail.empty());
    // Guards the unsigned subtraction below, which would wrap around if the packed archive were
    // shorter than the tail.
    ASSERT_GE(packed.size(), n - tail_at);
    EXPECT_EQ(packed.substr(packed.size() - (n - tail_at)), cut.substr(tail_at));
    const sav::archive again = sav::sav_of_str(packed);
    EXPECT_EQ(again.members.size(), complete);
    EXPECT_EQ(again.incomplete_tail, cut.substr(tail_at));
  }
}

TEST_F(Sav, SignaturesAndDamagedEntriesFail) {
  for (const char* bad : {"SAV V2.0", "sav v1.0", "SAV V1.1", "SAV V1 \0"})
    EXPECT_EQ(failure_of([&] { sav::sav_of_str(bad + entry("A\0"s, "xyz")); }),
              "Failure(\"Unknown SAV signature\")")
        << bad;
  for (size_t n = 0; n < 8; ++n)
    EXPECT_EQ(failure_of([&] { sav::sav_of_str("SAV V1.0"s.substr(0, n)); }),
              "Invalid_argument(\"index out of bounds\")");

  // A damaged stream, and stated sizes the stream does not hold.
  std::string damaged = two_entries();
  // The last byte of the first entry is the end of its zlib stream. XOR with a non-zero value is
  // certain to change it.
  damaged[8 + entry(area_name, area_data).size() - 1] ^= 0x5A;  // its checksum
  EXPECT_EQ(failure_of([&] { sav::sav_of_str(damaged); }), "Cbif.Error(\"invalid or incomplete deflate data\")");
  std::string larger = two_entries();
  // 8 + 4 + 11 = 23 is the first entry's data size field. Its stream inflates to 3000 bytes, one
  // fewer than stated here.
  write_int(larger, 8 + 4 + 11, 3001);
  EXPECT_EQ(failure_of([&] { sav::sav_of_str(larger); }), "Cbif.Error(\"wrong uncompressed size\")");
  write_int(larger, 8 + 4 + 11, 0xFFFFFFFFLL);  // refused before anything is allocated
  EXPECT_EQ(failure_of([&] { sav::sav_of_str(larger); }), "Cbif.Error(\"wrong uncompressed size\")");
  std::string smaller = two_entries();
  // Now the stream holds one byte more than stated, which fails with a different message from a
  // size that is too large.
  write_int(smaller, 8 + 4 + 11, 2999);
  EXPECT_EQ(failure_of([&] { sav::sav_of_str(smaller); }), "Cbif.Error(\"uncompress\")");

  // A name or compressed size pointing past the end makes an incomplete
  // entry of the rest.
  std::string far = two_entries();
  write_int(far, 8, 0x7FFFFFFF);
  Output_capture out;
  const sav::archive a = sav::sav_of_str(far);
  EXPECT_TRUE(a.members.empty());
  // With an unusable name length the start of the next entry can't be found, so the tail takes in
  // the intact second entry too.
  EXPECT_EQ(a.incomplete_tail, far.substr(8));
}

TEST_F(Sav, AFailedPackLeavesTheArchive) {
  sav::archive a = sav::sav_of_str(two_entries());
  // Level 10 is outside zlib's range of 0 to 9. The members must still be there after the failure,
  // although a successful pack removes them.
  EXPECT_EQ(failure_of([&] { sav::str_of_sav(10, a); }), "Invalid_argument(\"Gz.compress\")");
  EXPECT_EQ(a.members.size(), 2u);
}

TEST_F(Sav, DebugLines) {
  util_state.debug_internal_flag = true;
  Output_capture out;
  sav::archive a = sav::sav_of_str("SAV V1.0" + entry("A\0"s, "xyz"));
  const std::string read = out.console();
  EXPECT_NE(read.find("A\0:\tu 3\tc "s), std::string::npos) << read;
  // Compressing the same three bytes at the same level gives the size the packing line must
  // report.
  const std::string z = cbif::compress(6, "xyz", 0, 3);
  sav::str_of_sav(6, a);
  const std::string all = out.console();
  // The packing line has no space after the c, unlike the reading line, so this search can't be
  // satisfied by the output of sav_of_str.
  EXPECT_NE(all.find("A\0:\tu 3\tc"s + std::to_string(z.size()) + "\nstr_of_sav done\nBuffer flushed\n"),
            std::string::npos)
      << all;
}

}  // namespace
}  // namespace kemlu
