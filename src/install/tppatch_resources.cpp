// Other game-resource patches: compiled scripts (block replacement and
// text patches), the conversions between script and dialogue sources and
// their compiled forms, an item's description, area map notes, the size of
// MOS images, the members of a saved-game archive, and a non-party
// character added to the saved games and the starting game state. Every
// offset and count read from an area, an image, an archive or a game state
// is checked against the file first: a damaged file fails with a message
// naming it (tpfields.h) and nothing is written.
//
// | kind | written | effect |
// |---|---|---|
// | REPLACE_BCS_BLOCK | REPLACE_BCS_BLOCK (R_B_B) old new | every occurrence of the old block (a BCS file, or BAF compiled) replaced by the new one |
// | REPLACE_BCS_BLOCK_REGEXP | REPLACE_BCS_BLOCK_REGEXP (R_B_B_RE) pattern-file replacement-file | every match of the pattern replaced |
// | APPLY_BCS_PATCH | APPLY_BCS_PATCH (A_B_P) patch / APPLY_BCS_PATCH_OR_COPY patch fallback | a unified difference applied (the fallback file's text when it does not apply) |
// | COMPILE_BAF_TO_BCS | COMPILE_BAF_TO_BCS | the buffer compiled from BAF |
// | DECOMPILE_BCS_TO_BAF | DECOMPILE_BCS_TO_BAF | the buffer printed as BAF |
// | COMPILE_D_TO_DLG | COMPILE_D_TO_DLG | the buffer compiled from D (one dialogue) |
// | DECOMPILE_DLG_TO_D | DECOMPILE_DLG_TO_D | the buffer printed as D |
// | DESCRIBE_ITEM | DESCRIBE_ITEM variable | unchanged; variable := the item's description |
// | ADD_MAP_NOTE | ADD_MAP_NOTE x y colour text | a map note added to an area (AREAV1.0, AREAV9.1) |
// | EXTEND_MOS | EXTEND_MOS mode pixels | an image enlarged (TOP, BOTTOM, VCENT, V<k>, LEFT, RIGHT, HCENT, H<k>) |
// | EDIT_SAV_FILE | EDIT_SAV_FILE level BEGIN patches END | every member of a saved-game archive patched (SAV_FILE names it) |
// | PATCH_GAM | PATCH_GAM (ADD_GAM_NPC, ADD_GAME_NPC) creature area x y | unchanged; every saved game and the starting game state gain a non-party character |
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diff.h"
#include "base/error.h"
#include "base/latin1.h"
#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/baf_print.h"
#include "compile/bcs.h"
#include "compile/dc.h"
#include "game/cbif.h"
#include "game/eff_table.h"
#include "game/mos.h"
#include "game/sav.h"
#include "install/tpfields.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"
#include "platform/case_ins.h"
#include "tp/load_files.h"
#include "tp/tp_print.h"

namespace kemlu::tppatch {

namespace {

using P = Tp_Patch;

// What a reader of a format gives; a damaged file (a table past the end,
// a stream that does not inflate) fails naming the file.
template <class Read>
auto read_or_damaged(std::string_view kind, const Context& c, std::string_view format, Read&& read) {
  try {
    return read();
  } catch (const Invalid_argument& e) {
    tpfields::damaged(kind, c.file, format, e.message());
  } catch (const cbif::Error& e) {
    tpfields::damaged(kind, c.file, format, e.text());
  }
}

// --- Compiled scripts ----------------------------------------------------------

// An operand file of REPLACE_BCS_BLOCK as compiled-script text: a BAF file
// compiled, anything else as it is.
std::string compiled_script_text(const Context& c, const std::string& file) {
  if (uppercase(split(file).second) != "BAF") return load_file(file);
  try {
    const script s = load_files::handle_baf_filename(file);
    std::string out;
    out.reserve(1024);
    bcs::save_bcs(c.g, script_output::to_buffer(out), s, file);
    return out;
  } catch (...) {
    log_and_print("ERROR: error compiling [%s]: %s\n", file, exn_text(std::current_exception()));
    throw;
  }
}

void no_block(const std::string& file) {
  KEMLU_SET_ERRORS();
  log_and_print("WARNING: cannot find block matching [%s]\n", file);
}

// The game on which the parsers resolve strings, for the length of a scope.
class Game_while_loading {
 public:
  explicit Game_while_loading(game& g) : saved_(dc::state.game_while_loading) { dc::state.game_while_loading = &g; }
  ~Game_while_loading() { dc::state.game_while_loading = saved_; }
  Game_while_loading(const Game_while_loading&) = delete;
  Game_while_loading& operator=(const Game_while_loading&) = delete;

