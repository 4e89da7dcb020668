// Reductions of the full installation-script grammar: the patch list
// (with the WRITE_ASCII_LIST shorthand, which expands into one patch per
// text), the optional words of patches and actions, and the patches that
// write, read and replace buffer contents or set variables. Rewrites made
// here: compound assignments and ++/-- become plain SET, READ_ASCII and
// ADD_MEMORIZED_SPELL get their default size and count, and a sized
// REPLACE_TEXTUALLY refuses EVALUATE_REGEXP. See tp_reduce.h for the
// values.
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {

// Turns recognised patch rules into tree nodes. The table below pairs a grammar rule with a small
// lambda, which picks operands out of Args by their zero-based position on the rule's right-hand
// side and wraps them in one alternative of Tp_Patch. Finished patches are pushed onto a reversed
// list, which production 310 puts in file order, so a nested body arrives as a complete list. The
// helpers before the table hold rewrites and accessors that the lambdas share. cre_item sits
// outside the unnamed namespace, so other files can link to it; it needs the item operands at
// positions 1 to 8, as production 332 has them.
Tp_Cre_Item cre_item(const Args& a) {
  return Tp_Cre_Item{a.text(1), a.exp(2), a.exp(3), a.exp(4), a.text(5), a.text(6), a.get<bool>(7), a.get<bool>(8)};
}

namespace {

using P = Tp_Patch;

// Reads a finished Tp_Patch_List, which production 310 has already put in file order. The position
// must be that of a Tp_Patch_List, not of a Tp_Patch_List_Rev, whose value is a Rev_list and has
// another type. In production 329 the body is at 4, because REPLACE_EVALUATE is 0 and BEGIN, at 3,
// is counted too.
const Tp_Patch_list& patches(const Args& a, int i) { return a.list<Ref<Tp_Patch>>(i); }
// The value has three states: empty when the word was left out, true for CASE_SENSITIVE or
// EXACT_MATCH, and false for CASE_INSENSITIVE or EVALUATE_REGEXP. Callers pass it on unchanged, so
// an omitted word stays distinct from a written one. Code that tests it must compare with true or
// false, since an optional used as a condition tells only whether it holds a value, and an
// optional holding false counts as true there.
const std::optional<bool>& option(const Args& a, int i) { return a.get<std::optional<bool>>(i); }
template <class K>
Value pos(K k) {
  // The template lets one helper wrap the empty alternatives FIRST and LAST as well as AFTER,
  // BEFORE and AT, which carry an operand; k is a by-value copy, so it can be moved into the node.
  // An omitted position and a written FIRST build the same value in productions 301 and 305, so
  // later stages cannot tell them apart.
  return node<Optional_Store_Position>(std::move(k));
}

/// WRITE_ASCII_LIST offset s0 ... s(n-1) after the patches so far: the
/// expansion's patches, the last text's first, each added in turn.
Value write_ascii_list(const Args& a) {
  // The operands are the list so far at 0, the offset at 2 and the texts at 3. push returns the
  // extended list, so its result has to be assigned back or the patch is lost. For texts A, B, C
  // the expansion comes as C, B, A, and once production 310 restores file order the earlier
  // patches are followed by C, B, A. This is a rule of the list rather than of Tp_Patch because
  // one statement can add several patches. Without the tp:: qualifier the call would name this
  // function itself.
  Rev_list<Ref<Tp_Patch>> list = a.get<Rev_list<Ref<Tp_Patch>>>(0);
  for (const Ref<Tp_Patch>& p : tp::write_ascii_list(a.exp(2), a.list<Ref<pe_str>>(3))) list = list.push(p);
  return value(std::move(list));
}

/// REPLACE_TEXTUALLY ... (size). A pattern read as a regular expression
/// cannot be matched by size, so EVALUATE_REGEXP is refused; EXACT_MATCH
/// stays as written, so that only the exact text is replaced.
Value sized_replace_textually(const Args& a) {
  // The comparison that follows is true only when the optional holds false. An omitted word leaves
  // it empty, passes the check and is stored as empty, whereas testing !match would refuse the
  // omitted word and let EVALUATE_REGEXP through. The throw comes before the node is built, so no
  // sized patch with a regular expression enters the tree. The size is at position 6 because the
  // opening parenthesis takes 5. Production 327 has no size and does not come through here, so
  // EVALUATE_REGEXP is accepted there.
  const std::optional<bool>& match = option(a, 2);
  if (match == false) throw Failure("cannot EVALUATE_REGEXP ");
  return node<P>(P::REPLACE_TEXTUALLY{option(a, 1), match, a.text(3), a.text(4), a.exp(6)});
}

/// SET v op= e (and the bare form name op= e): SET v (v op e), v shared.
Value set(const Ref<pe_str>& v, tp::Assign_op op, const Ref<Patch_Exp>& e) {
  // With SET x += 2, v is x, op is PLUS_EQUALS and e is 2, giving SET x (x + 2). e is an already
  // reduced tree and enters as one operand, so x *= 1 + 2 multiplies by the whole sum. Callers
  // differ in positions: after the word SET the target is at 1 and the expression at 3, while in
  // the bare form they are at 0 and 2. Plain EQUALS bypasses this helper in productions 379 and
  // 391, which store the expression as it is.
  return node<P>(P::SET{v, tp::compound_value(op, v, e)});
}
// Serves the bare form ++name of production 401, where the name is a STRING token that the caller
// first wraps with get_pe_string, because the target of SET is a string expression. Production
// 389, with the word SET, already has such an expression from Patch_String_Left and builds the
// same node inline, so a change to one has to be made in the other as well.
Value increment(const Ref<pe_str>& v) { return node<P>(P::SET{v, tp::increment_value(v)}); }
// Counterpart for production 402, with production 390 as its inline twin. v is used twice, as the
// target and as the input of the new value, so it must not be moved into the first field.
Value decrement(const Ref<pe_str>& v) { return node<P>(P::SET{v, tp::decrement_value(v)}); }

// Positions count each symbol of the rule, keywords and parentheses included, so the production
// text is the key to the indexes. In 361 the size is at 4 and the NULL flag at 6, but in 362 ELSE
// and its text push them to 6 and 8. Rules without a size store 8 and true; with a size the flag
// is false unless NULL is written. Several keywords share one node and differ only in flags: in
// the STRREF rules F sets the second-last field and S the last, and INSERT_FILE is WRITE_FILE with
// true.
const Production productions[] = {
    {301, "Optional_Store_Position ->", [](const Args&) { return pos(Optional_Store_Position::FIRST{}); }},
    {302, "Optional_Store_Position -> AFTER Patch_String_Right",
     [](const Args& a) { return pos(Optional_Store_Position::AFTER{a.str(1)}); }},
    {303, "Optional_Store_Position -> BEFORE Patch_String_Right",
     [](const Args& a) { return pos(Optional_Store_Position::BEFORE{a.str(1)}); }},
    {304, "Optional_Store_Position -> LAST", [](const Args&) { return pos(Optional_Store_Position::LAST{}); }},
    {305, "Optional_Store_Position -> FIRST", [](const Args&) { return pos(Optional_Store_Position::FIRST{}); }},
    {306, "Optional_Store_Position -> AT Patch_Exp",
     [](const Args& a) { return pos(Optional_Store_Position::AT{a.exp(1)}); }},
    {307, "Tp_Patch_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Patch>>(); }},
    {308, "Tp_Patch_List_Rev -> Tp_Patch_List_Rev Tp_Patch",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Patch>>(1)); }},
    {309, "Tp_Patch_List_Rev -> Tp_Patch_List_Rev WRITE_ASCII_LIST Patch_Exp Patch_String_Right_List",
     [](const Args& a) { return write_ascii_list(a); }},
    {310, "Tp_Patch_List -> Tp_Patch_List_Rev", [](const Args& a) { return file_order<Ref<Tp_Patch>>(a, 0); }},
    {311, "Optional_Case_Sensitive ->", [](const Args&) { return value(std::optional<bool>()); }},
    {312, "Optional_Case_Sensitive -> CASE_SENSITIVE", [](const Args&) { return value(std::optional<bool>(true)); }},
    {313, "Optional_Case_Sensitive -> CASE_INSENSITIVE", [](const Args&) { return value(std::optional<bool>(false)); }},
    {314, "Optional_Match_Exact ->", [](const Args&) { return value(std::optional<bool>()); }},
    {315, "Optional_Match_Exact -> EXACT_MATCH", [](const Args&) { return value(std::optional<bool>(true)); }},
    {316, "Optional_Match_Exact -> EVALUATE_REGEXP", [](const Args&) { return value(std::optional<bool>(false)); }},
    {317, "Optional_Exact ->", [](const Args&) { return value(false); }},
    {318, "Optional_Exact -> EXACT", [](const Args&) { return value(true); }},
    {319, "Optional_Null_Terminated ->", [](const Args&) { return value(false); }},
    {320, "Optional_Null_Terminated -> NULL", [](const Args&) { return value(true); }},
    {321, "Tp_Patch -> SAY Patch_Exp Lse", [](const Args& a) { return node<P>(P::SAY{a.exp(1), a.lse(2)}); }},
    {322, "Tp_Patch -> SAY_EVALUATED Patch_Exp STRING",
     [](const Args& a) { return node<P>(P::SAY_EVALUATED{a.exp(1), a.text(2)}); }},
    {323, "Tp_Patch -> DESCRIBE_ITEM STRING", [](const Args& a) { return node<P>(P::DESCRIBE_ITEM{a.text(1)}); }},
    {324, "Tp_Patch -> LAUNCH_PATCH_MACRO STRING",
     [](const Args& a) { return node<P>(P::LAUNCH_PATCH_MACRO{a.text(1)}); }},
    {325, "Tp_Patch -> LAUNCH_PATCH_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar LaunchFunctionRet END",
     [](const Args& a) {
       // The three lists are the integer arguments at 2, the string arguments at 3 and the
       // returned variables at 4; the closing END at 5 carries nothing into the node. The lists at
       // 3 and 4 have the same element type, so the compiler would not notice if they were
       // swapped.
       return node<P>(P::LAUNCH_PATCH_FUNCTION{a.text(1), a.list<Exp_pair>(2), a.list<Str_pair>(3), a.list<Str_pair>(4)});
     }},
    {326, "Tp_Patch -> REPLACE Optional_Case_Sensitive Optional_Match_Exact STRING Lse",
     [](const Args& a) { return node<P>(P::REPLACE{option(a, 1), option(a, 2), a.text(3), a.lse(4)}); }},
    {327, "Tp_Patch -> REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING",
     [](const Args& a) {
       // The empty last field marks the form without a size; production 328 fills the same field
       // with an expression. Both optional words are kept as written, so all three states of each
       // reach the node, EVALUATE_REGEXP included. The two texts at 3 and 4 are read the same way,
       // which means that exchanging them would still compile.
       return node<P>(P::REPLACE_TEXTUALLY{option(a, 1), option(a, 2), a.text(3), a.text(4), std::nullopt});
     }},
    {328, "Tp_Patch -> REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING LPAREN Patch_Exp RPAREN",
     [](const Args& a) { return sized_replace_textually(a); }},
    {329, "Tp_Patch -> REPLACE_EVALUATE Optional_Case_Sensitive STRING BEGIN Tp_Patch_List END STRING",
     [](const Args& a) { return node<P>(P::REPLACE_EVALUATE{option(a, 1), a.text(2), patches(a, 4), a.text(6)}); }},
    {330, "Tp_Patch -> REPLACE_BCS_BLOCK STRING STRING",
     [](const Args& a) { return node<P>(P::REPLACE_BCS_BLOCK{a.text(1), a.text(2)}); }},
    {331, "Tp_Patch -> REPLACE_BCS_BLOCK_REGEXP STRING STRING",
     [](const Args& a) { return node<P>(P::REPLACE_BCS_BLOCK_REGEXP{a.text(1), a.text(2)}); }},
    {332, "Tp_Patch -> REPLACE_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H",
     [](const Args& a) { return node<P>(P::REPLACE_CRE_ITEM{cre_item(a)}); }},
    {333, "Tp_Patch -> APPLY_BCS_PATCH STRING",
     [](const Args& a) { return node<P>(P::APPLY_BCS_PATCH{a.text(1), std::nullopt}); }},
    {334, "Tp_Patch -> APPLY_BCS_PATCH_OR_COPY STRING STRING",
     [](const Args& a) { return node<P>(P::APPLY_BCS_PATCH{a.text(1), a.text(2)}); }},
    {335, "Tp_Patch -> GET_STRREF Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::GET_STRREF{a.exp(1), a.str(2), false, false}); }},
    {336, "Tp_Patch -> READ_STRREF Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), std::nullopt, false, false}); }},
    {337, "Tp_Patch -> READ_STRREF Patch_Exp Patch_String_Left ELSE STRING",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), a.text(4), false, false}); }},
    {338, "Tp_Patch -> GET_STRREF_F Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::GET_STRREF{a.exp(1), a.str(2), true, false}); }},
    {339, "Tp_Patch -> READ_STRREF_F Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), std::nullopt, true, false}); }},
    {340, "Tp_Patch -> READ_STRREF_F Patch_Exp Patch_String_Left ELSE STRING",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), a.text(4), true, false}); }},
    {341, "Tp_Patch -> GET_STRREF_S Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::GET_STRREF{a.exp(1), a.str(2), false, true}); }},
    {342, "Tp_Patch -> READ_STRREF_S Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), std::nullopt, false, true}); }},
    {343, "Tp_Patch -> READ_STRREF_S Patch_Exp Patch_String_Left ELSE STRING",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), a.text(4), false, true}); }},
    {344, "Tp_Patch -> GET_STRREF_FS Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::GET_STRREF{a.exp(1), a.str(2), true, true}); }},
    {345, "Tp_Patch -> READ_STRREF_FS Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), std::nullopt, true, true}); }},
    {346, "Tp_Patch -> READ_STRREF_FS Patch_Exp Patch_String_Left ELSE STRING",
     [](const Args& a) { return node<P>(P::READ_STRREF{a.exp(1), a.str(2), a.text(4), true, true}); }},
    {347, "Tp_Patch -> READ_BYTE Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_BYTE{a.exp(1), a.str(2), std::nullopt}); }},
    {348, "Tp_Patch -> READ_BYTE Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_BYTE{a.exp(1), a.str(2), a.exp(4)}); }},
    {349, "Tp_Patch -> READ_SBYTE Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_SBYTE{a.exp(1), a.str(2), std::nullopt}); }},
    {350, "Tp_Patch -> READ_SBYTE Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_SBYTE{a.exp(1), a.str(2), a.exp(4)}); }},
    {351, "Tp_Patch -> READ_SHORT Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_SHORT{a.exp(1), a.str(2), std::nullopt}); }},
    {352, "Tp_Patch -> READ_SHORT Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_SHORT{a.exp(1), a.str(2), a.exp(4)}); }},
    {353, "Tp_Patch -> READ_SSHORT Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_SSHORT{a.exp(1), a.str(2), std::nullopt}); }},
    {354, "Tp_Patch -> READ_SSHORT Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_SSHORT{a.exp(1), a.str(2), a.exp(4)}); }},
    {355, "Tp_Patch -> READ_LONG Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_LONG{a.exp(1), a.str(2), std::nullopt}); }},
    {356, "Tp_Patch -> READ_LONG Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_LONG{a.exp(1), a.str(2), a.exp(4)}); }},
    {357, "Tp_Patch -> READ_SLONG Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_SLONG{a.exp(1), a.str(2), std::nullopt}); }},
    {358, "Tp_Patch -> READ_SLONG Patch_Exp Patch_String_Left ELSE Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_SLONG{a.exp(1), a.str(2), a.exp(4)}); }},
    {359, "Tp_Patch -> READ_ASCII Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_ASCII{a.exp(1), a.str(2), std::nullopt, tp::get_pe_int("8"), true}); }},
    {360, "Tp_Patch -> READ_ASCII Patch_Exp Patch_String_Left ELSE STRING",
     [](const Args& a) { return node<P>(P::READ_ASCII{a.exp(1), a.str(2), a.text(4), tp::get_pe_int("8"), true}); }},
    {361, "Tp_Patch -> READ_ASCII Patch_Exp Patch_String_Left LPAREN Patch_Exp RPAREN Optional_Null_Terminated",
     [](const Args& a) { return node<P>(P::READ_ASCII{a.exp(1), a.str(2), std::nullopt, a.exp(4), a.get<bool>(6)}); }},
    {362, "Tp_Patch -> READ_ASCII Patch_Exp Patch_String_Left ELSE STRING LPAREN Patch_Exp RPAREN Optional_Null_Terminated",
     [](const Args& a) { return node<P>(P::READ_ASCII{a.exp(1), a.str(2), a.text(4), a.exp(6), a.get<bool>(8)}); }},
    {363, "Tp_Patch -> GET_OFFSET_ARRAY Patch_String_Left Seven_Patch_Exp",
     [](const Args& a) { return node<P>(P::GET_OFFSET_ARRAY{a.str(1), a.get<std::array<Ref<Patch_Exp>, 7>>(2)}); }},
    {364, "Tp_Patch -> GET_OFFSET_ARRAY2 Patch_String_Left Eight_Patch_Exp",
     [](const Args& a) { return node<P>(P::GET_OFFSET_ARRAY2{a.str(1), a.get<std::array<Ref<Patch_Exp>, 8>>(2)}); }},
    {365, "Tp_Patch -> WRITE_FILE Patch_Exp STRING",
     [](const Args& a) { return node<P>(P::WRITE_FILE{a.exp(1), a.text(2), false}); }},
    {366, "Tp_Patch -> INSERT_FILE Patch_Exp STRING",
     [](const Args& a) { return node<P>(P::WRITE_FILE{a.exp(1), a.text(2), true}); }},
    {367, "Tp_Patch -> APPEND_FILE STRING", [](const Args& a) { return node<P>(P::APPEND_FILE{a.text(1), false}); }},
    {368, "Tp_Patch -> APPEND_FILE_EVALUATE STRING",
     [](const Args& a) { return node<P>(P::APPEND_FILE{a.text(1), true}); }},
    {369, "Tp_Patch -> WRITE_BYTE Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::WRITE_BYTE{a.exp(1), a.exp(2)}); }},
    {370, "Tp_Patch -> WRITE_SHORT Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::WRITE_SHORT{a.exp(1), a.exp(2)}); }},
    {371, "Tp_Patch -> WRITE_LONG Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::WRITE_LONG{a.exp(1), a.exp(2)}); }},
    {372, "Tp_Patch -> WRITE_ASCII Patch_Exp STRING",
     [](const Args& a) {
       // WRITE_ASCII and WRITE_EVALUATED_ASCII share one node, whose text field is a string
       // expression. The plain STRING is therefore wrapped by get_pe_string, while productions 374
       // and 375 pass their Patch_String_Right directly. The third field tells the two keywords
       // apart, false here and true there, and must stay in step with the keyword. The empty last
       // field means that no fourth operand was written; 373 and 375 fill it from position 3.
       return node<P>(P::WRITE_ASCII{a.exp(1), tp::get_pe_string(a.text(2)), false, std::nullopt});
     }},
    {373, "Tp_Patch -> WRITE_ASCII Patch_Exp STRING String_Ref_Or_Pe",
     [](const Args& a) { return node<P>(P::WRITE_ASCII{a.exp(1), tp::get_pe_string(a.text(2)), false, a.exp(3)}); }},
    {374, "Tp_Patch -> WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right",
     [](const Args& a) { return node<P>(P::WRITE_ASCII{a.exp(1), a.str(2), true, std::nullopt}); }},
    {375, "Tp_Patch -> WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right String_Ref_Or_Pe",
     [](const Args& a) { return node<P>(P::WRITE_ASCII{a.exp(1), a.str(2), true, a.exp(3)}); }},
    {376, "Tp_Patch -> WRITE_ASCII_TERMINATED Patch_Exp STRING",
     [](const Args& a) { return node<P>(P::WRITE_ASCII_TERMINATED{a.exp(1), a.text(2)}); }},
    {377, "Tp_Patch -> INSERT_BYTES Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::INSERT_BYTES{a.exp(1), a.exp(2)}); }},
    {378, "Tp_Patch -> DELETE_BYTES Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::DELETE_BYTES{a.exp(1), a.exp(2)}); }},
    {379, "Tp_Patch -> SET Patch_String_Left EQUALS Patch_Exp",
     [](const Args& a) { return node<P>(P::SET{a.str(1), a.exp(3)}); }},
    {380, "Tp_Patch -> SET Patch_String_Left PLUS_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::PLUS_EQUALS, a.exp(3)); }},
    {381, "Tp_Patch -> SET Patch_String_Left MINUS_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::MINUS_EQUALS, a.exp(3)); }},
    {382, "Tp_Patch -> SET Patch_String_Left TIMES_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::TIMES_EQUALS, a.exp(3)); }},
    {383, "Tp_Patch -> SET Patch_String_Left DIVIDE_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::DIVIDE_EQUALS, a.exp(3)); }},
    {384, "Tp_Patch -> SET Patch_String_Left OR_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::OR_EQUALS, a.exp(3)); }},
    {385, "Tp_Patch -> SET Patch_String_Left AND_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::AND_EQUALS, a.exp(3)); }},
    {386, "Tp_Patch -> SET Patch_String_Left BLSL_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::BLSL_EQUALS, a.exp(3)); }},
    {387, "Tp_Patch -> SET Patch_String_Left BLSR_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::BLSR_EQUALS, a.exp(3)); }},
    {388, "Tp_Patch -> SET Patch_String_Left BXOR_EQUALS Patch_Exp",
     [](const Args& a) { return set(a.str(1), tp::Assign_op::BXOR_EQUALS, a.exp(3)); }},
    {389, "Tp_Patch -> SET PLUS_PLUS Patch_String_Left",
     [](const Args& a) { return node<P>(P::SET{a.str(2), tp::increment_value(a.str(2))}); }},
    {390, "Tp_Patch -> SET MINUS_MINUS Patch_String_Left",
     [](const Args& a) { return node<P>(P::SET{a.str(2), tp::decrement_value(a.str(2))}); }},
    {391, "Tp_Patch -> STRING EQUALS Patch_Exp",
     [](const Args& a) { return node<P>(P::SET{tp::get_pe_string(a.text(0)), a.exp(2)}); }},
    {392, "Tp_Patch -> STRING PLUS_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::PLUS_EQUALS, a.exp(2)); }},
    {393, "Tp_Patch -> STRING MINUS_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::MINUS_EQUALS, a.exp(2)); }},
    {394, "Tp_Patch -> STRING TIMES_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::TIMES_EQUALS, a.exp(2)); }},
    {395, "Tp_Patch -> STRING DIVIDE_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::DIVIDE_EQUALS, a.exp(2)); }},
    {396, "Tp_Patch -> STRING OR_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::OR_EQUALS, a.exp(2)); }},
    {397, "Tp_Patch -> STRING AND_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::AND_EQUALS, a.exp(2)); }},
    {398, "Tp_Patch -> STRING BLSL_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::BLSL_EQUALS, a.exp(2)); }},
    {399, "Tp_Patch -> STRING BLSR_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::BLSR_EQUALS, a.exp(2)); }},
    {400, "Tp_Patch -> STRING BXOR_EQUALS Patch_Exp",
     [](const Args& a) { return set(tp::get_pe_string(a.text(0)), tp::Assign_op::BXOR_EQUALS, a.exp(2)); }},
    {401, "Tp_Patch -> PLUS_PLUS STRING", [](const Args& a) { return increment(tp::get_pe_string(a.text(1))); }},
    {402, "Tp_Patch -> MINUS_MINUS STRING", [](const Args& a) { return decrement(tp::get_pe_string(a.text(1))); }},
    {403, "Tp_Patch -> SET_IDS_SYMBOL_OF_INT STRING STRING Patch_Exp",
     [](const Args& a) { return node<P>(P::SET_IDS_SYMBOL_OF_INT{a.text(1), a.text(2), a.exp(3)}); }},
    {404, "Tp_Patch -> ADD_KNOWN_SPELL STRING String_Ref_Or_Pe STRING",
     [](const Args& a) { return node<P>(P::ADD_KNOWN_SPELL{a.text(1), a.exp(2), a.text(3)}); }},
    {405, "Tp_Patch -> ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING",
     [](const Args& a) {
       // The default count is built as an expression from the text 1, the same way READ_ASCII gets
       // its 8, because the field holds an expression in both forms. Production 406 takes that
       // expression from position 4 instead, so code that handles the node finds a count in either
       // case and needs no branch for a missing one.
       return node<P>(P::ADD_MEMORIZED_SPELL{a.text(1), a.exp(2), a.text(3), tp::get_pe_int("1")});
     }},
    {406, "Tp_Patch -> ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING String_Ref_Or_Pe",
     [](const Args& a) { return node<P>(P::ADD_MEMORIZED_SPELL{a.text(1), a.exp(2), a.text(3), a.exp(4)}); }},
};

}  // namespace

// Hands out a view, not a copy. The array has static storage, so the span stays valid as long as
// the program runs and the caller has nothing to free. Its length comes from the array type, so a
// rule added to the table is included without a count to update. The array itself is hidden in the
// unnamed namespace, which lets the sibling reduction files use the same name for theirs; this
// function is the way to reach it from outside.
std::span<const Production> patch_productions() { return productions; }

}  // namespace kemlu::tp_grammar
