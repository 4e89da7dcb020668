// Script arrays: the array kinds shared by the action and the patch side
// (see tparray.h).
#include "install/tparray.h"

#include <vector>

#include "base/var.h"
#include "install/tppe.h"

namespace kemlu::tparray {

namespace {

Ref<pe_str> literal(std::string text) { return pe_str::make(pe_str::LITERAL{std::move(text)}); }

// The element reference array(indices), named with its key recorded (the
// form written on the left of an assignment) or read as a value.
std::string evaluate(const Ref<pe_str>& array, Pe_str_list indices, bool as_value) {
  const Ref<pe_str> reference = pe_str::make(pe_str::DOLLARS{array, std::move(indices), as_value, !as_value});
  return tppe::eval_pe_str(*reference);
}

void bind_element(const Ref<pe_str>& array, const Ref<pe_str>& index, std::string text) {
  var::set_string(evaluate(array, {index}, false), std::move(text));
}

}  // namespace

void set_element(const Ref<pe_str>& array, std::string index, std::string text) {
  bind_element(array, literal(std::move(index)), std::move(text));
}

void declare(const pe_str& array) {
  const std::string base = tppe::eval_pe_str(array);
  if (!var::state.array_key_table.contains(base)) var::state.array_key_table.replace(base, var::Array_keys{});
}

void define_array(const Ref<pe_str>& array, const Texts& values) {
  for (size_t i = 0; i < values.size(); ++i) set_element(array, std::to_string(i), var::get_string(values[i]));
}

void define_associative_array(const Ref<pe_str>& array, const Pe_str_pairs& entries) {
  for (const auto& [key, value] : entries) bind_element(array, key, var::get_string(tppe::eval_pe_str(*value)));
}

void clear_array(const pe_str& array) {
  const std::string base = tppe::eval_pe_str(array);
  while (var::state.array_key_table.remove(base)) {
  }
}

void php_each(const pe_str& array, const pe_str& key, const pe_str& value, const std::function<void()>& body) {
  const std::string name = var::get_string(tppe::eval_pe_str(array));
  // A copy: the body may record keys or clear the array.
  std::vector<var::array_key> keys;
  if (const var::Array_keys* recorded = var::state.array_key_table.find(name)) keys = recorded->oldest_first();
  const Ref<pe_str> base = literal(name);
  const std::string value_var = tppe::eval_pe_str(value);
  const std::string key_var = tppe::eval_pe_str(key);
  std::vector<std::string> shadows;  // key_var_0, key_var_1 ...
  for (const var::array_key& k : keys) {
    while (shadows.size() < k.size()) shadows.push_back(key_var + "_" + std::to_string(shadows.size()));
    var::set_string(key_var, k.empty() ? std::string() : k.front());
    Pe_str_list indices;
    indices.reserve(k.size());
    for (size_t j = 0; j < k.size(); ++j) {
      var::add_local_string(shadows[j], k[j]);
      indices.push_back(literal(k[j]));
    }
    var::set_string(value_var, evaluate(base, std::move(indices), true));
    body();
    for (size_t j = 0; j < k.size(); ++j) var::remove_local(shadows[j]);
  }
}

}  // namespace kemlu::tparray
