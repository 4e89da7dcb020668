// What the reduction actions of the full installation-script grammar
// share: the argument array of one reduction, the values every
// nonterminal carries, the reversed lists that _List_Rev productions
// grow, and the production tables that each reduction file hands to the
// dispatch in tp_grammar.cpp.
//
// The productions are split by subject over several files, each listing
// its own (number, production text, action) entries:
//   tp_reduce_common.cpp         string entries, string expressions, lists,
//                                conditions, local declarations, value
//                                expressions, the TPA and TPP bodies
//   tp_reduce_frame.cpp          the TP2 frame, flags, languages, components
//                                and the small optional forms
//   tp_reduce_actions.cpp        actions
//   tp_reduce_patches.cpp        patches
//   tp_reduce_patch_control.cpp  patch control flow, tables, game files
// The dispatch checks at start-up that every production 0 to 486 is listed
// exactly once, with the right-hand-side length and left-hand side the
// parse tables give it. An entry whose action is null is a production not
// built yet: reducing it fails with "not built".
//
// Values. Tokens: STRING and SOUND carry their text with the bytes they
// stand at (tlexer::Token_text; a plain std::string is read alike), the
// three references (#n, @n, !n) their number (int), INLINED_FILE the pair
// (name, contents) (Inlined_file), keywords nothing. Nonterminals carry:
//   Start                      Ref<Start>
//   Tp_File                    Ref<Tp_File>
//   Tp_Action / Tp_Patch       Ref<Tp_Action> / Ref<Tp_Patch>
//   Tp_Flag / Tp_Mod_Flag      Ref<Tp_Flag> / Ref<Tp_Mod_Flag>
//   Tp_Mod                     Tp_Mod
//   Lse                        tlk_string
//   Lse_String, Sound_Opt      tlexer::Token_text (an empty Sound_Opt: std::string)
//   Patch_String_Left/Name/Right  Ref<pe_str>
//   Dlg_Or_Patch_String_Right  Ref<pe_tlk_str>
//   Patch_Exp, String_Ref_Or_Pe  Ref<Patch_Exp>
//   Seven_Patch_Exp / Eight_Patch_Exp  std::array<Ref<Patch_Exp>, 7 / 8>
//   Tp_When                    Ref<Tp_When>
//   Tp_Local_Declaration       Ref<Tp_Local_Declaration>
//   Optional_Store_Position    Ref<Optional_Store_Position>
//   Optional_Evaluate, Optional_Plus, Optional_Equip, Optional_2H,
//   Optional_Exact, Optional_Null_Terminated  bool
//   Optional_Then              nothing (the empty value)
//   Optional_Backup            Backup_option
//   Optional_Glob, Optional_Case_Sensitive, Optional_Match_Exact
//                              std::optional<bool>
// Every list is a Seq (in file order) of its element, its _List_Rev form
// (and Rev_Str_Str_List, Copy_Random_String_List_Inner_Rev) a Rev_list of
// the same element; Args::list gives the vector a tree node holds:
//   Tpa_File, Tp_Action_List   Ref<Tp_Action>
//   Tpp_File, Tp_Patch_List    Ref<Tp_Patch>
//   Tp_Flag_List / Tp_Mod_Flag_List  Ref<Tp_Flag> / Ref<Tp_Mod_Flag>
//   Tp_Lang_List / Tp_Mod_List Tp_Lang / Tp_Mod
//   Optional_Using, String_List, Nonempty_String_List, Upper_String_List
//                              std::string
//   Copy_Random_String_List(_Inner)  Texts
//   Str_Str_List               Text_pair
//   Str_Reg_List               Str_Reg
//   String_Lse_List            Lse_pair
//   Pe_Lse_List                Pe_lse_pair
//   DefineFunctionIntVar, PeStr_Pe_List  Exp_pair
//   DefineFunctionStrVar, LaunchFunctionRet, PeStr_PeStr_List,
//   Associative_String_List    Str_pair
//   DefineFunctionRet, Patch_String_Left_List, Patch_String_Right_List
//                              Ref<pe_str>
//   Patch_Exp_List             Ref<Patch_Exp>
//   Tp_When_List               Ref<Tp_When>
//   Tp_Local_Declaration_List  Ref<Tp_Local_Declaration>
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/parsing.h"
#include "elkhound/semantic_value.h"
#include "tp/tlexer.h"
#include "tp/tp.h"