 private:
  game* saved_;
};

// A conversion of the whole buffer. Its failure ends the patch, so that
// the file is never written under its new kind with its old contents; a
// line names the file (a diagnostic set to FAIL has reported itself).
template <class Convert>
void convert(const Context& c, std::string& buffer, std::string_view kind, Convert&& conversion) {
  try {
    buffer = conversion();
  } catch (const Modder_error&) {
    throw;
  } catch (...) {
    log_and_print("ERROR: %s: cannot convert [%s]: %s\n", kind, c.file, exn_text(std::current_exception()));
    throw;
  }
}

// --- Map notes ---------------------------------------------------------------------

constexpr long long note_size = 52;

struct Colour {
  std::string_view word;
  int code;
};
constexpr Colour colours[] = {{"GRAY", 0}, {"VIOLET", 1}, {"GREEN", 2},    {"ORANGE", 3},
                              {"RED", 4},  {"BLUE", 5},   {"DARKBLUE", 6}, {"LIGHTGRAY", 7}};

int colour_code(const std::string& word) {
  for (const Colour& c : colours)
    if (c.word == word) return c.code;
  KEMLU_SET_ERRORS();
  log_and_print("WARNING: ADD_MAP_NOTE: Unknown flag %s.  Defaulting to GRAY for flags.\n", word);
  return 0;
}

// --- MOS images ----------------------------------------------------------------------

// How EXTEND_MOS grows an image: along one axis, with the new band before
// the old picture, after it, around it, or between its columns (rows)
// before k and the rest.
struct Extension {
  bool vertical = false;
  enum Kind { Start, End, Centre, Split } kind = End;
  long long k = 0;
};

std::optional<long long> decimal(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  long long n = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return std::nullopt;
    n = n * 10 + (d - '0');
  }
  return n;
}

std::optional<Extension> extension_of(const std::string& mode) {
  using E = Extension;
  if (mode == "TOP") return E{true, E::Start, 0};
  if (mode == "BOTTOM") return E{true, E::End, 0};
  if (mode == "VCENT") return E{true, E::Centre, 0};
  if (mode == "LEFT") return E{false, E::Start, 0};
  if (mode == "RIGHT") return E{false, E::End, 0};
  if (mode == "HCENT") return E{false, E::Centre, 0};
  if (!mode.empty() && (mode[0] == 'H' || mode[0] == 'V'))
    if (const auto k = decimal(std::string_view(mode).substr(1))) return E{mode[0] == 'V', E::Split, *k};
  return std::nullopt;
}

// The new image: the old pixels shifted as the extension says. For a
// split the band between the halves repeats the picture that follows the
// split (at most its first hundred columns or rows), so that it continues
// the image instead of cutting it with a blank stripe; a split at or past
// the old edge leaves the band blank.
mos::mos extended(const mos::mos& old, const Extension& e, long long width, long long height) {
  const long long w = static_cast<long long>(old.size()), h = w ? static_cast<long long>(old[0].size()) : 0;
  const long long grow = e.vertical ? height - h : width - w;
  mos::mos image(static_cast<size_t>(width), std::vector<mos::mos_colour>(static_cast<size_t>(height)));
  long long shift = 0;
  if (e.kind == Extension::Start) shift = grow;
  if (e.kind == Extension::Centre) shift = grow / 2;
  auto moved = [&](long long n) { return e.kind == Extension::Split ? (n >= e.k ? n + grow : n) : n + shift; };
  for (long long x = 0; x < w; ++x)
    for (long long y = 0; y < h; ++y) {
      const long long nx = e.vertical ? x : moved(x), ny = e.vertical ? moved(y) : y;
      image[static_cast<size_t>(nx)][static_cast<size_t>(ny)] = old[static_cast<size_t>(x)][static_cast<size_t>(y)];
    }
  if (e.kind != Extension::Split) return image;
  const long long span = std::min<long long>(100, (e.vertical ? h : w) - e.k);
  if (span <= 0) return image;
  for (long long j = 0; j < grow; ++j) {
    const auto to = static_cast<size_t>(e.k + j), from = static_cast<size_t>(e.k + j % span);
    if (e.vertical) {
      for (size_t x = 0; x < static_cast<size_t>(w); ++x) image[x][to] = old[x][from];
    } else {
      for (size_t y = 0; y < static_cast<size_t>(h); ++y) image[to][y] = old[from][y];
    }
  }
  return image;
}

// --- Game states -------------------------------------------------------------------------
//
// The header of a game state (GAME V1.1 and V2.0) finds each section
// through an offset: the party members, the party inventory, the
// non-party characters, the global variables, the journal and the blocks
// of the later games. A character entry is 352 bytes; an embedded
// creature is found through the offset and length at +4 and +8 of its
// entry.

constexpr long long gam_header = 0xB4;
constexpr long long gam_party = 0x20, gam_party_count = 0x24, gam_npcs = 0x30, gam_npc_count = 0x34,
                    gam_globals = 0x38;
// Every section offset of the header: party, inventory, non-party
// characters, globals, familiar extra, journal, familiar, stored
// locations, pocket-plane locations.
constexpr long long gam_offsets[] = {0x20, 0x28, 0x30, 0x38, 0x48, 0x50, 0x68, 0x6C, 0x78};
constexpr long long npc_size = 352;

// Bytes put into a game state at an offset of the original file; joins
// marks the new entry of the non-party list, which that list's own offset
// keeps (every other offset at or after the place moves past it).
struct Insertion {
  long long at;
  std::string bytes;
  bool joins = false;
};

// The game state with the insertions made (sorted by place) and every
// offset of the header and of the characters' creatures moved by what
// went in before it.
std::string with_insertions(const tpfields::Fields& f, std::string gam, const std::vector<Insertion>& ins) {
  auto moved = [&](long long off, bool npc_list) {
    long long to = off;
    for (const Insertion& i : ins)
      if (i.at < off || (i.at == off && !(npc_list && i.joins))) to += static_cast<long long>(i.bytes.size());
    return to;
  };
  for (const long long list : {gam_party, gam_npcs}) {
    const long long at = f.u32(list, "header fields"), count = f.u32(list + 4, "header fields");
    f.table(at, count, npc_size, list == gam_party ? "party members" : "non-party characters");
    for (long long e = 0; e < count; ++e) {
      const long long field = at + npc_size * e + 4;
      write_int(gam, field, moved(uint32_of_str_off(gam, field), false));
    }
  }
  for (long long field : gam_offsets) write_int(gam, field, moved(uint32_of_str_off(gam, field), field == gam_npcs));
  std::string out;
  long long from = 0;
  for (const Insertion& i : ins) {
    out.append(gam, static_cast<size_t>(from), static_cast<size_t>(i.at - from));
    out += i.bytes;
    from = i.at;
  }
  out.append(gam, static_cast<size_t>(from), std::string::npos);
  return out;
}

struct Gam_header {
  long long npcs, count, globals;
};

Gam_header gam_header_of(const tpfields::Fields& f, const std::string& gam) {
  if (gam.compare(0, 8, "GAMEV1.1") != 0 && gam.compare(0, 8, "GAMEV2.0") != 0)
    throw Failure("not a valid GAME V1.1 file (wrong sig)");
  f.table(0, 1, gam_header, "header fields");
  const Gam_header h{f.u32(gam_npcs, "header fields"), f.u32(gam_npc_count, "header fields"),
                     f.u32(gam_globals, "header fields")};
  // Both places where PATCH_GAM inserts lie after the header.
  if (h.npcs < gam_header) f.damaged("non-party characters");
  f.table(h.npcs, h.count, npc_size, "non-party characters");
  if (h.globals < gam_header) f.damaged("global variables");
  f.table(h.globals, 0, 0, "global variables");
  return h;
}

std::string npc_entry(const std::string& area, std::int32_t x, std::int32_t y) {
  std::string e(static_cast<size_t>(npc_size), '\0');
  write_resref(e, 24, area);
  write_short(e, 32, x);
  write_short(e, 34, y);
  return e;
}

void write_game_state(const std::string& path, const std::string& bytes) {
  load_files::write_file(path, bytes, true);
  platform::make_owner_writable(path);
}

// A saved game: the entry at the end of the non-party list, the creature
// embedded before the global variables.
void patch_saved_game(const std::string& folder, const std::string& creature, const P::PATCH_GAM& p, std::int32_t x,
                      std::int32_t y) {
  log_and_print("Patching baldur.gam in directory %s\n", folder);
  const std::string path = folder + "/baldur.gam";
  const std::string gam = load_file(path);
  const tpfields::Fields f("PATCH_GAM", path, gam, "game state");
  const Gam_header h = gam_header_of(f, gam);
  Insertion entry{h.npcs + npc_size * h.count, npc_entry(p.area, x, y), true};
  const Insertion cre{h.globals, creature};
  write_short(entry.bytes, 2, 0xFFFF);
  write_int(entry.bytes, 4, h.globals + (entry.at <= cre.at ? npc_size : 0));
  write_int(entry.bytes, 8, static_cast<long long>(creature.size()));
  std::string out = with_insertions(f, gam, entry.at <= cre.at ? std::vector{entry, cre} : std::vector{cre, entry});
  write_int(out, gam_npc_count, h.count + 1);
  write_game_state(path, out);
}

// The starting game state: the entry at the head of the non-party list,
// naming the creature resource (nothing embedded).
void patch_starting_game(const Context& c, const P::PATCH_GAM& p, std::int32_t x, std::int32_t y) {
  log_and_print("Patching starting baldur.gam (for new games)...\n");
  const std::string gam = load::load_resource("PATCH_GAM", c.g, true, "BALDUR", "GAM").bytes;
  const std::string name = "BALDUR.GAM";
  const tpfields::Fields f("PATCH_GAM", name, gam, "game state");
  const Gam_header h = gam_header_of(f, gam);
  Insertion entry{h.npcs, npc_entry(p.area, x, y), true};
  write_resref(entry.bytes, 12, uppercase(p.creature));
  for (long long i = 140; i <= 147; ++i) write_byte(entry.bytes, i, 0xFF);
  for (long long i = 180; i <= 185; ++i) write_byte(entry.bytes, i, 0xFF);
  std::string out = with_insertions(f, gam, {entry});
  write_int(out, gam_npc_count, h.count + 1);
  write_game_state("override/baldur.gam", out);
}

}  // namespace

