// The script printer: layout, the choice of IDS entries, the values of a
// record in printing order, arguments, objects and comments.
#include "compile/baf_print.h"

#include <exception>

#include "compile/baf_grammar.tab.hpp"
#include "base/error.h"
#include "base/format.h"
#include "base/latin1.h"
#include "game/load.h"
#include "base/util.h"

namespace kemlu::baf_print {

namespace {

using baf::arg_list;
using baf::arg_value;

int string_formals(const ids& e) {
  int n = 0;
  for (const formal_arg& f : e.formals) n += f.kind == arg_kind::S;
  return n;
}

// Whether an entry's string formals agree with the strings a record holds.
bool strings_agree(const ids& e, const std::string& str1, const std::string& str2) {
  // Counts formals, not the parts of a joined string: an entry with two string formals does not
  // agree with a record holding str1 "GLOBALdoor" and an empty str2. best_ids then goes on to the
  // next candidate and in the end back to the first.
  const int n = string_formals(e);
  if (n == 0) return str1.empty() && str2.empty();
  // str2 is left out of this test, so a record with both strings set can still match a one-string
  // entry that comes earlier.
  if (n == 1) return !str1.empty();
  return !str1.empty() && !str2.empty();
}

ids best_ids(game& g, const char* table, const char* what, std::int32_t id, const std::string& str1,
             const std::string& str2) {
  const std::vector<const ids*> candidates = ids_tables::get_ids_map(g, table).all_by_number(id);
  // front() below needs at least one candidate. The cast in the message turns a negative number
  // into its 32-bit pattern, so -1 shows as 0xffffffff.
  if (candidates.empty()) {
    log_and_print("Cannot resolve %s 0x%lx\n", what, static_cast<std::uint32_t>(id));
    throw Not_found();
  }
  const ids* chosen = candidates.front();
  for (const ids* c : candidates) {
    if (strings_agree(*c, str1, str2)) {
      chosen = c;
      break;
    }
  }
  return ids_tables::five_quotes(*chosen);
}

void push_string(arg_list& l, std::string s) { l.emplace_back(arg_kind::S, arg_value::of_string(std::move(s))); }
void push_int(arg_list& l, std::int32_t n) { l.emplace_back(arg_kind::I, arg_value::of_int(n)); }

// The name and the area of a joined string, in that order.
void push_split(arg_list& l, const std::string& joined) {
  // "GLOBALdoor" is pushed as "door" and then "GLOBAL". The order matters because args hands out
  // strings in the order they were pushed.
  auto [name, area] = split6(joined);
  push_string(l, std::move(name));
  push_string(l, std::move(area));
}

std::string rect_text(const game& g, const rect& r) {
  const bool shown = g.script_style == script_style::IWD1 || g.script_style == script_style::IWD2 ||
                     g.script_style == script_style::PST;
  // A rectangle equal to the default one is left out even in the styles that show rectangles.
  if (!shown || r == rect{}) return {};
  return sprintf("[%ld.%ld.%ld.%ld]", r.x1, r.y1, r.x2, r.y2);
}

// Appends to a string owned by the caller, so whatever was printed before an exception outlives
// the printer. The string-reference printer is held by reference too and must live as long as this
// object.
class Printer {
 public:
  Printer(game& g, std::string& text, bool comments, const strref_printer& strref)
      : g_(g), s_(text), comments_(comments), strref_(strref) {}

  void script(const kemlu::script& sc) {
    for (const cr& block : sc) {
      s_ += "IF\n";
      // Counts the triggers still to be indented as members of an OR; it starts afresh in each
      // block.
      std::int32_t in_or = 0;
      for (const trigger& t : block.triggers) {
        if (in_or > 0) {
          --in_or;
          s_ += "    ";
        } else {
          s_ += "  ";
        }
        const std::string symbol = trigger_line(t);
        // The test uses the printed symbol, not the trigger number. After OR(2) the next two
        // triggers get four spaces and the third gets two again. The count is added, not assigned,
        // so an OR(2) that is itself the first member of an OR(3) leaves 2 + 2 = 4 triggers to
        // indent.
        if (equal_nocase(symbol, "OR")) in_or += t.int1;
      }
      s_ += "THEN\n";
      for (const response& r : block.responses) {
        s_ += sprintf("  RESPONSE #%d\n", r.weight);
        for (const action& a : r.actions) {
          s_ += "    ";
          action_line(a);
        }
      }
      s_ += "END\n\n";
    }
  }

