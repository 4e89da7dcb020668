// Golden-tree tests of the full script grammar: a table of snippets, each
// read from its start token both by a traced run of the engine (which
// records the productions it reduced) and by the file-kind entry as the
// parse driver runs it, and compared with its canonical dump.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/modder.h"
#include "base/parsing.h"
#include "support/test_support.h"
#include "tp/tlexer_glr.h"
#include "tp/tp_dump.h"
#include "tp/tp_grammar.h"
#include "base/util.h"

namespace kemlu::testing {

/// A snippet read from start (START_FROM_TP, _TPA or _TPP), the
/// production it must reduce and the dump of what it gives: the Tp_File,
/// or the action or patch list.
struct Tp_golden {
  int production;
  int start;
  const char* text;
  const char* tree;
};

/// One traced parse: the value and the productions reduced.
struct Tp_traced {
  Ref<Start> start;
  std::set<int> reduced;
};

inline Tp_traced parse_traced(int start, const std::string& text, const std::string& file = "golden.tp2") {
  using namespace tp_grammar;
  auto lexbuf = parsing::lex_init_from_string(file, text);
  struct Pop {
    ~Pop() { parsing::pop_context(); }
  } pop;
  tlexer::tLexer lexer;
  lexer.set_tok(start);
  lexer.set_lex(lexbuf);
  Tp_traced out;
  elkhound::user_actions traced = grammar().actions;
  traced.reductionAction = [&](int p, Value* args) {
    out.reduced.insert(p);
    return reduce(p, args);
  };
  auto parser = elkhound::makeGLR(grammar().tables, traced);
  Value result;
  if (!elkhound::glrParse(*parser, lexer, result)) parsing::parse_error("GLR parse error");
  out.start = result.as<Ref<Start>>();
  return out;
}

// Texts read through the full grammar's entries, as parse_file runs them.
inline Tp_Action_list read_tpa(const std::string& text, const std::string& file = "test.tpa") {
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TPA files", tp_grammar::tpa_file);
}
inline Tp_Patch_list read_tpp(const std::string& text, const std::string& file = "test.tpp") {
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TPP files", tp_grammar::tpp_file);
}
inline Ref<Tp_File> read_tp2(const std::string& text, const std::string& file = "test.tp2") {
  return parsing::parse_file(true, parse_source::text(file, text), "Parsing TP2 files", tp_grammar::tp_file);
}

/// The dump of what a parse gave, whatever its start.
inline std::string dump_start(const Ref<Start>& s) {
  if (auto f = s->get_if<Start::TP_FILE>()) return tp_dump::dump(*f->file);
  if (auto a = s->get_if<Start::TPA_FILE>()) return tp_dump::dump(a->actions);
  return tp_dump::dump(s->as<Start::TPP_FILE>().patches);
}

/// The dump of text read through the entry of its start.
inline std::string dump_entry(int start, const std::string& text) {
  if (start == tp_grammar::START_FROM_TP) return tp_dump::dump(*read_tp2(text));
  if (start == tp_grammar::START_FROM_TPA) return tp_dump::dump(read_tpa(text));
  return tp_dump::dump(read_tpp(text));
}

/// The diagnostics for mod authors off, as a run starts.
inline void modder_off() {
  util_state.modder_flag = false;
  modder::state.modder_table.clear();
}

/// Checks every row (tree, production reduced, nothing printed) and gives
/// the productions that have a passing row.
template <size_t N>
std::set<int> check_goldens(const Tp_golden (&rows)[N]) {
  std::set<int> reached;
  for (const Tp_golden& g : rows) {
    SCOPED_TRACE(g.text);
    Output_capture quiet;
    std::string traced, entry;
    std::set<int> reduced;
    // A MODDER row switches the diagnostics on, and with them the parse
    // driver's "parsed" line; each parse starts with them off.
    bool modder_row = false;
    try {
      modder_off();
      Tp_traced p = parse_traced(g.start, g.text);
      modder_row = util_state.modder_flag;
      modder_off();
      reduced = p.reduced;
      traced = dump_start(p.start);
      entry = dump_entry(g.start, g.text);
      modder_off();
    } catch (const std::exception& e) {
      modder_off();
      ADD_FAILURE() << exn_text(e) << "\n" << quiet.console();
      continue;
    }
    EXPECT_EQ(entry, g.tree);
    EXPECT_EQ(traced, entry);
    EXPECT_TRUE(reduced.count(g.production)) << "production " << g.production << " not reduced";
    if (!modder_row) {
      EXPECT_EQ(quiet.console(), "") << "no warnings expected";
    }
    if (entry == g.tree && reduced.count(g.production)) reached.insert(g.production);
  }
  return reached;
}

/// The failure that text read through the entry of start ends with, its
/// exn_text, and what was printed: for checking parse-time refusals.
struct Tp_refusal {
  std::string error;
  std::string console;
};
inline Tp_refusal refusal(int start, const std::string& text) {
  Output_capture out;
  try {
    dump_entry(start, text);
  } catch (const std::exception& e) {
    return {exn_text(e), out.console()};
  }
  return {"(no failure)", out.console()};
}

}  // namespace kemlu::testing