// --- Compiled scripts ----------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::REPLACE_BCS_BLOCK& p) {
  const std::string old_body = tp_print::body_of_script(compiled_script_text(c, p.old_file));
  const std::string new_body = tp_print::body_of_script(compiled_script_text(c, p.new_file));
  // An empty block would match between every two bytes: it is a block
  // that is not there.
  if (old_body.empty() || buffer.find(old_body) == std::string::npos) {
    no_block(p.old_file);
    return;
  }
  buffer = regexp::replace_all(regexp::compile_literal(old_body), new_body, buffer);
}

void patch(const Context&, std::string& buffer, const P::REPLACE_BCS_BLOCK_REGEXP& p) {
  const regexp::Regexp pattern = regexp::compile(load_file(p.pattern_file));
  const std::string replacement = load_file(p.new_file);
  if (!regexp::find_forward(pattern, std::string_view(buffer))) {
    no_block(p.pattern_file);
    return;
  }
  buffer = regexp::replace_all(pattern, replacement, buffer);
}

void patch(const Context&, std::string& buffer, const P::APPLY_BCS_PATCH& p) {
  const std::string patch_text = load_file(p.patch_file);
  if (patch_text.empty()) return;
  try {
    diff::patch_outcome r = diff::do_patch(buffer, patch_text, false);
    if (r.failed > 0) {
      log_or_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", p.patch_file, r.failed);
      if (!p.fallback) throw Failure("Cannot Apply Patch");
      buffer = load_file(*p.fallback);
      return;
    }
    if (r.applied > 0) log_or_print("WARNING: %d chunks in patch file %s already applied.\n", r.applied, p.patch_file);
    buffer = std::move(r.text);
  } catch (const Not_found&) {
    KEMLU_SET_ERRORS();
    log_and_print("Error: applying patch %s failed.\n", p.patch_file);
  }
}

