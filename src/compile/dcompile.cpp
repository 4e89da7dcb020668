// The dialogue compiler's table and phases: the IF_FILE_EXISTS filters,
// BEGIN and APPEND_EARLY, loading every dialogue the actions name, both
// COPY_TRANS passes, the actions phase (dcompile_actions.cpp, chains in
// dcompile_chain.cpp) and the final resolution of texts and labels.
#include "compile/dcompile.h"

#include <climits>
#include <exception>

#include "compile/dc.h"
#include "compile/dcompile_internal.h"
#include "base/latin1.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu::dcompile {

// Runs queued dialogue actions over one shared table of dialogues, changing them in place until
// texts and targets are plain numbers. A compile first moves new states out of their actions into
// the table, noting which action placed each one, so that the COPY_TRANS passes can find them
// there later. The helpers share the table here and the per-compile record behind detail::current,
// which holds cached answers and placements. The order matters: dialogues are entered before
// anything copies from them, and labels become numbers only after the last state has been added.
State state;

// ---------------------------------------------------------------------------
// The table.

dlg::dlg* Dialogue_table::find(std::string_view name) {
  // The index stores positions in entries_, not pointers, and every lookup upper-cases the name
  // first, so "foo" finds the entry made for "FOO".
  auto it = index_.find(uppercase(name));
  return it == index_.end() ? nullptr : &entries_[it->second].dialogue;
}

const dlg::dlg* Dialogue_table::find(std::string_view name) const {
  auto it = index_.find(uppercase(name));
  return it == index_.end() ? nullptr : &entries_[it->second].dialogue;
}

dlg::dlg& Dialogue_table::insert(std::string_view name, dlg::dlg d) {
  std::string key = uppercase(name);
  // The position is taken before the push, so it is the slot the new entry will get: with 3
  // entries present, the fourth is indexed as 3. A duplicate throws here, before entries_ changes.
  auto [it, fresh] = index_.emplace(key, entries_.size());
  if (!fresh) throw Failure(sprintf("dialogue %s entered twice", key));
  entries_.push_back(Entry{std::move(key), std::move(d)});
  return entries_.back().dialogue;
}

void Dialogue_table::clear() {
  // Both containers have to be emptied together, since a leftover index entry would point past the
  // end. References and Placement pointers into the table die here.
  entries_.clear();
  index_.clear();
}

