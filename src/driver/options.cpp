// The option table, the run settings it writes and the handler of other
// arguments.
#include "driver/options.h"

#include <algorithm>

#include "base/arch.h"
#include "compile/dlg.h"
#include "compile/dprint.h"
#include "driver/outdest.h"
#include "game/load.h"
#include "tp/settings.h"
#include "game/tlk.h"
#include "install/tpstate.h"
#include "base/util.h"
#include "base/var.h"
#include "base/version.h"

namespace kemlu::options {

// The option table's actions keep references to single members of this object and of pending, so
// both must stay at one address for as long as a table is in use. The parser runs those actions in
// command-line order, and handle_arg writes the remaining arguments into the same object. Nothing
// here acts on the values.
Run_settings run;
Pending_options pending;

// Assigns new values into the existing objects instead of replacing them, so a table built earlier
// still writes to the right members. The argv counter goes back to 0 with the rest of run, so
// script arguments are numbered from argv[0] again. Apart from the D printer's switches, the
// states of other units that the table writes, such as settings and tpstate::state, are not
// touched here.
void reset() {
  run = Run_settings{};
  pending = Pending_options{};
  dprint::reset_settings();
}

// The text ends with the title of the first option group, because the listing has no separate
// notion of groups. Later titles hang on the end of the help text of the entry before them, or on
// an entry with an empty name.
std::string usage_header() {
  return sprintf(
      "\t\tKemlu (version %s: \"%s\")\n\nusage: Kemlu [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\nGeneral Input "
      "Options:\n",
      version, version_tagline);
}

namespace {

using S = myarg::Action;
using Text_action = std::function<void(const std::string&)>;

// The returned action holds a reference to the list, not a copy, so the list must outlive the
// table. Inserting at the front reverses the command line: --strapp a --strapp b leaves {b, a},
// and readers of such a list have to allow for that.
Text_action at_head(std::vector<std::string>& list) {
  return [&list](const std::string& x) { list.insert(list.begin(), x); };
}
// Holds the list by reference as at_head does, but keeps the given order: --tlkmerge a --tlkmerge
// b leaves {a, b}. For merging, the order decides which file has the last word.
Text_action at_end(std::vector<std::string>& list) {
  return [&list](const std::string& x) { list.push_back(x); };
}
// A repeated option overwrites the earlier value, so the last one given counts. Because the target
// is an optional, a reader can tell an option that was not given from one given with an empty
// value.
Text_action optional(std::optional<std::string>& o) {
  return [&o](const std::string& x) { o = x; };
}

// Shared by the install and the uninstall options, so naming a component for either purpose sets
// specified_components. The two lists stay separate, and a number may stand in both or twice in
// one, as nothing is checked for duplicates.
void force(std::vector<int>& list, int n) {
  // Newest first: the numbers 3 and then 5 leave {5, 3}.
  list.insert(list.begin(), n);
  settings.specified_components = true;
}

// The counter is read before it is raised, so the first value goes to argv[0]. --args, --args-rest
// and --args-list share the one counter, and mixing them continues the numbering: after two values
// from --args, the first from --args-list becomes argv[2].
void script_argument(const std::string& x) { var::set_string(sprintf("argv[%d]", run.script_arguments++), x); }

// The style's name as scripts and the command line give it. An unknown
// name fails with the message alone: there is no script position to
// report it at.
void script_style(const std::string& x) {
  using enum kemlu::script_style;
  // Upper-casing makes the names case-insensitive, so bg2 and BG2 are the same. The enumerators
  // come in through the qualified kemlu::script_style, since inside this namespace the plain name
  // means this function.
  const std::string s = uppercase(x);
  // The names without a number are aliases, and not for the same position in their series: BG
  // stands for BG2, while IWD stands for IWD1.
  if (s == "BG" || s == "BG2") run.script_style = BG2;
  else if (s == "BG1") run.script_style = BG1;
  else if (s == "IWD" || s == "IWD1") run.script_style = IWD1;
  else if (s == "IWD2") run.script_style = IWD2;
  else if (s == "PST") run.script_style = PST;
  else throw Failure("unknown SCRIPT_STYLE");
  // Assigned both ways, not just switched on, so that the last style given decides: BG2 followed
  // by PST leaves the flag false. An unknown name has thrown before this point and leaves both the
  // style and the flag as they were.
  tlk::state.bg2_flags = run.script_style == BG2;
}

}  // namespace

// Building the table changes no setting; the actions do that when the parser calls them. Some of
// them do more than store a value: the path options call into load and --log calls init_log right
// away, so their effect comes at their place on the command line. The entries with an empty name
// and an empty action exist for their help text, which is a group title. Other titles end the help
// text of a group's last option, such as --script-style or --ftlkout, so a new option for that
// group belongs before that entry.
myarg::Table build_table() {
  // clang-format off
  return {
      {"--game", S::String(load::add_game_path),
       "X\tset main game directory to X"},
      {"--game-by-type", S::String([](const std::string& x) { load::add_game_path(arch::game_path_by_type(x)); }),
       "X\tset main game directory to the one where X is installed (BG,BG2,IWD,IWD2,PST)"},
      {"--nogame", S::Set(run.nogame),
       "\tdo not load any default game files"},
      {"--search", S::String(load::add_override_path),
       "X\tlook in X for input files (cumulative)"},
      {"--search-ids", S::String(load::add_ids_path),
       "X\tlook in X for input IDS files (cumulative)"},
      {"--tlkin", S::String(load::set_dialog_tlk_path),
       "X\tuse X as DIALOG.TLK"},
      {"--ftlkin", S::String(load::set_dialogf_tlk_path),
       "X\tuse X as DIALOGF.TLK"},
      {"--tlkmerge", S::String(at_end(run.tlkmerge)),
       "X\tmerge X into loaded DIALOG.TLK"},
      {"--yes", S::Set(settings.always_yes),
       "\tanswer all TP2 questions with 'Yes'"},
      {"--uninstall", S::Set(settings.always_uninstall),
       "\tanswer all TP2 questions with 'Uninstall'"},
      {"--reinstall", S::Set(settings.always_reinstall),
       "\treinstall all installed TP2 components"},
      {"--language", S::Int([](int x) { settings.forced_language = x; }),
       "X\tSet the language to X"},
      {"--force-install", S::Int([](int x) { force(run.force_install, x); }),
       "\tX installs component X number (cumulative)"},
      {"--force-uninstall", S::Int([](int x) { force(run.force_uninstall, x); }),
       "\tX uninstalls component X number (cumulative)"},
      {"--force-install-rest", S::Rest([](const std::string& x) { force(run.force_install, myarg::int_of_string_exn(x)); }),
       "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-install-list", S::List([](const std::string& x) { force(run.force_install, myarg::int_of_string_exn(x)); }),
       "\tX Y... installs component number X, Y... (cumulative)"},
      {"--force-uninstall-rest", S::Rest([](const std::string& x) { force(run.force_uninstall, myarg::int_of_string_exn(x)); }),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--force-uninstall-list", S::List([](const std::string& x) { force(run.force_uninstall, myarg::int_of_string_exn(x)); }),
       "\tX Y... uninstalls component number X, Y... (cumulative)"},
      {"--process-script", S::String([](const std::string& x) {
         // A single name is kept, so a second --process-script replaces the first.
         run.process_script = x;
         // This and the next setting are the ones --skip-at-view and --quick-log write, so a
         // script run behaves as if both had been given. No option in the table clears them again.
         settings.skip_at_view = true;
         settings.quick_log = true;
       }),
       "\tX process installation script X"},
      {"--skip-at-view", S::Set(settings.skip_at_view),
       "\tkills AT_* ~VIEW this~"},
      {"--quick-log", S::Set(settings.quick_log),
       "\tDoesn't print the name of components in kemlu.log (much faster)"},
      {"--safe-exit", S::Set(tpstate::state.safe_exit),
       "\tPrints kemlu.log after starting the installation of every component"},
      {"--ask-every", S::Set(settings.ask_every),
       "\task about every TP2 component"},
      {"--list-languages", S::String(optional(run.list_languages)),
       "\tX lists the languages in X"},
      {"--list-components", S::Tuple({S::String(optional(run.list_components)), S::Int([](int y) { run.list_components_language = y; })}),
       "\tX Y lists all components in X using language Y"},
      {"--save-components-name", S::Set(run.save_components_name),
       "\trewrites kemlu.log, printing every component name"},
      {"--change-log", S::String(at_head(run.change_log)),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-list", S::List(at_head(run.change_log)),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--change-log-rest", S::Rest(at_head(run.change_log)),
       "\tgenerates a changelog for the given resource (cumulative)"},
      {"--noautoupdate", S::Set(run.noautoupdate),
       "\tdo not auto-update Kemlu setup files"},
      {"--noselfupdatemsg", S::Clear(pending.selfupdate_messages),
       "\tdo not print any self-updating messages"},
      {"--update-all", S::Set(run.update_all),
       "\tauto-update all Kemlu setup files"},
      {"--args", S::String(script_argument),
       "\tX X will be stored in the %argv[x]% variable (cumulative)"},
      {"--args-rest", S::Rest(script_argument),
       "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--args-list", S::List(script_argument),
       "\tX Y... X, Y... will be stored in the %argvx% variables (cumulative)"},
      {"--debug-vorn", S::Set(util_state.debug_internal_flag),
       "\tenables random debugging information for the Vorn source (rarely of interest to end-users"},
      {"--debug-boiic", S::Set(settings.debug_boiic),
       "\tprints out which files have been changed by BUT_ONLY_IF_IT_CHANGES"},
      {"--debug-change", S::Set(settings.debug_change),
       "\tprints a warning if a file is being COPY_EXISTED without receiving a change."},
      {"--clear-memory", S::Set(tpstate::state.clear_memory),
       "\tcalls CLEAR_MEMORY after every action evaluation."},
      {"--script-style", S::String(script_style),
       "X\tuse BCS/BAF style X (BG, PST, IWD1, IWD2)\n\nGeneral Output Options:\n"},
      {"--backup", S::String([](const std::string& x) { backup_state.backup_dir = x; }),
       "X\tbackup files to directory X before overwriting"},
      {"--tlkout", S::String(optional(run.tlkout)),
       "X\temit X as new DIALOG.TLK"},
      {"--ftlkout", S::String(optional(run.ftlkout)),
       "X\temit X as new DIALOGF.TLK\n\nD Options:\n"},
      {"--transin", S::String(at_end(run.transin)),
       "X\tuse translation file X (cumulative)"},
      {"--testtrans", S::Set(run.testtrans),
       "\ttest all translations files"},
      {"--noheader", S::Clear(run.header),
       "\tdo not emit .D header comments"},
      {"--nofrom", S::Clear(dlg::dlg_state.emit_from_comments),
       "\tdo not emit .D \"// from:\" comments"},
      {"--full-from", S::Set(run.full_from),
       "\tGenerate complete \"// from:\" comments"},
      {"--nocom", S::Clear(dprint::state.emit_comments),
       "\tdo not emit ANY .D / .BAF comments"},
      {"--transitive", S::Set(run.transitive),
       "\tFollow EXTERN links when making D files"},
      {"--toplevel", S::Set(run.toplevel),
       "\tEmit top-level DLG states only"},
      {"--text", S::Set(dprint::state.emit_text),
       "\temit string text with refs in comments"},
      {"--out", S::String([](const std::string& x) { outdest::set_theout(false, x); }),
       "X\temit to file or directory X"},
      {"--append", S::String([](const std::string& x) { outdest::set_theout(true, x); }),
       "X\tappend to file or directory X"},
      {"--traify", S::String(optional(run.traify)),
       "X\tconvert .D file X to use TRAs (use with --out)"},
      {"--traify-old-tra", S::String(optional(run.traify_old_tra)),
       "X\tthe given .TRA file contains the initial strings to traify"},
      {"--traify#", S::Int([](int x) { run.traify_number = x; }),
       "X\tstart --traify .TRA file at @X"},
      {"--traify-comment", S::Set(run.traify_comment),
       "\toutput @1 /* ~Hello~ */ rather than @1 when traifying"},
      {"--trbify", S::String(optional(run.trbify)),
       "X\tconvert .TRA file X to a TRB (use with --out)"},
      {"--untraify-d", S::String(optional(run.untraify_d)),
       "X\tconvert .D file X to use hardcoded strings..."},
      {"--untraify-tra", S::String(optional(run.untraify_tra)),
       "X\t...from TRA file X"},
      {"--extract-kits", S::Int([](int x) { run.extract_kits = x; }),
       "X\textract all kits starting with kit #X"},
      {"--forceify", S::String(optional(run.forceify)),
       "X\tconvert .D file X to use forced strrefs (use with --dout)"},
      {"--transref", S::Set(dprint::state.emit_transref),
       "\temit string reference numbers in TRA files"},
      {"--trans", S::Set(run.trans),
       "\temit coupled .D and .TRA files\n\nTLK String Options:\n"},
      {"--traify-tlk", S::Set(run.traify_tlk),
       "\temit a .TRA file for the given .TLK file (see --out, --min, --traify#)"},
      {"--make-tlk", S::String(at_head(run.make_tlk)),
       "X\tmake a .TLK file from .TRA file X (cumulative, see --tlkout)"},
      {"--string", S::Int([](int x) { run.strings.insert(run.strings.begin(), x); }),
       "X\tdisplay string reference #X (cumulative)"},
      {"--strfind", S::String(at_head(run.strfind)),
       "X\tdisplay strings that contain X (cumulative, regexp allowed)"},
      {"--strapp", S::String(at_head(run.strapp)),
       "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n"},
      {"--exit", S::Set(run.exit),
       "\tprint version number and exit"},
      {"--no-exit-pause", S::Set(run.no_exit_pause),
       "\tDon't ask to press enter to exit"},
      {"--list-biffs", S::Set(run.list_biffs),
       "\tenumerate all BIFF files in CHITIN.KEY"},
      {"--list-files", S::Set(run.list_files),
       "\tenumerate all resource files in CHITIN.KEY"},
      {"--biff", S::String([](const std::string& x) { run.biff.insert(run.biff.begin(), uppercase(x)); }),
       "X\tenumerate contents of BIFF file X (cumulative)"},
      {"--biff-type", S::String(at_head(run.biff_type)),
       "X\texamine all BIFF resources of extension X ... (cumulative)"},
      {"--biff-str", S::String(at_head(run.biff_str)),
       "X\t... and list those containing X (cumulative, regexp allowed)"},
      {"--biff-name", S::Int([](int x) { load::state.biff_name_offset = x; }),
       "X\tassume matching items have a strref name at offset X"},
      {"--biff-value", S::Int([](int x) { run.biff_value = x; }),
       "X\t... or list those containing value X ..."},
      {"--biff-value-at", S::Int([](int x) { run.biff_value_at = x; }),
       "X\t... at offset X"},
      {"--biff-get", S::String(at_head(run.biff_get)),
       "X\textract resource X from game BIFFs (cumulative, regexp allowed)"},
      {"--biff-get-rest", S::Rest(at_head(run.biff_get)),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--biff-get-list", S::List(at_head(run.biff_get)),
       "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)"},
      {"--make-biff", S::String(optional(run.make_biff)),
       "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY"},
      {"--remove-biff", S::String(optional(run.remove_biff)),
       "X\tremove references to biff X and its resources, update CHITIN.KEY"},
      {"", S::Unit([] {}),
       "\nARE/ITM/SPL/CRE Options:\n"},
      {"--automate", S::String(at_head(run.automate)),
       "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE/EFF/STO files in X"},
      {"--automate-file", S::String(optional(run.automate_file)),
       "X\tautomatically make a TP2 snippet for ARE/ITM/SPL/CRE/EFF/STO file X"},
      {"--automate-min", S::Int([](int x) { run.automate_min = x; }),
       "X\tminimum strref # for --automate (default is SoA)"},
      {"--list-eff", S::String(at_head(run.list_eff)),
       "X\tlist effects in resource X"},
      {"", S::Unit([] {}),
       "\nComparison Options:\n"},
      {"--cmp-from", S::String(optional(run.cmp_from)),
       "X\temit WRITE_BYTEs to turn this file ..."},
      {"--cmp-to", S::String(optional(run.cmp_to)),
       "X\t... into this one"},
      {"--dcmp-from", S::String(optional(run.dcmp_from)),
       "X\temit REPLACEs to turn this DLG file ..."},
      {"--dcmp-to", S::String(optional(run.dcmp_to)),
       "X\t... into this one"},
      {"--tcmp-from", S::String(optional(run.tcmp_from)),
       "X\tcompare this TRA file (or directory of TRA files)..."},
      {"--tcmp-to", S::String(optional(run.tcmp_to)),
       "X\t... with this one (or this directory)"},
      {"--bcmp-from", S::String(optional(run.bcmp_from)),
       "X\temit APPLY_BCS_PATCH to turn this BCS file..."},
      {"--bcmp-to", S::String(optional(run.bcmp_to)),
       "X\t... into this one"},
      {"--textcmp-from", S::String(optional(run.textcmp_from)),
       "X\temit APPLY_BCS_PATCH to turn this textual file..."},
      {"--textcmp-to", S::String(optional(run.textcmp_to)),
       "X\t... into this one"},
      {"--bcmp-orig", S::String(optional(run.bcmp_orig)),
       "X\toriginal file to apply ..."},
      {"--bcmp-patch", S::String(optional(run.bcmp_patch)),
       "X\t... this patch to"},
      {"--tlkcmp-from", S::String(optional(run.tlkcmp_from)),
       "X\temit STRING_SETs to convert this TLK file ..."},
      {"--tlkcmp-to", S::String(optional(run.tlkcmp_to)),
       "X\t... into this one"},
      {"--tlkcmp-use-strings", S::Set(run.tlkcmp_use_strings),
       "\tmodifies --tlkcmp behavior"},
      {"--min", S::Int([](int x) { run.min = x; }),
       "X\tlower range for some commands (like --tlkcmp)"},
      {"--max", S::Int([](int x) { run.max = x; }),
       "X\tupper range for some commands (like --string)"},
      {"", S::Unit([] {}),
       "\nLog Options:\n"},
      {"--log", S::String([](const std::string& x) { init_log(version, x); }),
       "X\tlog output and details to X"},
      {"--autolog", S::Unit([] { init_log(version, "KSETUP.DEBUG"); }),
       "\tlog output and details to KSETUP.DEBUG"},
      {"--logapp", S::Set(util_state.log_append_flag),
       "\tappend to log instead of overwriting"},
      {"--log-extern", S::Set(arch::state.log_extern_flag),
       "\talso log output from commands invoked by Kemlu "},
      {"--debug-assign", S::Set(var::state.debug_assign),
       "\tPrint out all values assigned to TP2 variables"},
      {"--debug-value", S::Set(settings.debug_value),
       "\tPrint out all value expressions"},
      {"--continue", S::Set(settings.continue_on_error),
       "\tcontinue despite TP2 action errors"},
      {"", S::Unit([] {}),
       "\nHelp Options:\n"},
  };
  // clang-format on
}

namespace {

// A leading decimal number ("%d"): an optional sign and digits; what
// follows is left.
std::optional<int> leading_int(std::string_view s, size_t& i) {
  // The scan runs on a copy of the position. The caller's i moves only on success, so after a
  // failure it still points at the start of the number.
  size_t j = i;
  bool neg = false;
  // The sign is consumed whether it is plus or minus, and only a minus is remembered. A sign with
  // no digit after it is turned down below.
  if (j < s.size() && (s[j] == '-' || s[j] == '+')) neg = s[j++] == '-';
  // Remembers where the digits begin, so that an argument with a sign but no digits can be told
  // from a real number.
  size_t digits = j;
  long long v = 0;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
    v = v * 10 + (s[j++] - '0');
    // The limit is one above the largest int because the smallest int, -2147483648, has that
    // magnitude, and the sign is applied later. Testing after each digit also keeps v small enough
    // that the next multiplication by ten cannot overflow a long long, however many digits follow.
    if (v > 2147483648LL) return std::nullopt;
  }
  // No digit was read: the text is empty, starts with some other character, or is a bare sign.
  if (j == digits) return std::nullopt;
  if (neg) v = -v;
  // Sorts out the one value that the limit in the loop lets through for both signs: 2147483648 is
  // refused here, while -2147483648 has become negative and passes.
  if (v > 2147483647LL) return std::nullopt;
  i = j;
  return static_cast<int>(v);
}

// "N-M" or "N": the dialogue states to print.
bool select_states(std::string_view arg) {
  // Traced for "10-20": the first number is 10 and i stops at the dash, the second is 20, and the
  // range {10, 20} is added. "5" gives {5, 5}. A leading dash belongs to the number, so "-3" gives
  // {-3, -3} and not a range that ends at 3.
  size_t i = 0;
  auto n = leading_int(arg, i);
  // False tells handle_arg that the argument is no state number, which makes it an unknown
  // argument. Every later way out returns true.
  if (!n) return false;
  if (i < arg.size() && arg[i] == '-') {
    // Starts after the dash and uses its own position, so the dash is a separator here. A second
    // dash would be the sign of the upper bound.
    size_t j = i + 1;
    // When no number follows the dash, control falls through to the single-state case below, so
    // "5-" selects state 5 just as "5" does.
    if (auto m = leading_int(arg, j)) {
      if (*n <= *m) {  // N > M selects nothing
        // Ranges add up over the command line: "1-3" and "8" leave {1, 3} and {8, 8}. Both ends
        // are stored as given.
        dprint::state.state_filter.ranges.emplace_back(*n, *m);
        // Switched on only together with a stored range. For "7-3" neither happens, so the filter
        // keeps the state that earlier arguments gave it.
        dprint::state.state_filter_on = true;
      }
      // A reversed range still counts as understood, so it does not lead to the usage listing and
      // the exit.
      return true;
    }
  }
  // A single state is stored as a range with equal ends, so the filter needs only one form.
  dprint::state.state_filter.ranges.emplace_back(*n, *n);
  dprint::state.state_filter_on = true;
  return true;
}

}  // namespace

