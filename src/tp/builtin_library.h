// The built-in script library: the script files every installation can
// use without shipping them, as (file name, text) pairs in the order in
// which start-up enters them into the in-memory file table. The library's
// own unit supplies the texts; until then the list is empty.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace kemlu {

/// One file of the built-in library.
using builtin_file = std::pair<std::string_view, std::string_view>;

/// The library, in list order.
const std::vector<builtin_file>& builtin_library();

/// Start-up: enters every (name, text) pair of the library, in its list
/// order, into the in-memory file table (inlined_files).
void register_builtin_library();

}  // namespace kemlu
