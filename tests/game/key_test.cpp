// The resource index: the type table, reading and writing chitin.key
// byte for byte, lookups, listings and archive removal, and readers fed
// cut and inconsistent files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "game/key.h"
#include "platform/case_ins.h"
#include "support/memory_disk.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Disk_in_use;
using testing::Memory_disk;
using testing::Output_capture;
using testing::Temp_dir;

using testing::failure_of;

// The text failure_of returns when a read or an index falls outside its range.
const std::string oob = "Invalid_argument(\"index out of bounds\")";

// Bytes from hexadecimal pairs; blanks and "|" are ignored.
std::string hex(std::string_view h) {
  std::string out;
  int hi = -1;
  // The first digit of a pair waits in hi until the second arrives: "4B" gives 4 * 16 + 11 = 75,
  // the letter K. Blanks do not reset hi, so digits pair up across them, and a single digit left
  // at the end is dropped.
  for (char c : h) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  return out;
}

// Two archives and five resources, laid out as the writer lays them out.
const std::string sample_key = hex(
    // header: signature, 2 archives, 5 resources, archive table at 24,
    // resource table at 65
    "4B 45 59 20 56 31 20 20 | 02 00 00 00 | 05 00 00 00 | 18 00 00 00 | 41 00 00 00"
    // archives: length, name offset, name length with NUL, locations
    "E8 03 00 00 | 30 00 00 00 | 0B 00 | 01 00"
    "78 56 34 12 | 3B 00 00 00 | 06 00 | 04 00"
    // names: DATA\A.BIF, B.BIF
    "44 41 54 41 5C 41 2E 42 49 46 00 | 42 2E 42 49 46 00"
    // SPWI101.SPL file 5 of archive 0
    "53 50 57 49 31 30 31 00 | EE 03 | 05 00 00 00"
    // AR0100.TIS tileset 2 of archive 1
    "41 52 30 31 30 30 00 00 | EB 03 | 00 80 10 00"
    // LONGNAME.BCS file 16383 of archive 1
    "4C 4F 4E 47 4E 41 4D 45 | EF 03 | FF 3F 10 00"
    // SPWI101.SPL again, file 7 of archive 1
    "53 50 57 49 31 30 31 00 | EE 03 | 07 00 10 00"
    // ODD of unknown type 0xABC, file 0 of archive 0
    "4F 44 44 00 00 00 00 00 | BC 0A | 00 00 00 00");

// Resets the global utility flags before each test, so that no test depends on what an earlier one
// set.
class Key : public ::testing::Test {
 protected:
  Key() { testing::reset_util_flags(); }
  // Loads an index while swallowing the summary line load_key prints. Tests that compare console
  // output can therefore call it without finding that line in their own capture.
  key_index load(const std::string& bytes = sample_key) {
    Output_capture quiet;
    return key::load_key("chitin.key", bytes);
  }
};

TEST_F(Key, TheTypeTableHoldsThe31TypesBothWays) {
  const std::pair<const char*, int> types[] = {
      {"2DA", 0x3F4}, {"ARE", 0x3F2}, {"BAH", 0x44C}, {"BAM", 0x3E8}, {"BCS", 0x3EF}, {"BIO", 0x3FE},
      {"BMP", 0x001}, {"BS", 0x3F9},  {"CHR", 0x3FA}, {"CHU", 0x3EA}, {"CRE", 0x3F1}, {"DLG", 0x3F3},
      {"EFF", 0x3F8}, {"GAM", 0x3F5}, {"IDS", 0x3F0}, {"INI", 0x802}, {"ITM", 0x3ED}, {"MOS", 0x3EC},
      {"MVE", 0x002}, {"PLT", 0x006}, {"PRO", 0x3FD}, {"SPL", 0x3EE}, {"SRC", 0x803}, {"STO", 0x3F6},
      {"TIS", 0x3EB}, {"VEF", 0x3FC}, {"VVC", 0x3FB}, {"WAV", 0x004}, {"WED", 0x3E9}, {"WFX", 0x005},
      {"WMP", 0x3F7},
  };
  // Both directions are counted as well as looked up, since the loop below would not notice an
  // extra entry in either map.
  EXPECT_EQ(key::state.types.code_of_ext.size(), 31u);
  EXPECT_EQ(key::state.types.ext_of_code.size(), 31u);
  for (const auto& [ext, code] : types) {
    EXPECT_EQ(key::key_of_ext(true, ext), code) << ext;
    EXPECT_EQ(key::key_of_ext(false, lowercase(ext)), code) << ext;
    EXPECT_EQ(key::ext_of_key(code), ext) << code;
  }
  // A code without an extension becomes its upper-case hexadecimal text after a lower-case "0x".
  // Listings and lookups use this same text as the type's name.
  EXPECT_EQ(key::ext_of_key(0xABC), "0xABC");
  EXPECT_EQ(key::ext_of_key(0), "0x0");
}

