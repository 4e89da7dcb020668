// The script entries by file kind, the TP2 queue and the reading of
// Kemlu.log (see tp_entry.h).
#include "tp/tp_entry.h"

#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "compile/d_grammar.tab.hpp"
#include "compile/dc.h"
#include "compile/dcompile.h"
#include "base/error.h"
#include "base/latin1.h"
#include "game/load.h"
#include "tp/load_files.h"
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

// What one comment renderer has read.
struct Comment_caches {
  std::unordered_map<std::string, Ref<Tp_File>> tp2{511};
  std::unordered_map<std::string, std::vector<std::pair<int, tlk_string>>> tra{511};
};

// The translations of the entry's language, loaded into the scope on top;
// whatever fails here only leaves texts untranslated.
void load_language(Comment_caches& caches, const Tp_File& tp, int language) {
  try {
    if (language < 0 || static_cast<size_t>(language) >= tp.tp_languages.size()) return;
    for (const std::string& file : tp.tp_languages[language].lang_tra_files) {
      auto it = caches.tra.find(file);
      if (it == caches.tra.end()) it = caches.tra.emplace(file, load_files::get_tra_list_filename(file)).first;
      stats::time("adding translation strings", [&] { dc::add_trans_strings(it->second); });
    }
  } catch (const Error&) {
  }
}

tpstate::Comment_parts render_comment(Comment_caches& caches, const log_entry& e) {
  auto it = caches.tp2.find(e.tp2);
  if (it == caches.tp2.end()) it = caches.tp2.emplace(e.tp2, handle_tp2_filename(e.tp2)).first;
  const Tp_File& tp = *it->second;
  // A scope of its own, dropped (with the dialogue compiler's state)
  // however the rendering ends.
  dcompile::clear_state();
  dc::push_trans();
  struct Scope {
    ~Scope() {
      try {
        dcompile::clear_state();
        dc::pop_trans();
      } catch (...) {
      }
    }
  } scope;
  load_language(caches, tp, e.language);
  const Tp_Mod& m = tpstate::get_nth_module(tp, e.component, true);
  const game& g = load::the_game();
  tpstate::Comment_parts parts;
  parts.name = dc::single_string_of_tlk_string_safe(g, m.mod_name);
  for (const Ref<Tp_Mod_Flag>& f : m.mod_flags)
    if (auto sub = f->get_if<Tp_Mod_Flag::SUBCOMPONENT>()) {
      parts.group = dc::single_string_of_tlk_string_safe(g, sub->group) + " -> ";
      break;
    }
  for (const Ref<Tp_Flag>& f : tp.tp_flags)
    if (auto v = f->get_if<Tp_Flag::VERSION>()) {
      parts.version = ": " + dc::single_string_of_tlk_string_safe(g, v->version);
      break;
    }
  return parts;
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

tpstate::Comment_renderer log_comment_renderer() {
  auto caches = std::make_shared<Comment_caches>();
  return [caches](const log_entry& e) { return render_comment(*caches, e); };
}

}  // namespace kemlu::tp_entry
