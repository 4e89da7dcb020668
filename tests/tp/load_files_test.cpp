// The entry points for dialogue and translation files on a small game:
// in-memory parses and their reports, the TRB format (every truncation of
// a file fails cleanly), TRA and TRB files read by name from the disk and
// from memory, D files queued and compiled into saved dialogues, the
// COMPILE_D_TO_DLG and DECOMPILE_DLG_TO_D buffers, and dialogues that
// print as D and compile back to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/bcs.h"
#include "compile/dc.h"
#include "compile/dcompile.h"
#include "compile/dlg.h"
#include "compile/dprint.h"
#include "compile/ids.h"
#include "tp/load_files.h"
#include "base/parsing.h"
#include "base/stats.h"
#include "support/dlg_fixture.h"
#include "support/game_fixture.h"
#include "support/script_tables.h"
#include "support/test_support.h"
#include "base/util.h"

namespace kemlu::load_files {
namespace {

using testing::dlg_bytes;
using testing::exit_;
using testing::Output_capture;
using testing::said;
using testing::tlk_text;
namespace fs = std::filesystem;

// Wraps a target in a transition, whose reply, trigger, action, journal and flags the caller may
// then fill in.
dlg::trans to(dlg::next n) { return dlg::make_trans_of_next(std::move(n)); }

// A dialogue with most of what a DLG file holds: weights out of state
// order, a reply, an action over two lines, journals of each kind, flag
// bits of its own, transitions into another dialogue, header flags.
std::string rich_dlg() {
  auto t = [](dlg::next n) { return to(std::move(n)); };
  // State 2 is the third one passed to dlg_bytes below. As the target lies in the dialogue itself,
  // it prints as GOTO 2, while the one into FOO prints as EXTERN.
  dlg::trans reply = t(dlg::next::absolute("RICH", 2));
  reply.reply = tlk_string::string_ref(2);
  reply.trigger = "Global(\"a\",\"GLOBAL\",0)";
  // The two lines are parted by "\r\n" and the last has no line end. Compiling the printed text
  // adds one, which is why normal() exists.
  reply.action = "SetGlobal(\"a\",\"GLOBAL\",1)\r\nDestroySelf()";
  dlg::trans journal = t(exit_);
  journal.journal = dlg::journal_entry{dlg::SOLVED_JOURNAL, tlk_string::string_ref(3)};
  dlg::trans unsolved = t(dlg::next::absolute("FOO", 0));
  unsolved.journal = dlg::journal_entry{dlg::UNSOLVED_JOURNAL, tlk_string::string_ref(4)};
  // Prints as FLAGS 32, since 0x20 is 32.
  unsolved.flags = 0x20;
  dlg::trans plain_journal = t(exit_);
  plain_journal.journal = dlg::journal_entry{dlg::JOURNAL, tlk_string::string_ref(5)};
  plain_journal.reply = tlk_string::string_ref(6);
  plain_journal.action = "DisplayStringHead(Myself,9)";
  // The last argument of said() is the weight: state 0 has weight 1 and state 1 has weight 0, so
  // weights and state numbers run in opposite order. The final 1 is the header flags, printed
  // after BEGIN ~RICH~.
  return dlg_bytes("RICH",
                   {said(1, {reply, journal}, "NumTimesTalkedTo(0)", 1), said(7, {unsolved}, "True()", 0),
                    said(8, {plain_journal, t(dlg::next::absolute("RICH", 0))})},
                   1);
}

// Gives each test a fresh small game and clears the global state of the compiler, parser and
// printer before and after it, because the functions under test work through that state.
class Load_files : public ::testing::Test {
 protected:
  Load_files() {
    for (int i = 0; i < 10; ++i) f.dialog.push_back(tlk_text("text " + std::to_string(i + 1)));
    // Copied after the loop so that both tables hold the same entries; the next line then makes
    // entry 1 differ, which lets a test tell the female table from the male one.
    f.dialogf = f.dialog;
    (*f.dialogf)[1].text = "her text 2";
    // FOO has states 0 and 1, so the first state appended to it becomes number 2.
    f.file("override/FOO.DLG", dlg_bytes("FOO", {said(1, {to(exit_)}), said(2, {to(exit_)})}));
    f.file("override/RICH.DLG", rich_dlg());
    testing::add_script_tables(f);
    f.build();
    // The ids state is global, so anything an earlier game left in it is dropped before this game
    // is used.
    ids_tables::state = {};
    game_ = std::make_unique<testing::Game_in_use>(f);
    dir_ = std::make_unique<testing::Current_dir>(f.path());
    // Has to be last: reset() reads the size of the game's text table through game_.
    reset();
  }
  // The body runs before the members are destroyed, so reset() can still reach the game.
  ~Load_files() override {
    reset();
    ids_tables::state = {};
  }
  // A dialogue as the compiler writes it: texts checked with the script
  // grammar and printed back, ")" followed by a line end.
  std::string normal(const std::string& bytes) {
    Output_capture quiet;
    // The inner call runs first: the bytes are printed as D text, and that text is compiled to
    // bytes again.
    return handle_d_buffer(g(), "normal.d", handle_dlg_buffer(g(), "RICH", bytes));
  }
  // Also undoes what tests leave changed, such as the print switches or print_errors_flag, so
  // tests need not restore them.
  void reset() {
    dcompile::clear_state();
    d_grammar::state.current_unit.reset();
    d_grammar::state.pending_chains.clear();
    dc::state = dc::State{};
    // Must follow the assignment above, which would overwrite it. New strings are numbered from
    // the end of the game's table, so that they cannot take the number of an existing text.
    dc::state.next_new_string_index = static_cast<int>(g().dialog.size());
    dprint::reset_settings();
    testing::reset_util_flags();
    parsing::state.print_errors_flag = true;
  }
  // Valid only once the constructor has set game_.
  game& g() { return game_->get(); }

