// Game-text references: the tlk_string that every parser of the program
// produces and lse, a text written in a source; and everything that turns
// a reference into a string-table number or into display text. That is
// resolution (variable substitution, the loaded table's text index, reuse
// of a string added earlier in the run, a new string numbered at once and
// queued), the run's list of new strings, the stack of translation tables
// in which @n is looked up, SET_STRING with its undo records, and the
// listing behind the driver's translation test.
//
// Owns: the new strings of the run (numbers, queue and both maps), the
// translation stack, the flags the parsers and tools read while they
// handle game text. Does not: load or write the string tables, or append
// the new strings to them at the end of the run (the game-loading unit
// does), nor parse translation files (the D grammar does).
//
// The two value types, lse and tlk_string, are defined with the string
// tables (game/game_text.h) so that the game can hold them; this header
// names tlk_entry and game without their definitions.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/parsing.h"
#include "game/game_text.h"

namespace kemlu {

struct tlk_entry;
struct game;

namespace dc {

/// One translation: what @number stands for. own is false for the
/// entries of a copy of the setup translation pushed for a COMPILE.
struct trans_entry {
  int number = 0;
  tlk_string value;
  bool own = true;
};

/// A translation table: every entry added, in the order added. Several
/// entries may share a number; the one added last is in force and hides
/// the earlier ones, which stay in the table.
class Translation_table {
 public:
  Translation_table();
  void add(int number, tlk_string value, bool own);
  /// The entry in force for number, or nullptr.
  const trans_entry* find(int number) const;
  /// Every entry, hidden ones included, oldest first.
  const std::vector<trans_entry>& entries() const { return entries_; }
  /// A table of the entries in force only, in the same order, each with
  /// own false.
  Translation_table setup_copy() const;

 private:
  std::vector<trans_entry> entries_;
  std::unordered_map<int, size_t> in_force_;  // number -> position in entries_
};

/// Where a local string stands in the text a parser read, so that the
/// translation tools can rewrite it in its place: the bytes of its male
/// text (every piece of a "^" chain with their delimiters), of its sound
/// with the brackets, of its female text and of the female sound. A part
/// the source does not write (no sound, no female text of its own) is an
/// empty span.
struct Literal_spans {
  parsing::Span male, male_sound, female, female_sound;
};

/// One local string a parser built while collection was on, and where.
struct Collected_place {
  tlk_string string;
  Literal_spans spans;
  /// The text the spans index: the innermost one being read when the
  /// string was built (a piece of another text for a nested parse);
  /// nullptr when nothing was being read.
  std::shared_ptr<const Lexbuf> text;
  /// The string is the text of a !n reference.
  bool forced = false;
};

/// The local strings the parsers have built while collection is on:
/// newest first, each at most once; and every place where one was built,
/// oldest first.
class String_collection {
 public:
  /// Puts ts in front unless an equal string is there; false then.
  bool add(const tlk_string& ts);
  const std::deque<tlk_string>& newest_first() const { return list_; }
  size_t size() const { return list_.size(); }

  /// add(ts), and records the place; gives the place's number (1 for the
  /// first place recorded).
  int add_place(const tlk_string& ts, const Literal_spans& spans, std::shared_ptr<const Lexbuf> text);
  /// Place number n (as add_place gave it) is the text of a !n reference;
  /// any other number is ignored.
  void mark_forced(int n);
  const std::vector<Collected_place>& places() const { return places_; }

 private:
  std::deque<tlk_string> list_;
  std::unordered_set<tlk_string, tlk_string_hash> seen_;
  std::vector<Collected_place> places_;
};

/// State of the unit for the run; nothing here is reset between TP2 files.
struct State {
  State();

  // New strings. The queue holds the strings numbered from the loaded
  // male table's length up to next_new_string_index - 1, in number
  // order, and both maps agree with it.
  std::vector<lse> new_string_queue;
  std::unordered_map<int, lse> new_string_by_index;
  std::unordered_map<lse, int, lse_hash> new_string_index;
  /// The number the next new string gets; the driver sets it to the
  /// length of the loaded male table after loading the game.
  int next_new_string_index = 0;

  /// The translation tables, top last. @n is looked up in the top table
  /// only. One empty table at start-up.
  std::vector<Translation_table> translation_stack;