  // Prints the line and gives the symbol it printed.
  std::string trigger_line(const trigger& t) {
    // The entry has to be chosen first: its number decides how the strings are split, and its
    // formals decide which values are printed.
    const ids entry = best_ids_of_trigger(g_, t);
    arg_list values = trigger_to_arg_list(g_, t, entry);
    if (t.negated) s_ += '!';
    s_ += entry.symbol;
    s_ += '(';
    args(entry, values);
    s_ += ')';
    if (comments_) trigger_comment(entry.symbol, t);
    s_ += '\n';
    return entry.symbol;
  }

  void action_line(const action& a) {
    const ids entry = best_ids_of_action(g_, a);
    arg_list values = action_to_arg_list(g_, a, entry);
    // The actor is not among the values from action_to_arg_list; it shows up only as this wrapper.
    // An action whose actor is named "guard" prints as ActionOverride("guard",...), with a second
    // closing parenthesis below.
    const bool override = non_empty_object(a.actor);
    if (override) {
      s_ += "ActionOverride(";
      s_ += print_obj(g_, a.actor);
      s_ += ',';
    }
    s_ += entry.symbol;
    s_ += '(';
    args(entry, values);
    s_ += ')';
    if (override) s_ += ')';
    if (comments_) action_comments(entry, a);
    s_ += '\n';
  }

 private:
  // Gives each formal the first remaining value of its kind and removes that value, so the list is
  // used up as it goes. Only the order within one kind matters: strings "a" and "b" and integers
  // 5, 0, 0 fill the formals string, integer, string as "a",5,"b". Values left over at the end are
  // not printed.
  void args(const ids& entry, arg_list& values) {
    bool first = true;
    for (const formal_arg& f : entry.formals) {
      auto it = values.begin();
      while (it != values.end() && it->first != f.kind) ++it;
      if (it == values.end()) throw Failure("cannot find an argument of the right type");
      // Moved out before the erase, which destroys the element.
      const arg_value v = std::move(it->second);
      values.erase(it);
      if (!first) s_ += ',';
      first = false;
      switch (v.kind) {
        // An IDS file named by the formal comes before the string-reference printer; with neither,
        // or with an empty printer function, the plain number is written.
        case arg_value::Value_int:
          if (!f.ids_name.empty())
            s_ += ids_tables::sym_of_int(g_, f.ids_name, v.i);
          else if (strref_ && formal_arg_is_strref(f))
            s_ += strref_(v.i);
          else
            s_ += std::to_string(v.i);
          break;
        case arg_value::Value_string:
          s_ += '"';
          s_ += v.s;
          s_ += '"';
          break;
        case arg_value::Value_point:
          s_ += sprintf("[%ld.%ld]", v.p.x, v.p.y);
          break;
        case arg_value::Value_object:
          s_ += print_obj(g_, v.o);
          break;
      }
    }
  }

  void comment(const std::string& text) {
    s_ += "  // ";
    s_ += text;
  }

  void trigger_comment(const std::string& symbol, const trigger& t) {
    // Symbols are compared with exact letter case, unlike the OR test in script. At most one
    // comment results, and the object's name is used only when none of the listed symbols matched.
    if (symbol == "Dead")
      comment(name_of_res(g_, t.str1, "CRE", 12));
    else if (symbol == "HasItem" || symbol == "PartyHasItem")
      comment(name_of_res(g_, t.str1, "ITM", 12));
    else if (!t.object.name.empty())
      comment(name_of_res(g_, t.object.name, "CRE", 12));
  }

  void action_comments(const ids& entry, const action& a) {
    // One string-reference comment at most. A resource comment from the chain below may follow it
    // on the same line.
    for (const formal_arg& f : entry.formals) {
      if (formal_arg_is_strref(f)) {
        comment(tlk::one_line_pretty_print(g_.dialog, a.int1));
        break;
      }
    }
    const std::string& s = entry.symbol;
    if (s == "AddSpecialAbility" || s == "ApplySpellRES" || s == "ForceSpellRES" || s == "ReallyForceSpellRES" ||
        s == "SpellRES") {
      comment(name_of_res(g_, a.str1, "SPL", 8));
    } else if (s == "CreateCreature" || s == "CreateCreatureObject" || s == "CreateCreatureObjectDoor" ||
               s == "CreateCreatureObjectOffScreen" || s == "CreateCreatureOffScreen" || s == "CutSceneId") {
      comment(name_of_res(g_, a.str1, "CRE", 12));
    } else if (s == "CreateItem" || s == "DestroyItem" || s == "GiveItem" || s == "GiveItemCreate" ||
               s == "UseItem") {
      comment(name_of_res(g_, a.str1, "ITM", 12));
    } else if (s == "MarkSpellAndObject") {
      // str1 is a run of four-character spell numbers: "21012102" gives 2101 and 2102, each named
      // on a comment line of its own. Adding 4 to i, instead of taking 4 from the size, keeps the
      // unsigned arithmetic from wrapping on short strings. A tail of fewer than four characters
      // is ignored.
      for (size_t i = 0; i + 4 <= a.str1.size(); i += 4) {
        // Stays in place when the four characters are not a number or the SPELL lookup throws, so
        // one bad entry does not stop the printing.
        std::string name = "???";
        try {
          if (const std::optional<std::int32_t> n = parsing::read_int32(a.str1.substr(i, 4)))
            name = ids_tables::ids_of_int(g_, "SPELL", *n).symbol;
        } catch (const std::exception&) {
        }
        s_ += "\n      // ";
        s_ += name;
      }
    }
  }

