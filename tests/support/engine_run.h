// Runs installation-script snippets through the real grammar and the
// engine, for the engine's case tables:
//
//   testing::Game_fixture f; ...; f.build();
//   testing::Game_in_use g(f);
//   testing::run_actions("OUTER_SET x = 3 PRINT ~%x%~");
//   std::string b = testing::run_patches("WRITE_BYTE 0 7", std::string(4, '\0'));
//
// Snippets are parsed as a TPA (actions) or TPP (patches) text with the
// two-grammar rule of the entry points, and run against the current game
// with no language chosen and an empty TP2 file. Failures pass to the
// caller, after the engine has printed what it prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/tpaction.h"
#include "tp/tp.h"

namespace kemlu::testing {

/// The actions of a TPA text; a parse failure passes on.
Tp_Action_list parse_actions(const std::string& text);
/// The patches of a TPP text; a parse failure passes on.
Tp_Patch_list parse_patches(const std::string& text);

/// A TP2 installation's frame for snippets: the language choice and the
/// TP2 file the actions see (both empty unless a test sets them).
struct Snippet_frame {
  std::optional<Tp_Lang> language;
  Tp_File tp_file;
  tpaction::Context context();
};

/// Parses text as actions and runs them in order against the current game.
void run_actions(const std::string& text, Snippet_frame& frame);
void run_actions(const std::string& text);

/// Parses text as patches and folds them over buffer (reported as file);
/// returns the result.
std::string run_patches(const std::string& text, std::string buffer, const std::string& file = "snippet");
/// As run_patches, folding over buffer itself: after a failure it holds
/// what the patches before the failing one (and the failing one, for
/// the kinds that write as they go) left.
void run_patches_in_place(const std::string& text, std::string& buffer, const std::string& file = "snippet");

/// What a run of a snippet gave, for case tables: the text of its failure
/// (exn_text; empty when it ended normally), what it wrote on the console
/// and into the debug log (a run with a debug log open, as installs have),
/// for patches the buffer as the fold left it, and whether the run itself
/// recorded a warning (the run's warning flag keeps what it had besides).
struct Run {
  std::string failure;
  std::string printed;
  std::string logged;
  std::string buffer;
  bool warned = false;
};
/// run_actions and run_patches, with the failure caught and the output
/// captured; a snippet that does not parse fails as it does there.
Run try_actions(const std::string& text);
Run try_patches(const std::string& text, std::string buffer, const std::string& file = "snippet");

/// The text of the script variable name ("%name%", an integer in
/// decimal), or nothing when it is unbound.
std::optional<std::string> bound_text(const std::string& name);

/// An array as its loops walk it: one "indices=text" per recorded key,
/// oldest first, the indices joined by blanks and the element variable's
/// text after them ("unbound" when it has none); empty when the array has
/// no record.
std::vector<std::string> array_walk(const std::string& array);

}  // namespace kemlu::testing
