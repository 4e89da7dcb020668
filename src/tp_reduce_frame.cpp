// Reductions of the full installation-script grammar: the TP2 frame (BACKUP, AUTHOR, file flags, languages, components and their flags), the action list and the small optional forms and lists that actions and patches share.
// Each entry is (number, production as the grammar writes it, action);
// an entry with a null action is a production not built yet, which fails
// with "not built" when reduced. See tp_reduce.h for the values.
#include "tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

// Lists the rules for the outer frame of a TP2 script and for the small forms shared by actions
// and patches, and hands them out as one read-only table. A script is BACKUP, AUTHOR, then flags,
// languages and components in that order, and a component holds its own flags followed by its
// actions. Lists follow one pattern: an empty rule starts a _Rev list, a left-recursive rule adds
// one element, and a last rule closes it, as 60, 61 and 62 do for actions. The numbers jump from 8
// to 18, so index 5 holds rule 18 and an index cannot stand in for a number.
const Production productions[] = {
    {4, "Tp_File -> BACKUP STRING AUTHOR STRING Tp_Flag_List Tp_Lang_List Tp_Mod_List", nullptr},
    {5, "Optional_Evaluate ->", nullptr},
    {6, "Optional_Evaluate -> EVALUATE_BUFFER", nullptr},
    {7, "Optional_Then ->", nullptr},
    {8, "Optional_Then -> THEN", nullptr},
    {18, "Tp_Flag_List_Rev ->", nullptr},
    {19, "Tp_Flag_List_Rev -> Tp_Flag_List_Rev Tp_Flag", nullptr},
    {20, "Tp_Flag_List -> Tp_Flag_List_Rev", nullptr},
    {21, "Tp_Flag -> VERSION Lse", nullptr},
    {22, "Tp_Flag -> AUTO_TRA STRING", nullptr},
    {23, "Tp_Flag -> NO_IF_EVAL_BUG", nullptr},
    {24, "Tp_Flag -> MENU_STYLE STRING", nullptr},
    {25, "Tp_Flag -> ASK_EVERY_COMPONENT", nullptr},
    {26, "Tp_Flag -> ALWAYS Tp_Action_List END", nullptr},
    {27, "Tp_Flag -> DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END", nullptr},
    {28, "Tp_Flag -> DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END", nullptr},
    {29, "Tp_Flag -> LOAD String_List", nullptr},
    {30, "Tp_Flag -> MODDER Str_Str_List", nullptr},
    {31, "Tp_Flag -> ALLOW_MISSING Upper_String_List", nullptr},
    {32, "Tp_Flag -> SCRIPT_STYLE STRING", nullptr},
    {33, "Tp_Flag -> README String_List", nullptr},
    {34, "Tp_Flag -> UNINSTALL_ORDER String_List", nullptr},
    {35, "Upper_String_List_Rev ->", nullptr},
    {36, "Upper_String_List_Rev -> Upper_String_List_Rev STRING", nullptr},
    {37, "Upper_String_List -> Upper_String_List_Rev", nullptr},
    {38, "Tp_Lang_List_Rev ->", nullptr},
    {39, "Tp_Lang_List_Rev -> Tp_Lang_List_Rev LANGUAGE STRING STRING String_List", nullptr},
    {40, "Tp_Lang_List -> Tp_Lang_List_Rev", nullptr},
    {41, "Tp_Mod_List_Rev ->", nullptr},
    {42, "Tp_Mod_List_Rev -> Tp_Mod_List_Rev Tp_Mod", nullptr},
    {43, "Tp_Mod_List -> Tp_Mod_List_Rev", nullptr},
    {44, "Tp_Mod -> BEGIN Lse Tp_Mod_Flag_List Tp_Action_List", nullptr},
    {45, "Tp_Mod_Flag_List_Rev ->", nullptr},
    {46, "Tp_Mod_Flag_List_Rev -> Tp_Mod_Flag_List_Rev Tp_Mod_Flag", nullptr},
    {47, "Tp_Mod_Flag_List -> Tp_Mod_Flag_List_Rev", nullptr},
    {48, "Tp_Mod_Flag -> SUBCOMPONENT Lse", nullptr},
    {49, "Tp_Mod_Flag -> FORCED_SUBCOMPONENT Lse", nullptr},
    {50, "Tp_Mod_Flag -> SUBCOMPONENT Lse Patch_Exp", nullptr},
    {51, "Tp_Mod_Flag -> FORCED_SUBCOMPONENT Lse Patch_Exp", nullptr},
    {52, "Tp_Mod_Flag -> NO_LOG_RECORD", nullptr},
    {53, "Tp_Mod_Flag -> DEPRECATED Lse", nullptr},
    {54, "Tp_Mod_Flag -> DESIGNATED STRING", nullptr},
    {55, "Tp_Mod_Flag -> REQUIRE_COMPONENT STRING STRING Lse", nullptr},
    {56, "Tp_Mod_Flag -> INSTALL_BY_DEFAULT", nullptr},
    {57, "Tp_Mod_Flag -> FORBID_COMPONENT STRING STRING Lse", nullptr},
    {58, "Tp_Mod_Flag -> REQUIRE_PREDICATE Patch_Exp Lse", nullptr},
    {59, "Tp_Mod_Flag -> GROUP Lse", nullptr},
    {60, "Tp_Action_List_Rev ->", nullptr},
    {61, "Tp_Action_List_Rev -> Tp_Action_List_Rev Tp_Action", nullptr},
    {62, "Tp_Action_List -> Tp_Action_List_Rev", nullptr},
    {63, "Optional_Using ->", nullptr},
    {64, "Optional_Using -> USING String_List", nullptr},
    {65, "Optional_Backup ->", nullptr},
    {66, "Optional_Backup -> PLUS", nullptr},
    {67, "Optional_Backup -> MINUS", nullptr},
    {68, "Optional_Plus ->", nullptr},
    {69, "Optional_Plus -> PLUS", nullptr},
    {70, "Optional_Equip ->", nullptr},
    {71, "Optional_Equip -> EQUIP", nullptr},
    {72, "Optional_2H ->", nullptr},
    {73, "Optional_2H -> TWOHANDED", nullptr},
    {74, "Optional_Glob ->", nullptr},
    {75, "Optional_Glob -> GLOB", nullptr},
    {76, "Optional_Glob -> NOGLOB", nullptr},
    {77, "String_Ref_Or_Pe -> STRING_REF", nullptr},
    {78, "String_Ref_Or_Pe -> LPAREN Patch_Exp RPAREN", nullptr},
    {79, "Str_Reg_List_Rev ->", nullptr},
    {80, "Str_Reg_List_Rev -> Str_Reg_List_Rev STRING Optional_Match_Exact STRING", nullptr},
    {81, "Str_Reg_List -> Str_Reg_List_Rev", nullptr},
};

}  // namespace

// Returns a non-owning view of the static table, in the order written. Rules in other tables use
// these symbols as operands, so the value type behind a symbol is a contract between files:
// cre_item reads Optional_Equip and Optional_2H as plain bool at positions 7 and 8, and the spell
// patches read String_Ref_Or_Pe as an expression, whether it came from a STRING_REF or from a
// Patch_Exp in parentheses. An optional symbol that matches nothing still takes up its position in
// the rule that uses it, so the indexes after it do not shift.
std::span<const Production> frame_productions() { return productions; }

}  // namespace kemlu::tp_grammar
