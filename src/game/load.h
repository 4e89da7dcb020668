// The loaded game and the question every other unit asks of it: give me
// the bytes of resource NAME.EXT. This unit finds the game folder from
// the search list, loads chitin.key, dialog.tlk (required) and
// dialogf.tlk (optional), the CD folders and the script style into one
// game record; looks resources up through the override and IDS folders,
// the index and its archives, and the current folder; opens each archive
// once and keeps it; appends the run's new strings to the string tables;
// searches archive contents for the tool modes; and reads the effect
// lists of effect, item and spell files.
//
// Owns: the game record, the run's game settings (search list, extra
// folders, explicit string tables, resources allowed to be missing), the
// current game. Does not: parse the formats themselves (key, biff, tlk,
// xor), write chitin.key or the string tables back (callers decide when),
// or delete the archives converted into the cache (the driver does, from
// cbf_cache_files).
#pragma once

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/biff.h"
#include "game/game_text.h"
#include "game/key.h"
#include "game/tlk.h"

namespace kemlu {

/// The dialect family of the game: decides the script dialect, the
/// creature layout and the flags of new strings. NO_STYLE stands for "no
/// style chosen" on the command line and is never stored in a game.
enum class script_style { BG1, BG2, IWD1, IWD2, PST, NO_STYLE };

/// "BG1", "BG2", "IWD1", "IWD2", "PST", or "NONE (ERROR!!!)" for NO_STYLE.
std::string_view script_style_name(script_style s);

/// One overwritten string-table entry, so that uninstalling can put it
/// back: its index and the male and female entries it had before.
struct strset_undo_entry {
  int index = 0;
  tlk_entry male;
  tlk_entry female;
};

/// The loaded game: one record for the whole run, reached through
/// load::the_game(). It owns the archives it has opened, so it can be
/// moved but not copied.
struct game {
  key_index key;                        ///< chitin.key
  std::string game_path;                ///< the game folder, spelled as in the search list
  std::vector<std::string> cd_paths;    ///< more folders where archives may lie
  std::vector<std::string> override_paths;  ///< searched before the index, first to last
  std::vector<std::string> ids_paths;       ///< searched instead for IDS files
  /// The archives opened so far, by archive path ('/'-separated, as the
  /// index gives it). Each stays open until the end of the run.
  std::unordered_map<std::string, biff::Archive> loaded_biffs;
  tlk_table dialog;                     ///< the male (or only) string table
  tlk_search dialog_search;             ///< text index over dialog
  std::optional<tlk_table> dialogf;     ///< the female string table, if any
  std::deque<strset_undo_entry> strset_undo;  ///< overwritten entries, newest first
  std::string dialog_path;
  std::string dialogf_path;             ///< "(none)" without a female table
  bool dialog_modified = false;         ///< dialog differs from its file
  bool dialogf_modified = false;        ///< dialogf differs from its file
  bool key_modified = false;            ///< chitin.key was rewritten during the run
  kemlu::script_style script_style = kemlu::script_style::BG1;

  game() = default;
  game(game&&) = default;
  game& operator=(game&&) = default;
  game(const game&) = delete;
  game& operator=(const game&) = delete;