  game& g_;
  std::string& s_;
  bool comments_;
  const strref_printer& strref_;
};

}  // namespace

// ---------------------------------------------------------------------------

void print_script_text(game& g, const script_output& out, const printable_script& what, bool comments,
                       const strref_printer& printer) {
  std::string text;
  Printer p(g, text, comments, printer);
  try {
    switch (what.kind) {
      case printable_script::SCRIPT:
        if (what.whole) p.script(*what.whole);
        break;
      case printable_script::ACTIONS:
        for (const action& a : what.actions) p.action_line(a);
        break;
      case printable_script::TRIGGERS:
        for (const trigger& t : what.triggers) p.trigger_line(t);
        break;
    }
  } catch (...) {
    // The partial text must go out before the rethrow, because it lives in a local string.
    out.append(text);
    throw;
  }
  out.append(text);
}

ids best_ids_of_trigger(game& g, const trigger& t) { return best_ids(g, "TRIGGER", "trigger", t.id, t.str1, t.str2); }

ids best_ids_of_action(game& g, const action& a) { return best_ids(g, "ACTION", "action", a.id, a.str1, a.str2); }

baf::arg_list trigger_to_arg_list(game& g, const trigger& t, const ids& entry) {
  arg_list l;
  l.reserve(8);
  push_int(l, t.int1);
  push_int(l, t.int2);
  push_int(l, t.int3);
  l.emplace_back(arg_kind::P, arg_value::of_point(t.point));
  // The mode tells which strings are joined. In mode 1, str1 "GLOBALdoor" with an empty str2
  // yields "door", "GLOBAL" and "", and an entry with two string formals takes the first two.
  // Modes 1 and 3 are treated alike here, while action_to_arg_list tells them apart.
  switch (bcs::is_concat_string(g.script_style, entry.number)) {
    case 1:
    case 3:
      push_split(l, t.str1);
      push_string(l, t.str2);
      break;
    case 2:
      push_split(l, t.str1);
      push_split(l, t.str2);
      break;
    default:
      push_string(l, t.str1);
      push_string(l, t.str2);
      break;
  }
  l.emplace_back(arg_kind::O, arg_value::of_object(t.object));
  return l;
}

baf::arg_list action_to_arg_list(game& g, const action& a, const ids& entry) {
  arg_list l;
  l.reserve(10);
  // object2 goes before object3, so an entry with one object formal prints object2. The actor is
  // left to action_line.
  l.emplace_back(arg_kind::O, arg_value::of_object(a.object2));
  l.emplace_back(arg_kind::O, arg_value::of_object(a.object3));
  push_int(l, a.int1);
  l.emplace_back(arg_kind::P, arg_value::of_point(a.point));
  push_int(l, a.int2);
  push_int(l, a.int3);
  switch (bcs::is_concat_string(g.script_style, entry.number)) {
    case 1:
      push_split(l, a.str1);
      push_string(l, a.str2);
      break;
    case 2:
      push_split(l, a.str1);
      push_split(l, a.str2);
      break;
    case 3: {
      // Here str2 holds both parts around a colon, with the later part printed first:
      // "LOCALS:count" gives "count" and then "LOCALS", after str1. Without a colon splitc throws
      // Not_found.
      auto [before, after] = splitc(a.str2);
      push_string(l, a.str1);
      push_string(l, std::move(after));
      push_string(l, std::move(before));
      break;
    }
    default:
      push_string(l, a.str1);
      push_string(l, a.str2);
      break;
  }
  return l;
}

std::pair<std::string, std::string> split6(const std::string& joined) {
  // Past this test index 6 exists, so the colon check below stays in range. "AR0100door" gives
  // ("door", "AR0100"), "GLOBAL:x" gives ("x", "GLOBAL"), and "GLOBAL" alone gives an empty name.
  if (joined.size() <= 6) return {std::string(), joined};
  const size_t from = joined[6] == ':' ? 7 : 6;
  return {joined.substr(from), joined.substr(0, 6)};
}

std::pair<std::string, std::string> splitc(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) throw Not_found();
  return {text.substr(0, colon), text.substr(colon + 1)};
}

