// Compiling, script extension and string-table actions.
//
// | kind | written | effect |
// |---|---|---|
// | COMPILE | COMPILE [EVALUATE_BUFFER] files patches [USING tra files] | compile D and BAF files |
// | EXTEND_TOP | EXTEND_TOP / EXTEND_TOP_REGEXP target source patches [USING ...] | prepend a compiled script to game scripts |
// | EXTEND_BOTTOM | EXTEND_BOTTOM / EXTEND_BOTTOM_REGEXP target source patches [USING ...] | append a compiled script to game scripts |
// | STRING_SET | STRING_SET (target text)... [USING tra file] | overwrite string-table entries |
// | STRING_SET_EVALUATE | STRING_SET_EVALUATE (expression text)... [USING tra file] | as STRING_SET with evaluated targets |
// | STRING_SET_RANGE | STRING_SET_RANGE from to USING tra file | overwrite a range of entries from a translation file |
// | ALTER_TLK | ALTER_TLK BEGIN patches END | patch the text of every string-table entry |
// | ALTER_TLK_RANGE | ALTER_TLK_RANGE from to BEGIN patches END | patch the text of a range of entries |
// | ALTER_TLK_LIST | ALTER_TLK_LIST BEGIN expressions END BEGIN patches END | patch the text of listed entries |
#include "install/tpaction_kinds.h"

namespace kemlu::tpaction {

void run(const Context&, const Tp_Action::COMPILE&) { tppatch::not_built("COMPILE"); }
void run(const Context&, const Tp_Action::EXTEND_TOP&) { tppatch::not_built("EXTEND_TOP"); }
void run(const Context&, const Tp_Action::EXTEND_BOTTOM&) { tppatch::not_built("EXTEND_BOTTOM"); }
void run(const Context&, const Tp_Action::STRING_SET&) { tppatch::not_built("STRING_SET"); }
void run(const Context&, const Tp_Action::STRING_SET_EVALUATE&) { tppatch::not_built("STRING_SET_EVALUATE"); }
void run(const Context&, const Tp_Action::STRING_SET_RANGE&) { tppatch::not_built("STRING_SET_RANGE"); }
void run(const Context&, const Tp_Action::ALTER_TLK&) { tppatch::not_built("ALTER_TLK"); }
void run(const Context&, const Tp_Action::ALTER_TLK_RANGE&) { tppatch::not_built("ALTER_TLK_RANGE"); }
void run(const Context&, const Tp_Action::ALTER_TLK_LIST&) { tppatch::not_built("ALTER_TLK_LIST"); }

}  // namespace kemlu::tpaction
