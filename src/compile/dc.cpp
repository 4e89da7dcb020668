// Game-text references: resolution into string-table numbers, the run's
// new strings, the translation stack, SET_STRING and the display forms.
// See dc.h for what this unit owns.
#include "compile/dc.h"

#include <algorithm>

#include "base/error.h"
#include "game/load.h"
#include "base/modder.h"
#include "base/stats.h"
#include "game/tlk.h"
#include "base/util.h"
#include "base/var.h"

namespace kemlu {

namespace dc {

// Turns references to game text into string numbers or display text, with one shared state behind
// all of it. A reference of the @n kind is first followed through the top translation table until
// a number or a written text comes out; a written text is then looked up in the loaded tables,
// next among this run's new strings, and may end as a new queued string. The new-string queue and
// its two maps describe the same strings, so code that changes one must change all three. The push
// functions decide which table those lookups see, and parsers reach the unit through the
// while-loading and collecting calls.
State state;

// ---------------------------------------------------------------------------
// Tables and collections.

Translation_table::Translation_table() { in_force_.reserve(511); }

// Appends without removing an earlier entry of the same number; only the map moves on to the
// newest position. The vector may reallocate here, so a pointer obtained from find must not be
// kept across an add.
void Translation_table::add(int number, tlk_string value, bool own) {
  entries_.push_back(trans_entry{number, std::move(value), own});
  in_force_.insert_or_assign(number, entries_.size() - 1);
}

const trans_entry* Translation_table::find(int number) const {
  auto it = in_force_.find(number);
  return it == in_force_.end() ? nullptr : &entries_[it->second];
}

// An entry is copied only when the map still points at its position, which drops the hidden ones.
// With 5 "a", 7 "b", 5 "c" added in that order, the map gives position 2 for 5, so the copy holds
// 7 "b" and then 5 "c".
Translation_table Translation_table::setup_copy() const {
  Translation_table t;
  for (size_t p = 0; p < entries_.size(); ++p)
    if (in_force_.at(entries_[p].number) == p) t.add(entries_[p].number, entries_[p].value, false);
  return t;
}

// The set insertion is both the duplicate test and the record. A text seen again keeps its old
// place in the list rather than moving to the front.
bool String_collection::add(const tlk_string& ts) {
  if (!seen_.insert(ts).second) return false;
  list_.push_front(ts);
  return true;
}

// The result of add is ignored on purpose: a text written twice is listed once but has two places,
// each of which may need rewriting. The number is the count after the push, so 0 stays free to
// mean that no place was recorded.
int String_collection::add_place(const tlk_string& ts, const Literal_spans& spans,
                                 std::shared_ptr<const Lexbuf> text) {
  add(ts);
  places_.push_back(Collected_place{ts, spans, std::move(text), false});
  return static_cast<int>(places_.size());
}

void String_collection::mark_forced(int n) {
  if (n >= 1 && static_cast<size_t>(n) <= places_.size()) places_[static_cast<size_t>(n) - 1].forced = true;
}

// The stack starts with one empty table because top_table fails on an empty stack, and additions
// may come before any push.
State::State() {
  new_string_by_index.reserve(255);
  new_string_index.reserve(32767);
  translation_stack.emplace_back();
}

namespace {

// The reference returned points into the stack's vector, so a push or pop may leave it dangling;
// fetch it again after either.
Translation_table& top_table() {
  if (state.translation_stack.empty()) throw Failure("no translation table in force");
  return state.translation_stack.back();
}

void report_missing(int n) { log_and_print("ERROR: No translation provided for @%d\n", n); }

// Follows @n through the top table to the first value that is not itself
// a translation reference. The walk is a loop with the numbers seen so
// far, so a translation that refers to itself, directly or through
// others, ends it instead of recursing for ever.
struct Trans_walk {
  const tlk_string* value = nullptr;  // null when the walk failed
  std::vector<int> chain;             // the numbers followed, outermost first
  int failed_at = 0;                  // the missing number, or the one that closes a cycle
};

// A failed walk leaves value null, with the path so far in chain. If @1 stands for @2 and @2 for
// @1, chain is 1, 2 and failed_at is 1; if @2 is missing instead, chain is again 1, 2 but
// failed_at is 2.
Trans_walk walk_translations(int n, bool warn_setup) {
  const Translation_table& top = top_table();
  Trans_walk w;
  for (int cur = n;;) {
    if (std::find(w.chain.begin(), w.chain.end(), cur) != w.chain.end()) {
      w.failed_at = cur;
      return w;
    }
    // Recorded before the lookup, so that a missing number is itself part of the chain and gets
    // reported with the others.
    w.chain.push_back(cur);
    const trans_entry* e = top.find(cur);
    if (!e) {
      w.failed_at = cur;
      return w;
    }
    // Checked at each link, so one reference can warn several times. An entry the mod adds later
    // under the same number has own set and hides the setup copy's entry, which silences the
    // warning.
    if (warn_setup && !e->own && modder::get("SETUP_TRA") == modder_mode::WARN) {
      log_and_print("WARNING: @%i taken from setup.tra.\n", cur);
      KEMLU_SET_ERRORS();
    }
    if (e->value.kind != tlk_string::TRANS_REF) {
      w.value = &e->value;
      return w;
    }
    cur = e->value.number;
  }
}

// The value in force for @n, for the readers that do not resolve it: a
// missing translation (or one that comes back to itself) is reported and
// fails with Not_found.
const tlk_string& translation_of(int n) {
  const Trans_walk w = walk_translations(n, false);
  if (!w.value) {
    report_missing(w.failed_at);
    throw Not_found();
  }
  return *w.value;
}

// Builds a new value and leaves the written one alone, so the same reference can give another
// text, and another number, once the variables have changed.
lse substituted(const lse& l) {
  return lse{var::get_string(l.male), var::get_string(l.male_sound), var::get_string(l.female),
             var::get_string(l.female_sound)};
}

int resolve_local(bool can_create, const game& g, const lse& written) {
  lse l = substituted(written);
  const std::optional<int> found = stats::time("find local string", [&]() -> std::optional<int> {
    // Most new texts are not in the index at all: one probe tells, and
    // spares the search's not-found failure.
    if (!g.dialog_search.any_of(l.male, [](int) { return true; })) return std::nullopt;
    // The probe above looks at the male text alone, so the full search can still fail. That
    // failure becomes an empty result, which lets the run's new strings be tried next.
    try {
      return tlk::find_string_fast(l, g.dialog, g.female(), g.dialog_search);
    } catch (const Not_found&) {
      return std::nullopt;
    }
  });
  if (found) return *found;
  return stats::time("strings to add", [&]() -> int {
    auto it = state.new_string_index.find(l);
    if (it != state.new_string_index.end()) return it->second;
    if (!can_create) throw Not_found();
    // The number and the queue position must stay in step: with 1000 loaded strings the first new
    // one gets 1000 and stands at position 0. set_string relies on this when it subtracts the
    // table's length to find the slot.
    const int n = state.next_new_string_index;
    state.new_string_queue.push_back(l);
    state.new_string_by_index.insert_or_assign(n, l);
    // The text is moved only here, after the queue and the other map have taken their copies.
    state.new_string_index.insert_or_assign(std::move(l), n);
    ++state.next_new_string_index;
    return n;
  });
}

// The new string numbered i, when i lies past the loaded male table.
const lse* new_string(const game& g, long long i) {
  if (i < static_cast<long long>(g.dialog.size())) return nullptr;
  auto it = state.new_string_by_index.find(static_cast<int>(i));
  return it == state.new_string_by_index.end() ? nullptr : &it->second;
}

}  // namespace

// ---------------------------------------------------------------------------
// Resolution.

tlk_string resolve_tlk_string_internal(bool can_create, bool show_errors, const game& g, const tlk_string& ts) {
  switch (ts.kind) {
    case tlk_string::STRING_REF: return ts;
    case tlk_string::LOCAL_STRING: return tlk_string::string_ref(resolve_local(can_create, g, ts.local));
    case tlk_string::TRANS_REF: break;
  }
  const Trans_walk w = walk_translations(ts.number, true);
  if (w.value) {
    try {
      // The walk stops only at a value that is not a translation reference, so this recursion goes
      // one level deep. A Not_found from it, possible when creation is off, falls through to the
      // same reports as a broken chain.
      return resolve_tlk_string_internal(can_create, show_errors, g, *w.value);
    } catch (const Not_found&) {
    }
  }
  // Each translation of the chain is reported, innermost first, as the
  // failure passes back through it.
  if (show_errors)
    for (auto it = w.chain.rbegin(); it != w.chain.rend(); ++it) report_missing(*it);
  throw Not_found();
}

tlk_string resolve_tlk_string(const game& g, const tlk_string& ts) {
  return resolve_tlk_string_internal(true, true, g, ts);
}

std::optional<tlk_string> resolve_tlk_string_opt(const game& g, const std::optional<tlk_string>& ts) {
  if (!ts) return std::nullopt;
  return resolve_tlk_string(g, *ts);
}

// Resolving during the parse fixes @n to the table on top at that moment. A reference kept as
// written is looked up later, in whatever table is on top by then.
tlk_string resolve_string_while_loading(const tlk_string& ts) {
  return state.game_while_loading ? resolve_tlk_string(*state.game_while_loading, ts) : ts;
}

void set_string_while_loading(int index, const tlk_string& ts) {
  if (!state.game_while_loading) throw Failure("cannot set strings at this point: no game loaded");
  set_string(*state.game_while_loading, index, ts, true);
}

int collect_string(const tlk_string& ts, const Literal_spans& spans) {
  if (!state.collected_strings) return 0;
  std::shared_ptr<const Lexbuf> text;
  // The innermost context is the one whose bytes the spans count. The shared pointer keeps that
  // buffer alive after its parse has ended, so the spans stay usable.
  if (!parsing::state.context_stack.empty()) text = parsing::state.context_stack.back().lexer_buffer;
  return state.collected_strings->add_place(ts, spans, std::move(text));
}

// ---------------------------------------------------------------------------
// SET_STRING.

namespace {

[[noreturn]] void out_of_range(long long i, long long end) {
  log_and_print("SET_STRING %d out of range 0 -- %d\n", i, end);
  throw Failure("SET_STRING out of range");
}

// Gives the male and female entries as copies, so the caller can substitute in them without
// touching the tables, even when the source is the string being overwritten.
std::pair<tlk_entry, tlk_entry> entries_of(const game& g, const tlk_string& ts, bool allow_strrefs) {
  switch (ts.kind) {
    case tlk_string::LOCAL_STRING: return tlk::lse_to_tlk_string(ts.local);
    case tlk_string::STRING_REF: {
      if (!allow_strrefs) throw Failure("SET_STRING does not allow #strrefs");
      const long long j = ts.number;
      const long long len = static_cast<long long>(g.dialog.size());
      const long long q = static_cast<long long>(state.new_string_queue.size());
      if (j < 0 || j >= len + q) out_of_range(j, len + q);
      if (j < len) {
        const tlk_entry& m = g.dialog[static_cast<size_t>(j)];
        // Without a female table the male entry serves for both halves.
        if (!g.dialogf) return {m, m};
        if (j >= static_cast<long long>(g.dialogf->size())) out_of_bounds();
        return {m, (*g.dialogf)[static_cast<size_t>(j)]};
      }
      return tlk::lse_to_tlk_string(state.new_string_queue[static_cast<size_t>(j - len)]);
    }
    case tlk_string::TRANS_REF: break;
  }
  // The permission is passed on, so @n standing for a #number is refused just like a #number
  // written directly. The value returned is no translation reference, so one further call settles
  // it.
  return entries_of(g, translation_of(ts.number), allow_strrefs);
}

void substitute(tlk_entry& e) {
  e.text = var::get_string(e.text);
  e.sound = var::get_string(e.sound);
}

}  // namespace

// The source is read and both range checks are made before anything is written, which is what
// keeps a failure from leaving a half-made change. With 1000 loaded and 3 new strings, 0 to 999 go
// to the tables, 1000 to 1002 to the queue, and 1003 is refused.
void set_string(game& g, int index, const tlk_string& ts, bool allow_strrefs) {
  auto [male, female] = entries_of(g, ts, allow_strrefs);
  substitute(male);
  substitute(female);
  const long long i = index;
  const long long len = static_cast<long long>(g.dialog.size());
  const long long q = static_cast<long long>(state.new_string_queue.size());
  if (i < 0 || i >= len + q) out_of_range(i, len + q);

  if (i < len) {
    const size_t k = static_cast<size_t>(i);
    if (g.dialogf && k >= g.dialogf->size()) out_of_bounds();
    // Must come before the moves below, which overwrite the old entries. With no female table the
    // male entry fills the female half of the record.
    g.strset_undo.push_front(strset_undo_entry{index, g.dialog[k], g.dialogf ? (*g.dialogf)[k] : g.dialog[k]});
    if (g.dialogf) {
      (*g.dialogf)[k] = std::move(female);
      g.dialogf_modified = true;
    }
    g.dialog[k] = std::move(male);
    g.dialog_modified = true;
    return;
  }

  // A new string of this run: replaced where it stands in the queue.
  lse& slot = state.new_string_queue[static_cast<size_t>(i - len)];
  auto [old_male, old_female] = tlk::lse_to_tlk_string(slot);
  // The queue stores only the four texts, so on this path the other fields of the entries are
  // dropped.
  lse replacement{std::move(male.text), std::move(male.sound), std::move(female.text), std::move(female.sound)};
  g.strset_undo.push_front(strset_undo_entry{index, std::move(old_male), std::move(old_female)});
  auto old = state.new_string_index.find(slot);
  // Two new strings can come to share a text. If 1000 is "A" and 1001 is then set to "A", the
  // index gives 1001 for "A"; a later change of 1000 must leave that entry alone, hence the test
  // on the number.
  if (old != state.new_string_index.end() && old->second == index) state.new_string_index.erase(old);
  state.new_string_index.insert_or_assign(replacement, index);
  state.new_string_by_index.insert_or_assign(index, replacement);
  // Done last, because the lookup of the old text above reads the slot through this same
  // reference.
  slot = std::move(replacement);
  g.dialog_modified = true;
}

// ---------------------------------------------------------------------------
// Display.

namespace {

std::string invalid_strref(long long i) { return sprintf("<Invalid Strref %d>", i); }

}  // namespace

std::string single_string_of_tlk_string(const game& g, const tlk_string& ts) {
  switch (ts.kind) {
    case tlk_string::STRING_REF: {
      const long long i = ts.number;
      if (i >= 0 && i < static_cast<long long>(g.dialog.size())) return g.dialog[static_cast<size_t>(i)].text;
      if (const lse* l = new_string(g, i)) return l->male;
      return invalid_strref(i);
    }
    case tlk_string::LOCAL_STRING: return ts.local.male;
    case tlk_string::TRANS_REF: break;
  }
  return single_string_of_tlk_string(g, translation_of(ts.number));
}

std::string single_string_of_tlk_string_safe(const game& g, const tlk_string& ts) {
  switch (ts.kind) {
    case tlk_string::STRING_REF: {
      // Tried first because it yields nothing for a loaded number; those, and numbers known
      // nowhere, go on to the table's own printer.
      if (const lse* l = new_string(g, ts.number)) {
        std::string s = tlk::kemlu_quotify(l->male);
        if (!l->male_sound.empty()) s += " [" + l->male_sound + "]";
        return s;
      }
      return tlk::pretty_print_q(g.dialog, ts.number, true, false);
    }
    case tlk_string::LOCAL_STRING: return ts.local.male;
    case tlk_string::TRANS_REF: break;
  }
  const int n = ts.number;
  const Trans_walk w = walk_translations(n, false);
  if (w.value) return single_string_of_tlk_string(g, *w.value);
  // What the display of the value in force would have reported first.
  if (w.failed_at != n) report_missing(w.failed_at);
  report_missing(n);
  log_and_print("Continuing despite error.\n");
  KEMLU_SET_ERRORS();
  return "UNDEFINED STRING:   @" + std::to_string(n);
}

std::string pretty_print_no_quote(const std::vector<tlk_entry>& entries, int index, bool female, bool sound_only) {
  if (index < static_cast<long long>(entries.size())) return tlk::pretty_print_q(entries, index, false, sound_only);
  auto it = state.new_string_by_index.find(index);
  if (it == state.new_string_by_index.end()) return tlk::pretty_print_q(entries, index, false, sound_only);
  const lse& l = it->second;
  if (female) return sound_only ? l.female_sound : l.female;
  return sound_only ? l.male_sound : l.male;
}

// ---------------------------------------------------------------------------
// Translation stack.

void push_trans() {
  if (util_state.debug_internal_flag) log_and_print("Push_Trans()\n");
  state.translation_stack.emplace_back();
}

// Unlike the setup copy, this one keeps hidden entries and each entry's own mark. Later additions
// go to the copy and disappear with it at pop_trans.
void push_copy_trans() {
  if (util_state.debug_internal_flag) log_and_print("Push_Copy_Trans()\n");
  if (state.translation_stack.empty()) {
    state.translation_stack.emplace_back();
  } else {
    Translation_table copy = state.translation_stack.back();
    state.translation_stack.push_back(std::move(copy));
  }
}

void push_copy_trans_modder() {
  // The debug text has no line end because the branch taken below prints the rest of the line.
  if (util_state.debug_internal_flag) log_and_print("Push_Copy_Trans_Modder(): ");
  switch (modder::get("SETUP_TRA")) {
    case modder_mode::FAIL: push_trans(); break;
    case modder_mode::WARN: {
      if (util_state.debug_internal_flag) log_and_print("Modder algorithm.\n");
      Translation_table copy =
          state.translation_stack.empty() ? Translation_table() : state.translation_stack.back().setup_copy();
      state.translation_stack.push_back(std::move(copy));
      break;
    }
    case modder_mode::NONE: push_copy_trans(); break;
  }
}

void pop_trans() {
  if (util_state.debug_internal_flag) log_and_print("Pop_Trans()\n");
  if (state.translation_stack.empty()) throw Failure("no translation table to pop");
  state.translation_stack.pop_back();
}

void add_trans_strings(const std::vector<std::pair<int, tlk_string>>& strings) {
  Translation_table& top = top_table();
  // Within one batch a repeated number is allowed; the later pair is the one in force.
  for (const auto& [n, value] : strings) top.add(n, value, true);
}

const Translation_table& top_trans() { return top_table(); }

void test_trans(const std::function<void(const std::string&)>& printer, const game& g) {
  const long long len = static_cast<long long>(g.dialog.size());
  for (const trans_entry& e : top_table().entries()) {
    // Resolves the entry's value directly instead of looking up its number, so a hidden entry
    // shows its own result. This is not a pure listing: a text found nowhere is queued as a new
    // string, and its number, at or past the table's length, is then left out of the output.
    const tlk_string r = resolve_tlk_string(g, e.value);
    if (r.number >= 0 && r.number < len) printer(sprintf("@%d is #%d\n", e.number, r.number));
  }
}

}  // namespace dc
}  // namespace kemlu
