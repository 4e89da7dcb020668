// One dialogue compile at the size of a large mod: 200 generated
// dialogues in a game's override folder and 500 generated D files (about
// 5 MB of APPEND, EXTEND_BOTTOM, CHAIN, INTERJECT_COPY_TRANS and a few
// patch actions against them) are parsed, queued and compiled in one
// cycle, texts resolved into string numbers and labels into states.
// Writing the DLG files is not part of the figure.
//
//   build/bench_dcompile [files] [dialogues]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "compile/dc.h"
#include "compile/d_grammar.h"
#include "compile/d_grammar.tab.hpp"
#include "compile/dcompile.h"
#include "compile/dlg.h"
#include "game/load.h"
#include "base/parsing.h"
#include "game/tlk.h"
#include "base/util.h"

using namespace kemlu;
using kemlu::bench::ms_since;
using kemlu::bench::write_file;

namespace {

const int game_states = 30;
// Also the number given to the first new string, since the table fills 0 to 19999.
const int tlk_entries = 20000;

// Dialogue 0 is BD1000 and dialogue 199 is BD1199. The DLG files and the references to them both
// take their names from here, so they agree.
std::string dialogue_name(int i) { return "BD" + std::to_string(1000 + i); }

// Shared by the string table and by text(), so that a quoted line equals its table entry exactly.
std::string tlk_text_of(int i) { return "Line " + std::to_string(i) + " of the generated string table."; }

// A game dialogue: game_states states of two or three transitions.
std::string game_dialogue(int d, int dialogues, std::mt19937& rng) {
  dlg::dlg g{dialogue_name(d), {}, 0};
  for (int s = 0; s < game_states; ++s) {
    std::vector<dlg::trans> trans;
    const int n = 2 + static_cast<int>(rng() % 2);
    for (int k = 0; k < n; ++k) {
      dlg::trans t;
      // The last transition ends the talk and has no reply. The others lead to any state of any
      // dialogue, this one included.
      if (k == n - 1) {
        t.next = dlg::next::exit();
      } else {
        t.next = dlg::next::absolute(dialogue_name(static_cast<int>(rng() % dialogues)),
                                     static_cast<int>(rng() % game_states));
        t.reply = tlk_string::string_ref(static_cast<int>(rng() % tlk_entries));
      }
      if (k == 1) t.trigger = "Global(\"g" + std::to_string(s) + "\",\"GLOBAL\",1)";
      // About half the transitions get an action of this form, which gives the
      // REPLACE_TRANS_ACTION lines of d_file something to rewrite.
      if (rng() % 2) t.action = "SetGlobal(\"a" + std::to_string(s) + "\",\"GLOBAL\",1)";
      trans.push_back(std::move(t));
    }
    dlg::state st = dlg::make_state_trans(tlk_string::string_ref(static_cast<int>(rng() % tlk_entries)), "",
                                          std::move(trans));
    // States 0, 3, 6 and so on up to 27 get a trigger, ten of the thirty.
    if (s % 3 == 0) st.trigger = "NumTimesTalkedTo(" + std::to_string(s) + ")";
    g.states.push_back(std::move(st));
  }
  std::string bytes;
  dlg::save_dlg(g, bytes);
  return bytes;
}

// A spoken text: an existing entry's text, a text new to the run, or one
// that several files share.
std::string text(std::mt19937& rng, int file, int k) {
  // The four forms are about equally likely. A quoted table line has to be found by its text,
  // while "#" and a number names the entry directly. In the default form the file and k make the
  // text, so callers pass k from separate hundreds to keep their uses apart.
  switch (rng() % 4) {
    case 0: return "~" + tlk_text_of(static_cast<int>(rng() % tlk_entries)) + "~";
    case 1: return "~Shared line " + std::to_string(rng() % 2000) + ".~";
    case 2: return "#" + std::to_string(rng() % tlk_entries);
    default: return "~File " + std::to_string(file) + " says line " + std::to_string(k) + " of its new dialogue.~";
  }
}

std::string d_file(int f, int dialogues, std::mt19937& rng) {
  std::string s;
  auto dlg_ = [&] { return dialogue_name(static_cast<int>(rng() % dialogues)); };
  auto game_state = [&] { return std::to_string(rng() % game_states); };
  const std::string target = dlg_();
  // Several files may draw the same target, so the file number in the prefix keeps their labels
  // apart: file 12 defines f12_0, file 13 f13_0.
  const std::string prefix = "f" + std::to_string(f) + "_";
  const int appended = 20;
  s += "// generated file " + std::to_string(f) + "\nAPPEND " + target + "\n";
  for (int k = 0; k < appended; ++k) {
    s += "IF ~Global(\"bv" + std::to_string(f) + "\",\"GLOBAL\"," + std::to_string(k) + ")~ THEN BEGIN " + prefix +
         std::to_string(k) + "\n  SAY " + text(rng, f, k) + "\n";
    // Each appended state leads on to the next. The last one, number 19, gets no GOTO, because
    // there is no label 20.
    if (k + 1 < appended)
      s += "  IF ~~ THEN REPLY " + text(rng, f, 100 + k) + " DO ~SetGlobal(\"bv" + std::to_string(f) +
           "\",\"GLOBAL\"," + std::to_string(k + 1) + ")~ GOTO " + prefix + std::to_string(k + 1) + "\n";
    s += "  IF ~PartyHasItem(\"misc" + std::to_string(k) + "\")~ THEN REPLY " + text(rng, f, 200 + k) +
         " EXTERN " + dlg_() + " " + game_state() + "\n";
    s += "  IF ~~ THEN REPLY " + text(rng, f, 300 + k) + " JOURNAL " + text(rng, f, 400 + k) + " EXIT\nEND\n";
  }
  s += "END\n\n";
  // These replies lead from game states into the states appended above. With 12 rounds they reach
  // labels 0 to 11; the modulo keeps the label valid should the rounds ever outnumber the appended
  // states.
  for (int k = 0; k < 12; ++k)
    s += "EXTEND_BOTTOM " + dlg_() + " " + game_state() + "\n  IF ~Global(\"bv" + std::to_string(f) +
         "\",\"GLOBAL\",0)~ THEN REPLY " + text(rng, f, 500 + k) + " EXTERN " + target + " " + prefix +
         std::to_string(k % appended) + "\nEND\n";
  // The letter c separates the chain labels from the appended ones: f12_c3 beside f12_3.
  for (int k = 0; k < 5; ++k) {
    s += "\nCHAIN IF ~Global(\"ch" + std::to_string(f) + "\",\"GLOBAL\"," + std::to_string(k) + ")~ THEN " + target +
         " " + prefix + "c" + std::to_string(k) + "\n  " + text(rng, f, 600 + k) + "\n";
    // The numbers 700 to 702 come back in each of the five chains, so a file can repeat its own
    // new texts here.
    for (int line = 0; line < 3; ++line)
      s += "  == " + dlg_() + " IF ~InParty(\"npc" + std::to_string(line) + "\")~ THEN " + text(rng, f, 700 + line) +
           "\n";
    s += "EXIT\n";
  }
  // File and round number make each interjection's name unique, as in ict12_3.
  for (int k = 0; k < 5; ++k) {
    s += "\nINTERJECT_COPY_TRANS " + dlg_() + " " + game_state() + " ict" + std::to_string(f) + "_" +
         std::to_string(k) + "\n";
    s += "  == " + dlg_() + " IF ~InParty(\"npc\")~ THEN " + text(rng, f, 800 + k) + "\n";
    s += "  == " + dlg_() + " " + text(rng, f, 900 + k) + " DO ~SetGlobal(\"seen" + std::to_string(k) +
         "\",\"GLOBAL\",1)~\nEND\n";
  }
  s += "\nADD_TRANS_TRIGGER " + dlg_() + " " + game_state() + " ~!Dead(\"x" + std::to_string(f) + "\")~\n";
  // In the D file the pattern reads "a\([0-9]+\)" with its quotes, so an action that sets "a5"
  // sets "b5" afterwards.
  s += "REPLACE_TRANS_ACTION " + dlg_() + " BEGIN " + game_state() + " END BEGIN END ~\"a\\([0-9]+\\)\"~ ~\"b\\1\"~\n";
  s += "ADD_STATE_TRIGGER " + dlg_() + " " + game_state() + " ~Global(\"st" + std::to_string(f) + "\",\"GLOBAL\",0)~\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 500;
  const int dialogues = argc > 2 ? std::atoi(argv[2]) : 200;
  const auto dir = std::filesystem::temp_directory_path() / ("kemlu-bench-dcompile-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "override");
  std::filesystem::create_directories(dir / "mod");
  // The program's own log lines would go to standard output.
  util_state.console = std::fopen("/dev/null", "w");

  // One generator serves the dialogues first and the D files after them, so another number of
  // dialogues changes the D files as well.
  std::mt19937 rng(17);
  game g;
  g.game_path = dir.string();
  g.override_paths = {(dir / "override").string()};
  for (int i = 0; i < tlk_entries; ++i) {
    tlk_entry e;
    e.text = tlk_text_of(i);
    g.dialog.push_back(tlk::apply_flags(std::move(e)));
  }
  // Built once the table is full, so that the index covers all of its entries.
  load::create_dialog_search(g);
  for (int d = 0; d < dialogues; ++d) {
    const std::string bytes = game_dialogue(d, dialogues, rng);
    // The D files refer to these dialogues by name and state number, so they must lie in the
    // override folder before anything is compiled.
    write_file((dir / "override" / (dialogue_name(d) + ".DLG")).string(), bytes);
  }
  std::vector<std::string> names;
  size_t total = 0;
  for (int f = 0; f < files; ++f) {
    const std::string text = d_file(f, dialogues, rng);
    total += text.size();
    names.push_back((dir / "mod" / ("file" + std::to_string(f) + ".d")).string());
    write_file(names.back(), text);
  }

  // New strings are numbered from the table's end.
  kemlu::dc::state.next_new_string_index = tlk_entries;
  // Generating and writing the files is over by now, but reading the D files from disk is part of
  // the parsing time.
  auto t0 = std::chrono::steady_clock::now();
  for (const std::string& name : names)
    dcompile::queue_d_actions(name, parsing::parse_file(true, parse_source::file(name), "parsing .d files",
                                                        d_grammar::d_file));
  const double parse_ms = ms_since(t0);
  // Counted before compile_pending works on the queue, and outside both timed sections.
  const size_t actions = dcompile::state.pending_d_actions.size();

  t0 = std::chrono::steady_clock::now();
  dcompile::compile_pending(g);
  const double compile_ms = ms_since(t0);

  // The new strings and the states are counted before clear_state is called at the end.
  const size_t added = kemlu::dc::state.new_string_queue.size();
  size_t states = 0;
  for (const auto& e : dcompile::state.available_dlgs) states += e.dialogue.states.size();
  std::printf("%d D files, %.2f MB, %zu actions, against %d dialogues\n", files, total / 1048576.0, actions,
              dialogues);
  std::printf("parsing and queueing:  %8.1f ms\n", parse_ms);
  std::printf("compiling:             %8.1f ms (%zu dialogues, %zu states)\n", compile_ms,
              dcompile::state.available_dlgs.size(), states);
  std::printf("new strings:           %8zu\n", added);
  std::printf("total:                 %8.1f ms (target < 2000)\n", parse_ms + compile_ms);
  dcompile::clear_state();
  std::filesystem::remove_all(dir);
  // The exit code rests on time alone, and the limit stays at 2000 ms whatever sizes the command
  // line gives.
  return parse_ms + compile_ms < 2000 ? 0 : 1;
}
