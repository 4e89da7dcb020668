// Reductions of the full installation-script grammar: actions. Most
// copy their right-hand side into the kind's fields; a few rewrite what
// was written: compound assignments and ++/-- become plain OUTER_SET,
// the COPY keywords and their signs fill a Tp_Copy record, ADD_PROJECTILE
// with one file derives its IDS name, ADD_KIT reorders its texts into
// the kit record, and COPY_RANDOM with bare names makes one group. See
// tp_reduce.h for the values.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

using A = Tp_Action;

// The index is the position on the right-hand side, counted from 0 at the keyword, and words such
// as BEGIN take a position too. In ACTION_BASH_FOR Str_Reg_List BEGIN Tp_Action_List END the body
// is therefore at 3, not 2. The result is a reference, meant for use inside the reduction that
// asked for it.
const Tp_Action_list& actions(const Args& a, int i) { return a.list<Ref<Tp_Action>>(i); }
// The element type must match the nonterminal at that position, so this is for Tp_Patch_List and
// the function above is for Tp_Action_List. The DEFINE rows show why both are needed: an action
// may carry a body of patches.
const Tp_Patch_list& patches(const Args& a, int i) { return a.list<Ref<Tp_Patch>>(i); }
// COPY conditions are optional in the grammar, but their list nonterminal still takes its position
// when nothing is written. An absent condition therefore arrives as an empty list, and the rows
// need no test for it.
const Tp_When_list& when(const Args& a, int i) { return a.list<Ref<Tp_When>>(i); }
/// Optional_Glob: GLOB true, NOGLOB and nothing false.
bool glob(const Args& a, int i) { return a.get<std::optional<bool>>(i).value_or(false); }

/// COPY, COPY_EXISTING and COPY_EXISTING_REGEXP: the sign after the
/// keyword at backup ("+" no backup, "-" an in-memory result), the glob
/// word at glob_at (-1 where the syntax has none), then the pairs, the
/// patches and the conditions.
Value copy(const Args& a, bool existing, bool regexp, int backup, int glob_at, int files) {
  // The sign has three outcomes but ends up as two separate flags in the record. With "+" the
  // backup flag is false and the in-memory flag is false; with "-" both are true; with no sign the
  // backup flag is true and the in-memory flag is false. A "-" thus does not turn the backup off.
  const Backup_option sign = a.get<Backup_option>(backup);
  // The glob_at >= 0 test must come before the call to glob, because && then keeps the -1 of
  // COPY_EXISTING from being used as a position. Patches and conditions are found relative to
  // files, so the three lists must stay adjacent in the grammar. COPY passes files as 3 and reads
  // patches at 4 and conditions at 5; COPY_EXISTING has no glob word, passes 2 and reads them at 3
  // and 4.
  return node<A>(A::COPY{Tp_Copy{existing, regexp, glob_at >= 0 && glob(a, glob_at), a.list<Text_pair>(files),
                                 patches(a, files + 1), when(a, files + 2), sign != Backup_option::PLUS, false,
                                 sign == Backup_option::MINUS}});
}

/// OUTER_SET v op= e: OUTER_SET v (v op e), v shared.
Value compound(const Args& a, tp::Assign_op op) {
  // The operator token at position 2 is not read; each grammar row passes its own op instead, so
  // the row and the enum value have to agree. The right operand is already a finished expression
  // when it gets here. OUTER_SET x *= 1 + 2 therefore becomes x * (1 + 2), with no regrouping by
  // precedence.
  return node<A>(A::OUTER_SET{a.str(1), tp::compound_value(op, a.str(1), a.exp(3))});
}

/// ADD_KIT s1 ... s14 SAY l1 SAY l2 SAY l3.
Value add_kit(const Args& a) {
  // The size has to match the array make_kit takes, the count of STRING words in the ADD_KIT row
  // and the bound of the loop below. Changing the syntax means changing all of them together.
  std::array<std::string, 14> s;
  // The texts stay in written order here. The + 1 steps over the ADD_KIT keyword, so s[0] comes
  // from position 1 and s[13] from position 14.
  for (int i = 0; i < 14; ++i) s[i] = a.text(i + 1);
  // After the 14 texts the SAY keywords sit at 15, 17 and 19, which leaves the game texts at 16,
  // 18 and 20. Reading 15, 16 and 17 would ask a keyword for a game text.
  return node<A>(A::ADD_KIT{tp::make_kit(s, a.lse(16), a.lse(18), a.lse(20))});
}