  /// Set by the installer after pushing the setup translation's copy for a
  /// COMPILE; cleared by the translation-file loader.
  bool using_setup_tra_strings = false;
  /// The game on which the parsers resolve @n and set !n entries while
  /// they parse; none keeps texts as written. Callers set it around a
  /// parse and restore it afterwards. Not owned.
  game* game_while_loading = nullptr;
  /// While it holds a collection, every local string a parser builds is
  /// added to it (the translation tools switch it on and read it).
  std::optional<String_collection> collected_strings;
  /// While set, the script grammar accepts a string it cannot resolve.
  bool allow_unresolved_strings = false;
};
extern State state;

// --- Resolution -------------------------------------------------------------

/// The STRING_REF of a reference. A STRING_REF is returned as it is (no
/// range test). A local string has its four texts %NAME%-substituted,
/// then is found in the loaded tables through their text index, else
/// among this run's new strings, else (with can_create) becomes the next
/// new string, else fails with Not_found silently. @n resolves what is in
/// force for n in the top translation table (an entry of the setup copy
/// warns under SETUP_TRA WARN); a missing translation, a failed
/// resolution of its value, or a chain of translations that comes back to
/// itself fails with Not_found after "ERROR: No translation provided for
/// @%d\n" for each translation of the chain, innermost first (with
/// show_errors).
tlk_string resolve_tlk_string_internal(bool can_create, bool show_errors, const game& g, const tlk_string& ts);
/// resolve_tlk_string_internal with can_create and show_errors set.
tlk_string resolve_tlk_string(const game& g, const tlk_string& ts);
/// Nothing stays nothing; a value is resolved with resolve_tlk_string.
std::optional<tlk_string> resolve_tlk_string_opt(const game& g, const std::optional<tlk_string>& ts);

/// What a parser does with @n as it reads it: resolve_tlk_string on
/// game_while_loading, or ts unchanged when there is none.
tlk_string resolve_string_while_loading(const tlk_string& ts);
/// What a parser does with a !n text: set_string on game_while_loading
/// (allowing #n sources); the failure "cannot set strings at this point:
/// no game loaded" when there is none.
void set_string_while_loading(int index, const tlk_string& ts);
/// What a parser does with every local string it builds: adds it to
/// collected_strings when collection is on, with its place in the text
/// being read (String_collection::add_place). Gives the place's number,
/// which the parser may keep in the string's number field to tell later
/// which place a string of its result came from; 0 while collection is
/// off.
int collect_string(const tlk_string& ts, const Literal_spans& spans = {});

// --- SET_STRING ---------------------------------------------------------------

/// Overwrites string index with the entries ts gives (texts and sounds
/// %NAME%-substituted; flags, volume and pitch as ts gives them): an entry
/// of the loaded tables, its previous entries pushed onto
/// g.strset_undo; or a new string of this run, replaced in place in the
/// queue and both maps. A #n source needs allow_strrefs ("SET_STRING does
/// not allow #strrefs"); a #n or index outside the loaded and new strings
/// prints "SET_STRING %d out of range 0 -- %d\n" and fails with
/// "SET_STRING out of range". A failure changes nothing.
void set_string(game& g, int index, const tlk_string& ts, bool allow_strrefs);

// --- Display ------------------------------------------------------------------

/// The text a reference stands for: an entry's male text (a new string of
/// this run shows its male text; any other number "<Invalid Strref %d>"),
/// a local string's male text unsubstituted, or the display of what is in
/// force for @n. A missing translation (or one that comes back to itself)
/// prints "ERROR: No translation provided for @%d\n" and fails with
/// Not_found.
std::string single_string_of_tlk_string(const game& g, const tlk_string& ts);
/// As single_string_of_tlk_string, with an entry quoted and followed by
/// its sound, and a missing translation reported, counted as a warning
/// and shown as "UNDEFINED STRING:   @" n instead of failing.
std::string single_string_of_tlk_string_safe(const game& g, const tlk_string& ts);
/// Entry index of entries unquoted (its sound with sound_only); past the
/// table's end a new string of this run (its female half with female);
/// otherwise "<Invalid Strref %d>".
std::string pretty_print_no_quote(const std::vector<tlk_entry>& entries, int index, bool female, bool sound_only);

// --- Translation stack ------------------------------------------------------

/// Pushes an empty table.
void push_trans();
/// Pushes a copy of the top table (an empty one when there is none).
void push_copy_trans();
/// By the SETUP_TRA setting: FAIL pushes an empty table, WARN a copy of
/// the entries in force marked as the setup translation's, NONE (also
/// whenever the diagnostics are off) a plain copy.
void push_copy_trans_modder();
/// Removes the top table; fails when there is none.
void pop_trans();
/// Adds each (number, value) to the top table, in order, as the mod's own.
void add_trans_strings(const std::vector<std::pair<int, tlk_string>>& strings);
/// The top table; fails when the stack is empty.
const Translation_table& top_trans();

/// Resolves every entry of the top table (hidden ones included, oldest
/// first) with resolve_tlk_string and passes "@%d is #%d\n" to printer for
/// each that gives an entry of the loaded male table. A failure ends the
/// listing.
void test_trans(const std::function<void(const std::string&)>& printer, const game& g);

}  // namespace dc
}  // namespace kemlu
