// Action control flow, variables, arrays and loops.
//
// | kind | written | effect |
// |---|---|---|
// | ACTION_IF | ACTION_IF expression [THEN] BEGIN actions END [ELSE BEGIN actions END / ELSE action] | choose between two action lists |
// | OUTER_SET | OUTER_SET variable = expression (and the compound assignments) | set an integer variable |
// | OUTER_SPRINT | OUTER_SPRINT variable text | set a text variable (string references allowed) |
// | OUTER_TEXT_SPRINT | OUTER_TEXT_SPRINT variable text | set a text variable, shadowing the old binding |
// | OUTER_WHILE | OUTER_WHILE expression BEGIN actions END | loop over actions |
// | OUTER_FOR | OUTER_FOR (patches ; expression ; patches) BEGIN actions END | counted loop over actions |
// | ACTION_FOR_EACH | ACTION_FOR_EACH variable IN texts BEGIN actions END | run the actions once per text |
// | ACTION_PHP_EACH | ACTION_PHP_EACH array AS key => value BEGIN actions END | run the actions once per recorded array key |
// | ACTION_DEFINE_ARRAY | ACTION_DEFINE_ARRAY name BEGIN texts END | fill an array with the texts |
// | ACTION_DEFINE_ASSOCIATIVE_ARRAY | ACTION_DEFINE_ASSOCIATIVE_ARRAY array BEGIN key => value ... END | fill an array by keys |
// | ACTION_CLEAR_ARRAY | ACTION_CLEAR_ARRAY name | forget the recorded keys of an array |
// | ACTION_BASH_FOR | ACTION_BASH_FOR (directory [EXACT_MATCH / EVALUATE_REGEXP] pattern)... BEGIN actions END | run the actions once per matching file |
// | GET_FILE_ARRAY | GET_FILE_ARRAY / GET_DIRECTORY_ARRAY array directory pattern | fill an array with the matching files or directories |
// | OUTER_PATCH | OUTER_PATCH / OUTER_INNER_PATCH text BEGIN patches END | run patches over a text, for their side effects |
// | OUTER_PATCH_SAVE | OUTER_PATCH_SAVE / OUTER_INNER_PATCH_SAVE variable text BEGIN patches END | patch a text and store the result |
//
// The array kinds share their rules with the patch side (tparray.h). The
// two loops over actions are patch loops over an empty buffer: a WHILE
// whose body runs the actions through INNER_ACTION, after the initial
// patches and followed by the step patches of OUTER_FOR.
#include "install/tpaction_kinds.h"

#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "install/tparray.h"
#include "install/tpbash_for.h"
#include "install/tppe.h"
#include "platform/case_ins.h"

