#include "support/engine_run.h"

#include "game/load.h"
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

std::string run_patches(const std::string& text, std::string buffer, const std::string& file) {
  const Tp_Patch_list patches = parse_patches(text);
  Snippet_frame frame;
  tppatch::process_patches(tpaction::patch_context(frame.context(), file), buffer, patches);
  return buffer;
}

}  // namespace kemlu::testing
