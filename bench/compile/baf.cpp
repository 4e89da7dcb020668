// The script compiler and printer on a large script: a generated BAF
// file of about 5 MB (thousands of blocks with triggers and actions of
// every argument kind and object form) is compiled against generated IDS
// tables, then printed back as BAF; both are reported in MB/s. The
// printed text is compiled once more to check that it gives the same
// script.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "compile/baf_grammar.tab.hpp"
#include "bench_support.h"
#include "compile/baf_print.h"
#include "compile/bcs.h"
#include "compile/ids.h"
#include "game/key.h"
#include "game/load.h"
#include "base/parsing.h"
#include "game/tlk.h"
#include "base/util.h"

using namespace kemlu;

namespace {

// One block; n varies the names and numbers.
std::string block(int n) {
  // The numbers in a block cycle with different periods, so whole blocks rarely repeat: block 997
  // uses var0 again, but compares it with 2 where block 0 had 0.
  const std::string v = "var" + std::to_string(n % 997);
  std::string b;
  b += "IF\n";
  b += "  Global(\"" + v + "\",\"GLOBAL\"," + std::to_string(n % 5) + ")\n";
  // The three names are looked up in separate tables, which main writes as EA.IDS, GENERAL.IDS and
  // RACE.IDS.
  b += "  !See([ENEMY.HUMANOID.ELF])\n";
  b += "  OR(2)\n";
  b += "    HasItem(\"SWORD" + std::to_string(n % 50) + "\",Player1)\n";
  // A nested object: Player1 is wrapped in two functions, each of which needs its own line in
  // OBJECT.IDS.
  b += "    AttackedBy(LastAttackerOf(LastSeenBy(Player1)),MELEE)\n";
  b += "  See(\"guard" + std::to_string(n % 30) + "\")\n";
  b += "THEN\n";
  b += "  RESPONSE #100\n";
  b += "    SetGlobal(\"" + v + "\",\"GLOBAL\",2)\n";
  b += "    ActionOverride(Player2,Attack(NearestEnemyOf(Myself)))\n";
  b += "    CreateCreature(\"OGRE" + std::to_string(n % 20) + "\",[" + std::to_string(n % 800) + ".200],3)\n";
  // The string number runs from 0 to 6, within the ten entries main puts into the string table.
  b += "    DisplayStringHead(Myself," + std::to_string(n % 7) + ")\n";
  b += "    Spell([PC.HUMANOID],WIZARD_MAGIC_MISSILE)\n";
  b += "  RESPONSE #50\n";
  b += "    SmallWait(5)\n";
  b += "    MoveToPoint([" + std::to_string(n % 1000) + "." + std::to_string(n % 700) + "])\n";
  b += "END\n\n";
  return b;
}

}  // namespace

int main() {
  // The process id in the name keeps two runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kemlu-bench-baf-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "override");
  key::save_key_file(key::null_key(), (dir / "chitin.key").string());
  tlk_table dialog;
  for (int i = 0; i < 10; ++i) {
    tlk_entry e;
    e.text = "text " + std::to_string(i);
    dialog.push_back(e);
  }
  tlk::save_tlk_file((dir / "dialog.tlk").string(), dialog);
  // Each trigger that block writes needs its signature here. The letter before a colon gives the
  // argument kind, and a name after the star, as in AStyles, the table for its symbols: MELEE
  // comes from ASTYLES.IDS.
  bench::write_file(dir / "override/TRIGGER.IDS",
        "IDS V1.0\n0x0002 AttackedBy(O:Object*,I:Style*AStyles)\n0x400F Global(S:Name*,S:Area*,I:Value*)\n"
        "0x401D See(O:Object*)\n0x4061 HasItem(S:ResRef*,O:Object*)\n0x4089 OR(I:OrCount*)\n");
  bench::write_file(dir / "override/ACTION.IDS",
        "IDS V1.0\n1 SmallWait(I:Time*)\n3 Attack(O:Target*)\n7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
        "23 MoveToPoint(P:Point*)\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n31 Spell(O:Target*,I:Spell*Spell)\n"
        "202 DisplayStringHead(O:Object*,I:StrRef*)\n");
  bench::write_file(dir / "override/OBJECT.IDS",
        "IDS V1.0\n0 Nothing\n1 Myself\n14 NearestEnemyOf\n16 LastAttackerOf\n19 LastSeenBy\n21 Player1\n"
        "22 Player2\n");
  bench::write_file(dir / "override/EA.IDS", "IDS V1.0\n2 PC\n255 ENEMY\n");
  bench::write_file(dir / "override/GENERAL.IDS", "IDS V1.0\n1 HUMANOID\n");
  bench::write_file(dir / "override/RACE.IDS", "IDS V1.0\n1 HUMAN\n2 ELF\n");
  bench::write_file(dir / "override/ASTYLES.IDS", "IDS V1.0\n1 MELEE\n2 RANGED\n");
  bench::write_file(dir / "override/SPELL.IDS", "IDS V1.0\n2101 WIZARD_MAGIC_MISSILE\n");

  // Messages sent to the console are discarded until the last parse is over, which keeps them out
  // of the results. The stream must stay open as long as the console points to it.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  util_state.console = quiet;
  // The folder has to be complete by now, since load_game is called with it as the game path.
  load::state.game_paths = {dir.string()};
  load::state.current_game = load::load_game();
  game& g = load::the_game();
  g.script_style = script_style::BG2;

  // Whole blocks are added until 5,000,000 bytes are reached, so the source never ends inside a
  // block.
  std::string source;
  int blocks = 0;
  while (source.size() < 5 * 1000 * 1000) source += block(blocks++);
  const double mb = static_cast<double>(source.size()) / 1e6;

  auto t0 = std::chrono::steady_clock::now();
  // The source is passed as text in memory, so no reading of a BAF file is timed.
  const script s = parsing::parse_file(true, parse_source::text("bench.baf", source), "parsing .baf files",
                                       baf_grammar::baf_file);
  const double compile_s = bench::ms_since(t0) / 1000;

  std::string printed;
  t0 = std::chrono::steady_clock::now();
  baf_print::print_script_text(g, script_output::to_buffer(printed), printable_script::of_script(s), false);
  const double print_s = bench::ms_since(t0) / 1000;

  // The check compares parsed scripts rather than texts, because the printed layout may differ
  // from the generated one. It runs after both timings.
  const script again = parsing::parse_file(true, parse_source::text("again.baf", printed), "parsing .baf files",
                                           baf_grammar::baf_file);
  std::fclose(quiet);
  util_state.console = stdout;
  std::filesystem::remove_all(dir);

  std::printf("%d blocks, %.2f MB of BAF\n", blocks, mb);
  std::printf("compile: %.3f s, %.1f MB/s (target >= 5)\n", compile_s, mb / compile_s);
  // Printing speed is also measured against the source size, so that it compares directly with the
  // compile figure.
  std::printf("print:   %.3f s, %.1f MB/s of the source, %.2f MB printed (target >= 5)\n", print_s, mb / print_s,
              static_cast<double>(printed.size()) / 1e6);
  // Only a differing script makes the program fail; the speed targets are just printed.
  if (again != s) {
    std::printf("the printed script compiles to a different script\n");
    return 1;
  }
  return 0;
}
