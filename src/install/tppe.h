// The value-expression evaluator of the installation engine: every number
// and test of the script language (Patch_Exp, 48 kinds) and every name or
// text inside one (pe_str), evaluated against a byte buffer (the file a
// patch works on; empty in actions), the variable store and the loaded
// game. Also here: the conversion of a text to a number, the script
// language's seedable pseudo-random generator, and the FILE_EXISTS rule
// that the installer and the action interpreter use directly.
//
// The kinds are split by family: arithmetic, comparisons, reads, texts
// and RANDOM in tppe.cpp; the questions about files, the game, dialogues,
// IDS tables and the installed-mods log in tppe_queries.cpp.
//
// Owns: report_int_conversion and the generator (tppe::state). Does not:
// parse expressions (the script grammars do), print them (tp_print.h) or
// keep the variables (var.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/load.h"
#include "tp/tp.h"

namespace kemlu::tppe {

/// The pseudo-random generator that RANDOM, COPY_RANDOM, RANDOM_SEED and
/// PATCH_RANDOM_SEED share: a table of 55 values below 2^30 and an index
/// into it. Every run starts from the same fixed table, so a script that
/// never seeds it draws the same numbers every time.
struct Random_state {
  std::array<std::int32_t, 55> st{};
  int idx = 0;
  bool operator==(const Random_state&) const = default;
};

/// The generator's state at start-up.
Random_state initial_random_state();

/// Run-wide state of the evaluator.
struct State {
  /// While set, a text that converts to no number is reported ("ERROR:
  /// cannot convert ...") before the conversion fails. IS_AN_INT clears
  /// it for good; actions and patches that handle such failures
  /// themselves clear and set it around their evaluations.
  bool report_int_conversion = true;
  Random_state random = initial_random_state();
  /// eval_pe calls running; only the outermost is a timed section.
  int depth = 0;
};
extern State state;

/// The value of e, against buffer (actions pass an empty one) and the
/// game. Timed as "eval_pe" (calls nested in an evaluation are not timed
/// again); with settings.debug_value every value computed is printed as
/// "Value [%s] = %ld\n". Failures pass to the caller.
std::int32_t eval_pe(std::string_view buffer, game& g, const Patch_Exp& e);
/// The text of a string expression: a literal as written, EVALUATE_BUFFER
/// with its %NAME% references substituted, a case change, or an array
/// element's name (or value, where the element is dereferenced).
std::string eval_pe_str(const pe_str& s);
/// A string reference's display text (failing when an @n has no
/// translation), or eval_pe_str of a string expression.
std::string eval_pe_tlk_str(game& g, const pe_tlk_str& t);

inline bool is_true(std::int32_t v) { return v != 0; }
inline std::int32_t if_true(bool b) { return b ? 1 : 0; }

/// The FILE_EXISTS rule on a name (already substituted): a name that
/// matches "data.25.*\.bif" (case-insensitive, from its start) is an
/// archive the KEY must list; any other name must exist on disk, through
/// the file-name layer.
bool zarb_file_exists(const std::string& name, const key_index& key);

/// A text as a number, as a bare word or %NAME% in an expression reads:
/// the text as an integer literal, else the integer value of the variable
/// %text%, else of the variable text. When all three fail the failure of
/// the last passes on (Not_found when it is unbound), after "ERROR: cannot
/// convert %s or %%%s%% to an integer\n" while report_int_conversion is
/// set.
std::int32_t int_of_text(std::string_view text);

// The generator.

/// Seeds it from n: the table becomes 0 to 54, then 110 rounds of MD5 over
/// "x" and the decimal text of n mix into it; the index starts at 0.
void random_seed(std::int32_t n);
/// Seeds it from a number the system gives, different on every run.
void random_seed_from_system();
/// 30 random bits (0 to 2^30 - 1): one step of the generator.
std::int32_t random_bits();
/// RANDOM ( low high ): low > high gives 0 and low = high gives low, both
/// without drawing; otherwise a value from low to high, every one equally
/// likely. A span high - low + 1 that is not positive in 32 bits fails
/// with Invalid_argument.
std::int32_t random_range(std::int32_t low, std::int32_t high);

}  // namespace kemlu::tppe
