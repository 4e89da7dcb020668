// Stand-ins for a few action and patch productions of the full script
// grammar, for tests that need them while those productions are not
// built yet: the action and patch lists and the actions and patches that
// carry the shared constructs (OUTER_SET, STRING_SET, LAUNCH_ACTION_FUNCTION,
// SET, GET_OFFSET_ARRAY ...). Each builds the tree the grammar specifies
// for it; a production that is built keeps its own action.
#pragma once

#include "tp_grammar.h"

namespace kemlu::testing {

// Call this before parsing text that needs one of these productions.
inline void provide_tp_stand_ins() {
  using namespace tp_grammar;
  using A = Tp_Action;
  using Pt = Tp_Patch;
  // Each row holds a production's number, its text and the action that builds its value. Arguments
  // are counted from 0 over the right side, with keywords included: in OUTER_SET Patch_String_Left
  // EQUALS Patch_Exp the name is 1 and the expression 3. The lists ending in _Rev grow by putting
  // each new element in front, so a, b, c is held as c, b, a until the file_order row turns it
  // round. A change to a production's right side therefore means recounting the positions in its
  // action.
  static const Production stand_ins[] = {
      {5, "Optional_Evaluate ->", [](const Args&) { return value(false); }},
      {6, "Optional_Evaluate -> EVALUATE_BUFFER", [](const Args&) { return value(true); }},
      {60, "Tp_Action_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Action>>(); }},
      {61, "Tp_Action_List_Rev -> Tp_Action_List_Rev Tp_Action",
       [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Action>>(1)); }},
      {62, "Tp_Action_List -> Tp_Action_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Action>>(a, 0); }},
      {63, "Optional_Using ->", [](const Args&) { return empty_seq<std::string>(); }},
      {64, "Optional_Using -> USING String_List", [](const Args& a) { return a.value(1); }},
      {89, "Tp_Action -> MOVE Str_Str_List", [](const Args& a) { return node<A>(A::MOVE{a.list<Text_pair>(1)}); }},
      {90, "Tp_Action -> COPY_ALL_GAM_FILES Tp_Patch_List Tp_When_List",
       [](const Args& a) { return node<A>(A::COPY_ALL_GAM_FILES{a.list<Ref<Tp_Patch>>(1), a.list<Ref<Tp_When>>(2)}); }},
      {94, "Tp_Action -> COPY_RANDOM Copy_Random_String_List Tp_Patch_List Tp_When_List",
       [](const Args& a) {
         // The keyword is argument 0, so the file lists, patches and conditions are 1, 2 and 3.
         return node<A>(
             A::COPY_RANDOM{a.list<Texts>(1), a.list<Ref<Tp_Patch>>(2), a.list<Ref<Tp_When>>(3)});
       }},
      {97, "Tp_Action -> COMPILE Optional_Evaluate Nonempty_String_List Tp_Patch_List Optional_Using",
       [](const Args& a) {
         // Argument 1 is the bool from productions 5 and 6, false when the keyword is absent.
         // Argument 4 comes from 63 or 64, so without USING it is an empty sequence rather than a
         // missing value.
         return node<A>(
             A::COMPILE{a.get<bool>(1), a.list<std::string>(2), a.list<Ref<Tp_Patch>>(3), a.list<std::string>(4)});
       }},
      {104, "Tp_Action -> DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END",
       [](const Args& a) {
         // BEGIN at 2 is skipped, which puts the local declarations at 3 and the body at 4.
         return node<A>(
             A::DEFINE_ACTION_MACRO{a.text(1), a.list<Ref<Tp_Local_Declaration>>(3), a.list<Ref<Tp_Action>>(4)});
       }},
      {107,
       "Tp_Action -> DEFINE_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN "
       "Tp_Action_List END",
       [](const Args& a) {
         // BEGIN stands after the three parameter sections here, so the body is argument 6. The
         // returned names at 4 are single strings, unlike the pairs of a launch.
         return node<A>(A::DEFINE_ACTION_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3),
                                                  a.list<Ref<pe_str>>(4), a.list<Ref<Tp_Action>>(6)});
       }},
      {109,
       "Tp_Action -> LAUNCH_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar LaunchFunctionRet END",
       [](const Args& a) {
         // A launch has no body, and its return section at 4 is a list of pairs. The integer and
         // string sections have the same positions and types as in the definition above.
         return node<A>(A::LAUNCH_ACTION_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3),
                                                  a.list<Str_pair>(4)});
       }},
      {110, "Tp_Action -> INCLUDE String_List", [](const Args& a) { return node<A>(A::INCLUDE{a.list<std::string>(1)}); }},
      {117, "Tp_Action -> OUTER_SET Patch_String_Left EQUALS Patch_Exp",
       [](const Args& a) { return node<A>(A::OUTER_SET{a.str(1), a.exp(3)}); }},
      {129, "Tp_Action -> OUTER_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right",
       [](const Args& a) { return node<A>(A::OUTER_SPRINT{a.str(1), a.get<Ref<pe_tlk_str>>(2)}); }},
      {131, "Tp_Action -> ACTION_DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END",
       [](const Args& a) { return node<A>(A::ACTION_DEFINE_ASSOCIATIVE_ARRAY{a.str(1), a.list<Str_pair>(3)}); }},
      {155, "Tp_Action -> STRING_SET String_Lse_List",
       [](const Args& a) { return node<A>(A::STRING_SET{a.list<Lse_pair>(1), std::nullopt}); }},
      {157, "Tp_Action -> STRING_SET_EVALUATE Pe_Lse_List",
       [](const Args& a) { return node<A>(A::STRING_SET_EVALUATE{a.list<Pe_lse_pair>(1), std::nullopt}); }},
      {162, "Tp_Action -> ALTER_TLK_LIST BEGIN Patch_Exp_List END BEGIN Tp_Patch_List END",
       [](const Args& a) { return node<A>(A::ALTER_TLK_LIST{a.list<Ref<Patch_Exp>>(2), a.list<Ref<Tp_Patch>>(5)}); }},
      {307, "Tp_Patch_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Patch>>(); }},
      {308, "Tp_Patch_List_Rev -> Tp_Patch_List_Rev Tp_Patch",
       [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Patch>>(1)); }},
      {310, "Tp_Patch_List -> Tp_Patch_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Patch>>(a, 0); }},
      {363, "Tp_Patch -> GET_OFFSET_ARRAY Patch_String_Left Seven_Patch_Exp",
       [](const Args& a) {
         // The seven expressions arrive as one fixed array in argument 2, so the array length in
         // the type has to agree with what Seven_Patch_Exp gives.
         return node<Pt>(Pt::GET_OFFSET_ARRAY{a.str(1), a.get<std::array<Ref<Patch_Exp>, 7>>(2)});
       }},
      {364, "Tp_Patch -> GET_OFFSET_ARRAY2 Patch_String_Left Eight_Patch_Exp",
       [](const Args& a) {
         // Differs from the row above only in the node and in taking eight expressions.
         return node<Pt>(Pt::GET_OFFSET_ARRAY2{a.str(1), a.get<std::array<Ref<Patch_Exp>, 8>>(2)});
       }},
      {379, "Tp_Patch -> SET Patch_String_Left EQUALS Patch_Exp",
       [](const Args& a) { return node<Pt>(Pt::SET{a.str(1), a.exp(3)}); }},
      {432, "Tp_Patch -> SPRINTF Patch_String_Left Dlg_Or_Patch_String_Right LPAREN Patch_Exp_List RPAREN",
       [](const Args& a) {
         // The parentheses are arguments 3 and 5, which leaves the expression list at 4.
         return node<Pt>(Pt::SPRINTF{a.str(1), a.get<Ref<pe_tlk_str>>(2), a.list<Ref<Patch_Exp>>(4)});
       }},
  };
  // The whole table is offered at once, and rows whose production is already built have no effect,
  // so a row can stay here after its production gets an action of its own.
  provide_unbuilt_for_tests(stand_ins);
}

}  // namespace kemlu::testing