namespace kemlu::tpaction {

namespace {

// init, then WHILE condition BEGIN INNER_ACTION BEGIN body END step END,
// folded over an empty buffer named "" whose result is dropped.
void patch_loop(const Context& c, const Tp_Patch_list& init, const Ref<Patch_Exp>& condition,
                const Tp_Action_list& body, const Tp_Patch_list& step) {
  Tp_Patch_list pass{Tp_Patch::make(Tp_Patch::INNER_ACTION{body})};
  pass.insert(pass.end(), step.begin(), step.end());
  Tp_Patch_list loop = init;
  loop.push_back(Tp_Patch::make(Tp_Patch::WHILE{condition, std::move(pass)}));
  std::string buffer;
  tppatch::process_patches(patch_context(c, ""), buffer, loop);
}

// The text, %variables% substituted, patched under the name of a separate
// buffer; the result.
std::string patched_text(const Context& c, std::string_view keyword, const std::string& text,
                         const Tp_Patch_list& patches) {
  std::string buffer = var::get_string(text);
  tppatch::process_patches(patch_context(c, tppatch::separate_buffer_name(keyword, text)), buffer, patches);
  return buffer;
}

}  // namespace

void run(const Context& c, const Tp_Action::ACTION_IF& a) {
  const bool holds = tppe::is_true(tppe::eval_pe("", c.g, *a.condition));
  process_actions(c, holds ? a.then : a.otherwise);
}

void run(const Context& c, const Tp_Action::OUTER_SET& a) {
  const std::int32_t value = tppe::eval_pe("", c.g, *a.value);
  var::set_int32(tppe::eval_pe_str(*a.variable), value);
}

void run(const Context& c, const Tp_Action::OUTER_SPRINT& a) {
  const std::string name = tppe::eval_pe_str(*a.variable);
  var::set_string(name, var::get_string(tppe::eval_pe_tlk_str(c.g, *a.value)));
}

void run(const Context&, const Tp_Action::OUTER_TEXT_SPRINT& a) {
  const std::string name = tppe::eval_pe_str(*a.variable);
  var::add_local_string(name, var::get_string(tppe::eval_pe_str(*a.value)));
}

void run(const Context& c, const Tp_Action::OUTER_WHILE& a) { patch_loop(c, {}, a.condition, a.body, {}); }

void run(const Context& c, const Tp_Action::OUTER_FOR& a) { patch_loop(c, a.init, a.condition, a.body, a.step); }

// Every text is substituted before the first pass, with the values of
// that moment.
void run(const Context& c, const Tp_Action::ACTION_FOR_EACH& a) {
  const std::string name = tppe::eval_pe_str(*a.variable);
  Texts values;
  values.reserve(a.values.size());
  for (const std::string& v : a.values) values.push_back(var::get_string(v));
  for (std::string& v : values) {
    var::set_string(name, std::move(v));
    process_actions(c, a.body);
  }
}

void run(const Context& c, const Tp_Action::ACTION_PHP_EACH& a) {
  tparray::php_each(*a.array, *a.key, *a.value, [&] { process_actions(c, a.body); });
}

void run(const Context&, const Tp_Action::ACTION_DEFINE_ARRAY& a) { tparray::define_array(a.array, a.values); }

void run(const Context&, const Tp_Action::ACTION_DEFINE_ASSOCIATIVE_ARRAY& a) {
  tparray::define_associative_array(a.array, a.entries);
}

void run(const Context&, const Tp_Action::ACTION_CLEAR_ARRAY& a) { tparray::clear_array(*a.array); }

void run(const Context& c, const Tp_Action::ACTION_BASH_FOR& a) {
  for (const std::string& path : tpbash_for::find_files("ACTION_BASH_FOR", a.search)) {
    tpbash_for::bind_variables(path);
    process_actions(c, a.body);
  }
}

// The folder is listed through the file-name layer (sorted by folded
// name); a folder that cannot be listed fails the action. The pattern
// folds case and need only match at the start of a name; an empty one
// takes every name but "." and "..".
void run(const Context&, const Tp_Action::GET_FILE_ARRAY& a) {
  const std::string directory = var::get_string(tppe::eval_pe_str(*a.directory));
  const std::vector<std::string> entries = platform::list_directory(directory);
  const std::string pattern = var::get_string(tppe::eval_pe_str(*a.pattern));
  const std::optional<regexp::Regexp> re =
      pattern.empty() ? std::nullopt : std::optional(regexp::compile(pattern, true));
  using Kind = platform::File_status::Kind;
  const Kind wanted = a.directories ? Kind::DIRECTORY : Kind::FILE;
  int i = 0;
  for (const std::string& entry : entries) {
    const bool matches = re ? regexp::match_at(*re, entry).has_value() : entry != "." && entry != "..";
    if (!matches) continue;
    std::string path = directory + "/" + entry;
    if (platform::stat(path).kind != wanted) continue;
    tparray::set_element(a.array, std::to_string(i++), std::move(path));
  }
}

void run(const Context& c, const Tp_Action::OUTER_PATCH& a) { patched_text(c, "INNER_PATCH", a.text, a.patches); }

void run(const Context& c, const Tp_Action::OUTER_PATCH_SAVE& a) {
  std::string text = var::get_string(patched_text(c, "INNER_PATCH_SAVE", a.text, a.patches));
  var::set_string(tppe::eval_pe_str(*a.variable), std::move(text));
}

}  // namespace kemlu::tpaction
