// The mod and resource reports (see mod_reports.h).
#include "driver/mod_reports.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "driver/outdest.h"
#include "game/eff_table.h"
#include "install/log_comments.h"
#include "platform/case_ins.h"
#include "tp/settings.h"
#include "tp/tp_entry.h"
#include "install/tpstate.h"
#include "base/util.h"

namespace kemlu::mod_reports {

namespace {

// The path and copy of a MAPPINGS line that is not empty; the copy is
// empty for a file that did not exist. Such a line is the path alone, in
// the quotes the writer gives a path when it needs them, so with a copy
// added it reads as the line of the same path with a copy.
Mapping mapping_of(std::string_view line) {
  if (auto m = read_mappings_line(line)) return *m;
  if (auto m = read_mappings_line(std::string(line) + " ?")) return {m->path, ""};
  return {std::string(line), ""};
}

std::string_view trimmed(std::string_view s) {
  const size_t start = s.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  return s.substr(start, s.find_last_not_of(" \t\r") - start + 1);
}

// The length test comes first because size() is unsigned: with a shorter s the subtraction would
// wrap and substr would throw.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The path a change record is kept under: upper-cased, "/" separating.
std::string record_key(std::string_view path) {
  // Folding case and separator lets change_log compare records as plain strings:
  // override\sw1h01.itm and Override/SW1H01.ITM both become OVERRIDE/SW1H01.ITM.
  std::string key = uppercase(path);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

// One MAPPINGS line that names a requested resource.
struct Change {
  // Points into settings.the_log, so the log must not be reloaded or resized while changes are
  // held; change_log loads it before collecting them.
  const log_entry* entry;
  tpstate::Comment_parts parts;
  std::string copy;  ///< the earlier version's backup copy, "" for a new file
};

}  // namespace

void list_languages(const std::string& tp2) {
  Ref<Tp_File> tp = tp_entry::handle_tp2_filename(tp2);
  for (size_t i = 0; i < tp->tp_languages.size(); ++i)
    outdest::output_theout(sprintf("%d:%s\n", static_cast<int>(i), tp->tp_languages[i].lang_name));
}

void list_components(const std::string& tp2, int language) {
  Ref<Tp_File> tp = tp_entry::handle_tp2_filename(tp2);
  // Every number from 0 to the last that some component has, in order:
  // the numbers themselves, so a far DESIGNATED jump costs nothing.
  std::vector<int> numbers = tpstate::component_numbers(*tp);
  // Negative numbers go first; then sorting puts equal numbers side by side, which std::unique
  // needs: 3, -1, 0, 3 ends as 0, 3.
  numbers.erase(std::remove_if(numbers.begin(), numbers.end(), [](int n) { return n < 0; }), numbers.end());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::vector<log_entry> entries;
  for (int n : numbers) entries.push_back(log_entry{tp2, language, n, std::nullopt, log_status::Installed});
  outdest::output_theout(tpstate::sprintf_log(entries, log_comments::log_comment_renderer(), false, false));
}

void save_components_name() {
  // Puts quick_log back on every way out, also when reading or writing the log throws; the old
  // value is taken before the assignment below clears it.
  struct Quick_log_kept {
    bool quick = settings.quick_log;
    ~Quick_log_kept() { settings.quick_log = quick; }
  } kept;
  settings.quick_log = false;
  tp_entry::load_log();
  tpstate::save_log(log_comments::log_comment_renderer());
}

void change_log(const std::vector<std::string>& resources) {
  if (resources.empty()) return;
  std::vector<std::string> names;
  for (const std::string& r : resources) names.push_back(uppercase(r));
  const std::unordered_set<std::string> wanted(names.begin(), names.end());

  tp_entry::load_log();
  // Parsed TP2 files by their logged name, shared by the loop below and the comment renderer, so a
  // mod with many components is parsed once. Declared before the renderer, which reaches it by
  // reference through read_tp2.
  std::unordered_map<std::string, Ref<Tp_File>> tp2s{100};
  auto read_tp2 = [&](const std::string& name) {
    auto it = tp2s.find(name);
    if (it == tp2s.end()) it = tp2s.emplace(name, tp_entry::handle_tp2_filename(name)).first;
    return it->second;
  };
  const tpstate::Comment_renderer comment = log_comments::log_comment_renderer(read_tp2);

  std::unordered_map<std::string, std::vector<Change>> changes{1000};
  for (const log_entry& e : settings.the_log) {
    const Ref<Tp_File> tp = read_tp2(e.tp2);
    const std::string record = sprintf("%s/%d/MAPPINGS.%d", tp->backup_dir, e.component, e.component);
    const std::string text = load_file(record);
    for (size_t at = 0; at < text.size();) {
      // A last line without a line end runs to the end of the text, while a final newline leaves
      // at equal to the size and ends the loop, so it does not count as an empty line, which would
      // fail the report.
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view line = std::string_view(text).substr(at, end - at);
      at = end + 1;
      if (ends_with(line, "\r")) line.remove_suffix(1);
      const std::string_view words = trimmed(line);
      if (words.empty()) throw Failure("Empty line in a MAPPINGS file.");
      Mapping m = mapping_of(words);
      std::string key = record_key(m.path);
      // OVERRIDE/ has nine characters. Behind it the bare name is compared, so OVERRIDE/SW1H01.ITM
      // is found under SW1H01.ITM; any other record must match with its whole path.
      const std::string_view in_override = std::string_view(key).substr(0, 9);
      if (!wanted.count(in_override == "OVERRIDE/" ? key.substr(9) : key)) continue;
      log_and_print("%s\n", line);
      // Records arrive in log order and, within a component, in line order; the numbering below
      // rests on this. They are all gathered before the report starts, so a failure up to here
      // leaves no partial report in the output destination.
      changes[std::move(key)].push_back(Change{&e, comment(e), std::move(m.copy)});
    }
  }

  const std::string& dir = outdest::theout.dir;
  for (const std::string& n : names) {
    // The bare name is turned back into the key it was gathered under: CHITIN.KEY stays as it is,
    // SW1H01.ITM becomes OVERRIDE/SW1H01.ITM.
    const std::string path = ends_with(n, ".EXE") || ends_with(n, ".KEY") ? n : "OVERRIDE/" + n;
    outdest::print_theout("\n\n\nMods affecting %s:\n", n);
    auto it = changes.find(path);
    if (it == changes.end()) continue;
    const auto [base, ext] = split(n);
    int counter = 0;
    for (const Change& c : it->second) {
      // A copy that is recorded but is not a plain file on disk is passed over; its report line is
      // still written.
      if (!c.copy.empty() && platform::stat(c.copy).kind == platform::File_status::FILE)
        copy_large_file(c.copy, sprintf("%s/%s.%05d.%s", dir, base, counter, ext), "--change-log");
      outdest::print_theout("%05d: %s~%s~ %d %d // %s%s%s\n", counter, c.copy.empty() ? "/* from game biffs */ " : "",
                            c.entry->tp2, c.entry->language, c.entry->component, c.parts.group, c.parts.name,
                            c.parts.version);
      // Counts changes without a copy too, so a report line and its file share a number: a new
      // file at 00000 and a later change at 00001 give only NAME.00001.EXT.
      ++counter;
    }
  }
}

void list_eff(game& g, const std::vector<std::string>& resources) {
  for (const std::string& x : resources) {
    const auto [base, ext] = split(x);
    const std::string extension = uppercase(ext);
    const load::loaded_resource r = load::load_resource("list effects command", g, true, uppercase(base), extension);
    outdest::print_theout("[%s] has effects:\n", x);
    const std::vector<load::effect> effects =
        extension == "EFF" ? load::eff_of_eff(r.bytes) : load::eff_of_spl_itm(r.bytes);
    for (const load::effect& e : effects) {
      const std::string_view name = eff_table::name_of_opcode(e.opcode);
      // Two opcodes carry a number that is resolved as well: parameter1 of 139 is looked up in the
      // dialog table, and parameter2 of 101 is itself an opcode, so it goes through the same name
      // lookup.
      if (e.opcode == 139)
        outdest::print_theout("\t%s %s #%d\n", name, tlk::pretty_print_q(g.dialog, e.parameter1, true, false),
                              e.parameter1);
      else if (e.opcode == 101)
        outdest::print_theout("\t%s (%s)\n", name, eff_table::name_of_opcode(e.parameter2));
      else
        outdest::print_theout("\t%s\n", name);
    }
  }
}

}  // namespace kemlu::mod_reports
