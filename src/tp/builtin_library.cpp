// The built-in script library's list, and its entry into the in-memory
// file table at start-up. The library's own unit supplies the texts;
// start-up enters whatever this list holds.
#include "tp/builtin_library.h"

#include <string>

#include "base/util.h"

namespace kemlu {

const std::vector<builtin_file>& builtin_library() {
  static const std::vector<builtin_file> files;
  return files;
}

void register_builtin_library() {
  for (const auto& [name, text] : builtin_library()) inlined_files.add(std::string(name), std::string(text));
}

}  // namespace kemlu
