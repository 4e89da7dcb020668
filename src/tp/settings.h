// The installer's run-wide settings, set by the command line before any
// TP2 file runs, together with the installed-mods log: its file name and
// its in-memory copy. The driver, the parse entry points and the
// installation engine share this one instance for the run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "compile/log_entry.h"

namespace kemlu {

/// The installer settings (defaults as at start-up) and the log.
struct Installer_settings {
  bool always_yes = false;
  bool always_uninstall = false;
  bool always_reinstall = false;
  bool ask_every = false;
  int forced_language = -1;
  std::vector<int> force_install_list;    ///< newest first
  std::vector<int> force_uninstall_list;  ///< newest first
  bool specified_components = false;
  bool skip_at_view = false;
  bool quick_log = false;
  bool debug_boiic = false;
  bool debug_change = false;
  bool if_eval_bug = true;
  bool continue_on_error = false;
  bool debug_value = false;

  std::string log_name = "Kemlu.log";
  std::vector<log_entry> the_log;  ///< oldest first
};
extern Installer_settings settings;

}  // namespace kemlu