TEST_F(Key, AnUnknownExtensionIsReportedOnlyWhenAskedTo) {
  Output_capture out;
  // The first argument decides only whether a message is printed. The lookup fails with Not_found
  // either way, and the message shows the extension in upper case.
  EXPECT_EQ(failure_of([] { key::key_of_ext(false, "xyz"); }), "Not_found");
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(failure_of([] { key::key_of_ext(true, "xyz"); }), "Not_found");
  EXPECT_EQ(out.console(), "ERROR: unknown resource extension [XYZ]\n");
}

TEST_F(Key, AKeyWrittenByHandLoadsAndSavesByteForByte) {
  Output_capture out;
  const key_index k = key::load_key("game/chitin.key", sample_key);
  EXPECT_EQ(out.console(), "[game/chitin.key] 2 BIFFs, 5 resources\n");

  ASSERT_EQ(k.biffs.size(), 2u);
  EXPECT_EQ(k.biffs[0].name, "DATA\\A.BIF");
  EXPECT_EQ(k.biffs[0].length, 1000);
  EXPECT_EQ(k.biffs[0].locations, 1);
  EXPECT_EQ(k.biffs[1].name, "B.BIF");
  EXPECT_EQ(k.biffs[1].length, 0x12345678);
  EXPECT_EQ(k.biffs[1].locations, 4);

  ASSERT_EQ(k.resources.size(), 5u);
  // Each locator packs three numbers into 32 bits: the file index in the low 14, the tileset index
  // in the next 6 and the archive in the top 12. AR0100 has 0x00108000, which is archive 1
  // (0x100000) plus tileset 2 (2 * 0x4000). LONGNAME fills all eight name bytes, so no NUL ends
  // it.
  const struct {
    const char* name;
    int type, file, tileset, archive;
  } want[] = {{"SPWI101", 0x3EE, 5, 0, 0},
              {"AR0100", 0x3EB, 0, 2, 1},
              {"LONGNAME", 0x3EF, 16383, 0, 1},
              {"SPWI101", 0x3EE, 7, 0, 1},
              {"ODD", 0xABC, 0, 0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    const resource_entry& r = k.resources[i];
    EXPECT_EQ(r.name, want[i].name) << i;
    EXPECT_EQ(r.type, want[i].type) << i;
    EXPECT_EQ(r.file_index, want[i].file) << i;
    EXPECT_EQ(r.tileset_index, want[i].tileset) << i;
    EXPECT_EQ(r.archive, want[i].archive) << i;
  }

  // The sample keeps the writer's own layout (header, archive table, names, resources), so an
  // unchanged index must come back as identical bytes, duplicates and the unknown type included.
  EXPECT_EQ(key::marshal_key(k), sample_key);
  Temp_dir dir;
  const std::string path = dir.str() + "/chitin.key";
  // The test never closes this stream itself, yet reads the file on the next line, so save_key
  // must have written everything out by the time it returns.
  key::save_key(k, std::fopen(path.c_str(), "wb"));
  EXPECT_EQ(dir.read("chitin.key"), sample_key);
  EXPECT_EQ(out.console(), "[game/chitin.key] 2 BIFFs, 5 resources\nKEY saved (2 biffs, 5 resources)\n");
}

TEST_F(Key, NamesAreUpperCasedWhenReadAndWrittenAsEightBytes) {
  // Lower-case letters, also ISO-8859-1 ones, become upper case; 0xF7 and
  // 0xFF have no other case.
  std::string bytes = sample_key;
  // Offset 65 is the first resource's name: 24 bytes of header, 24 of archive records and 17 of
  // archive names come before it.
  bytes.replace(65, 7, "sp\xE9\xF7\xFFi1"s);
  bytes.replace(24 + 24, 10, "data\\a.bif");
  const key_index k = load(bytes);
  EXPECT_EQ(k.resources[0].name, "SP\xC9\xF7\xFFI1"s);
  EXPECT_EQ(k.biffs[0].name, "DATA\\A.BIF");

  // Only the array is edited, not the lookup table built at loading. Saving goes by the array, so
  // the new names are the ones written.
  key_index edited = load();
  edited.resources[0].name = "ABCDEFGHIJ";  // cut to 8
  edited.resources[1].name = "";            // all NUL
  const std::string out = key::marshal_key(edited);
  EXPECT_EQ(out.substr(65, 8), "ABCDEFGH");
  // A resource record is 14 bytes: 8 for the name, 2 for the type and 4 for the locator. An empty
  // name must still fill its eight bytes, or every record after it would shift.
  EXPECT_EQ(out.substr(65 + 14, 8), std::string(8, '\0'));
  EXPECT_EQ(out.substr(65 + 28, 8), "LONGNAME");
  // The type follows the name at once, so a name of full length must not push a NUL into it.
  EXPECT_EQ(out.substr(65 + 28 + 8, 2), "\xEF\x03"s);
}

TEST_F(Key, AnEmptyIndexSavesAs24Bytes) {
  // With no archives and no names, both tables start right behind the header, hence 0x18 = 24
  // twice.
  EXPECT_EQ(key::marshal_key(key::null_key()), hex("4B 45 59 20 56 31 20 20 00000000 00000000 18000000 18000000"));
  EXPECT_EQ(key::null_key().table.size(), 0u);
}

TEST_F(Key, LookupsFindTheLaterDuplicateUpperCasedNamesAndHexTypes) {
  const key_index k = load();
  // Both duplicates stay in the array and are written back; the later is found.
  EXPECT_EQ(key::find_resource(k, "SPWI101", "SPL").archive, 1);
  EXPECT_EQ(key::find_resource(k, "SPWI101", "SPL").file_index, 7);
  // Lower-case arguments miss as they are spelled and are then found in upper case, again with the
  // later duplicate.
  EXPECT_EQ(key::find_resource(k, "spwi101", "spl").file_index, 7);
  EXPECT_EQ(key::find_resource(k, "Ar0100", "Tis").tileset_index, 2);
  // A type missing from the table is found by its hexadecimal text only,
  // spelled exactly (its upper-cased form "0XABC" is no extension).
  EXPECT_EQ(key::find_resource(k, "ODD", "0xABC").name, "ODD");
  // The name needs upper case to match, but that would turn the type into "0XABC", so neither
  // spelling finds the entry.
  EXPECT_EQ(failure_of([&] { key::find_resource(k, "odd", "0xABC"); }), "Not_found");
  EXPECT_EQ(failure_of([&] { key::find_resource(k, "ODD", "0xabc"); }), "Not_found");
  // 2748 is 0xABC in decimal. The type must be given in hexadecimal.
  EXPECT_EQ(failure_of([&] { key::find_resource(k, "ODD", "2748"); }), "Not_found");
  EXPECT_EQ(failure_of([&] { key::find_resource(k, "SPWI101", "ITM"); }), "Not_found");
  EXPECT_EQ(failure_of([&] { key::find_resource(k, "NOPE", "SPL"); }), "Not_found");
}

TEST_F(Key, TheLookupTableHoldsAnyNameAndGrowsAsNeeded) {
  // Built entry by entry, without room reserved; names longer than 8
  // bytes (as archive building makes them) and names with a NUL byte.
  resource_table t;
  // Numbers 0 to 2499 go in as BCS and the same names again as ITM from 2500 on, so the extension
  // has to be part of the key.
  for (int i = 0; i < 5000; ++i) t.add(static_cast<size_t>(i), sprintf("N%d", i % 2500), i < 2500 ? "BCS" : "ITM");
  t.add(5000, "AVERYLONGNAME", "BCS");
  t.add(5001, "A\0B"s, "BCS");
  t.add(5002, "N7", "BCS");  // hides the first N7.BCS
  // 5003 additions leave 5002 entries, because the second N7.BCS takes over the place of the first
  // instead of adding one.
  EXPECT_EQ(t.size(), 5002u);
  for (int i = 0; i < 2500; ++i) {
    EXPECT_EQ(t.find(sprintf("N%d", i), "BCS"), i == 7 ? 5002u : static_cast<size_t>(i)) << i;
    EXPECT_EQ(t.find(sprintf("N%d", i), "ITM"), static_cast<size_t>(2500 + i)) << i;
  }
  EXPECT_EQ(t.find("AVERYLONGNAME", "BCS"), 5000u);
  // Names are compared at full length. Neither the first eight bytes of a long name nor the part
  // before a NUL may match.
  EXPECT_EQ(t.find("AVERYLON", "BCS"), resource_table::npos);
  EXPECT_EQ(t.find("A\0B"s, "BCS"), 5001u);
  EXPECT_EQ(t.find("A", "BCS"), resource_table::npos);
  EXPECT_EQ(t.find("A\0"s, "BCS"), resource_table::npos);
  EXPECT_EQ(t.find("N1", "BCS\0"s), resource_table::npos);
  EXPECT_EQ(t.find("N1", ""), resource_table::npos);
  // A table that never had an entry must answer npos too.
  EXPECT_EQ(resource_table().find("N1", "BCS"), resource_table::npos);
}

TEST_F(Key, ArchivesOfResourcesAndTheirNames) {
  key_index k = load();
  const key::resource_place p = key::bif_of_resource(k, "spwi101", "spl");
  EXPECT_EQ(p.archive, "B.BIF");
  EXPECT_EQ(p.file_index, 7);
  // The archive's name is looked up at the time of the call, so this edit shows at once. Drive
  // colon and backslashes come back as slashes, while the index keeps its own spelling.
  k.biffs[1].name = "C:DATA\\SUB\\B.BIF";
  EXPECT_EQ(key::bif_of_resource(k, "AR0100", "TIS").archive, "C/DATA/SUB/B.BIF");
  EXPECT_EQ(key::bif_of_resource(k, "AR0100", "TIS").tileset_index, 2);
  EXPECT_EQ(failure_of([&] { key::bif_of_resource(k, "NOPE", "SPL"); }), "Not_found");

  // An archive index beyond the archive table.
  std::string bytes = sample_key;
  bytes[65 + 14 * 4 + 12] = 0x50;  // ODD: archive 5
  // Loading accepts the bad number. It is checked only when the archive is needed, so such an
  // index can still be listed and searched.
  const key_index bad = load(bytes);
  EXPECT_EQ(failure_of([&] { key::bif_of_resource(bad, "ODD", "0xABC"); }), oob);

  const key_index s = load();
  EXPECT_TRUE(key::bif_exists_in_key(s, "data\\a.bif"));
  EXPECT_TRUE(key::bif_exists_in_key(s, "data/A.bif"));
  EXPECT_TRUE(key::bif_exists_in_key(s, "DATA:a.BIF"));
  EXPECT_TRUE(key::bif_exists_in_key(s, "b.bif"));
  // The folder is part of the name: neither a bare file name nor a different folder matches.
  EXPECT_FALSE(key::bif_exists_in_key(s, "a.bif"));
  EXPECT_FALSE(key::bif_exists_in_key(s, "data\\b.bif"));
  // The spelling of archive names: case kept, every separator a backslash.
  EXPECT_EQ(key::index_name("data/Sub\\x:a.bif"), "data\\Sub\\x\\a.bif");
}

TEST_F(Key, TheIndexNeverLooksForItsArchives) {
  // Games list archives that are not installed: loading, lookups,
  // listings and removal never touch the disk for them.
  Memory_disk disk("/game");
  // While this object lives, file access goes to the memory disk, which counts the calls made to
  // it.
  Disk_in_use in_use(disk);
  const key_index k = load();
  std::string out;
  key::list_biff(k, [&](const std::string& s) { out += s; });
  key::list_biff_contents(k, [&](const std::string& s) { out += s; }, {"B.BIF"});
  EXPECT_EQ(key::bif_of_resource(k, "AR0100", "TIS").archive, "B.BIF");
  EXPECT_TRUE(key::bif_exists_in_key(k, "data/a.bif"));
  {
    Output_capture quiet;
    key::remove_biff(k, "B.BIF");
  }
  // With false the override folder is left out. Passing true would read that folder and spoil the
  // count below.
  key::list_of_key_resources(k, false);
  EXPECT_EQ(disk.calls.total(), 0);
}

TEST_F(Key, ListingLinesAreExact) {
  const key_index k = load();
  std::string out;
  auto print = [&](const std::string& s) { out += s; };
  key::list_biff(k, print);
  // Lengths are right-aligned to nine places and location counts to three, so the nine digits of
  // 305419896 just fill their column.
  EXPECT_EQ(out, "[DATA\\A.BIF]\t     1000 bytes,   1 locations\n[B.BIF]\t305419896 bytes,   4 locations\n");
  out.clear();
  key::list_key(k, print);
  EXPECT_EQ(out, "SPWI101.SPL\nAR0100.TIS\nLONGNAME.BCS\nSPWI101.SPL\nODD.0xABC\n");
  out.clear();
  // Lines follow the order of the index, with names padded to eight places. A tileset shows its
  // tileset index: AR0100.TIS says 2, although its file index is 0.
  key::list_biff_contents(k, print, {"B.BIF"});
  EXPECT_EQ(out,
            "[B.BIF] contains   AR0100.TIS at index 2\n"
            "[B.BIF] contains LONGNAME.BCS at index 16383\n"
            "[B.BIF] contains  SPWI101.SPL at index 7\n");
  out.clear();
  // An archive the index does not list, here NONE.BIF, adds no line and is no error.
  key::list_biff_contents(k, print, {"data/a.bif", "NONE.BIF"});  // either separator, any case
  EXPECT_EQ(out, "[DATA\\A.BIF] contains  SPWI101.SPL at index 5\n[DATA\\A.BIF] contains      ODD.0xABC at index 0\n");
}

TEST_F(Key, KeyResourcesThenOverrideFilesTheKeyLacks) {
  const key_index k = load();
  const std::vector<std::string> key_part = {"SPWI101.SPL", "AR0100.TIS", "LONGNAME.BCS", "SPWI101.SPL", "ODD.0xABC"};
  Memory_disk disk("/game");
  disk.add_file("/game/override/foo.bcs", "x");
  disk.add_file("/game/override/FOO.BCS", "y");
  disk.add_file("/game/override/spwi101.spl", "z");
  disk.add_file("/game/override/New.itm", "w");
  disk.add_dir("/game/override/sub.dir");
  Disk_in_use in_use(disk);
  EXPECT_EQ(key::list_of_key_resources(k, false), key_part);
  // Of the override entries, foo.bcs and FOO.BCS become one name, SPWI101.SPL is already in the
  // index, and sub.dir is a folder. That leaves two names, in upper case, after the index's own.
  // The duplicate within the index part is kept.
  std::vector<std::string> with = key_part;
  with.push_back("NEW.ITM");
  with.push_back("FOO.BCS");
  EXPECT_EQ(key::list_of_key_resources(k, true), with);

  // No override folder: the index's part alone.
  Memory_disk bare("/game");
  Disk_in_use bare_in_use(bare);
  EXPECT_EQ(key::list_of_key_resources(k, true), key_part);
}

TEST_F(Key, RemovingAnArchiveDropsItsResourcesAndRenumbersTheRest) {
  Output_capture out;
  const key_index k = load();
  // The result is a new index and k stays as it was, so the later removals in this test start
  // again from the full sample.
  const key_index first = key::remove_biff(k, "data\\a.bif");
  EXPECT_EQ(out.console(), "Removing references to 2 resources in [DATA\\A.BIF]\n");
  ASSERT_EQ(first.biffs.size(), 1u);
  EXPECT_EQ(first.biffs[0].name, "B.BIF");
  ASSERT_EQ(first.resources.size(), 3u);
  // B.BIF moved from place 1 to 0 when the archive before it went, so the locators of its
  // resources must follow. Otherwise they would point past the end of the archive table.
  for (const auto& r : first.resources) EXPECT_EQ(r.archive, 0) << r.name;
  EXPECT_EQ(key::find_resource(first, "SPWI101", "SPL").file_index, 7);
  EXPECT_EQ(failure_of([&] { key::find_resource(first, "ODD", "0xABC"); }), "Not_found");

  // Either separator names the same archive.
  EXPECT_EQ(key::marshal_key(key::remove_biff(k, "DATA/A.BIF")), key::marshal_key(first));

  const key_index last = key::remove_biff(k, "B.BIF");
  ASSERT_EQ(last.resources.size(), 2u);
  EXPECT_EQ(last.resources[0].archive, 0);
  EXPECT_EQ(last.resources[1].archive, 0);
  // The later SPWI101.SPL went with B.BIF, so the earlier one it was hiding is found again. The
  // lookup table must therefore match the new array and not be carried over from k.
  EXPECT_EQ(key::find_resource(last, "SPWI101", "SPL").file_index, 5);
  // The result saves as an ordinary index.
  EXPECT_EQ(key::marshal_key(key::load_key("x", key::marshal_key(last))), key::marshal_key(last));

  EXPECT_EQ(failure_of([&] { key::remove_biff(k, "C.BIF"); }), "Failure(\"BIFF not found in KEY (try --list-biffs)\")");
}

TEST_F(Key, LocatorsThatWouldSpillAreRefusedBeforeAnythingIsWritten) {
  // Each edit goes one past what its field holds: 14 bits reach 16383, 6 bits 63 and 12 bits 4095.
  // A larger value would run into the neighbouring field and name another resource. The name of
  // 65535 letters needs 65536 bytes with its NUL, one too many for the 16-bit length. Its empty
  // failure text means that any failure will do.
  const struct {
    const char* what;
    std::function<void(key_index&)> edit;
    std::string failure;
  } cases[] = {
      {"file index", [](key_index& k) { k.resources[0].file_index = 16384; },
       "Failure(\"cannot save KEY: resource SPWI101.SPL has file index 16384 (at most 16383)\")"},
      {"tileset index", [](key_index& k) { k.resources[1].tileset_index = 64; },
       "Failure(\"cannot save KEY: resource AR0100.TIS has tileset index 64 (at most 63)\")"},
      {"archive index", [](key_index& k) { k.resources[4].archive = 4096; },
       "Failure(\"cannot save KEY: resource ODD.0xABC has archive index 4096 (at most 4095)\")"},
      {"archive name", [](key_index& k) { k.biffs[0].name = std::string(65535, 'A'); }, ""},
  };
  Temp_dir dir;
  for (const auto& c : cases) {
    key_index k = load();
    c.edit(k);
    const std::string path = dir.write("chitin.key", "old");
    // Append mode matters here: "wb" would empty the file on opening, before save_key had a chance
    // to refuse, and the check for "old" would prove nothing.
    const std::string f = failure_of([&] { key::save_key(k, std::fopen(path.c_str(), "ab")); });
    if (!c.failure.empty()) {
      EXPECT_EQ(f, c.failure) << c.what;
    }
    EXPECT_NE(f, "no failure") << c.what;
    EXPECT_EQ(dir.read("chitin.key"), "old") << c.what;
  }
  // The largest values that fit are written as they are.
  key_index k = load();
  k.resources[0].file_index = 16383;
  k.resources[0].tileset_index = 63;
  k.resources[0].archive = 4095;
  // All three fields at their largest fill the locator with ones. Archive 4095 is not in the
  // archive table, but saving checks only that the number fits.
  EXPECT_EQ(key::marshal_key(k).substr(65 + 10, 4), "\xFF\xFF\xFF\xFF"s);
}

TEST_F(Key, SavingToAFileReplacesItWhole) {
  Temp_dir dir;
  const std::string path = dir.write("CHITIN.KEY", "old index");
  {
    Output_capture out;
    // The path is spelled in lower case while the file on disk is CHITIN.KEY. The existing file
    // must be the one replaced, without a second one appearing beside it.
    key::save_key_file(load(), dir.str() + "/chitin.key");
    EXPECT_EQ(out.console(), "KEY saved (2 biffs, 5 resources)\n");
  }
  EXPECT_EQ(dir.read("CHITIN.KEY"), sample_key);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "chitin.key"));
  key_index bad = load();
  bad.resources[2].file_index = 20000;
  EXPECT_NE(failure_of([&] { key::save_key_file(bad, path); }), "no failure");
  // A refused save leaves the earlier contents whole.
  EXPECT_EQ(dir.read("CHITIN.KEY"), sample_key);
  // One entry in the folder also shows that neither save left a temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Key, EveryCutOfAValidKeyFailsCleanly) {
  for (size_t n = 0; n < sample_key.size(); ++n) {
    const std::string f = failure_of([&] { load(sample_key.substr(0, n)); });
    // Below eight bytes the signature itself is incomplete, and that is reported first. From eight
    // on, each cut runs into a missing part of the header, a table or a name. The sample has no
    // spare bytes, so losing just the last one is enough.
    EXPECT_EQ(f, n < 8 ? "Failure(\"not a valid KEY file (wrong sig)\")" : oob) << n;
  }
  EXPECT_EQ(failure_of([&] { load("KEY V2  "s + sample_key.substr(8)); }),
            "Failure(\"not a valid KEY file (wrong sig)\")");
}

