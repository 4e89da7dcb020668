// The BAF compiler: the argument checks by formal kind, the object forms,
// the joining of variable strings, and triggers and actions built from
// what the grammar read.
#include "compile/baf.h"

#include <exception>

#include "compile/dc.h"
#include "compile/dc_hooks.h"
#include "base/error.h"
#include "base/format.h"
#include "base/latin1.h"
#include "game/load.h"
#include "base/modder.h"

namespace kemlu::baf {

// ---------------------------------------------------------------------------
// The argument forms.

baf_arg baf_arg::symbol(std::string s) {
  baf_arg a;
  a.kind = Arg_symbol;
  a.text = std::move(s);
  return a;
}

baf_arg baf_arg::integer(std::int32_t n) {
  baf_arg a;
  a.kind = Arg_int;
  a.number = n;
  return a;
}

baf_arg baf_arg::string(std::string s) {
  baf_arg a;
  a.kind = Arg_string;
  a.text = std::move(s);
  return a;
}

baf_arg baf_arg::bracket(std::vector<bracket_item> items) {
  baf_arg a;
  a.kind = Arg_bracket;
  a.items = std::move(items);
  return a;
}

baf_arg baf_arg::compound(std::string name, baf_arg inner) {
  baf_arg a;
  a.kind = Arg_compound;
  a.text = std::move(name);
  // The vector holds the single inner argument because a baf_arg cannot contain another baf_arg by
  // value.
  a.inner.push_back(std::move(inner));
  return a;
}

baf_arg baf_arg::with_rect(baf_arg inner, std::optional<kemlu::rect> r) {
  baf_arg a;
  a.kind = Arg_rect;
  a.inner.push_back(std::move(inner));
  a.rect = r;
  return a;
}

// The result refers into this argument, or is the argument itself, so it must not outlive it.
// Nested wrappers are all peeled, and a wrapper with nothing inside is returned as it stands.
// Wrappers inside a compound stay in place.
const baf_arg& baf_arg::unwrapped() const {
  const baf_arg* a = this;
  while (a->kind == Arg_rect && !a->inner.empty()) a = &a->inner.front();
  return *a;
}

arg_value arg_value::of_int(std::int32_t n) {
  arg_value v;
  v.kind = Value_int;
  v.i = n;
  return v;
}

arg_value arg_value::of_string(std::string s) {
  arg_value v;
  v.kind = Value_string;
  v.s = std::move(s);
  return v;
}

arg_value arg_value::of_object(object_param o) {
  arg_value v;
  v.kind = Value_object;
  v.o = std::move(o);
  return v;
}

arg_value arg_value::of_point(kemlu::point p) {
  arg_value v;
  v.kind = Value_point;
  v.p = p;
  return v;
}

namespace {

// A positioned report after which the parse goes on.
void recover(std::string_view message) { parsing::report("PARSE", message); }

std::string mismatch_text(const formal_arg& f, std::string_view name) {
  return sprintf("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".", f.name, name,
                 print_arg_kind(f.kind));
}

// Being noreturn lets the cases of verify_arg end in a call to this without a break or a return.
[[noreturn]] void mismatch(const formal_arg& f, std::string_view name) {
  parsing::parse_error(mismatch_text(f, name));
}

// The number of a text under an integer formal that names an IDS file:
// its symbol there, else the text read as a number, else 0 after a
// report.
std::int32_t symbolic_number(game& g, std::string_view name, const formal_arg& f, std::string_view text) {
  // The table goes first, so a symbol that looks like a number still takes its table value. A
  // failed lookup is swallowed here because the text may yet be a plain number: "12" with no entry
  // of that name gives 12.
  try {
    return ids_tables::int_of_sym(g, f.ids_name, text);
  } catch (const std::exception&) {
  }
  if (const std::optional<std::int32_t> n = parsing::read_int32(text)) return *n;
  recover(sprintf("[%s] argument [%s] not found in [%s.IDS]", name, text, f.ids_name));
  return 0;
}

object_param make_object(const baf_arg& arg) {
  object_param o;
  // Compound positions count down from 4, and each object starts afresh, so the counter is not
  // carried from one argument to the next.
  int counter = 4;
  handle_compound_or_bracket(o, counter, arg);
  return o;
}

// One argument checked against its formal.
arg_value verify_arg(game& g, std::string_view name, const baf_arg& arg, const formal_arg& f) {
  // The kind checks look through the wrapper, so a rectangle written after a string, number or
  // point is dropped without a report. Objects are the exception, as they are built from arg
  // itself.
  const baf_arg& a = arg.unwrapped();
  switch (f.kind) {
    case arg_kind::A:
      mismatch(f, name);
    case arg_kind::O:
      // A bare number is refused here, where the message can name the formal. One nested inside a
      // compound gets past this test and is stopped in handle_compound_or_bracket.
      if (a.kind == baf_arg::Arg_int) mismatch(f, name);
      // Passes arg, not a: the wrapper carries the rectangle, which would otherwise be lost.
      return arg_value::of_object(make_object(arg));
    case arg_kind::P:
      // A point shares the bracket syntax with objects, so [100.200] becomes the point (100, 200).
      // Any other number of parts, or a symbol among them, is a mismatch.
      if (a.kind == baf_arg::Arg_bracket && a.items.size() == 2 && a.items[0].kind == bracket_item::Item_int &&
          a.items[1].kind == bracket_item::Item_int)
        return arg_value::of_point(kemlu::point{a.items[0].number, a.items[1].number});
      mismatch(f, name);
    case arg_kind::S:
      if (a.kind == baf_arg::Arg_string) return arg_value::of_string(a.text);
      if (a.kind == baf_arg::Arg_symbol) {
        recover(mismatch_text(f, name) + " Recovering.");
        return arg_value::of_string(a.text);
      }
      mismatch(f, name);
    case arg_kind::I:
      switch (a.kind) {
        case baf_arg::Arg_int:
          return arg_value::of_int(a.number);
        case baf_arg::Arg_symbol:
          if (f.ids_name.empty()) mismatch(f, name);
          return arg_value::of_int(symbolic_number(g, name, f, a.text));
        case baf_arg::Arg_string:
          // Without an IDS file the quoted text can only be a number: "12" gives 12, and text that
          // does not read as one gives 0 with no report.
          if (f.ids_name.empty()) return arg_value::of_int(parsing::read_int32(a.text).value_or(0));
          return arg_value::of_int(symbolic_number(g, name, f, a.text));
        case baf_arg::Arg_bracket:
          // A lone symbol in brackets counts as the bare symbol, provided the formal names an IDS
          // file to look it up in. A number in brackets is a mismatch.
          if (a.items.size() == 1 && a.items[0].kind == bracket_item::Item_symbol && !f.ids_name.empty())
            return arg_value::of_int(symbolic_number(g, name, f, a.items[0].symbol));
          mismatch(f, name);
        default:
          mismatch(f, name);
      }
  }
  // Reached only for a formal kind that matches no case above, since each case returns or ends in
  // mismatch.
  mismatch(f, name);
}

// Takes values by kind, so the order of two different kinds in the list does not matter, while the
// order within one kind decides which value the caller gets. With int 7, string "x", int 9, two
// calls for integers give 7 and then 9 and leave the string.
template <class T, class Take>
T take_first(arg_list& pairs, arg_kind kind, T fallback, Take take) {
  for (auto it = pairs.begin(); it != pairs.end(); ++it) {
    if (it->first != kind) continue;
    // The value must be taken out before erase, which destroys the element and invalidates the
    // iterator.
    T v = take(it->second);
    pairs.erase(it);
    return v;
  }
  return fallback;
}

// The entry of a trigger or action name; any failure to find it is the
// parse error "[%s] not found in %s.IDS".
ids entry_of(game& g, const char* table, const std::string& name) {
  try {
    return ids_tables::ids_of_sym(g, table, name);
  } catch (const std::exception&) {
  }
  parsing::parse_error(sprintf("[%s] not found in %s.IDS", name, table));
}

// The joined variable strings of the entry's mode.
void join_strings(game& g, const ids& entry, arg_list& pairs) {
  // Runs on the checked list before any string is taken from it. Mode 3 falls to the default here,
  // and compile_action deals with it once the first two strings are out.
  switch (bcs::is_concat_string(g.script_style, entry.number)) {
    case 1: fixup_concat(pairs); break;
    case 2: fixup_concat2(pairs); break;
    default: break;
  }
}

// Joins the next name and area of the list into area + name; an unknown
// area is reported (only the diagnostics look at the area at all).
std::string joined(arg_list& pairs, const char* typo_format) {
  // Two separate statements fix the order, name first and then area; inside one expression the two
  // calls could run in either order. Strings missing from the list come back empty, and an empty
  // area passes valid_var_area.
  std::string name = get_next_string(pairs);
  std::string area = get_next_string(pairs);
  // The mode is tested first so that the area check, which can mean a file lookup, is skipped when
  // the diagnostic is off.
  if (modder::get("AREA_VARIABLES") != modder_mode::NONE && !valid_var_area(area))
    modder::handle_deb("AREA_VARIABLES", sprintf(typo_format, name, area));
  return area + name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Checking arguments.

arg_list verify_arg_list(std::string_view name, const std::vector<baf_arg>& args,
                         const std::vector<formal_arg>& formals) {
  game& g = load::the_game();
  arg_list pairs;
  pairs.reserve(formals.size());
  // The index outlives the loop so that both tests below can use it; at most one of them holds.
  // Three arguments against two formals stop at 2 and drop the third; two against four also stop
  // at 2 and leave the last two formals without a pair.
  size_t i = 0;
  for (; i < args.size() && i < formals.size(); ++i)
    pairs.emplace_back(formals[i].kind, verify_arg(g, name, args[i], formals[i]));
  if (i < args.size()) recover(sprintf("Too many arguments to [%s]. Recovering.", name));
  if (i < formals.size()) recover(sprintf("Not enough arguments to [%s]. Recovering.", name));
  return pairs;
}

std::int32_t get_next_int(arg_list& pairs) {
  return take_first<std::int32_t>(pairs, arg_kind::I, 0, [](arg_value& v) { return v.i; });
}

std::string get_next_string(arg_list& pairs) {
  return take_first<std::string>(pairs, arg_kind::S, std::string(), [](arg_value& v) { return std::move(v.s); });
}

object_param get_next_object(arg_list& pairs) {
  return take_first<object_param>(pairs, arg_kind::O, bcs::empty_object_param(),
                                  [](arg_value& v) { return std::move(v.o); });
}

kemlu::point get_next_point(arg_list& pairs) {
  return take_first<kemlu::point>(pairs, arg_kind::P, kemlu::point{}, [](arg_value& v) { return v.p; });
}

// ---------------------------------------------------------------------------
// Joined variable strings.

bool valid_var_area(std::string_view area) {
  const std::string up = uppercase(area);
  if (up.empty() || up == "GLOBAL" || up == "LOCALS" || up == "KAPUTZ" || up == "MYAREA") return true;
  // Does no bounds check of its own; the size test in the next condition has to come before the
  // calls.
  auto digit = [&](size_t k) { return up[k] >= '0' && up[k] <= '9'; };
  if (up.size() < 6 || up[0] != 'A' || up[1] != 'R' || !digit(2) || !digit(3) || !digit(4) || !digit(5))
    return false;
  // Characters after the four digits stay part of the name: "ar0602" looks for AR0602.ARE and
  // "ar0602x" for AR0602X.ARE.
  return load::file_exists_in_game(load::the_game(), up + ".ARE");
}

void fixup_concat(arg_list& pairs) {
  // Global("Foo","GLOBAL") leaves the single string "GLOBALFoo".
  std::string s = joined(pairs, "This expression has a typo in the second part: Global(\"%s\",\"%s\")\n");
  // Going in front makes the joined string the next one taken, ahead of any strings left over.
  // Values of other kinds are unaffected, as they are found by kind.
  pairs.insert(pairs.begin(), {arg_kind::S, arg_value::of_string(std::move(s))});
}

void fixup_concat2(arg_list& pairs) {
  const char* typo = "This expression has a typo in the second part: *Global*(\"%s\",\"%s\")\n";
  // Both pairs are drawn before anything is put back; otherwise the first result, now in front,
  // would be taken as the name of the second pair.
  std::string first = joined(pairs, typo);
  std::string second = joined(pairs, typo);
  // Inserted in reverse so that the first result ends up in front: "A","GLOBAL","B","LOCALS"
  // becomes "GLOBALA","LOCALSB".
  pairs.insert(pairs.begin(), {arg_kind::S, arg_value::of_string(std::move(second))});
  pairs.insert(pairs.begin(), {arg_kind::S, arg_value::of_string(std::move(first))});
}

// ---------------------------------------------------------------------------
// Objects.

void assign_bracket(std::int32_t value, int position, object_param& o, script_style style) {
  // The style's table maps each position to a member of object_param, so the same position can
  // fill a different field in another style.
  const std::span<const bcs::object_position> p = bcs::object_positions(style);
  // The negative test comes before the cast, which would turn -1 into a huge index.
  if (position < 0 || static_cast<size_t>(position) >= p.size())
    throw Failure(sprintf("assign %d to unknown bracket position %d", value, position));
  o.*(p[static_cast<size_t>(position)].field) = value;
}

void assign_compound(std::int32_t value, int position, object_param& o) {
  switch (position) {
    case 4: o.id1 = value; break;
    case 3: o.id2 = value; break;
    case 2: o.id3 = value; break;
    case 1: o.id4 = value; break;
    case 0: o.id5 = value; break;
    default: throw Failure("assign to unknown compound position");
  }
}

// Item k goes to position + k, so [0.5] from position 0 stores 0 at position 0 and 5 at position
// 1. Positions past the end of the list keep what o already held.
void handle_bracket_list(const std::vector<bracket_item>& items, int position, object_param& o) {
  game& g = load::the_game();
  for (const bracket_item& s : items) {
    if (s.kind == bracket_item::Item_int) {
      assign_bracket(s.number, position, o, g.script_style);
    } else {
      const std::string file = bcs::ids_file_of_object_position(g.script_style, position);
      std::optional<std::int32_t> n;
      try {
        n = ids_tables::int_of_sym(g, file, s.symbol);
      } catch (const std::exception&) {
      }
      // An empty n stands for a failed lookup; 0 is a valid value and could not serve as the mark.
      if (!n) parsing::parse_error(sprintf("unknown object %s specifier [%s]", file, s.symbol));
      assign_bracket(*n, position, o, g.script_style);
    }
    ++position;
  }
}

// Identifiers are stored from the innermost outwards. For A(B(C)), C goes to id1 and lowers the
// counter to 3, B goes to id2 and lowers it to 2, and A goes to id3. A symbol inside four
// compounds fills all five identifiers; a fifth compound reaches position -1 and makes
// assign_compound throw.
void handle_compound_or_bracket(object_param& o, int& counter, const baf_arg& arg) {
  switch (arg.kind) {
    case baf_arg::Arg_rect:
      if (!arg.inner.empty()) handle_compound_or_bracket(o, counter, arg.inner.front());
      // Set after the inner argument, so an outer rectangle replaces an inner one, while a wrapper
      // without a rectangle leaves the earlier one alone.
      if (arg.rect) o.rect = *arg.rect;
      return;
    case baf_arg::Arg_symbol:
      o.id1 = ids_tables::int_of_sym(load::the_game(), "OBJECT", arg.text);
      --counter;
      return;
    case baf_arg::Arg_string:
      // A name uses no identifier position, so the counter stays put and a compound around a
      // string is stored in id1. The same holds for a bracket.
      o.name = arg.text;
      return;
    case baf_arg::Arg_int:
      parsing::parse_error(
          sprintf("expecting compound object specifier or [bracket.object.specifier], got integer %ld", arg.number));
    case baf_arg::Arg_bracket:
      handle_bracket_list(arg.items, 0, o);
      return;
    case baf_arg::Arg_compound: {
      // The name is looked up before descending, so of two unknown names the outer one is
      // reported. A failed lookup is not caught here and leaves as the lookup's own exception.
      const std::int32_t v = ids_tables::int_of_sym(load::the_game(), "OBJECT", arg.text);
      if (!arg.inner.empty()) handle_compound_or_bracket(o, counter, arg.inner.front());
      // Must follow the recursion, which moves the counter past the positions the inner argument
      // used.
      assign_compound(v, counter, o);
      --counter;
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// Triggers and actions.

trigger compile_trigger(const std::string& name, bool negated, const std::vector<baf_arg>& args) {
  game& g = load::the_game();
  const ids entry = entry_of(g, "TRIGGER", name);
  arg_list pairs = verify_arg_list(name, args, entry.formals);
  // Has to run before the strings are taken below, or str1 and str2 would receive the unjoined
  // name and area.
  join_strings(g, entry, pairs);
  trigger t;
  t.id = entry.number;
  t.negated = negated;
  // Integers fill int1, int2 and int3 in source order, so these calls must keep their relative
  // order; missing ones become 0. Calls for other kinds may stand between them.
  t.int1 = get_next_int(pairs);
  t.int2 = get_next_int(pairs);
  t.str1 = get_next_string(pairs);
  t.str2 = get_next_string(pairs);
  t.object = get_next_object(pairs);
  t.point = get_next_point(pairs);
  t.int3 = get_next_int(pairs);
  return t;
}

action compile_action(const std::string& name, const std::vector<baf_arg>& args) {
  game& g = load::the_game();
  const ids entry = entry_of(g, "ACTION", name);
  arg_list pairs = verify_arg_list(name, args, entry.formals);
  join_strings(g, entry, pairs);
  action a;
  // Objects in the arguments start at object2. The actor field is left at its default for
  // override_actor to fill.
  a.object2 = get_next_object(pairs);
  a.object3 = get_next_object(pairs);
  a.int1 = get_next_int(pairs);
  a.point = get_next_point(pairs);
  a.int2 = get_next_int(pairs);
  a.int3 = get_next_int(pairs);
  a.str1 = get_next_string(pairs);
  // For a three-string action the third string is still in the list at this point: from
  // "x","y","z", str1 is "x" and str2 first "y", then "z:y".
  a.str2 = get_next_string(pairs);
  a.id = entry.number;
  // The one action that stores three strings keeps the third in front of
  // the second, separated by a colon, as the printer splits it.
  if (bcs::is_concat_string(g.script_style, entry.number) == 3) a.str2 = get_next_string(pairs) + ":" + a.str2;
  return a;
}

action override_actor(const baf_arg& actor, action a) {
  // A made-up formal sends the actor through the same check as ordinary arguments, so an integer
  // actor gives the usual mismatch message with "Actor" and "ActionOverride" in it.
  static const std::vector<formal_arg> formals = {formal_arg{arg_kind::O, "Actor", ""}};
  arg_list pairs = verify_arg_list("ActionOverride", {actor}, formals);
  a.actor = get_next_object(pairs);
  return a;
}

// ---------------------------------------------------------------------------
// Game texts.

baf_arg game_text(lse text, const dc::Literal_spans& spans) {
  const tlk_string ts = tlk_string::local_string(std::move(text));
  // Collected before resolving, so that a text which then fails to resolve has still been
  // recorded.
  dc::parse_hooks.collect(ts, spans);
  const tlk_string r = dc::parse_hooks.resolve(ts);
  if (r.kind == tlk_string::STRING_REF) return baf_arg::integer(r.number);
  // The placeholder is an ordinary integer argument and passes the later checks like a real string
  // number.
  if (dc::state.allow_unresolved_strings) return baf_arg::integer(0);
  parsing::parse_error(sprintf("unable to resolve TLK string ~%s~", ts.local.male));
}

baf_arg translation_ref(std::int32_t n) {
  // Nothing is collected here, since the source holds just a number and no text.
  const tlk_string r = dc::parse_hooks.resolve(tlk_string::trans_ref(n));
  if (r.kind == tlk_string::STRING_REF) return baf_arg::integer(r.number);
  // The placeholder is 1 here, unlike the 0 of game_text.
  if (dc::state.allow_unresolved_strings) return baf_arg::integer(1);
  parsing::parse_error(sprintf("unable to resolve translation string @%ld", n));
}

}  // namespace kemlu::baf