// --- Conversions ----------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::COMPILE_BAF_TO_BCS&) {
  convert(c, buffer, "COMPILE_BAF_TO_BCS", [&] {
    const Game_while_loading scope(c.g);
    const script s = load_files::handle_script_buffer(c.file + ".BAF", buffer);
    std::string out;
    out.reserve(40960);
    bcs::save_bcs(c.g, script_output::to_buffer(out), s, c.file);
    return out;
  });
}

void patch(const Context& c, std::string& buffer, const P::DECOMPILE_BCS_TO_BAF&) {
  convert(c, buffer, "DECOMPILE_BCS_TO_BAF", [&] {
    const script s = load_files::handle_script_buffer(c.file + ".BCS", buffer);
    std::string out;
    out.reserve(40960);
    baf_print::print_script_text(c.g, script_output::to_buffer(out), printable_script::of_script(s), false);
    return out;
  });
}

void patch(const Context& c, std::string& buffer, const P::COMPILE_D_TO_DLG&) {
  convert(c, buffer, "COMPILE_D_TO_DLG", [&] { return load_files::handle_d_buffer(c.g, c.file, buffer); });
}

void patch(const Context& c, std::string& buffer, const P::DECOMPILE_DLG_TO_D&) {
  convert(c, buffer, "DECOMPILE_DLG_TO_D", [&] { return load_files::handle_dlg_buffer(c.g, c.file, buffer); });
}

