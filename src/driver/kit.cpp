// Kit extraction (see kit.h).
//
// The text of one kit, a line each: ADD_KIT ~NAME~, the CLASWEAP row, the
// WEAPPROF column, the rows of ABCLASRQ, ABCLSMOD, ABDCDSRQ, ABDCSCRQ,
// ALIGNMNT and DUALCLAS, the CLAB file written into the output folder,
// the kit tables that list the kit's number, the unusability value and
// class, the LUABBR abbreviation, the 25STWEAP column, then SAY for the
// lower name, the mixed name and the help text, and a separator comment.
#include "driver/kit.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <unordered_set>

#include "base/parsing.h"
#include "base/regexp.h"
#include "base/util.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "game/tlk.h"

namespace kemlu::kit {

namespace {

using Lines = std::vector<std::string>;

const char* const purpose = "extract kit";

// A name from a game table that becomes a file in the output folder:
// never one that reaches out of it.
const std::string& file_name_of(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos ||
      name.find("..") != std::string::npos)
    throw Failure("[" + name + "] is no file name for the output folder");
  return name;
}

Lines load_table(game& g, const std::string& name) {
  return regexp::split_lines(load::load_resource(purpose, g, true, name, "2DA").bytes);
}

int number_of(const std::string& word) {
  const std::optional<std::int32_t> n = parsing::read_int32(word);
  if (!n) throw Failure("[" + word + "] is not a number");
  return *n;
}

void write_bytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = open_for_writing_internal(false, path, true);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) throw Sys_error(path + ": write error");
}

// The start tables, read once.
struct Tables {
  Lines kitlist, clasweap, abclasrq, abclsmod, abdcdsrq, abdcscrq, alignmnt, dualclas, kittable, weapprof,
      st_weap, luabbr;
  /// The kit tables KITTABLE names, each once, newest first.
  std::vector<std::pair<std::string, Lines>> kit_tables;

  explicit Tables(game& g) {
    const std::pair<Lines*, const char*> in_order[] = {
        {&kitlist, "KITLIST"},   {&clasweap, "CLASWEAP"}, {&abclasrq, "ABCLASRQ"}, {&abclsmod, "ABCLSMOD"},
        {&abdcdsrq, "ABDCDSRQ"}, {&abdcscrq, "ABDCSCRQ"}, {&alignmnt, "ALIGNMNT"}, {&dualclas, "DUALCLAS"},
        {&kittable, "KITTABLE"}, {&weapprof, "WEAPPROF"}, {&st_weap, "25STWEAP"},  {&luabbr, "LUABBR"}};
    for (const auto& [lines, name] : in_order) *lines = load_table(g, name);
    find_kit_tables(g);
  }

  // Every word of a KITTABLE line of eight words or more that names a
  // table. A table named twice is listed once, or ADD_KIT would add the
  // kit to it twice.
  void find_kit_tables(game& g) {
    std::unordered_set<std::string> tried;
    for (const std::string& line : kittable) {
      const Lines ws = regexp::split_words(line);
      if (ws.size() < 8) continue;
      for (const std::string& w : ws) {
        if (!tried.insert(uppercase(w)).second) continue;
        try {
          load::state.quiet_lookup = true;
          Lines lines = load_table(g, w);
          kit_tables.insert(kit_tables.begin(), {w, std::move(lines)});
        } catch (const Error&) {
        }
      }
    }
  }

  /// The kit tables with a line whose second word is the kit's number.
  std::vector<std::string> mentions(int k) const {
    std::vector<std::string> names;
    for (const auto& [name, lines] : kit_tables)
      for (const std::string& line : lines) {
        const Lines ws = regexp::split_words(line);
        if (ws.size() >= 2 && parsing::read_int32(ws[1]) == k) {
          names.push_back(name);
          break;
        }
      }
    return names;
  }
};

// What extraction keeps across kits: the spells to copy afterwards.
struct Spells {
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  void add(const Lines& clab) {
    for (std::string& s : granted_spells(clab))
      if (seen.insert(uppercase(s)).second) names.push_back(std::move(s));
  }
};

std::string column_text(const Lines& words) {
  std::string s = "~";
  for (const std::string& w : words) s += " " + w + " ";
  return s + "~\n";
}

