// Reductions of the full installation-script grammar: the constructs that
// actions and patches share (string entries, string expressions,
// string-or-text entries, COPY conditions, the lists and pair lists,
// function argument parts, the fixed GET_OFFSET_ARRAY tuples, local
// declarations, the TPA and TPP bodies) and every value expression.
// Game text goes through dc::parse_hooks as it is read. See tp_reduce.h
// for the values.
#include <optional>
#include <string>
#include <utility>

#include "compile/dc_hooks.h"
#include "base/parsing.h"
#include "tp/tp_reduce.h"

namespace kemlu::tp_grammar {
namespace {

using P = Patch_Exp;
using S = pe_str;

// The kind is deduced from the argument, so a row can write exp(P::VALUE{...}) and get a finished
// value. It is not the same as a.exp(i), which reads an expression that was already built; this
// one makes a new node.
template <class K>
Value exp(K k) {
  // The parameter is the function's own copy, so its texts and references can be moved into the
  // node instead of being copied again.
  return node<Patch_Exp>(std::move(k));
}
// This is the string-expression counterpart of exp. It returns a Value for the parser, so it
// cannot be used where a Ref is needed inside another node; those places call pe_str::make.
template <class K>
Value str(K k) {
  // The move matters most for LITERAL, whose text would otherwise be copied a second time.
  return node<pe_str>(std::move(k));
}
/// Patch_Exp -> Patch_Exp OP Patch_Exp.
template <class K>
Value binary(const Args& a) {
  // The operands are at 0 and 2, and the operator between them is not read because K already
  // stands for it. K must take exactly the left and then the right expression. Two rules may name
  // the same K: "=" and "==" both build P::EQUALS, so later code cannot tell which one was
  // written.
  return exp(K{a.exp(0), a.exp(2)});
}
/// Patch_Exp -> OP Patch_Exp.
template <class K>
Value prefix(const Args& a) {
  // The operator comes first here, so the operand is at 1. This fits kinds with a single
  // expression field, such as BYTE_AT, NOT and ABS; an operator that takes a string expression
  // needs a row of its own, as STRING_LENGTH has.
  return exp(K{a.exp(1)});
}
/// Patch_Exp -> Patch_String_Right OP Patch_String_Right.
Value compare(const Args& a, bool ignore_case, bool equality) {
  // Four operators share this kind. The ones whose name ends in _CASE pass ignore_case as true,
  // and the EQUAL ones pass equality as true. STRING_EQUAL_CASE gives true and true, while
  // STRING_COMPARE gives false and false. The flag is kept because an ordering result and an
  // equality result read differently as a truth value.
  return exp(P::STRING_COMPARE{a.str(0), a.str(2), ignore_case, equality});
}
/// The DOLLARS element of the three string positions.
Value dollars(const Args& a, bool dereference, bool record_keys) {
  // The name is at 1 and the keys at 3, with LPAREN between them. The position in the grammar
  // decides the flags: Left passes false and true, Name passes false and false, Right passes true
  // and false. A target thus records its keys, a name does neither, and a value is dereferenced.
  // Two bools in a row are easy to swap, so check new calls against these three.
  return str(S::DOLLARS{a.str(1), a.list<Ref<pe_str>>(3), dereference, record_keys});
}
/// A local string of a text entry, collected for the translation tools
/// with its place (whose number it keeps).
Value local_string(lse l, const dc::Literal_spans& spans) {
  // The four texts move into the entry, so l must not be read after this. The spans stay separate
  // and are matched to the texts by position.
  tlk_string ts = tlk_string::local_string(std::move(l));
  // The hook needs the complete entry, so it runs after construction, and its result has to be
  // stored before the entry is moved out below. In the other order the returned number would never
  // reach the syntax tree. Collecting happens once for each reduction of a local string.
  ts.number = dc::parse_hooks.collect(ts, spans);
  // From here on the entry travels as an ordinary text value, just like one built from STRING_REF,
  // so the rules that use Lse need not know how it was written.
  return value(std::move(ts));
}
// This serves IF_SIZE_IS and FILE_SIZE, whose size is a STRING token and not an expression. The
// number is therefore fixed while the script is read, and a variable name cannot be used there.
int integer_of(const std::string& text) { return static_cast<int>(parsing::my_int_of_string(text)); }

/// A GET_OFFSET_ARRAY layout written as one keyword.
template <size_t N>
Value tuple(const std::array<int, N>& numbers) {
  // N is part of the type of the stored value. Whoever reads a Seven_Patch_Exp must ask for an
  // array of exactly 7, and the number of constants passed in is checked against N at compile
  // time.
  std::array<Ref<Patch_Exp>, N> out;
  // The constants are wrapped as expressions so that a keyword layout and a written-out one have
  // the same type. ITM_V10_HEADERS, for instance, becomes seven expressions that run from 100 to
  // 56, and later code evaluates them like any others.
  for (size_t i = 0; i < N; ++i) out[i] = tp::number_exp(numbers[i]);
  return value(out);
}
/// A layout written out: the first N arguments.
template <size_t N>
Value written_tuple(const Args& a) {
  // The rule must begin with at least N expressions, since no keyword is skipped. That holds for
  // the two rows that use it, with 7 and 8.
  std::array<Ref<Patch_Exp>, N> out;
  // The loop index is unsigned to match N, while positions are given as int, hence the cast.
  // Element i is taken from position i with no offset.
  for (size_t i = 0; i < N; ++i) out[i] = a.exp(static_cast<int>(i));
  return value(out);
}

// Lists are built in two stages. The _Rev rule starts empty and pushes each new element to the
// front, so A B C is held as C B A; the closing rule calls file_order and restores A B C. A
// construct that uses a _Rev value directly would see it backwards. Optional parts such as INT_VAR
// start from empty_seq instead, because they skip the closing stage and must have the same type as
// a finished list. TRANS_REF is resolved as soon as it is read, so its translation has to be known
// to the hooks by then.
const Production productions[] = {
    // String entries.
    {9, "Lse_String -> STRING", [](const Args& a) { return a.value(0); }},
    {10, "Lse_String -> STRING STRING_CONCAT Lse_String",
     [](const Args& a) {
       // The rule recurses on the right, so for a chain of three strings the last two are joined
       // first. The value at 2 may therefore already be a joined string with its own combined
       // place.
       const parsing::Span first = a.span(0), rest = a.span(2);
       // The joined place runs from the start of the first string to the end of the rest, with the
       // concatenation sign inside it. Places 10 to 15 and 20 to 30 give 10 to 30. If either side
       // has no place the result has none, because half a range would point at the wrong text; in
       // a longer chain that emptiness carries through to the outermost string.
       const parsing::Span both = first.empty() || rest.empty() ? parsing::Span{} : parsing::Span{first.begin, rest.end};
       // The texts are joined with nothing between them. The result has the same token type as a
       // plain STRING, which the single-string rule passes on unchanged, so the Lse rules can read
       // text and place without caring which rule applied.
       return value(tlexer::Token_text{a.text(0) + a.text(2), both});
     }},
    {11, "Lse -> Lse_String Sound_Opt",
     [](const Args& a) {
       // With one string written, its text and sound fill both halves of the entry. The second
       // half gets empty spans, since those texts have no place of their own in the script and
       // repeating the first would report one place twice. With no sound written, both sound texts
       // are empty.
       return local_string({a.text(0), a.text(1), a.text(0), a.text(1)}, {a.span(0), a.span(1), {}, {}});
     }},
    {12, "Lse -> Lse_String Sound_Opt Lse_String Sound_Opt",
     [](const Args& a) {
       // With two strings written, nothing is carried over from the first half to the second. A
       // first string with sound S1 followed by a second string without a sound leaves the second
       // sound empty, whereas the one-string form would repeat S1.
       return local_string({a.text(0), a.text(1), a.text(2), a.text(3)}, {a.span(0), a.span(1), a.span(2), a.span(3)});
     }},
    {13, "Lse -> STRING_REF", [](const Args& a) { return value(tlk_string::string_ref(a.number(0))); }},
    {14, "Lse -> TRANS_REF",
     [](const Args& a) { return value(dc::parse_hooks.resolve(tlk_string::trans_ref(a.number(0)))); }},
    {15, "Lse -> FORCED_STRING_REF Lse",
     [](const Args& a) {
       // The number is carried by the FORCED_STRING_REF token itself, at position 0. The text at 1
       // has already been reduced, so a local string has been collected before it is bound to the
       // number. This is a side effect of reading: it happens even if the surrounding action is
       // never carried out.
       dc::parse_hooks.set(a.number(0), a.lse(1));
       // The tree keeps just the reference, the same value that STRING_REF gives. The text is held
       // by the hooks from the call above, so dropping that call would lose it.
       return value(tlk_string::string_ref(a.number(0)));
     }},
    {16, "Sound_Opt ->", [](const Args&) { return value(std::string()); }},
    {17, "Sound_Opt -> SOUND", [](const Args& a) { return a.value(0); }},

    // Lists and pairs.
    {173, "String_Lse_List_Rev ->", [](const Args&) { return empty_list<Lse_pair>(); }},
    {174, "String_Lse_List_Rev -> String_Lse_List_Rev STRING Lse",
     [](const Args& a) { return push_front(a, 0, Lse_pair(a.text(1), a.lse(2))); }},
    {175, "String_Lse_List -> String_Lse_List_Rev", [](const Args& a) { return file_order<Lse_pair>(a, 0); }},
    {176, "Pe_Lse_List_Rev ->", [](const Args&) { return empty_list<Pe_lse_pair>(); }},
    {177, "Pe_Lse_List_Rev -> Pe_Lse_List_Rev Patch_Exp Lse",
     [](const Args& a) { return push_front(a, 0, Pe_lse_pair(a.exp(1), a.lse(2))); }},
    {178, "Pe_Lse_List -> Pe_Lse_List_Rev", [](const Args& a) { return file_order<Pe_lse_pair>(a, 0); }},
    {179, "DefineFunctionIntVar ->", [](const Args&) { return empty_seq<Exp_pair>(); }},
    {180, "DefineFunctionIntVar -> INT_VAR PeStr_Pe_List", [](const Args& a) { return a.value(1); }},
    {181, "PeStr_Pe_List -> PeStr_Pe_List_Rev", [](const Args& a) { return file_order<Exp_pair>(a, 0); }},
    {182, "PeStr_Pe_List_Rev ->", [](const Args&) { return empty_list<Exp_pair>(); }},
    {183, "PeStr_Pe_List_Rev -> PeStr_Pe_List_Rev Patch_String_Left EQUALS Patch_Exp",
     [](const Args& a) { return push_front(a, 0, Exp_pair(a.str(1), a.exp(3))); }},
    {184, "DefineFunctionStrVar ->", [](const Args&) { return empty_seq<Str_pair>(); }},
    {185, "DefineFunctionStrVar -> STR_VAR PeStr_PeStr_List", [](const Args& a) { return a.value(1); }},
    {186, "LaunchFunctionRet ->", [](const Args&) { return empty_seq<Str_pair>(); }},
    {187, "LaunchFunctionRet -> RET PeStr_PeStr_List", [](const Args& a) { return a.value(1); }},
    {188, "PeStr_PeStr_List -> PeStr_PeStr_List_Rev", [](const Args& a) { return file_order<Str_pair>(a, 0); }},
    {189, "PeStr_PeStr_List_Rev ->", [](const Args&) { return empty_list<Str_pair>(); }},
    {190, "PeStr_PeStr_List_Rev -> PeStr_PeStr_List_Rev Patch_String_Left EQUALS Patch_String_Right",
     [](const Args& a) { return push_front(a, 0, Str_pair(a.str(1), a.str(3))); }},
    {191, "String_List_Rev ->", [](const Args&) { return empty_list<std::string>(); }},
    {192, "String_List_Rev -> String_List_Rev STRING", [](const Args& a) { return push_front(a, 0, a.text(1)); }},
    {193, "String_List -> String_List_Rev", [](const Args& a) { return file_order<std::string>(a, 0); }},
    {194, "Nonempty_String_List -> STRING String_List",
     [](const Args& a) { return value(a.get<Seq<std::string>>(1).prepend(a.text(0))); }},
    {195, "Copy_Random_String_List -> LPAREN String_List RPAREN Copy_Random_String_List_Inner",
     [](const Args& a) { return value(a.get<Seq<Texts>>(3).prepend(a.list<std::string>(1))); }},
    {196, "Copy_Random_String_List_Inner_Rev ->", [](const Args&) { return empty_list<Texts>(); }},
    {197, "Copy_Random_String_List_Inner_Rev -> Copy_Random_String_List_Inner_Rev LPAREN String_List RPAREN",
     [](const Args& a) { return push_front(a, 0, a.list<std::string>(2)); }},
    {198, "Copy_Random_String_List_Inner -> Copy_Random_String_List_Inner_Rev",
     [](const Args& a) { return file_order<Texts>(a, 0); }},
    {199, "Tp_When_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_When>>(); }},
    {200, "Tp_When_List_Rev -> Tp_When_List_Rev Tp_When",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_When>>(1)); }},
    {201, "Tp_When_List -> Tp_When_List_Rev", [](const Args& a) { return file_order<Ref<Tp_When>>(a, 0); }},

