// External commands, archive building and the UNINSTALL action.
//
// | kind | written | effect |
// |---|---|---|
// | AT_NOW | AT_NOW command [EXACT] | run a command now |
// | AT_INTERACTIVE_NOW | AT_INTERACTIVE_NOW command [EXACT] | as AT_NOW, only while interactive |
// | AT_EXIT | AT_EXIT command [EXACT] | run a command at the end of the run |
// | AT_INTERACTIVE_EXIT | AT_INTERACTIVE_EXIT command [EXACT] | as AT_EXIT, only while interactive |
// | AT_UNINSTALL | AT_UNINSTALL command [EXACT] | nothing at install time (run when uninstalling) |
// | AT_INTERACTIVE_UNINSTALL | AT_INTERACTIVE_UNINSTALL command [EXACT] | nothing at install time |
// | BIFF | BIFF / MAKE_BIFF name BEGIN (directory pattern)... END | pack files into a new archive and rewrite chitin.key |
// | UNINSTALL | UNINSTALL tp2 component | uninstall a component of a mod |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::AT_NOW&) { tppatch::not_built("AT_NOW"); }
void run(const Context&, const Tp_Action::AT_INTERACTIVE_NOW&) { tppatch::not_built("AT_INTERACTIVE_NOW"); }
void run(const Context&, const Tp_Action::AT_EXIT&) { tppatch::not_built("AT_EXIT"); }
void run(const Context&, const Tp_Action::AT_INTERACTIVE_EXIT&) { tppatch::not_built("AT_INTERACTIVE_EXIT"); }
void run(const Context&, const Tp_Action::AT_UNINSTALL&) { tppatch::not_built("AT_UNINSTALL"); }
void run(const Context&, const Tp_Action::AT_INTERACTIVE_UNINSTALL&) { tppatch::not_built("AT_INTERACTIVE_UNINSTALL"); }
void run(const Context&, const Tp_Action::BIFF&) { tppatch::not_built("BIFF"); }
void run(const Context&, const Tp_Action::UNINSTALL&) { tppatch::not_built("UNINSTALL"); }

}  // namespace kemlu::tpaction
