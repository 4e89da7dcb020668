// One line of the installed-mods log as the log grammar reads it and the
// installer keeps it: a component of a TP2 file, its language, its logged
// name and its status. The log itself (its file name and in-memory copy)
// is held with the installer settings (tp/settings.h).
#pragma once

#include <optional>
#include <string>

namespace kemlu {

enum class log_status { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

/// One installed component of the installed-mods log.
struct log_entry {
  std::string tp2;                     ///< TP2 name, upper-cased
  int language = 0;
  int component = 0;
  std::optional<std::string> comment;  ///< the component's name as logged
  log_status status = log_status::Installed;
  bool operator==(const log_entry&) const = default;
};

}  // namespace kemlu
