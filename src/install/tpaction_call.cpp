// Macros, functions and includes.
//
// | kind | written | effect |
// |---|---|---|
// | DEFINE_ACTION_MACRO | DEFINE_ACTION_MACRO name BEGIN locals actions END | define an action macro |
// | DEFINE_PATCH_MACRO | DEFINE_PATCH_MACRO name BEGIN locals patches END | define a patch macro |
// | DEFINE_ACTION_FUNCTION | DEFINE_ACTION_FUNCTION name [INT_VAR] [STR_VAR] [RET] BEGIN actions END | define an action function |
// | DEFINE_PATCH_FUNCTION | DEFINE_PATCH_FUNCTION name [INT_VAR] [STR_VAR] [RET] BEGIN patches END | define a patch function |
// | LAUNCH_ACTION_MACRO | LAUNCH_ACTION_MACRO / LAM name | run an action macro |
// | LAUNCH_ACTION_FUNCTION | LAUNCH_ACTION_FUNCTION / LAF name [INT_VAR] [STR_VAR] [RET] END | call an action function |
// | INCLUDE | INCLUDE files | run action library files, parsing each at most once |
// | REINCLUDE | REINCLUDE files | parse and run action library files, refreshing the cache |
// | LOAD_TRA | LOAD_TRA files | load translation files into the translation table in force |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::DEFINE_ACTION_MACRO&) { tppatch::not_built("DEFINE_ACTION_MACRO"); }
void run(const Context&, const Tp_Action::DEFINE_PATCH_MACRO&) { tppatch::not_built("DEFINE_PATCH_MACRO"); }
void run(const Context&, const Tp_Action::DEFINE_ACTION_FUNCTION&) { tppatch::not_built("DEFINE_ACTION_FUNCTION"); }
void run(const Context&, const Tp_Action::DEFINE_PATCH_FUNCTION&) { tppatch::not_built("DEFINE_PATCH_FUNCTION"); }
void run(const Context&, const Tp_Action::LAUNCH_ACTION_MACRO&) { tppatch::not_built("LAUNCH_ACTION_MACRO"); }
void run(const Context&, const Tp_Action::LAUNCH_ACTION_FUNCTION&) { tppatch::not_built("LAUNCH_ACTION_FUNCTION"); }
void run(const Context&, const Tp_Action::INCLUDE&) { tppatch::not_built("INCLUDE"); }
void run(const Context&, const Tp_Action::REINCLUDE&) { tppatch::not_built("REINCLUDE"); }
void run(const Context&, const Tp_Action::LOAD_TRA&) { tppatch::not_built("LOAD_TRA"); }

}  // namespace kemlu::tpaction