namespace kemlu::tp_grammar {

using Value = elkhound::SemanticValue;

/// The value of an INLINED_FILE token: the file's name and its contents.
using Inlined_file = std::pair<std::string, std::string>;
/// The elements of the pair lists: two texts (Str_Str_List), a name and a
/// value (INT_VAR), two string expressions (STR_VAR, RET, "=>").
using Text_pair = std::pair<std::string, std::string>;
using Exp_pair = std::pair<Ref<pe_str>, Ref<Patch_Exp>>;
using Str_pair = std::pair<Ref<pe_str>, Ref<pe_str>>;
/// A STRING_SET entry and a STRING_SET_EVALUATE entry.
using Lse_pair = std::pair<std::string, tlk_string>;
using Pe_lse_pair = std::pair<Ref<Patch_Exp>, tlk_string>;
/// The backup sign after COPY: none, "+" (no backup) or "-" (in memory).
enum class Backup_option { NONE, PLUS, MINUS };

/// A list grown by a left-recursive _List_Rev production: each element is
/// put in front of the list so far, sharing it, so a list of n elements
/// costs n steps to build and one more to turn into file order. Immutable,
/// like every value: one list may stand in several readings at once.
template <class T>
class Rev_list {
  struct Node {
    T head;
    mutable std::shared_ptr<const Node> tail;
    Node(T h, std::shared_ptr<const Node> t) : head(std::move(h)), tail(std::move(t)) {}
    // A long list is freed in a loop, not by recursion through its tails.
    ~Node() {
      std::shared_ptr<const Node> t = std::move(tail);
      while (t && t.use_count() == 1) t = std::move(t->tail);
    }
  };

 public:
  Rev_list() = default;
  /// A list with x in front of this one.
  Rev_list push(T x) const {
    Rev_list r;
    r.first_ = std::make_shared<const Node>(std::move(x), first_);
    r.size_ = size_ + 1;
    return r;
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The elements newest first, as the list holds them.
  std::vector<T> newest_first() const {
    std::vector<T> out;
    out.reserve(size_);
    for (const Node* n = first_.get(); n; n = n->tail.get()) out.push_back(n->head);
    return out;
  }
  /// The elements oldest first: the list reversed, in file order.
  std::vector<T> reversed() const {
    std::vector<T> out(size_);
    size_t i = size_;
    for (const Node* n = first_.get(); n; n = n->tail.get()) out[--i] = n->head;
    return out;
  }

 private:
  std::shared_ptr<const Node> first_;
  size_t size_ = 0;
};

/// A list in file order, the value of every X_List (the non-_Rev form). It
/// is made from a _List_Rev value without copying, and elements may be put
/// in front of it, so building one costs nothing per element: the GLR
/// engine reduces "end of the list" after every element of a list whose
/// end is ambiguous, and the readings that end early die at once. The
/// elements are gathered into a vector when first asked for.
template <class T>
class Seq {
 public:
  Seq() = default;
  /// The elements of r, oldest first.
  static Seq of_reversed(Rev_list<T> r) {
    Seq s;
    s.back_ = std::move(r);
    return s;
  }
  /// A list with x in front of this one.
  Seq prepend(T x) const {
    Seq s;
    s.front_ = front_.push(std::move(x));
    s.back_ = back_;
    return s;
  }
  size_t size() const { return front_.size() + back_.size(); }
  /// The elements in file order.
  const std::vector<T>& vector() const {
    if (!memo_) {
      std::vector<T> v = front_.newest_first();
      std::vector<T> rest = back_.reversed();
      v.insert(v.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
      memo_ = std::make_shared<const std::vector<T>>(std::move(v));
    }
    return *memo_;
  }

 private:
  Rev_list<T> front_;  ///< put in front, first one at the head
  Rev_list<T> back_;   ///< the rest, last one at the head
  mutable std::shared_ptr<const std::vector<T>> memo_;
};

/// The right-hand-side values of one reduction, leftmost at 0. Every
/// access is checked: an index past the production's length or a value of
/// another type than asked is an internal failure naming the production.
class Args {
 public:
  Args(int production, int count, const Value* values)
      : production_(production), count_(count), values_(values) {}

