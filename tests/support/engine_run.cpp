/*
 * Runs snippets of installer code for tests: the text is parsed into a list of actions or patches,
 * which is then processed in the context of a Snippet_frame. The run_ functions let exceptions
 * reach the caller, while the try_ functions collect failure, warning flag and output in a Run.
 * Variables live in program-wide state, so bound_text and array_walk can look at them after a run.
 */
#include "support/engine_run.h"

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "game/load.h"
#include "support/test_support.h"
#include "tp/tp_entry.h"

namespace kemlu::testing {

Tp_Action_list parse_actions(const std::string& text) {
  return tp_entry::parse_tpa_file(parse_source::text("snippet.tpa", text));
}

Tp_Patch_list parse_patches(const std::string& text) {
  return tp_entry::parse_tpp_file(parse_source::text("snippet.tpp", text));
}

tpaction::Context Snippet_frame::context() { return tpaction::Context{language, load::the_game(), tp_file}; }

void run_actions(const std::string& text, Snippet_frame& frame) {
  const Tp_Action_list actions = parse_actions(text);
  tpaction::process_actions(frame.context(), actions);
}

void run_actions(const std::string& text) {
  Snippet_frame frame;
  run_actions(text, frame);
}

void run_patches_in_place(const std::string& text, std::string& buffer, const std::string& file) {
  const Tp_Patch_list patches = parse_patches(text);
  Snippet_frame frame;
  tppatch::process_patches(tpaction::patch_context(frame.context(), file), buffer, patches);
}

std::string run_patches(const std::string& text, std::string buffer, const std::string& file) {
  run_patches_in_place(text, buffer, file);
  return buffer;
}

namespace {

template <class F>
Run captured(F&& f) {
  Run out;
  Output_capture capture(true);
  // The flag is cleared so that out.warned speaks of this run alone, and afterwards combined with
  // the earlier value so that a previous warning is not lost.
  const bool warned_before = util_state.errors_flag;
  util_state.errors_flag = false;
  try {
    f(out);
  } catch (const std::exception& e) {
    out.failure = exn_text(e);
  }
  out.warned = util_state.errors_flag;
  util_state.errors_flag = warned_before || out.warned;
  out.printed = capture.console();
  out.logged = capture.log();
  return out;
}

}  // namespace

Run try_actions(const std::string& text) {
  // Parsed outside captured, so a syntax error in the snippet is thrown to the test and does not
  // appear as the run's failure.
  const Tp_Action_list actions = parse_actions(text);
  return captured([&](Run&) {
    Snippet_frame frame;
    tpaction::process_actions(frame.context(), actions);
  });
}

Run try_patches(const std::string& text, std::string buffer, const std::string& file) {
  const Tp_Patch_list patches = parse_patches(text);
  return captured([&](Run& out) {
    Snippet_frame frame;
    // The buffer is patched inside the result, so whatever was changed before a failure can still
    // be inspected.
    out.buffer = std::move(buffer);
    tppatch::process_patches(tpaction::patch_context(frame.context(), file), out.buffer, patches);
  });
}

std::optional<std::string> bound_text(const std::string& name) {
  try {
    return var::get_string_exact(var::key_of(name));
  } catch (const Not_found&) {
    return std::nullopt;
  }
}

std::vector<std::string> array_walk(const std::string& array) {
  std::vector<std::string> out;
  const var::Array_keys* keys = var::state.array_key_table.find(array);
  if (!keys) return out;
  for (const var::array_key& key : keys->oldest_first()) {
    // An element's variable name is the array name and its indices joined by "_". For array x and
    // key (a, b) that is "x_a_b", and the entry reads "a b=value".
    std::string name = array, indices;
    for (const std::string& index : key) {
      name += "_" + index;
      indices += (indices.empty() ? "" : " ") + index;
    }
    out.push_back(indices + "=" + bound_text(name).value_or("unbound"));
  }
  return out;
}

}  // namespace kemlu::testing