TEST_F(Key, TablesAndNamesOutsideTheFileFailCleanly) {
  // Each case overwrites one number of the sample's 135 bytes. The near misses reach just past the
  // end: an archive table at 0x7E = 126 needs 12 bytes for its first record and would end at 138,
  // and a 6-byte name at 0x84 = 132 would end there too.
  const struct {
    const char* what;
    size_t at;
    std::string bytes;
  } cases[] = {
      {"huge resource count", 12, hex("FF FF FF FF")},
      {"huge archive count", 8, hex("FF FF FF 7F")},
      {"resource table past the end", 20, hex("80 00 00 00")},
      {"resource table far away", 20, hex("F0 FF FF FF")},
      {"archive table past the end", 16, hex("7E 00 00 00")},
      {"name offset outside", 24 + 4, hex("FF FF 00 00")},
      {"name running past the end", 24 + 12 + 4, hex("84 00 00 00")},
      {"name length outside", 24 + 8, hex("FF FF")},
  };
  for (const auto& c : cases) {
    std::string bytes = sample_key;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    EXPECT_EQ(failure_of([&] { load(bytes); }), oob) << c.what;
  }
  // A name that fits exactly is fine, and one shorter than its NUL too.
  std::string bytes = sample_key;
  bytes.replace(24 + 12 + 8, 2, hex("01 00"));
  // The stored length normally counts the NUL, but the loader cannot just drop the last byte: a
  // length of 1 would then give an empty name instead of "B".
  EXPECT_EQ(load(bytes).biffs[1].name, "B");
}

}  // namespace
}  // namespace kemlu
