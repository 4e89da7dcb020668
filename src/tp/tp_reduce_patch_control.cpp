// Reductions of the full installation-script grammar: patch control flow
// (loops, conditions, included and nested patches), string variables, 2DA
// tables, and the patches of creature, store, area, saved-game and image
// files, conversion and compression. They copy their right-hand side into
// the kind's fields; PRETTY_PRINT_2DA gets its default indentation,
// ADD_STORE_ITEM a fresh cell, ADD_MAP_NOTE its operands in record order
// and the compression keywords their target. See tp_reduce.h for the
// values.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

using P = Tp_Patch;
using C = Tp_Compress_Target;

// Shorthand for the patch list at position i, used for loop and condition bodies. The position
// counts keywords and BEGIN as well: in WHILE the keyword is 0, the condition 1, BEGIN 2 and the
// body 3. The result is a const reference reached through a, so it is meant for use inside the
// reduction that received a and must not be stored beyond it.
const Tp_Patch_list& patches(const Args& a, int i) { return a.list<Ref<Tp_Patch>>(i); }
// Reads an optional modifier that has three states: nothing written, or one of two written forms.
// The empty state is passed on as it is, so the choice of a default is left to whoever handles the
// node. COUNT_REGEXP_INSTANCES reads two of these, case at 1 and exact match at 2; they have the
// same type, so swapping them would still compile.
const std::optional<bool>& option(const Args& a, int i) { return a.get<std::optional<bool>>(i); }
// Builds the node that says where a compression patch puts its output, from one of the kinds
// REPLACE_FILE, INTO_FILE or INTO_VAR. It returns a Ref and not a Value, because the target is a
// field inside a patch node and never the result of a reduction by itself.
template <class K>
Ref<Tp_Compress_Target> target(K k) {
  // The kind arrives by value and is moved on, so the operands it carries are not copied once more
  // here.
  return Tp_Compress_Target::make(std::move(k));
}

/// ADD_STORE_ITEM [+] item position charges1 charges2 charges3 flags stock
/// [supply]: the cell holds true (skip an item the store has) unless "+"
/// is written; each node gets a cell of its own.
Value add_store_item(const Args& a, std::optional<std::string> supply) {
  // Optional symbols hold a position even when nothing is written, so the item is at 2 with or
  // without "+". Position 1 goes into the cell unchanged, because Optional_Plus already gives true
  // for an absent "+" and false for a written one. The cell is a shared pointer, so copies of one
  // node see the same boolean, while a second ADD_STORE_ITEM starts with another. Only rule 454
  // has a symbol at position 9, so the caller reads the supply and rule 453 passes nullopt.
  return node<P>(P::ADD_STORE_ITEM{std::make_shared<bool>(a.get<bool>(1)), a.text(2),
                                   a.get<Ref<Optional_Store_Position>>(3), a.exp(4), a.exp(5), a.exp(6), a.text(7),
                                   a.exp(8), std::move(supply)});
}

