// The script entries by file kind (legacy grammar first, full grammar on
// any failure), the by-name entries, the TP2 queue, the reading of
// Kemlu.log, and the numbering of components.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "compile/dc.h"
#include "base/error.h"
#include "game/load.h"
#include "tp/settings.h"
#include "support/game_fixture.h"
#include "support/memory_disk.h"
#include "support/test_support.h"
#include "tp/tp_dump.h"
#include "tp/tp_entry.h"
#include "install/tpstate.h"
#include "base/util.h"

namespace kemlu {
namespace {

using testing::Output_capture;

// Resets the run-wide flags and log around each test.
class TpEntry : public ::testing::Test {
 protected:
  // Flags, log entries and log name are global, so a value left by another test would change what
  // load_log and the warning checks see.
  void SetUp() override {
    testing::reset_util_flags();
    settings.the_log.clear();
    settings.log_name = "Kemlu.log";
  }
  void TearDown() override {
    testing::reset_util_flags();
    settings.the_log.clear();
    // The queue outlives a test too, and the queue test counts its elements.
    tp_entry::state.tp2_queue.clear();
  }
};

// A space follows each flag, the last one too, so expected texts end in a space and an empty
// result means no flags at all.
std::string dump_flags(const Tp_File& f) {
  std::string out;
  for (const auto& flag : f.tp_flags) out += tp_dump::dump(*flag) + " ";
  return out;
}

// --- the two grammars -------------------------------------------------------------

TEST_F(TpEntry, AFileBothGrammarsAcceptHasTheLegacyTree) {
  Output_capture out;
  // All words here are known to both grammars. The flag list shows which one built the tree,
  // because the full grammar puts NO_IF_EVAL_BUG in front, as the next test expects.
  auto tp = tp_entry::parse_tp2_file(parse_source::text("both.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~ COPY ~x~ ~y~"));
  EXPECT_EQ(dump_flags(*tp), "");  // no NO_IF_EVAL_BUG in front
  EXPECT_EQ(tp->module_list.size(), 1u);
  EXPECT_EQ(out.console(), "");
}

TEST_F(TpEntry, AWordOnlyTheFullGrammarKnowsGoesToTheFullGrammarSilently) {
  Output_capture out;
  auto tp = tp_entry::parse_tp2_file(parse_source::text("full.tp2", "BACKUP ~b~ AUTHOR ~a~ VERSION ~1~ BEGIN ~c~"));
  EXPECT_EQ(dump_flags(*tp), "(NO_IF_EVAL_BUG false) (VERSION (LOCAL_STRING \"1\" \"\" \"1\" \"\")) ");
  // The failed legacy attempt must leave no trace on the console, since the file is valid.
  EXPECT_EQ(out.console(), "");
  // The compound assignment is stored as a plain sum: x += 1 becomes x set to x plus 1, and ++ x
  // below gives the same tree.
  auto actions = tp_entry::parse_tpa_file(parse_source::text("f.tpa", "OUTER_SET x += 1"));
  EXPECT_EQ(tp_dump::dump(actions), "[(OUTER_SET \"x\" (PLUS (VALUE \"x\") (VALUE \"1\")))]");
  // The legacy lexer splits "++" into two PLUS tokens, while the full one has a single token for
  // it.
  auto patches = tp_entry::parse_tpp_file(parse_source::text("f.tpp", "SET ++ x"));
  EXPECT_EQ(tp_dump::dump(patches), "[(SET \"x\" (PLUS (VALUE \"x\") (VALUE \"1\")))]");
  EXPECT_EQ(out.console(), "");
}

TEST_F(TpEntry, AFailingFileIsReportedByTheFullGrammarOnly) {
  Output_capture out(true);
  const std::string text = "BACKUP ~b~\nAUTHOR ~a~\nBEGIN ~x~\n  COPY ~a~ ~b~ =\n";
  std::string failure = testing::failure_of([&] { tp_entry::parse_tp2_file(parse_source::text("bad.tp2", text)); });
  EXPECT_EQ(failure, "Parsing.Parse_error");
  // The engine's own report, the positioned report of the parse error,
  // parse_file's report and its ERROR line: the legacy attempt added
  // nothing (its "syntax error" appears nowhere).
  const std::string console = out.console();
  // This wording belongs to the legacy parser, so finding it would mean that the discarded attempt
  // had printed.
  EXPECT_EQ(console.find("syntax error"), std::string::npos) << console;
  const std::string positioned =
      "\n[bad.tp2] PARSE ERROR at line 4 column 1-16\nNear Text: =\n\tGLR parse error\n";
  const std::string reported = "\n[bad.tp2]  ERROR at line 4 column 1-16\nNear Text: =\n\tParsing.Parse_error\n";
  const std::string last = "ERROR: parsing [bad.tp2]: Parsing.Parse_error\n";
  size_t engine = console.find("In state");
  size_t p = console.find(positioned), r = console.find(reported), l = console.find(last);
  // Presence is asserted before order is compared, because npos is the largest size_t and a
  // missing text would satisfy some of the comparisons.
  ASSERT_NE(engine, std::string::npos) << console;
  ASSERT_NE(p, std::string::npos) << console;
  ASSERT_NE(r, std::string::npos) << console;
  ASSERT_NE(l, std::string::npos) << console;
  EXPECT_LT(engine, p);
  EXPECT_LT(p, r);
  EXPECT_LT(r, l);
  // The ERROR line is the last output; nothing may follow it.
  EXPECT_EQ(l + last.size(), console.size());
  EXPECT_NE(out.log().find(last), std::string::npos);
}

TEST_F(TpEntry, AStringSetBeforeTheLegacyAttemptFailsIsSetAgain) {
  testing::Game_fixture fixture;
  fixture.dialog = {testing::tlk_text("zero"), testing::tlk_text("one")};
  fixture.build();
  testing::Game_in_use in_use(fixture);
  // A forced reference such as !1 writes its text into the game while the script is being parsed,
  // so this test needs a real game with two dialog entries.
  game& g = load::the_game();
  // The undo list is emptied so that the records counted below come from this parse alone.
  g.strset_undo.clear();
  // The earlier pointer is put back after the parse, because g belongs to the fixture, which ends
  // with this test.
  auto old = dc::state.game_while_loading;
  dc::state.game_while_loading = &g;
  Output_capture out;
  // ABS is a word of the full grammar only: the legacy attempt stops
  // there, after setting entry 1.
  auto actions =
      tp_entry::parse_tpa_file(parse_source::text("set.tpa", "PRINT !1 ~changed~\nOUTER_SET x = ABS 2\n"));
  dc::state.game_while_loading = old;
  // Two actions, not three: the PRINT of the abandoned attempt is not kept, although its change to
  // the dialog is.
  EXPECT_EQ(actions.size(), 2u);
  EXPECT_EQ(g.dialog[1].text, "changed");
  ASSERT_EQ(g.strset_undo.size(), 2u);
  // Newest first: the second record holds what the first attempt set.
  EXPECT_EQ(g.strset_undo[0].index, 1);
  EXPECT_EQ(g.strset_undo[0].male.text, "changed");
  // The oldest record holds the text from before either attempt. Restoring the records from front
  // to back thus passes through "changed" and ends at "one".
  EXPECT_EQ(g.strset_undo[1].index, 1);
  EXPECT_EQ(g.strset_undo[1].male.text, "one");
}

TEST_F(TpEntry, ALibraryThatEndsEarlyIsKeptWithACountedWarning) {
  // The field tpp picks the entry point, and kept is the number of statements before the word that
  // stops the reading.
  struct Case {
    bool tpp;
    const char* text;
    const char* warning;
    size_t kept;
  };
  const Case cases[] = {
      {false, "PRINT ~a~\nPRINT ~b~\nEND\nPRINT ~c~\n",
       "WARNING: [lib.tpa] ends early at line 3, at [END]: the rest of the file is not read\n", 2},
      {false, "PRINT ~a~\n\n  BEGIN ~x~\n",
       "WARNING: [lib.tpa] ends early at line 3, at [BEGIN]: the rest of the file is not read\n", 1},
      {true, "SET x = 1\nSET y = 2 COPY ~a~ ~b~\n",
       "WARNING: [lib.tpp] ends early at line 2, at [COPY]: the rest of the file is not read\n", 2},
  };
  for (const Case& c : cases) {
    // The flag is cleared for each case, so errors_flag below proves that this case's own warning
    // was counted.
    testing::reset_util_flags();
    Output_capture out(true);
    size_t kept = c.tpp ? tp_entry::parse_tpp_file(parse_source::text("lib.tpp", c.text)).size()
                        : tp_entry::parse_tpa_file(parse_source::text("lib.tpa", c.text)).size();
    EXPECT_EQ(kept, c.kept) << c.text;
    EXPECT_EQ(out.console(), c.warning);
    EXPECT_EQ(out.log(), c.warning);
    EXPECT_TRUE(util_state.errors_flag);
  }
  // Read to the end: no warning.
  testing::reset_util_flags();
  // The flags were reset just before, so a clear errors_flag at the end belongs to this parse.
  Output_capture out;
  EXPECT_EQ(tp_entry::parse_tpa_file(parse_source::text("lib.tpa", "PRINT ~a~\n")).size(), 1u);
  EXPECT_EQ(out.console(), "");
  EXPECT_FALSE(util_state.errors_flag);
}

TEST_F(TpEntry, EmptyLibrariesAreEmptyLists) {
  // Text without a statement, whether empty or only a comment, is a valid library and not a parse
  // failure.
  EXPECT_TRUE(tp_entry::parse_tpa_file(parse_source::text("e.tpa", "")).empty());
  EXPECT_TRUE(tp_entry::parse_tpp_file(parse_source::text("e.tpp", "  // nothing\n")).empty());
}

// --- by name ----------------------------------------------------------------------

TEST_F(TpEntry, FilesAreFoundThroughTheFileNameLayer) {
  // The disk holds lower-case names with forward slashes, while the lookups below use mixed case
  // and backslashes. Finding the files shows that names are adapted before the disk is asked.
  testing::Memory_disk disk("/game");
  disk.add_file("/game/mymod/lib/foo.tpa", "PRINT ~from foo~");
  disk.add_file("/game/mymod/lib/bar.tpp", "SET x = 1");
  disk.add_file("/game/mymod/mymod.tp2", "BACKUP ~mymod/backup~ AUTHOR ~me~");
  testing::Disk_in_use in_use(disk);
  EXPECT_EQ(tp_entry::handle_tph_filename("MyMod\\Lib\\Foo.TPA").size(), 1u);
  EXPECT_EQ(tp_entry::handle_tpp_filename("MYMOD/lib/BAR.tpp").size(), 1u);
  auto tp = tp_entry::handle_tp2_filename("MyMod\\MyMod.Tp2");
  EXPECT_EQ(tp->tp_filename, "MyMod\\MyMod.Tp2");  // the name as given, not the BACKUP text
  EXPECT_EQ(tp->backup_dir, "mymod/backup");
  // A missing file reaches the caller as an error instead of an empty list; only the start of the
  // message is compared, as the rest describes the system's failure.
  EXPECT_EQ(testing::failure_of([] { tp_entry::handle_tph_filename("mymod/none.tpa"); }).find("Sys_error"), 0u);
}

TEST_F(TpEntry, InMemoryFilesComeFirst) {
  testing::Memory_disk disk("/game");
  disk.add_file("/game/lib.tpa", "PRINT ~disk~");
  testing::Disk_in_use in_use(disk);
  // Both sources use the same name and differ in their number of statements, so a size of 2 can
  // only come from memory.
  inlined_files.add("lib.tpa", "PRINT ~memory~ PRINT ~memory~");
  EXPECT_EQ(tp_entry::handle_tph_filename("lib.tpa").size(), 2u);
  // The table is global and the fixture does not clear it, so the entry is removed here before
  // other tests look up the same name.
  inlined_files.table.erase("lib.tpa");
}

TEST_F(TpEntry, TheQueueKeepsOrderAndLogsEachName) {
  // Queuing only writes to the log, so the console stays empty. Names are kept as given, with no
  // change of case or slashes.
  Output_capture out(true);
  tp_entry::enqueue_tp2_filename("a.tp2");
  tp_entry::enqueue_tp2_filename("b/b.tp2");
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(out.log(), "Enqueuing [a.tp2] for TP2 processing.\nEnqueuing [b/b.tp2] for TP2 processing.\n");
  ASSERT_EQ(tp_entry::state.tp2_queue.size(), 2u);
  EXPECT_EQ(tp_entry::state.tp2_queue.front(), "a.tp2");
  EXPECT_EQ(tp_entry::state.tp2_queue.back(), "b/b.tp2");
}

// --- the installed-mods log -----------------------------------------------------------

TEST_F(TpEntry, TheLogIsReadWithUpperCasedNames) {
  testing::Memory_disk disk("/game");
  disk.add_file("/game/Kemlu.log",
                "// Log of Currently Installed Kemlu Mods\r\n~mymod/Setup-MyMod.tp2~ #0 #2 // Big -> Portraits: 1.2\r\n"
                "~other.TP2~ #1 #0\r\n");
  testing::Disk_in_use in_use(disk);
  // This entry must be gone afterwards: loading replaces the list and does not add to it.
  settings.the_log = {log_entry{"OLD.TP2", 0, 0, std::nullopt, log_status::Permanently_Uninstalled}};
  Output_capture out;
  tp_entry::load_log();
  ASSERT_EQ(settings.the_log.size(), 2u);
  EXPECT_EQ(settings.the_log[0].tp2, "MYMOD/SETUP-MYMOD.TP2");
  // The first number after the name is the language and the second the component, so #0 #2 gives
  // language 0 and component 2.
  EXPECT_EQ(settings.the_log[0].language, 0);
  EXPECT_EQ(settings.the_log[0].component, 2);
  EXPECT_EQ(settings.the_log[0].status, log_status::Installed);
  EXPECT_EQ(settings.the_log[1].tp2, "OTHER.TP2");
  EXPECT_EQ(settings.the_log[1].language, 1);
  EXPECT_EQ(out.console(), "");
  // A log that could be read stays in its place.
  EXPECT_EQ(disk.contents("/game/Kemlu.log").has_value(), true);
}

TEST_F(TpEntry, AMissingLogIsEmpty) {
  testing::Memory_disk disk("/game");
  testing::Disk_in_use in_use(disk);
  // An old entry is planted to show that a missing file still empties the list.
  settings.the_log = {log_entry{"OLD.TP2", 0, 0, std::nullopt, log_status::Installed}};
  Output_capture out;
  tp_entry::load_log();
  EXPECT_TRUE(settings.the_log.empty());
  // rfind with position 0 tests for a prefix, which leaves the system's own wording after it free.
  EXPECT_EQ(out.console().rfind("WARNING: parsing log [Kemlu.log]: ", 0), 0u) << out.console();
  // Only the root directory is listed, so the failed read has created no file. Unlike a damaged
  // log, a missing one is normal on a first run and does not raise errors_flag.
  EXPECT_EQ(disk.paths(), std::vector<std::string>{"/game"});
  EXPECT_FALSE(util_state.errors_flag);
}

TEST_F(TpEntry, AnUnreadableLogIsKeptAsideBeforeAnythingWritesAnother) {
  testing::Memory_disk disk("/game");
  // The first line is valid and only the second fails, at #zero. The list is still expected to be
  // empty, so a log is taken whole or not at all.
  const std::string damaged = "~A.TP2~ #0 #1\n~B.TP2~ #zero\n";
  disk.add_file("/game/Kemlu.log", damaged);
  testing::Disk_in_use in_use(disk);
  Output_capture out;
  tp_entry::load_log();
  EXPECT_TRUE(settings.the_log.empty());
  std::string console = out.console();
  EXPECT_NE(console.find("WARNING: parsing log [Kemlu.log]: "), std::string::npos) << console;
  EXPECT_NE(console.find("WARNING: [Kemlu.log] could not be read; it is kept as [Kemlu.log.unreadable] and a new "
                         "log is started\n"),
            std::string::npos)
      << console;
  EXPECT_TRUE(util_state.errors_flag);
  // The damaged file is renamed, not copied; were it still in place, the next save would overwrite
  // the only record of what is installed.
  EXPECT_FALSE(disk.contents("/game/Kemlu.log"));
  EXPECT_EQ(disk.contents("/game/Kemlu.log.unreadable"), damaged);
  // The log written now replaces nothing; a second damaged log takes the
  // next free name.
  tpstate::save_log(nullptr);
  EXPECT_EQ(disk.contents("/game/Kemlu.log.unreadable"), damaged);
  disk.add_file("/game/Kemlu.log", "garbage");
  tp_entry::load_log();
  // The plain ".unreadable" name is taken by the first damaged log, so the second gets ".2" and
  // both survive.
  EXPECT_EQ(disk.contents("/game/Kemlu.log.unreadable.2"), "garbage");
  EXPECT_EQ(disk.contents("/game/Kemlu.log.unreadable"), damaged);
}

TEST_F(TpEntry, AnEmptyLogIsReadAndKept) {
  testing::Memory_disk disk("/game");
  // An empty file is a log with no entries: it brings no warning and is not moved aside.
  disk.add_file("/game/Kemlu.log", "");
  testing::Disk_in_use in_use(disk);
  Output_capture out;
  tp_entry::load_log();
  EXPECT_TRUE(settings.the_log.empty());
  EXPECT_EQ(out.console(), "");
  EXPECT_EQ(disk.contents("/game/Kemlu.log"), "");
}

// --- component numbering --------------------------------------------------------

Tp_Mod component(const std::string& name, std::vector<int> designated = {}) {
  // The designated numbers become flags in the order given. Each component also ends with an
  // unrelated flag, so the numbering has to pick out DESIGNATED and cannot rely on the last flag.
  Tp_Mod m;
  m.mod_name = tlk_string::local_string({name, "", name, ""});
  for (int d : designated) m.mod_flags.push_back(Tp_Mod_Flag::make(Tp_Mod_Flag::DESIGNATED{d}));
  m.mod_flags.push_back(Tp_Mod_Flag::make(Tp_Mod_Flag::NO_LOG_RECORD{}));
  return m;
}

Tp_File tp2_of(std::vector<Tp_Mod> mods) {
  Tp_File f;
  f.tp_filename = "mymod.tp2";
  f.module_list = std::move(mods);
  return f;
}

std::string name_of(const Tp_Mod& m) { return m.mod_name.local.male; }

TEST_F(TpEntry, ComponentsAreNumberedInFileOrderWithDesignatedJumps) {
  struct Case {
    std::vector<Tp_Mod> mods;
    std::vector<int> numbers;
    int last;
  };
  // A component without DESIGNATED takes the previous number plus one, the first starting at 0.
  // With 5 and then 3 designated, the next two get 4 and 5, so numbers may go back and repeat. The
  // expected last is the largest number but not below 0: -4 and -3 give 0, and a file without
  // components gives 0 as well.
  const Case cases[] = {
      {{}, {}, 0},
      {{component("a"), component("b"), component("c")}, {0, 1, 2}, 2},
      {{component("a", {10}), component("b")}, {10, 11}, 11},
      {{component("a"), component("b", {5, 20}), component("c")}, {0, 20, 21}, 21},  // the last DESIGNATED counts
      {{component("a", {5}), component("b", {3}), component("c"), component("d")}, {5, 3, 4, 5}, 5},
      {{component("a", {-4}), component("b")}, {-4, -3}, 0},
      {{component("a", {INT_MAX}), component("b")}, {INT_MAX, INT_MIN}, INT_MAX},  // wraps as script integers do
  };
  for (const Case& c : cases) {
    Tp_File f = tp2_of(c.mods);
    EXPECT_EQ(tpstate::component_numbers(f), c.numbers);
    EXPECT_EQ(tpstate::get_last_module_index(f), c.last);
  }
  // A repeated number finds the first component that has it.
  Tp_File f = tp2_of({component("a", {5}), component("b", {3}), component("c"), component("d")});
  // Both "a" and "d" have number 5, and the search in file order stops at "a".
  EXPECT_EQ(name_of(tpstate::get_nth_module(f, 5, false)), "a");
  EXPECT_EQ(name_of(tpstate::get_nth_module(f, 4, false)), "c");
}

TEST_F(TpEntry, AMissingComponentIsNotFoundWithAnOptionalWarning) {
  Tp_File f = tp2_of({component("a"), component("b", {10})});
  Output_capture out;
  // Components are looked up by number, not by place: "b" is the second component but has number
  // 10, so 1 lies in the gap and is not found.
  EXPECT_EQ(testing::failure_of([&] { tpstate::get_nth_module(f, 1, false); }), "Not_found");
  EXPECT_EQ(out.console(), "");
  // The last argument only decides whether the warning is printed; the exception is the same
  // either way.
  EXPECT_EQ(testing::failure_of([&] { tpstate::get_nth_module(f, 5, true); }), "Not_found");
  EXPECT_EQ(out.console(), "mymod.tp2's 5th component not found.");
  EXPECT_EQ(name_of(tpstate::get_nth_module(f, 10, true)), "b");
}

}  // namespace
}  // namespace kemlu
