// The archive tools: listings, the archive search, extraction, and adding
// or dropping archives. Most cases run the kemlu binary on a fixture game
// with a plain and a block-compressed archive; the cases that need to look
// inside the game record, or to damage an archive at the right moment, run
// in the test process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "game/biff.h"
#include "driver/biff_tools.h"
#include "game/key.h"
#include "driver/outdest.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "support/game_fixture.h"
#include "support/run_program.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Game_fixture;
using testing::Program_result;
using testing::Program_run;
using testing::read_file;
namespace fs = std::filesystem;

const std::string kemlu_binary = KEMLU_BINARY;

void write_file(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string le32(unsigned v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// An item whose bytes 8-11 hold value and 12-15 a string reference,
// followed by a tag to search for.
std::string item(unsigned value, unsigned strref, const std::string& tag) {
  return "ITM V1  " + le32(value) + le32(strref) + tag + testing::sample_bytes(40, value);
}

// The game of these tests: names starting with SW1H in both archives (one
// given in lower case), one with SW1H later in its name, a tileset in
// each archive, encrypted tables in each.
void fill(Game_fixture& f) {
  f.resource("data\\plain.bif", "SW1H01.ITM", item(300, 1, "a Sword of plain"));
  f.resource("data\\plain.bif", "SW1H01.BAM", "BAM V1  " + testing::sample_bytes(500, 2));
  f.resource("data\\plain.bif", "X_SW1H.ITM", item(44, 2, "an axe"));
  f.resource("data\\plain.bif", "TABLE.2DA", testing::encrypt_text(Game_fixture::standard_2da));
  f.resource("data\\plain.bif", "AREA01.TIS", testing::tis_file(2, 3));
  f.resource("data\\plain.bif", "FLYTHR01.MVE", "MVE " + testing::sample_bytes(40, 7));
  f.archive("data\\packed.bif", true, 64);
  f.resource("data\\packed.bif", "sw1h02.itm", item(70000, 9, "SWORD packed") + testing::sample_bytes(900, 4));
  f.resource("data\\packed.bif", "ENC.IDS", testing::encrypt_text("IDS V1.0\n0 NONE\n1 ONE\n"));
  f.resource("data\\packed.bif", "SCRIPT.BCS", "SC\n" + testing::sample_bytes(300, 5));
  f.resource("data\\packed.bif", "TILES.TIS", testing::tis_file(1, 8));
  f.dialog.clear();
  for (int i = 0; i < 10; ++i) f.dialog.push_back(testing::tlk_text("name " + std::to_string(i)));
}

// Runs the binary from a folder beside the game (ROOT/work), so that
// nothing is found or written there by accident.
class Archive_tools : public ::testing::Test {
 protected:
  void SetUp() override {
    fill(game);
    game.build();
    work = game.root() + "/work";
    fs::create_directories(work);
  }
  Program_result kemlu(std::vector<std::string> args, const std::string& cwd = "") {
    args.insert(args.begin(), {kemlu_binary, "--game", game.path(), "--no-exit-pause"});
    return testing::run_program(Program_run{args, "", cwd.empty() ? work : cwd, {{"TERM", "xterm"}}, ""});
  }
  // What the modes printed: everything after the style line, without the
  // lines that announce each archive as it is opened.
  std::string printed(const std::string& out) {
    const std::string mark = "Using scripting style \"";
    size_t at = out.find(mark);
    if (at == std::string::npos) return "(no style line) " + out;
    at = out.find('\n', at) + 1;
    std::string kept;
    const std::string opened = "[" + game.path() + "/DATA/";
    for (size_t end; at < out.size(); at = end) {
      end = out.find('\n', at);
      end = end == std::string::npos ? out.size() : end + 1;
      if (out.compare(at, opened.size(), opened) != 0) kept.append(out, at, end - at);
    }
    return kept;
  }
  std::string size_of(const std::string& rel) { return std::to_string(fs::file_size(game.at(rel))); }
  Game_fixture game;
  std::string work;
};

TEST_F(Archive_tools, ListingsAreExact) {
  auto r = kemlu({"--list-biffs", "--list-files", "--biff", "DATA\\packed.BIF"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string plain_size = size_of("data/plain.bif"), packed_size = size_of("data/packed.bif");
  auto pad9 = [](const std::string& n) { return std::string(9 - n.size(), ' ') + n; };
  EXPECT_EQ(printed(r.out),
            "[DATA\\PLAIN.BIF]\t" + pad9(plain_size) + " bytes,   1 locations\n"
            "[DATA\\PACKED.BIF]\t" + pad9(packed_size) + " bytes,   1 locations\n"
            "SCRIPT.BCS\nENC.IDS\nSW1H02.ITM\nAREA01.TIS\nSW1H01.ITM\nSW1H01.BAM\nX_SW1H.ITM\nTABLE.2DA\n"
            "FLYTHR01.MVE\nTILES.TIS\n"
            "[DATA\\PACKED.BIF] contains   SCRIPT.BCS at index 2\n"
            "[DATA\\PACKED.BIF] contains      ENC.IDS at index 1\n"
            "[DATA\\PACKED.BIF] contains   SW1H02.ITM at index 0\n"
            "[DATA\\PACKED.BIF] contains    TILES.TIS at index 1\n");
  r = kemlu({"--biff", "data\\plain.bif"});
  EXPECT_EQ(printed(r.out),
            "[DATA\\PLAIN.BIF] contains   AREA01.TIS at index 1\n"
            "[DATA\\PLAIN.BIF] contains   SW1H01.ITM at index 0\n"
            "[DATA\\PLAIN.BIF] contains   SW1H01.BAM at index 1\n"
            "[DATA\\PLAIN.BIF] contains   X_SW1H.ITM at index 2\n"
            "[DATA\\PLAIN.BIF] contains    TABLE.2DA at index 3\n"
            "[DATA\\PLAIN.BIF] contains FLYTHR01.MVE at index 4\n");
}

TEST_F(Archive_tools, SearchByTextAndByValue) {
  struct Case {
    std::vector<std::string> args;
    std::string printed;
  } cases[] = {
      // Patterns are regular expressions without case, over both archives.
      {{"--biff-type", "itm", "--biff-str", "s.ord"},
       "  SW1H02.ITM in [DATA\\PACKED.BIF] matches\n  SW1H01.ITM in [DATA\\PLAIN.BIF] matches\n"},
      {{"--biff-type", "ITM", "--biff-str", "nothing", "--biff-str", "AXE"}, "  X_SW1H.ITM in [DATA\\PLAIN.BIF] matches\n"},
      {{"--biff-type", "BCS", "--biff-type", "ITM", "--biff-str", "^SC"}, "  SCRIPT.BCS in [DATA\\PACKED.BIF] matches\n"},
      // With --biff-name, the string the resource refers to.
      {{"--biff-type", "ITM", "--biff-str", "axe", "--biff-name", "12"},
       "  X_SW1H.ITM in [DATA\\PLAIN.BIF] matches [~name 2~]\n"},
      // 300 is compared as 2 bytes: X_SW1H holds 44 0 there, SW1H01 44 1.
      {{"--biff-type", "ITM", "--biff-value", "300", "--biff-value-at", "8"},
       "  SW1H01.ITM in [DATA\\PLAIN.BIF] matches\n"},
      // 44 as 1 byte: both.
      {{"--biff-type", "ITM", "--biff-value", "44", "--biff-value-at", "8"},
       "  SW1H01.ITM in [DATA\\PLAIN.BIF] matches\n  X_SW1H.ITM in [DATA\\PLAIN.BIF] matches\n"},
      // 70000 as 4 bytes, in the compressed archive.
      {{"--biff-type", "ITM", "--biff-value", "0x11170", "--biff-value-at", "8"},
       "  SW1H02.ITM in [DATA\\PACKED.BIF] matches\n"},
      // A string search wins over a value search.
      {{"--biff-type", "ITM", "--biff-str", "axe", "--biff-value", "300", "--biff-value-at", "8"},
       "  X_SW1H.ITM in [DATA\\PLAIN.BIF] matches\n"},
  };
  for (const auto& c : cases) {
    auto r = kemlu(c.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(printed(r.out), c.printed) << ::testing::PrintToString(c.args);
  }
}

TEST_F(Archive_tools, AnIncompleteSearchOnlyWarns) {
  const std::string warning =
      "WARNING: Please specify both --biff-type EXT and (--biff-str STRING or --biff-short-at OFFSET)\n";
  for (std::vector<std::string> args : {std::vector<std::string>{"--biff-type", "ITM"},
                                        {"--biff-str", "sword"},
                                        // An offset of 0 turns the value search off.
                                        {"--biff-type", "ITM", "--biff-value", "300", "--biff-value-at", "0"}}) {
    auto r = kemlu(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(printed(r.out), warning) << ::testing::PrintToString(args);
  }
}

TEST_F(Archive_tools, BiffGetExtractsEveryMatchByteForByte) {
  auto r = kemlu({"--biff-get", "sw1h"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string plain = game.path() + "/DATA/PLAIN.BIF", packed = game.path() + "/DATA/PACKED.BIF";
  EXPECT_EQ(printed(r.out), "[./SW1H02.ITM] created from [" + packed + "]\n[./SW1H01.ITM] created from [" + plain +
                                "]\n[./SW1H01.BAM] created from [" + plain + "]\n");
  for (const char* f : {"SW1H01.ITM", "SW1H01.BAM", "SW1H02.ITM"})
    EXPECT_EQ(read_file(work + "/" + f), game.resource_bytes(f)) << f;
  EXPECT_FALSE(fs::exists(work + "/X_SW1H.ITM"));  // matched from the first character only

  // Into the --out folder: tilesets as whole TIS files, tables decrypted;
  // the patterns of one list are taken last given first.
  fs::create_directories(work + "/out");
  r = kemlu({"--out", "out", "--biff-get", ".*\\.tis$", "--biff-get-list", "table\\.2da", "enc", "nomatch"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(printed(r.out), "\nNo matches for: nomatch\n"
                                "[out/ENC.IDS] created from [" + packed + "]\n"
                                "[out/TABLE.2DA] created from [" + plain + "]\n"
                                "[out/AREA01.TIS] created from [" + plain + "]\n"
                                "[out/TILES.TIS] created from [" + packed + "]\n");
  EXPECT_EQ(read_file(work + "/out/AREA01.TIS"), game.resource_bytes("AREA01.TIS"));
  EXPECT_EQ(read_file(work + "/out/TILES.TIS"), game.resource_bytes("TILES.TIS"));
  EXPECT_EQ(read_file(work + "/out/TABLE.2DA"), Game_fixture::standard_2da);
  EXPECT_EQ(read_file(work + "/out/ENC.IDS"), "IDS V1.0\n0 NONE\n1 ONE\n");

  // A pattern that does not compile is reported and the next one goes on.
  r = kemlu({"--biff-get", "flythr", "--biff-get", "[sw"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(printed(r.out), "\nERROR: Failure(\"[ class not closed by ]\")\n[./FLYTHR01.MVE] created from [" +
                                    plain + "]\n");
}

TEST_F(Archive_tools, BiffGetOfAMissingArchiveReportsEachFileAndGoesOn) {
  fs::remove(game.at("data/packed.bif"));
  write_file(work + "/SW1H02.ITM", "already here");
  auto r = kemlu({"--biff-get", "sw1h0[12]\\.itm"});
  EXPECT_EQ(r.status, 0);
  const std::string packed = game.path() + "/DATA/PACKED.BIF";
  const std::string missing = "Sys_error(\"" + packed + ": No such file or directory\")";
  EXPECT_EQ(printed(r.out), "ERROR: BIFF [" + packed + "] cannot be loaded: " + missing +
                                "\n[SW1H02.ITM] --biff-get error: " + missing + "\n[./SW1H01.ITM] created from [" +
                                game.path() + "/DATA/PLAIN.BIF]\n");
  EXPECT_EQ(read_file(work + "/SW1H02.ITM"), "already here");
}

TEST_F(Archive_tools, MakeBiffAddsAnArchiveThatAFreshRunUses) {
  const std::string key_before = read_file(game.at("chitin.key"));
  write_file(work + "/mybif/NEWSW.ITM", "ITM V1  new sword");
  write_file(work + "/mybif/newtiles.tis", testing::tis_file(1, 11));
  write_file(work + "/mybif/readme.txt", "no resource type: left out");
  fs::create_directories(work + "/mybif/folder.itm");  // not a regular file
  fs::create_directories(work + "/bk");
  auto r = kemlu({"--backup", "bk", "--make-biff", "mybif"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[" + game.path() + "/data/mybif.bif] will contain 2 resources totalling"), std::string::npos)
      << r.out;
  EXPECT_TRUE(fs::is_regular_file(game.at("data/mybif.bif")));
  // The old index was backed up; nothing was written beside the run.
  EXPECT_EQ(read_file(work + "/bk/CHITIN.KEY"), key_before);
  EXPECT_FALSE(fs::exists(work + "/data"));
  EXPECT_FALSE(fs::exists(work + "/CHITIN.KEY"));

  r = kemlu({"--list-biffs", "--biff", "data\\mybif.bif", "--biff-get", "new", "--biff-get", "sw1h01\\.itm"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string out = printed(r.out);
  EXPECT_NE(out.find("[DATA\\MYBIF.BIF]\t" + std::string(9 - size_of("data/mybif.bif").size(), ' ') +
                     size_of("data/mybif.bif") + " bytes,   1 locations\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[DATA\\MYBIF.BIF] contains    NEWSW.ITM at index 0\n"
                     "[DATA\\MYBIF.BIF] contains NEWTILES.TIS at index 1\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(read_file(work + "/NEWSW.ITM"), "ITM V1  new sword");
  EXPECT_EQ(read_file(work + "/NEWTILES.TIS"), testing::tis_file(1, 11));
  EXPECT_EQ(read_file(work + "/SW1H01.ITM"), game.resource_bytes("SW1H01.ITM"));  // old archives still there
}

TEST_F(Archive_tools, MakeBiffOfAnEmptyFolderChangesNothing) {
  const std::string key_before = read_file(game.at("chitin.key"));
  const auto time_before = fs::last_write_time(game.at("chitin.key"));
  fs::create_directories(work + "/empty/sub");
  auto r = kemlu({"--make-biff", "empty"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(printed(r.out), "");
  EXPECT_EQ(read_file(game.at("chitin.key")), key_before);
  EXPECT_EQ(fs::last_write_time(game.at("chitin.key")), time_before);
  EXPECT_FALSE(fs::exists(game.at("data/empty.bif")));

  // A folder that cannot be listed ends the run.
  r = kemlu({"--make-biff", "nowhere"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\nFATAL ERROR: Sys_error(\"nowhere: No such file or directory\")\n")) << r.out;
  EXPECT_EQ(read_file(game.at("chitin.key")), key_before);
}

TEST_F(Archive_tools, MakeBiffForPstPutsTheArchiveInTheGameFolder) {
  write_file(work + "/pstbif/THING.ITM", "ITM V1  thing");
  auto r = kemlu({"--script-style", "PST", "--make-biff", "pstbif"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::is_regular_file(game.at("pstbif.bif")));
  r = kemlu({"--biff", "PSTBIF.BIF", "--biff-get", "thing"});
  EXPECT_NE(r.out.find("[PSTBIF.BIF] contains    THING.ITM at index 0\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(work + "/THING.ITM"), "ITM V1  thing");
}

TEST_F(Archive_tools, RemoveBiffDropsAListedArchive) {
  auto r = kemlu({"--remove-biff", "data\\plain.bif"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(game.at("data/plain.bif")));  // the file itself stays
  r = kemlu({"--list-biffs", "--list-files"});
  EXPECT_EQ(printed(r.out), "[DATA\\PACKED.BIF]\t" + std::string(9 - size_of("data/packed.bif").size(), ' ') +
                                    size_of("data/packed.bif") +
                                    " bytes,   1 locations\nSCRIPT.BCS\nENC.IDS\nSW1H02.ITM\nTILES.TIS\n");
  // The remaining resources moved down to archive 0 and still extract.
  r = kemlu({"--biff-get", "script"});
  EXPECT_EQ(read_file(work + "/SCRIPT.BCS"), game.resource_bytes("SCRIPT.BCS"));

  const std::string key_before = read_file(game.at("chitin.key"));
  r = kemlu({"--remove-biff", "data\\plain.bif"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("\nFATAL ERROR: Failure(\"BIFF not found in KEY (try --list-biffs)\")\n")) << r.out;
  EXPECT_EQ(read_file(game.at("chitin.key")), key_before);
}

// In the test process: the game record and damaged archives.
class Archive_tools_here : public ::testing::Test {
 protected:
  void SetUp() override {
    fill(game);
    game.build();
    out = game.root() + "/out";
    fs::create_directories(out);
  }
  Game_fixture game;
  std::string out;
};

TEST_F(Archive_tools_here, ValueWidthsAndComparisons) {
  struct Case {
    int value;
    std::string bytes;
    int offset;
    bool holds;
  } cases[] = {
      {5, std::string("\x00\x05", 2), 1, true},
      {5, std::string("\x05\x01", 2), 0, true},  // one byte: what follows does not count
      {255, "\xff", 0, true},
      {256, std::string("\x00\x01", 2), 0, true},
      {256, std::string("\x00", 1), 0, false},  // too short for 2 bytes
      {300, std::string("\x2c\x01\x00\x00", 4), 0, true},
      {300, std::string("\x2c\x00", 2), 0, false},
      {65535, "\xff\xff", 0, true},
      {65536, std::string("\x00\x00\x01\x00", 4), 0, true},
      {65536, std::string("\x00\x00\x01", 3), 0, false},
      {70000, std::string("\x70\x11\x01\x01", 4), 0, false},
      {-1, "\xff\xff\xff\xff", 0, true},  // 0xFFFFFFFF as the option reads it
      {-1, "\xff", 0, false},
      {5, "\x05", -1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(biff_tools::holds_value(c.bytes, c.value, c.offset), c.holds) << c.value << " at " << c.offset;
  EXPECT_EQ(biff_tools::value_width(255), 1);
  EXPECT_EQ(biff_tools::value_width(256), 2);
  EXPECT_EQ(biff_tools::value_width(65535), 2);
  EXPECT_EQ(biff_tools::value_width(65536), 4);
}

TEST_F(Archive_tools_here, AFailedExtractionNeverCostsAFileThatWasThere) {
  // Cut the compressed archive inside the blocks of SW1H02.ITM, its
  // first and largest file: its first blocks still inflate.
  const std::string packed = game.at("data/packed.bif");
  fs::resize_file(packed, 400);
  write_file(out + "/ENC.IDS", "old table");
  write_file(out + "/SCRIPT.BCS", "old script");
  testing::Game_in_use g(game);
  testing::Output_capture capture;
  biff_tools::extract(g.get(), {"sw1h02", "enc", "script"}, out);
  const std::string printed = capture.console();
  for (const char* f : {"SW1H02.ITM", "ENC.IDS", "SCRIPT.BCS"})
    EXPECT_NE(printed.find(std::string("[") + f + "] --biff-get error: "), std::string::npos) << f << printed;
  EXPECT_FALSE(fs::exists(out + "/SW1H02.ITM"));  // no half resource
  EXPECT_EQ(read_file(out + "/ENC.IDS"), "old table");
  EXPECT_EQ(read_file(out + "/SCRIPT.BCS"), "old script");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);  // no temporary left

  // A file there is replaced by a complete extraction, read-only or not;
  // it keeps its permissions, made writable by its owner.
  write_file(out + "/SW1H01.ITM", "older");
  fs::permissions(out + "/SW1H01.ITM", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  platform::forget_listings();
  biff_tools::extract(g.get(), {"sw1h01.itm"}, out);
  EXPECT_EQ(read_file(out + "/SW1H01.ITM"), game.resource_bytes("SW1H01.ITM"));
  EXPECT_EQ(fs::status(out + "/SW1H01.ITM").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
}

TEST_F(Archive_tools_here, TheGameUsesTheNewIndexAtOnce) {
  testing::Game_in_use g(game);
  testing::Output_capture capture;
  testing::Current_dir here(game.root());
  kemlu::game& record = g.get();
  // Open an archive, so that dropping the open ones shows.
  biff_tools::extract(record, {"sw1h01\\.itm"}, out);
  ASSERT_FALSE(record.loaded_biffs.empty());

  write_file(game.root() + "/mine/MINE.SPL", "SPL V1  mine");
  platform::forget_listings();
  biff_tools::make_biff(record, "mine");
  EXPECT_TRUE(record.key_modified);
  EXPECT_TRUE(record.loaded_biffs.empty());
  ASSERT_EQ(record.key.biffs.size(), 3u);
  EXPECT_EQ(record.key.biffs.back().name, "data\\mine.bif");
  EXPECT_EQ(record.key.biffs.back().length, static_cast<long long>(fs::file_size(game.at("data/mine.bif"))));
  const std::string written = read_file(game.at("chitin.key"));
  EXPECT_EQ(key::marshal_key(record.key), written);

  // A later step of the same run sees the new archive: removing another
  // one keeps it in chitin.key.
  biff_tools::remove_biff(record, "DATA\\PLAIN.BIF");
  const key_index reread = key::load_key("chitin.key", read_file(game.at("chitin.key")));
  ASSERT_EQ(reread.biffs.size(), 2u);
  EXPECT_EQ(reread.biffs[1].name, "DATA\\MINE.BIF");
  EXPECT_EQ(record.key.biffs.size(), 2u);
  biff_tools::extract(record, {"mine"}, out);
  EXPECT_EQ(read_file(out + "/MINE.SPL"), "SPL V1  mine");
}

TEST_F(Archive_tools_here, RebuildingAnArchiveReplacesItsEntries) {
  testing::Game_in_use g(game);
  testing::Output_capture capture;
  testing::Current_dir here(game.root());
  write_file(game.root() + "/mine/A.ITM", "ITM V1  a");
  write_file(game.root() + "/mine/B.ITM", "ITM V1  b");
  platform::forget_listings();
  biff_tools::make_biff(g.get(), "mine");
  fs::remove(game.root() + "/mine/A.ITM");
  write_file(game.root() + "/mine/B.ITM", "ITM V1  b, second build");
  platform::forget_listings();
  biff_tools::make_biff(g.get(), "mine");

  const key_index k = key::load_key("chitin.key", read_file(game.at("chitin.key")));
  ASSERT_EQ(k.biffs.size(), 3u);
  EXPECT_EQ(k.biffs[2].name, "DATA\\MINE.BIF");
  EXPECT_THROW(key::find_resource(k, "A", "ITM"), Not_found);  // not left pointing into the new file
  EXPECT_EQ(key::find_resource(k, "B", "ITM").archive, 2);
  biff_tools::extract(g.get(), {"b\\.itm"}, out);
  EXPECT_EQ(read_file(out + "/B.ITM"), "ITM V1  b, second build");
}

TEST_F(Archive_tools_here, MakeBiffPassesOverEntriesItCannotRead) {
  write_file(game.root() + "/linked/A.ITM", "ITM V1  a");
  write_file(game.root() + "/linked/Z.ITM", "ITM V1  z");
  ASSERT_EQ(::symlink("nothing-there", (game.root() + "/linked/M.ITM").c_str()), 0);
  testing::Game_in_use g(game);
  testing::Output_capture capture;
  testing::Current_dir here(game.root());
  biff_tools::make_biff(g.get(), "linked");
  std::vector<std::string> added;
  for (const auto& r : g.get().key.resources)
    if (r.archive == 2) added.push_back(r.name);
  std::sort(added.begin(), added.end());
  EXPECT_EQ(added, (std::vector<std::string>{"A", "Z"})) << capture.console();
}

}  // namespace
}  // namespace kemlu
