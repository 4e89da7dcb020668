// The example game: a tiny synthetic game folder, made entirely by the
// program's own writers, that the bundled example mod installs into; and
// the comparison that shows what an installation changed in a copy of it.
//
//   example_game write FOLDER
//   example_game compare PRISTINE WORK [--strict]
//
// write: FOLDER (created, or emptied first) receives chitin.key,
// dialog.tlk, data/items.bif (a plain archive), data/scripts.bif (a
// block-compressed one) and override/ with the script tables. Nothing in
// it comes from a real game: the items, the table, the dialogue and the
// script are written here, with just enough of each format for the
// example to patch.
//
// compare: lists every file of WORK that differs from PRISTINE, one line
// each ("added", "changed", "removed"; dialog.tlk as the strings it gained
// when its old entries are unchanged), leaving out the mod's own files
// (setup-example.tp2, example/), Kemlu.log and debug logs. With --strict
// any difference but strings appended to dialog.tlk exits with status 1.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/util.h"
#include "compile/bcs.h"
#include "compile/dlg.h"
#include "game/biff.h"
#include "game/cbif.h"
#include "game/key.h"
#include "game/load.h"
#include "game/tlk.h"
#include "tp/load_files.h"

namespace fs = std::filesystem;
using namespace kemlu;

namespace {

std::string le16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string le32(long long v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

void write(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw Failure("cannot write " + p.string());
}

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The strings of dialog.tlk, by number.
const char* const strings[] = {
    "<NO TEXT>",
    "Long Sword",
    "A plain long sword, as every smith makes them.",
    "Battle Axe",
    "A heavy axe with a single blade.",
    "Dagger",
    "A short blade for the belt.",
    "Magic Missile",
    "Halt! Who goes there?",
    "A friend.",
    "Move along, then.",
    "Guard",
};

// An item (ITM V1): the header only (no abilities, no effects), with its
// names, price, weight and enchantment where the engine keeps them.
std::string item(int name, int description, int price, int weight, int enchantment) {
  std::string b = "ITM V1  ";
  b += le32(name) + le32(name);  // unidentified and identified name
  b += std::string(8, '\0');     // replacement item
  b += le32(0);                  // flags
  b += le16(20);                 // item type
  b += le32(0);                  // usability
  b += std::string(2, '\0');     // animation
  b += std::string(0x34 - b.size(), '\0');
  b += le32(price);   // 0x34
  b += le16(1);       // 0x38 stack amount
  b += std::string(8, '\0');  // 0x3a inventory icon
  b += le16(0);       // 0x42 lore
  b += std::string(8, '\0');  // 0x44 ground icon
  b += le32(weight);  // 0x4c
  b += le32(description) + le32(description);  // 0x50, 0x54
  b += std::string(8, '\0');  // 0x58 description icon
  b += le32(enchantment);     // 0x60
  b += le32(0x72) + le16(0);  // 0x64 abilities offset and count
  b += le32(0x72) + le16(0) + le16(0);  // 0x6a effects offset, index, count
  return b;
}

// A spell (SPL V1): the header only.
std::string spell(int name, int level) {
  std::string b = "SPL V1  " + le32(name) + le32(name);
  b += std::string(0x1c - b.size(), '\0');
  b += le16(1);  // 0x1c spell type: wizard
  b += std::string(0x34 - b.size(), '\0');
  b += le32(level);  // 0x34
  b += std::string(0x64 - b.size(), '\0');
  b += le32(0x72) + le16(0) + le32(0x72) + le16(0) + le16(0);
  return b;
}

// A block-compressed archive ("BIFCV1.0") holding the plain one.
std::string bifc(const std::string& biff, size_t block) {
  std::string out = "BIFCV1.0" + le32(static_cast<long long>(biff.size()));
  for (size_t at = 0; at < biff.size(); at += block) {
    const std::string part = biff.substr(at, block);
    const std::string z = cbif::compress(6, part, 0, static_cast<long long>(part.size()));
    out += le32(static_cast<long long>(part.size())) + le32(static_cast<long long>(z.size())) + z;
  }
  return out;
}

// Puts files (NAME.EXT, bytes) into the archive path of the game (as
// chitin.key lists it: "data\\items.bif") and adds it to the index.
key_index add_archive(const key_index& k, const fs::path& game, const std::string& listed,
                      const std::vector<std::pair<std::string, std::string>>& files, bool compressed) {
  const fs::path stage = game / ".stage";
  fs::create_directories(stage);
  std::vector<std::string> inputs;
  for (const auto& [name, bytes] : files) {
    write(stage / name, bytes);
    inputs.push_back((stage / name).string());
  }
  std::string on_disk = listed;
  for (char& c : on_disk)
    if (c == '\\') c = '/';
  const fs::path path = game / on_disk;
  fs::create_directories(path.parent_path());
  key_index out = biff::save_biff(k, path.string(), inputs);
  out.biffs.back().name = listed;
  if (compressed) {
    const std::string packed = bifc(read(path), 4096);
    write(path, packed);
    out.biffs.back().length = static_cast<long long>(packed.size());
  }
  fs::remove_all(stage);
  return out;
}

const char* const ids_tables[][2] = {
    {"TRIGGER.IDS",
     "IDS V1.0\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4018 NumTimesTalkedTo(I:Num*)\n"
     "0x401D See(O:Object*)\n0x4023 True()\n"},
    {"ACTION.IDS",
     "IDS V1.0\n1 SmallWait(I:Time*)\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n55 DestroySelf()\n"
     "202 DisplayStringHead(O:Object*,I:StrRef*)\n"},
    {"OBJECT.IDS", "IDS V1.0\n0 Nothing\n1 Myself\n21 Player1\n"},
    {"EA.IDS", "IDS V1.0\n0 ANYONE\n2 PC\n255 ENEMY\n"},
    {"GENERAL.IDS", "IDS V1.0\n0 NONE\n1 HUMANOID\n"},
    {"RACE.IDS", "IDS V1.0\n0 NONE\n1 HUMAN\n"},
    {"CLASS.IDS", "IDS V1.0\n0 NONE\n2 FIGHTER\n"},
    {"SPECIFIC.IDS", "IDS V1.0\n0 NONE\n"},
    {"GENDER.IDS", "IDS V1.0\n0 NONE\n1 MALE\n"},
    {"ALIGN.IDS", "IDS V1.0\n0 NONE\n"},
};

const char* const guard_baf =
    "IF\n  See(Player1)\n  Global(\"ExampleMet\",\"GLOBAL\",0)\nTHEN\n"
    "  RESPONSE #100\n    SetGlobal(\"ExampleMet\",\"GLOBAL\",1)\n    DisplayStringHead(Myself,8)\nEND\n";

const char* const xplevel_2da =
    "2DA V1.0\n0\n          LEVEL1  LEVEL2  LEVEL3\nFIGHTER   0       2000    4000\nMAGE      0       2500    5000\n";

// Writes the example game into the folder.
void write_game(const fs::path& game) {
  fs::remove_all(game);
  fs::create_directories(game / "override");
  for (const auto& [name, text] : ids_tables) write(game / "override" / name, text);

  tlk_table dialog;
  for (const char* s : strings) dialog.push_back(tlk_entry{3, "", 0, 0, s});
  tlk::save_tlk_file((game / "dialog.tlk").string(), dialog);

  key_index k = key::null_key();
  k = add_archive(k, game, "data\\items.bif",
                  {{"SW1H01.ITM", item(1, 2, 15, 4, 0)},
                   {"AX1H01.ITM", item(3, 4, 10, 7, 0)},
                   {"DAGG01.ITM", item(5, 6, 4, 1, 0)},
                   {"SPWI112.SPL", spell(7, 1)},
                   {"XPLEVEL.2DA", xplevel_2da},
                   {"FLYTHR01.MVE", "MOVE"},
                   {"AR0083.ARE", "AREAV1.0" + std::string(0x11c - 8, '\0')}},
                  false);
  key::save_key_file(k, (game / "chitin.key").string());

  // The script and the dialogue are compiled against the game as far as
  // it stands (its script tables are in override/).
  load::add_game_path(game.string());
  load::state.current_game = load::load_game();
  inlined_files.add("guard.baf", guard_baf);
  std::string bcs_bytes;
  bcs::save_bcs(*load::state.current_game, script_output::to_buffer(bcs_bytes),
                load_files::handle_baf_filename("guard.baf"), "GUARD.BCS");

  dlg::dlg guard;
  guard.name = "GUARD";
  dlg::state greet;
  greet.say = tlk_string::string_ref(8);
  dlg::trans answer;
  answer.reply = tlk_string::string_ref(9);
  answer.next = dlg::next::absolute("GUARD", 1);
  greet.trans.push_back(answer);
  dlg::state dismiss;
  dismiss.say = tlk_string::string_ref(10);
  dlg::trans leave;
  leave.next = dlg::next::exit();
  dismiss.trans.push_back(leave);
  guard.states = {greet, dismiss};
  std::string dlg_bytes;
  dlg::save_dlg(guard, dlg_bytes);

  for (auto& [name, archive] : load::state.current_game->loaded_biffs) archive.close();
  k = add_archive(k, game, "data\\scripts.bif", {{"GUARD.BCS", bcs_bytes}, {"GUARD.DLG", dlg_bytes}}, true);
  key::save_key_file(k, (game / "chitin.key").string());
}

// The files of a tree that belong to the game: relative paths, sorted.
std::vector<std::string> game_files(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).generic_string();
    const std::string lower = [&] {
      std::string l = rel;
      for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return l;
    }();
    if (lower == "setup-example.tp2" || lower.starts_with("example/") || lower == "kemlu.log" ||
        lower.ends_with(".debug"))
      continue;
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What became of dialog.tlk: "" when it is the same, the strings it gained
// when it only grew, else why it differs.
std::string compare_tlk(const fs::path& a, const fs::path& b, bool& only_grew) {
  const tlk_table old_entries = tlk::load_tlk(a.string());
  const tlk_table new_entries = tlk::load_tlk(b.string());
  only_grew = new_entries.size() >= old_entries.size() &&
              std::equal(old_entries.begin(), old_entries.end(), new_entries.begin());
  if (!only_grew) return "changed (entries that were there differ)";
  if (new_entries.size() == old_entries.size()) return "";
  return "gained " + std::to_string(new_entries.size() - old_entries.size()) + " new strings (its " +
         std::to_string(old_entries.size()) + " old entries unchanged)";
}

// Prints the differences; returns whether any is more than new strings.
bool compare_games(const fs::path& pristine, const fs::path& work) {
  const std::vector<std::string> a = game_files(pristine), b = game_files(work);
  bool differs = false;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    if (j == b.size() || (i < a.size() && a[i] < b[j])) {
      std::printf("removed  %s\n", a[i++].c_str());
      differs = true;
    } else if (i == a.size() || b[j] < a[i]) {
      std::printf("added    %s\n", b[j++].c_str());
      differs = true;
    } else {
      const std::string& rel = a[i];
      if (read(pristine / rel) != read(work / rel)) {
        bool only_grew = false;
        if (rel == "dialog.tlk") {
          const std::string what = compare_tlk(pristine / rel, work / rel, only_grew);
          if (!what.empty()) std::printf("changed  %s: %s\n", rel.c_str(), what.c_str());
        } else {
          std::printf("changed  %s\n", rel.c_str());
        }
        differs = differs || !only_grew;
      }
      ++i, ++j;
    }
  }
  return differs;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    util_state.silent_flag = true;
    if (args.size() == 2 && args[0] == "write") {
      write_game(fs::absolute(args[1]));
      return 0;
    }
    if ((args.size() == 3 || (args.size() == 4 && args[3] == "--strict")) && args[0] == "compare") {
      const bool differs = compare_games(args[1], args[2]);
      return args.size() == 4 && differs ? 1 : 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example_game: %s\n", exn_text(e).c_str());
    return 1;
  }
  std::fprintf(stderr, "usage: example_game write FOLDER | example_game compare PRISTINE WORK [--strict]\n");
  return 2;
}