// The ADD_KIT text of one kit line (of nine words or more).
std::string kit_text(game& g, const Tables& t, const Lines& w, const std::string& dir, Spells& spells) {
  const std::string& name = w[1];
  log_and_print("Kit.extract: Processing %s\n", name);
  std::string text = "ADD_KIT ~" + name + "~\n";
  text += "~" + get_line(t.clasweap, name) + "~\n";
  text += "~" + name;
  for (const std::string& cell : get_col(t.weapprof, name)) text += " " + cell + " ";
  text += "~\n";
  for (const Lines* table : {&t.abclasrq, &t.abclsmod, &t.abdcdsrq, &t.abdcscrq, &t.alignmnt, &t.dualclas})
    text += "~" + get_line(*table, name) + "~\n";

  // The ability table, or the plain fighter's when the kit's is missing.
  const std::string& clab = file_name_of(w[5]);
  std::string bytes;
  try {
    bytes = load::load_resource(purpose, g, true, clab, "2DA").bytes;
  } catch (const Error&) {
    bytes = load::load_resource(purpose, g, true, "clabfi01", "2DA").bytes;
  }
  const std::string path = dir + "/" + clab + ".2DA";
  text += "~" + path + "~\n";
  write_bytes(path, bytes);
  spells.add(regexp::split_lines(bytes));

  text += "~";
  for (const std::string& table : t.mentions(number_of(w[0]))) text += " " + table + " ";
  text += "~\n";
  text += "~" + w[7] + " " + w[8] + "~\n";
  const Lines abbreviation = regexp::split_words(get_line(t.luabbr, name));
  text += "~" + (abbreviation.size() < 2 ? std::string("Fi0") : abbreviation[1]) + "~\n";
  text += column_text(get_col(t.st_weap, name));
  for (int i : {2, 3, 4}) {
    const int n = number_of(w[static_cast<size_t>(i)]);
    const std::string male = tlk::pretty_print_q(g.dialog, n, true, false);
    const std::string female = tlk::pretty_print_opt(g.female(), n);
    text += female.empty() || female == male ? "SAY " + male + "\n" : "SAY " + male + " " + female + "\n";
  }
  text += "\n\n/" + std::string(74, '*') + "/\n\n";
  return text;
}

void copy_spells(game& g, const Spells& spells, const std::string& dir) {
  for (const std::string& s : spells.names) {
    try {
      file_name_of(s);
    } catch (const Error& e) {
      log_and_print("WARNING: Kit.extract: spell not copied: %s\n", e.message());
      KEMLU_SET_ERRORS();
      continue;
    }
    try {
      load::state.quiet_lookup = true;
      write_bytes(dir + "/" + s + ".SPL", load::load_resource(purpose, g, true, s, "SPL").bytes);
    } catch (const Error&) {
      // A spell the game lacks is no part of the kit.
    }
  }
}

}  // namespace

std::string get_line(const std::vector<std::string>& lines, const std::string& kit) {
  // From the line's first character: the column names' line starts with
  // blanks.
  for (const std::string& line : lines) {
    if (line.compare(0, kit.size(), kit) != 0) continue;
    if (line.size() == kit.size() || line[kit.size()] == ' ' || line[kit.size()] == '\t') return line;
  }
  log_and_print("Kit.extract: cannot find line starting with ~%s~\n", kit);
  return std::string(missing_line);
}

std::vector<std::string> get_col(const std::vector<std::string>& lines, const std::string& kit) {
  std::vector<std::string> column;
  std::optional<size_t> at;
  for (const std::string& line : lines) {
    const Lines ws = regexp::split_words(line);
    if (at) {
      if (*at >= ws.size()) throw Failure("no column " + std::to_string(*at) + " for " + kit + " in [" + line + "]");
      column.push_back(ws[*at]);
      continue;
    }
    for (size_t i = 0; i < ws.size(); ++i)
      if (ws[i] == kit) at = i + 1;
  }
  return column;
}

std::vector<std::string> granted_spells(const std::vector<std::string>& lines) {
  std::vector<std::string> spells;
  std::unordered_set<std::string> seen;
  for (const std::string& line : lines)
    for (const std::string& w : regexp::split_words(line))
      if (w.size() >= 5 && w[2] == '_' && seen.insert(w.substr(3)).second) spells.push_back(w.substr(3));
  return spells;
}

void extract(game& g, const automate::Writer& out, const std::string& dir, int n) {
  const Tables tables(g);
  Spells spells;
  for (const std::string& line : tables.kitlist) {
    const Lines w = regexp::split_words(line);
    if (w.size() < 9) continue;
    try {
      if (number_of(w[0]) <= n) continue;
      out(kit_text(g, tables, w, dir, spells));
    } catch (const std::exception& e) {
      log_and_print("\nKit.extract: ~%s~\n\t%s\n\n", line, exn_text(e));
      util_state.return_value = 1;
    }
  }
  copy_spells(g, spells, dir);
  automate::automate(g, {dir}, 0, out);
}

void run_mode(game& g) {
  if (options::run.extract_kits <= 0) return;
  extract(g, [](std::string_view text) { outdest::output_theout(text); }, outdest::theout.dir,
          options::run.extract_kits);
}

}  // namespace kemlu::kit
