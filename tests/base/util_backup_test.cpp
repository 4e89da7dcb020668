// Per-component backups and the backing-up opener: the three records
// byte for byte, copies that never collide with each other or with a
// record, records that never run ahead of the copies, and the MAPPINGS
// line format read back by the uninstaller. These run in a real
// temporary folder that is made the current folder, so that the paths
// are relative ones, as scripts give them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/case_ins.h"
#include "support/memory_disk.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Output_capture;
using testing::Temp_dir;
namespace fs = std::filesystem;

using testing::failure_of;

// Gives each test a fresh temporary folder as its current folder and a blank backup state. Both
// are process-wide, so the destructor has to undo them for the next test. Listings are forgotten
// after each change of folder, because the same relative path then means another file.
class Backup : public ::testing::Test {
 protected:
  Backup() : old_cwd(fs::current_path()) {
    testing::reset_util_flags();
    fs::current_path(dir.path());
    platform::forget_listings();
  }
  ~Backup() override {
    // The channels are closed before the state that refers to them is replaced by an empty one.
    close_backup_records();
    backup_state = Backup_state{};
    // The current folder is put back here, in the destructor body, because the dir member is
    // destroyed only after the body ends.
    fs::current_path(old_cwd);
    platform::forget_listings();
    testing::reset_util_flags();
  }

  // Goes through the opener under test, so each call may also make a backup and add to the
  // records. A failed ASSERT leaves only this helper, not the test that called it.
  void write(const std::string& path, const std::string& bytes, bool binary = true) {
    std::FILE* f = open_for_writing(path, binary);
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  std::string read(const std::string& rel) const { return dir.read(rel); }
  // The names in the component's backup folder, sorted.
  std::vector<std::string> backup_folder(const std::string& rel = "backup/5") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / rel)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare with a literal
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // What the uninstaller does with the records: every written file is
  // deleted and its copy, when MAPPINGS names one, put back.
  void restore_from_records() {
    close_backup_records();
    // Maps each overwritten path to its copy. Lines that name no copy give no mapping and so leave
    // no entry here.
    std::map<std::string, std::string> copies;
    std::string mappings = read("backup/5/MAPPINGS.5");
    // Takes one newline-ended line at a time; text after the last newline would be ignored.
    for (size_t at = 0, end; (end = mappings.find('\n', at)) != std::string::npos; at = end + 1)
      if (auto m = read_mappings_line(std::string_view(mappings).substr(at, end - at))) copies[m->path] = m->copy;
    std::string uninstall = read("backup/5/UNINSTALL.5");
    for (size_t at = 0, end; (end = uninstall.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string path = uninstall.substr(at, end - at);
      // The component's version is removed first. A path with no entry in copies stays deleted,
      // which is right for a file that did not exist before the component.
      my_unlink(path);
      if (auto it = copies.find(path); it != copies.end()) copy_large_file(it->second, path);
    }
  }

  fs::path old_cwd;
  Temp_dir dir;
};

TEST_F(Backup, StartingAComponentCreatesEmptyRecordsAndForgetsTheLastOne) {
  // Leftover text from an earlier run must be cut off when the record is created anew, or an
  // uninstall would act on it.
  dir.write("backup/5/UNINSTALL.5", "stale\n");
  dir.write("override/a.itm", "old");
  set_backup_dir("backup", 4);
  // Component 4 copies "old" and leaves "four" behind, so "four" is the original as component 5
  // sees it. If the list of files already backed up survived the switch, component 5 would make no
  // copy.
  write("override/a.itm", "four");
  set_backup_dir("backup", 5);
  EXPECT_EQ(backup_state.backup_dir, "backup/5");
  EXPECT_EQ(backup_folder(), (std::vector<std::string>{"MAPPINGS.5", "MOVE.5", "UNINSTALL.5"}));
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "");
  // The new component records the file again, with what it holds now.
  write("override/a.itm", "five");
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "override/a.itm\n");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "override/a.itm backup/5/a.itm\n");
  EXPECT_EQ(read("backup/5/a.itm"), "four");
  EXPECT_EQ(read("backup/4/a.itm"), "old");
  EXPECT_EQ(read("backup/4/UNINSTALL.4"), "override/a.itm\n");
}

