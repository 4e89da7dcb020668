/*
 * Reduces a folder to a map from relative path to content digest, and compares two such maps by
 * walking them side by side, which works because both are sorted by path. Files count by their
 * bytes alone, so a rewrite with the same content is no difference. String tables are compared
 * separately, entry by entry after loading.
 */
#include "support/snapshot.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "game/tlk.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace kemlu::testing {

namespace {

std::string md5_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  // Each byte gives two digits, high half first: 0xA7 becomes "a7".
  for (unsigned i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// "override/" leaves out everything below that folder, while "override" matches only a path of
// exactly that name.
bool ignored(const std::string& rel, const std::vector<std::string>& ignore) {
  return std::any_of(ignore.begin(), ignore.end(), [&](const std::string& i) {
    return rel == i || (i.ends_with("/") && rel.starts_with(i));
  });
}

}  // namespace

Snapshot snapshot(const std::string& root, const std::vector<std::string>& ignore) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Folders are passed over, so an empty folder that appears or vanishes does not show.
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    if (ignored(rel, ignore)) continue;
    s[rel] = md5_hex(read_file(e.path().string()));
  }
  return s;
}

std::string snapshot_diff(const Snapshot& a, const Snapshot& b) {
  std::string out;
  auto i = a.begin();
  auto j = b.begin();
  while (i != a.end() || j != b.end()) {
    // The smaller path is missing from the other side, so only its own iterator moves on.
    if (j == b.end() || (i != a.end() && i->first < j->first)) {
      out += "- " + (i++)->first + "\n";
    } else if (i == a.end() || j->first < i->first) {
      out += "+ " + (j++)->first + "\n";
    } else {
      if (i->second != j->second) out += "~ " + i->first + "\n";
      ++i, ++j;
    }
  }
  return out;
}

bool tlk_grew(const std::string& before, const std::string& after) {
  const tlk_table a = tlk::load_tlk(before);
  const tlk_table b = tlk::load_tlk(after);
  // The size test comes first because std::equal reads as many entries from b as a has.
  return b.size() >= a.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace kemlu::testing
