// The option table: its listing byte for byte, what each option writes
// and where, the routing of other arguments by extension, and the cases
// where an option's action fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "base/arch.h"
#include "compile/dlg.h"
#include "compile/dprint.h"
#include "game/load.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "platform/case_ins.h"
#include "tp/settings.h"
#include "game/tlk.h"
#include "support/test_support.h"
#include "install/tpstate.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu {
namespace {

using options::pending;
using options::run;
using testing::Output_capture;
using testing::Temp_dir;
namespace fs = std::filesystem;

// The expected text kept under the given name in the directory that KEMLU_FIXTURES names when the
// tests are built.
std::string fixture(const std::string& name) { return testing::read_file(std::string(KEMLU_FIXTURES) + "/" + name); }

// Runs command lines against the real option table. The options write to state shared by the whole
// process, so the fixture puts that state back before and after a test, and works in a temporary
// directory where relative names such as first.log can be created.
class Options : public ::testing::Test {
 protected:
  Options() : old_cwd(fs::current_path()) {
    fs::current_path(dir.path());
    // Directory listings remembered from the previous working directory must not answer lookups
    // made in the new one. The destructor does the same after going back.
    platform::forget_listings();
    clean();
    // Usage text and option errors go to a file in memory, which errors() reads back for
    // comparison.
    myarg::state.err = err.get();
    myarg::state.terminal_type = "xterm";
  }
  // The body runs before the members are destroyed, and its order matters. The log is closed while
  // its directory is still current, the error stream stops pointing at err before err is gone, and
  // the process leaves dir before dir is destroyed.
  ~Options() override {
    clean();
    myarg::state.err = stderr;
    fs::current_path(old_cwd);
    platform::forget_listings();
  }
  // Puts back what a command line may have changed. parse() calls it too, so a test can run many
  // command lines in a row and each starts from the defaults. An option that writes to state not
  // covered here would leak into later rows.
  void clean() {
    close_log();
    options::reset();
    outdest::reset();
    settings = Installer_settings{};
    tpstate::state = tpstate::State{};
    // Of arch and var only the one flag is put back, not the whole state. A new option that writes
    // another field there needs its own line.
    arch::state.log_extern_flag = false;
    backup_state.backup_dir.reset();
    testing::reset_util_flags();
    util_state.log_append_flag = false;
    var::state.debug_assign = false;
    load::state = load::State{};
    tlk::state = tlk::State{};
  }
  // Parses a command line (program name added); the exit status, or -1.
  int parse(std::vector<std::string> args) {
    // The state is cleaned before parsing and not after it, so the caller can inspect what the
    // options wrote once this returns.
    clean();
    args.insert(args.begin(), "kemlu");
    // Stored after the program name was added, because the head of the log repeats this command
    // line. LogAndOutputOptionsActAtOnce checks that text.
    util_state.argv = args;
    table = options::build_table();
    header = options::usage_header();
    // The position in the argument list is global and outlives a call, so a second command line
    // has to be started from the program name again.
    myarg::state.current_index = 0;
    try {
      // Options are looked up in the table; what is not an option, such as a file name or a state
      // number, goes to handle_arg. It gets the table and header as well because an unknown
      // argument prints the usage listing.
      myarg::parse(args, table, [&](const std::string& a) { options::handle_arg(a, table, header); }, header);
    } catch (const Exit_process& x) {
      // Ending the process is signalled by an exception, which lets a test see the status and
      // carry on. Other exceptions, such as Failure from an option's action, are not caught and
      // reach the test.
      return x.status;
    }
    // No exit was requested and the arguments were parsed to the end. The value differs from the
    // statuses 2 and 4 that the tests expect for errors.
    return -1;
  }
  std::string errors() { return err.text(); }

