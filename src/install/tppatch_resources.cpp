// Other game-resource patches.
//
// | kind | written | effect |
// |---|---|---|
// | REPLACE_BCS_BLOCK | REPLACE_BCS_BLOCK old new [ON_MISMATCH ...] | a block of a compiled script replaced |
// | REPLACE_BCS_BLOCK_REGEXP | REPLACE_BCS_BLOCK_REGEXP old new | the same, matched by regular expression |
// | APPLY_BCS_PATCH | APPLY_BCS_PATCH patch / APPLY_BCS_PATCH_OR_COPY patch file | a text patch applied to the decompiled script |
// | COMPILE_BAF_TO_BCS | COMPILE_BAF_TO_BCS | the buffer compiled from BAF |
// | DECOMPILE_BCS_TO_BAF | DECOMPILE_BCS_TO_BAF | the buffer decompiled to BAF |
// | COMPILE_D_TO_DLG | COMPILE_D_TO_DLG | the buffer compiled from D |
// | DECOMPILE_DLG_TO_D | DECOMPILE_DLG_TO_D | the buffer decompiled to D |
// | DESCRIBE_ITEM | DESCRIBE_ITEM item | the description of an item |
// | ADD_MAP_NOTE | ADD_MAP_NOTE ... | a note on an area map |
// | EXTEND_MOS | EXTEND_MOS mode pixels | an image enlarged |
// | EDIT_SAV_FILE | EDIT_SAV_FILE level BEGIN patches END | every member of a saved-game archive patched |
// | PATCH_GAM | PATCH_GAM creature area x y | a creature added to a saved game |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::REPLACE_BCS_BLOCK&) { not_built("REPLACE_BCS_BLOCK"); }
void patch(const Context&, std::string&, const Tp_Patch::REPLACE_BCS_BLOCK_REGEXP&) { not_built("REPLACE_BCS_BLOCK_REGEXP"); }
void patch(const Context&, std::string&, const Tp_Patch::APPLY_BCS_PATCH&) { not_built("APPLY_BCS_PATCH"); }
void patch(const Context&, std::string&, const Tp_Patch::COMPILE_BAF_TO_BCS&) { not_built("COMPILE_BAF_TO_BCS"); }
void patch(const Context&, std::string&, const Tp_Patch::DECOMPILE_BCS_TO_BAF&) { not_built("DECOMPILE_BCS_TO_BAF"); }
void patch(const Context&, std::string&, const Tp_Patch::COMPILE_D_TO_DLG&) { not_built("COMPILE_D_TO_DLG"); }
void patch(const Context&, std::string&, const Tp_Patch::DECOMPILE_DLG_TO_D&) { not_built("DECOMPILE_DLG_TO_D"); }
void patch(const Context&, std::string&, const Tp_Patch::DESCRIBE_ITEM&) { not_built("DESCRIBE_ITEM"); }
void patch(const Context&, std::string&, const Tp_Patch::ADD_MAP_NOTE&) { not_built("ADD_MAP_NOTE"); }
void patch(const Context&, std::string&, const Tp_Patch::EXTEND_MOS&) { not_built("EXTEND_MOS"); }
void patch(const Context&, std::string&, const Tp_Patch::EDIT_SAV_FILE&) { not_built("EDIT_SAV_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_GAM&) { not_built("PATCH_GAM"); }

}  // namespace kemlu::tppatch
