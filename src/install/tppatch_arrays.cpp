// Patch arrays and offset arrays.
//
// | kind | written | effect |
// |---|---|---|
// | PATCH_DEFINE_ARRAY | PATCH_DEFINE_ARRAY array BEGIN texts END | array elements 0, 1, ... |
// | DEFINE_ASSOCIATIVE_ARRAY | DEFINE_ASSOCIATIVE_ARRAY array BEGIN key => value ... END | array elements by key |
// | PATCH_CLEAR_ARRAY | PATCH_CLEAR_ARRAY array | forgets the array's keys |
// | PATCH_PHP_EACH | PATCH_PHP_EACH array AS key => value BEGIN patches END | loop over an array |
// | GET_OFFSET_ARRAY | GET_OFFSET_ARRAY array seven values (or a shorthand) | array of entry offsets read from the buffer |
// | GET_OFFSET_ARRAY2 | GET_OFFSET_ARRAY2 array base eight values (or a shorthand) | the same, relative to a base |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::PATCH_DEFINE_ARRAY&) { not_built("PATCH_DEFINE_ARRAY"); }
void patch(const Context&, std::string&, const Tp_Patch::DEFINE_ASSOCIATIVE_ARRAY&) { not_built("DEFINE_ASSOCIATIVE_ARRAY"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_CLEAR_ARRAY&) { not_built("PATCH_CLEAR_ARRAY"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_PHP_EACH&) { not_built("PATCH_PHP_EACH"); }
void patch(const Context&, std::string&, const Tp_Patch::GET_OFFSET_ARRAY&) { not_built("GET_OFFSET_ARRAY"); }
void patch(const Context&, std::string&, const Tp_Patch::GET_OFFSET_ARRAY2&) { not_built("GET_OFFSET_ARRAY2"); }

}  // namespace kemlu::tppatch