  // Members are destroyed in reverse order: the current folder is left first, then the game is
  // released, and f, on which both rest, goes last.
  testing::Game_fixture f;
  std::unique_ptr<testing::Game_in_use> game_;
  std::unique_ptr<testing::Current_dir> dir_;
};

// ---------------------------------------------------------------------------
// In-memory parses.

TEST_F(Load_files, ParseBufferReportsAndDropsItsPositions) {
  // Each parse has to leave the context stack as deep as it was, whether it succeeds or throws.
  const size_t depth = parsing::state.context_stack.size();
  {
    Output_capture cap;
    util_state.modder_flag = true;
    auto list = parse_buffer("x.tra", "@1 = ~a~ @2 = #5", "parsing .tra files", d_grammar::tra_file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].second, tlk_string::string_ref(5));
    EXPECT_EQ(cap.console(), "[x.tra] parsed\n");
    util_state.modder_flag = false;
  }
  EXPECT_EQ(parsing::state.context_stack.size(), depth);
  // The flag governs only the two reports with positions. The closing "ERROR: parsing" line is
  // expected in both rounds.
  for (bool reports : {true, false}) {
    Output_capture cap;
    parsing::state.print_errors_flag = reports;
    EXPECT_THROW(parse_buffer("bad.tra", "@1 = ~a~\n@2 = = ~b~", "parsing .tra files", d_grammar::tra_file),
                 Parse_error);
    const std::string positioned = "\n[bad.tra]  ERROR at line 2 column 1-6\nNear Text: =\n\tParsing.Parse_error\n";
    const std::string syntax = "\n[bad.tra] PARSE ERROR at line 2 column 1-6\nNear Text: =\n\tsyntax error\n";
    // The syntax report comes first, then the positioned one, then the line that names the file.
    EXPECT_EQ(cap.console(),
              (reports ? syntax + positioned : std::string()) + "ERROR: parsing [bad.tra]: Parsing.Parse_error\n")
        << reports;
    EXPECT_EQ(parsing::state.context_stack.size(), depth);
  }
}

// ---------------------------------------------------------------------------
// TRB files.

tra_list sample_list() {
  // Holds the awkward entries: number 1 twice, a negative number, a text with four empty parts and
  // a string reference of -1. The third part of entry 2 is read as a C string here and ends at its
  // NUL, as "fem".
  return {{1, tlk_string::string_ref(5)},
          {2, tlk_string::local_string({"male", "MSND", "fem\0ale", ""})},
          {-3, tlk_string::trans_ref(7)},
          {4, tlk_string::local_string({"", "", "", ""})},
          {1, tlk_string::string_ref(-1)}};
}

TEST_F(Load_files, TrbFilesHoldExactlyTheList) {
  tra_list list = sample_list();
  // Built with an explicit length of 7, so that the text really holds a NUL and the test shows
  // that the format stores lengths and does not stop at a zero byte.
  list[1].second.local.female = std::string("fem\0ale", 7);
  const std::string bytes = encode_trb(list);
  EXPECT_EQ(decode_trb("x.trb", bytes), list);
  EXPECT_EQ(decode_trb("e.trb", encode_trb({})), tra_list{});
  // The file starts with 8 bytes of signature and a 4-byte count, lowest byte first: five entries
  // give 05 00 00 00.
  EXPECT_EQ(bytes.substr(0, 12), std::string("TRB V1.0\x05\0\0\0", 12));

  // Every shorter file and every file with more after it fails, and so
  // does any damaged count, length or kind.
  for (size_t n = 0; n < bytes.size(); ++n) {
    try {
      decode_trb("x.trb", bytes.substr(0, n));
      ADD_FAILURE() << "a file cut to " << n << " bytes was read";
    } catch (const Failure& e) {
      // rfind with position 0 tests for a prefix. The reason in brackets is left open because it
      // may depend on where the file was cut.
      EXPECT_EQ(e.message().rfind("x.trb is not a valid TRB file (", 0), 0u) << e.message();
    }
  }
  struct Case {
    // Bytes with zeros in them need an explicit length. The one for kind 9 has 21: signature 8,
    // count 4, entry number 4, kind 1 and four zeros. In the one before it, the count of ff bytes
    // promises entries that do not follow.
    std::string bytes;
    std::string message;
  } cases[] = {
      {bytes + "x", "x.trb is not a valid TRB file (1 bytes after the last entry)"},
      {"TRB V2.0" + bytes.substr(8), "x.trb is not a valid TRB file (wrong signature)"},
      {"TRB V1.0\xff\xff\xff\xff", "x.trb is not a valid TRB file (truncated)"},
      {std::string("TRB V1.0\1\0\0\0\1\0\0\0\x09\0\0\0\0", 21), "x.trb is not a valid TRB file (unknown entry kind 9)"},
      {std::string("TRB V1.0\1\0\0\0\1\0\0\0\x01\xff\xff\xff\x7f", 17) + std::string(12, '\0'),
       "x.trb is not a valid TRB file (truncated)"},
  };
  for (const auto& c : cases) {
    try {
      decode_trb("x.trb", c.bytes);
      ADD_FAILURE() << c.message;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

// ---------------------------------------------------------------------------
// Translation files by name.

TEST_F(Load_files, TranslationFilesByName) {
  testing::Temp_dir dir;
  const std::string a = dir.write("a.tra", "@1 = ~first~\n@2 = #3\n");
  // The upper-case extension is deliberate: the file must still be read as TRA. Its @2 replaces
  // the one in a.tra, so it has to be loaded after it.
  const std::string b = dir.write("b.TRA", "@2 = ~second~ [SND]\r\n");
  const std::string trb = dir.write("c.trb", encode_trb(sample_list()));
  const std::string mem = dir.str() + "/only-in-memory.tra";
  // This name is never written to the disk, so the text can only come from inlined_files.
  inlined_files.add(mem, "@9 = ~from memory~");
  inlined_files.add(dir.str() + "/memory.trb", encode_trb(sample_list()));

  // Set by hand so that the check after the loads can see it cleared.
  dc::state.using_setup_tra_strings = true;
  {
    Output_capture cap;
    handle_tra_filename(a);
    handle_tra_filename(b);
    handle_tra_filename(mem);
    EXPECT_EQ(cap.console(), "[" + a + "] has 2 translation strings\n[" + b + "] has 1 translation strings\n[" + mem +
                                 "] has 1 translation strings\n");
  }
  EXPECT_FALSE(dc::state.using_setup_tra_strings);
  const auto& top = dc::top_trans();
  // Joins text and sound with a slash, so "first/" means that there is no sound.
  auto male = [&](int n) { return top.find(n)->value.local.male + "/" + top.find(n)->value.local.male_sound; };
  EXPECT_EQ(male(1), "first/");
  EXPECT_EQ(male(2), "second/SND");  // the later file
  EXPECT_EQ(male(9), "from memory/");

  {
    Output_capture cap;
    dc::state.using_setup_tra_strings = true;
    handle_tra_filename(trb);
    // The count is that of the entries in the file, 5, although number 1 occurs twice.
    EXPECT_EQ(cap.console(), "[" + trb + "] has 5 translation strings\n");
    EXPECT_FALSE(dc::state.using_setup_tra_strings);
    // The last entry for number 1 wins, over the #5 earlier in the same file and over "first" from
    // a.tra.
    EXPECT_EQ(dc::top_trans().find(1)->value, tlk_string::string_ref(-1));
  }
  // Missing files are skipped, with a note for mod authors only.
  for (bool modder : {false, true}) {
    Output_capture cap;
    util_state.modder_flag = modder;
    handle_tra_filename(dir.str() + "/none.tra");
    // A missing TRB file gives an empty list here and does not throw.
    EXPECT_EQ(get_tra_list_filename(dir.str() + "/none.trb"), tra_list{});
    EXPECT_EQ(cap.console(), modder ? dir.str() + "/none.tra file not found. Skipping...\n" + dir.str() +
                                          "/none.trb file not found. Skipping...\n"
                                    : "");
  }
  util_state.modder_flag = false;

  // A TRB file must be on the disk; a damaged one is reported.
  const std::string broken = dir.write("broken.trb", "TRB V1.0\x01");
  // The first name exists only in inlined_files, where a TRA file would be found. The second is on
  // the disk but ends after one byte of the count.
  for (const std::string& name : {dir.str() + "/memory.trb", broken}) {
    Output_capture cap;
    EXPECT_THROW(handle_tra_filename(name), Error);
    EXPECT_EQ(cap.console().rfind("TRB trouble: ", 0), 0u) << cap.console();
    // The report closes with an empty line; the text between is not compared.
    EXPECT_EQ(cap.console().substr(cap.console().size() - 2), "\n\n");
  }
  {
    Output_capture cap;
    // The reading function throws the plain Failure and prints nothing; the "TRB trouble" report
    // appears only when the file goes through handle_tra_filename.
    EXPECT_THROW(get_tra_list_filename(broken), Failure);
    EXPECT_EQ(cap.console(), "");
  }

  // Reading without adding: only a TRA file clears the setup flag.
  const size_t entries = dc::top_trans().entries().size();
  Output_capture cap;
  dc::state.using_setup_tra_strings = true;
  // The list comes back in file order with both entries for number 1, as nothing is merged while
  // reading.
  EXPECT_EQ(get_tra_list_filename(trb), sample_list());
  EXPECT_TRUE(dc::state.using_setup_tra_strings);
  EXPECT_EQ(get_tra_list_filename(a).size(), 2u);
  EXPECT_FALSE(dc::state.using_setup_tra_strings);
  EXPECT_EQ(dc::top_trans().entries().size(), entries);
}

// ---------------------------------------------------------------------------
// Dialogues.

TEST_F(Load_files, DFilesAreQueuedAndCompiledTogether) {
  testing::Temp_dir out;
  // The second file's actions run first: its APPEND gives FOO state 2,
  // the first file's APPEND state 3.
  const std::string first = out.write("first.d",
                                      "BEGIN ~NEW~ IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXTERN FOO second END\n"
                                      "APPEND FOO IF ~~ THEN BEGIN first SAY #2 IF ~~ THEN EXIT END END\n");
  const std::string second = out.write("second.d", "APPEND FOO IF ~~ THEN BEGIN second SAY #3 IF ~~ EXIT END END\n");
  Output_capture cap;
  handle_d_filename(first);
  handle_d_filename(second);
  // BEGIN and APPEND from the first file and APPEND from the second. Reading only queues them; the
  // dialogues are made by emit_dlg_files.
  EXPECT_EQ(dcompile::state.pending_d_actions.size(), 3u);
  emit_dlg_files(g(), out.str());
  EXPECT_TRUE(dcompile::state.pending_d_actions.empty());
  EXPECT_TRUE(dcompile::state.available_dlgs.empty());
  const dlg::dlg foo = dlg::load_dlg("FOO", out.read("FOO.dlg"));
  // The game's two states and one from each APPEND.
  ASSERT_EQ(foo.states.size(), 4u);
  EXPECT_EQ(foo.states[2].say, tlk_string::string_ref(3));
  EXPECT_EQ(foo.states[3].say, tlk_string::string_ref(2));
  const dlg::dlg created = dlg::load_dlg("NEW", out.read("NEW.dlg"));
  // The label "second" is defined in the other file, so it can be turned into state 2 only when
  // all queued actions are compiled together.
  EXPECT_EQ(created.states[0].trans[0].next, dlg::next::absolute("FOO", 2));
  // The game's own file is left alone.
  EXPECT_EQ(dlg::load_dlg("FOO", load_file(f.at("override/FOO.DLG"))).states.size(), 2u);

  // Nothing queued: nothing compiled, nothing written.
  fs::remove(out.path() / "FOO.dlg");
  // The file written before was removed first, so its presence afterwards could only come from
  // this call.
  emit_dlg_files(g(), out.str());
  EXPECT_FALSE(fs::exists(out.path() / "FOO.dlg"));
}

TEST_F(Load_files, FailuresAroundACompileClearTheCompiler) {
  testing::Temp_dir out;
  const std::string good = out.write("good.d", "APPEND FOO IF ~~ THEN BEGIN x SAY #3 IF ~~ EXIT END END\n");
  const std::string bad = out.write("bad.d", "APPEND FOO IF ~~ THEN BEGIN x SAY\n");
  {
    Output_capture cap;
    handle_d_filename(good);
    // The parse error also throws away the action that good.d had queued, not just those of the
    // bad file.
    EXPECT_THROW(handle_d_filename(bad), Parse_error);
    EXPECT_TRUE(dcompile::state.pending_d_actions.empty());
    EXPECT_THROW(handle_d_filename(out.str() + "/missing.d"), Error);
  }
  {
    // A compile that fails writes nothing.
    Output_capture cap;
    // The text parses, so it is queued without complaint. FOO has no state of that label, which
    // comes out only when the actions are carried out.
    handle_d_filename(out.write("label.d", "EXTEND_BOTTOM FOO nolabel IF ~~ EXIT END\n"));
    EXPECT_THROW(emit_dlg_files(g(), out.str()), Error);
    EXPECT_TRUE(dcompile::state.pending_d_actions.empty());
    EXPECT_TRUE(dcompile::state.available_dlgs.empty());
    EXPECT_FALSE(fs::exists(out.path() / "FOO.dlg"));
  }
  {
    // A folder that cannot take the files.
    Output_capture cap;
    handle_d_filename(good);
    const std::string nowhere = out.str() + "/no/such/folder";
    EXPECT_THROW(emit_dlg_files(g(), nowhere), Sys_error);
    // Only the start of the message is compared, because the reason after it comes from the
    // system.
    EXPECT_NE(cap.console().find("ERROR: problem saving [" + nowhere + "/FOO.dlg]: "), std::string::npos)
        << cap.console();
    EXPECT_TRUE(dcompile::state.available_dlgs.empty());
  }
}

TEST_F(Load_files, DTextCompiledAloneIntoOneDialogue) {
  Output_capture cap;
  const std::string bytes =
      handle_d_buffer(g(), "x.d", "BEGIN ~mine~ IF ~~ THEN BEGIN a SAY ~text 4~ IF ~~ THEN GOTO a END\n");
  const dlg::dlg d = dlg::load_dlg("MINE", bytes);
  ASSERT_EQ(d.states.size(), 1u);
  EXPECT_EQ(d.states[0].say, tlk_string::string_ref(4));
  // GOTO a is stored as an absolute target, state 0 of the dialogue itself.
  EXPECT_EQ(d.states[0].trans[0].next, dlg::next::absolute("MINE", 0));
  EXPECT_TRUE(dcompile::state.available_dlgs.empty());

  // Three ways to miss the rule of one dialogue and nothing else: a BEGIN with an APPEND after it,
  // an APPEND alone, and no action at all. All give the same message.
  for (const char* text : {"BEGIN ~a~ IF ~~ THEN BEGIN a SAY #1 IF ~~ EXIT END APPEND FOO IF ~~ b SAY #2 END END",
                           "APPEND FOO IF ~~ b SAY #2 IF ~~ EXIT END END", ""}) {
    try {
      handle_d_buffer(g(), "x.d", text);
      ADD_FAILURE() << text;
    } catch (const Failure& e) {
      EXPECT_EQ(e.message(), "COMPILE_D_TO_DLG -- must simply define a DLG") << text;
    }
    EXPECT_TRUE(dcompile::state.available_dlgs.empty());
  }
  // A text that does not parse throws Parse_error, not the message about defining a DLG.
  EXPECT_THROW(handle_d_buffer(g(), "x.d", "BEGIN ~a~ IF"), Parse_error);
}

TEST_F(Load_files, DlgBytesPrintWithoutCommentsAndCompileBack) {
  const std::string rich = rich_dlg();
  // Switched on although the output below has bare references such as #1: handle_dlg_buffer has to
  // turn it off for its own printing and put it back.
  dprint::state.emit_text = true;
  Output_capture cap;
  const std::string text = handle_dlg_buffer(g(), "RICH", rich);
  // The "\r\n" within the action prints as "\n". The third state has no trigger, so it has no
  // WEIGHT either.
  EXPECT_EQ(text,
            "BEGIN ~RICH~ 1\n"
            "\nIF WEIGHT #1 ~NumTimesTalkedTo(0)~ THEN BEGIN 0\n"
            "  SAY #1\n"
            "  IF ~Global(\"a\",\"GLOBAL\",0)~ THEN REPLY #2 DO ~SetGlobal(\"a\",\"GLOBAL\",1)\nDestroySelf()~ GOTO 2\n"
            "  IF ~~ THEN SOLVED_JOURNAL #3 EXIT\n"
            "END\n"
            "\nIF WEIGHT #0 ~True()~ THEN BEGIN 1\n"
            "  SAY #7\n"
            "  IF ~~ THEN UNSOLVED_JOURNAL #4 FLAGS 32 EXTERN ~FOO~ 0\n"
            "END\n"
            "\nIF ~~ THEN BEGIN 2\n"
            "  SAY #8\n"
            "  IF ~~ THEN REPLY #6 DO ~DisplayStringHead(Myself,9)~ JOURNAL #5 EXIT\n"
            "  IF ~~ THEN GOTO 0\n"
            "END\n");
  // The switches are back as they were.
  EXPECT_TRUE(dprint::state.emit_text);
  EXPECT_TRUE(dprint::state.emit_comments);
  EXPECT_TRUE(dlg::dlg_state.emit_from_comments);
  // Compiled back, the texts are checked and printed again: what the
  // compiler writes, which prints and compiles back to itself.
  const std::string compiled = handle_d_buffer(g(), "RICH.d", text);
  const dlg::dlg back = dlg::load_dlg("RICH", compiled);
  // Each action now ends in "\r\n", the last one too, unlike in rich_dlg(). The compiled bytes
  // therefore differ from the first ones, and only this form can be expected to come back
  // unchanged.
  EXPECT_EQ(back.states[0].trans[0].action, "SetGlobal(\"a\",\"GLOBAL\",1)\r\nDestroySelf()\r\n");
  EXPECT_EQ(back.states[0].trigger, "NumTimesTalkedTo(0)\r\n");
  EXPECT_EQ(handle_d_buffer(g(), "RICH.d", handle_dlg_buffer(g(), "RICH", compiled)), compiled);

  // Restored after a failure too.
  EXPECT_THROW(handle_dlg_buffer(g(), "BAD", "DLG V1.0"), Failure);
  // The input is a bare signature, so reading it fails after the switches could have been changed.
  // They must be restored on that path as well.
  EXPECT_TRUE(dprint::state.emit_text);
}

TEST_F(Load_files, PrintedDialoguesCompileBackToTheSameBytes) {
  // Every way of printing the game's texts reads back as the same
  // dialogue: references, texts (the female table decides between equal
  // male texts), translation references with their TRA text.
  const std::string rich = normal(rich_dlg());
  const dlg::dlg d = [&] {
    Output_capture quiet;
    return dlg::load_dlg("RICH", rich);
  }();
  struct Case {
    bool comments, text, transref, tra;
  } cases[] = {{true, false, false, false}, {false, false, false, false}, {true, true, false, false},
               {false, true, false, false}, {true, false, false, true},   {false, false, true, true},
               {true, false, true, true}};
  for (const auto& c : cases) {
    // Names the combination of switches in the failure messages.
    const std::string what = ::testing::PrintToString(std::vector<bool>{c.comments, c.text, c.transref, c.tra});
    dprint::state.emit_comments = c.comments;
    dprint::state.emit_text = c.text;
    dprint::state.emit_transref = c.transref;
    std::string text, tra;
    Output_capture cap;
    // The TRA text is written only if a string is passed for it. reprint_d_action lets the string
    // numbers inside actions be replaced too.
    dprint::emit_d(d, "RICH.d", g().dialog, g().female(), text, c.tra ? &tra : nullptr, std::nullopt,
                   reprint_d_action, false, false);
    // Gives this round a level of its own for translation strings. It is popped below, so that the
    // @ numbers of one round are not found in the next.
    dc::push_trans();
    dc::state.game_while_loading = &g();  // as the driver sets it
    if (c.tra) dc::add_trans_strings(parse_buffer("RICH.tra", tra, "parsing .tra files", d_grammar::tra_file));
    std::string bytes;
    try {
      // Exceptions are caught so that pop_trans() is still reached and the other cases run. bytes
      // then stays empty and the comparison fails as well.
      bytes = handle_d_buffer(g(), "RICH.d", text);
    } catch (const std::exception& e) {
      ADD_FAILURE() << what << " " << exn_text(e) << "\n" << text << "\n" << tra << cap.console();
    }
    dc::pop_trans();
    EXPECT_EQ(bytes, rich) << what << "\n" << text << "\n" << tra;
    // Every text was found among the game's strings. A printed text that did not match one exactly
    // would be queued here as new.
    EXPECT_TRUE(dc::state.new_string_queue.empty()) << what;
  }
}

// ---------------------------------------------------------------------------
// Scripts.

const char* const small_baf = "IF\n  True()\nTHEN\n  RESPONSE #100\n    SmallWait(3)\nEND\n\n";

TEST_F(Load_files, ScriptTextsAreReadByTheirExtension) {
  Output_capture cap;
  const script s = handle_script_buffer("x.baf", small_baf);
  ASSERT_EQ(s.size(), 1u);
  std::string bcs;
  // Saves the parsed script to a string, which gives compiled text to feed to the other grammar.
  bcs::save_bcs(g(), script_output::to_buffer(bcs), s);
  // The case of the extension does not matter, and a name without one is read as compiled script.
  EXPECT_EQ(handle_script_buffer("x.BCS", bcs), s);
  EXPECT_EQ(handle_script_buffer("noextension", bcs), s);
  EXPECT_EQ(handle_script_buffer("x.BaF", small_baf), s);
  // Each grammar refuses the other's text.
  EXPECT_THROW(handle_script_buffer("x.bcs", small_baf), Parse_error);
  // "bs" goes to the same grammar as "bcs", so source text is refused under both.
  EXPECT_THROW(handle_script_buffer("x.bs", small_baf), Parse_error);
  EXPECT_THROW(handle_script_buffer("x.baf", bcs), Parse_error);
  EXPECT_NE(cap.console().find("ERROR: parsing [x.bs]: Parsing.Parse_error\n"), std::string::npos);
}

TEST_F(Load_files, BafFilesCompileIntoTheOverrideFolder) {
  testing::Temp_dir src;
  const std::string name = src.write("dir/sub/x.baf", small_baf);
  Output_capture cap;
  compile_baf_filename(name, g());
  const std::string written = load_file(f.at("override/x.bcs"));
  // Only the file's own name is kept, not dir/sub. Both sides are compared as parsed scripts,
  // since one is compiled text and the other is source.
  EXPECT_EQ(handle_script_buffer("x.bcs", written), handle_baf_filename(name));

  // A script that does not compile leaves the file that is there alone.
  const std::string bad = src.write("x.baf", "IF\n  NoSuchTrigger()\nTHEN\nEND\n");
  // The bad source is also called x.baf, so it aims at the same x.bcs, which has to keep its old
  // content.
  EXPECT_THROW(compile_baf_filename(bad, g()), Error);
  EXPECT_NE(cap.console().find("ERROR: error compiling [" + bad + "]: "), std::string::npos) << cap.console();
  EXPECT_EQ(load_file(f.at("override/x.bcs")), written);
  // Nor does one that the writer gives up half-way.
  const script_style style = g().script_style;
  // The source itself is good here; without a style the failure comes from the writing step. The
  // style is put back before the checks.
  g().script_style = script_style::NO_STYLE;
  EXPECT_THROW(compile_baf_filename(name, g()), Failure);
  g().script_style = style;
  EXPECT_NE(cap.console().find("ERROR: error compiling [" + name + "]: Failure(\"No scripting style specified.\")"),
            std::string::npos)
      << cap.console();
  EXPECT_EQ(load_file(f.at("override/x.bcs")), written);
}

TEST_F(Load_files, ActionTextsReprintedForTranslations) {
  const size_t depth = parsing::state.context_stack.size();
  // Turns a string number into a translation reference 100 higher, so 3 becomes @103.
  auto printer = [](int n) { return "@" + std::to_string(n + 100); };
  Output_capture cap;
  // Only the 3 that is a string reference is replaced; the 3 in SetGlobal is a plain integer and
  // stays. Each action gets a line of its own.
  EXPECT_EQ(reprint_d_action("DisplayStringHead(Myself,3) SetGlobal(\"a\",\"GLOBAL\",3)", printer),
            "DisplayStringHead(Myself,@103)\nSetGlobal(\"a\",\"GLOBAL\",3)\n");
  EXPECT_EQ(reprint_d_action("", printer), "");
  // What does not parse comes back as it was, and so does everything
  // without a game.
  for (const char* text : {"NoSuchAction(1)", "DisplayStringHead(", "SmallWait(1) )"})
    EXPECT_EQ(reprint_d_action(text, printer), text);
  // The failed parses above must have taken their contexts off the stack.
  EXPECT_EQ(parsing::state.context_stack.size(), depth);
  auto saved = std::move(load::state.current_game);
  // Moving from the holder need not leave it empty, so it is cleared explicitly.
  load::state.current_game.reset();
  EXPECT_EQ(reprint_d_action("SmallWait(1)", printer), "SmallWait(1)");
  // Without this, whatever asks for the current game afterwards would find none.
  load::state.current_game = std::move(saved);
  EXPECT_EQ(parsing::state.context_stack.size(), depth);
}

}  // namespace
}  // namespace kemlu::load_files