    // COPY conditions.
    {202, "Tp_When -> IF Patch_String_Right", [](const Args& a) { return node<Tp_When>(Tp_When::IF{a.str(1)}); }},
    {203, "Tp_When -> UNLESS Patch_String_Right",
     [](const Args& a) { return node<Tp_When>(Tp_When::UNLESS{a.str(1)}); }},
    {204, "Tp_When -> IF_SIZE_IS STRING",
     [](const Args& a) { return node<Tp_When>(Tp_When::IF_SIZE_IS{integer_of(a.text(1))}); }},
    {205, "Tp_When -> IF_EVAL Patch_Exp", [](const Args& a) { return node<Tp_When>(Tp_When::IF_EVAL{a.exp(1)}); }},
    {206, "Tp_When -> BUT_ONLY_IF_IT_CHANGES",
     [](const Args&) { return node<Tp_When>(Tp_When::BUT_ONLY_IF_IT_CHANGES{}); }},

    {207, "Str_Str_List -> Rev_Str_Str_List", [](const Args& a) { return file_order<Text_pair>(a, 0); }},
    {208, "Rev_Str_Str_List ->", [](const Args&) { return empty_list<Text_pair>(); }},
    {209, "Rev_Str_Str_List -> Rev_Str_Str_List STRING STRING",
     [](const Args& a) { return push_front(a, 0, Text_pair(a.text(1), a.text(2))); }},
    {210, "Associative_String_List_Rev ->", [](const Args&) { return empty_list<Str_pair>(); }},
    {211, "Associative_String_List_Rev -> Associative_String_List_Rev Patch_String_Left EQUALSGREATER Patch_String_Right",
     [](const Args& a) { return push_front(a, 0, Str_pair(a.str(1), a.str(3))); }},
    {212, "Associative_String_List -> Associative_String_List_Rev",
     [](const Args& a) { return file_order<Str_pair>(a, 0); }},

