// Reductions of the full installation-script grammar: patch control flow, 2DA tables and game-file patches.
// Each entry is (number, production as the grammar writes it, action);
// an entry with a null action is a production not built yet, which fails
// with "not built" when reduced. See tp_reduce.h for the values.
#include "tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

// Lists the patch rules numbered 407 to 478, which continue directly after the last number of the
// buffer and variable patches, and returns them as one table. Loops, conditions and inner patches
// enclose a Tp_Patch_List between BEGIN and END, so patches nest to whatever depth the script
// writes, and INNER_ACTION encloses actions instead. Rule 420 lets a single patch follow ELSE,
// which is how a chain such as PATCH_IF, ELSE PATCH_IF, ELSE is formed: each later PATCH_IF is the
// one patch of the ELSE before it. The remaining rules are flat, a keyword followed by its
// operands.
const Production productions[] = {
    {407, "Tp_Patch -> WHILE Patch_Exp BEGIN Tp_Patch_List END", nullptr},
    {408, "Tp_Patch -> PATCH_BASH_FOR Str_Reg_List BEGIN Tp_Patch_List END", nullptr},
    {409, "Tp_Patch -> PATCH_CLEAR_ARRAY Patch_String_Left", nullptr},
    {410, "Tp_Patch -> PATCH_DEFINE_ARRAY Patch_String_Left BEGIN String_List END", nullptr},
    {411, "Tp_Patch -> DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END", nullptr},
    {412, "Tp_Patch -> PATCH_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Patch_List END", nullptr},
    {413, "Tp_Patch -> PATCH_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Patch_List END", nullptr},
    {414, "Tp_Patch -> FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Patch_List END", nullptr},
    {415, "Tp_Patch -> PATCH_INCLUDE String_List", nullptr},
    {416, "Tp_Patch -> PATCH_REINCLUDE String_List", nullptr},
    {417, "Tp_Patch -> PATCH_RANDOM_SEED Patch_Exp", nullptr},
    {418, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END", nullptr},
    {419, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE BEGIN Tp_Patch_List END", nullptr},
    {420, "Tp_Patch -> PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE Tp_Patch", nullptr},
    {421, "Tp_Patch -> PATCH_READLN Patch_String_Left", nullptr},
    {422, "Tp_Patch -> PATCH_SILENT", nullptr},
    {423, "Tp_Patch -> PATCH_VERBOSE", nullptr},
    {424, "Tp_Patch -> INNER_ACTION BEGIN Tp_Action_List END", nullptr},
    {425, "Tp_Patch -> INNER_PATCH STRING BEGIN Tp_Patch_List END", nullptr},
    {426, "Tp_Patch -> INNER_PATCH_FILE STRING BEGIN Tp_Patch_List END", nullptr},
    {427, "Tp_Patch -> INNER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END", nullptr},
    {428, "Tp_Patch -> PATCH_PRINT Lse", nullptr},
    {429, "Tp_Patch -> TO_LOWER Patch_String_Right", nullptr},
    {430, "Tp_Patch -> TO_UPPER Patch_String_Right", nullptr},
    {431, "Tp_Patch -> SPRINT Patch_String_Left Dlg_Or_Patch_String_Right", nullptr},
    {432, "Tp_Patch -> SPRINTF Patch_String_Left Dlg_Or_Patch_String_Right LPAREN Patch_Exp_List RPAREN", nullptr},
    {433, "Tp_Patch -> SNPRINT Patch_Exp Patch_String_Left Dlg_Or_Patch_String_Right", nullptr},
    {434, "Tp_Patch -> TEXT_SPRINT Patch_String_Left Patch_String_Right", nullptr},
    {435, "Tp_Patch -> SPACES Patch_String_Left Patch_String_Right", nullptr},
    {436, "Tp_Patch -> QUOTE Patch_String_Left Patch_String_Right", nullptr},
    {437, "Tp_Patch -> INSERT_2DA_ROW Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {438, "Tp_Patch -> SET_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {439, "Tp_Patch -> SET_2DA_ENTRY_LATER STRING Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {440, "Tp_Patch -> SET_2DA_ENTRIES_NOW STRING Patch_Exp", nullptr},
    {441, "Tp_Patch -> EDIT_SAV_FILE Patch_Exp BEGIN Tp_Patch_List END", nullptr},
    {442, "Tp_Patch -> ADD_MAP_NOTE String_Ref_Or_Pe String_Ref_Or_Pe STRING Lse", nullptr},
    {443, "Tp_Patch -> COUNT_2DA_ROWS Patch_Exp Patch_String_Left", nullptr},
    {444, "Tp_Patch -> COUNT_2DA_COLS Patch_String_Left", nullptr},
    {445, "Tp_Patch -> PRETTY_PRINT_2DA LPAREN Patch_Exp RPAREN", nullptr},
    {446, "Tp_Patch -> PRETTY_PRINT_2DA", nullptr},
    {447, "Tp_Patch -> COUNT_REGEXP_INSTANCES Optional_Case_Sensitive Optional_Match_Exact STRING Patch_String_Left", nullptr},
    {448, "Tp_Patch -> READ_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_String_Left", nullptr},
    {449, "Tp_Patch -> READ_2DA_ENTRIES_NOW STRING Patch_Exp", nullptr},
    {450, "Tp_Patch -> READ_2DA_ENTRY_FORMER STRING Patch_Exp Patch_Exp STRING", nullptr},
    {451, "Tp_Patch -> ADD_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H", nullptr},
    {452, "Tp_Patch -> PATCH_GAM STRING STRING String_Ref_Or_Pe String_Ref_Or_Pe", nullptr},
    {453, "Tp_Patch -> ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe", nullptr},
    {454, "Tp_Patch -> ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe STRING", nullptr},
    {455, "Tp_Patch -> REMOVE_CRE_ITEM String_List", nullptr},
    {456, "Tp_Patch -> SET_BG2_PROFICIENCY Patch_Exp Patch_Exp", nullptr},
    {457, "Tp_Patch -> REMOVE_KNOWN_SPELL String_List", nullptr},
    {458, "Tp_Patch -> REMOVE_MEMORIZED_SPELL String_List", nullptr},
    {459, "Tp_Patch -> REMOVE_STORE_ITEM String_List", nullptr},
    {460, "Tp_Patch -> REMOVE_KNOWN_SPELLS", nullptr},
    {461, "Tp_Patch -> REMOVE_MEMORIZED_SPELLS", nullptr},
    {462, "Tp_Patch -> REMOVE_CRE_ITEMS", nullptr},
    {463, "Tp_Patch -> REMOVE_CRE_EFFECTS", nullptr},
    {464, "Tp_Patch -> REMOVE_2DA_ROW Patch_Exp Patch_Exp", nullptr},
    {465, "Tp_Patch -> EXTEND_MOS STRING Patch_Exp", nullptr},
    {466, "Tp_Patch -> COMPILE_BAF_TO_BCS", nullptr},
    {467, "Tp_Patch -> DECOMPILE_BCS_TO_BAF", nullptr},
    {468, "Tp_Patch -> COMPILE_D_TO_DLG", nullptr},
    {469, "Tp_Patch -> DECOMPILE_DLG_TO_D", nullptr},
    {470, "Tp_Patch -> EVALUATE_BUFFER", nullptr},
    {471, "Tp_Patch -> EVALUATE_BUFFER_SPECIAL STRING", nullptr},
    {472, "Tp_Patch -> DECOMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {473, "Tp_Patch -> DECOMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {474, "Tp_Patch -> DECOMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left", nullptr},
    {475, "Tp_Patch -> COMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {476, "Tp_Patch -> COMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp", nullptr},
    {477, "Tp_Patch -> COMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left", nullptr},
    {478, "Tp_Patch -> REBUILD_CRE_FILE", nullptr},
};

}  // namespace

// Returns a view of the static table, whose length follows the array. Positions here need care
// where a rule is long. FOR has three patch lists, at 2, 6 and 9, with its condition at 4. In
// PATCH_IF the body is at 4 whether or not THEN is written, since Optional_Then occupies 2 even
// when empty; the other branch is at 8 with BEGIN and at 7 as a single patch. ADD_CRE_ITEM has the
// same operand layout as REPLACE_CRE_ITEM, the one cre_item reads. The two ADD_STORE_ITEM rules
// differ only in a final STRING at 9.
std::span<const Production> patch_control_productions() { return productions; }

}  // namespace kemlu::tp_grammar
