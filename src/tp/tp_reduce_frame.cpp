// Reductions of the full installation-script grammar: the TP2 frame
// (BACKUP, AUTHOR, file flags, languages, components and their flags),
// the action list and the small optional forms and lists that actions and
// patches share. Three flags act while the file is read: MODDER switches
// the diagnostics for mod authors on at once, SCRIPT_STYLE and
// UNINSTALL_ORDER refuse words they do not know. Every flag list starts
// with NO_IF_EVAL_BUG, whatever the file writes. See tp_reduce.h for the
// values.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/latin1.h"
#include "game/load.h"
#include "base/modder.h"
#include "base/parsing.h"
#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

using F = Tp_Flag;
using M = Tp_Mod_Flag;

// Wraps one kind of file flag in a Tp_Flag node and hands it back as the Value of a reduction. K
// is deduced from the argument, so a rule writes just flag(F::X{...}). Rule 19 later reads the
// result as Ref<Tp_Flag>, which is why file flags have to go through this helper and not through
// mod_flag.
template <class K>
Value flag(K k) {
  return node<Tp_Flag>(std::move(k));
}
// The counterpart of flag for component flags. The node type differs because rule 46 collects
// Ref<Tp_Mod_Flag>; the two flag families are never mixed in one list.
template <class K>
Value mod_flag(K k) {
  return node<Tp_Mod_Flag>(std::move(k));
}
// The grammar delivers component numbers as STRING tokens, so DESIGNATED, REQUIRE_COMPONENT and
// FORBID_COMPONENT convert them here while the rule is reduced. What counts as a number is decided
// by my_int_of_string; the cast gives the plain int their fields are built from.
int integer_of(const std::string& text) { return static_cast<int>(parsing::my_int_of_string(text)); }

/// SCRIPT_STYLE word: the style it names, or the parse error.
script_style style_of(const std::string& word) {
  using enum script_style;
  // Folding the case first lets each comparison below use one spelling: "bg2", "Bg2" and "BG2" all
  // end up as BG2.
  const std::string s = uppercase(word);
  if (s == "BG1") return BG1;
  // BG without a digit selects BG2, so a script for the first game has to write BG1 in full.
  if (s == "BG" || s == "BG2") return BG2;
  // Here the bare name goes the other way from BG: IWD without a digit selects IWD1.
  if (s == "IWD" || s == "IWD1") return IWD1;
  if (s == "IWD2") return IWD2;
  if (s == "PST") return PST;
  // Reached by every word not matched above, the empty one included. No return follows, so
  // parse_error must not come back; a new style needs its own test before this line.
  parsing::parse_error("unknown SCRIPT_STYLE");
}

/// UNINSTALL_ORDER words: upper-cased, each one of the four record kinds.
Texts uninstall_order(const Texts& words) {
  // The result keeps the order and the number of the words, repeats included; an empty list gives
  // an empty result.
  Texts out;
  out.reserve(words.size());
  for (const std::string& w : words) {
    // The upper-cased copy is what gets tested and stored, while w keeps the spelling of the
    // script for the message below.
    std::string u = uppercase(w);
    // The first word outside the four ends the call with an exception, so no partial order is ever
    // returned. For example "copy" passes as COPY, whereas "Del" throws "Del not allowed in
    // UNINSTALL_ORDER".
    if (u != "AT" && u != "COPY" && u != "MOVE" && u != "STRSET") throw Failure(w + " not allowed in UNINSTALL_ORDER");
    out.push_back(std::move(u));
  }
  return out;
}

/// MODDER pairs: the diagnostics go on (every one at WARN), then each pair
/// in file order sets one of them. An unknown word ends the parse.
Value modder_flag(const Args& a) {
  // This common starting level has to be set before the pairs, which then adjust single
  // diagnostics on top of it. Both calls change state held outside the tree, so reducing this rule
  // does more than build a Value.
  modder::set_modder({});
  modder::set_modder(a.list<Text_pair>(1));
  // The rule must still yield a Tp_Flag for the flag list. The node is the same one that
  // MENU_STYLE with the string 1 gives through rule 24, and the MODDER pairs are not kept in it.
  return flag(F::MENU_STYLE{"1"});
}

