// The BASH_FOR file search and its variables (see tpbash_for.h).
#include "install/tpbash_for.h"

#include <exception>

#include "base/error.h"
#include "base/latin1.h"
#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "platform/case_ins.h"

namespace kemlu::tpbash_for {

namespace {

// The matching regular files of one directory, appended in listing order.
void search_directory(const std::string& dir, const regexp::Regexp& pattern, std::vector<std::string>& found) {
  for (const std::string& entry : platform::list_directory(dir)) {
    // Anchored at the first character: the pattern sw1h takes sw1h01.itm and also sw1h01.itm.bak,
    // but not xsw1h.itm.
    if (!regexp::match_at(pattern, entry, 0)) continue;
    const std::string path = dir + "/" + entry;
    if (platform::stat(path).kind != platform::File_status::FILE) continue;
    // Upper-casing comes last, so the status check above still used the name as the directory
    // listed it.
    found.push_back(uppercase(path));
  }
}

}  // namespace

std::vector<std::string> find_files(std::string_view kind, const Str_Reg_list& search) {
  std::vector<Str_Reg> triples;
  triples.reserve(search.size());
  // This loop stands outside the try below, so a failure while substituting goes to the caller
  // instead of becoming a warning.
  for (const Str_Reg& t : search)
    triples.push_back({var::get_string(t.directory), t.exact_match, var::get_string(t.pattern)});
  std::vector<std::string> found;
  for (const Str_Reg& t : triples) {
    if (!platform::stat(t.directory).exists()) continue;
    // One try for each triple: a failure ends that triple's search, keeps what is already in
    // found, and lets the next triple run.
    try {
      const bool exact = t.exact_match.value_or(false);
      const regexp::Regexp pattern =
          exact ? regexp::compile_literal(t.pattern, true) : regexp::compile(t.pattern, true);
      search_directory(t.directory, pattern, found);
    } catch (...) {
      log_and_print("WARNING: %s: cannot search [%s]: %s\n", kind, t.directory, exn_text(std::current_exception()));
      KEMLU_SET_ERRORS();
    }
  }
  // Reversed as a whole: A1, A2 from the first triple and B1 from the second come back as B1, A2,
  // A1.
  return {found.rbegin(), found.rend()};
}

void bind_variables(const std::string& path) {
  const std::string file = basename(path);
  var::set_string("BASH_FOR_DIRECTORY", dirname(path));
  var::set_string("BASH_FOR_FILESPEC", path);
  var::set_string("BASH_FOR_FILE", file);
  var::set_string("BASH_FOR_RES", split(file).first);
  // Read from the disk at binding time, so a pass sees a size changed by an earlier pass.
  var::set_int("BASH_FOR_SIZE", file_size(path));
}

}  // namespace kemlu::tpbash_for