// --- Items and areas --------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::DESCRIBE_ITEM& p) {
  std::string text = read_or_damaged("DESCRIBE_ITEM", c, "item", [&] { return eff_table::describe_itm(buffer); });
  var::set_string(p.variable, std::move(text));
}

void patch(const Context& c, std::string& buffer, const P::ADD_MAP_NOTE& p) {
  const Tp_Map_Note& n = p.note;
  const int colour = colour_code(uppercase(var::get_string(n.map_note_colour)));
  std::string note(static_cast<size_t>(note_size), '\0');
  write_short(note, 0, tppe::eval_pe(buffer, c.g, *n.map_note_x));
  write_short(note, 2, tppe::eval_pe(buffer, c.g, *n.map_note_y));
  write_int32(note, 4, dc::resolve_tlk_string(c.g, n.map_note_text).number);
  write_byte(note, 8, 1);
  write_byte(note, 10, colour);

  const std::string signature = buffer.substr(0, 8);
  long long offset_field;
  if (signature == "AREAV1.0") offset_field = 196;
  else if (signature == "AREAV9.1") offset_field = 212;
  else throw Failure("ADD_MAP_NOTE: Unknown area version " + signature);
  const tpfields::Fields f("ADD_MAP_NOTE", c.file, buffer, "area");
  const long long at = f.u32(offset_field, "header fields");
  const long long count = f.u32(offset_field + 4, "header fields");
  f.table(at, count, note_size, "map notes");
  // The notes stay one table at the end of the file: when other sections
  // follow the old ones, those are written again there, before the new one.
  const long long end = static_cast<long long>(buffer.size());
  std::string notes;
  if (count > 0 && at + note_size * count < end) notes = buffer.substr(static_cast<size_t>(at), note_size * count);
  if (count == 0 || !notes.empty()) write_int(buffer, offset_field, end);
  write_int(buffer, offset_field + 4, count + 1);
  buffer += notes;
  buffer += note;
}

