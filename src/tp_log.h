// The entries of the installed-mods log (Kemlu.log): which components of
// which TP2 mods are installed, oldest first. Only the record types live
// here; the in-memory log, its queries and its writer belong to the
// installer, and the log grammar that reads the file belongs to the D
// grammar.
#pragma once

#include <optional>
#include <string>

namespace kemlu {

/// The state of one logged component.
enum class log_status { Installed = 0, Temporarily_Uninstalled = 1, Permanently_Uninstalled = 2 };

/// One logged component: the TP2 file, the chosen language's index, the
/// component number, its display name when known, and its state.
struct log_entry {
  std::string tp2;
  int language = 0;
  int component = 0;
  std::optional<std::string> comment;
  log_status status = log_status::Installed;
  bool operator==(const log_entry&) const = default;
};

}  // namespace kemlu
