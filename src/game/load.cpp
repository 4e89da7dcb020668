// Loading the game and looking resources up in it: the search for the
// game folder, the game record, the CD folders, the script style, the
// archives kept open for the run, resource lookup through the override
// and IDS folders and the index, the run's new strings, the archive
// search of the tool modes and the effect readers.
#include "game/load.h"

#include "base/arch.h"
#include "base/arch2.h"
#include "game/cbif.h"
#include "base/parsing.h"
#include "platform/case_ins.h"
#include "base/regexp.h"
#include "base/stats.h"
#include "base/util.h"
#include "game/xor.h"

namespace kemlu {

std::string_view script_style_name(script_style s) {
  switch (s) {
    case script_style::BG1: return "BG1";
    case script_style::BG2: return "BG2";
    case script_style::IWD1: return "IWD1";
    case script_style::IWD2: return "IWD2";
    case script_style::PST: return "PST";
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a style is added.
    case script_style::NO_STYLE: break;
  }
  return "NONE (ERROR!!!)";
}

namespace load {

// Shared by the whole unit. The settings must be in place before load_game or load_null_game runs,
// because both copy the extra folders into the game record, and a folder added later does not
// reach a game already loaded. load_resource reads quiet_lookup and allowed_missing at each call
// instead.
State state;

namespace {

// "[\\/]*$" replaced by nothing.
std::string without_trailing_separators(std::string s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
  return s;
}

// The archive path with its extension replaced by ".cbf".
std::string cbf_name(const std::string& archive) {
  // A dot counts as the start of an extension only after the last separator: "data/area.bif" gives
  // "data/area.cbf", while "data.v1/area" gives "data.v1/area.cbf" and not "data.cbf".
  size_t slash = archive.find_last_of("/\\");
  size_t dot = archive.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return archive + ".cbf";
  return archive.substr(0, dot) + ".cbf";
}

// Pieces of a CD folder list: split at every ';', where a ';' at the very
// start or end gives no piece.
std::vector<std::string> split_cd_list(std::string_view s) {
  // One ';' is dropped at each end, and no more: ";a;;b;" is cut to "a;;b" and gives "a", "" and
  // "b", so empty pieces from the middle do reach the caller.
  if (!s.empty() && s.front() == ';') s.remove_prefix(1);
  if (!s.empty() && s.back() == ';') s.remove_suffix(1);
  std::vector<std::string> pieces;
  if (s.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    size_t semi = s.find(';', start);
    pieces.emplace_back(s.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) return pieces;
    start = semi + 1;
  }
}

// The folders are not checked for existence. A missing one costs a failed lookup later, since
// find_file_in_path accepts folders it cannot list and its callers test the result.
void add_numbered_cd_folders(std::vector<std::string>& list, const std::string& game_path) {
  for (int n = 1; n <= 6; ++n) list.push_back(game_path + "/CD" + std::to_string(n));
}

// Pads the shorter of two tables with copies of the longer one's entries.
// Returns how many were added.
size_t pad(tlk_table& shorter, const tlk_table& longer) {
  // The caller must pass the tables in the right order, or this unsigned subtraction wraps. With 3
  // and 5 entries, entries 3 and 4 of the longer table are copied, so they keep their index in
  // both.
  const size_t added = longer.size() - shorter.size();
  shorter.insert(shorter.end(), longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()), longer.end());
  return added;
}

// Decrypts encrypted IDS and 2DA texts in place.
void decrypt_if_needed(const std::string& ext_upper, loaded_resource& r) {
  // The extension must already be in upper case. Plain text passes through unchanged, so this may
  // run on bytes from any source.
  if ((ext_upper == "IDS" || ext_upper == "2DA") && xor_crypt::is_encrypted(r.bytes))
    r.bytes = xor_crypt::decrypt(r.bytes);
}

// Walks the indexed resources of the given types through load_resource.
void search_biff(game& g, const printer& print, const std::vector<std::string>& types,
                 const std::function<bool(const std::string&)>& matches) {
  // Shared by both public searches, which differ in the matches test they hand in. That test runs
  // outside the try block below, so an exception from it ends the walk instead of skipping a
  // resource.
  stats::time("searching BIFF contents", [&] {
    std::vector<int> codes;
    for (const std::string& t : types) codes.push_back(key::key_of_ext(true, uppercase(t)));
    auto wanted = [&](int code) {
      for (int c : codes)
        if (c == code) return true;
      return false;
    };
    // The walk reads the game record's index, which a lookup never
    // changes; iterate by position all the same.
    for (size_t i = 0; i < g.key.resources.size(); ++i) {
      const resource_entry r = g.key.resources[i];
      if (!wanted(r.type)) continue;
      // Checked here because the archive number indexes biffs further down, when a match is
      // printed.
      if (r.archive < 0 || static_cast<size_t>(r.archive) >= g.key.biffs.size()) out_of_bounds();
      const std::string ext = key::ext_of_key(r.type);
      loaded_resource res;
      try {
        // The override is on, so the bytes tested may come from an override copy, although the
        // line printed names the archive the index gives. A resource that cannot be loaded is
        // skipped and the walk goes on.
        res = load_resource("searching BIFF contents", g, true, r.name, ext);
      } catch (const Error&) {
        continue;
      }
      if (!matches(res.bytes)) continue;
      const std::string& archive = g.key.biffs[static_cast<size_t>(r.archive)].name;
      const std::optional<int>& o = state.biff_name_offset;
      // The reference takes four bytes, so an offset of 8 needs at least 12. The sum is done in
      // long long so that a huge offset cannot overflow int. A resource too short for it still
      // gets the plain line below.
      if (o && *o >= 0 && static_cast<long long>(res.bytes.size()) >= static_cast<long long>(*o) + 4) {
        const int strref = int_of_str_off(res.bytes, *o);
        print(sprintf("%8s.%3s in [%s] matches [%s]\n", r.name, ext, archive,
                      tlk::pretty_print_q(g.dialog, strref, true, false)));
      } else {
        print(sprintf("%8s.%3s in [%s] matches\n", r.name, ext, archive));
      }
    }
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings.

std::vector<std::string> registry_game_paths() {
  // The order matters, as load_game stops at the first folder with an index: the current folder
  // and its parents win over installed games. The list is just returned, and the caller has to
  // store it in game_paths.
  std::vector<std::string> paths = {".", "../", "../../", "../../../", "../../../../"};
  const std::vector<std::string>& installed = arch::install_paths();
  for (size_t i = 0; i < installed.size(); ++i) {
    // The first five name a game's executable; the two after them are
    // folders already.
    if (i < 5 && installed[i] != ".")
      paths.push_back(dirname(installed[i]));
    else
      paths.push_back(installed[i]);
  }
  return paths;
}

void add_game_path(const std::string& folder) {
  // Inserting at the head makes the latest call win: adding "a" and then "b" searches "b" first.
  // The override and IDS folders below are appended instead, so there the first one added wins.
  state.game_paths.insert(state.game_paths.begin(), without_trailing_separators(folder));
}

void add_override_path(const std::string& folder) { state.extra_override_paths.push_back(folder); }
void add_ids_path(const std::string& folder) { state.extra_ids_paths.push_back(folder); }
void set_dialog_tlk_path(const std::string& file) { state.dialog_tlk_path = file; }
void set_dialogf_tlk_path(const std::string& file) { state.dialogf_tlk_path = file; }

// ---------------------------------------------------------------------------
// Loading.

std::string find_file_in_path(const std::string& folder, const std::string& pattern) {
  std::vector<std::string> names;
  std::optional<regexp::Regexp> re;
  try {
    // Both calls sit in one try block because their failures have the same answer, the plain
    // joined path.
    names = platform::list_directory(folder);
    re = regexp::compile(pattern, true);
  } catch (const Error&) {
    // Unlistable folder, or a name that is no valid pattern: it can only
    // stand for itself.
    return folder + "/" + pattern;
  }
  for (const std::string& name : names) {
    if (name == "." || name == "..") continue;
    // The match has to begin at the name's first character but may end before its last, which is
    // why load_game closes its patterns with '$'.
    if (regexp::match_at(*re, name, 0)) return folder + "/" + name;
  }
  // Also the normal way out for an archive path with a folder part, such as "data/area.bif": no
  // directory entry contains a '/', so the joined path is what the caller needs. For an anchored
  // pattern the result names no real file, so callers test it with file_exists.
  return folder + "/" + pattern;
}

// Entries are added without clearing the index first, so a caller that rebuilds it must clear it,
// as append_strings does. The first loop sums the text sizes so that the space is reserved in one
// go.
void create_dialog_search(game& g) {
  size_t bytes = 0;
  for (const tlk_entry& e : g.dialog) bytes += e.text.size();
  g.dialog_search.reserve(g.dialog_search.size() + g.dialog.size(), bytes);
  for (size_t i = 0; i < g.dialog.size(); ++i) g.dialog_search.add(g.dialog[i].text, static_cast<int>(i));
}

script_style detect_script_style(const key_index& key) {
  struct Probe {
    const char* name;
    const char* ext;
    script_style style;
  };
  // The order decides when an index lists more than one of these: a game with both SUBRACE.IDS and
  // FLYTHR01.MVE is IWD2, not BG2.
  static const Probe probes[] = {{"SUBRACE", "IDS", script_style::IWD2},
                                 {"BONES", "IDS", script_style::PST},
                                 {"CLOWNRAN", "IDS", script_style::IWD1},
                                 {"FLYTHR01", "MVE", script_style::BG2}};
  for (const Probe& p : probes) {
    try {
      // The place found is thrown away, since not throwing is the answer. Just the index is asked,
      // so a probe file in an override folder does not change the style. Failures other than
      // Not_found go to the caller.
      key::find_resource(key, p.name, p.ext);
      return p.style;
    } catch (const Not_found&) {
    }
  }
  return script_style::BG1;
}

std::vector<std::string> find_cd_paths(const std::string& game_path) {
  std::vector<std::string> found;
  std::vector<std::string> names;
  try {
    names = platform::list_directory(game_path);
  } catch (const Error&) {
    // Without a listing there are no INI files to read, so the numbered folders are the whole
    // answer, on every platform.
    add_numbered_cd_folders(found, game_path);
    return found;
  }
  const regexp::Regexp re = regexp::compile(arch::cd_path_regexp);
  try {
    for (const std::string& name : names) {
      if (uppercase(extension(name)) != ".INI") continue;
      const std::string text = load_file(game_path + "/" + name);
      size_t pos = 0;
      // One file may hold several matches, and each one's first group is a ';'-separated list of
      // folders.
      while (auto m = regexp::find_forward(re, text, pos)) {
        for (std::string& piece : split_cd_list(m->group_view(1))) {
          log_only("Possible HD/CD Path: [%s]\n", piece);
          // Inserting at the front reverses the order: a list "x;y" leaves "y" before "x", and
          // folders from a later file come before those of an earlier one.
          found.insert(found.begin(), std::move(piece));
        }
        // Moving one character past the start of the match guarantees progress even if the match
        // was empty. The check after it stops the loop once the position lies beyond the text.
        pos = m->start() + 1;
        if (pos > text.size()) break;
      }
    }
  } catch (const Error&) {
    // An INI file that cannot be read ends the scan; what was found stays.
  }
  // Appended last, so folders named by an INI file are searched before the numbered ones.
  if (std::string_view(arch2::os_type) == "Unix") add_numbered_cd_folders(found, game_path);
  return found;
}

// The steps depend on each other: the tables and CD folders need game_path, the style needs the
// index, and the text index needs the padded male table. The result is returned and not stored in
// state.current_game, which is left to the caller.
game load_game() {
  game g;
  // 1. The index, from the first folder of the search list that has one.
  bool found = false;
  for (const std::string& folder : state.game_paths) {
    const std::string path = find_file_in_path(folder, "^chitin.key$");
    if (!file_exists(path)) continue;
    const std::string bytes = load_file(path);
    // The first folder with an index settles the choice: if that index fails to load, the error
    // goes to the caller and later folders are not tried.
    g.key = key::load_key(path, bytes);
    g.game_path = folder;
    found = true;
    break;
  }
  if (!found) {
    log_and_print("\nERROR: Unable to find CHITIN.KEY in:\n");
    for (const std::string& folder : state.game_paths) log_and_print("\t%s\n", folder);
    throw Failure("Unable to find CHITIN.KEY: run me in an Infinity Engine game directory");
  }
  // 2. The male table.
  g.dialog_path = state.dialog_tlk_path ? *state.dialog_tlk_path : find_file_in_path(g.game_path, "^dialog.tlk$");
  if (!file_exists(g.dialog_path)) {
    log_and_print("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n", g.dialog_path);
    log_and_print("\nPlease run this program in your Infinity Engine game directory.\n");
    throw Failure("Unable to find DIALOG.TLK");
  }
  g.dialog = tlk::load_tlk(g.dialog_path);
  // 3. The CD folders.
  g.cd_paths = find_cd_paths(g.game_path);
  // 4. The female table, if there is one.
  const std::string female =
      state.dialogf_tlk_path ? *state.dialogf_tlk_path : find_file_in_path(g.game_path, "^dialogf.tlk$");
  // Unlike the male table, a missing female table is no error, even when its path was set
  // explicitly.
  if (file_exists(female)) {
    g.dialogf = tlk::load_tlk(female);
    g.dialogf_path = female;
  } else {
    g.dialogf_path = "(none)";
  }
  // 5. The script style.
  g.script_style = detect_script_style(g.key);
  tlk::state.bg2_flags = g.script_style == script_style::BG2;
  // 6. The search folders.
  const std::string game_override = g.game_path + "/override";
  // Lookup takes the first hit, so the extra folders come before the game's own override folder.
  // IDS files get a longer list: the extra IDS folders, then the extra override folders, then the
  // game's override.
  g.override_paths = state.extra_override_paths;
  g.override_paths.push_back(game_override);
  g.ids_paths = state.extra_ids_paths;
  g.ids_paths.insert(g.ids_paths.end(), state.extra_override_paths.begin(), state.extra_override_paths.end());
  g.ids_paths.push_back(game_override);
  // 7. Both tables as long as the longer one.
  if (g.dialogf && g.dialogf->size() != g.dialog.size()) {
    if (g.dialog.size() < g.dialogf->size()) {
      // pad runs while the arguments are evaluated, so the table has already grown when the
      // message is printed.
      log_and_print("*** %s has %d too few entries, padding.\n", g.dialog_path, pad(g.dialog, *g.dialogf));
      g.dialog_modified = true;
    } else {
      log_and_print("*** %s has %d too few entries, padding.\n", g.dialogf_path, pad(*g.dialogf, g.dialog));
      g.dialogf_modified = true;
    }
  }
  // 8. The text index.
  create_dialog_search(g);
  return g;
}

game load_null_game() {
  game g;
  g.key = key::null_key();
  g.game_path = " -- NO GAME -- ";
  // With no game folder there is no override folder to add and no CD folders to find, so lookups
  // are left with the extra folders and the current folder.
  g.override_paths = state.extra_override_paths;
  g.ids_paths = state.extra_ids_paths;
  if (state.dialog_tlk_path) {
    g.dialog = tlk::load_tlk(*state.dialog_tlk_path);
    g.dialog_path = *state.dialog_tlk_path;
  } else {
    g.dialog = tlk::null_tlk();
    g.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  g.dialogf_path = " -- NO DIALOGF.TLK -- ";
  g.script_style = script_style::BG2;
  create_dialog_search(g);
  return g;
}

// The reference points into state.current_game, so it must not be kept across the loading of
// another game.
game& the_game() {
  if (!state.current_game) parsing::parse_error("no game loaded");
  return *state.current_game;
}

// ---------------------------------------------------------------------------
// Archives.

biff::Archive& load_bif_in_game(game& g, const std::string& archive) {
  // The key is the path exactly as passed in, so two spellings of one archive would be opened
  // twice.
  if (auto it = g.loaded_biffs.find(archive); it != g.loaded_biffs.end()) return it->second;
  // Where the archive may lie: a CD folder, the cache, the game folder.
  auto search = [&](const std::string& name, bool with_cache) -> std::optional<std::string> {
    std::vector<std::string> folders = g.cd_paths;
    if (with_cache) folders.push_back(g.game_path + "/cache");
    for (const std::string& folder : folders) {
      std::string candidate = find_file_in_path(folder, name);
      log_only("BIFF may be in hard-drive CD-path [%s]\n", candidate);
      if (file_exists(candidate)) return candidate;
    }
    return std::nullopt;
  };
  std::string candidate;
  if (auto c = search(archive, true))
    candidate = *c;
  else
    candidate = find_file_in_path(g.game_path, archive);

  biff::Archive opened;
  if (file_exists(candidate)) {
    opened = biff::load_biff(candidate);
  } else {
    const std::string cbf = cbf_name(archive);
    std::optional<std::string> cbf_path = search(cbf, false);
    if (!cbf_path) {
      std::string in_game = find_file_in_path(g.game_path, cbf);
      if (file_exists(in_game)) cbf_path = in_game;
    }
    if (!cbf_path) {
      opened = biff::load_biff(candidate);  // fails with its own messages
    } else {
      const std::string target = biff::cbf_cache_path(g.game_path, archive);
      // The test has to come before the conversion creates the file, so that an archive already in
      // the cache is not listed for deletion. Listing it first also covers a conversion that fails
      // halfway.
      if (!file_exists(target)) state.cbf_cache_files.push_back(target);
      const long long size = cbif::cbf2bif(*cbf_path, target);
      log_and_print("[%s] decompressed bif file %d bytes\n", *cbf_path, size);
      opened = biff::load_biff(target);
    }
  }
  // Reached only after a successful open, so a failed archive is tried again at the next request.
  // References to unordered_map elements survive later insertions, which keeps the pointers in
  // resource_location valid as more archives are opened.
  return g.loaded_biffs.emplace(archive, std::move(opened)).first->second;
}

resource_location find_in_key(game& g, const std::string& name, const std::string& extension) {
  key::resource_place place = key::bif_of_resource(g.key, name, extension);
  resource_location loc;
  // The archive must be opened before the next line moves the path out of place.
  loc.biff = &load_bif_in_game(g, place.archive);
  loc.archive = std::move(place.archive);
  loc.file_index = place.file_index;
  loc.tileset_index = place.tileset_index;
  return loc;
}

std::string copy_resource(game& g, const std::string& name, const std::string& extension, std::FILE* channel) {
  // Goes straight to the index: an override copy of the resource is not considered.
  resource_location loc = find_in_key(g, name, extension);
  if (extension == "TIS")
    biff::copy_file(*loc.biff, loc.tileset_index - 1, channel, true);
  else
    biff::copy_file(*loc.biff, loc.file_index, channel, false);
  // The path is built from the index, so it lies under the game folder even when the archive was
  // opened from a CD folder or the cache.
  return g.game_path + "/" + loc.archive;
}

// ---------------------------------------------------------------------------
// Resources.

loaded_resource load_resource(std::string_view why, game& g, bool use_override, const std::string& name,
                              const std::string& extension) {
  // Taken and cleared before anything can return or throw, so the request for silence covers this
  // one call.
  const bool quiet = state.quiet_lookup;
  state.quiet_lookup = false;
  const std::string ext = uppercase(extension);
  const std::string file = name + "." + extension;
  loaded_resource r;
  // A name with a folder part is read from that place alone: no override, index or
  // allowed_missing, and a read failure goes straight to the caller.
  if (!is_implicit(name)) {
    r.bytes = load_file(file);
    r.path = file;
    decrypt_if_needed(ext, r);
    return r;
  }
  // The block covers the override folders as well as the archive. An override file that exists but
  // cannot be read therefore lands in the handler, and the index is not tried for it.
  try {
    if (use_override) {
      // The first folder holding the file wins and ends the lookup, so the archive is not opened
      // at all.
      for (const std::string& folder : ext == "IDS" ? g.ids_paths : g.override_paths) {
        std::string path = folder + "/" + file;
        if (file_exists(path)) {
          r.bytes = load_file(path);
          r.path = std::move(path);
          decrypt_if_needed(ext, r);
          return r;
        }
      }
    }
    resource_location loc = find_in_key(g, name, extension);
    if (ext == "TIS")
      r.bytes = biff::extract_tis(*loc.biff, loc.tileset_index - 1, quiet);
    else
      r.bytes = biff::extract_file(*loc.biff, loc.file_index, quiet);
    r.path = g.game_path + "/" + loc.archive;
  } catch (const Error&) {
    // Compared in upper case on both sides, so the allowed list may use any spelling.
    const std::string wanted = uppercase(file);
    bool allowed = false;
    for (const std::string& m : state.allowed_missing)
      if (uppercase(m) == wanted) allowed = true;
    if (allowed) {
      r.bytes.clear();
      r.path = "(resource not found)";
      return r;
    }
    if (file_exists(file)) {
      r.bytes = load_file(file);
      r.path = file;
    } else {
      if (!quiet) {
        log_and_print("\nERROR locating resource for '%s'\n", why);
        log_and_print("Resource [%s.%s] not found in KEY file:\n\t[%s]\n", name, extension,
                      g.game_path + "/chitin.key");
      }
      throw Failure(sprintf("resource [%s.%s] not found for '%s'", name, extension, why));
    }
  }
  // Serves the archive and current-folder paths. The earlier returns have decrypted their bytes
  // themselves or have none.
  decrypt_if_needed(ext, r);
  return r;
}

bool file_exists_in_game(game& g, const std::string& file) {
  std::vector<std::string> saved = std::move(state.allowed_missing);
  // With the list empty, load_resource cannot answer with its empty placeholder and has to look
  // for a real file.
  state.allowed_missing.clear();
  // A destructor does the restoring, so the caller's list comes back on every way out, including
  // an exception.
  struct Restore {
    std::vector<std::string>& target;
    std::vector<std::string>& saved;
    ~Restore() { target = std::move(saved); }
  } restore{state.allowed_missing, saved};
  auto [name, ext] = split(file);
  // Set directly before the lookup, because the next load_resource call uses the flag up.
  state.quiet_lookup = true;
  try {
    // The whole resource is read to answer, and an archive opened for it stays open. A file of
    // zero bytes counts as absent.
    return !load_resource("FILE_EXISTS_IN_GAME", g, true, name, ext).bytes.empty();
  } catch (const Error&) {
    return false;
  }
}

void search_biff_contents(game& g, const printer& print, const std::vector<std::string>& types,
                          const std::vector<std::string>& patterns) {
  std::vector<regexp::Regexp> res;
  // Compiled before the walk starts, so a bad pattern fails before a resource is read. An empty
  // pattern list matches nothing.
  for (const std::string& p : patterns) res.push_back(regexp::compile(p, true));
  search_biff(g, print, types, [&](const std::string& bytes) {
    for (const regexp::Regexp& re : res)
      if (regexp::find_forward(re, bytes)) return true;
    return false;
  });
}

void search_biff_contents_fun(game& g, const printer& print, const std::vector<std::string>& types,
                              const std::function<bool(const std::string&)>& test) {
  search_biff(g, print, types, test);
}

// ---------------------------------------------------------------------------
// Strings.

void append_strings(game& g, std::vector<lse>& queue) {
  stats::time("add strings to TLK", [&] {
    const size_t n = queue.size();
    std::vector<tlk_entry> male, female;
    male.reserve(n);
    female.reserve(n);
    long long characters = 0;
    // Both forms are built in separate vectors first, so if a conversion throws, the queue and the
    // tables are still as they were.
    for (const lse& l : queue) {
      auto [m, f] = tlk::lse_to_tlk_string(l);
      // Counts the bytes of the male texts; the female ones are not included in the logged figure.
      characters += static_cast<long long>(m.text.size());
      male.push_back(std::move(m));
      female.push_back(std::move(f));
    }
    log_or_print("%d characters, %d entries added to DIALOG.TLK\n", characters, n);
    queue.clear();
    // New strings take the next free indices in queue order: with 1000 entries and 3 queued, they
    // become 1000 to 1002.
    g.dialog.insert(g.dialog.end(), std::make_move_iterator(male.begin()), std::make_move_iterator(male.end()));
    // create_dialog_search adds the whole table again, so without this the old entries would be
    // indexed twice.
    g.dialog_search.clear();
    create_dialog_search(g);
    if (g.dialogf) {
      g.dialogf->insert(g.dialogf->end(), std::make_move_iterator(female.begin()),
                        std::make_move_iterator(female.end()));
      g.dialogf_modified = true;
    }
    g.dialog_modified = true;
  });
}

// ---------------------------------------------------------------------------
// Effects.

std::vector<effect> eff_of_eff(std::string_view bytes) {
  // Input shorter than eight bytes gives a shorter piece here, which fails the comparison. The
  // reads below reach up to byte 35, so a complete file has at least 36 bytes.
  if (bytes.substr(0, 8) != "EFF V2.0") throw Failure("not a valid EFF v2.0 file (wrong sig)");
  effect e;
  e.opcode = int_of_str_off(bytes, 16);
  e.target = int_of_str_off(bytes, 20);
  e.parameter1 = int_of_str_off(bytes, 28);
  e.parameter2 = int_of_str_off(bytes, 32);
  return {e};
}

std::vector<effect> eff_of_spl_itm(std::string_view bytes) {
  try {
    const std::string_view sig = bytes.substr(0, 8);
    if (sig != "ITM V1  " && sig != "ITM V2.0" && sig != "SPL V1  ")
      throw Failure("not a valid SPL/ITM file (unknown signature [" + std::string(sig) + "])");
    // Read as unsigned, so a very large offset stays positive and simply lies beyond the end,
    // giving no effects.
    const long long start = uint32_of_str_off(bytes, 0x6A);
    const long long len = static_cast<long long>(bytes.size());
    // Whole blocks only: a start of 154 in a 250-byte file leaves 96 bytes, so 2 blocks, at 154
    // and 202. With 249 bytes the count is 1 and the tail is ignored. The comparison keeps the
    // count from going negative.
    const long long count = start < len ? (len - start) / 48 : 0;
    std::vector<effect> effects;
    effects.reserve(static_cast<size_t>(count));
    for (long long k = 0; k < count; ++k) {
      const long long b = start + 48 * k;
      effect e;
      try {
        e.opcode = short_of_str_off(bytes, b);
        e.target = byte_of_str_off(bytes, b + 2);
        e.parameter1 = int_of_str_off(bytes, b + 4);
        e.parameter2 = int_of_str_off(bytes, b + 8);
        e.byte_13 = byte_of_str_off(bytes, b + 13);
        e.offset = static_cast<int>(b);
      } catch (const Invalid_argument&) {
        // A block that cannot be read becomes an all-zero effect instead of being dropped, so
        // entry k of the result still stands for block k.
        e = effect{};
      }
      effects.push_back(e);
    }
    return effects;
  } catch (const Error& e) {
    write_console(sprintf("ERROR: %s\nERROR: Problem Listing Effects (perhaps not a BG2 resource?)\n", exn_text(e)));
    return {};
  }
}

}  // namespace load
}  // namespace kemlu