void patch(const Context& c, std::string& buffer, const P::EXTEND_MOS& p) {
  const std::string mode = uppercase(var::get_string(p.mode));
  const mos::mos_size size = read_or_damaged("EXTEND_MOS", c, "image", [&] { return mos::size_of_str(buffer); });
  const long long w = size.width, h = size.height;
  const std::int32_t pixels = tppe::eval_pe(buffer, c.g, *p.pixels);
  const std::optional<Extension> e = extension_of(mode);
  if (!e) throw Failure("Unknown EXTEND_MOS mode: " + mode);
  if (pixels < (e->vertical ? h : w)) throw Failure("EXTEND_MOS can't shrink");
  const long long width = e->vertical ? w : pixels, height = e->vertical ? pixels : h;
  if (width == w && height == h) return;
  // Nothing larger than the format holds is ever allocated.
  if (width > 65535 || height > 65535)
    throw Failure(kemlu::sprintf("MOS image of %d x %d pixels is too large (at most 65535 x 65535)", width, height));
  const mos::mos old = read_or_damaged("EXTEND_MOS", c, "image", [&] { return mos::mos_of_str(buffer); });
  if (util_state.debug_internal_flag)
    log_and_print("Extend_mos %s %d to a %dx%d (%c %s)\n", mode, pixels, w, h, mode[0],
                  e->kind == Extension::Split ? "true" : "false");
  mos::mos image = extended(old, *e, width, height);
  buffer = mos::str_of_mos(image);
}

// --- Saved games ---------------------------------------------------------------------------------

void patch(const Context& c, std::string& buffer, const P::EDIT_SAV_FILE& p) {
  sav::archive a = read_or_damaged("EDIT_SAV_FILE", c, "saved-game archive", [&] { return sav::sav_of_str(buffer); });
  for (sav::member& m : a.members) {
    // The stored name ends with a NUL byte, which scripts do not write.
    var::set_string("SAV_FILE", m.name.substr(0, m.name.find('\0')));
    process_patches(c, m.data, p.patches);
  }
  const std::int32_t level = tppe::eval_pe(buffer, c.g, *p.level);
  buffer = sav::str_of_sav(level, a);
  if (util_state.debug_internal_flag) log_and_print("done PatchSavFile\n");
}

void patch(const Context& c, std::string& buffer, const P::PATCH_GAM& p) {
  const std::int32_t x = tppe::eval_pe(buffer, c.g, *p.x);
  const std::int32_t y = tppe::eval_pe(buffer, c.g, *p.y);
  for (const std::string dir : {"save", "mpsave"})
    for (const std::string& name : list_of_files_in_directory(dir)) {
      if (name == "." || name == "..") continue;
      const std::string folder = dir + "/" + name;
      if (is_directory(folder)) patch_saved_game(folder, buffer, p, x, y);
    }
  patch_starting_game(c, p, x, y);
}

}  // namespace kemlu::tppatch
