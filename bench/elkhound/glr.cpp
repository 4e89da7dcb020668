// Throughput of the GLR engine on the installation-script grammar: parses
// generated TPA texts of 1, 4 and 16 MB. Tokens come from the stand-in
// token source of the tests (the real lexer is another unit's), and the
// semantic actions only pass a value on, so the figures are the engine's
// own cost plus that of a light token source.
//
// Usage: bench_glr [MB ...]   (default: 1 4 16)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "elkhound/glr.h"
#include "tests/support/tp_token_source.h"
#include "tp/tp_grammar_tables.h"

using namespace kemlu;
using namespace kemlu::elkhound;
using kemlu::bench::seconds_since;

namespace {

// A TPA library of about `bytes` bytes: a mix of assignments, conditions,
// copies with patches, function definitions and calls, string sets and
// lists, including the constructs whose table cells are ambiguous.
std::string generate_tpa(size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);
  unsigned seed = 12345;
  auto rnd = [&](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  char buf[1024];
  for (int i = 0; out.size() < bytes; ++i) {
    switch (rnd(10)) {
      case 0:
        std::snprintf(buf, sizeof buf, "OUTER_SET var%d = %u + %u * (x%d - 3) BAND 7 > 2 ? 1 : 0\n", i, rnd(100),
                      rnd(100), i);
        break;
      case 1:
        std::snprintf(buf, sizeof buf, "OUTER_SPRINT name%d ~some text %d~ OUTER_TEXT_SPRINT t%d ~%%name%d%%~\n", i,
                      i, i, i);
        break;
      case 2:
        std::snprintf(buf, sizeof buf,
                      "ACTION_IF VARIABLE_IS_SET x%d AND x%d > 2 OR NOT FILE_EXISTS ~f%d.bcs~ THEN BEGIN\n"
                      "  PRINT ~value %%x%d%%~\nEND ELSE BEGIN\n  OUTER_SET y%d = y%d + 1\nEND\n",
                      i, i, i, i, i, i);
        break;
      case 3:
        std::snprintf(buf, sizeof buf,
                      "COPY_EXISTING ~file%d.itm~ ~override~\n  READ_LONG 0x64 off\n  WRITE_SHORT off + 2 %u\n"
                      "  SPRINT t @%d\n  x = x + 1\n  BUT_ONLY\n",
                      i, rnd(9), i);
        break;
      case 4:
        std::snprintf(buf, sizeof buf, "STRING_SET foo%d @%d bar%d ~text~ ~female~ baz%d ~t~\n", i, i, i, i);
        break;
      case 5:
        std::snprintf(buf, sizeof buf,
                      "COPY ~a/%d.cre~ ~override~ ~b/%d.cre~ ~override~\n  PATCH_IF (SHORT_AT 0x28 = 3) BEGIN\n"
                      "    ADD_CRE_ITEM ~ring%d~ #0 #0 #0 ~NONE~ ~RRING~ EQUIP\n  END\n",
                      i, i, i);
        break;
      case 6:
        std::snprintf(buf, sizeof buf, "ACTION_FOR_EACH f IN a%d b c d BEGIN OUTER_SET $arr(~%%f%%~ ~k~) = 1 END\n",
                      i);
        break;
      case 7:
        std::snprintf(buf, sizeof buf,
                      "DEFINE_ACTION_FUNCTION fn%d INT_VAR a = 1 b = 2 STR_VAR s = ~x~ RET r BEGIN\n"
                      "  OUTER_SET r = a + b * 2\nEND\n",
                      i);
        break;
      case 8:
        std::snprintf(buf, sizeof buf, "LAF fn%d INT_VAR a = %u STR_VAR s = EVAL ~%%y%%~ RET r = r END\n", i,
                      rnd(1000));
        break;
      default:
        std::snprintf(buf, sizeof buf, "INCLUDE ~lib/a%d.tpa~ ~lib/b%d.tpa~\n", i, i);
        break;
    }
    out += buf;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1, 4, 16};

  auto t0 = std::chrono::steady_clock::now();
  parse_tables tables = unpack_tables(tp_grammar::tables);
  std::printf("unpacking the tables: %.3f ms\n", 1000 * seconds_since(t0));

  user_actions act;
  long reductions = 0, merges = 0;
  act.reductionAction = [&](int, SemanticValue* args) {
    ++reductions;
    return args[0];
  };
  act.mergeAlternativeParses = [&](int, const SemanticValue& a, const SemanticValue&) {
    ++merges;
    return a;
  };
  testing::Tp_token_source source(tp_grammar::tables);

  std::printf("%6s %10s %10s %10s %10s %10s %10s\n", "MB", "tokens", "lex s", "parse s", "parse MB/s",
              "total MB/s", "merges");
  double first = 0;
  for (int mb : sizes) {
    std::string text = generate_tpa(static_cast<size_t>(mb) << 20);
    double megabytes = static_cast<double>(text.size()) / (1 << 20);
    auto tl = std::chrono::steady_clock::now();
    auto toks = source.tokens(text);
    double lex = seconds_since(tl);

    reductions = merges = 0;
    auto tp = std::chrono::steady_clock::now();
    auto parser = makeGLR(tables, act);
    testing::Token_list_lexer lexer(toks, tp_grammar::tables, 8);  // START_FROM_TPA
    SemanticValue result;
    bool ok = glrParse(*parser, lexer, result);
    double parse = seconds_since(tp);
    if (!ok) {
      std::printf("parse of the %d MB text failed\n", mb);
      return 1;
    }
    if (first == 0) first = parse / megabytes;
    std::printf("%6.2f %10zu %10.3f %10.3f %10.1f %10.1f %10ld   (time per MB x%.2f of the first)\n", megabytes,
                toks.size(), lex, parse, megabytes / parse, megabytes / (lex + parse), merges,
                parse / megabytes / first);
  }
  return 0;
}
