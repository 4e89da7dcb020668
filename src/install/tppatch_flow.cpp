// Patch control flow, nested buffers, includes and calls.
//
// | kind | written | effect |
// |---|---|---|
// | PATCH_IF | PATCH_IF value BEGIN patches END [ELSE ...] | conditional |
// | WHILE | WHILE value BEGIN patches END | loop while non-zero |
// | FOR | FOR (patches ; value ; patches) BEGIN patches END | initialisation, condition, step, body |
// | PATCH_FOR_EACH | PATCH_FOR_EACH variable IN texts BEGIN patches END | loop over texts |
// | PATCH_BASH_FOR | PATCH_BASH_FOR (directory regexp)... BEGIN patches END | loop over matching files |
// | INNER_ACTION | INNER_ACTION BEGIN actions END | runs actions |
// | INNER_PATCH | INNER_PATCH text BEGIN patches END | patches a separate buffer holding the text |
// | INNER_PATCH_FILE | INNER_PATCH_FILE resource BEGIN patches END | patches a separate copy of a game resource |
// | INNER_PATCH_SAVE | INNER_PATCH_SAVE variable text BEGIN patches END | variable := the patched text |
// | PATCH_INCLUDE | PATCH_INCLUDE files | patches of TPP files, parsed once |
// | PATCH_REINCLUDE | PATCH_REINCLUDE files | patches of TPP files, parsed again |
// | LAUNCH_PATCH_MACRO | LAUNCH_PATCH_MACRO / LPM name | runs a patch macro |
// | LAUNCH_PATCH_FUNCTION | LAUNCH_PATCH_FUNCTION / LPF name [INT_VAR] [STR_VAR] [RET] END | runs a patch function |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void patch(const Context&, std::string&, const Tp_Patch::PATCH_IF&) { not_built("PATCH_IF"); }
void patch(const Context&, std::string&, const Tp_Patch::WHILE&) { not_built("WHILE"); }
void patch(const Context&, std::string&, const Tp_Patch::FOR&) { not_built("FOR"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_FOR_EACH&) { not_built("PATCH_FOR_EACH"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_BASH_FOR&) { not_built("PATCH_BASH_FOR"); }
void patch(const Context&, std::string&, const Tp_Patch::INNER_ACTION&) { not_built("INNER_ACTION"); }
void patch(const Context&, std::string&, const Tp_Patch::INNER_PATCH&) { not_built("INNER_PATCH"); }
void patch(const Context&, std::string&, const Tp_Patch::INNER_PATCH_FILE&) { not_built("INNER_PATCH_FILE"); }
void patch(const Context&, std::string&, const Tp_Patch::INNER_PATCH_SAVE&) { not_built("INNER_PATCH_SAVE"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_INCLUDE&) { not_built("PATCH_INCLUDE"); }
void patch(const Context&, std::string&, const Tp_Patch::PATCH_REINCLUDE&) { not_built("PATCH_REINCLUDE"); }
void patch(const Context&, std::string&, const Tp_Patch::LAUNCH_PATCH_MACRO&) { not_built("LAUNCH_PATCH_MACRO"); }
void patch(const Context&, std::string&, const Tp_Patch::LAUNCH_PATCH_FUNCTION&) { not_built("LAUNCH_PATCH_FUNCTION"); }

}  // namespace kemlu::tppatch
