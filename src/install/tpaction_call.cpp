// Macros, functions and includes: the action side of the calling
// convention (tpcall.h), the action libraries and translation files.
//
// | kind | written | effect |
// |---|---|---|
// | DEFINE_ACTION_MACRO | DEFINE_ACTION_MACRO / DEFINE_MACRO_ACTION name BEGIN locals actions END | define an action macro |
// | DEFINE_PATCH_MACRO | DEFINE_PATCH_MACRO / DEFINE_MACRO_PATCH name BEGIN locals patches END | define a patch macro |
// | DEFINE_ACTION_FUNCTION | DEFINE_ACTION_FUNCTION / DEFINE_FUNCTION_ACTION name [INT_VAR] [STR_VAR] [RET] BEGIN actions END | define an action function |
// | DEFINE_PATCH_FUNCTION | DEFINE_PATCH_FUNCTION / DEFINE_FUNCTION_PATCH name [INT_VAR] [STR_VAR] [RET] BEGIN patches END | define a patch function |
// | LAUNCH_ACTION_MACRO | LAUNCH_ACTION_MACRO / LAM / LAUNCH_MACRO_ACTION name | run an action macro in the caller's variables |
// | LAUNCH_ACTION_FUNCTION | LAUNCH_ACTION_FUNCTION / LAF / LAUNCH_FUNCTION_ACTION name [INT_VAR] [STR_VAR] [RET] END | call an action function in a scope of its own |
// | INCLUDE | INCLUDE / ACTION_INCLUDE files | run action library files, parsing each at most once |
// | REINCLUDE | REINCLUDE / ACTION_REINCLUDE files | parse and run action library files, refreshing the cache |
// | LOAD_TRA | LOAD_TRA files | load translation files into the translation table in force |
//
// Definitions are stored under the name exactly as written and replace an
// earlier one of that name; nothing in a body is evaluated until a launch.
#include "install/tpaction_kinds.h"

#include "base/util.h"
#include "base/var.h"
#include "install/tpcall.h"
#include "install/tpstate.h"
#include "tp/load_files.h"

namespace kemlu::tpaction {

namespace {

// Actions run with a value buffer of their own: the empty one.
const std::string no_buffer;

void run_library(const Context& c, std::string_view kind, const Texts& files, bool reread) {
  for (const std::string& file : files) {
    const std::string name = var::get_string(file);
    const Tp_Action_list actions = tpcall::action_library(name, reread);
    tpcall::Nesting level(kind, name);
    process_actions(c, actions);
  }
}

}  // namespace

void run(const Context&, const Tp_Action::DEFINE_ACTION_MACRO& a) {
  tpstate::state.action_macros.insert_or_assign(a.macro, tpstate::Macro<Tp_Action_list>{a.locals, a.body});
}

void run(const Context&, const Tp_Action::DEFINE_PATCH_MACRO& a) {
  tpstate::state.patch_macros.insert_or_assign(a.macro, tpstate::Macro<Tp_Patch_list>{a.locals, a.body});
}

void run(const Context&, const Tp_Action::DEFINE_ACTION_FUNCTION& a) {
  tpstate::state.action_functions.insert_or_assign(a.function, a);
}

void run(const Context&, const Tp_Action::DEFINE_PATCH_FUNCTION& a) {
  tpstate::state.patch_functions.insert_or_assign(a.function, a);
}

void run(const Context& c, const Tp_Action::LAUNCH_ACTION_MACRO& a) {
  const auto macro =
      tpcall::definition(tpstate::state.action_macros, var::get_string(a.macro), "Unknown Macro: ", a.macro);
  tpcall::Nesting level("LAUNCH_ACTION_MACRO", a.macro);
  tpcall::run_macro(no_buffer, c.g, macro.locals, [&] { process_actions(c, macro.body); });
}

void run(const Context& c, const Tp_Action::LAUNCH_ACTION_FUNCTION& a) {
  const auto f = tpcall::definition(tpstate::state.action_functions, a.function, "Unknown function: ", a.function);
  tpcall::Nesting level("LAUNCH_ACTION_FUNCTION", a.function);
  tpcall::run_function(no_buffer, c.g, tpcall::signature_of(f), tpcall::arguments_of(a),
                       [&] { process_actions(c, f.body); });
}

void run(const Context& c, const Tp_Action::INCLUDE& a) { run_library(c, "INCLUDE", a.files, false); }

void run(const Context& c, const Tp_Action::REINCLUDE& a) { run_library(c, "REINCLUDE", a.files, true); }

void run(const Context&, const Tp_Action::LOAD_TRA& a) {
  Texts names;
  names.reserve(a.files.size());
  for (const std::string& file : a.files) names.push_back(var::get_string(file));
  log_and_print("loading %d tra file%s\n", static_cast<int>(names.size()), names.size() == 1 ? "" : "s");
  for (const std::string& name : names) load_files::handle_tra_filename(name);
}

}  // namespace kemlu::tpaction