void handle_arg(const std::string& arg, const myarg::Table& table, std::string_view header) {
  // Only the comparison needs the upper-cased copy. The original spelling is what goes into the
  // file lists, which matters where file names are case-sensitive.
  const std::string up = uppercase(arg);
  auto [base, ext] = split(up);
  // The end at which a file is added is part of each list's meaning: BAF, BCS and TP2 files keep
  // command-line order, while D and DLG files go to the front. EFF, ITM and SPL files go to the
  // back of list_eff, behind the values that --list-eff puts at its front.
  if (ext == "BAF") run.baf_files.push_back(arg);
  else if (ext == "BCS" || ext == "BS") run.bcs_files.push_back(arg);
  else if (ext == "D") run.d_files.insert(run.d_files.begin(), arg);
  else if (ext == "DLG") run.dlg_files.insert(run.dlg_files.begin(), {base, "DLG"});
  else if (ext == "EFF" || ext == "ITM" || ext == "SPL") run.list_eff.push_back(arg);
  else if (ext == "TLK") load::set_dialog_tlk_path(arg);
  else if (ext == "TP" || ext == "TP2") run.tp2_list.push_back(arg);
  else if (ext == "TRA" || ext == "TRB") run.transin.push_back(arg);
  else if (ext.empty() && select_states(arg)) return;
  else {
    // Reached by an extension with no branch above, and by an argument without extension that does
    // not begin with a number. The state selection is tried only when the extension is empty, so a
    // rejected file name leaves the filter alone.
    log_and_print("Unknown argument: [%s]\n\n", arg);
    // The listing comes from the table the caller passes in, so it shows the same options that
    // were parsed. The exit is an exception, which lets callers unwind before the process ends
    // with status 4.
    myarg::usage(table, header);
    throw Exit_process{4};
  }
}

}  // namespace kemlu::options
