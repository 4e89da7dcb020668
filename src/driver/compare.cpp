// The comparison emitters of the command line (see compare.h).
#include "driver/compare.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/diff.h"
#include "base/error.h"
#include "base/latin1.h"
#include "base/parsing.h"
#include "base/util.h"
#include "compile/baf_print.h"
#include "compile/bcs.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "compile/dlg.h"
#include "compile/dprint.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "game/tlk.h"
#include "platform/case_ins.h"
#include "tp/load_files.h"

namespace kemlu::compare {
namespace {

using options::run;

// The resource name of a path: its base name without the extension.
std::string resource_name(const std::string& path) { return split(basename(path)).first; }

// An order of translation values for listings: by kind, then by what
// each kind holds.
bool string_less(const tlk_string& a, const tlk_string& b) {
  // Kinds compare first, since the fields below mean something only between values of one kind.
  // Any kind other than LOCAL_STRING is ordered by its number alone.
  if (a.kind != b.kind) return a.kind < b.kind;
  // Local strings are ordered field by field: male text, male sound, female text, female sound.
  // Two values that agree in all four count as equal, so this stays a strict ordering fit for
  // std::sort.
  if (a.kind != tlk_string::LOCAL_STRING) return a.number < b.number;
  const lse& x = a.local;
  const lse& y = b.local;
  return std::tie(x.male, x.male_sound, x.female, x.female_sound) <
         std::tie(y.male, y.male_sound, y.female, y.female_sound);
}

std::vector<std::pair<int, tlk_string>> read_tra(const std::string& name) {
  return parsing::parse_file(true, parse_source::file(name), "parsing .TRA files", d_grammar::tra_file);
}

// The range of a string-table mode: from min (0) to max (last), checked
// against a table of size entries when it is not empty.
std::pair<long long, long long> checked_range(std::optional<int> min, std::optional<int> max, size_t size) {
  // Signed 64-bit arithmetic keeps an empty table harmless: size 0 gives hi = 0 - 1 = -1, where an
  // unsigned size would wrap to a huge index.
  const long long lo = min.value_or(0);
  const long long hi = max ? *max : static_cast<long long>(size) - 1;
  // An empty range (lo above hi) passes unchecked because a loop from lo to hi then reads nothing.
  // For a table of 100 entries, 0 to 99 passes, 50 to 100 fails, and 10 to 5 is accepted as empty.
  if (lo <= hi && (lo < 0 || hi >= static_cast<long long>(size))) out_of_bounds();
  return {lo, hi};
}

void print(const std::string& text) { outdest::output_theout(text); }

// The text and script comparisons: the patch is made and printed under
// one handler; the run goes on after a failure.
void emit_patch(const Version& old, const Version& to, bool from_game, bool script) {
  try {
    // patch_script returns its whole text before print sees it, so a failure while building it
    // leaves no half-written patch in the output.
    print(patch_script(old, to, from_game, script));
  } catch (const std::exception& e) {
    write_console(sprintf("Failed to create patch for [%s] to [%s] : %s\n", old.name, to.name, exn_text(e)));
  }
}

// Both lookups stand outside the handler: a failure there reaches the caller, while a failure to
// apply the patch or to write the result is reported here and the run goes on.
void check_patch(game& g, const std::string& x_name, const std::string& p_name) {
  const Version x = resource_version(g, "BCS patch compare command", x_name);
  const Version p = resource_version(g, "BCS patch compare command", p_name);
  try {
    const Patched r = apply_patch(x, p);
    if (!r.changed) {
      log_and_print("File %s unchanged by patch %s.\n", x_name, p_name);
      return;
    }
    const std::string out = x_name + ".new";
    log_and_print("Saving new file to %s\n", out);
    load_files::write_file_internal(false, out, r.text, true);
  } catch (const std::exception& e) {
    write_console(sprintf("Failed to patch file [%s] with patch [%s] : %s\n", x_name, p_name, exn_text(e)));
  }
}

void compare_tables(const std::string& x, const std::string& y) {
  const tlk_table from = tlk::load_tlk(x);
  const tlk_table to = tlk::load_tlk(y);
  // Tables of unequal size are still compared; tlk_script limits the range to the entries both
  // have, so the extra tail of the longer one is not looked at.
  if (from.size() != to.size())
    log_and_print("WARNING: %s has %d entries, %s has %d entries\n", x, from.size(), y, to.size());
  print(tlk_script(from, to, run.min, run.max, run.tlkcmp_use_strings));
  outdest::flush_theout();
}

}  // namespace

Version old_version(game& g, const std::optional<std::string>& from, const std::string& to) {
  if (from) return {*from, load_file(*from)};
  // Without a given file the folder part of the new version's path is dropped, so mymod/foo.itm is
  // compared with the game's own foo.itm, and foo.itm is also the name the emitted text copies.
  const std::string base = basename(to);
  const auto [name, ext] = split(base);
  return {base, load::load_resource("cmp-from", g, true, name, ext).bytes};
}

Version resource_version(game& g, const std::string& label, const std::string& name) {
  const auto [n, e] = split(name);
  return {name, load::load_resource(label, g, true, n, e).bytes};
}

// The length is fixed first and the bytes are written after, so every WRITE_BYTE offset counts in
// the resized file. The loop below must treat the old bytes just as the emitted INSERT_BYTES or
// DELETE_BYTES leaves them.
std::string byte_script(const Version& old, const Version& to, bool from_game) {
  const std::string& f = old.name;
  const std::string& y = to.name;
  std::string out = from_game ? sprintf("COPY_EXISTING ~%s~ ~override~\n", f) : sprintf("COPY ~%s~ ~%s~\n", f, y);
  out += sprintf("// patches to turn [%s] into [%s]\n", f, y);
  const size_t n = old.bytes.size();
  const size_t m = to.bytes.size();
  if (n != m) out += sprintf("\t//[%s] is %d bytes while [%s] is %d bytes\n", f, n, y, m);
  // The old version grows by zero bytes, or is cut, to the new length.
  if (n < m) out += sprintf("\tINSERT_BYTES 0x%x 0x%x\n", n, m - n);
  if (n > m) out += sprintf("\tDELETE_BYTES 0x%x 0x%x\n", m, n - m);
  // Past the old end the old byte counts as zero, so inserted bytes that should stay zero need no
  // line. Old "AB" against new "AC", 0, "D" gives INSERT_BYTES 0x2 0x2, then WRITE_BYTE 0x1 67 and
  // WRITE_BYTE 0x3 68; offset 2 is skipped.
  for (size_t i = 0; i < m; ++i) {
    const auto a = static_cast<unsigned char>(i < n ? old.bytes[i] : '\0');
    const auto b = static_cast<unsigned char>(to.bytes[i]);
    if (a == b) continue;
    out += sprintf("\tWRITE_BYTE 0x%x %d // 0x%02x", i, b, b);
    // The character is shown only as a reading aid. Control codes must stay out of it: a newline
    // byte would end the // comment and spill the rest into the script.
    if (b >= 33 && b <= 127) out += sprintf(" == %c", b);
    out += '\n';
  }
  return out;
}

std::string dlg_script(const game& g, const Version& old, const Version& to) {
  const dlg::dlg initial = dlg::load_dlg(resource_name(old.name), old.bytes);
  const dlg::dlg resulting = dlg::load_dlg(resource_name(to.name), to.bytes);
  std::string d;
  d.reserve(32768);
  dprint::dlg_compare(d, initial, resulting, g.dialog, g.female(), load_files::reprint_d_action);
  // The inline file and the COMPILE action must carry the same name, since that name is how the
  // action finds the text above it.
  return "<<<<<<<< .../" + old.name + "\n" + d + ">>>>>>>>\nCOMPILE ~.../" + old.name + "~\n";
}

std::string script_source(game& g, const Version& v) {
  const script s = load_files::handle_script_buffer(v.name + ".BCS", v.bytes);
  std::string text;
  text.reserve(40960);
  baf_print::print_script_text(g, script_output::to_buffer(text), printable_script::of_script(s), false);
  return text;
}

std::string patch_script(const Version& old, const Version& to, bool from_game, bool script) {
  const std::string& f = old.name;
  const std::string& y = to.name;
  const std::string patch_name = ".../" + y + ".patch";
  std::string out = "<<<<<<<< " + patch_name + "\n" + diff::get_patch(old.bytes, to.bytes, 20) + ">>>>>>>>\n";
  out += sprintf("// TP2 patch to turn %s into %s.\tFor example using:\n", f, y);
  // The COPY line decides which file the following patch lines work on. A given old file is copied
  // to the new name; otherwise the game's copy is edited in place, and scripts with the extension
  // BS are taken from the scripts folder, whatever the case of the extension.
  if (!from_game)
    out += sprintf("COPY ~%s~ ~%s~\n", f, y);
  else if (script && uppercase(split(y).second) == "BS")
    out += sprintf("COPY ~scripts/%s~ ~scripts~\n", f);
  else
    out += sprintf("COPY_EXISTING ~%s~ ~override~\n", f);
  if (script) out += "\tDECOMPILE_BCS_TO_BAF\n";
  out += sprintf("\tAPPLY_BCS_PATCH ~%s~\n", patch_name);
  if (script) out += "\tCOMPILE_BAF_TO_BCS\n";
  return out;
}

Patched apply_patch(const Version& x, const Version& patch) {
  diff::patch_outcome r = diff::do_patch(x.bytes, patch.bytes, true);
  // One failed hunk rejects the whole result, so no partly patched text is returned. The count is
  // logged here because the exception does not carry it; check_patch then reports the failure with
  // both file names.
  if (r.failed > 0) {
    log_and_print("ERROR: Cannot apply patch %s (%d bad chunks).\n", patch.name, r.failed);
    throw Failure("Cannot Apply Patch");
  }
  if (r.applied > 0) log_and_print("WARNING: %d chunks in patch file %s already applied.\n", r.applied, patch.name);
  // The diff's own reading of the text is what the patch was applied to.
  const bool changed = r.text != diff::fixnl(x.bytes);
  // The comparison above has to come before this move, which takes the text out of r.
  return {std::move(r.text), changed, r.applied};
}

std::string tlk_script(const tlk_table& from, const tlk_table& to, std::optional<int> min, std::optional<int> max,
                       bool use_strings) {
  // Sizing the range by the shorter table makes every index in it valid for both tables, which the
  // unchecked indexing below relies on.
  const auto [lo, hi] = checked_range(min, max, std::min(from.size(), to.size()));
  std::vector<size_t> differing;
  for (long long i = lo; i <= hi; ++i) {
    const tlk_entry& a = from[static_cast<size_t>(i)];
    const tlk_entry& b = to[static_cast<size_t>(i)];
    // Texts must match exactly, while sounds are compared in upper case, so "Snd01" and "SND01"
    // are the same sound and do not list the entry.
    if (a.text != b.text || uppercase(a.sound) != uppercase(b.sound)) differing.push_back(static_cast<size_t>(i));
  }
  // The texts are quoted as the STRING_SET lines quote theirs, so that any
  // text reads back; an entry without a sound is written without one.
  std::string out = "<<<<<<<< .../tlkcmp.tra\n";
  for (size_t i : differing) {
    // The offset must match the one in the STRING_SET loop, as it links each action to its text:
    // index 5 is written as @1000005 here and fetched as @1000005 there.
    out += sprintf("@%d = %s", i + 1000000, tlk::kemlu_quotify(to[i].text));
    if (!to[i].sound.empty()) out += " [" + to[i].sound + "]";
    out += '\n';
  }
  out += ">>>>>>>>\n\nLOAD_TRA ~.../tlkcmp.tra~\n";
  for (size_t i : differing) {
    // Both forms set the same new text and differ in how the target is named: by the old text, or
    // by its index in the table.
    if (use_strings)
      out += sprintf("\tSTRING_SET %s @%d\n", tlk::kemlu_quotify(from[i].text), i + 1000000);
    else
      out += sprintf("\tSTRING_SET %d @%d\n", i, i + 1000000);
  }
  return out;
}

// Failures come back as text, not as an exception, so a folder comparison carries on with its next
// pair of files.
std::string tra_compare(const game& g, const std::string& a, const std::string& b) {
  try {
    auto from = read_tra(a);
    log_or_print("[%s] parsed (%d translation strings)\n", a, from.size());
    const auto to = read_tra(b);
    log_or_print("[%s] parsed (%d translation strings)\n", b, to.size());
    std::unordered_set<int> numbers;
    for (const auto& e : to) numbers.insert(e.first);
    // Matching is by number alone: an entry whose text differs between the files is not listed. If
    // a number occurs twice in the first file, both entries stay or both go.
    std::erase_if(from, [&](const auto& e) { return numbers.count(e.first) > 0; });
    // std::sort does not keep the order of equal elements, so entries sharing a number are ordered
    // by content to make the listing repeatable.
    std::sort(from.begin(), from.end(), [](const auto& x, const auto& y) {
      return x.first != y.first ? x.first < y.first : string_less(x.second, y.second);
    });
    if (from.empty()) return sprintf("\n// All Strings in [%s] are also in [%s]\n", a, b);
    std::string out = sprintf("\n// Strings in [%s] that are not in [%s]:\n", a, b);
    // Quoted as any text must be to read back as a TRA line.
    for (const auto& [n, ts] : from)
      out += sprintf("@%-7d = %s\n", n, tlk::kemlu_quotify(dc::single_string_of_tlk_string_safe(g, ts)));
    return out + "\n\n";
  } catch (const std::exception& e) {
    write_console(sprintf("Skipping [%s] and [%s] : %s\n", a, b, exn_text(e)));
    return sprintf("\nThe ENTIRE FILE [%s] is missing:\n\t%s\n", b, exn_text(e));
  }
}

void tra_compare_paths(const game& g, const std::string& x, const std::string& y) {
  const platform::File_status status = platform::stat(x);
  // Checked first so that a missing path is reported under its own name and not taken for a folder
  // to list.
  if (!status.exists()) throw Sys_error(x + ": " + std::strerror(status.error));
  if (status.kind == platform::File_status::FILE) {
    print(tra_compare(g, x, y));
    return;
  }
  for (const std::string& entry : platform::list_directory(x)) {
    const std::string path = x + "/" + entry;
    const platform::File_status s = platform::stat(path);
    if (!s.exists()) break;
    // Subfolders are not entered. The partner's existence is not tested here: when it cannot be
    // read, tra_compare returns the "ENTIRE FILE" notice for it.
    if (s.kind == platform::File_status::FILE) print(tra_compare(g, path, y + "/" + entry));
  }
}

void run_modes(game& g) {
  if (run.cmp_to) {
    const Version old = old_version(g, run.cmp_from, *run.cmp_to);
    // The new file is read straight from its path, unlike the modes below, which go through the
    // game's lookup. The last argument is true when no old file was given, which selects
    // COPY_EXISTING.
    print(byte_script(old, Version{*run.cmp_to, load_file(*run.cmp_to)}, !run.cmp_from));
  }
  if (run.dcmp_to) {
    const Version old = old_version(g, run.dcmp_from, *run.dcmp_to);
    print(dlg_script(g, old, resource_version(g, "DLG compare command", *run.dcmp_to)));
  }
  if (run.textcmp_to) {
    const Version old = old_version(g, run.textcmp_from, *run.textcmp_to);
    emit_patch(old, resource_version(g, "BCS patch command", *run.textcmp_to), !run.textcmp_from, false);
  }
  if (run.bcmp_to) {
    const Version old = old_version(g, run.bcmp_from, *run.bcmp_to);
    const Version to = resource_version(g, "BCS patch command", *run.bcmp_to);
    const Version old_source{old.name, script_source(g, old)};
    emit_patch(old_source, Version{to.name, script_source(g, to)}, !run.bcmp_from, true);
  }
  if (run.bcmp_orig && run.bcmp_patch) check_patch(g, *run.bcmp_orig, *run.bcmp_patch);
  if (run.tlkcmp_from && run.tlkcmp_to) compare_tables(*run.tlkcmp_from, *run.tlkcmp_to);
  if (run.tcmp_from && run.tcmp_to) tra_compare_paths(g, *run.tcmp_from, *run.tcmp_to);
}

}  // namespace kemlu::compare
