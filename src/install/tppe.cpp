// TEMPORARY stand-in for the value-expression evaluator (see tppe.h).
#include "install/tppe.h"

#include <variant>

#include "base/error.h"
#include "base/latin1.h"
#include "base/var.h"
#include "compile/dc.h"

namespace kemlu::tppe {

namespace {

std::int32_t wrap(long long v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

std::int32_t value_of(const std::string& s) {
  try {
    size_t used = 0;
    long long v = std::stoll(s, &used, 0);
    if (used == s.size()) return wrap(v);
  } catch (...) {
  }
  return var::get_int32(var::key_of(s));
}

}  // namespace

std::string eval_pe_str(const pe_str& s) {
  return std::visit(
      [](const auto& k) -> std::string {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, pe_str::LITERAL>) return k.text;
        else if constexpr (std::is_same_v<K, pe_str::EVALUATE_BUFFER>) return var::get_string(eval_pe_str(*k.s));
        else if constexpr (std::is_same_v<K, pe_str::LOWERCASE>) return lowercase(eval_pe_str(*k.s));
        else if constexpr (std::is_same_v<K, pe_str::UPPERCASE>) return uppercase(eval_pe_str(*k.s));
        else throw Failure("stand-in evaluator: no arrays");
      },
      s.node);
}

std::string eval_pe_tlk_str(game& g, const pe_tlk_str& t) {
  if (const auto* p = std::get_if<pe_tlk_str::PATCH_STRING>(&t.node)) return eval_pe_str(*p->s);
  return dc::single_string_of_tlk_string(g, std::get<pe_tlk_str::DLG_STRING>(t.node).s);
}

std::int32_t eval_pe(std::string_view buffer, game& g, const Patch_Exp& e) {
  using P = Patch_Exp;
  auto ev = [&](const Ref<Patch_Exp>& x) { return static_cast<long long>(eval_pe(buffer, g, *x)); };
  return std::visit(
      [&](const auto& k) -> std::int32_t {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, P::ONE>) return 1;
        else if constexpr (std::is_same_v<K, P::BUFFER_LENGTH>) return wrap(static_cast<long long>(buffer.size()));
        else if constexpr (std::is_same_v<K, P::VALUE>) return value_of(eval_pe_str(*k.s));
        else if constexpr (std::is_same_v<K, P::PLUS>) return wrap(ev(k.a) + ev(k.b));
        else if constexpr (std::is_same_v<K, P::MINUS>) return wrap(ev(k.a) - ev(k.b));
        else if constexpr (std::is_same_v<K, P::TIMES>) return wrap(ev(k.a) * ev(k.b));
        else if constexpr (std::is_same_v<K, P::GT>) return ev(k.a) > ev(k.b);
        else if constexpr (std::is_same_v<K, P::GTE>) return ev(k.a) >= ev(k.b);
        else if constexpr (std::is_same_v<K, P::LT>) return ev(k.a) < ev(k.b);
        else if constexpr (std::is_same_v<K, P::LTE>) return ev(k.a) <= ev(k.b);
        else if constexpr (std::is_same_v<K, P::EQUALS>) return ev(k.a) == ev(k.b);
        else if constexpr (std::is_same_v<K, P::NOT>) return ev(k.e) == 0;
        else if constexpr (std::is_same_v<K, P::AND>) return ev(k.a) != 0 && ev(k.b) != 0;
        else if constexpr (std::is_same_v<K, P::OR>) return ev(k.a) != 0 || ev(k.b) != 0;
        else if constexpr (std::is_same_v<K, P::BYTE_AT>) return static_cast<unsigned char>(buffer.at(ev(k.offset)));
        else if constexpr (std::is_same_v<K, P::VARIABLE_IS_SET>)
          return var::state.variables.contains(var::key_of(eval_pe_str(*k.variable)));
        else if constexpr (std::is_same_v<K, P::STRING_COMPARE>)
          return (eval_pe_str(*k.left) == eval_pe_str(*k.right)) == k.equality;
        else throw Failure("stand-in evaluator: kind not evaluated");
      },
      e.node);
}

}  // namespace kemlu::tppe
