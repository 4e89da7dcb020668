// The run driver.
#include "driver/driver.h"

#include <fcntl.h>

#include <cstdio>

#include "base/arch.h"
#include "driver/automate.h"
#include "driver/biff_tools.h"
#include "driver/convert.h"
#include "compile/dc.h"
#include "game/load.h"
#include "driver/kit.h"
#include "driver/mod_reports.h"
#include "driver/myarg.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "driver/traify.h"
#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "platform/process.h"
#include "tp/builtin_library.h"
#include "tp/settings.h"
#include "base/stats.h"
#include "game/tlk.h"
#include "install/tpstate.h"
#include "base/util.h"
#include "base/var.h"
#include "base/version.h"

namespace kemlu::driver {

State state;

std::string exe_base_of(std::string_view argv0) { return uppercase(split(basename(argv0)).first); }

namespace {

using options::run;

const std::string& program_name() {
  static const std::string none;
  return util_state.argv.empty() ? none : util_state.argv[0];
}

// A word that /bin/sh reads back as exactly that word.
std::string shell_quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// No arguments and no setup name: show the options, ask for arguments and
// run the program again with them.
[[noreturn]] void enter_arguments(const myarg::Table& table, const std::string& header) {
  myarg::usage(table, header);
  std::fflush(nullptr);
  log_and_print("\nEnter arguments: ");
  auto line = read_console_line();
  // The end of input is no answer: like an empty line, it ends the wait.
  if (!line || line->empty()) throw Exit_process{4};
  std::fflush(nullptr);
  int status = platform::run_shell(shell_quoted(program_name()) + " " + *line);
  throw Exit_process{status < 0 ? 1 : status};
}

const char* const tlkout_message =
    "\nERROR: The file [%s] cannot be written to.\n   Perhaps it is in use by another process (close ShadowKeeper, "
    "all Infinity\n   Engine games and editors, etc.). It may also be naturally read-only: use\n   Windows Explorer "
    "and right-click on the file to pull up its properties.\n   Make sure that the \"read-only\" box is NOT "
    "checked. Please fix this\n   problem and try again.\n";

// Whether the string table can be written where --tlkout says, before
// anything is installed: the file, when it exists, must be a writable
// regular file, and its folder must take the replacement that the save
// writes beside it.
void check_tlkout(const std::string& name) {
  try {
    if (file_exists(name)) {
      platform::close(platform::open(name, O_WRONLY | O_NONBLOCK));
      log_or_print("[%s] claims to be writeable.\n", name);
      if (platform::stat(name).kind != platform::File_status::FILE)
        throw Failure(name + " is a not a regular file");
      log_or_print("[%s] claims to be a regular file.\n", name);
    }
    platform::Atomic_file probe(name);  // discarded unused
  } catch (const Error&) {
    log_and_print(tlkout_message, name);
    run.pause_at_exit = true;
    throw;
  }
}

// The end of a run that got this far: the records closed, the string
// tables written when they changed, the archives closed, the converted
// archives deleted and the summary printed.
void end_of_run(game& g) {
  close_backup_records();
  backup_state.backup_dir.reset();
  auto& queue = dc::state.new_string_queue;
  if (!queue.empty()) {
    if (!run.tlkout && !run.ftlkout)
      log_or_print("You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n", queue.size());
    else
      load::append_strings(g, queue);
  }
  if (!g.strset_undo.empty())
    log_or_print("WARNING: %d SET_STRINGs were executed but no uninstall information was created.\n",
                 g.strset_undo.size());
  // --tlkmerge files are merged here by the string-table tools.
  if (run.tlkout && g.dialog_modified) tlk::save_tlk_file(*run.tlkout, g.dialog);
  if (run.ftlkout && g.dialogf && g.dialogf_modified) tlk::save_tlk_file(*run.ftlkout, *g.dialogf);
  for (auto& [name, archive] : g.loaded_biffs) archive.close();
  for (const auto& f : load::state.cbf_cache_files) my_unlink(f);
  const auto& at_exit = tpstate::state.strings_to_print_at_exit;
  for (auto it = at_exit.rbegin(); it != at_exit.rend(); ++it)
    log_and_print("\n%s %s\n", it->result, it->component);
}

// The platform variable as scripts left it.
std::string kemlu_os() { return var::get_string("%KEMLU_OS%"); }

void exit_pause() {
  if (run.no_exit_pause) return;
  // A script may set KEMLU_OS to ask for a pause after errors.
  bool pause = run.pause_at_exit || (util_state.return_value != 0 && kemlu_os() == "x86_WIN32");
  if (!pause) return;
  write_console("\nPress ENTER to exit.\n");  // not into the log
  read_console_line();                         // the end of input ends the wait too
}

// A TP2 file or an installation script that this program cannot run.
void refuse_install(const std::string& file) {
  log_and_print("ERROR: [%s] not installed: this program does not install or uninstall TP2 components\n", file);
  util_state.return_value = 1;
}

}  // namespace

void main_run() {
  // Set-up: the output destination and the settings at their defaults,
  // the option table, the banner.
  outdest::reset();
  options::reset();
  state.exe_base = exe_base_of(program_name());
  const myarg::Table table = options::build_table();
  const std::string header = options::usage_header();
  log_and_print("[%s] Kemlu version %s\n", program_name(), version);
  if (std::stol(version) % 100 != 0)
    log_and_print(
        "This is a non-stable version. Unless you're sure about what you're doing, consider downgrading.\n");
  // (The self-update on behalf of another copy comes here.)
  load::state.game_paths = load::registry_game_paths();

  // The options take effect at once, in command-line order.
  myarg::state.current_index = 0;
  myarg::parse(
      util_state.argv, table, [&](const std::string& a) { options::handle_arg(a, table, header); }, header);
  if (run.exit) throw Exit_process{0};
  // (--update-all brings the setup copies up to date here.)
  if (run.update_all) throw Exit_process{0};

  // The setup auto mode (when it exists), or a prompt for arguments.
  const bool setup_name = state.exe_base.find("SETUP") != std::string::npos;
  if (!setup_name && util_state.argv.size() <= 1) enter_arguments(table, header);

  // The game, loaded once for the whole run.
  load::state.current_game = run.nogame ? load::load_null_game() : load::load_game();
  game& g = *load::state.current_game;
  if (run.script_style) g.script_style = *run.script_style;
  log_and_print("[%s] Using scripting style \"%s\"\n", program_name(), script_style_name(g.script_style));
  dc::state.next_new_string_index = static_cast<int>(g.dialog.size());

  // (The tool modes run here, each when its option or file list is set,
  // in their fixed order:)
  automate::run_modes(g);
  if (run.forceify) traify::forceify_file(g, *run.forceify);
  // (--make-tlk, --traify-tlk, then:)
  kit::run_mode(g);
  // (the comparisons, --string, --strfind, then:)
  biff_tools::run_listings(g);
  if (run.list_languages) mod_reports::list_languages(*run.list_languages);
  if (run.list_components) mod_reports::list_components(*run.list_components, run.list_components_language);
  if (run.save_components_name) mod_reports::save_components_name();
  biff_tools::run_archive_changes(g);
  // (--strapp, then:)
  convert::dlg_files_to_d(g);
  convert::load_translations(g);
  convert::test_translations(g);
  if (run.trbify) traify::trbify_file(*run.trbify);
  if (run.untraify_d && run.untraify_tra) traify::untraify_file(*run.untraify_d, *run.untraify_tra);
  if (run.traify) traify::traify_file(*run.traify);
  convert::baf_files_to_bcs(g);
  convert::d_files_to_dlg(g);

  if (run.tlkout) check_tlkout(*run.tlkout);

  // (The TP2 installations and --process-script come here.) This program
  // does not install: a mod given to it is reported as not installed, and
  // the run does not end as a success.
  for (const auto& tp2 : run.tp2_list) refuse_install(tp2);
  if (!run.process_script.empty()) refuse_install(run.process_script);
  mod_reports::change_log(run.change_log);
  mod_reports::list_eff(g, run.list_eff);
  convert::bcs_files_to_baf(g);

  end_of_run(g);
}

int entry(const std::vector<std::string>& argv) {
  try {
    register_builtin_library();
    myarg::read_terminal_type();
    util_state.argv = myarg::expand_command_line(argv);
    run.pause_at_exit = false;
    run.no_exit_pause = false;
    try {
      stats::time("stuff not covered elsewhere", [] { main_run(); });
    } catch (const std::exception& e) {
      log_and_print("\nFATAL ERROR: %s\n", exn_text(e));
      // A fatal error is never reported as success.
      if (util_state.return_value == 0) util_state.return_value = 1;
    }
  } catch (const Exit_process& x) {
    // No timings and no deferred commands; the log is complete as it is.
    close_log();
    outdest::reset();
    std::fflush(nullptr);
    return x.status;
  }

  // The closing steps, whatever happened.
  try {
    if (log_open()) {
      stats::print(util_state.log_channel, "\n\t\tKemlu Timings\n");
      std::fflush(util_state.log_channel);
    }
    for (const auto& c : arch::state.at_exit_commands) {
      log_or_print("Executing: [%s]\n", c.command);
      arch::exec_command(c.command, c.exact);
    }
    close_log();
    exit_pause();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fatal error: exception %s\n", exn_text(e).c_str());
    std::fflush(nullptr);
    return 2;
  }
  try {
    outdest::close_theout();  // the output file, if one is open, is complete
  } catch (const std::exception& e) {
    // The log is closed by now: say it on the console, and fail the run.
    std::fprintf(stderr, "ERROR: error writing the output: %s\n", exn_text(e).c_str());
    if (util_state.return_value == 0) util_state.return_value = 1;
  }
  std::fflush(nullptr);
  return util_state.return_value;
}

}  // namespace kemlu::driver
