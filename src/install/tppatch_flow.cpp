// Patch control flow, nested buffers, includes and calls. Every nested
// list is a left fold through process_patch2 with the enclosing context;
// the separate buffers of the INNER_PATCH kinds are reported under a name
// of their own and dropped afterwards.
//
// | kind | written | result |
// |---|---|---|
// | PATCH_IF | PATCH_IF value [THEN] BEGIN patches END [ELSE BEGIN patches END / ELSE patch] | the branch's buffer |
// | WHILE | WHILE value BEGIN patches END | the buffer after the last pass |
// | FOR | FOR (patches ; value ; patches) BEGIN patches END | the buffer after the last pass |
// | PATCH_FOR_EACH | PATCH_FOR_EACH variable IN texts BEGIN patches END | the buffer after the last pass |
// | PATCH_BASH_FOR | PATCH_BASH_FOR (directory [EXACT_MATCH / EVALUATE_REGEXP] pattern)... BEGIN patches END | the buffer after the last pass |
// | INNER_ACTION | INNER_ACTION BEGIN actions END | unchanged |
// | INNER_PATCH | INNER_PATCH text BEGIN patches END | unchanged; the patches ran over the text |
// | INNER_PATCH_FILE | INNER_PATCH_FILE resource BEGIN patches END | unchanged; the patches ran over a copy of the resource |
// | INNER_PATCH_SAVE | INNER_PATCH_SAVE variable text BEGIN patches END | unchanged; variable := the patched text |
// | PATCH_INCLUDE | PATCH_INCLUDE files | after the patches of the TPP files, each parsed once |
// | PATCH_REINCLUDE | PATCH_REINCLUDE files | after the patches of the TPP files, parsed again |
// | LAUNCH_PATCH_MACRO | LAUNCH_PATCH_MACRO / LPM / LAUNCH_MACRO_PATCH name | after the macro's body |
// | LAUNCH_PATCH_FUNCTION | LAUNCH_PATCH_FUNCTION / LPF / LAUNCH_FUNCTION_PATCH name [INT_VAR] [STR_VAR] [RET] END | after the function's body |
#include "install/tppatch_kinds.h"

#include "base/util.h"
#include "base/var.h"
#include "install/tpbash_for.h"
#include "install/tpcall.h"
#include "install/tppe.h"
#include "install/tpstate.h"

namespace kemlu::tppatch {

namespace {

bool holds(const Context& c, const std::string& buffer, const Ref<Patch_Exp>& condition) {
  return tppe::is_true(tppe::eval_pe(buffer, c.g, *condition));
}

// The patches over a separate buffer holding text, under the kind's name
// for it; the patched text.
std::string patch_separately(const Context& c, std::string_view kind, const std::string& written, std::string text,
                             const Tp_Patch_list& patches) {
  process_patches(c.renamed(separate_buffer_name(kind, written)), text, patches);
  return text;
}

void include(const Context& c, std::string& buffer, std::string_view kind, const Texts& files, bool reread) {
  Texts names;
  names.reserve(files.size());
  for (const std::string& file : files) names.push_back(var::get_string(file));
  for (const std::string& name : names) {
    const Tp_Patch_list patches = tpcall::patch_library(name, reread);
    tpcall::Nesting level(kind, name);
    process_patches(c, buffer, patches);
  }
}

}  // namespace

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_IF& p) {
  process_patches(c, buffer, holds(c, buffer, p.condition) ? p.then : p.otherwise);
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::WHILE& p) {
  while (holds(c, buffer, p.condition)) process_patches(c, buffer, p.body);
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::FOR& p) {
  process_patches(c, buffer, p.init);
  while (holds(c, buffer, p.condition)) {
    process_patches(c, buffer, p.body);
    process_patches(c, buffer, p.step);
  }
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_FOR_EACH& p) {
  const std::string variable = tppe::eval_pe_str(*p.variable);
  Texts values;
  values.reserve(p.values.size());
  for (const std::string& v : p.values) values.push_back(var::get_string(v));
  for (std::string& v : values) {
    var::set_string(variable, std::move(v));
    process_patches(c, buffer, p.body);
  }
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_BASH_FOR& p) {
  for (const std::string& path : tpbash_for::find_files("PATCH_BASH_FOR", p.search)) {
    tpbash_for::bind_variables(path);
    process_patches(c, buffer, p.body);
  }
}

void patch(const Context& c, std::string&, const Tp_Patch::INNER_ACTION& p) {
  for (const Ref<Tp_Action>& a : p.actions) c.run_action(*a);
}

void patch(const Context& c, std::string&, const Tp_Patch::INNER_PATCH& p) {
  patch_separately(c, "INNER_PATCH", p.text, var::get_string(p.text), p.patches);
}

void patch(const Context& c, std::string&, const Tp_Patch::INNER_PATCH_FILE& p) {
  const std::string name = var::get_string(p.resource);
  if (!load::file_exists_in_game(c.g, name)) return;
  const auto [base, extension] = split(name);
  std::string bytes = load::load_resource("INNER_PATCH_FILE", c.g, true, base, extension).bytes;
  patch_separately(c, "INNER_PATCH_FILE", p.resource, std::move(bytes), p.patches);
}

void patch(const Context& c, std::string&, const Tp_Patch::INNER_PATCH_SAVE& p) {
  const std::string text =
      var::get_string(patch_separately(c, "INNER_PATCH_SAVE", p.text, var::get_string(p.text), p.patches));
  var::set_string(tppe::eval_pe_str(*p.variable), text);
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_INCLUDE& p) {
  include(c, buffer, "PATCH_INCLUDE", p.files, false);
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_REINCLUDE& p) {
  include(c, buffer, "PATCH_REINCLUDE", p.files, true);
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::LAUNCH_PATCH_MACRO& p) {
  const auto macro =
      tpcall::definition(tpstate::state.patch_macros, var::get_string(p.macro), "Unknown macro: ", p.macro);
  tpcall::Nesting level("LAUNCH_PATCH_MACRO", p.macro);
  tpcall::run_macro(buffer, c.g, macro.locals, [&] { process_patches(c, buffer, macro.body); });
}

void patch(const Context& c, std::string& buffer, const Tp_Patch::LAUNCH_PATCH_FUNCTION& p) {
  const auto f = tpcall::definition(tpstate::state.patch_functions, p.function, "Unknown function: ", p.function);
  tpcall::Nesting level("LAUNCH_PATCH_FUNCTION", p.function);
  tpcall::run_function(buffer, c.g, tpcall::signature_of(f), tpcall::arguments_of(p),
                       [&] { process_patches(c, buffer, f.body); });
}

}  // namespace kemlu::tppatch
