// The synthetic game folder of the tests, written with the program's own
// writers.
#include "support/game_fixture.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "game/biff.h"
#include "game/key.h"
#include "platform/case_ins.h"
#include "support/archive_fixture.h"
#include "base/util.h"

namespace kemlu::testing {

namespace fs = std::filesystem;

tlk_entry tlk_text(std::string text, std::string sound, int flags, int volume, int pitch) {
  tlk_entry e;
  e.flags = flags;
  e.sound = std::move(sound);
  e.volume = volume;
  e.pitch = pitch;
  e.text = std::move(text);
  return e;
}

// The key repeats every 64 bytes of text and the two leading bytes do not count: text bytes 0 and
// 64 both use key[0]. An empty text gives the two leading bytes alone.
std::string encrypt_text(const std::string& text) {
  static const unsigned char key[64] = {
      0x88, 0xa8, 0x8f, 0xba, 0x8a, 0xd3, 0xb9, 0xf5, 0xed, 0xb1, 0xcf, 0xea, 0xaa, 0xe4, 0xb5, 0xfb,
      0xeb, 0x82, 0xf9, 0x90, 0xca, 0xc9, 0xb5, 0xe7, 0xdc, 0x8e, 0xb7, 0xac, 0xee, 0xf7, 0xe0, 0xca,
      0x8e, 0xea, 0xca, 0x80, 0xce, 0xc5, 0xad, 0xb7, 0xc4, 0xd0, 0x84, 0x93, 0xd5, 0xf0, 0xeb, 0xc8,
      0xb4, 0x9d, 0xcc, 0xaf, 0xa5, 0x95, 0xba, 0x99, 0x87, 0xd2, 0x9d, 0xe3, 0x91, 0xba, 0x90, 0xca};
  std::string out = "\xff\xff";
  for (size_t i = 0; i < text.size(); ++i)
    out += static_cast<char>(static_cast<unsigned char>(text[i]) ^ key[i % 64]);
  return out;
}

// The data after the header is tiles * 5120 bytes, so 2 tiles give 10240; the count is widened
// before the multiplication.
std::string tis_file(int tiles, unsigned seed) {
  return biff::tis_header(tiles, 5120) + sample_bytes(static_cast<size_t>(tiles) * 5120, seed);
}

const std::string Game_fixture::standard_2da = "2DA V1.0\n0\n        A     B\nROW1    1     2\nROW2    3     4\n";

// path_ is built from dir_, which works because the class declares dir_ first.
Game_fixture::Game_fixture() : path_(dir_.str() + "/game") { fs::create_directories(path_); }

// Finds the archive by its exact, case-sensitive name or appends a plain one. The reference holds
// only until the next append, which may move the vector's elements.
Game_fixture::Archive_plan& Game_fixture::plan(const std::string& name) {
  for (Archive_plan& a : archives_)
    if (a.name == name) return a;
  archives_.push_back({name, false, 64, {}});
  return archives_.back();
}

// Declaring a name again changes its settings and keeps the files already put in.
Game_fixture& Game_fixture::archive(const std::string& name, bool compressed, size_t block_size) {
  Archive_plan& a = plan(name);
  a.compressed = compressed;
  a.block_size = block_size;
  return *this;
}

Game_fixture& Game_fixture::resource(const std::string& archive, const std::string& file, const std::string& bytes) {
  plan(archive).files.emplace_back(file, bytes);
  // Keyed by file name alone, not by archive: when a name is given twice, resource_bytes returns
  // the later bytes.
  bytes_[uppercase(file)] = bytes;
  return *this;
}

Game_fixture& Game_fixture::file(const std::string& rel, const std::string& bytes) {
  fs::path p = fs::path(path_) / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture file " + p.string());
  // The write went past the file-name layer, so a listing cached there could miss the new file.
  platform::forget_listings();
  return *this;
}

const std::string& Game_fixture::resource_bytes(const std::string& file) const {
  auto it = bytes_.find(uppercase(file));
  if (it == bytes_.end()) throw std::runtime_error("no fixture resource " + file);
  return it->second;
}

const std::string& Game_fixture::build() {
  Output_capture quiet(true);
  // The writers run on an empty backup state; the caller's is put back once everything is written.
  const Backup_state saved_backup = std::exchange(backup_state, Backup_state{});
  platform::forget_listings();
  const std::string staging = dir_.str() + "/.staging";
  // The index is handed through the loop: save_biff takes it and returns the one the next archive
  // builds on.
  key_index k = key::null_key();
  for (const Archive_plan& a : archives_) {
    // The archive's own files, one staging folder each, named as the
    // index will list them.
    const fs::path stage = fs::path(staging) / std::to_string(&a - archives_.data());
    fs::create_directories(stage);
    std::vector<std::string> inputs;
    for (const auto& [name, bytes] : a.files) {
      const fs::path p = stage / name;
      std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      inputs.push_back(p.string());
    }
    platform::forget_listings();
    std::string on_disk = at(a.name);
    // Names in the index use backslashes while the disk path needs slashes: data\plain.bif is
    // written as data/plain.bif under the game folder.
    for (char& c : on_disk)
      if (c == '\\') c = '/';
    fs::create_directories(fs::path(on_disk).parent_path());
    platform::forget_listings();
    k = biff::save_biff(k, on_disk, inputs);
    // The index must carry the declared name, backslashes included, and not the path on disk; the
    // new archive is taken to be the last entry.
    k.biffs.back().name = a.name;
    // Compression rewrites the finished plain archive in place. The plain bytes are read and
    // packed before the stream truncates the file, and the length in the index becomes that of the
    // packed file.
    if (a.compressed) {
      const std::string packed = bifc_bytes(read_file(on_disk), a.block_size);
      std::ofstream(on_disk, std::ios::binary | std::ios::trunc)
          .write(packed.data(), static_cast<std::streamsize>(packed.size()));
      k.biffs.back().length = static_cast<long long>(packed.size());
    }
  }
  fs::remove_all(staging);
  platform::forget_listings();
  // Saved only after the loop, which still changes names and lengths in the index.
  key::save_key_file(k, at("chitin.key"));
  if (write_dialog) tlk::save_tlk_file(at("dialog.tlk"), dialog);
  if (dialogf) tlk::save_tlk_file(at("dialogf.tlk"), *dialogf);
  key_ = std::move(k);
  backup_state = saved_backup;
  platform::forget_listings();
  return path_;
}

Game_fixture& Game_fixture::fill_standard() {
  // The tag starts at offset 0x72, after the 8-byte signature and the zeros, so the bytes tell
  // which copy of an item was read.
  auto itm = [](const std::string& tag) { return "ITM V1  " + std::string(0x72 - 8, '\0') + tag; };
  resource("data\\plain.bif", "FLYTHR01.MVE", "MVE " + sample_bytes(40, 7));
  resource("data\\plain.bif", "SWORD.ITM", itm("sword in archive"));
  resource("data\\plain.bif", "SHARED.ITM", itm("shared in archive"));
  resource("data\\plain.bif", "STATES.IDS", "IDS V1.0\n0 ARCHIVE\n");
  resource("data\\plain.bif", "TABLE.2DA", standard_2da);
  resource("data\\plain.bif", "AREA01.TIS", tis_file(2, 3));
  archive("data\\packed.bif", true, 64);
  resource("data\\packed.bif", "SCRIPT.BCS", "SC\nCR\nCO\nCO\nRS\nRS\nCR\nSC\n" + sample_bytes(300, 5));
  resource("data\\packed.bif", "PACKED.DLG", "DLG V1.0" + sample_bytes(200, 9));
  resource("data\\packed.bif", "FAR.ITM", itm("far in compressed archive"));

  // Drops the default entry, so that string 0 is "male 0".
  dialog.clear();
  for (int i = 0; i < 10; ++i) dialog.push_back(tlk_text("male " + std::to_string(i), i == 9 ? "SND9" : ""));
  // Three entries shorter than dialog: strings 7 to 9 have no female text.
  dialogf = tlk_table{};
  for (int i = 0; i < 7; ++i) dialogf->push_back(tlk_text("female " + std::to_string(i)));

  // These folders lie beside the game folder, so the INI file names them by their full paths.
  const std::string cd1 = root() + "/cd1", cd2 = root() + "/cd2", hd0 = root() + "/hd0";
  file("baldur.ini", "[Alias]\r\nHD0:=" + hd0 + "\r\nCD1:=" + cd1 + ";" + cd2 + "\r\n[Program Options]\r\nx=1\r\n");
  fs::create_directories(cd1);
  fs::create_directories(cd2);
  fs::create_directories(hd0);

  file("override/SHARED.ITM", itm("shared in override"));
  file("override/STATES.IDS", "IDS V1.0\n0 OVERRIDE\n");
  file("override/ENC.2DA", encrypt_text(standard_2da));
  file("override/lower.itm", itm("lower-case file"));
  return *this;
}

Game_in_use::Game_in_use(const Game_fixture& f) : saved_(std::move(load::state)), saved_tlk_(tlk::state) {
  // The test's settings stay; only the search list and the game are ours.
  load::state = load::State{};
  // Taken from saved_, because the move in the initializer list left load::state without its
  // settings.
  load::state.extra_override_paths = saved_.extra_override_paths;
  load::state.extra_ids_paths = saved_.extra_ids_paths;
  load::state.allowed_missing = saved_.allowed_missing;
  load::state.dialog_tlk_path = saved_.dialog_tlk_path;
  load::state.dialogf_tlk_path = saved_.dialogf_tlk_path;
  load::state.quiet_lookup = saved_.quiet_lookup;
  load::state.cbf_cache_files = saved_.cbf_cache_files;
  load::state.biff_name_offset = saved_.biff_name_offset;
  platform::forget_listings();
  load::state.game_paths = {f.path()};
  Output_capture quiet(true);
  // Needs a fixture already built, and the search list set above.
  load::state.current_game = load::load_game();
}

Game_in_use::~Game_in_use() {
  // The fixture's game stops being the current one here, so a reference from get() must not be
  // used after the scope.
  load::state = std::move(saved_);
  tlk::state = saved_tlk_;
  platform::forget_listings();
}

Current_dir::Current_dir(const std::string& folder) : old_(fs::current_path()) {
  fs::current_path(folder);
  platform::forget_listings();
}

Current_dir::~Current_dir() {
  // The error_code form keeps the destructor from throwing when the old folder is gone.
  std::error_code ec;
  fs::current_path(old_, ec);
  platform::forget_listings();
}

}  // namespace kemlu::testing
