// Builders of syntax-tree pieces that both installation-script grammars
// make the same way: literal expressions, the WRITE_ASCII_LIST expansion,
// the kit record with its word list, the default IDS name of
// ADD_PROJECTILE, the rewritten values of compound assignments and the DLG
// name of STATE_WHICH_SAYS. They keep no state and touch nothing else.
#include "tp/tp.h"

#include <string>

#include "base/error.h"

namespace kemlu::tp {

// Numbers stay text in the tree: get_pe_string makes the LITERAL, get_pe_int puts a VALUE over it,
// and number_exp formats an integer before taking the same path. The list and assignment builders
// combine such nodes with the caller's own, which they share through Ref. The remaining functions
// only split, reorder or trim text, and an input they cannot handle ends in Invalid_argument.
Ref<pe_str> get_pe_string(std::string_view text) {
  return pe_str::make(pe_str::LITERAL{std::string(text)});
}

Ref<Patch_Exp> get_pe_int(std::string_view text) {
  return Patch_Exp::make(Patch_Exp::VALUE{get_pe_string(text)});
}

Ref<Patch_Exp> number_exp(long long n) { return get_pe_int(std::to_string(n)); }

Tp_Patch_list write_ascii_list(const Ref<Patch_Exp>& offset, const Pe_str_list& texts) {
  Tp_Patch_list out;
  out.reserve(texts.size());
  // The test reads i before the decrement, so the unsigned index stops at 0 without wrapping in
  // the body, and an empty list skips the loop. Three texts give i = 2, 1, 0, hence offsets of 16,
  // 8 and 0 past the base.
  for (size_t i = texts.size(); i-- > 0;) {
    auto at = Patch_Exp::make(Patch_Exp::PLUS{
        Patch_Exp::make(Patch_Exp::TIMES{number_exp(static_cast<long long>(i)), get_pe_int("8")}), offset});
    // The size equals the stride of 8 used above, so each text has its own slot.
    out.push_back(Tp_Patch::make(Tp_Patch::WRITE_ASCII{at, texts[i], true, get_pe_int("8")}));
  }
  return out;
}

Texts kit_words(std::string_view text) {
  Texts words;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Trailing blanks end here; without this check they would add an empty word.
    if (i == n) break;
    size_t j = i;
    while (j < n && text[j] != ' ' && text[j] != '\t') ++j;
    std::string_view w = text.substr(i, j - i);
    // Only a word that is exactly "$" becomes empty: "$ a b$" gives "", "a" and "b$".
    words.emplace_back(w == "$" ? std::string_view() : w);
    i = j;
  }
  return words;
}

Tp_Kit make_kit(const std::array<std::string, 14>& s, const tlk_string& lower, const tlk_string& mixed,
                const tlk_string& help) {
  Tp_Kit k;
  k.kit_name = s[0];
  k.kit_clasweap = s[1];
  k.kit_weapprof = s[2];
  k.kit_abclasrq = s[3];
  k.kit_abclsmod = s[4];
  k.kit_abdcdsrq = s[5];
  k.kit_abdcscrq = s[6];
  // The eighth written text is the ALIGNMNT row, the ninth the DUALCLAS row.
  k.kit_dualclas = s[8];
  k.kit_alignmnt = s[7];
  k.kit_clab = s[9];
  k.kit_kittable = s[10];
  k.kit_lower = lower;
  k.kit_mixed = mixed;
  k.kit_help = help;
  k.kit_unusable = s[11];
  k.kit_25stweap = kit_words(s[13]);
  k.kit_luabbr = s[12];
  return k;
}

std::string projectile_ids_name(std::string_view file) {
  size_t cut = file.find_last_of("/\\:");
  std::string_view base = cut == std::string_view::npos ? file : file.substr(cut + 1);
  // A path such as "dir/" thus yields an empty name instead of the exception below.
  if (base.empty()) base = ".";
  size_t dot = base.rfind('.');
  if (dot == std::string_view::npos)
    throw Invalid_argument("ADD_PROJECTILE: no extension in [" + std::string(file) +
                           "] to derive the IDS name from");
  // Only the last extension goes: "dir/fire.ball.pro" gives "fire.ball".
  return std::string(base.substr(0, dot));
}

Ref<Patch_Exp> compound_value(Assign_op op, const Ref<pe_str>& v, const Ref<Patch_Exp>& e) {
  // The whole of e becomes the right operand, so v -= a + b builds MINUS(v, PLUS(a, b)) and needs
  // no precedence handling.
  auto x = Patch_Exp::make(Patch_Exp::VALUE{v});
  switch (op) {
    case Assign_op::PLUS_EQUALS: return Patch_Exp::make(Patch_Exp::PLUS{x, e});
    case Assign_op::MINUS_EQUALS: return Patch_Exp::make(Patch_Exp::MINUS{x, e});
    case Assign_op::TIMES_EQUALS: return Patch_Exp::make(Patch_Exp::TIMES{x, e});
    case Assign_op::DIVIDE_EQUALS: return Patch_Exp::make(Patch_Exp::DIVIDE{x, e});
    case Assign_op::OR_EQUALS: return Patch_Exp::make(Patch_Exp::BOR{x, e});
    case Assign_op::AND_EQUALS: return Patch_Exp::make(Patch_Exp::BAND{x, e});
    case Assign_op::BLSL_EQUALS: return Patch_Exp::make(Patch_Exp::BLSL{x, e});
    case Assign_op::BLSR_EQUALS: return Patch_Exp::make(Patch_Exp::BLSR{x, e});
    case Assign_op::BXOR_EQUALS: return Patch_Exp::make(Patch_Exp::BXOR{x, e});
  }
  // Reached only when op holds none of the listed enumerators; a new operator needs its own case
  // above.
  throw Invalid_argument("compound_value");
}

Ref<Patch_Exp> increment_value(const Ref<pe_str>& v) {
  return Patch_Exp::make(Patch_Exp::PLUS{Patch_Exp::make(Patch_Exp::VALUE{v}), get_pe_int("1")});
}

Ref<Patch_Exp> decrement_value(const Ref<pe_str>& v) {
  return Patch_Exp::make(Patch_Exp::MINUS{Patch_Exp::make(Patch_Exp::VALUE{v}), get_pe_int("1")});
}

std::string state_which_says_dlg(std::string_view name) {
  size_t dot = name.rfind('.');
  // A name without a dot is accepted whole, unlike in projectile_ids_name: "foo" and "foo.d" both
  // give "foo.dlg".
  std::string base(dot == std::string_view::npos ? name : name.substr(0, dot));
  return base + ".dlg";
}

}  // namespace kemlu::tp
