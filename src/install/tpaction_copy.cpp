// The copy family, MOVE and MKDIR.
//
// | kind | written | effect |
// |---|---|---|
// | COPY | COPY / COPY_EXISTING / COPY_EXISTING_REGEXP ... | copy files or game resources, patch them, write them with backup |
// | COPY_LARGE | COPY_LARGE [+] [GLOB] (source destination)... | copy files without loading them whole |
// | COPY_RANDOM | COPY_RANDOM (files)... patches conditions | copy game resources onto each other in a random order |
// | COPY_ALL_GAM_FILES | COPY_ALL_GAM_FILES patches conditions | patch the game's baldur.gam and every saved game's baldur.gam |
// | MOVE | MOVE (source destination)... | rename files, recording each move for uninstall |
// | MKDIR | MKDIR directories | create directories |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::COPY&) { tppatch::not_built("COPY"); }
void run(const Context&, const Tp_Action::COPY_LARGE&) { tppatch::not_built("COPY_LARGE"); }
void run(const Context&, const Tp_Action::COPY_RANDOM&) { tppatch::not_built("COPY_RANDOM"); }
void run(const Context&, const Tp_Action::COPY_ALL_GAM_FILES&) { tppatch::not_built("COPY_ALL_GAM_FILES"); }
void run(const Context&, const Tp_Action::MOVE&) { tppatch::not_built("MOVE"); }
void run(const Context&, const Tp_Action::MKDIR&) { tppatch::not_built("MKDIR"); }

}  // namespace kemlu::tpaction
