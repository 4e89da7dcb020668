// Snapshots of a folder for end-to-end tests: every file under it with
// its bytes' digest, so that a test can say exactly which files an
// installation or an uninstallation changed.
//
//   auto before = testing::snapshot(game);
//   ... run kemlu ...
//   EXPECT_EQ(testing::snapshot_diff(before, testing::snapshot(game)), "");
//
// String tables get a rule of their own: tlk_grew says whether a table
// kept every entry it had and only gained entries at its end.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kemlu::testing {

/// Relative path (with "/") -> MD5 digest of the file's bytes (hex), for
/// every regular file under root, the paths in ignore (exact, or a prefix
/// ending in "/") left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot snapshot(const std::string& root, const std::vector<std::string>& ignore = {});

/// The differences from a to b, one line each in path order: "+ path"
/// (only in b), "- path" (only in a), "~ path" (different bytes); "" when
/// they are the same.
std::string snapshot_diff(const Snapshot& a, const Snapshot& b);

/// Whether the string table at after holds every entry of the one at
/// before unchanged, in its place, and possibly more after them.
bool tlk_grew(const std::string& before, const std::string& after);

}  // namespace kemlu::testing
