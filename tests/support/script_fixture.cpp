// The game of the script compiler and printer tests.
#include "support/script_fixture.h"

#include "compile/ids.h"
#include "base/util.h"

namespace kemlu::testing {

namespace {

// Opcodes are hexadecimal here, and a name after the star is the symbol table of an integer
// argument, so Style*AStyles leads to ASTYLES.IDS, written by the constructor below. Some rows are
// edge cases: 0x4107 stands twice, once with a string and once with no argument, Odd.Name has a
// dot in its name, and Flagged names a table, Missing, that the constructor does not write.
const char* const trigger_ids =
    "IDS V1.0\n"
    "0x0002 AttackedBy(O:Object*,I:Style*AStyles)\n"
    "0x0009 PartyHasItem(S:Item*)\n"
    "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
    "0x4010 Reset(I:Value*Boolean,O:Object*)\n"
    "0x401D See(O:Object*)\n"
    "0x4023 True()\n"
    "0x4034 GlobalGT(S:Name*,S:Area*,I:Value*)\n"
    "0x4036 Dead(S:Name*)\n"
    "0x4061 HasItem(S:ResRef*,O:Object*)\n"
    "0x4082 GlobalsEqual(S:Name1*,S:Area1*,S:Name2*,S:Area2*)\n"
    "0x4089 OR(I:OrCount*)\n"
    "0x4100 Mixed(O:Object*,I:Count*,S:Text*)\n"
    "0x4101 MixedBack(S:Text*,I:Count*,O:Object*)\n"
    "0x4102 AtPoint(P:Where*)\n"
    "0x4103 IsClass(O:Object*,I:Class*Class)\n"
    "0x4104 Quad(I:A*,I:B*,I:C*,I:D*)\n"
    "0x4105 Wants(A:Action*)\n"
    "0x4106 Flagged(I:Flag*Missing)\n"
    "0x4107 HasName(S:Name*)\n"
    "0x4107 NoName()\n"
    "0x4108 Odd.Name(I:X*)\n"
    "0x4109 Strings(S:First*,S:Second*)\n";

// Opcodes are decimal here. Everything mixes two objects, a point, three integers and two strings
// in one signature, and Meta takes another action as its argument. Spell and Shout take symbols
// from SPELL.IDS and SHOUTIDS.IDS.
const char* const action_ids =
    "IDS V1.0\n"
    "0 NoAction()\n"
    "1 SmallWait(I:Time*)\n"
    "3 Attack(O:Target*)\n"
    "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
    "15 GiveItem(S:Object*,O:Target*)\n"
    "23 MoveToPoint(P:Point*)\n"
    "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
    "31 Spell(O:Target*,I:Spell*Spell)\n"
    "41 DisplayString(O:Object*,I:StrRef*)\n"
    "82 CreateItem(S:ResRef*,I:Usage1*,I:Usage2*,I:Usage3*)\n"
    "106 Shout(I:ID*Shoutids)\n"
    "113 ForceSpellRES(S:RES*,O:Target*)\n"
    "202 DisplayStringHead(O:Object*,I:StrRef*)\n"
    "243 SetTwoGlobals(S:Name*,S:Area*,S:Name2*,S:Area2*)\n"
    "289 SpellCastEffect(O:Source*,S:Voice*,S:Sound1*,S:Sound2*)\n"
    "298 MarkSpellAndObject(S:Spells*,O:Target*,I:Flags*)\n"
    "300 Meta(A:Action*)\n"
    "301 Everything(O:Who*,O:Where*,P:Point*,I:A*,I:B*,I:C*,S:X*,S:Y*)\n"
    "302 TwoStrings(S:A*,S:B*)\n";

// Pads the signature with zero bytes to size, then writes strref at offset unless offset is
// negative. With ("SPL V1  ", 12, 8, 5) the signature fills bytes 0 to 7 and the number 5 fills
// bytes 8 to 11. The caller must choose a size that leaves room for those four bytes.
std::string stub(const std::string& signature, size_t size, long long offset, std::int32_t strref) {
  std::string s = signature;
  s.resize(size, '\0');
  if (offset >= 0) write_int32(s, offset, strref);
  return s;
}

}  // namespace

// An entry's place in the braces is its string number, and the stubs below refer to 3, 4 and 5, so
// new entries belong at the end.
tlk_table script_game_dialog() {
  return {tlk_text("<NO TEXT>"),   tlk_text("Hello there"),       tlk_text("Good bye"),  tlk_text("Bob the Guard"),
          tlk_text("Long Sword"), tlk_text("Magic Missile", "MM"), tlk_text("Two\nlines")};
}

Script_game::Script_game(script_style style) {
  // Emptied before anything is loaded, so that tables cached for an earlier game cannot answer for
  // this one.
  ids_tables::state = {};
  Game_fixture& f = fixture_;
  f.resource("data\\movies.bif", "FLYTHR01.MVE", "movie");
  f.dialog = script_game_dialog();
  f.file("override/TRIGGER.IDS", trigger_ids);
  f.file("override/ACTION.IDS", action_ids);
  f.file("override/OBJECT.IDS",
         "IDS V1.0\n0 Nothing\n1 Myself\n2 LeaderOf\n14 NearestEnemyOf\n16 LastAttackerOf\n19 LastSeenBy\n"
         "21 Player1\n22 Player2\n");
  f.file("override/EA.IDS", "IDS V1.0\n0 ANYONE\n2 PC\n255 ENEMY\n");
  f.file("override/GENERAL.IDS", "IDS V1.0\n1 HUMANOID\n2 ANIMAL\n");
  f.file("override/RACE.IDS", "IDS V1.0\n1 HUMAN\n2 ELF\n");
  f.file("override/CLASS.IDS", "IDS V1.0\n1 MAGE\n2 FIGHTER\n");
  f.file("override/SPECIFIC.IDS", "IDS V1.0\n1 NORMAL\n5 ODD.ONE\n");
  f.file("override/GENDER.IDS", "IDS V1.0\n1 MALE\n2 FEMALE\n");
  f.file("override/ALIGN.IDS", "IDS V1.0\n0x11 LAWFUL_GOOD\n");
  f.file("override/SUBRACE.IDS", "IDS V1.0\n1 DROW\n");
  f.file("override/ALIGNMNT.IDS", "IDS V1.0\n0x11 LAWFUL_GOOD\n");
  f.file("override/AVCLASS.IDS", "IDS V1.0\n3 BARD\n");
  f.file("override/CLASSMSK.IDS", "IDS V1.0\n8 CLERIC\n");
  f.file("override/FACTION.IDS", "IDS V1.0\n4 DUSTMEN\n");
  f.file("override/TEAM.IDS", "IDS V1.0\n6 BLUE\n");
  f.file("override/BOOLEAN.IDS", "IDS V1.0\n0 FALSE\n1 TRUE\n");
  f.file("override/ASTYLES.IDS", "IDS V1.0\n1 MELEE\n2 RANGED\n");
  f.file("override/SPELL.IDS", "IDS V1.0\n2101 WIZARD_MAGIC_MISSILE\n2102 WIZARD_SLEEP\n");
  f.file("override/SHOUTIDS.IDS", "IDS V1.0\n1 ALERT\n");
  f.file("override/AR0100.ARE", "AREAV1.0");
  f.file("override/BOB.CRE", stub("CRE V1.0", 16, 12, 3));
  f.file("override/SWORD.ITM", stub("ITM V1  ", 16, 12, 4));
  f.file("override/SPWI101.SPL", stub("SPL V1  ", 12, 8, 5));
  // One byte shorter than BOB.CRE, whose name number takes bytes 12 to 15. The offset of -1 keeps
  // stub from writing past the end.
  f.file("override/SHORT.CRE", stub("CRE V1.0", 15, -1, 0));
  // The string table and all files are handed over before this call, and the game is loaded from
  // the result.
  f.build();
  use_ = std::make_unique<Game_in_use>(f);
  // The style belongs to the loaded game, and get() goes through use_, so this has to come after
  // use_ is set. For BG2 the style found by loading stays as it is.
  if (style != script_style::BG2) get().script_style = style;
}

Script_game::~Script_game() {
  // The game is let go while fixture_ still exists, and the cache is emptied after it so that
  // nothing read from these tables reaches the next test.
  use_.reset();
  ids_tables::state = {};
}

}  // namespace kemlu::testing
