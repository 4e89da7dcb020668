// Small printers of the installation engine: value and string expressions
// as script-like text (for ambiguity warnings and the value trace), the
// label of each action kind (the name its timing is kept under), the 34
// default prompts every TP2 installation starts from, and the body of a
// compiled script. The printed expressions are for reading; nothing parses
// them again.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compile/dc.h"
#include "tp/tp.h"

namespace kemlu::tp_print {

/// A value expression as text, every level in its own parentheses: 1 + 2
/// prints as ((1) + (2)).
std::string pe_to_str(const Patch_Exp& e);
/// A string expression as text: a literal as it is, EVALUATE_BUFFER s,
/// LOWERCASE s, UPPERCASE s, and an array element as $base( i1 i2).
std::string pe_str_str(const pe_str& s);

/// The label of an action's kind: its keyword, with the shared labels of
/// the kinds several keywords build (COPY, APPEND, EXTEND_TOP,
/// TP_ALTER_TLK_* ...).
std::string action_to_str(const Tp_Action& a);

/// One translation entry: its number and its text.
using Trans_entry = std::pair<int, tlk_string>;
/// The default prompts, -1000 to -1033 in that order, each a local string
/// whose four fields hold the prompt's text.
std::vector<Trans_entry> default_strings();
/// Adds the default prompts to the translation table in force, one entry
/// per call of add_trans_strings, -1000 first.
void init_default_strings(const std::function<void(const std::vector<Trans_entry>&)>& add_trans_strings);

/// The condition-response blocks of a compiled script: everything after
/// its first line up to the line feed before its final "SC" line. An empty
/// text gives the empty text; a text without a line feed or an "S" prints
/// "ERROR: not a BCS script\n" and fails with "not a BCS script".
std::string body_of_script(std::string_view text);

}  // namespace kemlu::tp_print