  /// The female table, or nullptr.
  tlk_table* female() { return dialogf ? &*dialogf : nullptr; }
  const tlk_table* female() const { return dialogf ? &*dialogf : nullptr; }
};

namespace load {

/// The run's game settings and the current game.
struct State {
  std::vector<std::string> game_paths;            ///< searched head first
  std::vector<std::string> extra_override_paths;  ///< --search folders, in order
  std::vector<std::string> extra_ids_paths;       ///< --search-ids folders, in order
  /// Resources ("NAME.EXT") that load_resource may miss, giving empty bytes.
  std::vector<std::string> allowed_missing;
  std::optional<std::string> dialog_tlk_path;
  std::optional<std::string> dialogf_tlk_path;
  std::optional<game> current_game;
  /// When set, the next load_resource prints none of its error lines; every
  /// load_resource clears it.
  bool quiet_lookup = false;
  /// Archives converted into the cache folder during the run (new files
  /// only), for the driver to delete at the end.
  std::vector<std::string> cbf_cache_files;
  /// Where search_biff_contents finds a string reference to show.
  std::optional<int> biff_name_offset;
};
extern State state;

// --- Settings ---------------------------------------------------------------

/// The default search list: ".", "../" up to "../../../../", then the
/// games' install folders from the registry (each executable's folder, or
/// "."), then the two fixed folders.
std::vector<std::string> registry_game_paths();
/// Puts the folder, without its trailing '/' and '\', at the head of
/// game_paths.
void add_game_path(const std::string& folder);
void add_override_path(const std::string& folder);
void add_ids_path(const std::string& folder);
/// The string table the next game load uses instead of dialog.tlk.
void set_dialog_tlk_path(const std::string& file);
/// The female string table the next game load uses instead of dialogf.tlk.
void set_dialogf_tlk_path(const std::string& file);

// --- Loading ----------------------------------------------------------------

/// Loads the first folder of game_paths that holds chitin.key: the index,
/// dialog.tlk, the CD folders, dialogf.tlk and the script style (setting
/// bg2_flags to match), then pads the shorter string table. Fails with
/// "Unable to find CHITIN.KEY: run me in an Infinity Engine game
/// directory", "Unable to find DIALOG.TLK", or the failure of a file that
/// cannot be read.
game load_game();
/// An empty game for runs that need none: no index, the string table of
/// set_dialog_tlk_path or an empty one, script style BG2.
game load_null_game();
/// The current game; without one, the parse error "no game loaded".
game& the_game();

/// folder + "/" + the entry of folder whose name matches pattern (a
/// case-insensitive regular expression matched from the name's start),
/// the first in listing order; folder + "/" + pattern when none does or
/// the folder cannot be listed. The result need not exist.
std::string find_file_in_path(const std::string& folder, const std::string& pattern);
/// Records every entry of the male table in the text index, in
/// increasing index order, adding to what is there.
void create_dialog_search(game& g);
/// The style of the first probe resource the index lists: SUBRACE.IDS
/// IWD2, BONES.IDS PST, CLOWNRAN.IDS IWD1, FLYTHR01.MVE BG2; else BG1.
kemlu::script_style detect_script_style(const key_index& key);
/// The CD folders of a game folder: from its INI files (newest found
/// first), then game_path/CD1 to CD6.
std::vector<std::string> find_cd_paths(const std::string& game_path);

// --- Resources --------------------------------------------------------------

/// The bytes of a resource and where they came from.
struct loaded_resource {
  std::string bytes;
  std::string path;
};

/// Where an indexed resource lives, with its archive opened.
struct resource_location {
  std::string archive;  ///< as the index gives it, with '/' separators
  int file_index = 0;
  int tileset_index = 0;
  biff::Archive* biff = nullptr;  ///< owned by the game's loaded_biffs
};

/// The bytes of NAME.EXT: a name with a folder part ("./x", "C:...")
/// read from there; otherwise the override folders (IDS folders for IDS
/// files) when use_override is set, the index and its archive, and,
/// failing those, the current folder. Encrypted IDS and 2DA files come
/// back decrypted. A resource in allowed_missing that is nowhere gives
/// empty bytes and the path "(resource not found)"; anything else missing
/// prints "\nERROR locating resource for '%s'\n" and "Resource [%s.%s] not
/// found in KEY file:\n\t[%s]\n" (unless quiet_lookup was set) and fails
/// with "resource [%s.%s] not found for '%s'". why names the requester.
loaded_resource load_resource(std::string_view why, game& g, bool use_override, const std::string& name,
                              const std::string& extension);
/// Whether load_resource finds FILE ("NAME.EXT") with at least one byte,
/// ignoring allowed_missing and printing no lookup errors.
bool file_exists_in_game(game& g, const std::string& file);
/// The archive of an indexed resource, opened (Not_found when the index
/// does not list it).
resource_location find_in_key(game& g, const std::string& name, const std::string& extension);
/// The archive at that path, opened on first request (from a CD folder,
/// the cache or the game folder, converting a .cbf file into the cache
/// when that is all there is) and kept in loaded_biffs.
biff::Archive& load_bif_in_game(game& g, const std::string& archive);
/// Streams an indexed resource from its archive to the channel (a
/// tileset as a complete TIS file when the extension is "TIS") and
/// returns game_path + "/" + the archive path. The channel stays open.
std::string copy_resource(game& g, const std::string& name, const std::string& extension, std::FILE* channel);

using printer = std::function<void(const std::string&)>;
/// Prints "%8s.%3s in [%s] matches\n" for every indexed resource of the
/// given types (override copies searched in place of archived ones) in
/// which one of the patterns (case-insensitive regular expressions)
/// occurs; with biff_name_offset, "... matches [%s]\n" with the string
/// reference found there. Timed as "searching BIFF contents".
void search_biff_contents(game& g, const printer& print, const std::vector<std::string>& types,
                          const std::vector<std::string>& patterns);
/// The same walk with the caller's test on the bytes.
void search_biff_contents_fun(game& g, const printer& print, const std::vector<std::string>& types,
                              const std::function<bool(const std::string&)>& test);

// --- Strings ----------------------------------------------------------------

/// Appends the queued new strings to dialog (and dialogf when present),
/// rebuilds the text index, marks the tables modified and empties the
/// queue; logs "%d characters, %d entries added to DIALOG.TLK\n".
void append_strings(game& g, std::vector<lse>& queue);

// --- Effects ----------------------------------------------------------------

/// One effect of an effect, item or spell file.
struct effect {
  int opcode = 0;
  int target = 0;
  int parameter1 = 0;
  int parameter2 = 0;
  int byte_13 = 0;  ///< the byte at offset 13 of its block (0 for EFF files)
  int offset = 0;   ///< where its block lies in the file (0 for EFF files)
  bool operator==(const effect&) const = default;
};
/// The one effect of an "EFF V2.0" file; fails with "not a valid EFF v2.0
/// file (wrong sig)".
std::vector<effect> eff_of_eff(std::string_view bytes);
/// Every 48-byte effect block of an item or spell file, from the offset
/// at 0x6A to the end. A failure is printed on standard output and gives
/// no effects.
std::vector<effect> eff_of_spl_itm(std::string_view bytes);

}  // namespace load
}  // namespace kemlu
