// The backup records of one component for the engine's tests (see component_backup.h).
#include "support/component_backup.h"

#include <filesystem>
#include <optional>

#include "base/util.h"
#include "platform/case_ins.h"
#include "support/test_support.h"

namespace kemlu::testing {

namespace fs = std::filesystem;

// The engine keeps its backup records in program-wide state, so two of these objects must not be
// alive at the same time.
Component_backup::Component_backup(const std::string& folder, int component)
    : dir_(folder + "/" + std::to_string(component)), n_(std::to_string(component)) {
  set_backup_dir(folder, component);
}

Component_backup::~Component_backup() {
  close_backup_records();
  backup_state = Backup_state{};
}

// Returns the lines ended by a newline; text after the last one is left out, so "a\nb\nc" gives a
// and b.
std::vector<std::string> Component_backup::lines_of(const std::string& record) const {
  const std::string text = read_file(dir_ + "/" + record + "." + n_);
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  return lines;
}

std::vector<std::string> Component_backup::uninstall_lines() const { return lines_of("UNINSTALL"); }
std::vector<std::string> Component_backup::mappings_lines() const { return lines_of("MAPPINGS"); }
std::vector<std::string> Component_backup::move_lines() const { return lines_of("MOVE"); }

void Component_backup::uninstall() {
  // The records are closed before they are read back, so that lines still buffered are in the
  // files.
  close_backup_records();
  for (const std::string& line : move_lines()) {
    const std::optional<Mapping> m = read_mappings_line(line);
    if (!m) continue;
    try {
      // In a MOVE line, copy is where the file went and path is where it came from. A failure ends
      // this loop only; the copies below are still put back.
      platform::rename(m->copy, m->path);
    } catch (const Error&) {
      break;
    }
  }
  std::map<std::string, std::string> copies;
  // If a path has several lines, the last one wins. The lookup below compares bytes, so both
  // records must spell the path alike.
  for (const std::string& line : mappings_lines())
    if (std::optional<Mapping> m = read_mappings_line(line)) copies[m->path] = m->copy;
  // A file with a copy is copied back over itself (which keeps the
  // spelling it has on disk), one without is deleted.
  for (const std::string& path : uninstall_lines()) {
    if (auto it = copies.find(path); it != copies.end())
      copy_large_file(it->second, path);
    else
      my_unlink(path);
  }
  platform::forget_listings();
}

std::map<std::string, std::string> files_under(const std::string& folder, const std::string& skip) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), folder).generic_string();
    // skip is compared with the whole relative path, so "backup" leaves out the top-level folder
    // but not "a/backup". Empty folders leave no trace in the result.
    if (!skip.empty() && rel == skip && it->is_directory()) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) out[rel] = read_file(it->path().string());
  }
  return out;
}

}  // namespace kemlu::testing
