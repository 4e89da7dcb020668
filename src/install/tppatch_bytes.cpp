// Byte reads and writes.
//
// | kind | written | effect |
// |---|---|---|
// | READ_BYTE | READ_BYTE / READ_SBYTE / READ_SHORT / READ_SSHORT / READ_LONG / READ_SLONG offset variable [ELSE value] | variable := the little-endian integer at the offset |
// | READ_ASCII | READ_ASCII offset variable [ELSE text] [(size) [NULL]] | variable := bytes at the offset |
// | READ_STRREF | READ_STRREF[_F/_S/_FS] offset variable [ELSE text] | as GET_STRREF on the reference at the offset |
// | GET_STRREF | GET_STRREF[_F/_S/_FS] reference variable | variable := the text (or sound) of that string-table entry |
// | WRITE_BYTE | WRITE_BYTE / WRITE_SHORT / WRITE_LONG offset value | 1, 2 or 4 bytes little-endian in place; THIS and STHIS available |
// | WRITE_ASCII | WRITE_ASCII / WRITE_EVALUATED_ASCII offset text [size] (and WRITE_ASCII_LIST) | the text, cut or NUL-padded to the size |
// | WRITE_ASCII_TERMINATED | WRITE_ASCII_TERMINATED offset text | the text and a NUL byte |
// | INSERT_BYTES | INSERT_BYTES offset count | count zero bytes inserted |
// | DELETE_BYTES | DELETE_BYTES offset count | count bytes removed |
// | SAY | SAY offset string | 4-byte reference of the string (a new entry when needed) |
// | SAY_EVALUATED | SAY_EVALUATED offset text | as SAY for the substituted text |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_BYTE&) { not_built("READ_BYTE"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_SBYTE&) { not_built("READ_SBYTE"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_SHORT&) { not_built("READ_SHORT"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_SSHORT&) { not_built("READ_SSHORT"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_LONG&) { not_built("READ_LONG"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_SLONG&) { not_built("READ_SLONG"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_ASCII&) { not_built("READ_ASCII"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_STRREF&) { not_built("READ_STRREF"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::GET_STRREF&) { not_built("GET_STRREF"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_BYTE&) { not_built("WRITE_BYTE"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_SHORT&) { not_built("WRITE_SHORT"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_LONG&) { not_built("WRITE_LONG"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_ASCII&) { not_built("WRITE_ASCII"); }
void patch(const Context&, std::string&, const Tp_Patch::WRITE_ASCII_TERMINATED&) { not_built("WRITE_ASCII_TERMINATED"); }
void patch(const Context&, std::string&, const Tp_Patch::INSERT_BYTES&) { not_built("INSERT_BYTES"); }
void patch(const Context&, std::string&, const Tp_Patch::DELETE_BYTES&) { not_built("DELETE_BYTES"); }
void patch(const Context&, std::string&, const Tp_Patch::SAY&) { not_built("SAY"); }
void patch(const Context&, std::string&, const Tp_Patch::SAY_EVALUATED&) { not_built("SAY_EVALUATED"); }

}  // namespace kemlu::tppatch
