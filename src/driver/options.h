// The program's options: the table of every option in the order of the
// usage listing, what each one writes, the usage header, and the handler
// of arguments that are not options (files routed by their extension,
// dialogue state numbers).
//
// Owns: the driver's own run settings, and until their units exist, the
// settings that belong to units not built yet (Pending_options). Every
// other option writes straight into the state of the unit that owns it.
// Does not: act on any setting (the run driver and the tool modes do).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/load.h"
#include "driver/myarg.h"

namespace kemlu::options {

/// The settings that the driver and its tool modes read, as the options
/// leave them. Lists marked "newest first" get each value at their head;
/// the others keep command-line order.
struct Run_settings {
  bool nogame = false;                 ///< --nogame
  std::vector<std::string> tlkmerge;   ///< --tlkmerge
  std::vector<int> force_install;      ///< --force-install*, newest first
  std::vector<int> force_uninstall;    ///< --force-uninstall*, newest first
  std::string process_script;          ///< --process-script ("" for none)
  std::optional<std::string> list_languages;
  std::optional<std::string> list_components;
  int list_components_language = 0;
  bool save_components_name = false;
  std::vector<std::string> change_log;  ///< newest first
  bool noautoupdate = false;
  bool update_all = false;
  std::optional<kemlu::script_style> script_style;
  std::optional<std::string> tlkout;
  std::optional<std::string> ftlkout;

  std::vector<std::string> transin;  ///< --transin and TRA/TRB files
  bool testtrans = false;
  bool header = true;  ///< --noheader clears it
  bool full_from = false;
  bool transitive = false;
  bool toplevel = false;
  std::optional<std::string> traify;
  std::optional<std::string> traify_old_tra;
  int traify_number = 0;  ///< --traify#
  bool traify_comment = false;
  std::optional<std::string> trbify;
  std::optional<std::string> untraify_d;
  std::optional<std::string> untraify_tra;
  int extract_kits = 0;
  std::optional<std::string> forceify;
  bool trans = false;

  bool traify_tlk = false;
  std::vector<std::string> make_tlk;  ///< newest first
  std::vector<int> strings;           ///< --string, newest first
  std::vector<std::string> strfind;   ///< newest first
  std::vector<std::string> strapp;    ///< newest first

  bool exit = false;
  bool no_exit_pause = false;  ///< the top level reads it after the run
  bool list_biffs = false;
  bool list_files = false;
  std::vector<std::string> biff;       ///< upper-cased, newest first
  std::vector<std::string> biff_type;  ///< newest first
  std::vector<std::string> biff_str;   ///< newest first
  int biff_value = 0;
  int biff_value_at = 0;
  std::vector<std::string> biff_get;  ///< newest first
  std::optional<std::string> make_biff;
  std::optional<std::string> remove_biff;
  std::vector<std::string> automate;  ///< newest first
  std::optional<std::string> automate_file;
  std::optional<int> automate_min;
  std::vector<std::string> list_eff;  ///< --list-eff newest first, then EFF/ITM/SPL files

  std::optional<std::string> cmp_from, cmp_to, dcmp_from, dcmp_to, tcmp_from, tcmp_to;
  std::optional<std::string> bcmp_from, bcmp_to, textcmp_from, textcmp_to, bcmp_orig, bcmp_patch;
  std::optional<std::string> tlkcmp_from, tlkcmp_to;
  bool tlkcmp_use_strings = false;
  std::optional<int> min;
  std::optional<int> max;
  /// How many values --args, --args-rest and --args-list have stored so
  /// far (the next goes to the script variable argv[N]).
  int script_arguments = 0;

  // Files named on the command line.
  std::vector<std::string> baf_files;  ///< command-line order
  std::vector<std::string> bcs_files;  ///< command-line order
  std::vector<std::string> d_files;    ///< newest first
  /// (upper-cased name without its extension, "DLG"), newest first.
  std::vector<std::pair<std::string, std::string>> dlg_files;
  std::vector<std::string> tp2_list;  ///< TP and TP2 files, command-line order

  /// The exit pause is wanted (auto mode, TP2 installations, a failed
  /// --tlkout check); the top level reads it after the run.
  bool pause_at_exit = false;
};
extern Run_settings run;

/// Settings whose units are not built yet. Each group moves into the unit
/// named above it, and its options then write there.
struct Pending_options {
  // Setup-executable auto mode and self-update.
  bool selfupdate_messages = true;
};
extern Pending_options pending;

/// Both back to their defaults (the start of a run), with the D printer's
/// switches and state selection.
void reset();

/// The header of the usage listing.
std::string usage_header();
/// The option table; its actions write into run, pending and the other
/// units' states (the D printer's switches into dprint::state).
myarg::Table build_table();

/// An argument that is no option, by its upper-cased extension: BAF, BCS
/// or BS, D, DLG, EFF/ITM/SPL, TLK, TP/TP2 and TRA/TRB files join their
/// lists; an argument without extension selects dialogue states ("N-M" or
/// "N"). Anything else prints "Unknown argument: [%s]\n\n" and the usage
/// listing, and ends the process with status 4.
void handle_arg(const std::string& arg, const myarg::Table& table, std::string_view usage_header);

}  // namespace kemlu::options
