// Canonical one-line text of syntax trees (see tp_dump.h for the form).
// Every kind and record lists its own fields, so one generic printer
// serves every type of the tree.
#include "tp/tp_dump.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "game/load.h"

namespace kemlu::tp_dump {
namespace {

// Printer picks a put overload by shape: a type with node and kind_name() is printed through
// std::visit on its node, so each kind supplies its own name and fields.
template <class T>
concept Variant_node = requires(const T& t) { t.node; t.kind_name(); };
// Excluding Variant_node keeps the two generic put overloads apart; a type meeting both sets of
// requirements would otherwise make the call ambiguous.
template <class T>
concept Record = requires(const T& t) { t.fields(); T::name; } && !Variant_node<T>;

// The overloads call one another recursively and append to out. As members of one class they see
// each other whatever their order. Fixed text goes straight to out: a string literal passed to put
// would convert to bool and print true.
struct Printer {
  std::string out;

  void put(const std::string& s) { out += quote(s); }
  void put(bool b) { out += b ? "true" : "false"; }
  void put(int n) { out += std::to_string(n); }
  void put(script_style s) { out += script_style_name(s); }
  void put(const tlk_string& t) {
    switch (t.kind) {
      case tlk_string::STRING_REF: out += "(STRING_REF " + std::to_string(t.number) + ")"; return;
      case tlk_string::TRANS_REF: out += "(TRANS_REF " + std::to_string(t.number) + ")"; return;
      case tlk_string::LOCAL_STRING:
        out += "(LOCAL_STRING ";
        put(t.local.male);
        out += ' ';
        put(t.local.male_sound);
        out += ' ';
        put(t.local.female);
        out += ' ';
        put(t.local.female_sound);
        out += ')';
        return;
    }
    // Reached only when kind holds none of the three values above.
    out += "(tlk_string ?)";
  }
  /// The ADD_STORE_ITEM cell: its current value.
  void put(const std::shared_ptr<bool>& cell) {
    if (cell) put(*cell); else out += "null";
  }
  void put(const pe_str& s) {
    // Other kinds go to put_variant directly, because put(s) would select this same overload again
    // and never end.
    if (auto lit = s.get_if<pe_str::LITERAL>()) put(lit->text);
    else put_variant(s);
  }
  template <Variant_node T>
  void put(const T& v) { put_variant(v); }
  template <Record T>
  void put(const T& r) {
    out += '(';
    out += T::name;
    put_fields(r.fields());
    out += ')';
  }
  template <class T>
  void put(const std::shared_ptr<const T>& p) {
    // The pointer itself leaves no mark in the text, so a node reached from two places is printed
    // in full both times.
    if (p) put(*p); else out += "null";
  }
  template <class T>
  void put(const std::optional<T>& o) {
    if (!o) { out += "none"; return; }
    out += "(some ";
    put(*o);
    out += ')';
  }
  template <class T>
  void put(const std::vector<T>& l) {
    out += '[';
    // Separators go before every element but the first: {1, 2} gives [1 2] and an empty list gives
    // [].
    for (size_t i = 0; i < l.size(); ++i) {
      if (i) out += ' ';
      put(l[i]);
    }
    out += ']';
  }
  template <class T, size_t N>
  void put(const std::array<T, N>& a) {
    out += '(';
    for (size_t i = 0; i < N; ++i) {
      if (i) out += ' ';
      put(a[i]);
    }
    out += ')';
  }
  template <class A, class B>
  void put(const std::pair<A, B>& p) {
    out += '(';
    put(p.first);
    out += ' ';
    put(p.second);
    out += ')';
  }

  template <class T>
  void put_variant(const T& v) {
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          // The field count is taken from the return type at compile time, so fields() must return
          // its tuple by value; tuple_size does not accept a reference.
          constexpr size_t n = std::tuple_size_v<decltype(k.fields())>;
          if constexpr (n == 0) {
            out += K::name;
          } else {
            out += '(';
            out += K::name;
            put_fields(k.fields());
            out += ')';
          }
        },
        v.node);
  }
  template <class Tuple>
  void put_fields(const Tuple& t) {
    // The comma fold runs left to right, which keeps the fields in tuple order, each with a space
    // before it. An empty tuple adds nothing.
    std::apply([&](const auto&... f) { ((out += ' ', put(f)), ...); }, t);
  }
};

template <class T>
std::string run(const T& t) {
  Printer p;
  p.put(t);
  // out is a member, not a local variable, so without std::move the return would copy it.
  return std::move(p.out);
}

}  // namespace

std::string quote(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 2);
  r += '"';
  // Bytes are read as unsigned char so that 0xE9 prints as \xE9. A signed char would widen to
  // FFFFFFE9, and buf would cut that to \xFF.
  for (unsigned char c : text) {
    switch (c) {
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '\t': r += "\\t"; break;
      default:
        if (c < 0x20 || c > 0x7e) {
          // Room for the backslash, the x, two hex digits and the closing null.
          char buf[5];
          std::snprintf(buf, sizeof buf, "\\x%02X", c);
          r += buf;
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  r += '"';
  return r;
}

std::string dump(const Start& s) { return run(s); }
std::string dump(const Tp_File& f) { return run(f); }
std::string dump(const Tp_Lang& l) { return run(l); }
std::string dump(const Tp_Mod& m) { return run(m); }
std::string dump(const Tp_Flag& f) { return run(f); }
std::string dump(const Tp_Mod_Flag& f) { return run(f); }
std::string dump(const Tp_Action& a) { return run(a); }
std::string dump(const Tp_Action_list& l) { return run(l); }
std::string dump(const Tp_Patch& p) { return run(p); }
std::string dump(const Tp_Patch_list& l) { return run(l); }
std::string dump(const Patch_Exp& e) { return run(e); }
std::string dump(const pe_str& s) { return run(s); }
std::string dump(const pe_tlk_str& s) { return run(s); }
std::string dump(const Tp_When& w) { return run(w); }
std::string dump(const Tp_Local_Declaration& d) { return run(d); }
std::string dump(const tlk_string& t) { return run(t); }

}  // namespace kemlu::tp_dump
