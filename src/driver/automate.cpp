// Script snippets for mod files (see automate.h).
//
// The fields, by upper-cased extension (offsets in bytes, each a 32-bit
// string reference):
//   STO  12 NAME2
//   ITM  8 NAME1, 12 NAME2, 80 UNIDENTIFIED_DESC, 84 DESC, then effects
//   SPL  8 NAME1, 12 NAME2, 80 UNIDENTIFIED_DESC, then effects
//   CRE  8 NAME1, 12 NAME2, then every 4 bytes from 164 to 560
//   EFF  28 when the effect's opcode is 139 (display string)
//   ARE  100 bytes into each 196-byte region entry
// Effects of items and spells: 4 bytes into each 48-byte record whose
// opcode is 139. Numeric labels are offsets written "0x%x".
#include "driver/automate.h"

#include <exception>
#include <utility>

#include "base/util.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "game/tlk.h"
#include "install/tppe.h"
#include "platform/case_ins.h"
#include "tp/tp.h"

namespace kemlu::automate {

State state;

namespace {

constexpr int display_string_opcode = 139;

std::string hex_label(long long offset) { return sprintf("0x%x", offset); }

// The effects of an item or spell that show a string.
void effect_fields(std::string_view bytes, const game& g, int min, const Writer& out) {
  for (const load::effect& e : load::eff_of_spl_itm(bytes))
    if (e.opcode == display_string_opcode) consider(bytes, e.offset + 4, hex_label(e.offset + 4), g, min, out);
}

// The region entries of an area, by the layout its signature names.
void area_fields(std::string_view bytes, const game& g, int min, const Writer& out) {
  if (bytes.size() < 8) out_of_bounds();
  const std::string_view sig = bytes.substr(0, 8);
  long long count_at = 0;
  if (sig == "AREAV1.0") count_at = 90;
  else if (sig == "AREAV9.1") count_at = 106;
  else {
    out(sprintf("  // %s files not supported\n", sig));
    return;
  }
  const int count = short_of_str_off(bytes, count_at);
  const long long start = uint32_of_str_off(bytes, count_at + 2);
  for (int i = 0; i < count; ++i) {
    const long long at = start + 196LL * i + 100;
    consider(bytes, at, hex_label(at), g, min, out);
  }
}

void fields_of(const std::string& ext, std::string_view bytes, const game& g, int min, const Writer& out) {
  auto field = [&](long long offset, std::string_view label) { consider(bytes, offset, label, g, min, out); };
  if (ext == "STO") {
    field(12, "NAME2");
  } else if (ext == "ITM" || ext == "SPL") {
    field(8, "NAME1");
    field(12, "NAME2");
    field(80, "UNIDENTIFIED_DESC");
    if (ext == "ITM") field(84, "DESC");
    effect_fields(bytes, g, min, out);
  } else if (ext == "CRE") {
    field(8, "NAME1");
    field(12, "NAME2");
    for (long long at = 164; at <= 560; at += 4) field(at, hex_label(at));
  } else if (ext == "EFF") {
    if (load::eff_of_eff(bytes).front().opcode == display_string_opcode) field(28, hex_label(28));
  } else {
    area_fields(bytes, g, min, out);
  }
}

bool automated(const std::string& ext) {
  for (const char* e : {"ARE", "CRE", "EFF", "ITM", "SPL", "STO"})
    if (ext == e) return true;
  return false;
}

std::string tilded(std::string_view s) { return "~" + std::string(s) + "~"; }

}  // namespace

int default_min(game& g) {
  if (!state.default_min) {
    static const std::pair<const char*, int> minimums[] = {
        {"TOB", 74107},   {"BG2", 62169}, {"TOTSC", 24124}, {"BG1", 22186},  {"TOTLM", 34502},
        {"HOW", 34502},   {"IWD1", 34502}, {"PST", 106497},  {"IWD2", 41422},
    };
    int min = 0;
    for (const auto& [name, value] : minimums) {
      const Ref<Patch_Exp> engine_is = Patch_Exp::make(Patch_Exp::GAME_IS{name, false});
      if (tppe::eval_pe("", g, *engine_is) != 0) {
        min = value;
        break;
      }
    }
    state.default_min = min;
  }
  return *state.default_min;
}

void consider(std::string_view bytes, long long offset, std::string_view label, const game& g, int min,
              const Writer& out) {
  const int r = int_of_str_off(bytes, offset);
  if (r > min && r > 0 && r < static_cast<long long>(g.dialog.size()))
    out(sprintf("  SAY %s %s %s\n", label, tlk::pretty_print_q(g.dialog, r, true, false),
                tlk::pretty_print_opt(g.female(), r)));
}

void process(const std::string& file, const game& g, int min, const Writer& out) {
  try {
    const std::string ext = uppercase(split(file).second);
    if (!automated(ext)) {
      log_and_print("Not automating [%s]\n", file);
      return;
    }
    fields_of(ext, load_file(file), g, min, out);
  } catch (const std::exception& e) {
    log_and_print("Error automating [%s] : %s \n", file, exn_text(e));
  }
}

void automate(const game& g, const std::vector<std::string>& folders, int min, const Writer& out) {
  for (const std::string& folder : folders) {
    if (platform::stat(folder).kind == platform::File_status::FILE) continue;
    for (const std::string& entry : platform::list_directory(folder)) {
      const std::string path = folder + "/" + entry;
      // Only files: a folder's status has a size too.
      const platform::File_status st = platform::stat(path);
      if (st.kind != platform::File_status::FILE || st.size <= 0) continue;
      out(sprintf("\nCOPY %-30s %-30s\n", tilded(path), tilded("override/" + entry)));
      process(path, g, min, out);
    }
  }
}

void automate_file(const game& g, const std::string& file, int min, const Writer& out) { process(file, g, min, out); }

void run_modes(game& g) {
  const options::Run_settings& run = options::run;
  if (run.automate.empty() && !run.automate_file) return;
  outdest::channel();
  const Writer out = [](std::string_view text) { outdest::output_theout(text); };
  const int min = run.automate_min ? *run.automate_min : default_min(g);
  if (!run.automate.empty()) automate(g, run.automate, min, out);
  if (run.automate_file) automate_file(g, *run.automate_file, min, out);
}

}  // namespace kemlu::automate
