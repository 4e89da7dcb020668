// Chains and interjections: each spoken line becomes a state appended to
// its speaker's dialogue, linked to the next line, the last line leading
// into the chain's ending. An interjection also branches into its first
// line from an existing state, once per game (guarded by a global
// variable); the INTERJECT_COPY_TRANS2 forms move that state's first
// action onto the interjection and check the other exits for actions
// that would be lost.
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compile/d_grammar.h"
#include "compile/dcompile.h"
#include "compile/dcompile_internal.h"
#include "base/modder.h"
#include "base/regexp.h"
#include "base/util.h"

namespace kemlu::dcompile::detail {

namespace {

const regexp::Regexp& set_global_pattern() {
  static const regexp::Regexp re = regexp::compile("SetGlobal(\"[^\"]*\",\"GLOBAL\",1)");
  return re;
}

std::string without_white(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string shown(const std::optional<std::string>& action) { return action ? *action : "\"\""; }

// The exits of an INTERJECT_COPY_TRANS2 point all lose their action; the
// first one's action moves onto the interjection. Exits whose actions
// differ from it are reported, with a hint when the difference looks like
// another mod's interjection (its SetGlobal line in front).
void check_exit_actions(const chain3_record& c, const std::optional<std::string>& first,
                        std::vector<dlg::trans>& ending) {
  for (dlg::trans& h : ending) {
    bool equal = false, explained = false;
    if (!first && !h.action) {
      equal = true;
    } else if (first && h.action) {
      equal = without_white(*first) == without_white(*h.action);
      if (!equal) {
        const size_t eol = h.action->find_first_of("\r\n");
        if (eol != std::string::npos) {
          const std::string line = h.action->substr(0, eol);
          explained = regexp::match_at(set_global_pattern(), line, 0).has_value() &&
                      without_white(h.action->substr(eol)) == without_white(*first);
        }
      }
    }
    if (!equal) {
      modder::handle_msg("ICT2_ACTIONS",
                         sprintf("WARNING: I_C_T2: the interjection point (%s %s) has multiple exit transitions that "
                                 "have different actions!\nFirst Action: ~%s~\nOther Action: ~%s~\n",
                                 c.dialogue, c.label, shown(first), shown(h.action)));
      if (explained) {
        // The variable: between the first two double quotes.
        const size_t open = h.action->find('"');
        const size_t close = h.action->find('"', open + 1);
        modder::handle_msg("ICT2_ACTIONS",
                           sprintf("It is possible (but not guaranteed) that the difference is caused by another mod "
                                   "interjecting here with the following ICT variable: ~%s~.\n",
                                   h.action->substr(open + 1, close - open - 1)));
      } else {
        modder::handle_deb("ICT2_ACTIONS", "");
      }
    }
    h.action.reset();
  }
}

// One pass of a CHAIN3 over its entries (no suffixes).
void chain3_pass(game& g, chain3_record w) {
  // Lines of speakers the game lacks drop out; the lines around them are
  // linked directly.
  std::erase_if(w.entries, [&](const chain_entry& e) { return e.if_file_exists && !d_file_exists(g, e.speaker); });

  // Where each line's state goes: (dialogue, label), by entry number.
  std::unordered_map<int, std::pair<std::string, std::string>> target;
  for (const chain_entry& e : w.entries) target[e.number] = {e.speaker, d_grammar::chain_label()};
  if (!w.interject_var && !w.entries.empty()) target[w.entries.front().number] = {w.dialogue, w.label};

  std::optional<std::string> moved;
  if (w.ict2_flag) {
    if (w.ending.empty())
      throw Failure(
          "ERROR: CHAIN3: 'keep first do with first speaker' requires that you have at least one exit transition");
    moved = w.ending.front().action;
    check_exit_actions(w, moved, w.ending);
  }

  for (size_t i = 0; i < w.entries.size(); ++i) {
    const chain_entry& e = w.entries[i];
    std::vector<dlg::trans> transitions;
    if (i + 1 < w.entries.size()) {
      // To the next line, and past each next line that has a condition
      // to the one after it; the farthest first.
      for (size_t j = i + 1; j < w.entries.size(); ++j) {
        const chain_entry& n = w.entries[j];
        const auto& [dialogue, label] = target[n.number];
        dlg::trans t = dlg::make_trans_of_next(dlg::next::symbolic(dialogue, label, false));
        t.trigger = n.condition;
        t.action = e.action;
        transitions.insert(transitions.begin(), std::move(t));
        if (!n.condition) break;
      }
    } else {
      for (const dlg::trans& h : w.ending) {
        dlg::trans t = dlg::duplicate_trans(h);
        t.action = join_actions(h.action, e.action);
        transitions.push_back(std::move(t));
      }
    }
    dlg::state s = dlg::make_state_trans(e.text, target[e.number].second, std::move(transitions));
    if (i == 0 && w.trigger) {
      s.trigger = *w.trigger;
      s.weight = w.weight;
    }
    append_state(e.speaker, std::move(s));
  }

  if (w.ict2_flag) w.ending.front().action = moved;

  if (w.interject_var) {
    if (w.entries.empty())
      throw Failure(sprintf("the interjection into %s %s has no lines left to speak", w.dialogue, w.label));
    const chain_entry& f = w.entries.front();
    const auto& [dialogue, label] = target[f.number];
    const std::string& v = *w.interject_var;
    dlg::trans t = dlg::make_trans_of_next(dlg::next::symbolic(dialogue, label, false));
    t.trigger = sprintf("Global(\"%s\",\"GLOBAL\",0)%s", v, f.condition ? " " + *f.condition : std::string());
    t.action = sprintf("SetGlobal(\"%s\",\"GLOBAL\",1)", v);
    if (moved) *t.action += "\n" + *moved;
    d_action branch{d_action::Extend_bottom{{w.dialogue, {w.label}, 0, {std::move(t)}}}};
    process_action(g, branch);
  }
}

}  // namespace

void process_chain(game&, const chain_record& c) {
  std::string label = c.label;
  for (size_t k = 0; k < c.texts.size(); ++k) {
    const auto& [speaker, text] = c.texts[k];
    if (k + 1 < c.texts.size()) {
      std::string next = d_grammar::chain_label();
      append_state(speaker, dlg::make_state(text, label, c.texts[k + 1].first, next));
      label = std::move(next);
    } else {
      append_state(speaker, dlg::make_state(text, label, c.exit_dialogue, c.exit_label));
    }
  }
}

void process_chain3(game& g, const chain3_record& c) {
  if (!c.ict3_flag) return chain3_pass(g, c);
  // One chain per suffix of the lines, the shortest first. Every pass
  // starts from the ending as the record holds it, so under
  // INTERJECT_COPY_TRANS4 no pass sees the actions an earlier pass moved.
  const size_t n = c.entries.size();
  for (size_t len = 1; len <= n; ++len) {
    if (util_state.debug_internal_flag) {
      log_and_print("%d appended has have %d entries\n", static_cast<int>(len), static_cast<int>(len));
      log_and_print("Processing the one long %d\n", static_cast<int>(len));
    }
    chain3_record suffix = c;
    suffix.entries.assign(c.entries.end() - static_cast<std::ptrdiff_t>(len), c.entries.end());
    suffix.ict3_flag = false;
    d_action pass{d_action::Chain3{std::move(suffix)}};
    process_action(g, pass);
  }
}

}  // namespace kemlu::dcompile::detail