bool formal_arg_is_strref(const formal_arg& f) {
  return equal_nocase(f.name, "STRREF") || equal_nocase(f.name, "STRINGREF");
}

bool non_empty_object(const object_param& o) {
  // avclass, classmask and the rectangle are not consulted either, so an actor holding nothing but
  // those prints without ActionOverride.
  return o.ea || o.faction || o.team || o.general || o.race || o.character_class || o.specific || o.gender ||
         o.alignment || o.id1 || o.id2 || o.id3 || o.id4 || o.id5 || !o.name.empty();
}

std::string print_obj(game& g, const object_param& o) {
  // Needed up front: object_positions returns an empty list for this style, and the object would
  // otherwise print as if it had no specifiers.
  if (g.script_style == script_style::NO_STYLE) throw Failure("No scripting style specified.");
  std::string s;
  // Outermost first, with zeros skipped. If id1 is A and id2 is B, the loop writes "B(A" and
  // leaves links at 2; the open parenthesis is closed at the end.
  const std::int32_t ids_chain[] = {o.id5, o.id4, o.id3, o.id2, o.id1};
  int links = 0;
  for (const std::int32_t id : ids_chain) {
    if (id == 0) continue;
    if (links++) s += '(';
    s += ids_tables::sym_of_int(g, "OBJECT", id);
  }
  const std::span<const bcs::object_position> positions = bcs::object_positions(g.script_style);
  // Trailing zeros are dropped but inner ones are kept, since position gives a specifier its
  // meaning. With EA and RACE set under BG2, last is 3 and the text has the form [ea.0.race].
  size_t last = 0;  // one past the last specifier that is not 0
  for (size_t i = 0; i < positions.size(); ++i)
    if (o.*(positions[i].field) != 0) last = i + 1;
  // Parentheses around the name or the brackets are needed only when an identifier is applied to
  // them.
  const char* prefix = links ? "(" : "";
  const char* suffix = links ? ")" : "";
  const std::string r = rect_text(g, o.rect);
  if (last == 0) {
    if (!links && o.name.empty()) {
      s += "[ANYONE]";
      s += r;
    } else if (!o.name.empty()) {
      s += prefix;
      s += '"';
      s += o.name;
      s += '"';
      s += r;
      s += suffix;
    } else {
      // Identifiers alone: the innermost one stands without parentheses, followed by the rectangle
      // if there is one.
      s += r;
    }
  } else {
    // Specifiers take precedence: a name held beside them is not printed.
    s += prefix;
    s += '[';
    for (size_t i = 0; i < last; ++i) {
      if (i) s += '.';
      const std::int32_t v = o.*(positions[i].field);
      // Zero is written directly, without a lookup in the IDS file.
      s += v == 0 ? std::string("0") : ids_tables::sym_of_int(g, positions[i].ids_file, v);
    }
    s += ']';
    s += r;
    s += suffix;
  }
  // Each identifier after the first opened one parenthesis, which makes links - 1 to close here;
  // the one from prefix was already closed by suffix.
  for (int i = 1; i < links; ++i) s += ')';
  return s;
}

std::string name_of_res(game& g, const std::string& name, const std::string& extension, size_t offset) {
  try {
    load::state.quiet_lookup = true;
    const load::loaded_resource r = load::load_resource("printing BAF", g, true, name, extension);
    // Four bytes are read at offset, so offset 12 needs at least 16 bytes. A shorter resource,
    // like a failed load, falls through to the bare name, so a comment does not stop the printing.
    if (r.bytes.size() >= offset + 4)
      return tlk::one_line_pretty_print(g.dialog, int32_of_str_off(r.bytes, static_cast<long long>(offset)));
  } catch (const std::exception&) {
  }
  return name;
}

std::string check_trigger_list(Lexbuf& lexbuf) {
  const std::vector<trigger> triggers = baf_grammar::trigger_list(lexbuf);
  std::string text;
  // The span refers to the local vector, which outlives this call. Since the numbers are looked up
  // again, the result carries the symbols and spacing of the printer, not those of the source
  // text.
  print_script_text(load::the_game(), script_output::to_buffer(text), printable_script::of_triggers(triggers), false);
  return text;
}

std::string check_action_list(Lexbuf& lexbuf) {
  const std::vector<action> actions = baf_grammar::action_list(lexbuf);
  std::string text;
  print_script_text(load::the_game(), script_output::to_buffer(text), printable_script::of_actions(actions), false);
  return text;
}

}  // namespace kemlu::baf_print