TEST_F(Backup, AFileIsRecordedOnceUnderItsFirstSpelling) {
  dir.write("override/x.itm", "original");
  set_backup_dir("backup", 5);
  write("override/x.itm", "one");
  write("override/x.itm", "two");
  // Backslashes, other letter case and dot segments must all lead to the same file. Otherwise a
  // later spelling would add a second line and a copy holding "one" or "two" in place of the
  // original.
  write("OVERRIDE\\X.ITM", "three");
  write("./override/../override/X.itm", "four");
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "override/x.itm\n");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "override/x.itm backup/5/x.itm\n");
  EXPECT_EQ(read("backup/5/x.itm"), "original");
  EXPECT_EQ(read("override/x.itm"), "four");
  EXPECT_EQ(backup_folder(), (std::vector<std::string>{"MAPPINGS.5", "MOVE.5", "UNINSTALL.5", "x.itm"}));
}

TEST_F(Backup, ANewFileIsRecordedByItsPathAloneAndGetsNoCopy) {
  dir.write("override/old.itm", "old");
  set_backup_dir("backup", 5);
  write("override/new.itm", "new");
  write("override/old.itm", "changed");
  // By now the file exists on disk, but only because this component made it. Copying it here would
  // make an uninstall bring back "new" instead of removing the file.
  write("Override/NEW.ITM", "again");  // the file the component created
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "override/new.itm\noverride/old.itm\n");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "override/new.itm\noverride/old.itm backup/5/old.itm\n");
  EXPECT_EQ(read("backup/5/MOVE.5"), "");
  EXPECT_EQ(backup_folder(), (std::vector<std::string>{"MAPPINGS.5", "MOVE.5", "UNINSTALL.5", "old.itm"}));
  restore_from_records();
  EXPECT_FALSE(fs::exists(dir.path() / "override/new.itm"));
  EXPECT_EQ(read("override/old.itm"), "old");
}

TEST_F(Backup, AReadOnlyFileIsOverwrittenAfterItsBackup) {
  std::string path = dir.write("override/ro.itm", "original");
  // Mode 0444 with the owner's write bit, 0200, added gives the 0644 checked at the end; group and
  // others gain nothing.
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  set_backup_dir("backup", 5);
  write("override/ro.itm", "new");
  EXPECT_EQ(read("override/ro.itm"), "new");
  EXPECT_EQ(read("backup/5/ro.itm"), "original");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // made writable by its owner only
}

TEST_F(Backup, TextAndBinaryModeBothWriteTheBytesAsGiven) {
  // No backup folder is set, so only the opener's mode matters. A text mode that translated line
  // ends would alter the bare newline or the "\r\n".
  write("a.txt", "one\ntwo\r\n", false);
  write("b.bin", "one\ntwo\r\n", true);
  EXPECT_EQ(read("a.txt"), "one\ntwo\r\n");
  EXPECT_EQ(read("b.bin"), "one\ntwo\r\n");
}

// Originals whose copies would have had one name: each keeps a copy of
// its own, and uninstalling puts every original back.
TEST_F(Backup, CopiesNeverCollideAndEveryOriginalIsRestorable) {
  // The order matters: a copy's name depends on which names earlier files in the list have taken.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"override/SPELL.IDS", "override spell"},
      {"SPELL.IDS", "top spell"},
      {"spell.ids", "same file, other spelling"},  // not recorded again
      {"q/c", "q c"},
      {"a.b/c", "a.b c"},
      {"p/b.c", "p b.c"},
      {"a/b.c", "a b.c"},  // flattens like a.b/c
      {"UNINSTALL.5", "a file named like a record"},
      {"d/ARGS.5", "another"},
  };
  // The spell.ids entry is only another spelling of SPELL.IDS. Creating it here could put a second
  // file on a disk that tells case apart.
  for (const auto& [path, bytes] : files)
    if (path != "spell.ids") dir.write(path, bytes);
  set_backup_dir("backup", 5);
  for (const auto& [path, bytes] : files) write(path, "overwritten");
  // Nine writes give eight lines, in the order of each file's first write.
  EXPECT_EQ(read("backup/5/UNINSTALL.5"),
            "override/SPELL.IDS\nSPELL.IDS\nq/c\na.b/c\np/b.c\na/b.c\nUNINSTALL.5\nd/ARGS.5\n");
  // A copy takes the plain file name if that is free, then the whole path with its slashes turned
  // into dots, then that with ~2 added. So a.b/c finds c taken and becomes a.b.c, and a/b.c finds
  // both b.c and a.b.c taken and becomes a.b.c~2. Record names count as taken, even ARGS.5, which
  // is not among the records created at the start.
  EXPECT_EQ(read("backup/5/MAPPINGS.5"),
            "override/SPELL.IDS backup/5/SPELL.IDS\n"
            "SPELL.IDS backup/5/SPELL.IDS~2\n"
            "q/c backup/5/c\n"
            "a.b/c backup/5/a.b.c\n"
            "p/b.c backup/5/b.c\n"
            "a/b.c backup/5/a.b.c~2\n"
            "UNINSTALL.5 backup/5/UNINSTALL.5~2\n"
            "d/ARGS.5 backup/5/d.ARGS.5\n");
  restore_from_records();
  for (const auto& [path, bytes] : files)
    if (path != "spell.ids") {
      EXPECT_EQ(read(path), bytes) << path;
    }
}

