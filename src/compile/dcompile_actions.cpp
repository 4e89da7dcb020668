// What each D action does to the dialogues of the table in the actions
// phase: APPEND, the EXTEND pair, REPLACE and REPLACE_SAY, the trigger
// and action edits of states and transitions, ALTER_TRANS, SET_WEIGHT
// and the text replacements over named dialogues or over every dialogue
// of the game whose name matches. The chain forms are in
// dcompile_chain.cpp.
#include <exception>
#include <optional>

#include "compile/dc.h"
#include "compile/dcompile.h"
#include "compile/dcompile_internal.h"
#include "game/key.h"
#include "base/latin1.h"
#include "base/regexp.h"
#include "base/util.h"

namespace kemlu::dcompile {

using detail::available;
using detail::check_state_number;
using detail::current;

namespace {

using A = d_action;

// The state numbers of the listed labels, in order.
std::vector<int> listed_states(game& g, const std::string& dialogue, const std::vector<std::string>& labels) {
  // Order and duplicates are kept, so a label listed twice makes the caller edit its state twice.
  // The whole list is resolved before the caller touches the first state.
  std::vector<int> numbers;
  numbers.reserve(labels.size());
  for (const std::string& label : labels) numbers.push_back(resolve_label(g, dialogue, label));
  return numbers;
}

// Calls f on each selected transition of the state: the listed ones that
// exist, in the listed order, or all of them when none is listed.
template <class F>
void for_selected(dlg::state& s, const std::vector<int>& numbers, F&& f) {
  // An empty list selects all transitions, so a caller cannot use one to mean none.
  if (numbers.empty()) {
    for (dlg::trans& t : s.trans) f(t);
    return;
  }
  // A number out of range is passed over without a message; a caller that wants a failure has to
  // test the numbers first, as ADD_TRANS_TRIGGER does. A number listed twice calls f twice on the
  // same transition.
  for (int n : numbers)
    if (n >= 0 && static_cast<size_t>(n) < s.trans.size()) f(s.trans[static_cast<size_t>(n)]);
}

// The states of an action that addresses them directly: each one must
// exist.
template <class F>
void for_listed_states(game& g, std::string_view kind, const std::string& dialogue,
                       const std::vector<std::string>& labels, F&& f) {
  dlg::dlg& d = available(dialogue);
  for (int i : listed_states(g, dialogue, labels)) {
    // The check runs right before each call of f, so a bad number in the middle of the list stops
    // the action after the states ahead of it were changed. It also has to come before the cast
    // below, which would turn a negative number into a huge index.
    check_state_number(kind, d, i);
    f(d.states[static_cast<size_t>(i)], i);
  }
}

// The new text goes in front, and the line break is added when there is an old text to separate it
// from. Text A with old text B gives A, CR LF, B; with no old text the result is plain A.
std::string prepend(const std::string& text, const std::optional<std::string>& old) {
  return old ? text + "\r\n" + *old : text;
}

void append(A::Append& x) {
  dlg::dlg& d = available(x.dialogue);
  for (dlg::state& s : x.states) {
    d.states.push_back(std::move(s));
    // The number of the new state is the size after the push less one: appending to 10 states
    // gives number 10. Recording it lets the late COPY_TRANS pass find the state again; with no
    // compile running there is nothing to record.
    if (current) current->place(d, static_cast<int>(d.states.size()) - 1);
  }
  // The states were moved out one by one, so what is left in the action has no usable content and
  // is dropped.
  x.states.clear();
}

void extend(game& g, const A::Extend_fields& x, bool top) {
  const std::string_view kind = top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  dlg::dlg& d = available(x.dialogue);
  for (int i : listed_states(g, x.dialogue, x.labels)) {
    // Unlike the actions that go through for_listed_states, a state out of range gives a warning
    // and sets the error mark, and the remaining states are still extended.
    if (i < 0 || static_cast<size_t>(i) >= d.states.size()) {
      log_or_print("WARNING: %s state #%d out of range 0-%d, SKIPPED\n", kind, i, static_cast<int>(d.states.size()));
      KEMLU_SET_ERRORS();
      continue;
    }
    std::vector<dlg::trans>& list = d.states[static_cast<size_t>(i)].trans;
    const int n = static_cast<int>(list.size());
    int at = top ? 0 : n;
    // Position 0 stands for no position and means the very top or the very bottom. Other positions
    // count from the end being extended: with 5 transitions and position 2, EXTEND_TOP inserts at
    // index 2 and EXTEND_BOTTOM at 5 - 2 = 3.
    if (x.position != 0) {
      int p = x.position;
      if (p < 0) throw Failure(sprintf("%s #position must be non-negative", kind));
      // An empty list has to fail here, since the clamp below would make the position -1.
      if (n == 0)
        throw Failure(sprintf("%s #position %d: state %d of %s has no transitions to place it among", kind, p, i,
                              d.name));
      if (p >= n) {
        log_or_print("WARNING: %s #position %d out of range 0-%d\n", kind, p, n);
        // A position too far along is cut to n - 1, so at least one old transition stays on the
        // far side of the new ones. With 3 transitions, position 7 becomes 2: index 2 for the top
        // form, index 1 for the bottom form.
        p = n - 1;
      }
      at = top ? p : n - p;
    }
    // The action may name several states, so each gets its own duplicates and the action's list
    // stays whole for the next state. The insert then moves them in as one block, in their listed
    // order.
    std::vector<dlg::trans> copies;
    copies.reserve(x.transitions.size());
    for (const dlg::trans& t : x.transitions) copies.push_back(dlg::duplicate_trans(t));
    list.insert(list.begin() + at, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
  }
}

void replace(game& g, A::Replace& x) {
  dlg::dlg& d = available(x.dialogue);
  // Weights are "trivial" when each state with a trigger carries its
  // place among those states, as a loaded dialogue does.
  int k = 0, non_trivial = 0;
  // The count is taken before any state is replaced, so it describes the dialogue as this action
  // found it. Triggered states weighted 0, 1, 2 give 0 mismatches; weighted 1, 0, 2 they give 2. A
  // triggered state without a weight takes up a place but is not counted as a mismatch.
  for (const dlg::state& s : d.states) {
    if (s.trigger.empty()) continue;
    if (s.weight && *s.weight != k) ++non_trivial;
    ++k;
  }
  for (dlg::state& s : x.states) {
    const int i = resolve_label(g, x.dialogue, s.label);
    // As in extend, a bad number costs just this one state; the other replacements go on.
    if (i < 0 || static_cast<size_t>(i) >= d.states.size()) {
      log_or_print("WARNING: REPLACE %d out of range 0-%d\n", i, static_cast<int>(d.states.size()));
      KEMLU_SET_ERRORS();
      continue;
    }
    dlg::state& old = d.states[static_cast<size_t>(i)];
    const std::optional<int> ow = old.weight, nw = s.weight;
    if (non_trivial != 0 && ow) {
      if (!nw)
        log_or_print(
            "WARNING: REPLACE specifies no WEIGHT for state %d and DLG uses non-trivial weights.  Using weight from "
            "DLG (%d). [%d]\n",
            i, *ow, non_trivial);
      else if (*nw != *ow)
        log_or_print(
            "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  Using weight from DLG (%d).  Use "
            "SET_WEIGHT if you want to change state weights. [%d]\n",
            i, *nw, *ow, non_trivial);
    } else if (non_trivial == 0 && nw && ow) {
      // With trivial weights a given weight is reported even when it equals the old one, because
      // it is ignored either way.
      log_or_print(
          "WARNING: REPLACE ignoring specified WEIGHT for state %d (%d).  DLG has trivial weights, using weight from "
          "DLG (%d).  Use SET_WEIGHT if you want to change state weights.\n",
          i, *nw, *ow);
    }
    // The old state's weight is kept in all cases, even when it is none; SET_WEIGHT is the action
    // that changes one. This has to precede the move, which carries the weight into the slot.
    s.weight = ow;
    old = std::move(s);
    // The slot now belongs to this action, so a placement that an earlier action recorded for the
    // same number stops holding.
    if (current) current->place(d, i);
  }
  x.states.clear();
}

// The value of an ALTER_TRANS change as a string, for the keys that take
// one.
tlk_string value_string(const alter_value& v) {
  // An ALTER_STRING value already is a finished string. The lines below read the plain text form,
  // where #123 becomes string reference 123 and ordinary text becomes a local string.
  if (v.kind == alter_value::ALTER_STRING) return v.string;
  const std::string& s = v.text;
  if (s.empty()) return tlk_string::local_string(lse{});
  if (s[0] == '#') return tlk_string::string_ref(detail::int_of_text(s.substr(1)));
  // An @ reference must have been resolved before the value gets here, so one that is left is an
  // internal failure and is not stored as text.
  if (s[0] == '@') throw Failure("Unresolved local_string in alter_trans (internal)");
  return tlk_string::local_string(lse{s, "", s, ""});
}

void alter(game& g, const std::string& dialogue, dlg::trans& t, const std::string& key, const alter_value& v) {
  // Keys are compared in upper case, so their case in the source does not matter.
  const std::string k = uppercase(key);
  // The plain text serves the keys that store text or a number, and the emptiness test of the
  // journal and reply keys. Those keys then store value_string, which keeps a string reference as
  // a reference.
  const std::string text = v.kind == alter_value::ALTER_TEXT ? v.text : kemlu::dc::single_string_of_tlk_string(g, v.string);
  auto journal = [&](dlg::journal_kind kind) {
    // An empty value removes the entry. The three journal keys write the same field, so a later
    // one in the list replaces an earlier one.
    if (text.empty())
      t.journal.reset();
    else
      t.journal = dlg::journal_entry{kind, value_string(v)};
  };
  auto text_or_none = [&]() -> std::optional<std::string> {
    // Empty text becomes none instead of an empty string, which prepend would take for an old text
    // and set off with a line break.
    if (text.empty()) return std::nullopt;
    return text;
  };
  if (k == "ACTION") {
    t.action = text_or_none();
  } else if (k == "EPILOGUE") {
    // The number of words decides the form, and the first word is not looked at. One word gives an
    // exit, GOTO 5 leads to label 5 of this same dialogue, and EXTERN foo 5 to label 5 of FOO.
    const std::vector<std::string> words = detail::split_at_blanks(text);
    if (words.size() == 1)
      t.next = dlg::next::exit();
    else if (words.size() == 2)
      t.next = dlg::next::symbolic(dialogue, words[1], false);
    else if (words.size() == 3)
      t.next = dlg::next::symbolic(uppercase(words[1]), words[2], false);
    else
      throw Failure("unknown transition in ALTER_STRING");
  } else if (k == "FLAGS") {
    t.flags = detail::int_of_text(text);
  } else if (k == "JOURNAL") {
    journal(dlg::JOURNAL);
  } else if (k == "SOLVED_JOURNAL") {
    journal(dlg::SOLVED_JOURNAL);
  } else if (k == "UNSOLVED_JOURNAL") {
    journal(dlg::UNSOLVED_JOURNAL);
  } else if (k == "REPLY") {
    if (text.empty())
      t.reply.reset();
    else
      t.reply = value_string(v);
  } else if (k == "TRIGGER") {
    t.trigger = text_or_none();
  } else {
    throw Failure(sprintf("DCUnknown ALTER_TRANS command: %s", key));
  }
}

// Every match of the (case-folded) expression in the text, replaced.
void replace_in(const regexp::Regexp& re, const std::string& templ, std::string& text, bool show) {
  // The text is logged as it stood before the replacement, whether or not it matches.
  if (show) log_and_print("~%s~\n", text);
  text = regexp::replace_all(re, templ, text);
}

// The dialogues a text replacement works on: the named ones, or every
// dialogue of the game whose name the expressions match, made available.
std::vector<dlg::dlg*> dialogues_named(game& g, std::string_view why, const std::vector<std::string>& names,
                                       bool regexps) {
  std::vector<dlg::dlg*> out;
  if (!regexps) {
    // A dialogue given by name must already be in the table; this branch does not load it.
    for (const std::string& n : names) out.push_back(&available(n));
    return out;
  }
  std::vector<regexp::Regexp> res;
  res.reserve(names.size());
  for (const std::string& n : names) res.push_back(regexp::compile(n, true));
  for (const std::string& file : key::list_of_key_resources(g.key, true)) {
    const auto [base, ext] = split(uppercase(file));
    if (ext != "DLG") continue;
    bool matched = false;
    // The match is tried at position 0 of the name without its extension. One fitting expression
    // is enough, so a file is added once however many of them fit.
    for (const regexp::Regexp& re : res) matched = matched || regexp::match_at(re, base, 0).has_value();
    if (!matched) continue;
    // This has to run before available, which fails for a dialogue that is not in the table.
    // Pointers collected earlier stay in use while more dialogues are loaded, so the table must
    // not move those it already holds.
    make_available(why, g, base, false);
    out.push_back(&available(base));
  }
  return out;
}

}  // namespace

void process_action(game& g, d_action& a) {
  const bool show = util_state.debug_internal_flag;
  switch (a.kind()) {
    // These kinds have nothing to do in this phase.
    case A::CREATE:
    case A::APPEND_EARLY: return;
    case A::APPEND: return append(std::get<A::Append>(a.value));
    case A::EXTEND_BOTTOM: return extend(g, std::get<A::Extend_bottom>(a.value), false);
    case A::EXTEND_TOP: return extend(g, std::get<A::Extend_top>(a.value), true);
    case A::REPLACE: return replace(g, std::get<A::Replace>(a.value));
    case A::REPLACE_SAY: {
      auto& x = std::get<A::Replace_say>(a.value);
      dlg::dlg& d = available(x.dialogue);
      const int i = resolve_label(g, x.dialogue, x.label);
      check_state_number("REPLACE_SAY", d, i);
      // The spoken text alone changes; the state keeps its label, trigger, weight and transitions.
      d.states[static_cast<size_t>(i)].say = x.text;
      return;
    }
    case A::ADD_TRANS_TRIGGER: {
      auto& x = std::get<A::Add_trans_trigger>(a.value);
      std::vector<int> numbers;
      // All numbers are converted before any state is touched, so a malformed one fails with
      // nothing changed.
      for (const std::string& n : x.trans_numbers) numbers.push_back(detail::int_of_text(n));
      for_listed_states(g, "ADD_TRANS_TRIGGER", x.dialogue, x.labels, [&](dlg::state& s, int i) {
        // Every number is checked before this state is edited, because for_selected would pass
        // over a bad one in silence. States earlier in the list already have the new trigger when
        // a later one fails.
        for (int n : numbers)
          if (n < 0 || static_cast<size_t>(n) >= s.trans.size())
            throw Failure(sprintf("ADD_TRANS_TRIGGER: transition #%d is out of range for state %d of %s, which has %d "
                                  "transitions",
                                  n, i, x.dialogue, static_cast<int>(s.trans.size())));
        for_selected(s, numbers, [&](dlg::trans& t) { t.trigger = prepend(x.trigger, t.trigger); });
      });
      return;
    }
    case A::ADD_TRANS_ACTION: {
      auto& x = std::get<A::Add_trans_action>(a.value);
      for_listed_states(g, "ADD_TRANS_ACTION", x.dialogue, x.labels, [&](dlg::state& s, int) {
        for_selected(s, x.trans_numbers, [&](dlg::trans& t) { t.action = prepend(x.action, t.action); });
      });
      return;
    }
    case A::ALTER_TRANS: {
      auto& x = std::get<A::Alter_trans>(a.value);
      for_listed_states(g, "ALTER_TRANS", x.dialogue, x.labels, [&](dlg::state& s, int) {
        for_selected(s, x.trans_numbers, [&](dlg::trans& t) {
          // The changes run in their listed order, so of two changes to one field the last stays.
          // The dialogue name goes along for the EPILOGUE form that names a label alone.
          for (const auto& [key, value] : x.changes) alter(g, x.dialogue, t, key, value);
        });
      });
      return;
    }
    case A::REPLACE_TRANS_ACTION:
    case A::REPLACE_TRANS_TRIGGER: {
      const bool actions = a.kind() == A::REPLACE_TRANS_ACTION;
      // Both kinds share the fields of one base type. The cast gives the two branches a common
      // type, so x refers to the action itself and the code below serves both.
      const A::Replace_trans_fields& x = actions ? static_cast<const A::Replace_trans_fields&>(
                                                       std::get<A::Replace_trans_action>(a.value))
                                                 : std::get<A::Replace_trans_trigger>(a.value);
      const regexp::Regexp re = regexp::compile(x.old_text, true);
      for_listed_states(g, action_to_str(a), x.dialogue, x.labels, [&](dlg::state& s, int) {
        for_selected(s, x.trans_numbers, [&](dlg::trans& t) {
          std::optional<std::string>& text = actions ? t.action : t.trigger;
          // A transition without this text stays without it; no empty text is created.
          if (text) *text = regexp::replace_all(re, x.new_text, *text);
        });
      });
      return;
    }
    case A::REPLACE_STATE_TRIGGER: {
      auto& x = std::get<A::Replace_state_trigger>(a.value);
      for_listed_states(g, "REPLACE_STATE_TRIGGER", x.dialogue, x.labels,
                        [&](dlg::state& s, int) { s.trigger = x.trigger; });
      return;
    }
    case A::ADD_STATE_TRIGGER: {
      auto& x = std::get<A::Add_state_trigger>(a.value);
      // A state's trigger is a plain string and not an optional one, so the line break is added
      // even after an empty old trigger, unlike in prepend.
      for_listed_states(g, "ADD_STATE_TRIGGER", x.dialogue, x.labels,
                        [&](dlg::state& s, int) { s.trigger = x.trigger + "\r\n" + s.trigger; });
      return;
    }
    case A::SET_WEIGHT: {
      auto& x = std::get<A::Set_weight>(a.value);
      // The single label is passed as a list of one to get the same resolving and existence check
      // as the other state edits.
      for_listed_states(g, "SET_WEIGHT", x.dialogue, {x.label}, [&](dlg::state& s, int) { s.weight = x.weight; });
      return;
    }
    case A::CHAIN: return detail::process_chain(g, std::get<A::Chain>(a.value).chain);
    case A::REPLACE_ACTION_TEXT: {
      auto& x = std::get<A::Replace_action_text>(a.value);
      const regexp::Regexp re = regexp::compile(x.old_text, true);
      // The dialogues are all collected before the first text changes.
      for (dlg::dlg* d : dialogues_named(g, "REPLACE_ACTION_TEXT", x.dialogues, x.names_are_regexps))
        for (dlg::state& s : d->states)
          for (dlg::trans& t : s.trans)
            if (t.action) replace_in(re, x.new_text, *t.action, show);
      return;
    }
    case A::REPLACE_TRIGGER_TEXT: {
      auto& x = std::get<A::Replace_trigger_text>(a.value);
      const regexp::Regexp re = regexp::compile(x.old_text, true);
      for (dlg::dlg* d : dialogues_named(g, "REPLACE_TRIGGER_TEXT", {x.dialogue}, x.name_is_regexp))
        for (dlg::state& s : d->states) {
          // The state's own trigger is edited along with those of its transitions; being a plain
          // string, it is passed on even when empty.
          replace_in(re, x.new_text, s.trigger, show);
          for (dlg::trans& t : s.trans)
            if (t.trigger) replace_in(re, x.new_text, *t.trigger, show);
        }
      return;
    }
    // This can re-enter process_action: once per suffix of the lines when ict3_flag is set, and
    // for the EXTEND_BOTTOM that links an interjection. The suffix passes have the flag off, which
    // ends the nesting.
    case A::CHAIN3: return detail::process_chain3(g, std::get<A::Chain3>(a.value).chain);
  }
}

}  // namespace kemlu::dcompile
