// Lexing speed of installation scripts: a generated 20 MB script in the
// mix that mods write (keywords, quoted texts, file names, numbers,
// operators, string references, comments, the odd five-tilde string and
// inlined file) is lexed whole, in both dialects. Target: 50 MB/s or more.
//
// Usage: bench_tlexer [runs] [megabytes]   (defaults 5 and 20; best and median run shown)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/parsing.h"
#include "tp/tlexer.h"

namespace {

// Appends whole components until the text holds at least the wanted bytes. The size is tested only
// between components, so the text ends after a complete one and runs a little over. The fixed seed
// keeps the text the same from run to run.
std::string generate(size_t bytes) {
  std::mt19937 rng(2024);
  // Gives 0 to n - 1, so n must be above zero. The cast keeps the remainder unsigned.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* items[] = {"sw1h01", "ring02", "potn52", "scrl07", "amul14", "plat05", "misc7x", "hamm03"};
  std::string s;
  s.reserve(bytes + 4096);
  s += "BACKUP ~mymod/backup~\nAUTHOR ~someone@example.com~\nVERSION ~v12~\n\n";
  int component = 0;
  while (s.size() < bytes) {
    s += "/* component " + std::to_string(component) + " */\nBEGIN @" + std::to_string(100 + component) +
         " DESIGNATED " + std::to_string(component) + "\n";
    ++component;
    for (int a = 0; a < 20; ++a) {
      const std::string item = items[pick(8)];
      // pick(6) covers exactly the cases below, so each round adds one piece.
      switch (pick(6)) {
        case 0:
          // The digits after 0x are written in decimal, which still reads as a hexadecimal number:
          // 4095 becomes 0x4095.
          s += "COPY_EXISTING ~" + item + ".itm~ ~override~\n  WRITE_LONG 0x" + std::to_string(pick(4096)) +
               " " + std::to_string(pick(100000)) + "\n  SAY NAME2 @" + std::to_string(pick(5000)) +
               "\n  READ_SHORT 0x68 abil_count\n  PATCH_IF (abil_count > 0) AND (x-1 = 2) BEGIN\n"
               "    SET x += 1\n    WRITE_ASCII 0x3a ~" + item + "~ #8\n  END\n  BUT_ONLY_IF_IT_CHANGES\n";
          break;
        case 1:
          s += "ACTION_IF FILE_EXISTS_IN_GAME ~" + item + ".cre~ THEN BEGIN\n  OUTER_SET var_" +
               std::to_string(pick(50)) + " = %var% * 2 + (RANDOM (1 6)) // roll\n  PRINT ~Don't panic: " +
               item + "~\nEND ELSE BEGIN\n  OUTER_SPRINT msg \"not found\"\nEND\n";
          break;
        case 2:
          s += "LAF fj_cre_validity INT_VAR strength = 18 STR_VAR cre = EVAL ~%SOURCE_RES%~ RET ok END\n"
               "APPEND ~kitlist.2da~ ~K" + std::to_string(pick(999)) + " 0 0 0 CLAB 0 0x4000~\n";
          break;
        case 3:
          s += "STRING_SET #" + std::to_string(pick(80000)) + " ~A new line [snd" + std::to_string(pick(99)) +
               "]~ ~Die Zeile~ [snd01]\nADD_STORE_ITEM + ~" + item + "~ LAST #1 #0 #0 ~IDENTIFIED~ #5\n";
          break;
        case 4:
          // The five-tilde text holds a line break and a ~text~ of its own, so a single tilde must
          // not end it.
          s += "DEFINE_PATCH_MACRO ~m" + std::to_string(pick(100)) + "~ BEGIN\n  LOCAL_SET i = 0\n"
               "  WHILE (i < BUFFER_LENGTH) BEGIN READ_BYTE i b ++i END\nEND\n"
               "OUTER_TEXT_SPRINT ~long~ ~~~~~multi\nline ~text~ here~~~~~\n";
          break;
        case 5:
          s += "<<<<<<<< .../inlined/" + item + ".baf\nIF\n  True()\nTHEN\n  RESPONSE #100\n"
               "    Continue()\nEND\n>>>>>>>>\nCOMPILE EVAL ~.../inlined/" + item + ".baf~\n";
          break;
      }
    }
  }
  return s;
}

using clock_type = std::chrono::steady_clock;

// Pulls tokens until T_EOF, which is not counted. The buffer is set up before the clock starts, so
// only the lexing is timed, and pop_context undoes the set-up after the clock has stopped.
double lex_once(const std::string& text, kemlu::tlexer::Dialect d, size_t& tokens) {
  auto lb = kemlu::parsing::lex_init_from_string("bench.tp2", text);
  auto t0 = clock_type::now();
  size_t n = 0;
  while (kemlu::tlexer::initial(*lb, d).kind != kemlu::tlexer::T_EOF) ++n;
  double ms = std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
  kemlu::parsing::pop_context();
  tokens = n;
  return ms;
}

// Sorting puts the best time in front and the median at size / 2; with 4 runs that is index 2, the
// slower of the middle two. At least one run is needed, which main ensures. Speed is in millions
// of bytes: 20 MB in 400 ms gives 20 / 0.4 = 50 MB/s.
void run(const char* what, const std::string& text, kemlu::tlexer::Dialect d, int runs) {
  std::vector<double> ms;
  size_t tokens = 0;
  for (int i = 0; i < runs; ++i) ms.push_back(lex_once(text, d, tokens));
  std::sort(ms.begin(), ms.end());
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%-8s %zu tokens   best %8.1f ms (%6.1f MB/s)   median %8.1f ms (%6.1f MB/s)\n", what, tokens,
              ms.front(), mb / (ms.front() / 1000), ms[ms.size() / 2], mb / (ms[ms.size() / 2] / 1000));
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is no number, and max turns that into 1.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t mb = argc > 2 ? static_cast<size_t>(std::max(1, std::atoi(argv[2]))) : 20;
  const std::string text = generate(mb * 1000 * 1000);
  std::printf("script of %.1f MB\n", static_cast<double>(text.size()) / 1e6);
  run("full", text, kemlu::tlexer::Dialect::Full, runs);
  // The legacy dialect would stop at the first full-only word; lex a
  // script without them.
  std::string legacy = text;
  // Each match becomes as many x's as it had letters, so the text keeps its size and the two
  // speeds compare directly: "++i" turns into "xxi". Matches inside longer words are replaced too.
  // The search resumes at the same place and still ends, because the x's match none of the words.
  for (const char* w : {"BUFFER_LENGTH", "LAF", "++", "EVAL", "RET", "INT_VAR", "STR_VAR", "VERSION"}) {
    for (size_t at = legacy.find(w); at != std::string::npos; at = legacy.find(w, at))
      legacy.replace(at, std::char_traits<char>::length(w), std::string(std::char_traits<char>::length(w), 'x'));
  }
  run("legacy", legacy, kemlu::tlexer::Dialect::Legacy, runs);
  return 0;
}
