// The script tables a small game needs so that the trigger and action
// texts of its dialogues compile and print: TRIGGER, ACTION and OBJECT
// with a few entries, and the object specifier tables.
#pragma once

#include "support/game_fixture.h"

namespace kemlu::testing {

/// Writes into override/:
/// - TRIGGER.IDS: Global(S:Name*,S:Area*,I:Value*), NumTimesTalkedTo(I:Num*),
///   See(O:Object*), True();
/// - ACTION.IDS: SmallWait(I:Time*), SetGlobal(S:Name*,S:Area*,I:Value*),
///   DestroySelf(), DisplayStringHead(O:Object*,I:StrRef*);
/// - OBJECT.IDS: Nothing 0, Myself 1, Player1 21;
/// - EA, GENERAL, RACE, CLASS, SPECIFIC, GENDER, ALIGN: ANYONE 0 (EA) or
///   NONE 0.
void add_script_tables(Game_fixture& f);

}  // namespace kemlu::testing
