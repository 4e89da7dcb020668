// A small synthetic game for the script compiler and printer: TRIGGER,
// ACTION and OBJECT tables with entries of every argument kind, the
// specifier tables of every style, a few symbol tables for integer
// arguments, a string table, an area, and creature, item and spell stubs
// that name string-table entries (for the printer's comments).
//
//   testing::Script_game g;                  // BG2, loaded as the current game
//   testing::Script_game iwd(script_style::IWD1);
#pragma once

#include <memory>

#include "game/load.h"
#include "support/game_fixture.h"

namespace kemlu::testing {

/// The string table of the game: 0 "<NO TEXT>", 1 "Hello there", 2 "Good
/// bye", 3 "Bob the Guard", 4 "Long Sword", 5 "Magic Missile" (sound
/// MM), 6 "Two\nlines".
tlk_table script_game_dialog();

/// The game, built and loaded as the current game for the length of a
/// scope, in the style given (the IDS cache is empty at both ends).
/// Tables and stubs live in override/:
/// - OBJECT.IDS: Myself 1, LeaderOf 2, NearestEnemyOf 14, LastAttackerOf
///   16, LastSeenBy 19, Player1 21, Player2 22;
/// - specifiers: EA (PC 2, ENEMY 255), GENERAL (HUMANOID 1), RACE (HUMAN
///   1, ELF 2), CLASS (MAGE 1, FIGHTER 2), SPECIFIC (NORMAL 1, "ODD.ONE"
///   5), GENDER (MALE 1, FEMALE 2), ALIGN (LAWFUL_GOOD 0x11), and for
///   IWD2 and PST SUBRACE, ALIGNMNT, AVCLASS, CLASSMSK, FACTION, TEAM;
/// - BOOLEAN, ASTYLES (MELEE 1, RANGED 2), SPELL (2101, 2102), SHOUTIDS;
/// - AR0100.ARE; BOB.CRE (name 3), SWORD.ITM (name 4), SPWI101.SPL (name
///   5), SHORT.CRE (too short to hold a name).
/// See script_fixture.cpp for the TRIGGER and ACTION entries.
class Script_game {
 public:
  explicit Script_game(script_style style = script_style::BG2);
  ~Script_game();
  Script_game(const Script_game&) = delete;
  Script_game& operator=(const Script_game&) = delete;

  game& get() { return use_->get(); }
  Game_fixture& fixture() { return fixture_; }

 private:
  Game_fixture fixture_;
  std::unique_ptr<Game_in_use> use_;
};

}  // namespace kemlu::testing