  int production() const { return production_; }
  int size() const { return count_; }
  /// The value itself, to hand it on unchanged.
  const Value& value(int i) const;
  template <class T>
  const T& get(int i) const {
    const Value& v = value(i);
    if (!v.holds<T>()) wrong_type(i);
    return v.as<T>();
  }

  /// A STRING or SOUND token's text, or a Lse_String or Sound_Opt value.
  const std::string& text(int i) const {
    const Value& v = value(i);
    return v.holds<tlexer::Token_text>() ? v.as<tlexer::Token_text>().text : get<std::string>(i);
  }
  /// Where the text at i stands in the text read; empty for a value that
  /// does not say.
  parsing::Span span(int i) const {
    const Value& v = value(i);
    return v.holds<tlexer::Token_text>() ? v.as<tlexer::Token_text>().span : parsing::Span{};
  }
  /// A STRING_REF, TRANS_REF or FORCED_STRING_REF token's number.
  int number(int i) const { return get<int>(i); }
  const Ref<Patch_Exp>& exp(int i) const { return get<Ref<Patch_Exp>>(i); }
  const Ref<pe_str>& str(int i) const { return get<Ref<pe_str>>(i); }
  const tlk_string& lse(int i) const { return get<tlk_string>(i); }
  /// An X_List value (a Seq) as the vector a tree node holds.
  template <class T>
  const std::vector<T>& list(int i) const {
    return get<Seq<T>>(i).vector();
  }

 private:
  [[noreturn]] void wrong_type(int i) const;
  int production_;
  int count_;
  const Value* values_;
};

/// The text of a STRING token's value (or of a plain text value).
inline const std::string& text_of(const Value& v) {
  return v.holds<tlexer::Token_text>() ? v.as<tlexer::Token_text>().text : v.as<std::string>();
}

/// A production's value.
template <class T>
Value value(T v) {
  return Value::of<T>(std::move(v));
}
/// A tree node of kind k as a production's value (Ref<T>).
template <class T, class K>
Value node(K k) {
  return Value::of<Ref<T>>(T::make(std::move(k)));
}
/// The empty _List_Rev value, and x put in front of the list at i.
template <class T>
Value empty_list() {
  return value(Rev_list<T>());
}
template <class T>
Value push_front(const Args& a, int list, T x) {
  return value(a.get<Rev_list<T>>(list).push(std::move(x)));
}
/// X_List -> X_List_Rev: the list at i in file order.
template <class T>
Value file_order(const Args& a, int i) {
  return value(Seq<T>::of_reversed(a.get<Rev_list<T>>(i)));
}
/// An X_List value of no elements.
template <class T>
Value empty_seq() {
  return value(Seq<T>());
}

/// The item of REPLACE_CRE_ITEM and ADD_CRE_ITEM, whose operands stand
/// alike after the keyword: item, three charges, flags, slots, EQUIP,
/// TWOHANDED.
Tp_Cre_Item cre_item(const Args& a);

using Action = Value (*)(const Args&);

/// One production of the grammar and its semantic action.
struct Production {
  int number;
  /// The production as the grammar writes it: "LHS -> RHS1 RHS2 ...", or
  /// "LHS ->" for an empty one. Its symbol count is the number of
  /// arguments the action gets.
  const char* text;
  /// Null for a production not built yet.
  Action action;
};

/// The productions of each reduction file.
std::span<const Production> common_productions();
std::span<const Production> frame_productions();
std::span<const Production> action_productions();
std::span<const Production> patch_productions();
std::span<const Production> patch_control_productions();

}  // namespace kemlu::tp_grammar