TEST_F(Backup, PathsWithBlanksReadBackExactly) {
  dir.write("My Mod/old file.txt", "old");
  dir.write("\"quoted\".txt", "quoted");
  set_backup_dir("My Backup", 5);
  write("My Mod/old file.txt", "x");
  write("My Mod/new file.txt", "x");
  write("\"quoted\".txt", "x");
  // UNINSTALL holds one bare path a line, so blanks and quotes need no treatment there.
  EXPECT_EQ(read("My Backup/5/UNINSTALL.5"), "My Mod/old file.txt\nMy Mod/new file.txt\n\"quoted\".txt\n");
  // In MAPPINGS a blank ends the path, so a path with blanks is quoted. The copy runs to the end
  // of the line and stays bare, even with a blank in its folder's name.
  EXPECT_EQ(read("My Backup/5/MAPPINGS.5"),
            "\"My Mod/old file.txt\" My Backup/5/old file.txt\n"
            "\"My Mod/new file.txt\"\n"
            "\"\"\"quoted\"\".txt\" My Backup/5/\"quoted\".txt\n");
}

TEST(Mappings_line, WritesAndReadsBackEveryKindOfPath) {
  // A path is quoted when it holds a blank or begins with a quote, and quotes inside the quoted
  // form are doubled. A path that is a single quote thus becomes four: the opening one, the
  // doubled one and the closing one.
  const struct {
    const char* path;
    const char* copy;  // nullptr: a file that did not exist
    const char* line;
  } cases[] = {
      {"override/x.itm", "bk/5/x.itm", "override/x.itm bk/5/x.itm"},
      {"override/x.itm", nullptr, "override/x.itm"},
      {"a\\b.2da", "My Backup/5/b.2da", "a\\b.2da My Backup/5/b.2da"},
      {"my file.txt", "bk/my file.txt", "\"my file.txt\" bk/my file.txt"},
      {"my file.txt", nullptr, "\"my file.txt\""},
      {" lead", "bk/ lead", "\" lead\" bk/ lead"},
      {"trail ", nullptr, "\"trail \""},
      {"\"q\"", "bk/\"q\"", "\"\"\"q\"\"\" bk/\"q\""},
      {"a\"b", "bk/c", "a\"b bk/c"},  // a quote inside only: as it is
      {"\"", nullptr, "\"\"\"\""},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> copy;
    if (c.copy) copy = c.copy;
    EXPECT_EQ(mappings_line(c.path, copy), c.line) << c.path;
    auto m = read_mappings_line(c.line);
    if (c.copy) {
      ASSERT_TRUE(m) << c.line;
      EXPECT_EQ(m->path, c.path);
      EXPECT_EQ(m->copy, c.copy);
    } else {
      // A line without a copy is a valid record but reads back as no mapping, since there is
      // nothing to restore.
      EXPECT_FALSE(m) << c.line;
    }
  }
}

