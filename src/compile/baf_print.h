// The script printer: compiled scripts (or lists of triggers or actions)
// printed back as BAF source. Numbers are looked back up into symbols
// through the game's IDS files; the IDS entry of each trigger and action
// decides the order, count and form of its printed arguments, and the
// joined variable strings of the compiled form are split again. On
// request the text carries comments naming the game texts, creatures,
// items and spells an action or trigger refers to, read from the string
// table and from the CRE, ITM and SPL resources.
//
// Owns: print_script_text and its parts, and the checks of the trigger
// and action texts of D files (parsed with the BAF grammar, printed back).
// Does not: compile (baf does) or write BCS (bcs does).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compile/baf.h"
#include "compile/bcs.h"
#include "compile/ids.h"
#include "base/parsing.h"

namespace kemlu {

/// What print_script_text prints: a whole script, a list of actions or a
/// list of triggers. It refers to the caller's values, which must outlive
/// it.
struct printable_script {
  enum Kind { SCRIPT = 0, ACTIONS = 1, TRIGGERS = 2 };
  Kind kind = SCRIPT;
  const kemlu::script* whole = nullptr;  ///< SCRIPT
  std::span<const action> actions;       ///< ACTIONS
  std::span<const trigger> triggers;     ///< TRIGGERS

  static printable_script of_script(const kemlu::script& s) { return {SCRIPT, &s, {}, {}}; }
  static printable_script of_actions(std::span<const action> a) { return {ACTIONS, nullptr, a, {}}; }
  static printable_script of_triggers(std::span<const trigger> t) { return {TRIGGERS, nullptr, {}, t}; }
};

namespace baf_print {

/// How a caller prints a string-reference argument (an integer formal
/// named StrRef or StringRef) instead of its number.
using strref_printer = std::function<std::string(std::int32_t)>;

/// Appends what as BAF text to out:
/// - SCRIPT: per block "IF\n", the triggers (two spaces before each, four
///   for those an OR(n) groups), "THEN\n", per response "  RESPONSE
///   #%d\n" and its actions after four spaces, "END\n\n";
/// - ACTIONS, TRIGGERS: one line each, not indented.
/// With comments, a line carries "  // %s" comments naming what it refers
/// to. A number with no IDS entry ends the printing with "Cannot resolve
/// trigger 0x%lx\n" (or action) and Not_found; an entry declaring more
/// arguments of a kind than the record holds with "cannot find an
/// argument of the right type"; an object under NO_STYLE with "No
/// scripting style specified.". What was printed before a failure stays
/// in the output.
void print_script_text(game& g, const script_output& out, const printable_script& what, bool comments,
                       const strref_printer& printer = {});

/// The IDS entry a record prints with (symbol through five_quotes_string):
/// of the entries with its number, last in the file first, the first
/// whose count of string formals agrees with the record's strings (none:
/// both empty; one: str1 set; two or more: both set), else the first.
ids best_ids_of_trigger(game& g, const trigger& t);
ids best_ids_of_action(game& g, const action& a);

/// The values of a record in the order the printer takes them, the
/// joined strings split again by the entry's mode.
baf::arg_list trigger_to_arg_list(game& g, const trigger& t, const ids& entry);
baf::arg_list action_to_arg_list(game& g, const action& a, const ids& entry);

/// A joined variable string as (name, area): six characters or fewer are
/// all area; otherwise the first six are the area and the rest, without a
/// leading colon, the name.
std::pair<std::string, std::string> split6(const std::string& joined);
/// (before, after) the first colon; Not_found without one.
std::pair<std::string, std::string> splitc(const std::string& text);

/// Whether an integer formal is a string reference (named StrRef or
/// StringRef, any letter case).
bool formal_arg_is_strref(const formal_arg& f);
/// Whether an actor is worth printing: any specifier but subrace, any
/// identifier, or a name.
bool non_empty_object(const object_param& o);
/// The text an object prints as: identifiers applied to each other,
/// innermost last, around a quoted name, the specifiers in brackets or
/// [ANYONE]; the rectangle after it under IWD1, IWD2 and PST.
std::string print_obj(game& g, const object_param& o);
/// The name of a resource for comments: the string-table text whose
/// number lies at offset in NAME.EXT, on one line; the name itself when
/// the resource cannot be read or is too short.
std::string name_of_res(game& g, const std::string& name, const std::string& extension, size_t offset);

/// What the D grammar does with a trigger (action) text: parsed from the
/// buffer (its position already pushed) as a trigger (action) list with
/// the BAF grammar and printed back for the current game, without
/// comments.
std::string check_trigger_list(Lexbuf& lexbuf);
std::string check_action_list(Lexbuf& lexbuf);

}  // namespace baf_print
}  // namespace kemlu
