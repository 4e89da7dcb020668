// The D printer and the comparison of two dialogues.
#include "compile/dprint.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "game/load.h"
#include "base/stats.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu::dprint {

State state;

bool State_filter::contains(int s) const {
  return std::any_of(ranges.begin(), ranges.end(), [s](const auto& r) { return r.first <= s && s <= r.second; });
}

void reset_settings() {
  state.emit_comments = true;
  state.emit_text = false;
  state.emit_transref = false;
  state.state_filter_on = false;
  state.state_filter = {};
  dlg::dlg_state.emit_from_comments = true;
}

std::string keep_action(const std::string& action, const strref_printer&) { return action; }

std::string convert_raw_text_out(const std::string& text) {
  return dlg::convert_raw_text(var::get_string(text), "\n");
}

namespace {

// A trigger or action text between delimiters the D lexer reads back:
// tildes, unless the text holds one.
std::string quoted(const std::string& text) { return tlk::kemlu_quotify(text); }

std::string os(const std::optional<std::string>& text) { return text ? convert_raw_text_out(*text) : std::string(); }

// Whether the states' weights never go down in state order (states
// without a weight are passed over).
bool weights_in_order(const dlg::dlg& d) {
  int last = 0;
  for (const auto& s : d.states) {
    if (!s.weight) continue;
    if (*s.weight < last) return false;
    last = *s.weight;
  }
  return true;
}

// One call of emit_d.
struct Printer {
  const dlg::dlg& d;  // the dialogue being printed
  const tlk_table& tlk;
  const tlk_table* female;
  std::string& out;
  std::string* tra;
  std::optional<int> single_state;
  const action_rewriter& rewriter;
  bool transitive;
  bool toplevel;
  bool in_order;

  Printer(const dlg::dlg& d, const tlk_table& tlk, const tlk_table* female, std::string& out, std::string* tra,
          std::optional<int> single_state, const action_rewriter& rewriter, bool transitive, bool toplevel)
      : d(d), tlk(tlk), female(female), out(out), tra(tra), single_state(single_state), rewriter(rewriter),
        transitive(transitive), toplevel(toplevel), in_order(weights_in_order(d)) {}

  // Outside states still to print, first to be printed first; every
  // outside state ever queued in this call, so that states that lead
  // into each other are printed once and the printing ends.
  std::deque<dlg::from_key> pending;
  std::unordered_set<dlg::from_key, dlg::from_key_hash> queued;
  // Outside dialogues read so far (nullopt: could not be read).
  std::unordered_map<std::string, std::optional<dlg::dlg>> outside;

  std::string strref(int n) {
    const bool inside = n >= 0 && static_cast<size_t>(n) < tlk.size();
    const std::string m = tlk::pretty_print_q(tlk, n, true, false);
    // A number outside the table has no text to show or translate: it is
    // printed as the reference, which reads back as that number.
    if (!inside) return state.emit_comments ? sprintf("#%d /* %s */", n, m) : sprintf("#%d", n);
    std::string f;
    if (female && static_cast<size_t>(n) < female->size()) f = tlk::pretty_print_q(*female, n, true, false);
    const std::string both = f.empty() || f == m ? m : m + " " + f;
    if (tra) {
      // A TRA line that names its string reference stands for that
      // number, so equal texts of two numbers need two lines then.
      std::string key = both;
      if (state.emit_transref) key += '\0' + std::to_string(n);
      auto [it, fresh] = state.tra_of_text.try_emplace(std::move(key), 0);
      if (fresh) {
        it->second = ++state.tra_counter;
        *tra += sprintf("@%-3d = ", it->second);
        if (state.emit_transref) *tra += sprintf("#%d /* ", n);
        *tra += both;
        if (state.emit_transref) *tra += " */";
        *tra += '\n';
      }
      const int k = it->second;
      return state.emit_comments ? sprintf("@%d /* %s #%d */", k, m, n) : sprintf("@%d", k);
    }
    if (state.emit_comments) return state.emit_text ? sprintf("%s /* #%d */", both, n) : sprintf("#%d /* %s */", n, both);
    return state.emit_text ? both : sprintf("#%d", n);
  }

  std::string ts(const tlk_string& t) {
    switch (t.kind) {
      case tlk_string::STRING_REF: return strref(t.number);
      case tlk_string::LOCAL_STRING: throw Failure("emit_d:ts: lse");
      case tlk_string::TRANS_REF: break;
    }
    throw Failure("emit_d:ts: ts");
  }

