// A tiny synthetic game folder for tests, written with the program's own
// writers: chitin.key (key::save_key_file), plain archives (biff::save_biff)
// and their block-compressed form, dialog.tlk and dialogf.tlk
// (tlk::save_tlk_file), and any other file (INI files, override/ ...).
//
// Typical use:
//
//   testing::Game_fixture f;
//   f.resource("data\\items.bif", "SWORD.ITM", bytes);
//   f.file("override/x.2da", "2DA V1.0\n...");
//   f.dialog = {testing::tlk_text("Hello")};
//   f.build();
//   testing::Game_in_use g(f);     // loaded as the current game
//   load::load_resource("test", g.get(), true, "SWORD", "ITM");
//
// or f.fill_standard() for the standard small game described there.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/load.h"
#include "support/test_support.h"
#include "game/tlk.h"

namespace kemlu::testing {

/// An entry with text (flags 3, no sound, volume and pitch 0 unless given).
tlk_entry tlk_text(std::string text, std::string sound = "", int flags = 3, int volume = 0, int pitch = 0);

/// The engine's encryption of an IDS or 2DA text: two 0xFF bytes, then
/// the text XORed with the engine's key (written out here on its own, so
/// that the program's key is checked against it).
std::string encrypt_text(const std::string& text);

/// A complete TIS file of tiles tiles of 5120 bytes each (the only tile
/// size archives store), filled with a pattern.
std::string tis_file(int tiles, unsigned seed = 1);

/// A game folder under a fresh temporary folder, described first, then
/// written by build(). Nothing touches the disk before build() but
/// what file() writes there.
class Game_fixture {
 public:
  Game_fixture();
  Game_fixture(const Game_fixture&) = delete;
  Game_fixture& operator=(const Game_fixture&) = delete;

  /// The game folder (absolute): ROOT/game.
  const std::string& path() const { return path_; }
  /// The temporary folder around it (for siblings of the game folder).
  std::string root() const { return dir_.str(); }
  /// path() + "/" + rel.
  std::string at(const std::string& rel) const { return path_ + "/" + rel; }

  /// Declares an archive, as named in chitin.key ("data\\x.bif");
  /// compressed ones are written as "BIFCV1.0" with blocks of block_size
  /// bytes. Archives are written in the order first declared.
  Game_fixture& archive(const std::string& name, bool compressed = false, size_t block_size = 64);
  /// Puts "NAME.EXT" into an archive (declared plain when new). The index
  /// lists it; a TIS file becomes a tileset.
  Game_fixture& resource(const std::string& archive, const std::string& file, const std::string& bytes);
  /// Writes a file under the game folder at once (folders made as
  /// needed), with the spelling given.
  Game_fixture& file(const std::string& rel, const std::string& bytes);

  /// Written as dialog.tlk (unless write_dialog is false) and dialogf.tlk
  /// (when set) by build().
  tlk_table dialog = {tlk_text("<dialog 0>")};
  std::optional<tlk_table> dialogf;
  bool write_dialog = true;

  /// Writes the archives, chitin.key and the string tables. Output of the
  /// writers is swallowed. Returns path().
  const std::string& build();
  /// The index build() wrote.
  const key_index& key() const { return key_; }
  /// The bytes given for an archived resource ("NAME.EXT", any case).
  const std::string& resource_bytes(const std::string& file) const;

  /// The standard small game (call build() after any additions):
  /// - "data\\plain.bif" (plain): FLYTHR01.MVE (so the style is BG2),
  ///   SWORD.ITM, SHARED.ITM (also in override, which wins), STATES.IDS,
  ///   TABLE.2DA, AREA01.TIS (a tileset of 2 tiles);
  /// - "data\\packed.bif" (compressed): SCRIPT.BCS, PACKED.DLG, FAR.ITM;
  /// - dialog.tlk of 10 entries "male 0".."male 9" (entry 9 with sound
  ///   SND9), dialogf.tlk of 7 entries "female 0".."female 6";
  /// - baldur.ini naming the CD folders ROOT/cd1, ROOT/cd2 (one line,
  ///   ";"-separated) and ROOT/hd0;
  /// - override/: SHARED.ITM, STATES.IDS (override copy), ENC.2DA
  ///   (encrypted form of standard_2da), lower.itm (lower-case name).
  Game_fixture& fill_standard();
  static const std::string standard_2da;

 private:
  struct Archive_plan {
    std::string name;
    bool compressed = false;
    size_t block_size = 64;
    std::vector<std::pair<std::string, std::string>> files;  // (NAME.EXT, bytes)
  };
  Archive_plan& plan(const std::string& name);

  Temp_dir dir_;
  std::string path_;
  std::vector<Archive_plan> archives_;
  std::map<std::string, std::string> bytes_;  // upper-cased NAME.EXT -> bytes
  key_index key_;
};

/// Loads a built fixture as the current game for the length of a scope:
/// the search list is the fixture's folder alone; the other settings made
/// before (extra folders, explicit tables, allowed_missing ...) apply.
/// Every setting of the game-loading and string-table units, the current
/// game before it and the file-name layer's cache are put back at the
/// end. What loading prints is swallowed.
class Game_in_use {
 public:
  explicit Game_in_use(const Game_fixture& f);
  ~Game_in_use();
  Game_in_use(const Game_in_use&) = delete;
  Game_in_use& operator=(const Game_in_use&) = delete;
  game& get() { return *load::state.current_game; }

 private:
  load::State saved_;
  tlk::State saved_tlk_;
};

/// Makes a folder the current folder for the length of a scope (the
/// file-name layer forgets its listings both ways).
class Current_dir {
 public:
  explicit Current_dir(const std::string& folder);
  ~Current_dir();
  Current_dir(const Current_dir&) = delete;
  Current_dir& operator=(const Current_dir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace kemlu::testing
