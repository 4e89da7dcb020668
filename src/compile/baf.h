// BAF, the source form of game scripts, compiled into the script model
// while it is parsed. The grammar (src/baf_grammar.y, lexer in
// src/baflexer.cpp) hands each trigger and action here as it reduces it:
// its name is looked up in TRIGGER.IDS or ACTION.IDS of the current game,
// every argument is checked against the formal arguments of that entry
// and turned into the value the compiled form stores, objects are built
// from their source forms, and the variable-area strings of some triggers
// and actions are joined. Game texts in the source become string-table
// numbers through the game-text unit as they are read.
//
// Owns: the parsed and verified argument forms, the argument checks, the
// object forms, the joining of variable strings.
// Does not: parse (the grammar does), print scripts (baf_print does) or
// resolve game texts itself (dc does).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compile/bcs.h"
#include "compile/dc.h"
#include "compile/ids.h"
#include "base/parsing.h"

namespace kemlu::baf {

/// One part of the bracket form of an object ([EA.GENERAL.RACE ...]): a
/// number or a symbol of that position's IDS file.
struct bracket_item {
  enum Kind { Item_int = 0, Item_symbol = 1 };
  Kind kind = Item_int;
  std::int32_t number = 0;  ///< Item_int
  std::string symbol;       ///< Item_symbol

  static bracket_item of_int(std::int32_t n) { return {Item_int, n, {}}; }
  static bracket_item of_symbol(std::string s) { return {Item_symbol, 0, std::move(s)}; }
  bool operator==(const bracket_item&) const = default;
};

/// One argument as written, before it is checked against its formal.
/// The grammar wraps every symbol, number, double-quoted text and bracket
/// argument in an Arg_rect that carries the optional rectangle after it.
struct baf_arg {
  enum Kind { Arg_symbol = 0, Arg_int = 1, Arg_string = 2, Arg_bracket = 3, Arg_compound = 4, Arg_rect = 5 };
  Kind kind = Arg_symbol;
  std::string text;            ///< Arg_symbol, Arg_string; Arg_compound: the name applied
  std::int32_t number = 0;     ///< Arg_int: a number, or a game text's string-table number
  std::vector<bracket_item> items;  ///< Arg_bracket
  std::vector<baf_arg> inner;  ///< Arg_compound, Arg_rect: the one inner argument
  std::optional<kemlu::rect> rect;  ///< Arg_rect: the rectangle written after it, if any

  static baf_arg symbol(std::string s);
  static baf_arg integer(std::int32_t n);
  static baf_arg string(std::string s);
  static baf_arg bracket(std::vector<bracket_item> items);
  static baf_arg compound(std::string name, baf_arg inner);
  static baf_arg with_rect(baf_arg inner, std::optional<kemlu::rect> r);
  /// The argument without its Arg_rect wrapper.
  const baf_arg& unwrapped() const;
  bool operator==(const baf_arg&) const = default;
};

/// One checked argument: the value the compiled form stores.
struct arg_value {
  enum Kind { Value_int = 0, Value_string = 1, Value_object = 2, Value_point = 3 };
  Kind kind = Value_int;
  std::int32_t i = 0;
  std::string s;
  object_param o;
  kemlu::point p;

  static arg_value of_int(std::int32_t n);
  static arg_value of_string(std::string s);
  static arg_value of_object(object_param o);
  static arg_value of_point(kemlu::point p);
  bool operator==(const arg_value&) const = default;
};

/// The checked arguments in source order, each with the kind of the
/// formal it was matched with. The compiler and the printer take values
/// out of it by kind.
using arg_pair = std::pair<arg_kind, arg_value>;
using arg_list = std::vector<arg_pair>;

// Everything below works on the current game (load::the_game(); without
// one, the parse error "no game loaded"). Reports that end in
// "Recovering." are positioned parse reports after which the parse goes on.

/// Pairs arguments with formals in order and checks each (the trigger or
/// action is name):
/// - arguments left over: "Too many arguments to [%s]. Recovering.", and
///   they are dropped; formals left over: "Not enough arguments to [%s].
///   Recovering.", and the missing values take the defaults of
///   get_next_int and its sisters;
/// - a mismatch ends the parse with "Type mismatch in \"%s\" argument of
///   [%s].\n\tExpecting type \"%s\"." (formal, name, kind); a bare symbol
///   for a string is taken as the string after the same text with "
///   Recovering.";
/// - a symbol for an integer is looked up in the formal's IDS file, else
///   read as a number, else reported ("[%s] argument [%s] not found in
///   [%s.IDS]") and taken as 0;
/// - an object is built with handle_compound_or_bracket (a name not in
///   OBJECT.IDS is Not_found).
arg_list verify_arg_list(std::string_view name, const std::vector<baf_arg>& args,
                         const std::vector<formal_arg>& formals);

/// Removes and returns the first value of that kind, or the default (0,
/// "", the empty object, (0, 0)) when there is none.
std::int32_t get_next_int(arg_list& pairs);
std::string get_next_string(arg_list& pairs);
object_param get_next_object(arg_list& pairs);
kemlu::point get_next_point(arg_list& pairs);

/// Whether a variable's area is one the engine knows: GLOBAL, LOCALS,
/// KAPUTZ, MYAREA or empty (any letter case), or ARnnnn... naming an area
/// file of the game.
bool valid_var_area(std::string_view area);
/// Joins the first two strings (name, area) into area + name, in front;
/// an unknown area is reported under AREA_VARIABLES.
void fixup_concat(arg_list& pairs);
/// The same for the first two and then the next two strings.
void fixup_concat2(arg_list& pairs);

/// Stores a number at a bracket position of the style ("assign %d to
/// unknown bracket position %d" for a position it lacks).
void assign_bracket(std::int32_t value, int position, object_param& o, script_style style);
/// Stores an identifier at a compound position: 4 id1, 3 id2, 2 id3, 1
/// id4, 0 id5 ("assign to unknown compound position" otherwise).
void assign_compound(std::int32_t value, int position, object_param& o);
/// Fills the specifiers from position on, a symbol looked up in its
/// position's IDS file ("unknown object %s specifier [%s]" when it is not
/// there).
void handle_bracket_list(const std::vector<bracket_item>& items, int position, object_param& o);
/// Adds an argument to an object being built; counter is the compound
/// position of the next identifier (4 at first).
void handle_compound_or_bracket(object_param& o, int& counter, const baf_arg& arg);

/// A trigger from its name and arguments ("[%s] not found in
/// TRIGGER.IDS" when the name is unknown).
trigger compile_trigger(const std::string& name, bool negated, const std::vector<baf_arg>& args);
/// An action from its name and arguments ("[%s] not found in
/// ACTION.IDS").
action compile_action(const std::string& name, const std::vector<baf_arg>& args);
/// ActionOverride(actor, a): the actor checked as an object and stored in
/// a.
action override_actor(const baf_arg& actor, action a);

/// A game text of the source (male text and sound, female text and sound)
/// as an argument: collected for the translation tools with where its
/// parts stand, then resolved to its string-table number; when it stays
/// unresolved, 0 if unresolved strings are allowed, else the parse error
/// "unable to resolve TLK string ~%s~".
baf_arg game_text(lse text, const dc::Literal_spans& spans);
/// @n as an argument: resolved, else 1 if unresolved strings are
/// allowed, else "unable to resolve translation string @%ld".
baf_arg translation_ref(std::int32_t n);

}  // namespace kemlu::baf
