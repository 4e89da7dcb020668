// The variable store: writers, readers, substitution, scopes, the
// built-in offset names and the platform variables.
#include "base/var.h"

#include "base/arch2.h"
#include "base/error.h"
#include "base/parsing.h"
#include "base/util.h"

namespace kemlu::var {

namespace {

// Byte offsets in creature, item and store files that scripts use by
// name, in binding order. Several names share an offset; the EXISTANCE
// names are spelled so.
struct Offset_name {
  const char* name;
  int offset;
};
constexpr Offset_name offset_names[] = {
    {"AREA_CITY", 252}, {"AREA_DAY", 260}, {"AREA_DUNGEON", 256}, {"AREA_FOREST", 248},
    {"AREA_NIGHT", 264}, {"ATTACK1", 220}, {"ATTACK2", 224}, {"ATTACK3", 228},
    {"ATTACK4", 232}, {"BATTLE_CRY1", 200}, {"BATTLE_CRY2", 204}, {"BATTLE_CRY3", 208},
    {"BATTLE_CRY4", 212}, {"BATTLE_CRY5", 216}, {"BIO", 460}, {"BORED", 196},
    {"COMPLIMENT1", 352}, {"COMPLIMENT2", 356}, {"COMPLIMENT3", 360}, {"CRITICAL_HIT", 424},
    {"CRITICAL_MISS", 428}, {"DAMAGE", 236}, {"DESC", 84}, {"DIALOGUE_DEFAULT", 412},
    {"DIALOGUE_HOSTILE", 408}, {"DYING", 240}, {"EXISTANCE1", 444}, {"EXISTANCE2", 448},
    {"EXISTANCE3", 452}, {"EXISTANCE4", 456}, {"EXISTANCE5", 460}, {"HAPPY", 172},
    {"HURT", 244}, {"IDENTIFIED_DESC", 84}, {"INITIAL_MEETING", 164}, {"INSULT", 340},
    {"INTERACTION1", 320}, {"INTERACTION2", 324}, {"INTERACTION3", 328}, {"INTERACTION4", 332},
    {"INTERACTION5", 336}, {"INVENTORY_FULL", 436}, {"LEADER", 188}, {"MISCELLANEOUS", 384},
    {"MORALE", 168}, {"NAME1", 8}, {"NAME2", 12}, {"PICKED_POCKET", 440},
    {"REACT_TO_DIE_GENERAL", 376}, {"REACT_TO_DIE_SPECIFIC", 380},
    {"RESPONSE_TO_COMPLIMENT2", 388}, {"RESPONSE_TO_COMPLIMENT3", 392},
    {"RESPONSE_TO_INSULT1", 396}, {"RESPONSE_TO_INSULT2", 400}, {"RESPONSE_TO_INSULT3", 404},
    {"SELECT_ACTION1", 292}, {"SELECT_ACTION2", 296}, {"SELECT_ACTION3", 300},
    {"SELECT_ACTION4", 304}, {"SELECT_ACTION5", 308}, {"SELECT_ACTION6", 312},
    {"SELECT_ACTION7", 316}, {"SELECT_COMMON1", 268}, {"SELECT_COMMON2", 272},
    {"SELECT_COMMON3", 276}, {"SELECT_COMMON4", 280}, {"SELECT_COMMON5", 284},
    {"SELECT_COMMON6", 288}, {"SELECT_RARE1", 416}, {"SELECT_RARE2", 420}, {"SPECIAL1", 364},
    {"SPECIAL2", 368}, {"SPECIAL3", 372}, {"TARGET_IMMUNE", 432}, {"TIRED", 192},
    {"UNHAPPY_ANNOYED", 176}, {"UNHAPPY_BREAKING", 184}, {"UNHAPPY_SERIOUS", 180},
    {"UNIDENTIFIED_DESC", 80}, {"HIDDEN_IN_SHADOWS", 444}, {"SPELL_DISRUPTED", 448},
    {"SET_A_TRAP", 452}, {"STORE_NAME", 12}, {"SCRIPT_OVERRIDE", 584}, {"SCRIPT_CLASS", 592},
    {"SCRIPT_RACE", 600}, {"SCRIPT_GENERAL", 608}, {"SCRIPT_DEFAULT", 616}, {"DEATHVAR", 640},
    {"DIALOG", 716}, {"AREA_SCRIPT", 148}, {"SCRIPT_AREA", 148}, {"PORTRAIT_SMALL", 52},
    {"PORTRAIT_LARGE", 60}, {"DIALOG_DEFAULT", 412}, {"DIALOG_HOSTILE", 408},
    {"UNHAPPY_BREAKING_POINT", 184},
};
// Adding or dropping a table entry must change this count too, or the build stops; that catches an
// entry lost in an edit.
static_assert(std::size(offset_names) == 97);

void bind_offset_names(State& s) {
  // These names are bound bare, without the percent signs that key_of puts around the names of
  // ordinary variables.
  for (const Offset_name& o : offset_names) s.variables.replace(o.name, var_value::of_int(o.offset));
}

std::vector<std::pair<std::string_view, std::string>> platform_variables() {
  return {{"KEMLU_ARCH", arch2::architecture()},
          {"KEMLU_OS", arch2::operating_system()},
          {"KEMLU_VER", arch2::program_version()}};
}

void trace_int(std::string_view fmt, std::string_view key, std::int32_t value) {
  // The cast matches the %ld in the callers' formats, whatever type int32_t is on the platform.
  if (state.debug_assign) log_and_print(fmt, key, static_cast<long>(value));
}

void trace_text(std::string_view fmt, std::string_view key, std::string_view value) {
  if (state.debug_assign) log_and_print(fmt, key, value);
}

}  // namespace

State state;

State::State() {
  // The same bindings as all_the_assoc and associate_these, made on this
  // store directly: the run's store is being built and nothing is traced
  // yet.
  bind_offset_names(*this);
  for (auto& [name, value] : platform_variables()) variables.replace(key_of(name), var_value::of_string(value));
}

// ---------------------------------------------------------------------------
// Array keys.

std::string Array_keys::encode(const array_key& key) {
  // Each index text with its length in front, so that no two keys share
  // an encoding whatever bytes their texts hold.
  std::string out;
  // The keys {"a","bc"} and {"ab","c"} become "1:a2:bc" and "2:ab1:c"; joined without lengths,
  // both would be "abc".
  for (const std::string& part : key) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
  }
  return out;
}

