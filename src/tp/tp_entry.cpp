// The script entries by file kind, the TP2 queue and the reading of
// Kemlu.log (see tp_entry.h).
#include "tp/tp_entry.h"

#include <exception>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "compile/d_grammar.tab.hpp"
#include "base/error.h"
#include "base/latin1.h"
#include "game/load.h"
#include "platform/case_ins.h"
#include "tp/settings.h"
#include "base/stats.h"
#include "tp/tp_grammar.h"
#include "tp/tp_legacy_grammar.tab.hpp"
#include "base/util.h"

namespace kemlu::tp_entry {

State state;

namespace {

// The legacy grammar silently, then on any failure the full grammar with
// reports. A library the legacy grammar read only in part is kept as
// read, with a counted warning.
template <class Legacy, class Full>
auto read_with_both(const parse_source& source, std::string_view label, Legacy legacy, Full full)
    -> std::invoke_result_t<Full&, Lexbuf&> {
  std::optional<std::invoke_result_t<Legacy&, Lexbuf&>> read;
  try {
    read.emplace(parsing::parse_file(false, source, label, legacy));
  } catch (...) {
  }
  if (!read) return parsing::parse_file(true, source, label, full);
  if (const auto& stop = read->stopped) {
    log_and_print("WARNING: [%s] ends early at line %d, at [%s]: the rest of the file is not read\n", source.name,
                  stop->line, stop->token);
    KEMLU_SET_ERRORS();
  }
  return std::move(read->value);
}

// A name beside the log that nothing uses yet.
std::string aside_name(const std::string& log) {
  std::string name = log + ".unreadable";
  for (int n = 2; platform::stat(name).exists(); ++n) name = log + ".unreadable." + std::to_string(n);
  return name;
}

// The log file could not be read: unless it is simply not there, it is
// moved aside so that no later save writes over the record it holds.
void keep_unreadable_log(const std::string& log) {
  if (inlined_files.find(log)) return;
  if (platform::stat(log).kind != platform::File_status::FILE) return;
  std::string aside = aside_name(log);
  try {
    platform::rename(log, aside);
  } catch (const Error& e) {
    throw Failure("cannot keep the unreadable log [" + log + "] aside: " + exn_text(e));
  }
  log_and_print("WARNING: [%s] could not be read; it is kept as [%s] and a new log is started\n", log, aside);
  KEMLU_SET_ERRORS();
}

}  // namespace

Ref<Tp_File> parse_tp2_file(const parse_source& source) {
  return read_with_both(source, "Parsing TP2 files", tp_legacy_grammar::tp_file, tp_grammar::tp_file);
}

Tp_Action_list parse_tpa_file(const parse_source& source) {
  return read_with_both(source, "Parsing TPA files", tp_legacy_grammar::tph_file, tp_grammar::tpa_file);
}

Tp_Patch_list parse_tpp_file(const parse_source& source) {
  return read_with_both(source, "Parsing TPP files", tp_legacy_grammar::tpp_file, tp_grammar::tpp_file);
}

Ref<Tp_File> handle_tp2_filename(const std::string& name) {
  Tp_File file = *parse_tp2_file(parse_source::file(name));
  file.tp_filename = name;
  return std::make_shared<const Tp_File>(std::move(file));
}

Tp_Action_list handle_tph_filename(const std::string& name) { return parse_tpa_file(parse_source::file(name)); }

Tp_Patch_list handle_tpp_filename(const std::string& name) { return parse_tpp_file(parse_source::file(name)); }

void enqueue_tp2_filename(const std::string& name) {
  log_only("Enqueuing [%s] for TP2 processing.\n", name);
  state.tp2_queue.push_back(name);
}

void load_log() {
  const std::string name = settings.log_name;
  try {
    std::vector<log_entry> log =
        parsing::parse_file(true, parse_source::file(name), "parsing .log files", d_grammar::log_file);
    for (log_entry& e : log) {
      e.tp2 = uppercase(e.tp2);
      e.status = log_status::Installed;
    }
    settings.the_log = std::move(log);
    return;
  } catch (...) {
    log_or_print("WARNING: parsing log [%s]: %s\n", name, exn_text(std::current_exception()));
  }
  settings.the_log.clear();
  keep_unreadable_log(name);
}

}  // namespace kemlu::tp_entry
