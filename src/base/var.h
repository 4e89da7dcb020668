// The store of script variables for the whole run: integers (32 bits,
// wrapping) and texts, keyed "%NAME%" for variables that scripts set by
// name and by their bare name for the built-in offset names. A key may
// have several bindings (locals shadow); a lookup sees the newest.
// Script functions and macros run inside a scope (var_push .. var_pop)
// that undoes every change made in it. Also here: %NAME% substitution in
// texts, the 97 built-in offset names and the platform variables
// KEMLU_ARCH, KEMLU_OS and KEMLU_VER.
//
// Scopes are kept as an undo journal rather than as whole copies, so that
// entering a function costs nothing however many variables there are;
// what a scope sees and what its end restores is exactly what a copy
// would give.
//
// Owns: the variable table, the array-key table, their scopes, the
// substitution engine. Does not: evaluate expressions or know arrays
// beyond keeping their recorded keys.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kemlu {

/// A script variable's value: a 32-bit integer or a text (kinds in this
/// order).
struct var_value {
  enum Kind { Int = 0, String = 1 };
  Kind kind = Int;
  std::int32_t i = 0;
  std::string s;  ///< String only

  static var_value of_int(std::int32_t n) { return {Int, n, {}}; }
  static var_value of_string(std::string text) { return {String, 0, std::move(text)}; }
  /// A String as it is, an Int in decimal.
  std::string text() const { return kind == String ? s : std::to_string(i); }
  bool operator==(const var_value&) const = default;
};

}  // namespace kemlu

namespace kemlu::var {

struct Text_hash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// A table from keys to stacks of bindings (the newest visible) that can
/// be saved and restored: everything changed after save() is undone by the
/// matching restore(). Only the first change of a key after a save keeps
/// a copy of its bindings, so a save costs nothing until keys change.
template <class V>
class Scoped_table {
 public:
  /// The newest binding of key, or nullptr.
  const V* find(std::string_view key) const {
    auto it = map_.find(key);
    return it == map_.end() || it->second.bindings.empty() ? nullptr : &it->second.bindings.back();
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  /// Replaces the newest binding of key, or adds one when there is none.
  void replace(std::string_view key, V value) {
    Entry& e = touch(key);
    if (e.bindings.empty()) {
      e.bindings.push_back(std::move(value));
      ++live_;
    } else {
      e.bindings.back() = std::move(value);
    }
  }
  /// Adds a binding on top of the others, shadowing them.
  void add(std::string_view key, V value) {
    Entry& e = touch(key);
    if (e.bindings.empty()) ++live_;
    e.bindings.push_back(std::move(value));
  }
  /// Removes the newest binding, uncovering the one before; false when
  /// there is none.
  bool remove(std::string_view key) {
    auto it = map_.find(key);
    if (it == map_.end() || it->second.bindings.empty()) return false;
    Entry& e = touch(key);
    e.bindings.pop_back();
    if (e.bindings.empty()) {
      --live_;
      if (saves_.empty()) map_.erase(it);
    }
    return true;
  }
  /// The newest binding, to be changed in place (the change is undone by
  /// restore() like any other), or nullptr when there is none.
  V* modify(std::string_view key) {
    if (!contains(key)) return nullptr;
    return &touch(key).bindings.back();
  }
  /// Removes every binding of every key.
  void clear() {
    if (saves_.empty()) {
      map_.clear();
    } else {
      const std::uint64_t id = saves_.back().id;
      for (auto& [key, e] : map_) {
        if (e.bindings.empty()) continue;
        if (e.saved_in != id) {
          journal_.push_back({key, std::move(e.bindings), e.saved_in});
          e.saved_in = id;
        }
        e.bindings.clear();
      }
    }
    live_ = 0;
  }
  /// Calls f(key, newest binding) for every bound key, in no set order.
  template <class F>
  void for_each(F&& f) const {
    for (const auto& [key, e] : map_)
      if (!e.bindings.empty()) f(std::string_view(key), e.bindings.back());
  }
  /// The number of bound keys.
  size_t size() const { return live_; }

  void save() { saves_.push_back({next_id_++, journal_.size()}); }
  /// Undoes every change since the newest save; false when there is none.
  bool restore() {
    if (saves_.empty()) return false;
    const Save s = saves_.back();
    saves_.pop_back();
    for (size_t j = journal_.size(); j-- > s.journal_start;) {
      Undo& u = journal_[j];
      auto it = map_.find(u.key);
      if (it == map_.end()) it = map_.emplace(u.key, Entry{}).first;
      Entry& e = it->second;
      live_ -= !e.bindings.empty();
      live_ += !u.bindings.empty();
      e.bindings = std::move(u.bindings);
      e.saved_in = u.saved_in;
      if (e.bindings.empty()) map_.erase(it);
    }
    journal_.resize(s.journal_start);
    return true;
  }
  /// Saves not yet restored.
  size_t saves() const { return saves_.size(); }

 private:
  struct Entry {
    std::vector<V> bindings;      // oldest first; empty: unbound
    std::uint64_t saved_in = 0;   // the save whose journal holds this key's earlier bindings
  };
  struct Undo {
    std::string key;
    std::vector<V> bindings;
    std::uint64_t saved_in;
  };
  struct Save {
    std::uint64_t id;
    size_t journal_start;
  };

  // The entry of key, made if missing, after its bindings were kept for
  // the newest save. While a save is open, unbound entries stay in the
  // map so that they keep their mark.
  Entry& touch(std::string_view key) {
    auto it = map_.find(key);
    if (it == map_.end()) it = map_.emplace(std::string(key), Entry{}).first;
    Entry& e = it->second;
    if (!saves_.empty() && e.saved_in != saves_.back().id) {
      journal_.push_back({it->first, e.bindings, e.saved_in});
      e.saved_in = saves_.back().id;
    }
    return e;
  }

  std::unordered_map<std::string, Entry, Text_hash, std::equal_to<>> map_;
  std::vector<Undo> journal_;
  std::vector<Save> saves_;
  std::uint64_t next_id_ = 1;
  size_t live_ = 0;
};

/// One key of an array: the texts of its indices.
using array_key = std::vector<std::string>;

/// The keys recorded for one array, in the order the array loops walk
/// them (newest first), with a membership test that does not scan them.
class Array_keys {
 public:
  /// Records key as the newest unless it is recorded already; false then.
  bool add(array_key key);
  bool contains(const array_key& key) const { return index_.count(encode(key)) != 0; }
  size_t size() const { return keys_.size(); }
  /// The keys oldest first; walk it backwards for newest first.
  const std::vector<array_key>& oldest_first() const { return keys_; }
  std::vector<array_key> newest_first() const { return {keys_.rbegin(), keys_.rend()}; }
  bool operator==(const Array_keys& o) const { return keys_ == o.keys_; }

