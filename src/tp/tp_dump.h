// The canonical text of an installation-script syntax tree: one line of
// S-expression text per tree, for golden tests of both grammars and for
// debugging. Two trees print alike exactly when they hold the same kinds
// and values. It is not script text; the script printer is elsewhere.
//
// The form: a kind without fields is its name (ONE, CLEAR_MEMORY); a kind
// or record with fields is (NAME field ...) with the fields in their
// order; a literal string expression is just its quoted text; texts are
// in double quotes with \" \\ \n \r \t and \xHH for other bytes outside
// ' '..'~'; booleans are true and false; an option is none or (some x); a
// list is [x y ...]; a pair or triple is (x y) or (x y z); a game-text
// reference is (STRING_REF n), (TRANS_REF n) or (LOCAL_STRING "male"
// "male sound" "female" "female sound").
#pragma once

#include <string>

#include "tp/tp.h"

namespace kemlu::tp_dump {

std::string dump(const Start& s);
std::string dump(const Tp_File& f);
std::string dump(const Tp_Lang& l);
std::string dump(const Tp_Mod& m);
std::string dump(const Tp_Flag& f);
std::string dump(const Tp_Mod_Flag& f);
std::string dump(const Tp_Action& a);
std::string dump(const Tp_Action_list& l);
std::string dump(const Tp_Patch& p);
std::string dump(const Tp_Patch_list& l);
std::string dump(const Patch_Exp& e);
std::string dump(const pe_str& s);
std::string dump(const pe_tlk_str& s);
std::string dump(const Tp_When& w);
std::string dump(const Tp_Local_Declaration& d);
std::string dump(const tlk_string& t);

/// A quoted text as the dump writes it.
std::string quote(std::string_view text);

}  // namespace kemlu::tp_dump
