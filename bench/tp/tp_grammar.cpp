// Parsing speed of the full script grammar: a generated TP2 file of about
// 10 MB with thousands of components, each with flags and a mix of the
// actions and patches mods write (copies with patch lists, conditions,
// loops, functions, string sets, 2DA edits, store and creature patches,
// WRITE_ASCII_LIST, expressions with every kind of operator), is read
// whole through the TP2 entry, lexer and tree building included. Target:
// 10 MB/s or more.
//
// Usage: bench_tp_grammar [runs] [megabytes]   (defaults 5 and 10; best and median run shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/parsing.h"
#include "tp/tp_grammar.h"

namespace {

// Writes a fixed prologue, then components until the size is reached, and counts them in
// components so that main can compare the count with what the parser returns. Only the BEGIN that
// opens a component counts, not the BEGIN of a block inside an action.
std::string generate(size_t bytes, int& components) {
  std::mt19937 rng(2024);
  // Gives 0 to n - 1; n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto num = [&](int n) { return std::to_string(pick(n)); };
  const char* items[] = {"sw1h01", "ring02", "potn52", "scrl07", "amul14", "plat05", "misc7x", "hamm03"};
  std::string s;
  s.reserve(bytes + 4096);
  // The prologue has to come before the first component. It is written once and adds nothing to
  // the count.
  s += "BACKUP ~mymod/backup~\nAUTHOR ~someone@example.com~\nVERSION ~v12~\nREADME ~mymod/readme.txt~\n"
       "AUTO_TRA ~mymod/tra/%s~\nALWAYS\n  INCLUDE ~mymod/lib/functions.tpa~\n  ACTION_IF GAME_IS ~bg2 tob~ "
       "THEN BEGIN OUTER_SET is_bg2 = 1 END\nEND\n"
       "LANGUAGE ~English~ ~english~ ~mymod/tra/english/setup.tra~\n"
       "LANGUAGE ~Deutsch~ ~german~ ~mymod/tra/english/setup.tra~ ~mymod/tra/german/setup.tra~\n\n";
  components = 0;
  // The size is tested between components only, so the last one is complete and the text slightly
  // exceeds bytes.
  while (s.size() < bytes) {
    s += "/* component " + std::to_string(components) + " */\nBEGIN @" + std::to_string(100 + components) +
         " DESIGNATED " + std::to_string(components) + "\n";
    // About one component in three gets this flag and one in four the next, so the parser meets
    // components with both, one or neither.
    if (pick(3) == 0) s += "  SUBCOMPONENT @" + num(50) + " (GAME_IS ~bg2~)\n";
    if (pick(4) == 0) s += "  REQUIRE_COMPONENT ~other.tp2~ ~" + num(10) + "~ @" + num(90) + "\n";
    s += "  GROUP @7\n";
    ++components;
    for (int a = 0; a < 6; ++a) {
      const std::string item = items[pick(8)];
      // The eight cases match pick(8) exactly, so every component holds six actions.
      switch (pick(8)) {
        case 0:
          // num writes decimal digits, which are valid after 0x as well: 255 gives 0x255.
          s += "COPY_EXISTING ~" + item + ".itm~ ~override~\n  WRITE_LONG 0x" + num(4096) + " " + num(100000) +
               "\n  SAY NAME2 @" + num(5000) +
               "\n  READ_SHORT 0x68 abil_count\n  PATCH_IF (abil_count > 0) AND (x = 2) BEGIN\n"
               "    SET x += 1\n    WRITE_ASCII 0x3a ~" + item + "~ #8\n  END ELSE BEGIN\n"
               "    READ_ASCII 0x22 name (8) NULL\n  END\n  BUT_ONLY_IF_IT_CHANGES\n";
          break;
        case 1:
          s += "ACTION_IF FILE_EXISTS_IN_GAME ~" + item + ".cre~ THEN BEGIN\n  OUTER_SET var_" + num(50) +
               " = var * 2 + (RANDOM (1 6)) // roll\n  PRINT ~Don't panic: " + item +
               "~\nEND ELSE BEGIN\n  OUTER_SPRINT msg \"not found\"\nEND\n";
          break;
        case 2:
          s += "LAF fj_cre_validity INT_VAR strength = 18 dex = 3 + 4 STR_VAR cre = EVAL ~%SOURCE_RES%~ RET ok = valid END\n"
               "APPEND ~kitlist.2da~ ~K" + num(999) + " 0 0 0 CLAB 0 0x4000~ UNLESS ~K" + num(999) + "~\n";
          break;
        case 3:
          s += "STRING_SET ~" + num(80000) + "~ ~A new line~ [snd" + num(99) + "] ~Die Zeile~ [snd01] ~" + num(9) +
               "~ @" + num(500) + "\nCOPY_EXISTING ~" + item + ".sto~ ~override~\n  ADD_STORE_ITEM + ~" + item +
               "~ LAST #1 #0 #0 ~IDENTIFIED~ #5\n  ADD_STORE_ITEM ~" + item + "~ AFTER ~potn52~ #0 #0 #0 ~NONE~ #1 "
               "~UNLIMITED~\n";
          break;
        case 4:
          // The definition nests a loop in a function body, and the empty ~~ gives the parser a
          // string without content.
          s += "DEFINE_PATCH_FUNCTION ~f" + num(100) + "~ INT_VAR i = 0 STR_VAR s = ~~ RET r BEGIN\n"
               "  WHILE (i < BUFFER_LENGTH) BEGIN READ_BYTE i b i += 1 END\n  TEXT_SPRINT r ~%s%x~\nEND\n";
          break;
        case 5:
          s += "COPY_EXISTING ~" + item + ".cre~ ~override~\n  ADD_CRE_ITEM ~" + item +
               "~ #0 #0 #0 ~NONE~ ~INV~ EQUIP\n  REMOVE_KNOWN_SPELL spwi101 spwi102\n"
               "  PATCH_FOR_EACH v IN a b c BEGIN SPRINTF s ~%d~ (v) END\n"
               "  WRITE_ASCII_LIST 0x34 ~a~ ~b~ ~c~ ~d~\n  REPLACE_TEXTUALLY CASE_INSENSITIVE ~x~ ~y~\n";
          break;
        case 6:
          s += "COPY_EXISTING ~kitlist.2da~ ~override~\n  COUNT_2DA_ROWS 9 rows\n"
               "  FOR (r = 1; r < rows; r += 1) BEGIN\n    READ_2DA_ENTRY r 1 9 name\n"
               "    PATCH_IF name STRING_EQUAL_CASE ~" + item + "~ BEGIN SET_2DA_ENTRY r 5 9 ~0x4000~ END\n  END\n"
               "  PRETTY_PRINT_2DA\n";
          break;
        case 7:
          // The last assignment puts a conditional, a bit operation, a shift, a subtraction and a
          // unary operator in one expression, to exercise operator precedence.
          s += "ACTION_FOR_EACH file IN a.bcs b.bcs c.bcs BEGIN\n  EXTEND_BOTTOM ~%file%~ ~mymod/script.baf~ "
               "EVALUATE_BUFFER\nEND\nCOMPILE EVAL ~mymod/dlg/" + item + ".d~ USING ~mymod/tra/%LANGUAGE%/" +
               item + ".tra~\nOUTER_SET x = c ? 1 : (a BAND 0xFF) << 2 - ABS y\n";
          break;
      }
    }
  }
  return s;
}

using clock_type = std::chrono::steady_clock;

// The clock covers setting up the buffer, lexing, building the tree and pop_context. It stops
// while f still holds the tree, so releasing the tree is not timed.
double parse_once(const std::string& text, size_t& components) {
  auto t0 = clock_type::now();
  auto lb = kemlu::parsing::lex_init_from_string("bench.tp2", text);
  kemlu::Ref<kemlu::Tp_File> f = kemlu::tp_grammar::tp_file(*lb);
  // Pairs with lex_init_from_string, so that the next run does not start on top of this one's
  // context.
  kemlu::parsing::pop_context();
  double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
  components = f->module_list.size();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t mb = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 10;
  int written = 0;
  const std::string text = generate(mb * 1000 * 1000, written);
  std::printf("TP2 of %.1f MB, %d components\n", static_cast<double>(text.size()) / 1e6, written);
  kemlu::tp_grammar::grammar();  // tables built before the clock starts
  std::vector<double> ms;
  size_t components = 0;
  // Each run overwrites components, so the check below sees the count of the last run; the text is
  // the same for all of them.
  for (int i = 0; i < runs; ++i) ms.push_back(parse_once(text, components));
  // A parse that returned without error but lost components would have done less work, and its
  // speed would mean nothing. The count is compared before any speed is printed.
  if (components != static_cast<size_t>(written)) {
    std::printf("parsed %zu components, expected %d\n", components, written);
    return 1;
  }
  // After sorting, the front is the best run and size / 2 the median; with an even number of runs
  // it is the slower of the middle two.
  std::sort(ms.begin(), ms.end());
  // Millions of bytes, not mebibytes: 10 MB in 800 ms is 10 / 0.8 = 12.5 MB/s.
  const double size = static_cast<double>(text.size()) / 1e6;
  std::printf("full grammar   best %8.1f ms (%6.1f MB/s)   median %8.1f ms (%6.1f MB/s)\n", ms.front(),
              size / (ms.front() / 1000), ms[ms.size() / 2], size / (ms[ms.size() / 2] / 1000));
  return 0;
}
