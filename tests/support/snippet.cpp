// Script snippets read by the full grammar and run by the engine.
#include "support/snippet.h"

#include <algorithm>

#include "base/error.h"
#include "base/parsing.h"
#include "base/var.h"
#include "tp/tp_grammar.h"

namespace kemlu::testing {

// The text becomes the right side of one assignment: "1 + 2" is read as "OUTER_SET snippet = 1 +
// 2". Text that goes on into a second action is refused by the count.
Ref<Patch_Exp> parse_value(const std::string& text) {
  const Tp_Action_list actions = parsing::parse_file(
      true, parse_source::text("snippet.tpa", "OUTER_SET snippet = " + text + "\n"), "Parsing TPA files",
      tp_grammar::tpa_file);
  if (actions.size() != 1 || !actions[0]->is<Tp_Action::OUTER_SET>())
    throw Failure("not one value expression: " + text);
  return actions[0]->as<Tp_Action::OUTER_SET>().value;
}

// Parsing happens before the capture and outside the try block, so a snippet that does not parse
// throws to the caller instead of filling failure.
Outcome eval(const std::string& text, std::string_view buffer) {
  const Ref<Patch_Exp> e = parse_value(text);
  Outcome out;
  Output_capture capture(true);
  try {
    out.value = tppe::eval_pe(buffer, load::the_game(), *e);
  } catch (const std::exception& f) {
    out.failure = exn_text(f);
  }
  out.printed = capture.console();
  out.logged = capture.log();
  return out;
}

Snippet_game::Snippet_game(const std::function<void(Game_fixture&)>& add)
    : saved_settings_(settings), saved_dc_(dc::state), saved_tppe_(tppe::state) {
  settings = Installer_settings{};
  dc::state = dc::State{};
  tppe::state = tppe::State{};
  // Variables are not saved like the three states above: they are cleared here and again at the
  // end.
  var::reset();
  fixture_.fill_standard();
  if (add) add(fixture_);
  fixture_.build();
  in_use_ = std::make_unique<Game_in_use>(fixture_);
  here_ = std::make_unique<Current_dir>(fixture_.path());
  Output_capture quiet(true);
  for (const biff_entry& b : get().key.biffs) {
    std::string archive = b.name;  // as resource lookups name it
    // A KEY name such as "data\movies.bif" becomes "data/movies.bif".
    std::replace_if(archive.begin(), archive.end(), [](char c) { return c == '\\' || c == ':'; }, '/');
    try {
      load::load_bif_in_game(get(), archive);
    } catch (const Error&) {
      // An archive the test left out: its lookups fail as they would.
    }
  }
  // New strings are numbered from the end of the loaded table: with 7 entries the first gets 7.
  dc::state.next_new_string_index = static_cast<int>(get().dialog.size());
}

Snippet_game::~Snippet_game() {
  // The current folder and the game are released in reverse order of their creation, while
  // fixture_ still exists.
  here_.reset();
  in_use_.reset();
  var::reset();
  tppe::state = std::move(saved_tppe_);
  dc::state = std::move(saved_dc_);
  settings = std::move(saved_settings_);
}

}  // namespace kemlu::testing
