// Patch variables, texts and messages: the patches that bind variables,
// build texts, print, read console answers and switch the console and the
// pseudo-random generator. None of them changes the buffer; it matters
// only to the value expressions they evaluate.
//
// | kind | written | effect |
// |---|---|---|
// | SET | SET variable = value, variable = value, the compound forms (+= ... BXOR=), ++ and -- | integer variable |
// | SPRINT | SPRINT variable text | text variable: the substituted text |
// | SPRINTF | SPRINTF variable format (values) | text variable: the format with its %d, %s and %x filled |
// | SNPRINT | SNPRINT length variable text | text variable: the substituted text cut to the length |
// | TEXT_SPRINT | TEXT_SPRINT variable text | shadowing text variable: the substituted text |
// | SPACES | SPACES variable text | shadowing text variable: as many blanks as the text has characters |
// | QUOTE | QUOTE variable text | shadowing text variable: the text with regular-expression characters quoted |
// | TO_LOWER | TO_LOWER variable | the variable's text lower-cased |
// | TO_UPPER | TO_UPPER variable | the variable's text upper-cased |
// | SET_IDS_SYMBOL_OF_INT | SET_IDS_SYMBOL_OF_INT (LOOKUP_IDS_SYMBOL_OF_INT) variable file value | variable := the symbol of the number |
// | PATCH_READLN | PATCH_READLN variable | variable := a console line, or the next recorded answer when not interactive |
// | PATCH_PRINT | PATCH_PRINT string | prints the substituted text (console silence ends) |
// | PATCH_RANDOM_SEED | PATCH_RANDOM_SEED value | seeds the pseudo-random generator (from the system when the value fails) |
// | PATCH_SILENT | PATCH_SILENT | console output off |
// | PATCH_VERBOSE | PATCH_VERBOSE | console output on |
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/latin1.h"
#include "base/regexp.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "compile/ids.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"
#include "install/tpstate.h"

namespace kemlu::tppatch {

namespace {

using P = Tp_Patch;

// The text of a SPRINT-like operand: a string reference as its display
// text, a string expression evaluated; then %NAME%-substituted.
std::string substituted(game& g, const pe_tlk_str& t) { return var::get_string(tppe::eval_pe_tlk_str(g, t)); }
std::string substituted(const pe_str& s) { return var::get_string(tppe::eval_pe_str(s)); }

// SPRINTF's %s: the value as an integer when it is one (no conversion
// error printed); else a bare word as its substituted text; else the
// value once more with conversion errors reported, whose failure passes.
std::string s_conversion(const std::string& buffer, game& g, const Patch_Exp& e) {
  bool& report = tppe::state.report_int_conversion;
  report = false;
  try {
    return std::to_string(tppe::eval_pe(buffer, g, e));
  } catch (...) {
  }
  if (const auto* word = e.get_if<Patch_Exp::VALUE>()) return substituted(*word->s);
  report = true;
  return std::to_string(tppe::eval_pe(buffer, g, e));
}

std::string hex_conversion(std::int32_t v) { return sprintf("0x%x", static_cast<std::uint32_t>(v)); }

}  // namespace

void patch(const Context& c, std::string& buffer, const P::SET& p) {
  const std::int32_t v = tppe::eval_pe(buffer, c.g, *p.value);
  var::set_int32(tppe::eval_pe_str(*p.variable), v);
}

void patch(const Context& c, std::string&, const P::SPRINT& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::set_string(name, substituted(c.g, *p.value));
}

void patch(const Context& c, std::string& buffer, const P::SPRINTF& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  const std::string format = tppe::eval_pe_tlk_str(c.g, *p.format);
  if (util_state.debug_internal_flag) {
    log_and_print("SPRINTF %s ~%s~ ", name, format);
    for (const Ref<Patch_Exp>& v : p.values) log_and_print("%s ", s_conversion(buffer, c.g, *v));
    log_and_print("\n");
  }
  std::string out;
  size_t next = 0;  // the next value to use
  size_t from = 0;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%') continue;
    const char conv = format[i + 1];
    if (conv != 'd' && conv != 's' && conv != 'x') continue;
    out.append(format, from, i - from);
    if (next == p.values.size()) throw Failure("hd");
    const Patch_Exp& e = *p.values[next++];
    if (conv == 's') out += s_conversion(buffer, c.g, e);
    else if (conv == 'd') out += std::to_string(tppe::eval_pe(buffer, c.g, e));
    else out += hex_conversion(tppe::eval_pe(buffer, c.g, e));
    from = i + 2;
    ++i;
  }
  out.append(format, from, std::string::npos);
  var::set_string(name, std::move(out));
  if (next < p.values.size()) throw Failure("SPRINTF: too many arguments");
}

void patch(const Context& c, std::string& buffer, const P::SNPRINT& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  std::string text = substituted(c.g, *p.value);
  const std::int32_t n = tppe::eval_pe(buffer, c.g, *p.length);
  if (n < 0) throw Invalid_argument("String.sub");
  if (text.size() > static_cast<size_t>(n)) text.resize(static_cast<size_t>(n));
  var::set_string(name, std::move(text));
}

void patch(const Context&, std::string&, const P::TEXT_SPRINT& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::add_local_string(name, substituted(*p.value));
}

void patch(const Context&, std::string&, const P::SPACES& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::add_local_string(name, std::string(substituted(*p.value).size(), ' '));
}

void patch(const Context&, std::string&, const P::QUOTE& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::add_local_string(name, regexp::quote(substituted(*p.value)));
}

void patch(const Context&, std::string&, const P::TO_LOWER& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::set_string(name, lowercase(var::get_string_exact(var::key_of(name))));
}

void patch(const Context&, std::string&, const P::TO_UPPER& p) {
  const std::string name = tppe::eval_pe_str(*p.variable);
  var::set_string(name, uppercase(var::get_string_exact(var::key_of(name))));
}

void patch(const Context& c, std::string& buffer, const P::SET_IDS_SYMBOL_OF_INT& p) {
  const std::int32_t v = tppe::eval_pe(buffer, c.g, *p.value);
  const std::string file = var::get_string(p.ids_file);
  var::set_string(p.variable, ids_tables::sym_of_int(c.g, file, v));
}

void patch(const Context&, std::string&, const P::PATCH_READLN& p) {
  std::string answer = tpstate::readln_answer(p.variable);
  var::set_string(tppe::eval_pe_str(*p.variable), std::move(answer));
}

void patch(const Context& c, std::string&, const P::PATCH_PRINT& p) {
  const std::string text = dc::single_string_of_tlk_string(c.g, p.message);
  util_state.silent_flag = false;
  log_and_print("\n%s\n", var::get_string(text));
}

void patch(const Context& c, std::string& buffer, const P::PATCH_RANDOM_SEED& p) {
  tppe::state.report_int_conversion = false;
  std::optional<std::int32_t> seed;
  try {
    seed = tppe::eval_pe(buffer, c.g, *p.seed);
  } catch (...) {
  }
  if (seed) tppe::random_seed(*seed);
  else tppe::random_seed_from_system();
  tppe::state.report_int_conversion = true;
}

void patch(const Context&, std::string&, const P::PATCH_SILENT&) { util_state.silent_flag = true; }
void patch(const Context&, std::string&, const P::PATCH_VERBOSE&) { util_state.silent_flag = false; }

}  // namespace kemlu::tppatch