bool Array_keys::add(array_key key) {
  // The index decides whether a key is new, while keys_ holds the keys in the order they were
  // first added. A duplicate returns false and leaves that order alone.
  if (!index_.insert(encode(key)).second) return false;
  keys_.push_back(std::move(key));
  return true;
}

// ---------------------------------------------------------------------------
// Writers.

std::string key_of(std::string_view name) {
  // The name is wrapped as it stands, so callers pass it bare: "X" gives "%X%", but a name already
  // wrapped would get a second pair of signs.
  std::string key;
  key.reserve(name.size() + 2);
  key += '%';
  key += name;
  key += '%';
  return key;
}

void set_int32(std::string_view name, std::int32_t value) {
  std::string key = key_of(name);
  trace_int("SET %s = %ld\n", key, value);
  state.variables.replace(key, var_value::of_int(value));
}

void set_int(std::string_view name, long long value) {
  // Values outside 32 bits keep their low 32 bits: 4294967295 is stored as -1 and 2147483648 as
  // -2147483648. Passing through uint32_t makes the reduction well defined.
  set_int32(name, static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
}

void set_string(std::string_view name, std::string value) {
  std::string key = key_of(name);
  // The trace has to come before the store, because the next statement moves the text out of
  // value.
  trace_text("SET %s = ~%s~\n", key, value);
  state.variables.replace(key, var_value::of_string(std::move(value)));
}

void add_local_int32(std::string_view name, std::int32_t value) {
  std::string key = key_of(name);
  trace_int("SET %s = %ld\n", key, value);
  // This goes through add where set_int32 goes through replace. remove_local is the counterpart
  // and calls remove with the same wrapped key.
  state.variables.add(key, var_value::of_int(value));
}

void add_local_string(std::string_view name, std::string value) {
  std::string key = key_of(name);
  trace_text("LOCAL_SET %s = ~%s~\n", key, value);
  state.variables.add(key, var_value::of_string(std::move(value)));
}

void remove_local(std::string_view name) { state.variables.remove(key_of(name)); }

void assoc(std::string_view bare_name, long long value) {
  // The key is stored without percent signs and nothing is traced. The value is cut to 32 bits as
  // in set_int.
  state.variables.replace(bare_name, var_value::of_int(static_cast<std::int32_t>(static_cast<std::uint32_t>(value))));
}

// ---------------------------------------------------------------------------
// Readers.

std::int32_t get_int32(std::string_view key) {
  // The key is looked up exactly as given, so a variable written by set_int32 must be asked for
  // with its percent signs.
  const var_value* v = state.variables.find(key);
  if (!v) throw Not_found();
  if (v->kind == var_value::Int) return v->i;
  // A string variable whose text reads as an integer is accepted as a number. Other text raises
  // Failure, which keeps it apart from the Not_found of an unbound name.
  if (auto n = parsing::read_int32(v->s)) return *n;
  throw Failure("not an integer: " + v->s);
}

std::string get_string_exact(std::string_view key) {
  const var_value* v = state.variables.find(key);
  if (!v) throw Not_found();
  return v->text();
}

// ---------------------------------------------------------------------------
// Substitution.

std::optional<std::pair<size_t, size_t>> find_var_name(std::string_view text, size_t from) {
  // The leftmost "%" that one or more non-"%" characters and a closing
  // "%" follow. A "%" right after a "%" starts no match; when no "%"
  // follows at all, nothing later can match either.
  size_t i = text.find('%', from);
  while (i != std::string_view::npos) {
    size_t j = text.find('%', i + 1);
    if (j == std::string_view::npos) return std::nullopt;
    // In "a%%b%" the signs at 1 and 2 enclose nothing, so the search moves on to the one at 2 and
    // returns {2, 5}, the span of "%b%". The second number is one past the closing sign.
    if (j > i + 1) return std::pair{i, j + 1};
    i = j;
  }
  return std::nullopt;
}

namespace {

// The engine, with the search and the lookup inlined for get_string.
// lookup appends the value of a match to out and says whether it had one.
template <class Search, class Lookup>
std::string subst(const Search& search, const Lookup& lookup, std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Position text.size() is still searched, so that a caller's pattern which can match the empty
  // string gets its chance at the very end.
  while (pos <= text.size()) {
    auto m = search(text, pos);
    if (!m) break;
    auto [start, end] = *m;
    out.append(text.substr(pos, start - pos));
    // A lookup that returns false must leave out untouched, since the code below then copies the
    // unmatched text itself.
    if (lookup(text.substr(start, end - start), out)) {
      // An empty match with a value would not move on: step over one
      // character as for an unbound one.
      if (end > start) {
        // The search resumes in the input behind the match. The inserted value is never scanned,
        // so a variable whose value names itself cannot cause an endless loop.
        pos = end;
        continue;
      }
    }
    // An empty match at the end leaves no character to step over, so the loop has to stop here.
    if (start >= text.size()) {
      pos = start;
      break;
    }
    // Only one character of an unbound match is passed through, because its closing sign may open
    // the next name. With just "%b%" bound, "%a%b%" first emits "%", then finds "%b%" and yields
    // "%a" followed by the value.
    out += text[start];
    pos = start + 1;
  }
  // Whatever follows the last match is copied unchanged; a text with no match at all passes
  // through here whole.
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

bool append_value(std::string_view key, std::string& out) {
  const var_value* v = state.variables.find(key);
  if (!v) return false;
  if (v->kind == var_value::String) out += v->s;
  else out += std::to_string(v->i);
  return true;
}

std::string traced(std::string_view input, std::string result) {
  if (state.debug_assign) log_and_print("GET ~%s~ = ~%s~\n", input, result);
  return result;
}

}  // namespace

std::string var_subst(const Name_search& pattern, const Name_lookup& lookup, std::string_view text) {
  return subst(pattern,
               [&](std::string_view match, std::string& out) {
                 // An empty optional means unbound and keeps the matched text, while an empty
                 // string is a value and makes the match disappear.
                 std::optional<std::string> v = lookup(match);
                 if (!v) return false;
                 out += *v;
                 return true;
               },
               text);
}

std::string get_string(std::string_view text) {
  return traced(text, subst(find_var_name, append_value, text));
}

std::string get_string_special(const Name_search& pattern, std::string_view text) {
  std::string result = subst(
      pattern,
      [](std::string_view match, std::string& out) {
        // The whole match is tried as a key first. If that is unbound, its first and last
        // characters are replaced by percent signs, so "!x!" is looked up as "%x%".
        if (append_value(match, out)) return true;
        // Shorter matches have no pair of delimiters to strip, and size() - 2 would wrap around to
        // a huge length.
        if (match.size() < 2) out_of_bounds();
        return append_value(key_of(match.substr(1, match.size() - 2)), out);
      },
      text);
  return traced(text, std::move(result));
}

// ---------------------------------------------------------------------------
// Scopes and clearing.

void var_push() {
  // Variables and array keys are saved together, so that var_pop can bring both back to the same
  // moment.
  state.variables.save();
  state.array_key_table.save();
}

void var_pop() {
  // Both tables are checked before either is restored, so an unmatched pop fails without leaving
  // one of them changed.
  if (state.variables.saves() == 0 || state.array_key_table.saves() == 0)
    throw Failure("var_pop without var_push");
  state.variables.restore();
  state.array_key_table.restore();
}

// This drops the offset names and platform variables too; all_the_assoc and associate_these bind
// them again. The array key table is not touched.
void clear_var() { state.variables.clear(); }

void all_the_assoc() {
  for (const Offset_name& o : offset_names) assoc(o.name, o.offset);
}

void associate_these() {
  // Going through set_string means these bindings show up in the trace when debug_assign is on,
  // unlike those made by the constructor.
  for (auto& [name, value] : platform_variables()) set_string(name, std::move(value));
}

// Goes further than clear_var: the array keys, the saved scopes and debug_assign also start
// afresh, and the constructor has already bound the built-in names in the new store.
void reset() { state = State(); }

}  // namespace kemlu::var
