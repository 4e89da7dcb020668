// Creature, store and spell patches.
//
// | kind | written | effect |
// |---|---|---|
// | ADD_CRE_ITEM | ADD_CRE_ITEM item charges... slots [flags] [EQUIP] [TWOHANDED] | an item given to a creature |
// | REPLACE_CRE_ITEM | REPLACE_CRE_ITEM item charges... slots [flags] [EQUIP] [TWOHANDED] | the items of the slots replaced |
// | REMOVE_CRE_ITEM | REMOVE_CRE_ITEM items | the items taken away |
// | REMOVE_CRE_ITEMS | REMOVE_CRE_ITEMS | every item taken away |
// | ADD_KNOWN_SPELL | ADD_KNOWN_SPELL spell level type | a known spell |
// | REMOVE_KNOWN_SPELL | REMOVE_KNOWN_SPELL spells | known spells forgotten |
// | REMOVE_KNOWN_SPELLS | REMOVE_KNOWN_SPELLS | every known spell forgotten |
// | ADD_MEMORIZED_SPELL | ADD_MEMORIZED_SPELL spell level type [count] | a memorized spell |
// | REMOVE_MEMORIZED_SPELL | REMOVE_MEMORIZED_SPELL spells | memorized spells forgotten |
// | REMOVE_MEMORIZED_SPELLS | REMOVE_MEMORIZED_SPELLS | every memorized spell forgotten |
// | REMOVE_CRE_EFFECTS | REMOVE_CRE_EFFECTS | every effect removed |
// | REBUILD_CRE_FILE | REBUILD_CRE_FILE | the creature written back in canonical order |
// | SET_BG2_PROFICIENCY | SET_BG2_PROFICIENCY proficiency value | a proficiency set |
// | ADD_STORE_ITEM | ADD_STORE_ITEM [+] item [position] charges... flags [stock] [supply] | an item for sale |
// | REMOVE_STORE_ITEM | REMOVE_STORE_ITEM items | items no longer for sale |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::ADD_CRE_ITEM&) { not_built("ADD_CRE_ITEM"); }
void patch(const Context&, std::string&, const Tp_Patch::REPLACE_CRE_ITEM&) { not_built("REPLACE_CRE_ITEM"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_CRE_ITEM&) { not_built("REMOVE_CRE_ITEM"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_CRE_ITEMS&) { not_built("REMOVE_CRE_ITEMS"); }
void patch(const Context&, std::string&, const Tp_Patch::ADD_KNOWN_SPELL&) { not_built("ADD_KNOWN_SPELL"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_KNOWN_SPELL&) { not_built("REMOVE_KNOWN_SPELL"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_KNOWN_SPELLS&) { not_built("REMOVE_KNOWN_SPELLS"); }
void patch(const Context&, std::string&, const Tp_Patch::ADD_MEMORIZED_SPELL&) { not_built("ADD_MEMORIZED_SPELL"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_MEMORIZED_SPELL&) { not_built("REMOVE_MEMORIZED_SPELL"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_MEMORIZED_SPELLS&) { not_built("REMOVE_MEMORIZED_SPELLS"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_CRE_EFFECTS&) { not_built("REMOVE_CRE_EFFECTS"); }
void patch(const Context&, std::string&, const Tp_Patch::REBUILD_CRE_FILE&) { not_built("REBUILD_CRE_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::SET_BG2_PROFICIENCY&) { not_built("SET_BG2_PROFICIENCY"); }
void patch(const Context&, std::string&, const Tp_Patch::ADD_STORE_ITEM&) { not_built("ADD_STORE_ITEM"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_STORE_ITEM&) { not_built("REMOVE_STORE_ITEM"); }

}  // namespace kemlu::tppatch
