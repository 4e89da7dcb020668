// The small actions of the interpreter.
//
// | kind | written | effect |
// |---|---|---|
// | CLEAR_MEMORY | CLEAR_MEMORY | forget every script variable, keep a few installation variables |
// | CLEAR_IDS_MAP | CLEAR_IDS_MAP | forget the game's cached IDS tables |
// | SILENT | SILENT | stop console output of progress messages |
// | VERBOSE | VERBOSE | resume console output |
// | ACTION_READLN | ACTION_READLN variable | read a console line into a variable, or replay a recorded answer |
// | RANDOM_SEED | RANDOM_SEED expression | seed the pseudo-random generator |
// | INLINED_FILE | <<<<<<<< name text >>>>>>>> | define an in-memory file |
// | REQUIRE_FILE | REQUIRE_FILE file message | fail unless the file exists |
// | FORBID_FILE | FORBID_FILE file message | fail if the file exists |
// | FAIL | FAIL message | fail with a message |
// | PRINT | PRINT message | print a message |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::CLEAR_MEMORY&) { tppatch::not_built("CLEAR_MEMORY"); }
void run(const Context&, const Tp_Action::CLEAR_IDS_MAP&) { tppatch::not_built("CLEAR_IDS_MAP"); }
void run(const Context&, const Tp_Action::SILENT&) { tppatch::not_built("SILENT"); }
void run(const Context&, const Tp_Action::VERBOSE&) { tppatch::not_built("VERBOSE"); }
void run(const Context&, const Tp_Action::ACTION_READLN&) { tppatch::not_built("ACTION_READLN"); }
void run(const Context&, const Tp_Action::RANDOM_SEED&) { tppatch::not_built("RANDOM_SEED"); }
void run(const Context&, const Tp_Action::INLINED_FILE&) { tppatch::not_built("INLINED_FILE"); }
void run(const Context&, const Tp_Action::REQUIRE_FILE&) { tppatch::not_built("REQUIRE_FILE"); }
void run(const Context&, const Tp_Action::FORBID_FILE&) { tppatch::not_built("FORBID_FILE"); }
void run(const Context&, const Tp_Action::FAIL&) { tppatch::not_built("FAIL"); }
void run(const Context&, const Tp_Action::PRINT&) { tppatch::not_built("PRINT"); }

}  // namespace kemlu::tpaction