// Optional_Then counts as a position even when empty, so the PATCH_IF body is at 4 in all three
// rules. A braced ELSE body is at 8, after END, ELSE and BEGIN; without braces the single patch is
// at 7 and becomes a list of one, which is how ELSE PATCH_IF chains nest. No ELSE gives an empty
// list. In FOR the punctuation counts too: start 2, condition 4, step 6, body 9. String_Ref_Or_Pe
// operands are read with a.exp, since a bare string reference has already been turned into a
// number expression.
const Production productions[] = {
    {407, "Tp_Patch -> WHILE Patch_Exp BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::WHILE{a.exp(1), patches(a, 3)}); }},
    {408, "Tp_Patch -> PATCH_BASH_FOR Str_Reg_List BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::PATCH_BASH_FOR{a.list<Str_Reg>(1), patches(a, 3)}); }},
    {409, "Tp_Patch -> PATCH_CLEAR_ARRAY Patch_String_Left",
     [](const Args& a) { return node<P>(P::PATCH_CLEAR_ARRAY{a.str(1)}); }},
    {410, "Tp_Patch -> PATCH_DEFINE_ARRAY Patch_String_Left BEGIN String_List END",
     [](const Args& a) { return node<P>(P::PATCH_DEFINE_ARRAY{a.str(1), a.list<std::string>(3)}); }},
    {411, "Tp_Patch -> DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END",
     [](const Args& a) { return node<P>(P::DEFINE_ASSOCIATIVE_ARRAY{a.str(1), a.list<Str_pair>(3)}); }},
    {412, "Tp_Patch -> PATCH_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::PATCH_FOR_EACH{a.str(1), a.list<std::string>(3), patches(a, 5)}); }},
    {413, "Tp_Patch -> PATCH_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::PATCH_PHP_EACH{a.str(1), a.str(3), a.str(5), patches(a, 7)}); }},
    {414, "Tp_Patch -> FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::FOR{patches(a, 2), a.exp(4), patches(a, 6), patches(a, 9)}); }},
    {415, "Tp_Patch -> PATCH_INCLUDE String_List",
     [](const Args& a) { return node<P>(P::PATCH_INCLUDE{a.list<std::string>(1)}); }},
    {416, "Tp_Patch -> PATCH_REINCLUDE String_List",
     [](const Args& a) { return node<P>(P::PATCH_REINCLUDE{a.list<std::string>(1)}); }},
    {417, "Tp_Patch -> PATCH_RANDOM_SEED Patch_Exp",
     [](const Args& a) { return node<P>(P::PATCH_RANDOM_SEED{a.exp(1)}); }},
    {418, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::PATCH_IF{a.exp(1), patches(a, 4), {}}); }},
    {419, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::PATCH_IF{a.exp(1), patches(a, 4), patches(a, 8)}); }},
    {420, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE Tp_Patch",
     [](const Args& a) { return node<P>(P::PATCH_IF{a.exp(1), patches(a, 4), {a.get<Ref<Tp_Patch>>(7)}}); }},
    {421, "Tp_Patch -> PATCH_READLN Patch_String_Left",
     [](const Args& a) { return node<P>(P::PATCH_READLN{a.str(1)}); }},
    {422, "Tp_Patch -> PATCH_SILENT", [](const Args&) { return node<P>(P::PATCH_SILENT{}); }},
    {423, "Tp_Patch -> PATCH_VERBOSE", [](const Args&) { return node<P>(P::PATCH_VERBOSE{}); }},
    {424, "Tp_Patch -> INNER_ACTION BEGIN Tp_Action_List END",
     [](const Args& a) { return node<P>(P::INNER_ACTION{a.list<Ref<Tp_Action>>(2)}); }},
    {425, "Tp_Patch -> INNER_PATCH STRING BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::INNER_PATCH{a.text(1), patches(a, 3)}); }},
    {426, "Tp_Patch -> INNER_PATCH_FILE STRING BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::INNER_PATCH_FILE{a.text(1), patches(a, 3)}); }},
    {427, "Tp_Patch -> INNER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::INNER_PATCH_SAVE{a.str(1), a.text(2), patches(a, 4)}); }},
    {428, "Tp_Patch -> PATCH_PRINT Lse", [](const Args& a) { return node<P>(P::PATCH_PRINT{a.lse(1)}); }},
    {429, "Tp_Patch -> TO_LOWER Patch_String_Right", [](const Args& a) { return node<P>(P::TO_LOWER{a.str(1)}); }},
    {430, "Tp_Patch -> TO_UPPER Patch_String_Right", [](const Args& a) { return node<P>(P::TO_UPPER{a.str(1)}); }},
    {431, "Tp_Patch -> SPRINT Patch_String_Left Dlg_Or_Patch_String_Right",
     [](const Args& a) { return node<P>(P::SPRINT{a.str(1), a.get<Ref<pe_tlk_str>>(2)}); }},
    {432, "Tp_Patch -> SPRINTF Patch_String_Left Dlg_Or_Patch_String_Right LPAREN Patch_Exp_List RPAREN",
     [](const Args& a) { return node<P>(P::SPRINTF{a.str(1), a.get<Ref<pe_tlk_str>>(2), a.list<Ref<Patch_Exp>>(4)}); }},
    {433, "Tp_Patch -> SNPRINT Patch_Exp Patch_String_Left Dlg_Or_Patch_String_Right",
     [](const Args& a) { return node<P>(P::SNPRINT{a.exp(1), a.str(2), a.get<Ref<pe_tlk_str>>(3)}); }},
    {434, "Tp_Patch -> TEXT_SPRINT Patch_String_Left Patch_String_Right",
     [](const Args& a) { return node<P>(P::TEXT_SPRINT{a.str(1), a.str(2)}); }},
    {435, "Tp_Patch -> SPACES Patch_String_Left Patch_String_Right",
     [](const Args& a) { return node<P>(P::SPACES{a.str(1), a.str(2)}); }},
    {436, "Tp_Patch -> QUOTE Patch_String_Left Patch_String_Right",
     [](const Args& a) { return node<P>(P::QUOTE{a.str(1), a.str(2)}); }},
    {437, "Tp_Patch -> INSERT_2DA_ROW Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::INSERT_2DA_ROW{a.exp(1), a.exp(2), a.exp(3)}); }},
    {438, "Tp_Patch -> SET_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::SET_2DA_ENTRY{a.exp(1), a.exp(2), a.exp(3), a.exp(4)}); }},
    {439, "Tp_Patch -> SET_2DA_ENTRY_LATER STRING Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::SET_2DA_ENTRY_LATER{a.text(1), a.exp(2), a.exp(3), a.exp(4)}); }},
    {440, "Tp_Patch -> SET_2DA_ENTRIES_NOW STRING Patch_Exp",
     [](const Args& a) { return node<P>(P::SET_2DA_ENTRIES_NOW{a.text(1), a.exp(2)}); }},
    {441, "Tp_Patch -> EDIT_SAV_FILE Patch_Exp BEGIN Tp_Patch_List END",
     [](const Args& a) { return node<P>(P::EDIT_SAV_FILE{a.exp(1), patches(a, 3)}); }},
    {442, "Tp_Patch -> ADD_MAP_NOTE String_Ref_Or_Pe String_Ref_Or_Pe STRING Lse",
     [](const Args& a) { return node<P>(P::ADD_MAP_NOTE{Tp_Map_Note{a.exp(1), a.exp(2), a.lse(4), a.text(3)}}); }},
    {443, "Tp_Patch -> COUNT_2DA_ROWS Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::COUNT_2DA_ROWS{a.exp(1), a.str(2)}); }},
    {444, "Tp_Patch -> COUNT_2DA_COLS Patch_String_Left",
     [](const Args& a) { return node<P>(P::COUNT_2DA_COLS{a.str(1)}); }},
    {445, "Tp_Patch -> PRETTY_PRINT_2DA LPAREN Patch_Exp RPAREN",
     [](const Args& a) { return node<P>(P::PRETTY_PRINT_2DA{a.exp(2)}); }},
    {446, "Tp_Patch -> PRETTY_PRINT_2DA",
     [](const Args&) { return node<P>(P::PRETTY_PRINT_2DA{tp::get_pe_int("2")}); }},
    {447, "Tp_Patch -> COUNT_REGEXP_INSTANCES Optional_Case_Sensitive Optional_Match_Exact STRING Patch_String_Left",
     [](const Args& a) { return node<P>(P::COUNT_REGEXP_INSTANCES{option(a, 1), option(a, 2), a.text(3), a.str(4)}); }},
    {448, "Tp_Patch -> READ_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_String_Left",
     [](const Args& a) { return node<P>(P::READ_2DA_ENTRY{a.exp(1), a.exp(2), a.exp(3), a.str(4)}); }},
    {449, "Tp_Patch -> READ_2DA_ENTRIES_NOW STRING Patch_Exp",
     [](const Args& a) { return node<P>(P::READ_2DA_ENTRIES_NOW{a.text(1), a.exp(2)}); }},
    {450, "Tp_Patch -> READ_2DA_ENTRY_FORMER STRING Patch_Exp Patch_Exp STRING",
     [](const Args& a) { return node<P>(P::READ_2DA_ENTRY_FORMER{a.text(1), a.exp(2), a.exp(3), a.text(4)}); }},
    {451, "Tp_Patch -> ADD_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H",
     [](const Args& a) { return node<P>(P::ADD_CRE_ITEM{cre_item(a)}); }},
    {452, "Tp_Patch -> PATCH_GAM STRING STRING String_Ref_Or_Pe String_Ref_Or_Pe",
     [](const Args& a) { return node<P>(P::PATCH_GAM{a.text(1), a.text(2), a.exp(3), a.exp(4)}); }},
    {453, "Tp_Patch -> ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe",
     [](const Args& a) { return add_store_item(a, std::nullopt); }},
    {454, "Tp_Patch -> ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe STRING",
     [](const Args& a) { return add_store_item(a, a.text(9)); }},
    {455, "Tp_Patch -> REMOVE_CRE_ITEM String_List",
     [](const Args& a) { return node<P>(P::REMOVE_CRE_ITEM{a.list<std::string>(1)}); }},
    {456, "Tp_Patch -> SET_BG2_PROFICIENCY Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::SET_BG2_PROFICIENCY{a.exp(1), a.exp(2)}); }},
    {457, "Tp_Patch -> REMOVE_KNOWN_SPELL String_List",
     [](const Args& a) { return node<P>(P::REMOVE_KNOWN_SPELL{a.list<std::string>(1)}); }},
    {458, "Tp_Patch -> REMOVE_MEMORIZED_SPELL String_List",
     [](const Args& a) { return node<P>(P::REMOVE_MEMORIZED_SPELL{a.list<std::string>(1)}); }},
    {459, "Tp_Patch -> REMOVE_STORE_ITEM String_List",
     [](const Args& a) { return node<P>(P::REMOVE_STORE_ITEM{a.list<std::string>(1)}); }},
    {460, "Tp_Patch -> REMOVE_KNOWN_SPELLS", [](const Args&) { return node<P>(P::REMOVE_KNOWN_SPELLS{}); }},
    {461, "Tp_Patch -> REMOVE_MEMORIZED_SPELLS", [](const Args&) { return node<P>(P::REMOVE_MEMORIZED_SPELLS{}); }},
    {462, "Tp_Patch -> REMOVE_CRE_ITEMS", [](const Args&) { return node<P>(P::REMOVE_CRE_ITEMS{}); }},
    {463, "Tp_Patch -> REMOVE_CRE_EFFECTS", [](const Args&) { return node<P>(P::REMOVE_CRE_EFFECTS{}); }},
    {464, "Tp_Patch -> REMOVE_2DA_ROW Patch_Exp Patch_Exp",
     [](const Args& a) { return node<P>(P::REMOVE_2DA_ROW{a.exp(1), a.exp(2)}); }},
    {465, "Tp_Patch -> EXTEND_MOS STRING Patch_Exp",
     [](const Args& a) { return node<P>(P::EXTEND_MOS{a.text(1), a.exp(2)}); }},
    {466, "Tp_Patch -> COMPILE_BAF_TO_BCS", [](const Args&) { return node<P>(P::COMPILE_BAF_TO_BCS{}); }},
    {467, "Tp_Patch -> DECOMPILE_BCS_TO_BAF", [](const Args&) { return node<P>(P::DECOMPILE_BCS_TO_BAF{}); }},
    {468, "Tp_Patch -> COMPILE_D_TO_DLG", [](const Args&) { return node<P>(P::COMPILE_D_TO_DLG{}); }},
    {469, "Tp_Patch -> DECOMPILE_DLG_TO_D", [](const Args&) { return node<P>(P::DECOMPILE_DLG_TO_D{}); }},
    {470, "Tp_Patch -> EVALUATE_BUFFER", [](const Args&) { return node<P>(P::EVALUATE_BUFFER{}); }},
    {471, "Tp_Patch -> EVALUATE_BUFFER_SPECIAL STRING",
     [](const Args& a) { return node<P>(P::EVALUATE_BUFFER_SPECIAL{a.text(1)}); }},
    {472, "Tp_Patch -> DECOMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) {
       // All three decompression keywords build this one node kind, so its name does not tell
       // where the output goes; only the fourth field does. Code that handles the node has to look
       // at the target before it acts. REPLACE_FILE takes no operands, and the three expressions
       // are passed on in written order.
       return node<P>(P::DECOMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::REPLACE_FILE{})});
     }},
    {473, "Tp_Patch -> DECOMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) {
       // The first three expressions belong to the patch itself, while the fourth and fifth go
       // into the target. All five have the same type, so a position that is off by one would
       // compile and silently give the node the wrong operand. The keyword is position 0, which
       // makes the numbers here match the written order of the operands.
       return node<P>(P::DECOMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::INTO_FILE{a.exp(4), a.exp(5)})});
     }},
    {474, "Tp_Patch -> DECOMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left",
     [](const Args& a) {
       // The last operand is a Patch_String_Left, so it is read with a.str and not with a.exp as
       // in the file form. It is the same grammar symbol that PATCH_READLN and SPRINT take for
       // their first operand.
       return node<P>(P::DECOMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::INTO_VAR{a.str(4)})});
     }},
    {475, "Tp_Patch -> COMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) {
       // Compression mirrors the three decompression rules: one node kind for all its keywords,
       // told apart by the target. The direction is carried by the node kind and the destination
       // by the fourth field, so a new destination needs a target kind and a rule for each
       // direction.
       return node<P>(P::COMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::REPLACE_FILE{})});
     }},
    {476, "Tp_Patch -> COMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) {
       // The operands are split as in DECOMPRESS_INTO_FILE, with 1 to 3 for the patch and 4 and 5
       // for the target. Keep the two rules in step, since they fill the same INTO_FILE kind.
       return node<P>(P::COMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::INTO_FILE{a.exp(4), a.exp(5)})});
     }},
    {477, "Tp_Patch -> COMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left",
     [](const Args& a) {
       // Four operands in all: three expressions for the patch, then the left-hand string that
       // INTO_VAR holds. Nothing is evaluated at this point; the reduction just stores the
       // operands in the node.
       return node<P>(P::COMPRESS_REPLACE_FILE{a.exp(1), a.exp(2), a.exp(3), target(C::INTO_VAR{a.str(4)})});
     }},
    {478, "Tp_Patch -> REBUILD_CRE_FILE", [](const Args&) { return node<P>(P::REBUILD_CRE_FILE{}); }},
};

}  // namespace

// Gives access to the table, whose name is local to this file; the frame rules have their own
// array called productions, and the unnamed namespaces keep the two apart. The span refers to
// static storage, so callers may hold it without owning anything.
std::span<const Production> patch_control_productions() { return productions; }

}  // namespace kemlu::tp_grammar