    // String expressions in the three positions.
    {213, "Patch_String_Left -> STRING", [](const Args& a) { return str(S::LITERAL{a.text(0)}); }},
    {214, "Patch_String_Left -> EVALUATE_BUFFER Patch_String_Right",
     [](const Args& a) { return str(S::EVALUATE_BUFFER{a.str(1)}); }},
    {215, "Patch_String_Left -> DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN",
     [](const Args& a) { return dollars(a, false, true); }},
    {216, "Patch_String_Name -> STRING", [](const Args& a) { return str(S::LITERAL{a.text(0)}); }},
    {217, "Patch_String_Name -> EVALUATE_BUFFER Patch_String_Right",
     [](const Args& a) { return str(S::EVALUATE_BUFFER{a.str(1)}); }},
    {218, "Patch_String_Name -> DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN",
     [](const Args& a) { return dollars(a, false, false); }},
    {219, "Patch_String_Right -> STRING", [](const Args& a) { return str(S::LITERAL{a.text(0)}); }},
    {220, "Patch_String_Right -> EVALUATE_BUFFER Patch_String_Right",
     [](const Args& a) { return str(S::EVALUATE_BUFFER{a.str(1)}); }},
    {221, "Patch_String_Right -> DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN",
     [](const Args& a) { return dollars(a, true, false); }},
    {222, "Patch_String_Left_List_Rev ->", [](const Args&) { return empty_list<Ref<pe_str>>(); }},
    {223, "Patch_String_Left_List_Rev -> Patch_String_Left_List_Rev Patch_String_Left",
     [](const Args& a) { return push_front(a, 0, a.str(1)); }},
    {224, "Patch_String_Left_List -> Patch_String_Left_List_Rev",
     [](const Args& a) { return file_order<Ref<pe_str>>(a, 0); }},
    {225, "DefineFunctionRet ->", [](const Args&) { return empty_seq<Ref<pe_str>>(); }},
    {226, "DefineFunctionRet -> RET Patch_String_Left_List", [](const Args& a) { return a.value(1); }},
    {227, "Patch_String_Right_List_Rev ->", [](const Args&) { return empty_list<Ref<pe_str>>(); }},
    {228, "Patch_String_Right_List_Rev -> Patch_String_Right_List_Rev Patch_String_Right",
     [](const Args& a) { return push_front(a, 0, a.str(1)); }},
    {229, "Patch_String_Right_List -> Patch_String_Right_List_Rev",
     [](const Args& a) { return file_order<Ref<pe_str>>(a, 0); }},

