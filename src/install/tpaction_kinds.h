// The action kinds by family: one function per kind of Tp_Action, each
// defined in the family file named above its group. The dispatcher
// (tpaction.cpp) calls them; nothing else should.
#pragma once

#include "install/tpaction.h"

namespace kemlu::tpaction {

// The small actions of the interpreter: tpaction_basic.cpp
void run(const Context& c, const Tp_Action::CLEAR_MEMORY& a);
// The overloads differ only in their second parameter, so the static type of the action picks the
// function. A declaration left without a matching definition in its family file compiles and fails
// only at link time, once something calls it.
void run(const Context& c, const Tp_Action::CLEAR_IDS_MAP& a);
void run(const Context& c, const Tp_Action::SILENT& a);
void run(const Context& c, const Tp_Action::VERBOSE& a);
void run(const Context& c, const Tp_Action::ACTION_READLN& a);
void run(const Context& c, const Tp_Action::RANDOM_SEED& a);
void run(const Context& c, const Tp_Action::INLINED_FILE& a);
void run(const Context& c, const Tp_Action::REQUIRE_FILE& a);
void run(const Context& c, const Tp_Action::FORBID_FILE& a);
void run(const Context& c, const Tp_Action::FAIL& a);
void run(const Context& c, const Tp_Action::PRINT& a);

// Action control flow, variables, arrays and loops: tpaction_flow.cpp
void run(const Context& c, const Tp_Action::ACTION_IF& a);
void run(const Context& c, const Tp_Action::OUTER_SET& a);
void run(const Context& c, const Tp_Action::OUTER_SPRINT& a);
void run(const Context& c, const Tp_Action::OUTER_TEXT_SPRINT& a);
void run(const Context& c, const Tp_Action::OUTER_WHILE& a);
void run(const Context& c, const Tp_Action::OUTER_FOR& a);
void run(const Context& c, const Tp_Action::ACTION_FOR_EACH& a);
// The walk itself is in tparray::php_each. For an array a holding the key (x, y), walked as k =>
// v, one pass sees k = x, k_0 = x, k_1 = y and v = the value of a_x_y.
void run(const Context& c, const Tp_Action::ACTION_PHP_EACH& a);
// Keys are the decimal positions, so the values p and q under the name arr become arr_0 = p and
// arr_1 = q. tparray::define_array clears nothing first: by itself it would leave arr_2 and its
// key from an earlier, longer definition.
void run(const Context& c, const Tp_Action::ACTION_DEFINE_ARRAY& a);
// Pairs are bound in the order written, so when a key occurs twice the later value stands.
void run(const Context& c, const Tp_Action::ACTION_DEFINE_ASSOCIATIVE_ARRAY& a);
// Only the record of keys goes, so a PHP_EACH afterwards finds nothing to visit although a direct
// reference to an element still reads its old value.
void run(const Context& c, const Tp_Action::ACTION_CLEAR_ARRAY& a);
// tpbash_for::find_files returns the complete list of files before any pass can use it, so files
// created by a body do not join the running loop.
void run(const Context& c, const Tp_Action::ACTION_BASH_FOR& a);
void run(const Context& c, const Tp_Action::GET_FILE_ARRAY& a);
void run(const Context& c, const Tp_Action::OUTER_PATCH& a);
void run(const Context& c, const Tp_Action::OUTER_PATCH_SAVE& a);

// Macros, functions and includes: tpaction_call.cpp
void run(const Context& c, const Tp_Action::DEFINE_ACTION_MACRO& a);
void run(const Context& c, const Tp_Action::DEFINE_PATCH_MACRO& a);
// Defaults are kept as expressions and evaluated by tpcall::run_function at every call, so they
// can depend on variables as they stand at the launch, not at the definition.
void run(const Context& c, const Tp_Action::DEFINE_ACTION_FUNCTION& a);
// Declares the same three parameter lists as the action function, which lets tpcall::signature_of
// serve both.
void run(const Context& c, const Tp_Action::DEFINE_PATCH_FUNCTION& a);
// Plain assignments in the body stay behind in the caller's variables; just the declared locals
// are taken away afterwards.
void run(const Context& c, const Tp_Action::LAUNCH_ACTION_MACRO& a);
// The opposite of a macro: assignments in the body are undone when the scope closes, and results
// reach the caller through the RET pairs alone.
void run(const Context& c, const Tp_Action::LAUNCH_ACTION_FUNCTION& a);
void run(const Context& c, const Tp_Action::INCLUDE& a);
void run(const Context& c, const Tp_Action::REINCLUDE& a);
void run(const Context& c, const Tp_Action::LOAD_TRA& a);

// The copy family, MOVE and MKDIR: tpaction_copy.cpp
void run(const Context& c, const Tp_Action::COPY& a);
void run(const Context& c, const Tp_Action::COPY_LARGE& a);
void run(const Context& c, const Tp_Action::COPY_RANDOM& a);
void run(const Context& c, const Tp_Action::COPY_ALL_GAM_FILES& a);
void run(const Context& c, const Tp_Action::MOVE& a);
void run(const Context& c, const Tp_Action::MKDIR& a);

// Compiling, script extension and string-table actions: tpaction_compile.cpp
void run(const Context& c, const Tp_Action::COMPILE& a);
void run(const Context& c, const Tp_Action::EXTEND_TOP& a);
void run(const Context& c, const Tp_Action::EXTEND_BOTTOM& a);
void run(const Context& c, const Tp_Action::STRING_SET& a);
void run(const Context& c, const Tp_Action::STRING_SET_EVALUATE& a);
void run(const Context& c, const Tp_Action::STRING_SET_RANGE& a);
void run(const Context& c, const Tp_Action::ALTER_TLK& a);
void run(const Context& c, const Tp_Action::ALTER_TLK_RANGE& a);
void run(const Context& c, const Tp_Action::ALTER_TLK_LIST& a);

// External commands, archive building and the UNINSTALL action: tpaction_commands.cpp
void run(const Context& c, const Tp_Action::AT_NOW& a);
void run(const Context& c, const Tp_Action::AT_INTERACTIVE_NOW& a);
void run(const Context& c, const Tp_Action::AT_EXIT& a);
void run(const Context& c, const Tp_Action::AT_INTERACTIVE_EXIT& a);
void run(const Context& c, const Tp_Action::AT_UNINSTALL& a);
void run(const Context& c, const Tp_Action::AT_INTERACTIVE_UNINSTALL& a);
void run(const Context& c, const Tp_Action::BIFF& a);
void run(const Context& c, const Tp_Action::UNINSTALL& a);

// Game-table actions: tpaction_tables.cpp
void run(const Context& c, const Tp_Action::APPEND& a);
void run(const Context& c, const Tp_Action::APPEND_COL& a);
void run(const Context& c, const Tp_Action::SET_COL& a);
void run(const Context& c, const Tp_Action::ADD_KIT& a);
void run(const Context& c, const Tp_Action::COPY_KIT& a);
void run(const Context& c, const Tp_Action::ADD_MUSIC& a);
void run(const Context& c, const Tp_Action::ADD_PROJECTILE& a);
void run(const Context& c, const Tp_Action::ADD_SPELL& a);

}  // namespace kemlu::tpaction
