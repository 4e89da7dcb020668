// The value expressions that ask about the world outside the expression:
// files on disk, game resources and archives, the kind of game installed,
// which state of a dialogue says a string, IDS symbols and the
// installed-mods log. The dispatch of tppe.cpp calls them; each takes its
// kind's operands as the syntax tree holds them and substitutes %NAME%
// references where its kind does.
//
// Owns: nothing; every answer is computed afresh (GAME_IS tests its area
// files on every evaluation). Does not: evaluate operators (tppe.cpp).
#pragma once

#include <cstdint>
#include <functional>

#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tppe {

/// Evaluates a nested value expression in the caller's evaluation.
using Evaluate = std::function<std::int32_t(const Patch_Exp&)>;

std::int32_t file_contains_evaluated(game& g, const Patch_Exp::FILE_CONTAINS_EVALUATED& k);
std::int32_t mod_is_installed(const Patch_Exp::MOD_IS_INSTALLED& k, const Evaluate& eval);
std::int32_t game_is(game& g, const Patch_Exp::GAME_IS& k);
std::int32_t ids_of_symbol(game& g, const Patch_Exp::IDS_OF_SYMBOL& k);
std::int32_t state_which_says(game& g, const Patch_Exp::STATE_WHICH_SAYS& k, const Evaluate& eval);
std::int32_t file_md5(const Patch_Exp::FILE_MD5& k);
std::int32_t file_exists_test(game& g, const Patch_Exp::FILE_EXISTS& k);
std::int32_t file_is_in_compressed_bif(game& g, const Patch_Exp::FILE_IS_IN_COMPRESSED_BIF& k);
std::int32_t file_exists_in_game(game& g, const Patch_Exp::FILE_EXISTS_IN_GAME& k);
std::int32_t file_size_test(const Patch_Exp::FILE_SIZE& k);
std::int32_t file_contains(const Patch_Exp::FILE_CONTAINS& k);

/// Whether "data.25.*\.bif" (case-insensitive) matches name from its
/// first character: the archives of the expansion, which the KEY answers
/// for.
bool names_expansion_archive(std::string_view name);

/// The MD5 digest of a file's bytes as 32 lower-case hexadecimal digits
/// (read in pieces, so any size will do). Fails with Sys_error when it
/// cannot be read.
std::string md5_of_file(const std::string& path);

}  // namespace kemlu::tppe
