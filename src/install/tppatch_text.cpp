// Text and regexp patches, file joins and compression.
//
// | kind | written | effect |
// |---|---|---|
// | REPLACE | REPLACE [case] [match] regexp string | every match replaced by the decimal string reference |
// | REPLACE_TEXTUALLY | REPLACE_TEXTUALLY [case] [match] from to [(size)] | every match replaced by the template |
// | REPLACE_EVALUATE | REPLACE_EVALUATE [case] regexp BEGIN patches END replacement | per match: MATCH0..MATCH20 set, patches run, match replaced |
// | COUNT_REGEXP_INSTANCES | COUNT_REGEXP_INSTANCES [case] [match] regexp variable | variable := number of matches |
// | EVALUATE_BUFFER | EVALUATE_BUFFER | %NAME% substitution over the whole buffer |
// | EVALUATE_BUFFER_SPECIAL | EVALUATE_BUFFER_SPECIAL delimiter | substitution of names between two delimiter characters |
// | APPEND_FILE | APPEND_FILE / APPEND_FILE_EVALUATE file | the file's bytes appended |
// | WRITE_FILE | WRITE_FILE / INSERT_FILE offset file | the file's bytes written over, or inserted into, the buffer |
// | DECOMPRESS_REPLACE_FILE | DECOMPRESS_REPLACE_FILE / _INTO_FILE / _INTO_VAR offset length size ... | inflates a slice of the buffer |
// | COMPRESS_REPLACE_FILE | COMPRESS_REPLACE_FILE / _INTO_FILE / _INTO_VAR offset length level ... | deflates a slice of the buffer |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::REPLACE&) { not_built("REPLACE"); }
void patch(const Context&, std::string&, const Tp_Patch::REPLACE_TEXTUALLY&) { not_built("REPLACE_TEXTUALLY"); }
void patch(const Context&, std::string&, const Tp_Patch::REPLACE_EVALUATE&) { not_built("REPLACE_EVALUATE"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::COUNT_REGEXP_INSTANCES&) { not_built("COUNT_REGEXP_INSTANCES"); }
void patch(const Context&, std::string&, const Tp_Patch::EVALUATE_BUFFER&) { not_built("EVALUATE_BUFFER"); }
void patch(const Context&, std::string&, const Tp_Patch::EVALUATE_BUFFER_SPECIAL&) { not_built("EVALUATE_BUFFER_SPECIAL"); }
void patch(const Context&, std::string&, const Tp_Patch::APPEND_FILE&) { not_built("APPEND_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_FILE&) { not_built("WRITE_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::DECOMPRESS_REPLACE_FILE&) { not_built("DECOMPRESS_REPLACE_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::COMPRESS_REPLACE_FILE&) { not_built("COMPRESS_REPLACE_FILE"); }

}  // namespace kemlu::tppatch