  std::string print_goto(const dlg::next& n) {
    switch (n.kind) {
      case dlg::next::EXIT: return " EXIT";
      case dlg::next::ABSOLUTE:
        if (n.dialogue == d.name) return sprintf(" GOTO %d", n.state_number);
        if (transitive) {
          dlg::from_key key{n.dialogue, n.state_number};
          if (queued.insert(key).second) pending.push_front(std::move(key));
        }
        return sprintf(" EXTERN %s %d", quoted(n.dialogue), n.state_number);
      case dlg::next::SYMBOLIC: throw Failure("emit_d : symbolic next");
      case dlg::next::COPY_TRANS:
      case dlg::next::COPY_TRANS_LATE: break;
    }
    throw Failure("emit_d : unresolved COPY_TRANS");
  }

  std::string print_journal(const std::optional<dlg::journal_entry>& j) {
    if (!j) return "";
    switch (j->kind) {
      case dlg::SOLVED_JOURNAL: return " SOLVED_JOURNAL " + ts(j->text);
      case dlg::UNSOLVED_JOURNAL: return " UNSOLVED_JOURNAL " + ts(j->text);
      case dlg::JOURNAL: break;
    }
    return " JOURNAL " + ts(j->text);
  }

  std::string print_action(const std::optional<std::string>& action) {
    if (!action) return "";
    if (!tra) return " DO " + quoted(convert_raw_text_out(*action));
    // References inside actions become translation references, without
    // comments inside the action text.
    const bool saved = state.emit_comments;
    state.emit_comments = false;
    std::string text;
    try {
      text = rewriter(*action, [this](int n) { return strref(n); });
    } catch (...) {
      state.emit_comments = saved;
      throw;
    }
    state.emit_comments = saved;
    return " DO " + quoted(text);
  }

  void print_trans(int k, const dlg::trans& t) {
    try {
      // Computed from the target back to the trigger: this decides the
      // order of new TRA numbers and of pending outside states.
      const std::string target = print_goto(t.next);
      const std::string flags = t.flags ? sprintf(" FLAGS %d", t.flags) : std::string();
      const std::string journal = print_journal(t.journal);
      const std::string action = print_action(t.action);
      const std::string reply = t.reply ? " REPLY " + ts(*t.reply) : std::string();
      const std::string trigger = os(t.trigger);
      out += sprintf("  IF %s THEN%s%s%s%s%s\n", quoted(trigger), reply, action, journal, flags, target);
    } catch (...) {
      write_console(sprintf("ERROR: problem emitting trans %d: %s\n", k, exn_text(std::current_exception())));
      throw;
    }
  }

  // Later states of the dialogue being printed whose triggers are
  // evaluated before state i's although they come after it.
  std::vector<int> checked_after(int i, int w) const {
    std::vector<int> later;
    for (size_t j = static_cast<size_t>(i) + 1; j < d.states.size(); ++j) {
      const auto& s = d.states[j];
      if (!s.trigger.empty() && s.weight && *s.weight < w) later.push_back(static_cast<int>(j));
    }
    return later;
  }

  void print_weight(int i, const dlg::state& s) {
    if (s.trigger.empty() || !s.weight) return;
    out += sprintf("WEIGHT #%d ", *s.weight);
    if (!state.emit_comments) return;
    const std::vector<int> later = checked_after(i, *s.weight);
    if (later.empty()) return;
    out += "/* Triggers after states #:";
    for (int j : later) out += sprintf(" %d", j);
    out += " even though they appear after this state */\n";
  }

  void print_from_comments(const std::string& name, int i) {
    out += " // from:";
    auto it = dlg::dlg_state.from_links.find(dlg::from_key{name, i});
    if (it == dlg::dlg_state.from_links.end()) return;
    // Newest first, each link once (a dialogue read twice records its
    // links twice).
    std::set<std::tuple<std::string_view, int, int>> shown;
    const auto& links = it->second;
    for (auto l = links.rbegin(); l != links.rend(); ++l) {
      if (!shown.emplace(l->dialogue, l->state, l->trans_index).second) continue;
      if (l->dialogue == name) out += sprintf(" %d.%d", l->state, l->trans_index);
      else out += sprintf(" %s:%d.%d", l->dialogue, l->state, l->trans_index);
    }
  }

  void print_state(const std::string& name, int i, const dlg::state& s, const std::string& prefix) {
    if (single_state && *single_state != i) return;
    if (state.state_filter_on && !state.state_filter.contains(i)) return;
    if (toplevel && s.trigger.empty()) return;
    const bool commented = !prefix.empty() && state.emit_comments;
    // A state that cannot be printed leaves nothing of itself behind (an
    // outside state that fails is passed over, and half of it would
    // leave a comment open).
    const size_t mark = out.size();
    try {
      out += commented ? "\n/* IF " : "\nIF ";
      if (!in_order) print_weight(i, s);
      out += sprintf("%s THEN BEGIN %s%d", quoted(convert_raw_text_out(s.trigger)), prefix, i);
      if (dlg::dlg_state.emit_from_comments && state.emit_comments) print_from_comments(name, i);
      out += sprintf("\n  SAY %s\n", ts(s.say));
      for (size_t k = 0; k < s.trans.size(); ++k) print_trans(static_cast<int>(k), s.trans[k]);
      out += commented ? "END */\n" : "END\n";
    } catch (...) {
      out.resize(mark);
      write_console(sprintf("ERROR: problem emitting state %d: %s\n", i, exn_text(std::current_exception())));
      throw;
    }
  }

