// The full installation-script grammar's side of the GLR engine (see
// tp_grammar.h): the start-up record with its checks, the dispatch, the
// merge warnings and one run of the engine.
#include "tp/tp_grammar.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/error.h"
#include "tp/tlexer_glr.h"
#include "tp/tp_grammar_tables.h"
#include "tp/tp_print.h"
#include "base/util.h"

namespace kemlu::tp_grammar {

// ---------------------------------------------------------------------------
// Arguments.

const Value& Args::value(int i) const {
  // Arguments count from 0 at the leftmost right-hand-side symbol. reduce passes the length from
  // the tables as the count, so a production with two symbols accepts 0 and 1.
  if (i < 0 || i >= count_)
    elkhound::internal_failure("production " + std::to_string(production_) + " has no argument " +
                               std::to_string(i));
  return values_[i];
}

void Args::wrong_type(int i) const {
  elkhound::internal_failure("argument " + std::to_string(i) + " of production " + std::to_string(production_) +
                             " has an unexpected type");
}

namespace {

// ---------------------------------------------------------------------------
// The start productions and the guard entry.

const Production start_productions[] = {
    {0, "__EarlyStartSymbol -> Start EOF", [](const Args& a) { return a.value(0); }},
    {1, "Start -> START_FROM_TP Tp_File",
     [](const Args& a) { return node<Start>(Start::TP_FILE{a.get<Ref<Tp_File>>(1)}); }},
    {2, "Start -> START_FROM_TPP Tpp_File",
     [](const Args& a) { return node<Start>(Start::TPP_FILE{a.list<Ref<Tp_Patch>>(1)}); }},
    {3, "Start -> START_FROM_TPA Tpa_File",
     [](const Args& a) { return node<Start>(Start::TPA_FILE{a.list<Ref<Tp_Action>>(1)}); }},
};

// Action of the extra slot that build adds after the last real production; reduce lets that one
// number through, so it ends in this Failure.
Value bad_production(const Args&) { throw Failure("bad production index"); }

// ---------------------------------------------------------------------------
// Start-up checks: each entry's text must agree with the tables.

std::vector<std::string_view> words(std::string_view text) {
  // The views point into text, which must outlive them. "Start -> START_FROM_TP Tp_File" gives
  // four words.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    // After trailing spaces j equals i, and the test keeps an empty word out of the result.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

[[noreturn]] void bad_entry(const Production& p, const std::string& why) {
  elkhound::internal_failure("grammar entry " + std::to_string(p.number) + " (" + p.text + "): " + why);
}

void check_entry(const Grammar& g, const std::unordered_set<std::string_view>& symbols, const Production& p) {
  // This must come first, since the lookups below index the tables by p.number.
  if (p.number < 0 || p.number >= production_count) bad_entry(p, "no such production");
  std::vector<std::string_view> w = words(p.text);
  if (w.size() < 2 || w[1] != "->") bad_entry(p, "not of the form LHS -> RHS");
  int lhs = elkhound::getProdInfo_lhsIndex(g.tables, p.number);
  if (w[0] != g.nonterminal_names[lhs]) bad_entry(p, "its left-hand side is " + g.nonterminal_names[lhs]);
  int len = elkhound::getProdInfo_rhsLen(g.tables, p.number);
  // The left-hand side and the arrow are not counted: four words mean two right-hand-side symbols.
  if (static_cast<int>(w.size()) - 2 != len) bad_entry(p, "it has " + std::to_string(len) + " right-hand-side symbols");
  for (size_t i = 2; i < w.size(); ++i)
    if (!symbols.count(w[i])) bad_entry(p, "unknown symbol " + std::string(w[i]));
}

void enter(Grammar& g, const std::unordered_set<std::string_view>& symbols, std::span<const Production> list,
           std::vector<bool>& seen) {
  // check_entry runs before seen is touched, so the index is known to be in range. A second entry
  // for one number is refused because it would silently replace the first action.
  for (const Production& p : list) {
    check_entry(g, symbols, p);
    if (seen[p.number]) bad_entry(p, "listed twice");
    seen[p.number] = true;
    g.productions[p.number] = p;
  }
}

std::unordered_set<std::string_view> symbol_set(const Grammar& g) {
  // The set holds views into the names stored in g, so the name lists must be complete before this
  // is called and stay unchanged while the set is in use. The loops stop at the table counts,
  // which leaves out the empty name build adds at the end of each list.
  std::unordered_set<std::string_view> s;
  for (int t = 0; t < g.tables.numTerms; ++t) s.insert(g.terminal_names[t]);
  for (int n = 0; n < g.tables.numNonterms; ++n) s.insert(g.nonterminal_names[n]);
  return s;
}

// The order matters: tables and names are filled first, because the symbol set and the entry
// checks read them, and the production slots must exist before enter writes to them.
Grammar build() {
  Grammar g;
  g.tables = elkhound::unpack_tables(tables);
  for (int t = 0; t < tables.numTerms; ++t) g.terminal_names.emplace_back(tables.termNames[t]);
  // The extra empty name makes the index one past the last terminal valid for at(); the
  // nonterminals get the same below.
  g.terminal_names.emplace_back();
  for (int n = 0; n < tables.numNonterms; ++n) g.nonterminal_names.emplace_back(tables.nontermNames[n]);
  g.nonterminal_names.emplace_back();
  // Checked before any entry, because the slots are sized by production_count while the checks
  // read the unpacked tables.
  if (g.tables.numProds != production_count) elkhound::internal_failure("the tables do not fit the grammar");

  // One slot more than there are productions; the last is given bad_production.
  g.productions.assign(production_count + 1, Production{-1, "", nullptr});
  g.productions[production_count] = Production{production_count, "", bad_production};
  const auto symbols = symbol_set(g);
  std::vector<bool> seen(production_count, false);
  for (auto list : {std::span<const Production>(start_productions), common_productions(), frame_productions(),
                    action_productions(), patch_productions(), patch_control_productions()})
    enter(g, symbols, list, seen);
  // With the duplicate check in enter, this ensures exactly one entry per production. An entry may
  // still carry a null action, which passes here and fails only when reduce needs it.
  for (int p = 0; p < production_count; ++p)
    if (!seen[p]) elkhound::internal_failure("grammar entry " + std::to_string(p) + " is missing");

  // The callbacks fetch the grammar through grammar() when they run instead of capturing g, which
  // is a local here. None of them may run during build: entering the_grammar again while its
  // static is being initialised is undefined behaviour.
  auto& u = g.actions;
  u.reductionAction = [](int p, elkhound::SemanticValue* args) { return reduce(p, args); };
  // A value needed by several parses is handed on as it is, and the deallocation hooks do nothing,
  // so no release step may be expected from them.
  u.duplicateTerminalValue = [](int, const Value& v) { return v; };
  u.duplicateNontermValue = [](int, const Value& v) { return v; };
  u.deallocateTerminalValue = [](int, const Value&) {};
  u.deallocateNontermValue = [](int, const Value&) {};
  u.mergeAlternativeParses = [](int n, const Value& a, const Value& b) { return merge(n, a, b); };
  u.keepNontermValue = [](int, const Value&) { return true; };
  u.terminalDescription = [](int t, const Value&) { return grammar().terminal_names.at(t); };
  u.nonterminalDescription = [](int n, const Value&) { return grammar().nonterminal_names.at(n); };
  u.terminalName = [](int t) { return grammar().terminal_names.at(t); };
  u.nonterminalName = [](int n) { return grammar().nonterminal_names.at(n); };
  return g;
}

Grammar& the_grammar() {
  // Built on the first call and shared from then on. If build throws, the static stays
  // uninitialised and the next call tries again.
  static Grammar g = build();
  return g;
}

}  // namespace

const Grammar& grammar() { return the_grammar(); }

// ---------------------------------------------------------------------------
// Dispatch.

Value reduce(int production, const Value* args) {
  const Grammar& g = grammar();
  // The test is > and not >=, since the number production_count stands for the extra slot. The
  // tables have no length for that slot, so its argument count is 0.
  if (production < 0 || production > production_count) out_of_bounds();
  const Production& p = g.productions[production];
  int len = production < production_count ? g.tables.prodInfo_rhsLen[production] : 0;
  // A null action is reported only when an input reduces by that production; scripts that do not
  // use it still parse.
  if (!p.action)
    throw Failure("production " + std::to_string(production) + " (" + p.text + ") is not built");
  return p.action(Args(production, len, args));
}

bool is_built(int production) {
  // Stricter than reduce: the extra slot does not count as a production here.
  if (production < 0 || production >= production_count) out_of_bounds();
  return grammar().productions[production].action != nullptr;
}

void provide_unbuilt_for_tests(std::span<const Production> stand_ins) {
  Grammar& g = the_grammar();
  const auto symbols = symbol_set(g);
  for (const Production& p : stand_ins) {
    check_entry(g, symbols, p);
    // The text must match character for character, spacing included, whereas check_entry compares
    // words only.
    if (std::string_view(g.productions[p.number].text) != p.text) bad_entry(p, "not the grammar's production");
    // An action already present wins; only empty slots are filled. The change is made to the
    // shared grammar, so it lasts for the rest of the process.
    if (!g.productions[p.number].action) g.productions[p.number].action = p.action;
  }
}

// ---------------------------------------------------------------------------
// Merges.

Value merge(int nonterminal, const Value& first, const Value& second) {
  // Whatever the case, the first reading is kept and the second dropped; the cases differ only in
  // what they report.
  switch (nonterminal) {
    case TP_ACTION_LIST_REV:
    case STRING_LSE_LIST_REV: {
      const parse_position& at = parsing::the_context();
      log_and_print(nonterminal == TP_ACTION_LIST_REV
                        ? "WARNING: possible ambiguity (merge Tp_Action_List) at %s.%d.%d:\n"
                        : "WARNING: possible ambiguity (merge String_Lse_List_Rev) at %s.%d.%d:\n",
                    at.file, at.line, at.col);
      break;
    }
    case PATCH_EXP: {
      const parse_position& at = parsing::the_context();
      // Without a lexer buffer the nearby text is left empty.
      std::string_view near = at.lexer_buffer ? at.lexer_buffer->lexeme() : std::string_view();
      // The span covers delta columns ending just before the current one: col 12 with delta 5
      // prints 7-11.
      log_and_print("\n[%s] Patch_Exp ambiguity at line %d column %d-%d\nNear Text: %s\n", at.file, at.line,
                    at.col - at.delta, at.col - 1, near);
      // Both values must hold a Ref<Patch_Exp>. They are printed back as script text so that the
      // user can compare the readings.
      log_and_print(
          "I can't decide which interpretation is correct:\n\"%s\"\nor\n\"%s\"\nPlease add parenthesis to your "
          "code to ensure correct interpretation.\n\n",
          tp_print::pe_to_str(*first.as<Ref<Patch_Exp>>()), tp_print::pe_to_str(*second.as<Ref<Patch_Exp>>()));
      break;
    }
    default:
      // A nonterminal without a case of its own is only named on the console, and the parse goes
      // on.
      write_console(sprintf("WARNING: no action to merge nonterm %s\n", grammar().nonterminal_names.at(nonterminal)));
  }
  return first;
}

// ---------------------------------------------------------------------------
// One run of the engine.

Ref<Start> parse_tokens(int start, elkhound::LexerInterface& lexer) {
  const Grammar& g = grammar();
  // The start token is planted as the lexer's current token before the engine runs. It selects one
  // of the three Start productions, so one grammar serves all file kinds; it carries no value,
  // hence the reset.
  lexer.tokType = start;
  lexer.sval.reset();
  auto parser = elkhound::makeGLR(g.tables, g.actions);
  Value result;
  if (!elkhound::glrParse(*parser, lexer, result)) parsing::parse_error("GLR parse error");
  // Production 0 passes on the value of Start and drops EOF, so a successful parse must end with a
  // Ref<Start>.
  if (!result.holds<Ref<Start>>()) throw Failure("Elkhound internal");
  return result.as<Ref<Start>>();
}

Ref<Start> parse(int start, Lexbuf& lexbuf) {
  tlexer::tLexer lexer;
  // shared_from_this requires that a shared_ptr already owns lexbuf; otherwise it throws
  // std::bad_weak_ptr.
  lexer.set_lex(lexbuf.shared_from_this());
  return parse_tokens(start, lexer);
}

// Each entry pairs a start token with the unwrapping function for the Start kind that token leads
// to; the two must be changed together.
Ref<Tp_File> tp_file(Lexbuf& lexbuf) { return tp_file_of(parse(START_FROM_TP, lexbuf)); }
Tp_Action_list tpa_file(Lexbuf& lexbuf) { return tpa_file_of(parse(START_FROM_TPA, lexbuf)); }
Tp_Patch_list tpp_file(Lexbuf& lexbuf) { return tpp_file_of(parse(START_FROM_TPP, lexbuf)); }

Ref<Tp_File> tp_file_of(const Ref<Start>& s) {
  // A Start of another kind means the start token and the unwrapping function do not match, which
  // is an internal error and not a fault in the script.
  if (auto f = s->get_if<Start::TP_FILE>()) return f->file;
  throw Failure("Elkhound internal");
}

Tp_Action_list tpa_file_of(const Ref<Start>& s) {
  if (auto f = s->get_if<Start::TPA_FILE>()) return f->actions;
  throw Failure("Elkhound internal");
}

Tp_Patch_list tpp_file_of(const Ref<Start>& s) {
  if (auto f = s->get_if<Start::TPP_FILE>()) return f->patches;
  throw Failure("Elkhound internal");
}

}  // namespace kemlu::tp_grammar