  fs::path old_cwd;
  Temp_dir dir;
  myarg::Table table;
  std::string header;
  testing::Memory_file err;
};

TEST_F(Options, TheTableAndItsListing) {
  auto t = options::build_table();
  // The 117 entries include the 4 headings counted below, which leaves 113 options. Adding or
  // removing an option changes this number and usage.txt together.
  ASSERT_EQ(t.size(), 117u);
  std::set<std::string> keys;
  int headers = 0;
  for (const auto& e : t) {
    // An entry without a key is a heading in the listing. Headings are kept out of the set, where
    // the second one would be taken for a duplicate option.
    if (e.key.empty()) ++headers;
    else EXPECT_TRUE(keys.insert(e.key).second) << e.key;
  }
  EXPECT_EQ(headers, 4);
  myarg::usage(t, options::usage_header());
  EXPECT_EQ(errors(), fixture("usage.txt"));
}

// Each row: a command line and a check of what it wrote.
struct Case {
  std::vector<std::string> args;
  // Takes no arguments because the results are in global state. It must be called after parse()
  // and before the next command line clears that state.
  std::function<bool()> holds;
  const char* what;
};

TEST_F(Options, EachOptionWritesItsSetting) {
  using V = std::vector<int>;
  using T = std::vector<std::string>;
  // The order in a list is part of what is checked: some options put new values in front, others
  // at the end. For the first row, a/ loses its slash and gives a, then b with its mixed trailing
  // separators gives b and goes in front, so the result is b, a. Rows with an empty command line
  // check the defaults.
  Case cases[] = {
      {{"--game", "a/", "--game", "b\\/\\"}, [] { return load::state.game_paths == T{"b", "a"}; }, "game paths, last first"},
      {{"--nogame"}, [] { return run.nogame; }, "nogame"},
      {{"--search", "o1", "--search", "o2", "--search-ids", "i"},
       [] { return load::state.extra_override_paths == T{"o1", "o2"} && load::state.extra_ids_paths == T{"i"}; }, "search"},
      {{"--tlkin", "m.tlk", "--ftlkin", "f.tlk"},
       [] { return load::state.dialog_tlk_path == "m.tlk" && load::state.dialogf_tlk_path == "f.tlk"; }, "tlkin"},
      {{"--tlkmerge", "1", "--tlkmerge", "2"}, [] { return run.tlkmerge == T{"1", "2"}; }, "tlkmerge in order"},
      {{"--yes", "--uninstall", "--reinstall"},
       [] { return settings.always_yes && settings.always_uninstall && settings.always_reinstall; }, "answers"},
      {{"--language", "0x2"}, [] { return settings.forced_language == 2; }, "language"},
      {{}, [] { return settings.forced_language == -1 && !settings.specified_components; }, "defaults"},
      {{"--force-install", "3", "--force-install", "5"},
       [] { return run.force_install == V{5, 3} && settings.specified_components && run.force_uninstall.empty(); },
       "force-install newest first"},
      {{"--force-uninstall", "1", "--force-uninstall-rest", "2", "3"},
       [] { return run.force_uninstall == V{3, 2, 1} && settings.specified_components; }, "force-uninstall"},
      {{"--force-install-list", "1", "2", "--yes", "3"},
       [] {
         // The list takes 1 and 2 and ends at --yes, which then acts as an option. The 3 after it
         // is no longer part of the list; as a plain argument it selects state 3, stored as the
         // range from 3 to 3.
         return run.force_install == V{2, 1} && settings.always_yes && dprint::state.state_filter_on &&
                dprint::state.state_filter.ranges == std::vector<std::pair<int, int>>{{3, 3}};
       },
       "a list stops at an option"},
      {{"--force-uninstall-list", "7"}, [] { return run.force_uninstall == V{7}; }, "force-uninstall-list"},
      {{"--process-script", "s.txt"},
       [] { return run.process_script == "s.txt" && settings.skip_at_view && settings.quick_log; }, "process-script"},
      {{"--skip-at-view", "--quick-log", "--ask-every"},
       [] { return settings.skip_at_view && settings.quick_log && settings.ask_every; }, "installer flags"},
      {{"--safe-exit", "--clear-memory"}, [] { return tpstate::state.safe_exit && tpstate::state.clear_memory; },
       "installer state"},
      {{"--list-languages", "m.tp2"}, [] { return run.list_languages == "m.tp2"; }, "list-languages"},
      {{"--list-components", "mymod.tp2", "2"},
       [] { return run.list_components == "mymod.tp2" && run.list_components_language == 2 && run.tp2_list.empty(); },
       "list-components takes both"},
      {{"--save-components-name"}, [] { return run.save_components_name; }, "save-components-name"},
      {{"--change-log", "a", "--change-log-list", "b", "c", "--change-log-rest", "d", "-e"},
       [] { return run.change_log == T{"-e", "d", "c", "b", "a"}; }, "change-log newest first"},
      {{"--noautoupdate", "--noselfupdatemsg", "--update-all"},
       [] { return run.noautoupdate && !pending.selfupdate_messages && run.update_all; }, "self-update"},
      {{"--args", "a", "--args-list", "b", "c", "--args-rest", "-d"},
       [] {
         // The -d after --args-rest is taken as a value although it starts with a dash. Joined
         // with dashes, the four values a, b, c and -d give a-b-c--d.
         return run.script_arguments == 4 && var::get_string("%argv[0]%-%argv[1]%-%argv[2]%-%argv[3]%") == "a-b-c--d";
       },
       "script arguments in order"},
      {{"--debug-vorn", "--debug-boiic", "--debug-change", "--debug-assign", "--debug-value", "--continue"},
       [] {
         return util_state.debug_internal_flag && settings.debug_boiic && settings.debug_change &&
                var::state.debug_assign && settings.debug_value && settings.continue_on_error;
       },
       "debug flags"},
      {{"--backup", "bk"}, [] { return backup_state.backup_dir == "bk"; }, "backup"},
      {{"--tlkout", "a.tlk", "--ftlkout", "b.tlk", "--tlkout", "c.tlk"},
       [] { return run.tlkout == "c.tlk" && run.ftlkout == "b.tlk"; }, "tlkout, the last one counts"},
      {{"--transin", "x.tra", "y.TRB", "--transin", "z"}, [] { return run.transin == T{"x.tra", "y.TRB", "z"}; },
       "transin and TRA files in order"},
      {{"--testtrans", "--noheader", "--full-from", "--transitive", "--toplevel", "--trans"},
       [] {
         // The header is on by default, so --noheader is the one option in this row that clears
         // its flag.
         return run.testtrans && !run.header && run.full_from && run.transitive && run.toplevel && run.trans;
       },
       "D flags"},
      {{}, [] { return run.header && dprint::state.emit_comments && dlg::dlg_state.emit_from_comments && !dprint::state.emit_text; },
       "D defaults"},
      {{"--nofrom", "--nocom", "--text", "--transref"},
       [] {
         return !dlg::dlg_state.emit_from_comments && !dprint::state.emit_comments && dprint::state.emit_text && dprint::state.emit_transref;
       },
       "printer switches"},
      {{"--traify", "a.d", "--traify-old-tra", "o.tra", "--traify#", "100", "--traify-comment", "--trbify", "t.tra",
        "--untraify-d", "u.d", "--untraify-tra", "u.tra", "--extract-kits", "3", "--forceify", "f.d"},
       [] {
         // The empty d_files shows that a.d, u.d and f.d were used up as option values. Had they
         // been treated as plain arguments, their extension would have put them in that list.
         return run.traify == "a.d" && run.traify_old_tra == "o.tra" && run.traify_number == 100 &&
                run.traify_comment && run.trbify == "t.tra" && run.untraify_d == "u.d" && run.untraify_tra == "u.tra" &&
                run.extract_kits == 3 && run.forceify == "f.d" && run.d_files.empty();
       },
       "translation tools take their files"},
      {{"--traify-tlk", "--make-tlk", "a", "--make-tlk", "b", "--string", "1", "--string", "2", "--strfind", "x",
        "--strapp", "y", "--strapp", "z"},
       [] {
         return run.traify_tlk && run.make_tlk == T{"b", "a"} && run.strings == V{2, 1} && run.strfind == T{"x"} &&
                run.strapp == T{"z", "y"};
       },
       "string tools"},
      {{"--exit", "--no-exit-pause", "--list-biffs", "--list-files"},
       [] { return run.exit && run.no_exit_pause && run.list_biffs && run.list_files; }, "run control"},
      {{"--biff", "data/Ar.bif", "--biff", "b", "--biff-type", "ITM", "--biff-str", "s", "--biff-name", "8",
        "--biff-value", "0xFFFFFFFF", "--biff-value-at", "4"},
       [] {
         // Archive names are upper-cased and the newest comes first, while the type and the search
         // string stay as given. The value 0xFFFFFFFF fills 32 bits and is read as the signed
         // number -1.
         return run.biff == T{"B", "DATA/AR.BIF"} && run.biff_type == T{"ITM"} && run.biff_str == T{"s"} &&
                load::state.biff_name_offset == 8 && run.biff_value == -1 && run.biff_value_at == 4;
       },
       "archive search"},
      {{"--biff-get", "a", "--biff-get-list", "b", "c", "--biff-get-rest", "d", "--yes"},
       [] { return run.biff_get == T{"--yes", "d", "c", "b", "a"} && !settings.always_yes; }, "biff-get"},
      {{"--make-biff", "m", "--remove-biff", "r"}, [] { return run.make_biff == "m" && run.remove_biff == "r"; },
       "archive building"},
      {{"--automate", "a", "--automate", "b", "--automate-file", "f", "--automate-min", "2000"},
       [] { return run.automate == T{"b", "a"} && run.automate_file == "f" && run.automate_min == 2000; },
       "automate"},
      {{"--list-eff", "a", "x.EFF", "--list-eff", "b", "y.itm", "z.spl"},
       [] { return run.list_eff == T{"b", "a", "x.EFF", "y.itm", "z.spl"}; }, "effect listings"},
      {{"--cmp-from", "1", "--cmp-to", "2", "--dcmp-from", "3", "--dcmp-to", "4", "--tcmp-from", "5", "--tcmp-to", "6",
        "--bcmp-from", "7", "--bcmp-to", "8", "--textcmp-from", "9", "--textcmp-to", "10", "--bcmp-orig", "11",
        "--bcmp-patch", "12", "--tlkcmp-from", "13", "--tlkcmp-to", "14", "--tlkcmp-use-strings", "--min", "15",
        "--max", "16"},
       [] {
         // Every option in this row gets a different value, so two options that write to each
         // other's field would be noticed.
         return run.cmp_from == "1" && run.cmp_to == "2" && run.dcmp_from == "3" && run.dcmp_to == "4" &&
                run.tcmp_from == "5" && run.tcmp_to == "6" && run.bcmp_from == "7" && run.bcmp_to == "8" &&
                run.textcmp_from == "9" && run.textcmp_to == "10" && run.bcmp_orig == "11" &&
                run.bcmp_patch == "12" && run.tlkcmp_from == "13" && run.tlkcmp_to == "14" &&
                run.tlkcmp_use_strings && run.min == 15 && run.max == 16;
       },
       "comparisons"},
      {{"--logapp", "--log-extern"}, [] { return util_state.log_append_flag && arch::state.log_extern_flag; },
       "log flags"},
      {{"mymod.TP2", "other.tp2", "x.tp"}, [] { return run.tp2_list == T{"mymod.TP2", "other.tp2", "x.tp"}; },
       "TP2 files in order"},
      {{"a.d", "b.D"}, [] { return run.d_files == T{"b.D", "a.d"}; }, "D files newest first"},
      {{"a.baf", "b.BAF", "c.bcs", "d.Bs"},
       [] { return run.baf_files == T{"a.baf", "b.BAF"} && run.bcs_files == T{"c.bcs", "d.Bs"}; }, "scripts in order"},
      {{"dir/foo.dlg", "x.y/Bar.DLG"},
       [] {
         // The name is split at its last dot and both parts are upper-cased: x.y/Bar.DLG gives
         // X.Y/BAR and DLG, and the dot in the folder name stays where it is.
         return run.dlg_files == std::vector<std::pair<std::string, std::string>>{{"X.Y/BAR", "DLG"},
                                                                                  {"DIR/FOO", "DLG"}};
       },
       "DLG pairs upper-cased, newest first"},
      {{"--tlkin", "a.tlk", "My.TLK"}, [] { return load::state.dialog_tlk_path == "My.TLK"; }, "a TLK file is --tlkin"},
      {{"7-9", "12-10", "5x", "20"},
       [] {
         // 7-9 includes both of its ends, 5x counts as 5, and 20 is a single state. 12-10 runs
         // backwards and adds nothing; it is not turned round, which is why 10 and 12 must be
         // absent.
         auto& f = dprint::state.state_filter;
         return dprint::state.state_filter_on && f.contains(7) && f.contains(8) && f.contains(9) && !f.contains(10) &&
                !f.contains(12) && f.contains(5) && f.contains(20) && !f.contains(6);
       },
       "state selections"},
      {{"12-10"}, [] { return !dprint::state.state_filter_on && dprint::state.state_filter.ranges.empty(); },
       "an empty range selects nothing"},
      {{"0-2000000000"}, [] { return dprint::state.state_filter.contains(1999999999); }, "a wide range"},
  };
  for (const auto& c : cases) {
    // The label is printed on failure because the loop reports the same source line for every row.
    EXPECT_EQ(parse(c.args), -1) << c.what;
    EXPECT_TRUE(c.holds()) << c.what;
  }
  // The error text is not cleared between rows, so this one check covers all the command lines
  // above.
  EXPECT_EQ(errors(), "");
}

TEST_F(Options, ScriptStyles) {
  struct Style {
    const char* given;
    const char* style;
    bool bg2_flags;
  } styles[] = {{"bg", "BG2", true}, {"BG2", "BG2", true}, {"bg1", "BG1", false}, {"iwd", "IWD1", false},
                {"Iwd1", "IWD1", false}, {"IWD2", "IWD2", false}, {"pst", "PST", false}};
  for (const auto& s : styles) {
    // bg2 comes first on the same command line to turn the flag on, since parse() resets it
    // between calls. With bg1, iwd, iwd1, iwd2 or pst after it, the later option has to switch the
    // flag off again and not merely leave it alone.
    EXPECT_EQ(parse({"--script-style", "bg2", "--script-style", s.given}), -1);
    EXPECT_EQ(script_style_name(*run.script_style), s.style) << s.given;
    EXPECT_EQ(tlk::state.bg2_flags, s.bg2_flags) << s.given;
  }
  // The exception is caught by hand because its text is checked as well as its type.
  try {
    parse({"--script-style", "bg3"});
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_EQ(exn_text(e), "Failure(\"unknown SCRIPT_STYLE\")");
  }
}

// A Failure thrown by an option's action must come out of the parser unchanged. It is not turned
// into an option error, so no message or usage text is written.
TEST_F(Options, FailingActionsAreNoOptionErrors) {
  // The rest form takes --yes as a value too, as --args-rest does with -d, and --yes is not a
  // number.
  EXPECT_THROW(parse({"--force-install-rest", "1", "--yes"}), Failure);
  EXPECT_THROW(parse({"--game-by-type", "torment"}), Failure);
  EXPECT_EQ(errors(), "");
}

TEST_F(Options, UnknownArgumentsEndWithStatus4) {
  // The cases are a word without an extension, an extension that is not known, an empty argument,
  // a dot with nothing after it, and a lone dash.
  for (const char* a : {"foo", "readme.txt", "", "x.", "-"}) {
    // Drops the text of the previous round, since errors() is compared with the whole listing. The
    // stream is fetched again after the restart.
    err.restart();
    myarg::state.err = err.get();
    Output_capture out;
    int status = parse({"--yes", a});
    // A lone dash counts as an option and not as a plain argument. The parser rejects it with
    // status 2 and its own message, so the checks below do not apply.
    if (std::string(a) == "-") {
      EXPECT_EQ(status, 2);
      EXPECT_TRUE(errors().starts_with("kemlu: unknown option `-'.\n\t\tKemlu (version 21400"));
      continue;
    }
    EXPECT_EQ(status, 4) << a;
    // The two outputs are separate: the line naming the argument goes to the console, the usage
    // listing to the error stream.
    EXPECT_EQ(out.console(), "Unknown argument: [" + std::string(a) + "]\n\n");
    EXPECT_EQ(errors(), fixture("usage.txt")) << a;
  }
}

TEST_F(Options, LogAndOutputOptionsActAtOnce) {
  EXPECT_EQ(parse({"--log", "first.log", "--out", "gen.txt", "--autolog"}), -1);
  // The file was created when --log was reached, even though --autolog later on the same line
  // switches to another log. The name that remains is the last one.
  EXPECT_TRUE(fs::exists(dir.path() / "first.log"));
  EXPECT_TRUE(fs::exists(dir.path() / "KSETUP.DEBUG"));
  EXPECT_EQ(util_state.log_file_name, "KSETUP.DEBUG");
  EXPECT_EQ(outdest::theout.file, "gen.txt");
  EXPECT_FALSE(fs::exists(dir.path() / "gen.txt"));  // opened at first use
  // The log is closed before its content is read back, so that text still in a buffer is not
  // missed.
  close_log();
  EXPECT_EQ(dir.read("first.log"), "Kemlu v 21400 Log\n\n kemlu --log first.log --out gen.txt --autolog\n");
}

}  // namespace
}  // namespace kemlu
