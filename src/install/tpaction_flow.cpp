// Action control flow, variables, arrays and loops.
//
// | kind | written | effect |
// |---|---|---|
// | ACTION_IF | ACTION_IF expression BEGIN actions END [ELSE ...] | choose between two action lists |
// | OUTER_SET | OUTER_SET variable = expression | set an integer variable |
// | OUTER_SPRINT | OUTER_SPRINT variable text | set a text variable (string references allowed) |
// | OUTER_TEXT_SPRINT | OUTER_TEXT_SPRINT variable text | set a text variable |
// | OUTER_WHILE | OUTER_WHILE expression BEGIN actions END | loop over actions |
// | OUTER_FOR | OUTER_FOR (patches ; expression ; patches) BEGIN actions END | counted loop over actions |
// | ACTION_FOR_EACH | ACTION_FOR_EACH variable IN texts BEGIN actions END | run the actions once per text |
// | ACTION_PHP_EACH | ACTION_PHP_EACH array AS key => value BEGIN actions END | run the actions once per recorded array key |
// | ACTION_DEFINE_ARRAY | ACTION_DEFINE_ARRAY name BEGIN texts END | fill an array with the texts |
// | ACTION_DEFINE_ASSOCIATIVE_ARRAY | ACTION_DEFINE_ASSOCIATIVE_ARRAY array BEGIN key => value ... END | fill an array by keys |
// | ACTION_CLEAR_ARRAY | ACTION_CLEAR_ARRAY name | forget the recorded keys of an array |
// | ACTION_BASH_FOR | ACTION_BASH_FOR (directory pattern)... BEGIN actions END | run the actions once per matching file |
// | GET_FILE_ARRAY | GET_FILE_ARRAY / GET_DIRECTORY_ARRAY array directory pattern | fill an array with the matching files or directories |
// | OUTER_PATCH | OUTER_PATCH text BEGIN patches END | run patches over a text, for their side effects |
// | OUTER_PATCH_SAVE | OUTER_PATCH_SAVE variable text BEGIN patches END | patch a text and store the result |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::ACTION_IF&) { tppatch::not_built("ACTION_IF"); }
void run(const Context&, const Tp_Action::OUTER_SET&) { tppatch::not_built("OUTER_SET"); }
void run(const Context&, const Tp_Action::OUTER_SPRINT&) { tppatch::not_built("OUTER_SPRINT"); }
void run(const Context&, const Tp_Action::OUTER_TEXT_SPRINT&) { tppatch::not_built("OUTER_TEXT_SPRINT"); }
void run(const Context&, const Tp_Action::OUTER_WHILE&) { tppatch::not_built("OUTER_WHILE"); }
void run(const Context&, const Tp_Action::OUTER_FOR&) { tppatch::not_built("OUTER_FOR"); }
void run(const Context&, const Tp_Action::ACTION_FOR_EACH&) { tppatch::not_built("ACTION_FOR_EACH"); }
void run(const Context&, const Tp_Action::ACTION_PHP_EACH&) { tppatch::not_built("ACTION_PHP_EACH"); }
void run(const Context&, const Tp_Action::ACTION_DEFINE_ARRAY&) { tppatch::not_built("ACTION_DEFINE_ARRAY"); }
void run(const Context&, const Tp_Action::ACTION_DEFINE_ASSOCIATIVE_ARRAY&) { tppatch::not_built("ACTION_DEFINE_ASSOCIATIVE_ARRAY"); }
void run(const Context&, const Tp_Action::ACTION_CLEAR_ARRAY&) { tppatch::not_built("ACTION_CLEAR_ARRAY"); }
void run(const Context&, const Tp_Action::ACTION_BASH_FOR&) { tppatch::not_built("ACTION_BASH_FOR"); }
void run(const Context&, const Tp_Action::GET_FILE_ARRAY&) { tppatch::not_built("GET_FILE_ARRAY"); }
void run(const Context&, const Tp_Action::OUTER_PATCH&) { tppatch::not_built("OUTER_PATCH"); }
void run(const Context&, const Tp_Action::OUTER_PATCH_SAVE&) { tppatch::not_built("OUTER_PATCH_SAVE"); }

}  // namespace kemlu::tpaction
