// 2DA patches.
//
// | kind | written | effect |
// |---|---|---|
// | READ_2DA_ENTRY | READ_2DA_ENTRY row column required variable | table read |
// | READ_2DA_ENTRIES_NOW | READ_2DA_ENTRIES_NOW array required | the whole table into an array |
// | READ_2DA_ENTRY_FORMER | READ_2DA_ENTRY_FORMER array row column variable | a cell of a table read before |
// | COUNT_2DA_ROWS | COUNT_2DA_ROWS required variable | rows with enough columns |
// | COUNT_2DA_COLS | COUNT_2DA_COLS variable | columns of the table |
// | SET_2DA_ENTRY | SET_2DA_ENTRY row column required value | one cell changed |
// | SET_2DA_ENTRY_LATER | SET_2DA_ENTRY_LATER queue row column value | a change queued |
// | SET_2DA_ENTRIES_NOW | SET_2DA_ENTRIES_NOW queue required | the queued changes applied |
// | INSERT_2DA_ROW | INSERT_2DA_ROW row required text | a row inserted |
// | REMOVE_2DA_ROW | REMOVE_2DA_ROW row required | a row removed |
// | PRETTY_PRINT_2DA | PRETTY_PRINT_2DA [indentation] | the table laid out in columns |
#include "install/tppatch_kinds.h"

namespace kemlu::tppatch {

void read(const std::string&, game&, const std::string&, const Tp_Patch::READ_2DA_ENTRY&) { not_built("READ_2DA_ENTRY"); }
void patch(const Context&, std::string&, const Tp_Patch::READ_2DA_ENTRIES_NOW&) { not_built("READ_2DA_ENTRIES_NOW"); }
void patch(const Context&, std::string&, const Tp_Patch::READ_2DA_ENTRY_FORMER&) { not_built("READ_2DA_ENTRY_FORMER"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::COUNT_2DA_ROWS&) { not_built("COUNT_2DA_ROWS"); }
void read(const std::string&, game&, const std::string&, const Tp_Patch::COUNT_2DA_COLS&) { not_built("COUNT_2DA_COLS"); }
void patch(const Context&, std::string&, const Tp_Patch::SET_2DA_ENTRY&) { not_built("SET_2DA_ENTRY"); }
void patch(const Context&, std::string&, const Tp_Patch::SET_2DA_ENTRY_LATER&) { not_built("SET_2DA_ENTRY_LATER"); }
void patch(const Context&, std::string&, const Tp_Patch::SET_2DA_ENTRIES_NOW&) { not_built("SET_2DA_ENTRIES_NOW"); }
void patch(const Context&, std::string&, const Tp_Patch::INSERT_2DA_ROW&) { not_built("INSERT_2DA_ROW"); }
void patch(const Context&, std::string&, const Tp_Patch::REMOVE_2DA_ROW&) { not_built("REMOVE_2DA_ROW"); }
void patch(const Context&, std::string&, const Tp_Patch::PRETTY_PRINT_2DA&) { not_built("PRETTY_PRINT_2DA"); }

}  // namespace kemlu::tppatch
