// The small actions of the interpreter.
//
// | kind | written | effect |
// |---|---|---|
// | CLEAR_MEMORY | CLEAR_MEMORY | forget every script variable, keep a few installation variables |
// | CLEAR_IDS_MAP | CLEAR_IDS_MAP | forget the game's cached IDS tables |
// | SILENT | SILENT | stop console output of progress messages |
// | VERBOSE | VERBOSE | resume console output |
// | ACTION_READLN | ACTION_READLN variable | read a console line into a variable, or replay a recorded answer |
// | RANDOM_SEED | RANDOM_SEED expression | seed the pseudo-random generator |
// | INLINED_FILE | <<<<<<<< name text >>>>>>>> | define an in-memory file |
// | REQUIRE_FILE | REQUIRE_FILE file message | fail unless the file exists |
// | FORBID_FILE | FORBID_FILE file message | fail if the file exists |
// | FAIL | FAIL message | fail with a message |
// | PRINT | PRINT message | print a message |
#include <array>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "compile/ids.h"
#include "install/tpaction_kinds.h"
#include "install/tppe.h"
#include "install/tpstate.h"

namespace kemlu::tpaction {

namespace {

// The variables that name the installation being run: CLEAR_MEMORY keeps
// them, in this order.
constexpr std::array<std::string_view, 3> installation_variables = {"TP2_AUTHOR", "LANGUAGE", "TP2_FILE_NAME"};

// A message's display text with its %variables% substituted.
std::string message_text(const Context& c, const tlk_string& message) {
  return var::get_string(dc::single_string_of_tlk_string(c.g, message));
}

}  // namespace

void run(const Context&, const Tp_Action::CLEAR_MEMORY&) {
  log_and_print("Clearing the memory.\n");
  std::array<std::string, installation_variables.size()> kept;
  for (size_t i = 0; i < kept.size(); ++i) kept[i] = var::get_string(var::key_of(installation_variables[i]));
  var::clear_var();
  var::all_the_assoc();
  for (size_t i = 0; i < kept.size(); ++i) var::set_string(installation_variables[i], std::move(kept[i]));
  var::associate_these();
}

void run(const Context& c, const Tp_Action::CLEAR_IDS_MAP&) {
  log_and_print("Clearing the IDS map.\n");
  ids_tables::clear_ids_map(c.g);
}

void run(const Context&, const Tp_Action::SILENT&) { util_state.silent_flag = true; }
void run(const Context&, const Tp_Action::VERBOSE&) { util_state.silent_flag = false; }

// While interactive, the answer is read and recorded; once not, the
// answers recorded for the component are replayed.
void run(const Context&, const Tp_Action::ACTION_READLN& a) {
  std::string answer = tpstate::readln_answer(a.variable);
  var::set_string(tppe::eval_pe_str(*a.variable), std::move(answer));
}

// A seed that is no number (or fails in any other way) seeds from the
// system, without the conversion error.
void run(const Context& c, const Tp_Action::RANDOM_SEED& a) {
  tppe::state.report_int_conversion = false;
  try {
    tppe::random_seed(tppe::eval_pe("", c.g, *a.seed));
  } catch (...) {
    tppe::random_seed_from_system();
  }
  tppe::state.report_int_conversion = true;
}

void run(const Context&, const Tp_Action::INLINED_FILE& a) {
  std::string name = var::get_string(a.file);
  log_only_modder("Defined Inlined File [%s] (length %d)\n", name, a.contents.size());
  inlined_files.add(std::move(name), a.contents);
}

// The file is named as written; data/25*.bif archives are looked for in
// the KEY, everything else on the disk.
void run(const Context& c, const Tp_Action::REQUIRE_FILE& a) {
  log_and_print("Checking for required files ...\n");
  const long long size = file_size(a.file);
  if (tppe::zarb_file_exists(a.file, c.g.key)) {
    log_or_print("[%s] found: %d bytes\n", a.file, size);
    return;
  }
  log_and_print("[%s] not found\n", a.file);
  log_and_print("\n%s\n", dc::single_string_of_tlk_string(c.g, a.message));
  throw Failure(a.file);
}

void run(const Context& c, const Tp_Action::FORBID_FILE& a) {
  log_and_print("Checking for forbidden files ...\n");
  const long long size = file_size(a.file);
  if (!tppe::zarb_file_exists(a.file, c.g.key)) {
    log_or_print("[%s] not found (as desired)\n", a.file);
    return;
  }
  log_and_print("[%s] found: %d bytes\n", a.file, size);
  log_and_print("\n%s\n", dc::single_string_of_tlk_string(c.g, a.message));
  throw Failure(a.file);
}

void run(const Context& c, const Tp_Action::FAIL& a) {
  const std::string text = message_text(c, a.message);
  log_and_print("FAILURE:\n%s\n", text);
  throw Failure(text);
}

// PRINT always reaches the console, and ends a SILENT stretch.
void run(const Context& c, const Tp_Action::PRINT& a) {
  const std::string text = dc::single_string_of_tlk_string(c.g, a.message);
  util_state.silent_flag = false;
  log_and_print("\n%s\n", var::get_string(text));
}

}  // namespace kemlu::tpaction