 private:
  static std::string encode(const array_key& key);
  std::vector<array_key> keys_;
  std::unordered_set<std::string> index_;
};

/// The variable store of the run.
struct State {
  /// Script variables under "%NAME%", built-in offset names bare.
  Scoped_table<var_value> variables;
  /// Array name -> the keys recorded for it; scoped with variables.
  Scoped_table<Array_keys> array_key_table;
  /// --debug-assign: every assignment and substitution is traced.
  bool debug_assign = false;
  /// Where the component installer keeps the command-line arguments
  /// between its steps; empty at start.
  std::optional<std::vector<std::string>> saved_argv;
  /// The store as at start-up: the built-in offset names and the
  /// platform variables bound.
  State();
};
extern State state;

/// The text of the standard substitution pattern: a percent sign, one or
/// more characters other than a percent sign, a percent sign.
inline constexpr std::string_view var_regexp = "%[^%]+%";

/// "%" + name + "%".
std::string key_of(std::string_view name);

// Writers. name is the variable's name without percent signs.

/// Replaces the newest binding of "%name%" (or adds one). Traced "SET %s =
/// %ld\n".
void set_int32(std::string_view name, std::int32_t value);
/// set_int32 of the value's low 32 bits.
void set_int(std::string_view name, long long value);
/// Replaces the newest binding of "%name%" (or adds one). Traced "SET %s =
/// ~%s~\n".
void set_string(std::string_view name, std::string value);
/// Adds a binding of "%name%" on top, shadowing the previous one. Traced
/// "SET %s = %ld\n".
void add_local_int32(std::string_view name, std::int32_t value);
/// Adds a binding of "%name%" on top. Traced "LOCAL_SET %s = ~%s~\n".
void add_local_string(std::string_view name, std::string value);
/// Removes the newest binding of "%name%", uncovering the previous one;
/// nothing happens when there is none.
void remove_local(std::string_view name);
/// Replaces the binding of a bare name by an integer (low 32 bits).
void assoc(std::string_view bare_name, long long value);

// Readers. key is the text as given ("%NAME%" for script variables).

/// An Int as it is; a String read as a 32-bit literal (decimal, 0x, 0o or
/// 0b, optional "-", "_" after the first digit), else Failure("not an
/// integer: TEXT"); Not_found when unbound.
std::int32_t get_int32(std::string_view key);
/// A String as it is, an Int in decimal; Not_found when unbound.
std::string get_string_exact(std::string_view key);

/// Finds the next name reference in text at or after from: (start, end)
/// of the match, or nothing when there is none.
using Name_search = std::function<std::optional<std::pair<size_t, size_t>>(std::string_view text, size_t from)>;
/// What a match stands for, or nothing to leave it in place.
using Name_lookup = std::function<std::optional<std::string>(std::string_view match)>;

/// The standard pattern's search ("%[^%]+%").
std::optional<std::pair<size_t, size_t>> find_var_name(std::string_view text, size_t from);

/// The scanning engine: one pass, left to right. A match with a value is
/// replaced by it and the scan goes on after the match; a match without
/// one keeps its first character and the scan goes on right after that
/// character (so the closing delimiter of an unbound name may open the
/// next match). Substituted values are never scanned again.
std::string var_subst(const Name_search& pattern, const Name_lookup& lookup, std::string_view text);
/// Every %NAME% whose key is bound replaced by its value. Traced "GET ~%s~
/// = ~%s~\n".
std::string get_string(std::string_view text);
/// As get_string with another pattern (a regular-expression search
/// wrapped by the caller): each match is looked up whole, then as "%" +
/// the match without its first and last character + "%". A match shorter
/// than 2 characters that is not bound whole fails with Invalid_argument.
std::string get_string_special(const Name_search& pattern, std::string_view text);

// Scopes and clearing.

/// Saves the variable and array-key tables; changes from here on are
/// undone by the matching var_pop.
void var_push();
/// Restores the tables saved by the newest var_push; fails with
/// Failure("var_pop without var_push") when there is none.
void var_pop();
/// Removes every binding of the variable table (not of the array-key
/// table; what an enclosing var_pop restores is kept for it).
void clear_var();
/// Binds the 97 built-in offset names.
void all_the_assoc();
/// Publishes the platform as scripts see it (see arch2.h): KEMLU_ARCH
/// ("amd64" on x86-64), KEMLU_OS ("unix") and KEMLU_VER (the version).
void associate_these();

/// Puts the store back as it was at start-up (tests).
void reset();

}  // namespace kemlu::var
