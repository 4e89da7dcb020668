// The file-name layer: case-insensitive resolution, creation with the
// given spelling, the listing cache, sorted listings, text-mode channels
// and whole-file replacement. Most cases run on an in-memory tree that
// counts the calls made to it; a few on a real temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/error.h"
#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "platform/text_mode.h"
#include "support/memory_disk.h"
#include "support/test_support.h"

namespace kemlu {
namespace {

using namespace std::string_literals;
using testing::Disk_in_use;
using testing::Memory_disk;
namespace pf = platform;

// Each case starts from this fresh in-memory tree, with /game as the folder that relative names
// start from. The stored names mix upper and lower case, so a case that passes a differently
// spelled name shows whether the layer found the entry on disk.
class Case_ins : public ::testing::Test {
 protected:
  Case_ins() : disk("/game"), in_use(disk) {
    disk.add_file("/game/chitin.key", "KEY V1  ");
    disk.add_file("/game/Override/Sw1h01.itm", "ITM");
    disk.add_file("/game/DATA/Area.BIF", "BIFF");
    // The hex escapes end by themselves at "t" and ".", which are not hex digits, so the name
    // needs no split literal.
    disk.add_file("/game/\xC9t\xE9.tra", "tra");  // Latin-1 "Été.tra"
  }