// Rows hold the rule number, the rule as text and the function that builds its value; numbers run
// from 82 to 172 without gaps. A change in a rule's word order must be matched by the positions in
// its function. An empty Optional_Then still fills position 2, so the ACTION_IF body is at 4
// either way. ELSE with a single action wraps it in a one-element list, giving the same shape as
// ELSE BEGIN. Keywords may share a kind: APPEND_OUTER builds APPEND with its first flag false, and
// APPEND_COL without an expression supplies a constant 0.
const Production productions[] = {
    {82, "Tp_Action -> ACTION_BASH_FOR Str_Reg_List BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::ACTION_BASH_FOR{a.list<Str_Reg>(1), actions(a, 3)}); }},
    {83, "Tp_Action -> ACTION_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::ACTION_FOR_EACH{a.str(1), a.list<std::string>(3), actions(a, 5)}); }},
    {84, "Tp_Action -> ACTION_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::ACTION_PHP_EACH{a.str(1), a.str(3), a.str(5), actions(a, 7)}); }},
    {85, "Tp_Action -> CLEAR_MEMORY", [](const Args&) { return node<A>(A::CLEAR_MEMORY{}); }},
    {86, "Tp_Action -> CLEAR_IDS_MAP", [](const Args&) { return node<A>(A::CLEAR_IDS_MAP{}); }},
    {87, "Tp_Action -> ACTION_CLEAR_ARRAY Patch_String_Left",
     [](const Args& a) { return node<A>(A::ACTION_CLEAR_ARRAY{a.str(1)}); }},
    {88, "Tp_Action -> COPY Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List",
     [](const Args& a) { return copy(a, false, false, 1, 2, 3); }},
    {89, "Tp_Action -> MOVE Str_Str_List", [](const Args& a) { return node<A>(A::MOVE{a.list<Text_pair>(1)}); }},
    {90, "Tp_Action -> COPY_ALL_GAM_FILES Tp_Patch_List Tp_When_List",
     [](const Args& a) { return node<A>(A::COPY_ALL_GAM_FILES{patches(a, 1), when(a, 2)}); }},
    {91, "Tp_Action -> COPY_LARGE Optional_Plus Optional_Glob Str_Str_List",
     [](const Args& a) {
       // The record's order is not the written order: the glob flag comes first, then the pairs,
       // and the sign from position 1 goes last. Optional_Plus arrives as a plain bool and is
       // stored as it is, unlike the three-way sign that copy turns into flags. This syntax has no
       // patches or conditions, so copy cannot be reused for it.
       return node<A>(A::COPY_LARGE{Tp_Copy_Large{glob(a, 2), a.list<Text_pair>(3), a.get<bool>(1)}});
     }},
    {92, "Tp_Action -> COPY_EXISTING Optional_Backup Str_Str_List Tp_Patch_List Tp_When_List",
     [](const Args& a) { return copy(a, true, false, 1, -1, 2); }},
    {93, "Tp_Action -> COPY_EXISTING_REGEXP Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List",
     [](const Args& a) { return copy(a, true, true, 1, 2, 3); }},
    {94, "Tp_Action -> COPY_RANDOM Copy_Random_String_List Tp_Patch_List Tp_When_List",
     [](const Args& a) { return node<A>(A::COPY_RANDOM{a.list<Texts>(1), patches(a, 2), when(a, 3)}); }},
    {95, "Tp_Action -> COPY_RANDOM String_List",
     [](const Args& a) { return node<A>(A::COPY_RANDOM{{a.list<std::string>(1)}, {}, {}}); }},
    {96, "Tp_Action -> RANDOM_SEED Patch_Exp", [](const Args& a) { return node<A>(A::RANDOM_SEED{a.exp(1)}); }},
    {97, "Tp_Action -> COMPILE Optional_Evaluate Nonempty_String_List Tp_Patch_List Optional_Using",
     [](const Args& a) {
       // Nonempty_String_List guarantees at least one entry at position 2, so COMPILE with no
       // source never reaches this function. Optional_Using is read as a list of texts. It shares
       // its type with the sources, so swapping positions 2 and 4 would still compile and would
       // silently exchange the two.
       return node<A>(A::COMPILE{a.get<bool>(1), a.list<std::string>(2), patches(a, 3), a.list<std::string>(4)});
     }},
    {98, "Tp_Action -> AT_NOW STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_NOW{a.text(1), a.get<bool>(2)}); }},
    {99, "Tp_Action -> AT_INTERACTIVE_NOW STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_INTERACTIVE_NOW{a.text(1), a.get<bool>(2)}); }},
    {100, "Tp_Action -> BIFF STRING BEGIN Str_Reg_List END",
     [](const Args& a) { return node<A>(A::BIFF{a.text(1), a.list<Str_Reg>(3)}); }},
    {101, "Tp_Action -> INLINED_FILE",
     [](const Args& a) {
       // Here the keyword token is itself the whole rule and carries the data, which is why
       // position 0 is read; the other rows of this table start at 1 or later. The token's value
       // is a pair, and its halves become the two fields in the same order.
       return node<A>(A::INLINED_FILE{a.get<Inlined_file>(0).first, a.get<Inlined_file>(0).second});
     }},
    {102, "Tp_Action -> GET_FILE_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right",
     [](const Args& a) { return node<A>(A::GET_FILE_ARRAY{a.str(1), a.str(2), a.str(3), false}); }},
    {103, "Tp_Action -> GET_DIRECTORY_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right",
     [](const Args& a) { return node<A>(A::GET_FILE_ARRAY{a.str(1), a.str(2), a.str(3), true}); }},
    {104, "Tp_Action -> DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END",
     [](const Args& a) {
       // A macro's local declarations stand inside BEGIN, directly before the body, so they are at
       // 3 and the actions at 4. A macro without declarations yields an empty list at 3, and the
       // body does not move.
       return node<A>(A::DEFINE_ACTION_MACRO{a.text(1), a.list<Ref<Tp_Local_Declaration>>(3), actions(a, 4)});
     }},
    {105, "Tp_Action -> DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END",
     [](const Args& a) {
       // The positions are those of DEFINE_ACTION_MACRO, but the body is a Tp_Patch_List and must
       // be read with patches. The definition itself is still an action, so it appears in action
       // lists although it holds patches.
       return node<A>(A::DEFINE_PATCH_MACRO{a.text(1), a.list<Ref<Tp_Local_Declaration>>(3), patches(a, 4)});
     }},
    {106, "Tp_Action -> DEFINE_PATCH_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Patch_List END",
     [](const Args& a) {
       // A function's variable and return parts stand before BEGIN, unlike a macro's declarations,
       // so the body is at 6. INT_VAR, STR_VAR and RET may each be left out and then give an empty
       // list, which keeps the later positions fixed. The return part of a definition is a list of
       // names without values.
       return node<A>(A::DEFINE_PATCH_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3), a.list<Ref<pe_str>>(4), patches(a, 6)});
     }},
    {107, "Tp_Action -> DEFINE_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Action_List END",
     [](const Args& a) {
       // This differs from DEFINE_PATCH_FUNCTION in the kind and in reading the body as actions. A
       // change to the header syntax has to be made in both rows, since they repeat the same
       // positions for the name, the variables and the return names.
       return node<A>(A::DEFINE_ACTION_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3), a.list<Ref<pe_str>>(4), actions(a, 6)});
     }},
    {108, "Tp_Action -> LAUNCH_ACTION_MACRO STRING",
     [](const Args& a) { return node<A>(A::LAUNCH_ACTION_MACRO{a.text(1)}); }},
    {109, "Tp_Action -> LAUNCH_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar LaunchFunctionRet END",
     [](const Args& a) {
       // At a launch the return part holds pairs, where a definition holds bare names: RET a = b
       // gives the pair of a and b. It has the same element type as the STR_VAR list at 3, so the
       // compiler would not catch the two being swapped. A launch has no body, and END at position
       // 5 is not read.
       return node<A>(A::LAUNCH_ACTION_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3), a.list<Str_pair>(4)});
     }},
    {110, "Tp_Action -> INCLUDE String_List",
     [](const Args& a) { return node<A>(A::INCLUDE{a.list<std::string>(1)}); }},
    {111, "Tp_Action -> REINCLUDE String_List",
     [](const Args& a) { return node<A>(A::REINCLUDE{a.list<std::string>(1)}); }},
    {112, "Tp_Action -> LOAD_TRA String_List",
     [](const Args& a) { return node<A>(A::LOAD_TRA{a.list<std::string>(1)}); }},
    {113, "Tp_Action -> MKDIR String_List", [](const Args& a) { return node<A>(A::MKDIR{a.list<std::string>(1)}); }},
    {114, "Tp_Action -> OUTER_FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::OUTER_FOR{patches(a, 2), a.exp(4), patches(a, 6), actions(a, 9)}); }},
    {115, "Tp_Action -> OUTER_PATCH STRING BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<A>(A::OUTER_PATCH{a.text(1), patches(a, 3)}); }},
    {116, "Tp_Action -> OUTER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<A>(A::OUTER_PATCH_SAVE{a.str(1), a.text(2), patches(a, 4)}); }},
    {117, "Tp_Action -> OUTER_SET Patch_String_Left EQUALS Patch_Exp",
     [](const Args& a) { return node<A>(A::OUTER_SET{a.str(1), a.exp(3)}); }},
    {118, "Tp_Action -> OUTER_SET Patch_String_Left PLUS_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::PLUS_EQUALS); }},
    {119, "Tp_Action -> OUTER_SET Patch_String_Left MINUS_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::MINUS_EQUALS); }},
    {120, "Tp_Action -> OUTER_SET Patch_String_Left TIMES_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::TIMES_EQUALS); }},
    {121, "Tp_Action -> OUTER_SET Patch_String_Left DIVIDE_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::DIVIDE_EQUALS); }},
    {122, "Tp_Action -> OUTER_SET Patch_String_Left OR_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::OR_EQUALS); }},
    {123, "Tp_Action -> OUTER_SET Patch_String_Left AND_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::AND_EQUALS); }},
    {124, "Tp_Action -> OUTER_SET Patch_String_Left BLSL_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::BLSL_EQUALS); }},
    {125, "Tp_Action -> OUTER_SET Patch_String_Left BLSR_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::BLSR_EQUALS); }},
    {126, "Tp_Action -> OUTER_SET Patch_String_Left BXOR_EQUALS Patch_Exp",
     [](const Args& a) { return compound(a, tp::Assign_op::BXOR_EQUALS); }},
    {127, "Tp_Action -> OUTER_SET PLUS_PLUS Patch_String_Left",
     [](const Args& a) { return node<A>(A::OUTER_SET{a.str(2), tp::increment_value(a.str(2))}); }},
    {128, "Tp_Action -> OUTER_SET MINUS_MINUS Patch_String_Left",
     [](const Args& a) { return node<A>(A::OUTER_SET{a.str(2), tp::decrement_value(a.str(2))}); }},
    {129, "Tp_Action -> OUTER_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right",
     [](const Args& a) { return node<A>(A::OUTER_SPRINT{a.str(1), a.get<Ref<pe_tlk_str>>(2)}); }},
    {130, "Tp_Action -> OUTER_TEXT_SPRINT Patch_String_Left Patch_String_Right",
     [](const Args& a) { return node<A>(A::OUTER_TEXT_SPRINT{a.str(1), a.str(2)}); }},
    {131, "Tp_Action -> ACTION_DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END",
     [](const Args& a) { return node<A>(A::ACTION_DEFINE_ASSOCIATIVE_ARRAY{a.str(1), a.list<Str_pair>(3)}); }},
    {132, "Tp_Action -> OUTER_WHILE Patch_Exp BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::OUTER_WHILE{a.exp(1), actions(a, 3)}); }},
    {133, "Tp_Action -> ACTION_READLN Patch_String_Left",
     [](const Args& a) { return node<A>(A::ACTION_READLN{a.str(1)}); }},
    {134, "Tp_Action -> REQUIRE_FILE STRING Lse",
     [](const Args& a) { return node<A>(A::REQUIRE_FILE{a.text(1), a.lse(2)}); }},
    {135, "Tp_Action -> FORBID_FILE STRING Lse",
     [](const Args& a) { return node<A>(A::FORBID_FILE{a.text(1), a.lse(2)}); }},
    {136, "Tp_Action -> APPEND STRING STRING Tp_When_List",
     [](const Args& a) { return node<A>(A::APPEND{a.text(1), a.text(2), when(a, 3), true, false}); }},
    {137, "Tp_Action -> APPEND_OUTER STRING STRING Tp_When_List",
     [](const Args& a) { return node<A>(A::APPEND{a.text(1), a.text(2), when(a, 3), false, false}); }},
    {138, "Tp_Action -> APPEND STRING STRING Tp_When_List KEEP_CRLF",
     [](const Args& a) { return node<A>(A::APPEND{a.text(1), a.text(2), when(a, 3), true, true}); }},
    {139, "Tp_Action -> APPEND_OUTER STRING STRING Tp_When_List KEEP_CRLF",
     [](const Args& a) { return node<A>(A::APPEND{a.text(1), a.text(2), when(a, 3), false, true}); }},
    {140, "Tp_Action -> APPEND_COL STRING STRING Tp_When_List",
     [](const Args& a) { return node<A>(A::APPEND_COL{a.text(1), a.text(2), tp::get_pe_int("0"), when(a, 3)}); }},
    {141, "Tp_Action -> APPEND_COL STRING STRING Patch_Exp Tp_When_List",
     [](const Args& a) { return node<A>(A::APPEND_COL{a.text(1), a.text(2), a.exp(3), when(a, 4)}); }},
    {142, "Tp_Action -> EXTEND_TOP STRING STRING Tp_Patch_List Optional_Using",
     [](const Args& a) {
       // The leading flag records which keyword was written: false for EXTEND_TOP, true for
       // EXTEND_TOP_REGEXP. Both keywords build the same kind, so code that handles EXTEND_TOP
       // must look at the flag before it treats the first text as a plain name.
       return node<A>(A::EXTEND_TOP{false, a.text(1), a.text(2), patches(a, 3), a.list<std::string>(4)});
     }},
    {143, "Tp_Action -> EXTEND_BOTTOM STRING STRING Tp_Patch_List Optional_Using",
     [](const Args& a) {
       // Top and bottom are separate kinds rather than another flag, so code that switches on the
       // kind needs a branch for both. The fields have the same order as in EXTEND_TOP.
       return node<A>(A::EXTEND_BOTTOM{false, a.text(1), a.text(2), patches(a, 3), a.list<std::string>(4)});
     }},
    {144, "Tp_Action -> EXTEND_TOP_REGEXP STRING STRING Tp_Patch_List Optional_Using",
     [](const Args& a) {
       // The first text is stored exactly as written. Nothing is compiled or matched at this
       // stage, so a malformed expression is not noticed by this reduction.
       return node<A>(A::EXTEND_TOP{true, a.text(1), a.text(2), patches(a, 3), a.list<std::string>(4)});
     }},
    {145, "Tp_Action -> EXTEND_BOTTOM_REGEXP STRING STRING Tp_Patch_List Optional_Using",
     [](const Args& a) {
       // As with the top form, true marks the first text as an expression. Patches at 3 and the
       // USING texts at 4 may both be empty and still take their positions.
       return node<A>(A::EXTEND_BOTTOM{true, a.text(1), a.text(2), patches(a, 3), a.list<std::string>(4)});
     }},
    {146, "Tp_Action -> AT_EXIT STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_EXIT{a.text(1), a.get<bool>(2)}); }},
    {147, "Tp_Action -> AT_INTERACTIVE_EXIT STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_INTERACTIVE_EXIT{a.text(1), a.get<bool>(2)}); }},
    {148, "Tp_Action -> AT_UNINSTALL STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_UNINSTALL{a.text(1), a.get<bool>(2)}); }},
    {149, "Tp_Action -> AT_INTERACTIVE_UNINSTALL STRING Optional_Exact",
     [](const Args& a) { return node<A>(A::AT_INTERACTIVE_UNINSTALL{a.text(1), a.get<bool>(2)}); }},
    {150, "Tp_Action -> ADD_MUSIC STRING STRING",
     [](const Args& a) { return node<A>(A::ADD_MUSIC{a.text(1), a.text(2)}); }},
    {151, "Tp_Action -> ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List Tp_When_List",
     [](const Args& a) {
       // Two value expressions stand side by side at 2 and 3 with no word between them, and the
       // second text follows at 4. The fields keep the written order. Both expressions have the
       // same type, so exchanging them would compile and change the meaning without any error.
       return node<A>(A::ADD_SPELL{a.text(1), a.exp(2), a.exp(3), a.text(4), patches(a, 5), when(a, 6)});
     }},
    {152, "Tp_Action -> ADD_PROJECTILE STRING",
     [](const Args& a) { return node<A>(A::ADD_PROJECTILE{a.text(1), tp::projectile_ids_name(a.text(1))}); }},
    {153, "Tp_Action -> ADD_PROJECTILE STRING STRING",
     [](const Args& a) { return node<A>(A::ADD_PROJECTILE{a.text(1), a.text(2)}); }},
    {154, "Tp_Action -> SILENT", [](const Args&) { return node<A>(A::SILENT{}); }},
    {155, "Tp_Action -> STRING_SET String_Lse_List",
     [](const Args& a) { return node<A>(A::STRING_SET{a.list<Lse_pair>(1), std::nullopt}); }},
    {156, "Tp_Action -> STRING_SET String_Lse_List USING STRING",
     [](const Args& a) { return node<A>(A::STRING_SET{a.list<Lse_pair>(1), a.text(3)}); }},
    {157, "Tp_Action -> STRING_SET_EVALUATE Pe_Lse_List",
     [](const Args& a) { return node<A>(A::STRING_SET_EVALUATE{a.list<Pe_lse_pair>(1), std::nullopt}); }},
    {158, "Tp_Action -> STRING_SET_EVALUATE Pe_Lse_List USING STRING",
     [](const Args& a) { return node<A>(A::STRING_SET_EVALUATE{a.list<Pe_lse_pair>(1), a.text(3)}); }},
    {159, "Tp_Action -> STRING_SET_RANGE String_Ref_Or_Pe String_Ref_Or_Pe USING STRING",
     [](const Args& a) { return node<A>(A::STRING_SET_RANGE{a.exp(1), a.exp(2), a.text(4)}); }},
    {160, "Tp_Action -> ALTER_TLK BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<A>(A::ALTER_TLK{patches(a, 2)}); }},
    {161, "Tp_Action -> ALTER_TLK_RANGE Patch_Exp Patch_Exp BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<A>(A::ALTER_TLK_RANGE{a.exp(1), a.exp(2), patches(a, 4)}); }},
    {162, "Tp_Action -> ALTER_TLK_LIST BEGIN Patch_Exp_List END BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<A>(A::ALTER_TLK_LIST{a.list<Ref<Patch_Exp>>(2), patches(a, 5)}); }},
    {163, "Tp_Action -> ACTION_DEFINE_ARRAY Patch_String_Left BEGIN String_List END",
     [](const Args& a) { return node<A>(A::ACTION_DEFINE_ARRAY{a.str(1), a.list<std::string>(3)}); }},
    {164, "Tp_Action -> UNINSTALL STRING Patch_Exp",
     [](const Args& a) { return node<A>(A::UNINSTALL{a.text(1), a.exp(2)}); }},
    {165, "Tp_Action -> VERBOSE", [](const Args&) { return node<A>(A::VERBOSE{}); }},
    {166, "Tp_Action -> COPY_KIT STRING STRING LPAREN Str_Str_List RPAREN",
     [](const Args& a) { return node<A>(A::COPY_KIT{a.text(1), a.text(2), a.list<Text_pair>(4)}); }},
    {167, "Tp_Action -> ADD_KIT STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING SAY Lse SAY Lse SAY Lse",
     [](const Args& a) { return add_kit(a); }},
    {168, "Tp_Action -> FAIL Lse", [](const Args& a) { return node<A>(A::FAIL{a.lse(1)}); }},
    {169, "Tp_Action -> PRINT Lse", [](const Args& a) { return node<A>(A::PRINT{a.lse(1)}); }},
    {170, "Tp_Action -> ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::ACTION_IF{a.exp(1), actions(a, 4), {}}); }},
    {171, "Tp_Action -> ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE BEGIN Tp_Action_List END",
     [](const Args& a) { return node<A>(A::ACTION_IF{a.exp(1), actions(a, 4), actions(a, 8)}); }},
    {172, "Tp_Action -> ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE Tp_Action",
     [](const Args& a) { return node<A>(A::ACTION_IF{a.exp(1), actions(a, 4), {a.get<Ref<Tp_Action>>(7)}}); }},
};

}  // namespace

// The span borrows the table above, which lives as long as the program, so callers may keep it and
// must not free it. Its length comes from the array, and an added row is included without a count
// to update. An index into it is not a rule number: element 0 is rule 82.
std::span<const Production> action_productions() { return productions; }

}  // namespace kemlu::tp_grammar
