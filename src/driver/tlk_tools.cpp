// The string-table tools of the command line (see tlk_tools.h).
#include "driver/tlk_tools.h"

#include <algorithm>
#include <utility>

#include "base/error.h"
#include "base/parsing.h"
#include "base/regexp.h"
#include "base/util.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "driver/options.h"
#include "driver/outdest.h"
#include "game/tlk.h"

namespace kemlu::tlk_tools {
namespace {

using options::run;

// Each pattern is compiled once, before the table is walked, instead of once per entry.
std::vector<regexp::Regexp> compile_all(const std::vector<std::string>& patterns) {
  std::vector<regexp::Regexp> compiled;
  compiled.reserve(patterns.size());
  for (const std::string& p : patterns) compiled.push_back(regexp::compile(p, true));
  return compiled;
}

// With no patterns the answer is false for every text. Callers that want no patterns to mean no
// filter must test for that themselves, as traify_tlk_text does.
bool any_occurs(const std::vector<regexp::Regexp>& patterns, const std::string& text) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const regexp::Regexp& re) { return regexp::find_forward(re, text).has_value(); });
}

// An entry as a TRA line writes it: " " and its text quoted, and its
// sound when it has one.
std::string tra_form(const tlk_entry& e) {
  std::string s = " " + tlk::kemlu_quotify(e.text);
  if (!e.sound.empty()) s += " [" + e.sound + "]";
  return s;
}

}  // namespace

std::string shown(const tlk_table& table, long long i) { return tlk::pretty_print_q(table, i, true, false); }

// The listed indices count only when neither bound is set. Once there is a bound, the range
// replaces them: index 5 with the range 10 to 12 shows 10, 11 and 12, but not 5. A missing bound
// defaults to the start or the end of the male table.
std::string string_lines(const game& g, const std::vector<int>& indices, const Range& range) {
  std::string out;
  auto show = [&](long long i) {
    const std::string male = shown(g.dialog, i);
    const std::string female = g.dialogf ? shown(*g.dialogf, i) : std::string();
    if (!female.empty() && female != male)
      out += sprintf("String #%d is %s (MALE)\nString #%d is %s (FEMALE)\n", i, male, i, female);
    else
      out += sprintf("String #%d is %s\n", i, male);
  };
  if (!range.min && !range.max) {
    for (int i : indices) show(i);
    return out;
  }
  const long long lo = range.min.value_or(0);
  // The size is made signed before 1 is taken off, so an empty table gives -1 and the loop does
  // not run. In unsigned arithmetic it would wrap to a huge bound.
  const long long hi = range.max ? *range.max : static_cast<long long>(g.dialog.size()) - 1;
  for (long long i = lo; i <= hi; ++i) show(i);
  return out;
}

std::string strfind_lines(const game& g, const std::vector<std::string>& patterns) {
  std::string out;
  if (patterns.empty()) return out;
  const std::vector<regexp::Regexp> compiled = compile_all(patterns);
  // Only the text of the male table is searched; sounds and female texts do not take part.
  for (size_t i = 0; i < g.dialog.size(); ++i)
    if (any_occurs(compiled, g.dialog[i].text))
      out += sprintf("String #%d is %s\n", i, shown(g.dialog, static_cast<long long>(i)));
  return out;
}

// The number is added to each string's index and does not restart the count: with a minimum of 100
// and a number of 5, the first line is @105. Entries skipped by the patterns leave gaps in the
// numbering.
std::string traify_tlk_text(const game& g, const Range& range, int number, const std::vector<std::string>& patterns) {
  const long long lo = range.min.value_or(0);
  const long long hi = range.max ? *range.max : static_cast<long long>(g.dialog.size()) - 1;
  // The whole range is checked first, so that a bad end leaves no half
  // a TRA file behind. The female table is never shorter than the male.
  if (lo <= hi && (lo < 0 || hi >= static_cast<long long>(g.dialog.size()))) out_of_bounds();
  const std::vector<regexp::Regexp> compiled = compile_all(patterns);
  std::string out;
  for (long long i = lo; i <= hi; ++i) {
    const tlk_entry& male = g.dialog[static_cast<size_t>(i)];
    // Without patterns every entry in the range is written.
    if (!compiled.empty() && !any_occurs(compiled, male.text)) continue;
    out += sprintf("@%-5d =", i + number);
    out += tra_form(male);
    // The female form follows on the same line, and only when its text or sound differs from the
    // male one.
    if (g.dialogf && static_cast<size_t>(i) < g.dialogf->size()) {
      const tlk_entry& female = (*g.dialogf)[static_cast<size_t>(i)];
      if (female.text != male.text || female.sound != male.sound) out += tra_form(female);
    }
    out += '\n';
  }
  return out;
}