  // Goes through pf::open, so the name is resolved and the cache told of any new file, unlike
  // disk.add_file, which changes the tree directly. It returns void because ASSERT_EQ may only be
  // used in a function that does.
  void write_through_layer(const std::string& name, const std::string& bytes) {
    int fd = pf::open(name, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(pf::write(fd, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
    pf::close(fd);
  }

  // Reads a whole channel in pieces of at most 100 bytes. The item size is 1, so n is a byte count
  // and a short last piece is still appended; 0 ends the loop.
  std::string read_channel(const std::string& name, pf::Translation t, bool unbuffered = false) {
    std::FILE* f = pf::open_channel(name, pf::Channel::READ, t);
    // setvbuf has to come before the first read on the stream.
    if (unbuffered) std::setvbuf(f, nullptr, _IONBF, 0);
    std::string out;
    char buf[100];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
    return out;
  }

  // The order of these two members matters: in_use is built from disk, so disk must be constructed
  // first and destroyed last.
  Memory_disk disk;
  Disk_in_use in_use;
};

TEST_F(Case_ins, ResolvesEveryComponentWithoutRegardToCase) {
  // Either slash separates components, and repeated or trailing ones drop out. A ".." cancels the
  // component before it even if that does not exist, as with "nodir/..". Relative names stay
  // relative and absolute ones absolute. Letters beyond ASCII fold too: \xE9 matches \xC9.
  const struct {
    const char* name;
    const char* fixed;
  } cases[] = {
      {"CHITIN.KEY", "chitin.key"},
      {"override\\SW1H01.ITM", "Override/Sw1h01.itm"},
      {"data/AREA.bif", "DATA/Area.BIF"},
      {".\\OVERRIDE//sw1h01.itm", "Override/Sw1h01.itm"},
      {"override/", "Override"},
      {"Override/../data\\..\\DATA/area.bif", "DATA/Area.BIF"},
      {"/GAME/Chitin.Key", "/game/chitin.key"},
      {"\\game\\data\\AREA.BIF", "/game/DATA/Area.BIF"},
      {"\xE9T\xC9.TRA", "\xC9t\xE9.tra"},
      {"override\\NEW.ITM", "Override/NEW.ITM"},   // new file: its own spelling, existing folder's
      {"NewDir/Sub/x.ITM", "NewDir/Sub/x.ITM"},    // nothing of it exists
      {"nodir/../Override/SW1H01.ITM", "Override/Sw1h01.itm"},
      {".", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(pf::fix_name(c.name), c.fixed) << c.name;
  // resolve tells whether the last component exists, which fix_name's result alone does not. The
  // parent comes back as a full path in its disk spelling even when the file itself is new.
  EXPECT_TRUE(pf::resolve("data\\area.bif").found);
  EXPECT_FALSE(pf::resolve("override\\NEW.ITM").found);
  EXPECT_EQ(pf::resolve("override\\NEW.ITM").parent, "/game/Override");
}

TEST_F(Case_ins, ExactSpellingWinsThenTheFirstInSortedOrder) {
  disk.add_file("/game/ab.txt");
  disk.add_file("/game/Ab.txt");
  disk.add_file("/game/AB.txt");
  EXPECT_EQ(pf::fix_name("ab.txt"), "ab.txt");
  EXPECT_EQ(pf::fix_name("Ab.txt"), "Ab.txt");
  // No entry is spelled "aB.TXT", so the first match in byte order wins: "AB.txt" sorts before
  // "Ab.txt" because "B" is below "b".
  EXPECT_EQ(pf::fix_name("aB.TXT"), "AB.txt");
}

TEST_F(Case_ins, AfterTheFirstListingOnlyTheFinalCallReachesTheDisk) {
  EXPECT_TRUE(pf::stat("override/sw1h01.itm").exists());
  int lists = disk.calls.list;
  EXPECT_EQ(lists, 2);  // /game and /game/Override
  // The names cover a hit, a missing file, and a missing folder with more components below it.
  // Even the last must not cause new listings: the cached listing of Override already shows that
  // "nodir" is absent.
  const char* names[] = {"OVERRIDE/SW1H01.ITM", "Override\\sw1h01.ITM", "override/missing.itm",
                         "CHITIN.key", "override/nodir/deeper/x.itm"};
  for (int round = 0; round < 3; ++round) {
    for (const char* n : names) {
      int before = disk.calls.total();
      pf::stat(n);
      // The one call allowed is the stat itself; resolving the name must add none.
      EXPECT_EQ(disk.calls.total(), before + 1) << n;
    }
  }
  EXPECT_EQ(disk.calls.list, lists);
}

// The set of paths must stay the same: a second file "CHITIN.KEY" beside "chitin.key" would show
// up as an extra path.
TEST_F(Case_ins, WritingUnderAnotherSpellingReplacesTheFileThatIsThere) {
  auto before = disk.paths();
  write_through_layer("CHITIN.KEY", "new");
  EXPECT_EQ(disk.paths(), before);
  EXPECT_EQ(disk.contents("/game/chitin.key"), "new");
}

TEST_F(Case_ins, NewNamesAreCreatedInsideFoldersAsSpelledOnDisk) {
  write_through_layer("override/NEW.ITM", "x");
  pf::mkdir("data\\Sub");
  pf::mkdir("NEWDIR");
  // The folder was made a moment ago as "NEWDIR", so this works only if mkdir made the new name
  // known to later resolutions.
  write_through_layer("newdir/f.2DA", "y");
  EXPECT_EQ(disk.contents("/game/Override/NEW.ITM"), "x");
  EXPECT_EQ(disk.contents("/game/NEWDIR/f.2DA"), "y");
  auto paths = disk.paths();
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/game/DATA/Sub"), paths.end());
  // An existing folder under another spelling is that folder.
  try {
    pf::mkdir("Data");
    // Reached only if mkdir did not throw. The message checked below carries the name as the
    // caller spelled it, "Data", not the "DATA" on disk.
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.text(), "Sys_error(\"Data: File exists\")");
  }
}

// Creating, deleting and renaming through the layer must adjust the cached listings in place. The
// listing count taken after the two stats is compared again further down, so dropping a listing
// and reading it anew would fail the case even though the answers were right.
TEST_F(Case_ins, TheProgramsOwnChangesKeepTheCacheRight) {
  pf::stat("override/sw1h01.itm");
  pf::stat("data/area.bif");
  int lists = disk.calls.list;

  write_through_layer("override/a.itm", "a");
  EXPECT_EQ(pf::fix_name("OVERRIDE/A.ITM"), "Override/a.itm");
  EXPECT_TRUE(pf::resolve("OVERRIDE/A.ITM").found);

  pf::unlink("OVERRIDE/A.ITM");
  EXPECT_FALSE(pf::resolve("override/a.itm").found);
  EXPECT_FALSE(disk.contents("/game/Override/a.itm"));

  // The source may be spelled in any case; the target is a new name, so it is created exactly as
  // given, "Moved.ITM".
  pf::rename("override/SW1H01.itm", "DATA/Moved.ITM");
  EXPECT_FALSE(pf::resolve("override/sw1h01.itm").found);
  EXPECT_EQ(pf::fix_name("data/moved.itm"), "DATA/Moved.ITM");
  EXPECT_EQ(disk.contents("/game/DATA/Moved.ITM"), "ITM");

  // Renaming onto an existing file under another spelling replaces it.
  write_through_layer("data/other.itm", "o");
  pf::rename("data/OTHER.ITM", "DATA/MOVED.itm");
  // The target was given as "MOVED.itm", but the existing file keeps its spelling "Moved.ITM" and
  // takes the new content.
  EXPECT_EQ(disk.contents("/game/DATA/Moved.ITM"), "o");
  EXPECT_FALSE(pf::resolve("data/other.itm").found);
  EXPECT_EQ(disk.calls.list, lists);

  // A renamed folder: what was cached under its old name is gone.
  pf::rename("data", "Data2");
  EXPECT_FALSE(pf::resolve("data/area.bif").found);
  // Only the folder's name changed; the file inside keeps the spelling "Area.BIF".
  EXPECT_EQ(pf::fix_name("DATA2/AREA.BIF"), "Data2/Area.BIF");

  pf::mkdir("empty");
  // Looks inside the folder before it is removed, so that anything remembered about "empty" has to
  // go with it. The folder made next is spelled "Empty", and the write must land there and not
  // under the old spelling.
  pf::stat("empty/x");
  pf::rmdir("EMPTY");
  EXPECT_FALSE(pf::resolve("empty").found);
  pf::mkdir("Empty");
  write_through_layer("EMPTY/x", "");
  EXPECT_EQ(disk.contents("/game/Empty/x"), "");
}

TEST_F(Case_ins, ChangesBehindTheProgramsBackShowAfterForgettingListings) {
  pf::stat("chitin.key");
  disk.add_file("/game/new.txt", "n");
  // The cached listing of /game does not have the added file yet, so the name counts as new and
  // keeps its own spelling.
  EXPECT_EQ(pf::fix_name("NEW.TXT"), "NEW.TXT");
  pf::forget_listings();
  EXPECT_EQ(pf::fix_name("NEW.TXT"), "new.txt");

  // A file deleted behind our back: the failed call drops the stale
  // listing, so the next resolution reads the folder again.
  disk.unlink("/game/new.txt");
  int lists = disk.calls.list;
  // The first stat trusts the stale listing and fails at the disk; the second lists /game again.
  // Together they cost exactly one listing.
  EXPECT_FALSE(pf::stat("NEW.TXT").exists());
  pf::stat("NEW.TXT");
  EXPECT_EQ(disk.calls.list, lists + 1);
}

// Stricter than the stat case: once an answer is known, repeating the question makes no disk call
// whatever, for files, folders and missing names alike.
TEST_F(Case_ins, ExistenceAnswersReachTheDiskOnceBetweenChanges) {
  EXPECT_TRUE(pf::exists("OVERRIDE\\SW1H01.ITM"));
  EXPECT_FALSE(pf::exists("override/a.itm"));
  EXPECT_TRUE(pf::exists("Data"));
  int before = disk.calls.total();
  for (int round = 0; round < 3; ++round) {
    EXPECT_TRUE(pf::exists("OVERRIDE\\SW1H01.ITM"));
    EXPECT_FALSE(pf::exists("override/a.itm"));
    EXPECT_TRUE(pf::exists("Data"));
  }
  EXPECT_EQ(disk.calls.total(), before);

  // The program's own changes show at once.
  write_through_layer("override/A.ITM", "a");
  EXPECT_TRUE(pf::exists("override/a.itm"));
  pf::unlink("override/a.itm");
  EXPECT_FALSE(pf::exists("override/a.itm"));
  pf::rename("override/sw1h01.itm", "data/sw1h01.itm");
  EXPECT_FALSE(pf::exists("OVERRIDE\\SW1H01.ITM"));
  EXPECT_TRUE(pf::exists("data/SW1H01.ITM"));

  // Changes behind the program's back, once the listings are forgotten.
  disk.add_file("/game/new.txt", "n");
  // Still no, because the answer comes from the cached listing of /game and not from the disk.
  EXPECT_FALSE(pf::exists("NEW.TXT"));
  pf::forget_listings();
  EXPECT_TRUE(pf::exists("NEW.TXT"));
}

TEST_F(Case_ins, ListingsAreSortedByTheCaseFoldedName) {
  // This second disk takes the place of the fixture's one while use is in scope.
  Memory_disk d("/");
  Disk_in_use use(d);
  for (const char* n : {"/d/b.txt", "/d/_x", "/d/A.txt", "/d/c.TXT", "/d/a.txt", "/d/Z"}) d.add_file(n);
  d.add_dir("/d/Bdir");
  // The folding is to upper case: "Z" (0x5A) comes before "_" (0x5F), whereas a lower-case "z"
  // (0x7A) would come after it. Names that fold alike follow their bytes, so "A.txt" precedes
  // "a.txt". In "b.txt" and "Bdir" the second character decides, "." being below "D".
  std::vector<std::string> want = {".", "..", "A.txt", "a.txt", "b.txt", "Bdir", "c.TXT", "Z", "_x"};
  EXPECT_EQ(pf::list_directory("/D"), want);
  try {
    pf::list_directory("/d/nothing");
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.text(), "Sys_error(\"/d/nothing: No such file or directory\")");
  }
}

TEST_F(Case_ins, OwnerWritableAddsOnlyTheOwnersWriteBit) {
  disk.chmod("/game/chitin.key", 0444);
  disk.chmod("/game/DATA", 0555);
  EXPECT_TRUE(pf::make_owner_writable("CHITIN.KEY"));
  EXPECT_TRUE(pf::make_owner_writable("data"));
  // 0444 | 0200 gives 0644, and for the folder 0555 | 0200 gives 0755; the group and other bits
  // stay as they were.
  EXPECT_EQ(pf::stat("chitin.key").mode, 0644u);
  EXPECT_EQ(pf::stat("DATA").mode, 0755u);
  // A missing file is reported by the return value, not by an exception.
  EXPECT_FALSE(pf::make_owner_writable("missing"));
}

TEST_F(Case_ins, TextChannelsReadCrLfAsLf) {
  std::string bytes = "a\r\nb\r\rc\r\n\r";
  // A CR LF split across the channel's read-ahead buffer.
  std::string big(8191, 'x');
  big += "\r\n\r\ntail\r";
  for (const std::string& content : {bytes, big}) {
    disk.add_file("/game/t.txt", content);
    std::string want = pf::text_mode_input(content);
    EXPECT_EQ(read_channel("T.TXT", pf::Translation::TEXT), want);
    EXPECT_EQ(read_channel("T.TXT", pf::Translation::TEXT, true), want);
    EXPECT_EQ(read_channel("T.TXT", pf::Translation::BINARY), content);
  }
  // Pins the conversion to a literal result, since the loop above only compares the channel with
  // this same function. Only a CR directly before an LF is dropped.
  EXPECT_EQ(pf::text_mode_input(bytes), "a\nb\r\rc\n\r");
}

TEST_F(Case_ins, WriteChannelsTruncateOrAppendAndWriteLf) {
  std::FILE* f = pf::open_channel("Chitin.key", pf::Channel::WRITE, pf::Translation::TEXT);
  std::fputs("one\n", f);
  // Closing flushes the stream, so the bytes reach the disk before the file is reopened or its
  // contents compared.
  std::fclose(f);
  f = pf::open_channel("CHITIN.KEY", pf::Channel::APPEND, pf::Translation::TEXT);
  std::fputs("two\n", f);
  std::fclose(f);
  EXPECT_EQ(disk.contents("/game/chitin.key"), "one\ntwo\n");
  try {
    pf::open_channel("nodir/x", pf::Channel::WRITE);
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.text(), "Sys_error(\"nodir/x: No such file or directory\")");
  }
}

TEST_F(Case_ins, AtomicReplacementIsAllOrNothing) {
  disk.chmod("/game/chitin.key", 0444);
  auto before = disk.paths();
  {
    pf::Atomic_file f("CHITIN.KEY");
    // rfind with position 0 tests for a prefix. The temporary lies in the target's own folder and
    // is named after the spelling on disk.
    EXPECT_EQ(f.temp_name().rfind("/game/.chitin.key.", 0), 0u) << f.temp_name();
    f.write("half a fi");
    // Abandoned without commit: the old file stays, the temporary goes.
  }
  EXPECT_EQ(disk.contents("/game/chitin.key"), "KEY V1  ");
  EXPECT_EQ(disk.paths(), before);

  pf::write_file_atomically("CHITIN.KEY", "KEY V1  new");
  EXPECT_EQ(disk.contents("/game/chitin.key"), "KEY V1  new");
  EXPECT_EQ(disk.paths(), before);
  // The old file was read-only at 0444; replacing it succeeds and leaves it writable by its owner.
  EXPECT_EQ(pf::stat("chitin.key").mode, 0644u);
  // The six are ".", "..", chitin.key, DATA, Override and the Latin-1 named file.
  EXPECT_EQ(pf::list_directory(".").size(), 6u);  // no temporary left in the cache either

  pf::write_file_atomically("override/Dialog.TLK", "TLK");
  EXPECT_EQ(disk.contents("/game/Override/Dialog.TLK"), "TLK");
  EXPECT_THROW(pf::Atomic_file("Override"), Sys_error);
  try {
    pf::Atomic_file f("nodir/dialog.tlk");
    FAIL();
  } catch (const Sys_error& e) {
    EXPECT_EQ(e.text(), "Sys_error(\"nodir/dialog.tlk: No such file or directory\")");
  }
}

// The same on the real disk, in a temporary folder.
TEST(Case_ins_real, GameFolderNamesResolveAndWritesLandInPlace) {
  testing::Temp_dir dir;
  std::string g = dir.str();
  dir.write("chitin.key", "KEY");
  dir.write("Override/Sw1h01.itm", "ITM");
  dir.write("DATA/Area.BIF", "BIF");
  // Temp_dir wrote the files without the layer, so listings cached earlier may not show them.
  pf::forget_listings();

  for (const char* n : {"/CHITIN.KEY", "/override\\SW1H01.ITM", "/data/AREA.bif"})
    EXPECT_TRUE(pf::stat(g + n).exists()) << n;
  EXPECT_EQ(pf::stat(g + "\\DATA\\area.bif").size, 3);

  std::FILE* f = pf::open_channel(g + "/CHITIN.KEY", pf::Channel::WRITE);
  std::fputs("NEW KEY", f);
  std::fclose(f);
  EXPECT_EQ(dir.read("chitin.key"), "NEW KEY");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "CHITIN.KEY"));

  f = pf::open_channel(g + "/override/NEW.ITM", pf::Channel::WRITE);
  std::fclose(f);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Override" / "NEW.ITM"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "override"));

  // A NUL byte in a name must not cut it short at the system call.
  EXPECT_FALSE(pf::stat(g + "/chitin.key\0.bak"s).exists());
  // The s suffix keeps the bytes after the NUL in the string. Passed on as a plain C string, the
  // name would end at "chitin.key" and O_TRUNC would empty the real file, which the next line
  // checks.
  EXPECT_THROW(pf::open(g + "/chitin.key\0x"s, O_WRONLY | O_TRUNC), Sys_error);
  EXPECT_EQ(dir.read("chitin.key"), "NEW KEY");

  pf::write_file_atomically(g + "/Chitin.Key", "ATOMIC");
  EXPECT_EQ(dir.read("chitin.key"), "ATOMIC");

  dir.write("b.txt", "");
  dir.write("A.txt", "");
  std::vector<std::string> want = {".", "..", "A.txt", "b.txt", "chitin.key", "DATA", "Override"};
  EXPECT_EQ(pf::list_directory(g), want);
}

}  // namespace
}  // namespace kemlu
