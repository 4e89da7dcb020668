// The backup records of one component for the engine's tests, opened as
// the component installer opens them, read back, and undone as the
// uninstaller undoes them (the default order: the MOVE step, then the
// COPY step), so that a case can check that uninstalling gives back the
// game folder byte for byte:
//
//   testing::Component_backup backup(dir.str() + "/backup", 0);
//   auto before = testing::files_under(game);
//   testing::run_actions("COPY_EXISTING ~sword.itm~ ~override~ ...");
//   EXPECT_EQ(backup.uninstall_lines(), ...);
//   backup.uninstall();
//   EXPECT_EQ(testing::files_under(game), before);
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kemlu::testing {

/// Component n's records in folder/n for the length of a scope
/// (set_backup_dir); closed and forgotten at the end.
class Component_backup {
 public:
  Component_backup(const std::string& folder, int component);
  ~Component_backup();
  Component_backup(const Component_backup&) = delete;
  Component_backup& operator=(const Component_backup&) = delete;

  /// folder/n.
  const std::string& dir() const { return dir_; }
  /// The lines of UNINSTALL.n, MAPPINGS.n and MOVE.n as written so far.
  std::vector<std::string> uninstall_lines() const;
  std::vector<std::string> mappings_lines() const;
  std::vector<std::string> move_lines() const;
  /// Closes the records and undoes them: every MOVE line moves its target
  /// back to its source (the first failure ends that step), then every
  /// file of UNINSTALL gets its MAPPINGS copy back, or is deleted when it
  /// has none.
  void uninstall();

 private:
  std::vector<std::string> lines_of(const std::string& record) const;
  std::string dir_;
  std::string n_;
};

/// Every regular file below folder (its path relative to folder, "/"
/// separated) with its bytes, skipping the subfolder named skip.
std::map<std::string, std::string> files_under(const std::string& folder, const std::string& skip = "");

}  // namespace kemlu::testing