    // String-or-text entries.
    {230, "Dlg_Or_Patch_String_Right -> Lse",
     [](const Args& a) { return node<pe_tlk_str>(pe_tlk_str::DLG_STRING{a.lse(0)}); }},
    {231, "Dlg_Or_Patch_String_Right -> EVALUATE_BUFFER Patch_String_Right",
     [](const Args& a) {
       // The string expression is wrapped twice, first as a pe_str and then as the PATCH_STRING
       // case. A bare STRING has no rule of this sort here: it goes through Lse and becomes
       // DLG_STRING, so a quoted text in OUTER_SPRINT is treated as game text and not as a plain
       // literal.
       return node<pe_tlk_str>(pe_tlk_str::PATCH_STRING{pe_str::make(S::EVALUATE_BUFFER{a.str(1)})});
     }},
    {232, "Dlg_Or_Patch_String_Right -> DOLLARS Patch_String_Right LPAREN Patch_String_Left_List RPAREN",
     [](const Args& a) {
       // The flags are those of the value position, true and false. The keys, however, come from
       // Patch_String_Left_List and not from the right-hand list used elsewhere, so a nested
       // DOLLARS key is built with the flags of a target. The two lists share an element type, and
       // the same read works for both.
       return node<pe_tlk_str>(
           pe_tlk_str::PATCH_STRING{pe_str::make(S::DOLLARS{a.str(1), a.list<Ref<pe_str>>(3), true, false})});
     }},

