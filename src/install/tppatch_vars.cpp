// Patch variables, texts and messages.
//
// | kind | written | effect |
// |---|---|---|
// | SET | SET variable = value (and the compound forms, ++ and --) | integer variable |
// | SPRINT | SPRINT variable text | text variable |
// | SPRINTF | SPRINTF variable format (values) | formatted text variable |
// | SNPRINT | SNPRINT length variable text | text cut to a length |
// | TEXT_SPRINT | TEXT_SPRINT variable text | shadowing text variable |
// | SPACES | SPACES variable text | as many blanks as the text has characters |
// | QUOTE | QUOTE variable text | the text with regular-expression characters quoted |
// | TO_LOWER | TO_LOWER variable | the variable's text lower-cased |
// | TO_UPPER | TO_UPPER variable | the variable's text upper-cased |
// | SET_IDS_SYMBOL_OF_INT | SET_IDS_SYMBOL_OF_INT variable file value | variable := the symbol of the number |
// | PATCH_READLN | PATCH_READLN variable | variable := a console line (or the recorded answer) |
// | PATCH_PRINT | PATCH_PRINT string | prints a text |
// | PATCH_RANDOM_SEED | PATCH_RANDOM_SEED value | seeds the pseudo-random generator |
// | PATCH_SILENT | PATCH_SILENT | console output off |
// | PATCH_VERBOSE | PATCH_VERBOSE | console output on |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::SET&) { not_built("SET"); }
void patch(const Context&, std::string&, const Tp_Patch::SPRINT&) { not_built("SPRINT"); }
void patch(const Context&, std::string&, const Tp_Patch::SPRINTF&) { not_built("SPRINTF"); }
void patch(const Context&, std::string&, const Tp_Patch::SNPRINT&) { not_built("SNPRINT"); }
void patch(const Context&, std::string&, const Tp_Patch::TEXT_SPRINT&) { not_built("TEXT_SPRINT"); }
void patch(const Context&, std::string&, const Tp_Patch::SPACES&) { not_built("SPACES"); }
void patch(const Context&, std::string&, const Tp_Patch::QUOTE&) { not_built("QUOTE"); }
void patch(const Context&, std::string&, const Tp_Patch::TO_LOWER&) { not_built("TO_LOWER"); }
void patch(const Context&, std::string&, const Tp_Patch::TO_UPPER&) { not_built("TO_UPPER"); }
void patch(const Context&, std::string&, const Tp_Patch::SET_IDS_SYMBOL_OF_INT&) { not_built("SET_IDS_SYMBOL_OF_INT"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_READLN&) { not_built("PATCH_READLN"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_PRINT&) { not_built("PATCH_PRINT"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_RANDOM_SEED&) { not_built("PATCH_RANDOM_SEED"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_SILENT&) { not_built("PATCH_SILENT"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_VERBOSE&) { not_built("PATCH_VERBOSE"); }

}  // namespace kemlu::tppatch
