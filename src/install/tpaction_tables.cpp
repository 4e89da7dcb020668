// Game-table actions.
//
// | kind | written | effect |
// |---|---|---|
// | APPEND | APPEND / APPEND_OUTER file text conditions [KEEP_CRLF] | append a line to a game table |
// | APPEND_COL | APPEND_COL file text [count] conditions | append a column to a game table |
// | SET_COL | (no syntax; built by ADD_KIT) | set a table column |
// | ADD_KIT | ADD_KIT ... | add a kit |
// | COPY_KIT | COPY_KIT old new (changes) | copy a kit |
// | ADD_MUSIC | ADD_MUSIC name file | add a music entry |
// | ADD_PROJECTILE | ADD_PROJECTILE file [IDS name] | add a projectile |
// | ADD_SPELL | ADD_SPELL file type level name patches conditions | add a spell |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::APPEND&) { tppatch::not_built("APPEND"); }
void run(const Context&, const Tp_Action::APPEND_COL&) { tppatch::not_built("APPEND_COL"); }
void run(const Context&, const Tp_Action::SET_COL&) { tppatch::not_built("SET_COL"); }
void run(const Context&, const Tp_Action::ADD_KIT&) { tppatch::not_built("ADD_KIT"); }
void run(const Context&, const Tp_Action::COPY_KIT&) { tppatch::not_built("COPY_KIT"); }
void run(const Context&, const Tp_Action::ADD_MUSIC&) { tppatch::not_built("ADD_MUSIC"); }
void run(const Context&, const Tp_Action::ADD_PROJECTILE&) { tppatch::not_built("ADD_PROJECTILE"); }
void run(const Context&, const Tp_Action::ADD_SPELL&) { tppatch::not_built("ADD_SPELL"); }

}  // namespace kemlu::tpaction
