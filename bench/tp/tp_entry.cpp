// Reading speed of the two-grammar TP2 entry: a generated TP2 file of
// about 10 MB that the legacy grammar accepts (thousands of components
// with copies, patch lists, conditions, loops, string sets and
// expressions) is read through parse_tp2_file, which then needs the
// legacy grammar only; the same text through the full grammar alone; and
// the same text with one word of the full grammar only at its very end,
// which makes the legacy attempt fail there and the full grammar read it
// all again (the slowest case of the entry).
//
// Usage: bench_tp_entry [runs] [megabytes]   (defaults 5 and 10; best and median run shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "base/parsing.h"
#include "tp/tp_entry.h"
#include "tp/tp_grammar.h"
#include "base/util.h"

namespace {

std::string generate(size_t bytes, int& components) {
  std::mt19937 rng(2024);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto num = [&](int n) { return std::to_string(pick(n)); };
  const char* items[] = {"sw1h01", "ring02", "potn52", "scrl07", "amul14", "plat05", "misc7x", "hamm03"};
  std::string s;
  s.reserve(bytes + 4096);
  s += "BACKUP ~mymod/backup~\nAUTHOR ~someone@example.com~\nAUTO_TRA ~mymod/tra/%s~\nALWAYS\n"
       "  INCLUDE ~mymod/lib/functions.tpa~\n  ACTION_IF GAME_IS ~bg2 tob~ THEN BEGIN OUTER_SET is_bg2 = 1 END\n"
       "END\nLANGUAGE ~English~ ~english~ ~mymod/tra/english/setup.tra~\n\n";
  components = 0;
  while (s.size() < bytes) {
    s += "/* component " + std::to_string(components) + " */\nBEGIN @" + std::to_string(100 + components) +
         " DESIGNATED " + std::to_string(components) + "\n";
    if (pick(3) == 0) s += "  SUBCOMPONENT @" + num(50) + " (GAME_IS ~bg2~)\n";
    s += "  GROUP @7\n";
    ++components;
    for (int a = 0; a < 6; ++a) {
      const std::string item = items[pick(8)];
      switch (pick(5)) {
        case 0:
          s += "COPY_EXISTING ~" + item + ".itm~ ~override~\n  WRITE_LONG 0x" + num(4096) + " " + num(100000) +
               "\n  SAY NAME2 @" + num(5000) + "\n  READ_SHORT 0x68 abil_count\n"
               "  PATCH_IF (abil_count > 0) AND (x = 2) BEGIN\n    SET x += 1\n    WRITE_ASCII 0x3a ~" + item +
               "~ #8\n  END ELSE BEGIN\n    READ_ASCII 0x22 name (8) NULL\n  END\n  BUT_ONLY_IF_IT_CHANGES\n";
          break;
        case 1:
          s += "ACTION_IF FILE_EXISTS_IN_GAME ~" + item + ".cre~ THEN BEGIN\n  OUTER_SET var_" + num(50) +
               " = var * 2 + (RANDOM (1 6))\n  PRINT ~found " + item + "~\nEND ELSE BEGIN\n"
               "  OUTER_SPRINT msg \"not found\"\nEND\n";
          break;
        case 2:
          s += "APPEND ~kitlist.2da~ ~K" + num(999) + " 0 0 0 CLAB 0 0x4000~ UNLESS ~K" + num(999) + "~\n"
               "STRING_SET " + num(9000) + " @" + num(900) + " " + num(9000) + " #" + num(900) + "\n";
          break;
        case 3:
          s += "COPY ~mymod/cre/" + item + ".cre~ ~override~\n  ADD_CRE_ITEM ~" + item +
               "~ #0 #0 #0 ~IDENTIFIED~ ~INV~\n  SET_2DA_ENTRY 1 2 3 ~x~\n  FOR (i = 0; i < 4; i += 1) BEGIN\n"
               "    WRITE_BYTE 0x10 + i (i * 2) BAND 0xff\n  END\n  IF_EVAL (x >= 3) OR NOT y\n";
          break;
        default:
          s += "OUTER_WHILE n < 10 BEGIN OUTER_SET n = n + 1 END\nMKDIR ~mymod/out~ ~mymod/tmp~\n"
               "OUTER_PATCH ~abc~ BEGIN REPLACE_TEXTUALLY ~a~ ~b~ END\n";
      }
    }
  }
  return s;
}

void run(const char* label, int runs, double megabytes, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int r = 0; r < runs; ++r) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(kemlu::bench::ms_since(t0));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s best %8.1f ms (%6.1f MB/s)   median %8.1f ms\n", label, ms.front(),
              megabytes / (ms.front() / 1000.0), ms[ms.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace kemlu;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 10.0;
  int components = 0;
  const std::string text = generate(static_cast<size_t>(megabytes * 1024 * 1024), components);
  const std::string with_full_word = text + "OUTER_SET last += 1\n";
  std::printf("generated %zu bytes, %d components\n", text.size(), components);
  util_state.silent_flag = true;
  size_t mods = 0;
  run("legacy grammar accepts it", runs, megabytes, [&] {
    mods = tp_entry::parse_tp2_file(parse_source::text("bench.tp2", text))->module_list.size();
  });
  run("full grammar alone", runs, megabytes, [&] {
    parsing::parse_file(false, parse_source::text("bench.tp2", text), "Parsing TP2 files", tp_grammar::tp_file);
  });
  run("legacy fails at the end, then full", runs, megabytes, [&] {
    tp_entry::parse_tp2_file(parse_source::text("bench.tp2", with_full_word));
  });
  std::printf("components read: %zu\n", mods);
  return mods == static_cast<size_t>(components) ? 0 : 1;
}