  const dlg::dlg& outside_dialogue(const std::string& name) {
    auto [it, fresh] = outside.try_emplace(name);
    if (fresh) {
      try {
        game& g = load::the_game();
        auto res = load::load_resource("emit_d", g, true, name, "DLG");
        it->second = dlg::load_dlg(name, res.bytes);
      } catch (...) {
        it->second.reset();
      }
    }
    if (!it->second) throw Not_found();
    return *it->second;
  }

  // The outside states that the states printed so far lead into, each
  // printed commented out after them; those that cannot be read or
  // printed are passed over.
  void drain() {
    while (!pending.empty()) {
      dlg::from_key key = std::move(pending.front());
      pending.pop_front();
      try {
        const dlg::dlg& other = outside_dialogue(key.dialogue);
        if (key.state < 0 || static_cast<size_t>(key.state) >= other.states.size()) continue;
        print_state(key.dialogue, key.state, other.states[static_cast<size_t>(key.state)], key.dialogue + " ");
      } catch (...) {
      }
    }
  }
};

}  // namespace

void emit_d(const dlg::dlg& d, const std::string& out_name, const tlk_table& tlk, const tlk_table* female,
            std::string& buffer, std::string* tra_output, std::optional<int> single_state,
            const action_rewriter& rewriter, bool transitive, bool toplevel) {
  stats::time("emit D", [&] {
    if (tra_output) {
      // Each TRA output is numbered from @1 and holds every text it needs.
      state.tra_counter = 0;
      state.tra_of_text.clear();
      if (state.emit_comments) *tra_output += sprintf("// %s translation file\n", d.name);
    }
    Printer p(d, tlk, female, buffer, tra_output, single_state, rewriter, transitive, toplevel);
    if (!single_state) {
      if (d.flags == 0) buffer += sprintf("BEGIN %s\n", quoted(d.name));
      else if (state.emit_comments)
        buffer += sprintf("BEGIN %s %d // non-zero flags may indicate non-pausing dialogue\n", quoted(d.name), d.flags);
      else buffer += sprintf("BEGIN %s %d\n", quoted(d.name), d.flags);
      if (state.emit_comments && !p.in_order)
        buffer +=
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n";
    }
    for (size_t i = 0; i < d.states.size(); ++i) {
      p.print_state(d.name, static_cast<int>(i), d.states[i], "");
      p.drain();
    }
    if (!single_state) log_or_print("[%s] created from [%s.DLG]\n", out_name, d.name);
  });
}

void dlg_compare(std::string& buffer, const dlg::dlg& initial, const dlg::dlg& resulting, const tlk_table& tlk,
                 const tlk_table* female, const action_rewriter& rewriter) {
  const size_t had = resulting.states.size();
  const size_t n = initial.states.size();
  if (n > had) {
    buffer +=
        "//////////////////////////////////////////////////\n"
        "// NOTICE: initial dialogue has more states than the resulting one.\n";
    buffer += sprintf("// State %d and following don't exist in the resulting file.\n", had);
    buffer +=
        "// They're overwritten with a blank state because I can't delete them.\n"
        "//////////////////////////////////////////////////\n";
  }
  buffer += sprintf("REPLACE %s\n\n", quoted(initial.name));
  // States cannot be deleted: the ones resulting lacks become copies of
  // initial's that can never be entered.
  dlg::dlg extended = resulting;
  for (size_t i = had; i < n; ++i) {
    dlg::state s = initial.states[i];
    s.trigger = "False()\n" + s.trigger;
    s.label = sprintf("state_that_should_not_exist_%d", i);
    extended.states.push_back(std::move(s));
  }
  auto print = [&](size_t i) {
    emit_d(extended, extended.name, tlk, female, buffer, nullptr, static_cast<int>(i), rewriter, false, false);
  };
  for (size_t i = 0; i < n; ++i) {
    if (i == had)
      buffer +=
          "//////////////////////////////////////////////////\n"
          "// NOTICE: states that should be deleted start from here.\n"
          "//////////////////////////////////////////////////\n";
    if (!(initial.states[i] == extended.states[i])) print(i);
  }
  buffer += sprintf("\nEND\n");
  buffer += sprintf("APPEND %s\n\n", quoted(initial.name));
  for (size_t i = n; i < extended.states.size(); ++i) print(i);
  buffer += "\nEND\n";
}

}  // namespace kemlu::dprint