// Shared by rules 48 to 51. The two booleans say which keyword was written and whether a Patch_Exp
// follows the name, and they must agree with the rule's text: position 2 exists only in rules 50
// and 51. FORCED_SUBCOMPONENT with just a name, for instance, passes true and false.
Value subcomponent(const Args& a, bool forced, bool with_predicate) {
  // The conditional evaluates one branch only, so a.exp(2) is not touched when the rule has no
  // such symbol. The constant ONE fills the field instead, which gives the node a predicate
  // expression in either case.
  Ref<Patch_Exp> predicate = with_predicate ? a.exp(2) : Patch_Exp::make(Patch_Exp::ONE{});
  return mod_flag(M::SUBCOMPONENT{a.lse(1), std::move(predicate), forced});
}

// Each entry holds a rule number, the rule's text and the function that builds its value.
// Positions in Args count every right-hand symbol from 0, keywords included: in rule 4 BACKUP is
// 0, so the strings are 1 and 3. Lists grow at the front and are turned round once: flags a, b
// give b, a, NO_IF_EVAL_BUG in the _Rev list, then NO_IF_EVAL_BUG, a, b. Take care with
// Optional_Plus and Optional_2H, which are true when the word is absent, unlike Optional_Equip.
// Optional_Glob keeps absent apart from both written forms.
const Production productions[] = {
    {4, "Tp_File -> BACKUP STRING AUTHOR STRING Tp_Flag_List Tp_Lang_List Tp_Mod_List",
     [](const Args& a) {
       // The entry point replaces tp_filename with the file's name later.
       return value<Ref<Tp_File>>(std::make_shared<const Tp_File>(
           Tp_File{a.text(1), a.text(1), a.text(3), a.list<Ref<Tp_Flag>>(4), a.list<Tp_Lang>(5), a.list<Tp_Mod>(6)}));
     }},
    {5, "Optional_Evaluate ->", [](const Args&) { return value(false); }},
    {6, "Optional_Evaluate -> EVALUATE_BUFFER", [](const Args&) { return value(true); }},
    {7, "Optional_Then ->", [](const Args&) { return Value(); }},
    {8, "Optional_Then -> THEN", [](const Args&) { return Value(); }},

    // File flags.
    {18, "Tp_Flag_List_Rev ->",
     [](const Args&) { return value(Rev_list<Ref<Tp_Flag>>().push(Tp_Flag::make(F::NO_IF_EVAL_BUG{false}))); }},
    {19, "Tp_Flag_List_Rev -> Tp_Flag_List_Rev Tp_Flag",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Flag>>(1)); }},
    {20, "Tp_Flag_List -> Tp_Flag_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Flag>>(a, 0); }},
    {21, "Tp_Flag -> VERSION Lse", [](const Args& a) { return flag(F::VERSION{a.lse(1)}); }},
    {22, "Tp_Flag -> AUTO_TRA STRING", [](const Args& a) { return flag(F::AUTO_TRA{a.text(1)}); }},
    {23, "Tp_Flag -> NO_IF_EVAL_BUG", [](const Args&) { return flag(F::NO_IF_EVAL_BUG{false}); }},
    {24, "Tp_Flag -> MENU_STYLE STRING", [](const Args& a) { return flag(F::MENU_STYLE{a.text(1)}); }},
    {25, "Tp_Flag -> ASK_EVERY_COMPONENT", [](const Args&) { return flag(F::ASK_EVERY_COMPONENT{}); }},
    {26, "Tp_Flag -> ALWAYS Tp_Action_List END",
     [](const Args& a) { return flag(F::ALWAYS{a.list<Ref<Tp_Action>>(1)}); }},
    {27, "Tp_Flag -> DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END",
     [](const Args& a) {
       // BEGIN at position 2 is skipped, so the local declarations are at 3 and the body at 4.
       // They stay in separate fields and are not merged into one action list.
       return flag(F::DEFINE_ACTION_MACRO{a.text(1), a.list<Ref<Tp_Local_Declaration>>(3), a.list<Ref<Tp_Action>>(4)});
     }},
    {28, "Tp_Flag -> DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END",
     [](const Args& a) {
       // Same positions as the action macro, but the body is read as a list of Ref<Tp_Patch>. The
       // element type has to follow the grammar symbol, here Tp_Patch_List, and not the
       // neighbouring rule.
       return flag(F::DEFINE_PATCH_MACRO{a.text(1), a.list<Ref<Tp_Local_Declaration>>(3), a.list<Ref<Tp_Patch>>(4)});
     }},
    // LOAD keeps nothing of its files.
    {29, "Tp_Flag -> LOAD String_List", [](const Args&) { return flag(F::NO_IF_EVAL_BUG{false}); }},
    {30, "Tp_Flag -> MODDER Str_Str_List", modder_flag},
    {31, "Tp_Flag -> ALLOW_MISSING Upper_String_List",
     [](const Args& a) { return flag(F::ALLOW_MISSING{a.list<std::string>(1)}); }},
    {32, "Tp_Flag -> SCRIPT_STYLE STRING", [](const Args& a) { return flag(F::SCRIPT_STYLE{style_of(a.text(1))}); }},
    {33, "Tp_Flag -> README String_List", [](const Args& a) { return flag(F::README{a.list<std::string>(1)}); }},
    {34, "Tp_Flag -> UNINSTALL_ORDER String_List",
     [](const Args& a) { return flag(F::UNINSTALL_ORDER{uninstall_order(a.list<std::string>(1))}); }},
    {35, "Upper_String_List_Rev ->", [](const Args&) { return empty_list<std::string>(); }},
    {36, "Upper_String_List_Rev -> Upper_String_List_Rev STRING",
     [](const Args& a) { return push_front(a, 0, uppercase(a.text(1))); }},
    {37, "Upper_String_List -> Upper_String_List_Rev", [](const Args& a) { return file_order<std::string>(a, 0); }},

    // Languages and components.
    {38, "Tp_Lang_List_Rev ->", [](const Args&) { return empty_list<Tp_Lang>(); }},
    {39, "Tp_Lang_List_Rev -> Tp_Lang_List_Rev LANGUAGE STRING STRING String_List",
     [](const Args& a) { return push_front(a, 0, Tp_Lang{a.text(2), a.text(3), a.list<std::string>(4)}); }},
    {40, "Tp_Lang_List -> Tp_Lang_List_Rev", [](const Args& a) { return file_order<Tp_Lang>(a, 0); }},
    {41, "Tp_Mod_List_Rev ->", [](const Args&) { return empty_list<Tp_Mod>(); }},
    {42, "Tp_Mod_List_Rev -> Tp_Mod_List_Rev Tp_Mod", [](const Args& a) { return push_front(a, 0, a.get<Tp_Mod>(1)); }},
    {43, "Tp_Mod_List -> Tp_Mod_List_Rev", [](const Args& a) { return file_order<Tp_Mod>(a, 0); }},
    // Written name, flags, actions; kept as name, actions, flags.
    {44, "Tp_Mod -> BEGIN Lse Tp_Mod_Flag_List Tp_Action_List",
     [](const Args& a) { return value(Tp_Mod{a.lse(1), a.list<Ref<Tp_Action>>(3), a.list<Ref<Tp_Mod_Flag>>(2)}); }},
    {45, "Tp_Mod_Flag_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Mod_Flag>>(); }},
    {46, "Tp_Mod_Flag_List_Rev -> Tp_Mod_Flag_List_Rev Tp_Mod_Flag",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Mod_Flag>>(1)); }},
    {47, "Tp_Mod_Flag_List -> Tp_Mod_Flag_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Mod_Flag>>(a, 0); }},

    // Component flags.
    {48, "Tp_Mod_Flag -> SUBCOMPONENT Lse", [](const Args& a) { return subcomponent(a, false, false); }},
    {49, "Tp_Mod_Flag -> FORCED_SUBCOMPONENT Lse", [](const Args& a) { return subcomponent(a, true, false); }},
    {50, "Tp_Mod_Flag -> SUBCOMPONENT Lse Patch_Exp", [](const Args& a) { return subcomponent(a, false, true); }},
    {51, "Tp_Mod_Flag -> FORCED_SUBCOMPONENT Lse Patch_Exp", [](const Args& a) { return subcomponent(a, true, true); }},
    {52, "Tp_Mod_Flag -> NO_LOG_RECORD", [](const Args&) { return mod_flag(M::NO_LOG_RECORD{}); }},
    {53, "Tp_Mod_Flag -> DEPRECATED Lse", [](const Args& a) { return mod_flag(M::DEPRECATED{a.lse(1)}); }},
    {54, "Tp_Mod_Flag -> DESIGNATED STRING", [](const Args& a) { return mod_flag(M::DESIGNATED{integer_of(a.text(1))}); }},
    {55, "Tp_Mod_Flag -> REQUIRE_COMPONENT STRING STRING Lse",
     [](const Args& a) { return mod_flag(M::REQUIRE_COMPONENT{a.text(1), integer_of(a.text(2)), a.lse(3)}); }},
    {56, "Tp_Mod_Flag -> INSTALL_BY_DEFAULT", [](const Args&) { return mod_flag(M::INSTALL_BY_DEFAULT{}); }},
    {57, "Tp_Mod_Flag -> FORBID_COMPONENT STRING STRING Lse",
     [](const Args& a) { return mod_flag(M::FORBID_COMPONENT{a.text(1), integer_of(a.text(2)), a.lse(3)}); }},
    {58, "Tp_Mod_Flag -> REQUIRE_PREDICATE Patch_Exp Lse",
     [](const Args& a) { return mod_flag(M::REQUIRE_PREDICATE{a.exp(1), a.lse(2)}); }},
    {59, "Tp_Mod_Flag -> GROUP Lse", [](const Args& a) { return mod_flag(M::GROUP{a.lse(1)}); }},

    // The action list.
    {60, "Tp_Action_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Action>>(); }},
    {61, "Tp_Action_List_Rev -> Tp_Action_List_Rev Tp_Action",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Action>>(1)); }},
    {62, "Tp_Action_List -> Tp_Action_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Action>>(a, 0); }},

    // Small optional forms.
    {63, "Optional_Using ->", [](const Args&) { return empty_seq<std::string>(); }},
    {64, "Optional_Using -> USING String_List", [](const Args& a) { return a.value(1); }},
    {65, "Optional_Backup ->", [](const Args&) { return value(Backup_option::NONE); }},
    {66, "Optional_Backup -> PLUS", [](const Args&) { return value(Backup_option::PLUS); }},
    {67, "Optional_Backup -> MINUS", [](const Args&) { return value(Backup_option::MINUS); }},
    {68, "Optional_Plus ->", [](const Args&) { return value(true); }},
    {69, "Optional_Plus -> PLUS", [](const Args&) { return value(false); }},
    {70, "Optional_Equip ->", [](const Args&) { return value(false); }},
    {71, "Optional_Equip -> EQUIP", [](const Args&) { return value(true); }},
    {72, "Optional_2H ->", [](const Args&) { return value(true); }},
    {73, "Optional_2H -> TWOHANDED", [](const Args&) { return value(false); }},
    {74, "Optional_Glob ->", [](const Args&) { return value(std::optional<bool>()); }},
    {75, "Optional_Glob -> GLOB", [](const Args&) { return value(std::optional<bool>(true)); }},
    {76, "Optional_Glob -> NOGLOB", [](const Args&) { return value(std::optional<bool>(false)); }},
    {77, "String_Ref_Or_Pe -> STRING_REF", [](const Args& a) { return value(tp::number_exp(a.number(0))); }},
    {78, "String_Ref_Or_Pe -> LPAREN Patch_Exp RPAREN", [](const Args& a) { return a.value(1); }},
    {79, "Str_Reg_List_Rev ->", [](const Args&) { return empty_list<Str_Reg>(); }},
    {80, "Str_Reg_List_Rev -> Str_Reg_List_Rev STRING Optional_Match_Exact STRING",
     [](const Args& a) { return push_front(a, 0, Str_Reg{a.text(1), a.get<std::optional<bool>>(2), a.text(3)}); }},
    {81, "Str_Reg_List -> Str_Reg_List_Rev", [](const Args& a) { return file_order<Str_Reg>(a, 0); }},
};

}  // namespace

// Hands out a view, not a copy. The table has static storage, so the span stays valid after the
// call returns, and a rule added to the array is included without a separate count to update.
std::span<const Production> frame_productions() { return productions; }

}  // namespace kemlu::tp_grammar