namespace detail {

// Null when no compile is running; the caching helpers below test for that and then do the work
// without a cache.
Compile* current = nullptr;

// Records that the action now running put the state at index, which must already be in d. The
// newest token wins: if action 2 places state 5 with token 9 and action 4 later replaces it with
// token 12, action 2's placement no longer holds.
void Compile::place(dlg::dlg& d, int index) {
  // Once the actions phase is over, dc sets action_index one past the last action, which turns
  // this call into a no-op.
  if (action_index >= placements.size()) return;
  const unsigned token = ++next_token;
  std::vector<unsigned>& own = owners[&d];
  // States nobody placed, such as those loaded from the game, get 0. Tokens are incremented before
  // use to keep them apart from it.
  if (own.size() < d.states.size()) own.resize(d.states.size(), 0);
  own[static_cast<size_t>(index)] = token;
  placements[action_index].push_back(Placement{&d, index, token});
}

// True while the state at that place is still the one this placement recorded; a later placement
// at the same index overwrites the token and makes this false.
bool Compile::holds(const Placement& p) const {
  auto it = owners.find(p.dialogue);
  return it != owners.end() && static_cast<size_t>(p.index) < it->second.size() &&
         it->second[static_cast<size_t>(p.index)] == p.token;
}

// Looks in the table only and never loads, so the dialogue must have been entered by an earlier
// phase.
dlg::dlg& available(const std::string& name) {
  if (dlg::dlg* d = state.available_dlgs.find(name)) return *d;
  throw Failure(sprintf("dialogue %s is not available in this compile (neither created by BEGIN nor loaded)", name));
}

void check_dialogue_name(const std::string& name) {
  // Two dots are refused anywhere, so "a..b" fails while "a.b" passes. An empty name also passes
  // this test.
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
    throw Failure(sprintf("invalid dialogue name [%s]: a dialogue name may not hold \"/\", \"\\\", \":\" or \"..\"",
                          name));
}

void check_state_number(std::string_view kind, const dlg::dlg& d, int i) {
  // The sign is tested before the cast, because a negative number cast to size_t would become
  // huge. A dialogue without states refuses every number.
  if (i < 0 || static_cast<size_t>(i) >= d.states.size())
    throw Failure(sprintf("%s: state #%d is out of range for %s, which has %d states", kind, i, d.name,
                          static_cast<int>(d.states.size())));
}

// Splits at single blanks, dropping at most one leading and one trailing blank. " EXTERN foo 3"
// gives three words, but "a  b" gives "a", "" and "b", so callers that count words see the empty
// one.
std::vector<std::string> split_at_blanks(const std::string& text) {
  std::vector<std::string> words;
  size_t start = !text.empty() && text[0] == ' ' ? 1 : 0;
  // Empty text and a lone blank stop here with no words; past this point the loop pushes at least
  // one, which words.back() relies on.
  if (start >= text.size()) return words;
  while (true) {
    const size_t blank = text.find(' ', start);
    if (blank == std::string::npos) {
      words.push_back(text.substr(start));
      break;
    }
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  if (words.back().empty()) words.pop_back();  // a trailing blank
  return words;
}

int int_of_text(const std::string& text) {
  const std::optional<long long> n = parsing::read_int(text);
  // Out-of-range numbers fail here, unlike in resolve_label, which clamps them.
  if (!n || *n < INT_MIN || *n > INT_MAX) throw Failure("Not An Integer");
  return static_cast<int>(*n);
}

std::optional<std::string> join_actions(const std::optional<std::string>& first,
                                        const std::optional<std::string>& second) {
  // Presence counts, not content: an action that is present but empty still adds the newline. If
  // both are absent the result is absent.
  if (first && second) return *first + "\n" + *second;
  return first ? first : second;
}

}  // namespace detail

using detail::current;

namespace {

// Reads the dialogue from the game; quiet silences the lookup's error
// lines.
dlg::dlg read_dlg(std::string_view why, game& g, const std::string& name, bool quiet) {
  // The flag is shared by all lookups, so it is set before each load rather than relying on what
  // the previous one left.
  load::state.quiet_lookup = quiet;
  const load::loaded_resource r = load::load_resource(why, g, true, name, "DLG");
  return dlg::load_dlg(name, r.bytes);
}

// The state numbers of a dialogue under a label: the first one and how
// many there are.
std::pair<int, int> states_labelled(const dlg::dlg& d, const std::string& label) {
  // While labels are frozen, each dialogue is indexed once, on its first query, and later queries
  // are hash lookups. Adding or relabelling a state after that would leave the index stale. Before
  // the freeze the states are scanned every time.
  if (current && current->labels_frozen) {
    auto [it, fresh] = current->label_index.try_emplace(&d);
    if (fresh) {
      auto& index = it->second;
      index.reserve(d.states.size());
      for (size_t i = 0; i < d.states.size(); ++i) {
        // try_emplace keeps the first position when a label repeats, while the count goes on
        // rising: labels a, b, a give {0, 2} for a. A label not found gives {-1, 0}.
        auto [e, first] = index.try_emplace(d.states[i].label, static_cast<int>(i), 0);
        ++e->second.second;
      }
    }
    auto found = it->second.find(label);
    return found == it->second.end() ? std::pair{-1, 0} : found->second;
  }
  int first = -1, count = 0;
  for (size_t i = 0; i < d.states.size(); ++i)
    if (d.states[i].label == label) {
      if (count++ == 0) first = static_cast<int>(i);
    }
  return {first, count};
}

int clamp_to_int(long long n) {
  // For example, 3000000000 becomes 2147483647. The result can still lie outside the dialogue, so
  // users of the number must check it.
  return n < INT_MIN ? INT_MIN : n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Tests by really loading the resource, where d_file_exists asks file_exists_in_game; the two
// answers are therefore cached separately. A failed load is remembered too, so a missing dialogue
// is looked up once per compile.
bool extern_exists(game& g, const std::string& dialogue) {
  const std::string key = uppercase(dialogue);
  if (current) {
    auto it = current->extern_exists.find(key);
    if (it != current->extern_exists.end()) return it->second;
  }
  bool found = true;
  try {
    load::state.quiet_lookup = true;
    load::load_resource("just_a_check", g, true, dialogue, "DLG");
  } catch (const std::exception&) {
    found = false;
  }
  if (current) current->extern_exists.emplace(key, found);
  return found;
}

}  // namespace

// ---------------------------------------------------------------------------
// Services of the phases.

void queue_d_actions(const std::string& file, std::vector<d_action> actions) {
  // Walking backwards while pushing to the front keeps the file's order: with b1 queued, adding a1
  // and a2 pushes a2 and then a1, giving a1, a2, b1.
  for (auto it = actions.rbegin(); it != actions.rend(); ++it)
    state.pending_d_actions.push_front(queued_action{file, std::move(*it)});
}

void compile_pending(game& g) {
  std::deque<queued_action> actions = std::move(state.pending_d_actions);
  // A moved-from deque has no guaranteed content, so it is emptied explicitly. The queue is
  // already empty when dc starts, so a failed compile does not leave its actions waiting.
  state.pending_d_actions.clear();
  dc(g, std::move(actions));
}

void clear_state() {
  state.pending_d_actions.clear();
  state.available_dlgs.clear();
}

void make_available(std::string_view why, game& g, const std::string& name, bool quiet) {
  // A dialogue already in the table is kept with all its changes; reading it again would lose
  // them.
  if (state.available_dlgs.contains(name)) return;
  detail::check_dialogue_name(name);
  // The bytes are fetched inside the try but converted after it, so quiet hides only a missing
  // file and never a conversion failure.
  std::string bytes;
  try {
    load::state.quiet_lookup = quiet;
    bytes = load::load_resource(why, g, true, name, "DLG").bytes;
  } catch (const std::exception&) {
    if (util_state.debug_internal_flag) log_and_print("File %s is missing.\n", name);
    if (quiet) return;
    throw;
  }
  // An empty file counts as missing only when quiet; otherwise the empty bytes go on to load_dlg.
  if (quiet && bytes.empty()) {
    if (util_state.debug_internal_flag) log_and_print("File %s is missing.\n", name);
    return;
  }
  state.available_dlgs.insert(name, dlg::load_dlg(name, bytes));
}

int resolve_label(game& g, const std::string& dialogue, const std::string& label) {
  if (const dlg::dlg* d = state.available_dlgs.find(dialogue)) {
    // The text is tried as a label before it is read as a number, so if state 7 carries the label
    // "3", asking for "3" gives 7.
    const auto [first, count] = states_labelled(*d, label);
    if (count == 1) return first;
    if (count > 1) {
      log_and_print("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n", label, count, dialogue);
      throw Failure("cannot resolve label");
    }
    // Only a label that no state carries gets here. Reading it as a state number is tolerated but
    // marks the run as having errors.
    if (const std::optional<long long> n = parsing::read_int(label)) {
      log_and_print("WARNING: internal label [%s] not found in processed DLG [%s]\n", label, dialogue);
      KEMLU_SET_ERRORS();
      return clamp_to_int(*n);
    }
    std::string known;
    for (const dlg::state& s : d->states) known += " " + s.label;
    log_and_print("ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:%s\n", label, dialogue,
                  known);
    throw Failure("cannot resolve label");
  }
  // The mode is tested first so that the dialogue is not loaded just for a check nobody asked for.
  if (modder::get("MISSING_EXTERN") != modder_mode::NONE && !extern_exists(g, dialogue))
    modder::handle_deb("MISSING_EXTERN", sprintf("WARNING: couldn't find the file %s.DLG for EXTERN\n", dialogue));
  // Labels of a dialogue outside the table are not consulted, so only a number can name one of its
  // states.
  if (const std::optional<long long> n = parsing::read_int(label)) return clamp_to_int(*n);
  log_and_print("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n", label, dialogue);
  throw Failure("cannot resolve label");
}

int append_state(const std::string& name, dlg::state s) {
  dlg::dlg& d = detail::available(name);
  // Growing the vector may move all the states, so references to single states of this dialogue
  // must not be kept across the call; the reference to the dialogue stays good. The placement is
  // not recorded here.
  d.states.push_back(std::move(s));
  return static_cast<int>(d.states.size()) - 1;
}

std::string_view action_to_str(const d_action& a) {
  // Indexed by kind(), so the names must stand in the order of the variant's alternatives. The
  // assertion below catches a wrong count but not a wrong order.
  static constexpr std::string_view names[] = {
      "CREATE",           "APPEND",           "APPEND_EARLY",          "EXTEND_BOTTOM",         "EXTEND_TOP",
      "REPLACE",          "REPLACE_SAY",      "ADD_TRANS_TRIGGER",     "ADD_TRANS_ACTION",      "ALTER_TRANS",
      "REPLACE_TRANS_ACTION", "REPLACE_TRANS_TRIGGER", "REPLACE_STATE_TRIGGER", "ADD_STATE_TRIGGER", "SET_WEIGHT",
      "CHAIN",            "REPLACE_ACTION_TEXT", "REPLACE_TRIGGER_TEXT", "CHAIN3"};
  static_assert(std::size(names) == std::variant_size_v<d_action::Value>);
  return names[a.kind()];
}

bool d_file_exists(game& g, const std::string& name) {
  const std::string key = uppercase(name);
  // The answer is kept for the whole compile, so a file that appears in the game meanwhile is not
  // noticed.
  if (current) {
    auto it = current->exists.find(key);
    if (it != current->exists.end()) return it->second;
  }
  const bool found = load::file_exists_in_game(g, name + ".DLG");
  if (current) current->exists.emplace(key, found);
  return found;
}

// ---------------------------------------------------------------------------
// COPY_TRANS.

void detail::expand_copy_trans(game& g, std::vector<dlg::trans>& list, bool late, bool pass_action) {
  // One call handles one kind and leaves the other in the list: the early pass passes
  // COPY_TRANS_LATE through unchanged.
  const dlg::next::Kind kind = late ? dlg::next::COPY_TRANS_LATE : dlg::next::COPY_TRANS;
  bool any = false;
  for (const dlg::trans& t : list) any = any || t.next.kind == kind;
  if (!any) return;
  try {
    // The new list is built aside because the source state may be the owner of this very list. On
    // failure the old list stays as it was.
    std::vector<dlg::trans> out;
    out.reserve(list.size());
    // Declared outside the loop so that source can point to it. A dialogue read only for copying
    // stays out of the table and is therefore not part of the result.
    dlg::dlg scratch;
    for (const dlg::trans& t : list) {
      if (t.next.kind != kind) {
        out.push_back(t);
        continue;
      }
      const int n = resolve_label(g, t.next.dialogue, t.next.label);
      const dlg::dlg* source = state.available_dlgs.find(t.next.dialogue);
      if (!source) {
        scratch = read_dlg("COPY_TRANS", g, t.next.dialogue, false);
        source = &scratch;
      }
      // resolve_label does not check its number against the states, so this test must come before
      // the indexing.
      if (n < 0 || static_cast<size_t>(n) >= source->states.size()) {
        log_and_print("ERROR: COPY_TRANS %s state #%d out of range 0-%d, SKIPPED\n", t.next.dialogue, n,
                      static_cast<int>(source->states.size()));
        throw Failure("COPY_TRANS out of range");
      }
      // Copies are taken as they stand and not expanded again in this call, so a copied COPY_TRANS
      // stays one in the new list.
      for (const dlg::trans& c : source->states[static_cast<size_t>(n)].trans) {
        out.push_back(dlg::duplicate_trans(c));
        // The copied transition's own action comes first: "A()" copied by a transition with action
        // "B()" becomes "A()", a newline, "B()".
        if (pass_action) out.back().action = join_actions(out.back().action, t.action);
      }
    }
    list = std::move(out);
  } catch (const std::exception&) {
    log_and_print("ERROR: Cannot process COPY_TRANS\n");
    throw;
  }
}

namespace {

// ---------------------------------------------------------------------------
// The phases.

// Phase 1a: APPEND, APPEND_EARLY and CHAIN3 marked IF_FILE_EXISTS need
// their dialogue in the game.
bool passes_action_test(game& g, const d_action& a) {
  // An action without the mark passes with no lookup. The test asks the game and not the table, so
  // a dialogue that only BEGIN creates does not count as existing.
  if (const auto* x = a.get_if<d_action::Append>()) return !x->if_file_exists || d_file_exists(g, x->dialogue);
  if (const auto* x = a.get_if<d_action::Append_early>()) return !x->if_file_exists || d_file_exists(g, x->dialogue);
  if (const auto* x = a.get_if<d_action::Chain3>())
    return !x->chain.if_file_exists || d_file_exists(g, x->chain.dialogue);
  return true;
}

// Phase 1b: EXTERN IF_FILE_EXISTS transitions to a dialogue the game
// lacks are dropped.
void drop_missing_targets(game& g, std::vector<dlg::trans>& list) {
  // Only SYMBOLIC targets are dropped; a COPY_TRANS stays whatever its mark says. As above, the
  // game decides, not the table.
  std::erase_if(list, [&](const dlg::trans& t) {
    return t.next.kind == dlg::next::SYMBOLIC && t.next.if_file_exists && !d_file_exists(g, t.next.dialogue);
  });
}

void drop_missing_targets(game& g, std::vector<dlg::state>& states) {
  for (dlg::state& s : states) drop_missing_targets(g, s.trans);
}

void drop_missing_targets(game& g, d_action& a) {
  switch (a.kind()) {
    case d_action::CREATE: drop_missing_targets(g, std::get<d_action::Create>(a.value).dialogue.states); break;
    case d_action::APPEND: drop_missing_targets(g, std::get<d_action::Append>(a.value).states); break;
    case d_action::APPEND_EARLY: drop_missing_targets(g, std::get<d_action::Append_early>(a.value).states); break;
    case d_action::REPLACE: drop_missing_targets(g, std::get<d_action::Replace>(a.value).states); break;
    case d_action::EXTEND_BOTTOM:
      drop_missing_targets(g, std::get<d_action::Extend_bottom>(a.value).transitions);
      break;
    case d_action::EXTEND_TOP: drop_missing_targets(g, std::get<d_action::Extend_top>(a.value).transitions); break;
    // For a chain only the ending's transitions are filtered; its entries are left alone here.
    case d_action::CHAIN3: drop_missing_targets(g, std::get<d_action::Chain3>(a.value).chain.ending); break;
    default: break;
  }
}

// Phase 4: every dialogue an action names is loaded (in the order the
// action names them).
void load_named_dialogues(game& g, const d_action& a) {
  const std::string_view why = action_to_str(a);
  switch (a.kind()) {
    // The CREATE phase has already entered this dialogue.
    case d_action::CREATE: return;
    case d_action::APPEND: {
      const auto& x = std::get<d_action::Append>(a.value);
      return make_available(why, g, x.dialogue, x.if_file_exists);
    }
    case d_action::APPEND_EARLY: {
      const auto& x = std::get<d_action::Append_early>(a.value);
      return make_available(why, g, x.dialogue, x.if_file_exists);
    }
    case d_action::CHAIN: {
      const chain_record& c = std::get<d_action::Chain>(a.value).chain;
      make_available(why, g, c.dialogue, false);
      for (const auto& [speaker, text] : c.texts) make_available(why, g, speaker, false);
      return;
    }
    case d_action::REPLACE_ACTION_TEXT: {
      const auto& x = std::get<d_action::Replace_action_text>(a.value);
      // A regular expression names no single file to look up, so nothing is loaded for it here.
      if (!x.names_are_regexps)
        for (const std::string& name : x.dialogues) make_available(why, g, name, false);
      return;
    }
    case d_action::REPLACE_TRIGGER_TEXT: {
      const auto& x = std::get<d_action::Replace_trigger_text>(a.value);
      if (!x.name_is_regexp) make_available(why, g, x.dialogue, false);
      return;
    }
    case d_action::CHAIN3: {
      const chain3_record& c = std::get<d_action::Chain3>(a.value).chain;
      make_available(why, g, c.dialogue, c.if_file_exists);
      for (const chain_entry& e : c.entries) make_available(why, g, e.speaker, e.if_file_exists);
      return;
    }
    default: break;
  }
  // Kinds 3 to 14 name one dialogue each, in their field "dialogue" (a
  // text; CREATE's field of that name is the whole dialogue).
  std::visit(
      [&](const auto& x) {
        // The visitor is instantiated for every alternative, including those that returned above,
        // so both tests must be made at compile time. The second excludes CREATE, whose field is a
        // whole dialogue and no name.
        if constexpr (requires { x.dialogue; })
          if constexpr (std::is_convertible_v<decltype(x.dialogue), std::string>)
            make_available(why, g, x.dialogue, false);
      },
      a.value);
  if (const auto* x = a.get_if<d_action::Alter_trans>()) {
    for (const auto& [key, value] : x->changes) {
      if (uppercase(key) != "EPILOGUE") continue;
      if (value.kind == alter_value::ALTER_STRING) throw Failure("LSE on EPILOGUE in ALTER_TRANS");
      const std::vector<std::string> words = detail::split_at_blanks(value.text);
      // An EPILOGUE can bring in a second dialogue: "EXTERN foo 3" splits into three words and
      // loads FOO. A single word such as "EXIT" loads nothing.
      if (words.size() == 3 && words[0] == "EXTERN") make_available(why, g, uppercase(words[1]), false);
    }
  }
}

// The states of an action that the COPY_TRANS passes reach where they
// stand in the dialogues.
void expand_placed(game& g, size_t action, bool late) {
  // Placements are followed instead of the action's own list, whose states have been moved into
  // the table. Those replaced by a later action no longer hold and are passed over.
  for (const detail::Compile::Placement& p : current->placements[action])
    if (current->holds(p))
      detail::expand_copy_trans(g, p.dialogue->states[static_cast<size_t>(p.index)].trans, late);
}

void expand_states(game& g, std::vector<dlg::state>& states) {
  for (dlg::state& s : states) detail::expand_copy_trans(g, s.trans, false);
}

// Phase 5: the early COPY_TRANS pass over one action.
void early_copy_trans(game& g, d_action& a, size_t index) {
  switch (a.kind()) {
    case d_action::CREATE:
    // These two kinds already have their states in the table, so they are reached through the
    // placements. The kinds below still carry theirs, and are expanded before being applied.
    case d_action::APPEND_EARLY: expand_placed(g, index, false); break;
    case d_action::APPEND: expand_states(g, std::get<d_action::Append>(a.value).states); break;
    case d_action::REPLACE: expand_states(g, std::get<d_action::Replace>(a.value).states); break;
    case d_action::EXTEND_BOTTOM:
      detail::expand_copy_trans(g, std::get<d_action::Extend_bottom>(a.value).transitions, false);
      break;
    case d_action::EXTEND_TOP:
      detail::expand_copy_trans(g, std::get<d_action::Extend_top>(a.value).transitions, false);
      break;
    case d_action::CHAIN3: detail::expand_copy_trans(g, std::get<d_action::Chain3>(a.value).chain.ending, false); break;
    default: break;
  }
}

// Postprocessing, step 1: every text of the dialogue becomes a string
// number.
void resolve_strings(game& g, const std::string& name, dlg::dlg& d) {
  try {
    for (dlg::state& s : d.states) {
      // Every state has a say text, while reply and journal may be absent and then stay absent.
      s.say = kemlu::dc::resolve_tlk_string(g, s.say);
      for (dlg::trans& t : s.trans) {
        if (t.reply) *t.reply = kemlu::dc::resolve_tlk_string(g, *t.reply);
        if (t.journal) t.journal->text = kemlu::dc::resolve_tlk_string(g, t.journal->text);
      }
    }
  } catch (const std::exception&) {
    log_and_print("ERROR: cannot resolve strings in %s\n", name);
    throw;
  }
}

// Postprocessing, step 2: every symbolic target becomes a state number.
void resolve_labels(game& g, dlg::dlg& d) {
  for (dlg::state& s : d.states)
    for (dlg::trans& t : s.trans)
      if (t.next.kind == dlg::next::SYMBOLIC) {
        // The number must be computed before the next line moves the dialogue name away. State
        // labels are left in place, since dialogues handled later may still refer to them.
        const int n = resolve_label(g, t.next.dialogue, t.next.label);
        t.next = dlg::next::absolute(std::move(t.next.dialogue), n);
      }
}

}  // namespace

void dc(game& g, std::deque<queued_action> actions) {
  // Declared before the guard, so on leaving, by return or exception, current is put back before
  // this record is destroyed. Saving the outer pointer lets one compile run inside another.
  detail::Compile compile;
  detail::Compile* const outer = current;
  current = &compile;
  struct Restore {
    detail::Compile* outer;
    ~Restore() { current = outer; }
  } restore{outer};

  // Phase and where are kept up to date only for the message in the final catch; where holds a D
  // file name at first and a dialogue name in the sweeps over the table.
  std::string_view phase;
  std::string where;
  try {
    phase = "preprocess IF_FILE_EXISTS";
    {
      // Unwanted actions go before anything is created or loaded, so they cannot bring a dialogue
      // into the table.
      std::deque<queued_action> kept;
      for (queued_action& q : actions) {
        where = q.file;
        if (passes_action_test(g, q.action)) kept.push_back(std::move(q));
      }
      actions = std::move(kept);
    }
    for (queued_action& q : actions) {
      where = q.file;
      try {
        drop_missing_targets(g, q.action);
      } catch (const std::exception&) {
        log_and_print("ERROR: Cannot process IF_FILE_EXISTS\n");
        throw;
      }
    }
    // Sized only after the filter, because placements are matched to actions by position. From
    // here on no action may be added or removed.
    compile.placements.resize(actions.size());

    phase = "preprocessing CREATE";
    // All BEGINs run before any other kind, so an action may use a dialogue that a later file
    // creates.
    for (size_t i = 0; i < actions.size(); ++i) {
      auto* x = actions[i].action.get_if<d_action::Create>();
      if (!x) continue;
      where = actions[i].file;
      compile.action_index = i;
      // A copy, since the dialogue holding the name is moved into the table below and the name is
      // still needed for the messages.
      const std::string name = x->dialogue.name;
      detail::check_dialogue_name(name);
      // insert would refuse a duplicate as well; testing here allows a message that tells the
      // modder what to change. Dialogues left from an earlier compile also count.
      if (state.available_dlgs.contains(name)) {
        log_and_print("BEGIN %s when %s is already loaded/created\n", name, name);
        log_and_print("(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name, name);
        throw Failure("invalid D file");
      }
      log_or_print("Adding %s to internal list of available DLGs\n", name);
      dlg::dlg& d = state.available_dlgs.insert(name, std::move(x->dialogue));
      for (size_t k = 0; k < d.states.size(); ++k) compile.place(d, static_cast<int>(k));
    }

    phase = "preprocessing APPEND_EARLY";
    for (size_t i = 0; i < actions.size(); ++i) {
      auto* x = actions[i].action.get_if<d_action::Append_early>();
      if (!x) continue;
      where = actions[i].file;
      compile.action_index = i;
      // The dialogue may be one just created or one from the game. These states go in before the
      // COPY_TRANS pass so that it can copy from them.
      make_available("APPEND_EARLY", g, x->dialogue, x->if_file_exists);
      dlg::dlg& d = detail::available(x->dialogue);
      for (dlg::state& s : x->states) {
        d.states.push_back(std::move(s));
        // Must follow the push, because place sizes its owner list by the current number of
        // states.
        compile.place(d, static_cast<int>(d.states.size()) - 1);
      }
      // The states have been moved out; clearing the list keeps their empty shells from being used
      // by later phases.
      x->states.clear();
    }
    for (queued_action& q : actions) {
      where = q.file;
      // All dialogues are loaded before any copying, so COPY_TRANS labels can be resolved against
      // the table.
      load_named_dialogues(g, q.action);
    }

    // Runs before the actions, so the copies show the source without the changes that the actions
    // phase makes; COPY_TRANS_LATE sees those changes.
    phase = "processing COPY_TRANS";
    for (size_t i = 0; i < actions.size(); ++i) {
      where = actions[i].file;
      early_copy_trans(g, actions[i].action, i);
    }

    phase = "processing .D actions";
    for (size_t i = 0; i < actions.size(); ++i) {
      where = actions[i].file;
      // place credits new states to this index, including those from actions that a chain
      // generates while it is processed.
      compile.action_index = i;
      process_action(g, actions[i].action);
    }
    // One past the end, so that place records nothing from here on.
    compile.action_index = actions.size();

    phase = "processing COPY_TRANS_LATE";
    for (size_t i = 0; i < actions.size(); ++i) {
      where = actions[i].file;
      expand_placed(g, i, true);
    }
    // What the pass above does not reach: transitions that EXTEND_TOP and
    // EXTEND_BOTTOM inserted and the last lines of chains.
    for (Dialogue_table::Entry& e : state.available_dlgs) {
      where = e.name;
      // Unlike the pass before it, this sweep also joins the COPY_TRANS_LATE transition's own
      // action to each copy. Expansion enters no dialogue in the table, which the loop over its
      // deque depends on.
      for (dlg::state& s : e.dialogue.states) detail::expand_copy_trans(g, s.trans, true, true);
    }

    phase = "postprocessing";
    // No state is added or relabelled after this point, so states_labelled may build its index
    // once per dialogue and keep it.
    compile.labels_frozen = true;
    for (Dialogue_table::Entry& e : state.available_dlgs) {
      where = e.name;
      stats::time("resolve strings", [&] { resolve_strings(g, e.name, e.dialogue); });
      stats::time("resolve labels", [&] { resolve_labels(g, e.dialogue); });
    }
  } catch (const std::exception& e) {
    // Inner handlers may already have printed a line of their own, so one failure can give
    // several. The table stays half processed for the caller to clear.
    log_and_print("ERROR: %s [%s]: %s\n", phase, where, exn_text(e));
    throw;
  }
}

}  // namespace kemlu::dcompile