// The game's tables are not touched until all files are parsed and checked and the new table is
// complete, so a failure on the way leaves them as they were.
void make_tlk(game& g, const std::vector<std::string>& tra_files_newest_first) {
  // Read newest first, gathered oldest first: a later-given file's entry
  // of a number replaces an earlier-given one's.
  std::vector<std::vector<std::pair<int, tlk_string>>> files;
  for (const std::string& name : tra_files_newest_first) {
    auto entries = parsing::parse_file(true, parse_source::file(name), "parsing .tra files", d_grammar::tra_file);
    log_or_print("[%s] has %d translation strings\n", name, entries.size());
    for (const auto& [n, ts] : entries)
      if (ts.kind != tlk_string::LOCAL_STRING) throw Failure("make_tlk");
    files.push_back(std::move(entries));
  }
  int highest = 0;  // a table of one entry when there is none
  for (const auto& entries : files)
    for (const auto& [n, ts] : entries) {
      // Checked before the number is turned into an unsigned index, where a negative value would
      // become a huge one.
      if (n < 0) out_of_bounds();
      highest = std::max(highest, n);
    }
  // Numbers start at 0, so the highest one needs one more slot: entries 0 and 5 give a table of
  // six, with 1 to 4 left as the blank entry.
  const size_t size = static_cast<size_t>(highest) + 1;
  log_and_print("New TLK will have %d entries\n", size);

  tlk_entry blank;
  blank.flags = 7;
  tlk_table table(size, blank);
  // Walking backwards visits the earliest given file first. Within one file, too, the later entry
  // of a repeated number wins.
  for (auto f = files.rbegin(); f != files.rend(); ++f)
    for (const auto& [n, ts] : *f) table[static_cast<size_t>(n)] = tlk::lse_to_tlk_string(ts.local).first;

  g.dialog = std::move(table);
  g.dialog_modified = true;
  // The female table stays, but never shorter than the male one: every
  // lookup of an entry reads both.
  if (g.dialogf && g.dialogf->size() < g.dialog.size()) {
    // Kept because the insertion changes the size, and the message needs the old one: 100 female
    // entries against 120 male ones are reported as 20 too few.
    const size_t had = g.dialogf->size();
    g.dialogf->insert(g.dialogf->end(), g.dialog.begin() + static_cast<std::ptrdiff_t>(had), g.dialog.end());
    log_and_print("*** %s has %d too few entries, padding.\n", g.dialogf_path, g.dialog.size() - had);
    g.dialogf_modified = true;
  }
  // The search data was built from the replaced texts, so it is emptied and built anew.
  g.dialog_search.clear();
  load::create_dialog_search(g);
  // New strings are numbered after the table they will be appended to.
  if (dc::state.new_string_queue.empty()) dc::state.next_new_string_index = static_cast<int>(g.dialog.size());
}

void append_texts(game& g, const std::vector<std::string>& texts_newest_first) {
  for (const std::string& t : texts_newest_first)
    dc::resolve_tlk_string(g, tlk_string::local_string(lse{t, "", t, ""}));
}

// Entries are overlaid by index, so where files overlap the last one wins. The female table is
// left alone.
void merge_tables(game& g, const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    const tlk_table other = tlk::load_tlk(name);
    // The table does not grow: merging 120 entries into 100 copies the first 100 and drops the
    // rest.
    const size_t n = std::min(other.size(), g.dialog.size());
    std::copy(other.begin(), other.begin() + static_cast<std::ptrdiff_t>(n), g.dialog.begin());
    g.dialog_modified = true;
  }
  if (files.empty()) return;
  g.dialog_search.clear();
  load::create_dialog_search(g);
}

// The new table is made first, so that --traify-tlk writes out its strings when both options are
// given.
void run_table_builders(game& g) {
  if (!run.make_tlk.empty()) make_tlk(g, run.make_tlk);
  if (run.traify_tlk) {
    // Here the --strfind patterns act as a filter. They are taken out of run so that a later
    // run_listings does not list the same matches again.
    const std::vector<std::string> patterns = std::move(run.strfind);
    run.strfind.clear();
    outdest::output_theout(traify_tlk_text(g, Range{run.min, run.max}, run.traify_number, patterns));
  }
}

// Bounds alone print nothing: at least one --string is needed to ask for the listing, even though
// its value is ignored once a bound is set.
void run_listings(const game& g) {
  if (!run.strings.empty()) write_console(string_lines(g, run.strings, Range{run.min, run.max}));
  write_console(strfind_lines(g, run.strfind));
}

// The list is newest first and is passed on unchanged, so the text given last is resolved first.
void run_appends(game& g) { append_texts(g, run.strapp); }

void run_merges(game& g) { merge_tables(g, run.tlkmerge); }

}  // namespace kemlu::tlk_tools
