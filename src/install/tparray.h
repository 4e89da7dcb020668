// Script arrays, as the array actions (tpaction_flow.cpp) and the array
// patches (tppatch_arrays.cpp) both work them. An array is a family of
// variables named by the array's name, an underscore and each index of a
// key (name_i1_i2 ...), together with the keys recorded for the array in
// the variable store's array-key table, newest first and each once, which
// the loops walk oldest first. Elements are named, recorded and read
// exactly as the element references of the script language ($name(i ...),
// tppe.h) are: these procedures build such references and evaluate them.
//
// The names of arrays follow one rule with one exception that scripts
// rely on: the kinds that define, clear or fill an array use the array
// operand's text as it evaluates; PHP_EACH also substitutes %NAME% in it.
// So ~%p%arr~ defines the array "%p%arr", while a PHP_EACH over ~%p%arr~
// walks the array named by p's value followed by "arr".
//
// Owns: the defining, filling, clearing and walking procedures. Does not:
// keep any state (the variable store does), or run loop bodies (the
// caller hands its body in).
#pragma once

#include <functional>
#include <string>

#include "tp/tp.h"

namespace kemlu::tparray {

/// Binds the element array(index) to text (a text binding), recording the
/// key: what SPRINT $array(~index~) ~text~ does.
void set_element(const Ref<pe_str>& array, std::string index, std::string text);

/// Gives the array a record without keys when it has none, so that it
/// exists even when nothing is put into it.
void declare(const pe_str& array);

// The kinds, on their operands as written.

/// DEFINE_ARRAY: element i (from 0) := the i-th text, %NAME%-substituted.
void define_array(const Ref<pe_str>& array, const Texts& values);
/// DEFINE_ASSOCIATIVE_ARRAY: for each pair in order, element key := value,
/// the value %NAME%-substituted, the key read as every index is.
void define_associative_array(const Ref<pe_str>& array, const Pe_str_pairs& entries);
/// CLEAR_ARRAY: forgets every record of the array's keys (all bindings of
/// its name in the table); the element variables keep their values.
void clear_array(const pe_str& array);

/// PHP_EACH array AS key => value: the array's name (%NAME%-substituted),
/// its keys and the two variables' names are taken once, before the first
/// pass, so keys recorded by the body are not visited. Each pass, oldest
/// key first: key := the first index, key_0, key_1 ... := each index
/// (shadowing bindings), value := the element's value; then body; then the
/// key_j bindings are removed. A failing body leaves that pass's key_j
/// bindings in place.
void php_each(const pe_str& array, const pe_str& key, const pe_str& value, const std::function<void()>& body);

}  // namespace kemlu::tparray