    // The GET_OFFSET_ARRAY layouts.
    {233, "Seven_Patch_Exp -> Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) { return written_tuple<7>(a); }},
    {234, "Seven_Patch_Exp -> ITM_V10_HEADERS",
     [](const Args&) { return tuple<7>({100, 4, 104, 2, 0, 0, 56}); }},
    {235, "Seven_Patch_Exp -> ITM_V10_GEN_EFFECTS",
     [](const Args&) { return tuple<7>({106, 4, 112, 2, 110, 2, 48}); }},
    {236, "Seven_Patch_Exp -> WMP_AREAS", [](const Args&) { return tuple<7>({52, 4, 48, 4, 0, 0, 240}); }},
    {237, "Seven_Patch_Exp -> WMP_LINKS", [](const Args&) { return tuple<7>({56, 4, 60, 4, 0, 0, 216}); }},
    {238, "Eight_Patch_Exp -> Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp",
     [](const Args& a) { return written_tuple<8>(a); }},
    {239, "Eight_Patch_Exp -> Patch_Exp ITM_V10_HEAD_EFFECTS",
     [](const Args& a) {
       // The tuple helper cannot be used because the first element is an expression from the
       // script and not a constant. The array type has to equal the one written_tuple<8> produces,
       // since both rules define the same nonterminal.
       std::array<Ref<Patch_Exp>, 8> out;
       // The script supplies this element at position 0; the keyword at 1 is not read and merely
       // selects the row.
       out[0] = a.exp(0);
       // These fill the remaining seven places in order, so their sequence is significant.
       const int rest[] = {106, 4, 30, 2, 32, 2, 48};
       // The shift by one keeps the written expression in place: 106 goes to out[1] and the final
       // 48 to out[7]. The bound has to match the length of rest, and one more than it has to
       // match the array.
       for (int i = 0; i < 7; ++i) out[i + 1] = tp::number_exp(rest[i]);
       return value(out);
     }},
    {240, "Patch_Exp_List_Rev ->", [](const Args&) { return empty_list<Ref<Patch_Exp>>(); }},
    {241, "Patch_Exp_List_Rev -> Patch_Exp_List_Rev Patch_Exp", [](const Args& a) { return push_front(a, 0, a.exp(1)); }},
    {242, "Patch_Exp_List -> Patch_Exp_List_Rev", [](const Args& a) { return file_order<Ref<Patch_Exp>>(a, 0); }},

    // Value expressions.
    {243, "Patch_Exp -> Patch_String_Right", [](const Args& a) { return exp(P::VALUE{a.str(0)}); }},
    {244, "Patch_Exp -> Patch_String_Right STRING_COMPARE Patch_String_Right",
     [](const Args& a) { return compare(a, false, false); }},
    {245, "Patch_Exp -> Patch_String_Right STRING_COMPARE_CASE Patch_String_Right",
     [](const Args& a) { return compare(a, true, false); }},
    {246, "Patch_Exp -> Patch_String_Right STRING_EQUAL Patch_String_Right",
     [](const Args& a) { return compare(a, false, true); }},
    {247, "Patch_Exp -> Patch_String_Right STRING_EQUAL_CASE Patch_String_Right",
     [](const Args& a) { return compare(a, true, true); }},
    {248, "Patch_Exp -> Patch_String_Right STRING_MATCHES_REGEXP Patch_String_Right",
     [](const Args& a) { return exp(P::STRING_MATCHES_REGEXP{a.str(0), a.str(2), true}); }},
    {249, "Patch_Exp -> Patch_String_Right STRING_CONTAINS_REGEXP Patch_String_Right",
     [](const Args& a) { return exp(P::STRING_MATCHES_REGEXP{a.str(0), a.str(2), false}); }},
    {250, "Patch_Exp -> BYTE_AT Patch_Exp", prefix<P::BYTE_AT>},
    {251, "Patch_Exp -> SBYTE_AT Patch_Exp", prefix<P::SBYTE_AT>},
    {252, "Patch_Exp -> SHORT_AT Patch_Exp", prefix<P::SHORT_AT>},
    {253, "Patch_Exp -> SSHORT_AT Patch_Exp", prefix<P::SSHORT_AT>},
    {254, "Patch_Exp -> LONG_AT Patch_Exp", prefix<P::LONG_AT>},
    {255, "Patch_Exp -> SLONG_AT Patch_Exp", prefix<P::SLONG_AT>},
    {256, "Patch_Exp -> RANDOM LPAREN Patch_Exp Patch_Exp RPAREN",
     [](const Args& a) { return exp(P::RANDOM{a.exp(2), a.exp(3)}); }},
    {257, "Patch_Exp -> BUFFER_LENGTH", [](const Args&) { return exp(P::BUFFER_LENGTH{}); }},
    {258, "Patch_Exp -> STRING_LENGTH Patch_String_Right", [](const Args& a) { return exp(P::STRING_LENGTH{a.str(1)}); }},
    {259, "Patch_Exp -> FILE_CONTAINS_EVALUATED LPAREN Patch_String_Right Patch_String_Right RPAREN",
     [](const Args& a) { return exp(P::FILE_CONTAINS_EVALUATED{a.str(2), a.str(3)}); }},
    {260, "Patch_Exp -> FILE_EXISTS Patch_String_Right", [](const Args& a) { return exp(P::FILE_EXISTS{a.str(1)}); }},
    {261, "Patch_Exp -> FILE_IS_IN_COMPRESSED_BIF Patch_String_Right",
     [](const Args& a) { return exp(P::FILE_IS_IN_COMPRESSED_BIF{a.str(1)}); }},
    {262, "Patch_Exp -> FILE_MD5 Patch_String_Right Patch_String_Right",
     [](const Args& a) { return exp(P::FILE_MD5{a.str(1), a.str(2)}); }},
    {263, "Patch_Exp -> FILE_EXISTS_IN_GAME Patch_String_Right",
     [](const Args& a) { return exp(P::FILE_EXISTS_IN_GAME{a.str(1)}); }},
    {264, "Patch_Exp -> FILE_SIZE Patch_String_Right STRING",
     [](const Args& a) { return exp(P::FILE_SIZE{a.str(1), integer_of(a.text(2))}); }},
    {265, "Patch_Exp -> FILE_CONTAINS Patch_String_Right Patch_String_Right",
     [](const Args& a) { return exp(P::FILE_CONTAINS{a.str(1), a.str(2)}); }},
    {266, "Patch_Exp -> Patch_Exp PLUS Patch_Exp", binary<P::PLUS>},
    {267, "Patch_Exp -> Patch_Exp MINUS Patch_Exp", binary<P::MINUS>},
    {268, "Patch_Exp -> Patch_Exp TIMES Patch_Exp", binary<P::TIMES>},
    {269, "Patch_Exp -> Patch_Exp DIVIDE Patch_Exp", binary<P::DIVIDE>},
    {270, "Patch_Exp -> Patch_Exp TIMESTIMES Patch_Exp",
     [](const Args& a) { return exp(P::TIMESTIMES{a.exp(0), a.exp(2), Patch_Exp::make(P::ONE{})}); }},
    {271, "Patch_Exp -> Patch_Exp TIMESTIMES LPAREN Patch_Exp Patch_Exp RPAREN",
     [](const Args& a) { return exp(P::TIMESTIMES{a.exp(0), a.exp(3), a.exp(4)}); }},
    {272, "Patch_Exp -> Patch_Exp EQUALS Patch_Exp", binary<P::EQUALS>},
    {273, "Patch_Exp -> Patch_Exp EQUALSEQUALS Patch_Exp", binary<P::EQUALS>},
    {274, "Patch_Exp -> Patch_Exp NOTEQUALS Patch_Exp",
     [](const Args& a) { return exp(P::NOT{Patch_Exp::make(P::EQUALS{a.exp(0), a.exp(2)})}); }},
    {275, "Patch_Exp -> NOT Patch_Exp", prefix<P::NOT>},
    {276, "Patch_Exp -> Patch_Exp AND Patch_Exp", binary<P::AND>},
    {277, "Patch_Exp -> Patch_Exp OR Patch_Exp", binary<P::OR>},
    {278, "Patch_Exp -> Patch_Exp GT Patch_Exp", binary<P::GT>},
    {279, "Patch_Exp -> Patch_Exp GTE Patch_Exp", binary<P::GTE>},
    {280, "Patch_Exp -> Patch_Exp LT Patch_Exp", binary<P::LT>},
    {281, "Patch_Exp -> Patch_Exp LTE Patch_Exp", binary<P::LTE>},
    {282, "Patch_Exp -> Patch_Exp BAND Patch_Exp", binary<P::BAND>},
    {283, "Patch_Exp -> Patch_Exp BOR Patch_Exp", binary<P::BOR>},
    {284, "Patch_Exp -> BNOT Patch_Exp", prefix<P::BNOT>},
    {285, "Patch_Exp -> ABS Patch_Exp", prefix<P::ABS>},
    {286, "Patch_Exp -> Patch_Exp BXOR Patch_Exp", binary<P::BXOR>},
    {287, "Patch_Exp -> Patch_Exp BLSL Patch_Exp", binary<P::BLSL>},
    {288, "Patch_Exp -> Patch_Exp BLSR Patch_Exp", binary<P::BLSR>},
    {289, "Patch_Exp -> Patch_Exp BASR Patch_Exp", binary<P::BASR>},
    {290, "Patch_Exp -> Patch_Exp QUESTION Patch_Exp COLON Patch_Exp",
     [](const Args& a) { return exp(P::QUESTION{a.exp(0), a.exp(2), a.exp(4)}); }},
    {291, "Patch_Exp -> MOD_IS_INSTALLED STRING Patch_String_Right",
     [](const Args& a) { return exp(P::MOD_IS_INSTALLED{a.text(1), Patch_Exp::make(P::VALUE{a.str(2)})}); }},
    {292, "Patch_Exp -> MOD_IS_INSTALLED STRING LPAREN Patch_Exp RPAREN",
     [](const Args& a) { return exp(P::MOD_IS_INSTALLED{a.text(1), a.exp(3)}); }},
    {293, "Patch_Exp -> GAME_IS STRING", [](const Args& a) { return exp(P::GAME_IS{a.text(1), true}); }},
    {294, "Patch_Exp -> ENGINE_IS STRING", [](const Args& a) { return exp(P::GAME_IS{a.text(1), false}); }},
    {295, "Patch_Exp -> VARIABLE_IS_SET Patch_String_Name",
     [](const Args& a) { return exp(P::VARIABLE_IS_SET{a.str(1)}); }},
    {296, "Patch_Exp -> IDS_OF_SYMBOL LPAREN STRING STRING RPAREN",
     [](const Args& a) { return exp(P::IDS_OF_SYMBOL{a.text(2), a.text(3)}); }},
    {297, "Patch_Exp -> STATE_WHICH_SAYS Lse FROM STRING",
     [](const Args& a) {
       // Exactly one of the first two fields is set, and that tells the two forms apart. Here the
       // text itself is given, so the expression pair is empty. The dialogue name at 3 goes
       // through state_which_says_dlg in both forms, so later code sees it in one shape.
       return exp(P::STATE_WHICH_SAYS{a.lse(1), std::nullopt, tp::state_which_says_dlg(a.text(3))});
     }},
    {298, "Patch_Exp -> STATE_WHICH_SAYS Patch_Exp IN STRING FROM STRING",
     [](const Args& a) {
       // In this form the text is named by an expression at 1 and a STRING at 3, kept together as
       // a pair so that neither can be present alone. IN and FROM take positions 2 and 4, which
       // puts the dialogue name at 5.
       return exp(P::STATE_WHICH_SAYS{std::nullopt, std::pair(a.exp(1), a.text(3)),
                                      tp::state_which_says_dlg(a.text(5))});
     }},
    {299, "Patch_Exp -> IS_AN_INT Patch_String_Name", [](const Args& a) { return exp(P::IS_AN_INT{a.str(1)}); }},
    {300, "Patch_Exp -> LPAREN Patch_Exp RPAREN", [](const Args& a) { return a.value(1); }},

    // Local declarations of macros.
    {479, "Tp_Local_Declaration_List_Rev ->", [](const Args&) { return empty_list<Ref<Tp_Local_Declaration>>(); }},
    {480, "Tp_Local_Declaration_List_Rev -> Tp_Local_Declaration_List_Rev Tp_Local_Declaration",
     [](const Args& a) { return push_front(a, 0, a.get<Ref<Tp_Local_Declaration>>(1)); }},
    {481, "Tp_Local_Declaration_List -> Tp_Local_Declaration_List_Rev",
     [](const Args& a) { return file_order<Ref<Tp_Local_Declaration>>(a, 0); }},
    {482, "Tp_Local_Declaration -> LOCAL_SET Patch_String_Left EQUALS Patch_Exp",
     [](const Args& a) {
       // The value follows the EQUALS sign, so it is at 3, while the two string forms below have
       // no sign and read theirs at 2.
       return node<Tp_Local_Declaration>(Tp_Local_Declaration::LOCAL_SET{a.str(1), a.exp(3)});
     }},
    {483, "Tp_Local_Declaration -> LOCAL_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right",
     [](const Args& a) {
       // The value may be game text or a string expression. A quoted string here takes the Lse
       // route and is therefore collected as a local string, which is the practical difference
       // from LOCAL_TEXT_SPRINT.
       return node<Tp_Local_Declaration>(
           Tp_Local_Declaration::LOCAL_SPRINT{a.str(1), a.get<Ref<pe_tlk_str>>(2)});
     }},
    {484, "Tp_Local_Declaration -> LOCAL_TEXT_SPRINT Patch_String_Left Patch_String_Right",
     [](const Args& a) {
       // The value is a string expression, so a quoted string becomes a LITERAL and never passes
       // through the text hooks. Use of the game-text reader here would enter internal strings
       // into the collected texts.
       return node<Tp_Local_Declaration>(Tp_Local_Declaration::LOCAL_TEXT_SPRINT{a.str(1), a.str(2)});
     }},

    // The bodies of action and patch libraries.
    {485, "Tpa_File -> Tp_Action_List", [](const Args& a) { return a.value(0); }},
    {486, "Tpp_File -> Tp_Patch_List", [](const Args& a) { return a.value(0); }},
};

}  // namespace

// The rule numbers have gaps: 9 to 17, then 173 to 300, then 479 to 486. Element 9 of the span is
// rule 173, so a rule must be found by the number in its row and not by its index. The span refers
// to the static table and stays valid for the whole run.
std::span<const Production> common_productions() { return productions; }

}  // namespace kemlu::tp_grammar
