// The comments of log entries as their TP2 files give them (see
// log_comments.h).
#include "install/log_comments.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/stats.h"
#include "compile/dc.h"
#include "compile/dcompile.h"
#include "game/load.h"
#include "tp/load_files.h"
#include "tp/tp_entry.h"

namespace kemlu::log_comments {

namespace {

// What one comment renderer has read, and how it reads a TP2 file.
struct Comment_caches {
  Tp2_reader read_tp2;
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
  if (it == caches.tp2.end()) it = caches.tp2.emplace(e.tp2, caches.read_tp2(e.tp2)).first;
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

tpstate::Comment_renderer log_comment_renderer(Tp2_reader read_tp2) {
  auto caches = std::make_shared<Comment_caches>();
  caches->read_tp2 = read_tp2 ? std::move(read_tp2) : Tp2_reader(tp_entry::handle_tp2_filename);
  return [caches](const log_entry& e) { return render_comment(*caches, e); };
}

}  // namespace kemlu::log_comments
