// Script tables for small games.
#include "support/script_tables.h"

namespace kemlu::testing {

// Does not build the game, so a caller can add more files to f before building it.
void add_script_tables(Game_fixture& f) {
  f.file("override/TRIGGER.IDS",
         "IDS V1.0\n0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4018 NumTimesTalkedTo(I:Num*)\n"
         "0x401D See(O:Object*)\n0x4023 True()\n");
  f.file("override/ACTION.IDS",
         "IDS V1.0\n1 SmallWait(I:Time*)\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n55 DestroySelf()\n"
         "202 DisplayStringHead(O:Object*,I:StrRef*)\n");
  f.file("override/OBJECT.IDS", "IDS V1.0\n0 Nothing\n1 Myself\n21 Player1\n");
  f.file("override/EA.IDS", "IDS V1.0\n0 ANYONE\n");
  // These six tables have the same single entry; EA is written apart because its 0 is called
  // ANYONE.
  for (const char* name : {"GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"})
    f.file(std::string("override/") + name + ".IDS", "IDS V1.0\n0 NONE\n");
}

}  // namespace kemlu::testing