TEST(Mappings_line, ReadsLinesThatAreNotWellQuotedAsPlainLines) {
  // Quoting counts only if the closing quote is followed by a blank. In the second case a b
  // follows it, so the line is split at its first blank and the quotes stay in the path. An empty
  // path or an empty copy gives no mapping, and in "a b c" everything after the first blank
  // belongs to the copy.
  const struct {
    const char* line;
    const char* path;  // nullptr: no mapping
    const char* copy;
  } cases[] = {
      {"\"unclosed bk/x", "\"unclosed", "bk/x"},
      {"\"a\"b c", "\"a\"b", "c"},
      {"path ", nullptr, nullptr},
      {" copy", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"\"p\" ", nullptr, nullptr},
      {"a b c", "a", "b c"},
  };
  for (const auto& c : cases) {
    auto m = read_mappings_line(c.line);
    if (!c.path) {
      EXPECT_FALSE(m) << c.line;
      continue;
    }
    // Stops the test before an empty optional is dereferenced below.
    ASSERT_TRUE(m) << c.line;
    EXPECT_EQ(m->path, c.path);
    EXPECT_EQ(m->copy, c.copy);
  }
}

// Watches the copy being made: when the copy is closed, MAPPINGS must
// not name it yet. Optionally makes every write into the copy fail as a
// full disk would.
class Watching_disk : public platform::Real_disk {
 public:
  // Compared with the end of each opened path, so the folder in front need not be given.
  std::string copy_name;
  bool fill_up = false;
  // Starts as text that no record would hold, so a test expecting an empty MAPPINGS also fails if
  // the copy was never closed.
  std::string mappings_when_copy_closed = "(copy never closed)";
  std::string mappings_file;

  int open(const std::string& path, int flags, unsigned mode) override {
    int fd = Real_disk::open(path, flags, mode);
    if (fd >= 0 && path.ends_with(copy_name)) {
      copy_fd_ = fd;
      if (fill_up) {
        // The copy has already been created by the real open. Putting /dev/full behind the same
        // descriptor number makes later writes fail with "No space left on device", while the
        // caller notices nothing at the open.
        int full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, fd);
        ::close(full);
      }
    }
    return fd;
  }
  int close(int fd) override {
    if (fd == copy_fd_) {
      // Descriptor numbers are reused, so the match is dropped at once; a later file given the
      // same number must not be taken for the copy.
      copy_fd_ = -1;
      // Read with plain stdio rather than through this class, so looking at the record does not
      // pass through the overridden open and close.
      std::FILE* f = std::fopen(mappings_file.c_str(), "rb");
      mappings_when_copy_closed.clear();
      for (int c; f && (c = std::fgetc(f)) != EOF;) mappings_when_copy_closed += static_cast<char>(c);
      if (f) std::fclose(f);
    }
    return Real_disk::close(fd);
  }

 private:
  int copy_fd_ = -1;
};

TEST_F(Backup, AMappingsLineIsWrittenOnlyOnceItsCopyIsComplete) {
  dir.write("override/big.bam", std::string(100000, 'b'));
  Watching_disk disk;
  disk.copy_name = "/backup/5/big.bam";
  // A full path, because the disk object opens this file itself.
  disk.mappings_file = dir.str() + "/backup/5/MAPPINGS.5";
  // Put in place before set_backup_dir, so the whole backup runs on the watching disk. Being
  // declared after disk, it is also destroyed before it.
  testing::Disk_in_use in_use(disk);
  set_backup_dir("backup", 5);
  write("override/big.bam", "new");
  // Empty here means two things: the copy was closed, and its line had not been written by then.
  // The next check shows that the line did follow.
  EXPECT_EQ(disk.mappings_when_copy_closed, "");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "override/big.bam backup/5/big.bam\n");
  EXPECT_EQ(read("backup/5/big.bam"), std::string(100000, 'b'));
}

TEST_F(Backup, AFailedCopyLeavesFileAndRecordsAsTheyWereAndIsTriedAgain) {
  dir.write("override/big.bam", std::string(100000, 'b'));
  Watching_disk disk;
  disk.copy_name = "/backup/5/big.bam";
  disk.fill_up = true;
  testing::Disk_in_use in_use(disk);
  set_backup_dir("backup", 5);
  {
    Output_capture cap;
    EXPECT_EQ(failure_of([&] { open_for_writing("override/big.bam", true); }),
              "Sys_error(\"backup/5/big.bam: No space left on device\")");
    EXPECT_EQ(cap.console(), "ERROR: error copying [override/big.bam]\nERROR: error copying [override/big.bam]\n");
  }
  // The original is whole because the copy is attempted before the file is opened for writing,
  // which would have emptied it.
  EXPECT_EQ(read("override/big.bam"), std::string(100000, 'b'));
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "");
  EXPECT_EQ(backup_folder(), (std::vector<std::string>{"MAPPINGS.5", "MOVE.5", "UNINSTALL.5"}));  // no partial copy
  // Once the disk has room, the next write makes the backup it lacked.
  disk.fill_up = false;
  // The failed attempt must not have marked the file as backed up. If it had, this write would
  // destroy the only original without a copy.
  write("override/big.bam", "new");
  EXPECT_EQ(read("backup/5/MAPPINGS.5"), "override/big.bam backup/5/big.bam\n");
  EXPECT_EQ(read("backup/5/big.bam"), std::string(100000, 'b'));
}

