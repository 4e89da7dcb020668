// The calling convention that macros and functions follow on both sides
// of the engine: the action side (LAUNCH_ACTION_MACRO,
// LAUNCH_ACTION_FUNCTION, tpaction_call.cpp) and the patch side
// (LAUNCH_PATCH_MACRO, LAUNCH_PATCH_FUNCTION, tppatch_flow.cpp); the
// include caches that INCLUDE and PATCH_INCLUDE read through; and the
// limit on how deeply calls and includes may nest.
//
// A macro runs in its caller's variables, with its local declarations
// bound over them (shadowing) for its length. A function runs in a scope
// of its own (var_push .. var_pop): its defaults are bound there first,
// then the call's arguments, which therefore see the defaults; its RET
// values are read before the scope closes and reach the caller as texts.
// The scope is an undo journal, so a call costs what it binds and
// changes, never the size of the variable store.
//
// Owns: the nesting depth (state). Does not: look names up in the macro and
// function tables or run bodies (each side does, handing its body in as a
// callback), or parse library files (tp_entry does).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tpcall {

/// Macro, function and include levels that may be open at once.
inline constexpr int max_depth = 1000;

/// One open level of macro, function or include nesting, for as long as
/// the object lives. A level beyond max_depth, or one that starts when the
/// levels open have used up the stack budget (state), fails with a
/// message naming what was being started (kind and name, as written), so
/// that runaway recursion ends as a clean failure, never as a crash, in
/// every build (sanitizers make the frames several times larger).
class Nesting {
 public:
  Nesting(std::string_view kind, std::string_view name);
  ~Nesting();
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
};

/// Run-wide state of the unit.
struct State {
  int depth = 0;  ///< macro, function and include levels open now
  /// Where the outermost open level began on the stack.
  std::uintptr_t stack_base = 0;
  /// How many bytes of stack the open levels may use: the process's
  /// stack limit less a reserve for the work inside the innermost level
  /// (0: no limit known, only max_depth counts).
  std::size_t stack_budget = default_stack_budget();
  static std::size_t default_stack_budget();
};
extern State state;

/// The definition of a macro or function from its table, as a copy (its
/// body may replace the entry while it runs). Fails with unknown followed
/// by written (the name as the script wrote it) when key is not there.
template <class Table>
typename Table::mapped_type definition(const Table& table, const std::string& key, std::string_view unknown,
                                       const std::string& written) {
  auto it = table.find(key);
  if (it == table.end()) throw Failure(std::string(unknown) + written);
  return it->second;
}

/// What runs a macro's or function's body: actions in order, or patches
/// folded over the current buffer.
using Body = std::function<void()>;

/// Runs a macro: binds each local declaration in order (values evaluated
/// against buffer, "" on the action side), runs body in the caller's
/// variables, then removes the locals again (each name evaluated anew),
/// uncovering what they hid. A failure while binding or in the body
/// removes the locals bound so far before it passes on, so that the
/// caller's variables come back in every case.
void run_macro(const std::string& buffer, game& g, const Tp_Local_Declaration_list& locals, const Body& body);

/// The parameters of a function's definition (DEFINE_ACTION_FUNCTION and
/// DEFINE_PATCH_FUNCTION declare the same three lists).
struct Signature {
  const Pe_str_exp_pairs& int_params;
  const Pe_str_pairs& str_params;
  const Pe_str_list& ret;
};
/// The arguments of one call (LAUNCH_ACTION_FUNCTION and
/// LAUNCH_PATCH_FUNCTION pass the same three lists).
struct Arguments {
  const Pe_str_exp_pairs& int_args;
  const Pe_str_pairs& str_args;
  const Pe_str_pairs& ret;
};
template <class Definition>
Signature signature_of(const Definition& d) {
  return {d.int_params, d.str_params, d.ret};
}
template <class Launch>
Arguments arguments_of(const Launch& l) {
  return {l.int_args, l.str_args, l.ret};
}

/// Runs a function: opens a scope; binds the INT_VAR and STR_VAR
/// defaults, then the call's INT_VAR and STR_VAR arguments (values
/// evaluated against buffer inside the scope); runs body; reads every RET
/// variable of the definition as text (Not_found when one is unset);
/// closes the scope, so that everything the function set is gone; then
/// binds each RET pair of the call to the value returned under its name
/// ("Unknown return value: %s" when the function returns no such name).
/// Any failure before the scope closes closes it once and passes on.
void run_function(const std::string& buffer, game& g, const Signature& def, const Arguments& call, const Body& body);

/// The parsed contents of a library file by its name (as substituted, in
/// the spelling written): from the include cache unless reread is set,
/// else parsed (the in-memory file table first, then the disk through the
/// file-name layer) and stored, replacing what the cache held. A parse
/// failure passes on with the cache as it was. The list is returned as a
/// copy, since running it may replace the cache entry. With --debug-vorn,
/// "Loading %s...\n" or "%s is already loaded, restoring the image...\n".
Tp_Action_list action_library(const std::string& name, bool reread);
Tp_Patch_list patch_library(const std::string& name, bool reread);

}  // namespace kemlu::tpcall
