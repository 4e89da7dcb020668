// The built-in script library's list. Its files are added by the
// library's own unit; start-up (register_builtin_library in util) enters
// whatever this list holds.
#include "tp/builtin_library.h"

namespace kemlu {

const std::vector<builtin_file>& builtin_library() {
  static const std::vector<builtin_file> files;
  return files;
}

}  // namespace kemlu