TEST_F(Backup, AnUncreatableBackupFolderNeverLetsAnExistingFileBeOverwritten) {
  // A plain file in the folder's place makes creating backup fail with "File exists", and
  // everything below it fail with "Not a directory".
  dir.write("backup", "a file where the folder should be");
  dir.write("override/a.itm", "original");
  {
    Output_capture cap;
    set_backup_dir("backup", 5);
    EXPECT_EQ(cap.console(),
              "Problem Sys_error(\"backup: File exists\") on backup: util\n"
              "Problem Sys_error(\"backup/5: Not a directory\") on backup/5: util\n"
              "WARNING: unable to open [backup/5/UNINSTALL.5]: Sys_error(\"backup/5/UNINSTALL.5: Not a directory\")\n"
              "      Will be unable to UNINSTALL later.\n");
  }
  // set_backup_dir reports the trouble and returns instead of throwing, so the component goes on
  // with no records open.
  EXPECT_EQ(backup_state.uninstall_channel, nullptr);
  EXPECT_EQ(backup_state.mappings_channel, nullptr);
  EXPECT_EQ(backup_state.move_channel, nullptr);
  {
    Output_capture cap;
    // Refused, and refused again when tried again.
    for (int attempt = 0; attempt < 2; ++attempt)
      EXPECT_EQ(failure_of([&] { open_for_writing("override/a.itm", true); }),
                "Sys_error(\"backup/5/a.itm: Not a directory\")");
  }
  EXPECT_EQ(read("override/a.itm"), "original");
  // A file that does not exist yet has no contents to save, so it may be written even though
  // nothing can be recorded.
  write("override/new.itm", "nothing to lose");
  EXPECT_EQ(read("override/new.itm"), "nothing to lose");
}

TEST_F(Backup, WithABackupFolderAndNoComponentCopiesAreMadeOncePerRun) {
  std::filesystem::create_directories(dir.path() / "saved");
  dir.write("override/a.itm", "original");
  // Setting the folder directly, without set_backup_dir, opens no records, which is why the folder
  // ends up holding the copy alone.
  backup_state.backup_dir = "saved";
  write("override/a.itm", "one");
  // The second write, under another spelling, must not replace the copy of "original" with "one".
  write("override/A.ITM", "two");
  EXPECT_EQ(read("saved/a.itm"), "original");
  EXPECT_EQ(backup_folder("saved"), (std::vector<std::string>{"a.itm"}));
}

TEST_F(Backup, WithoutAnyBackupTheOpenerJustWrites) {
  dir.write("override/a.itm", "original");
  write("override/a.itm", "one");
  EXPECT_EQ(read("override/a.itm"), "one");
  std::FILE* f = open_for_writing_internal(false, "override/b.itm", true);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(dir.path() / "override/b.itm"));
  // The opener does not create missing folders; the system's error comes through with the path as
  // given.
  EXPECT_EQ(failure_of([&] { open_for_writing("missing/dir/c.itm", true); }),
            "Sys_error(\"missing/dir/c.itm: No such file or directory\")");
}

TEST_F(Backup, ANameWithALineBreakIsNotRecordedNorWritten) {
  set_backup_dir("backup", 5);
  // The records keep one path a line, so "a\nb" would be read back as two files, a and b. The
  // refusal comes before anything is recorded or created.
  EXPECT_EQ(failure_of([&] { open_for_writing("a\nb", true); }),
            "Failure(\"cannot record [a\\nb] for uninstalling: its name holds a line break\")");
  EXPECT_EQ(read("backup/5/UNINSTALL.5"), "");
  EXPECT_FALSE(fs::exists(dir.path() / "a\nb"));
}

}  // namespace
}  // namespace kemlu
