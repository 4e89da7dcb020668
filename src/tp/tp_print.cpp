// Expression and action printers, the default prompts and the body of a
// compiled script (see tp_print.h). The expression printers append to one
// text as they walk the tree, so printing costs the size of the result.
#include "tp/tp_print.h"

#include <array>
#include <type_traits>
#include <variant>

#include "base/error.h"
#include "base/util.h"

namespace kemlu::tp_print {
namespace {

// Turns syntax-tree nodes into readable text by mutual recursion, and keeps two fixed tables that
// are read by position. An expression goes through put_exp, which writes the parentheses, to
// put_body, which writes the operator and hands each operand back to put_exp; string operands go
// to put_str, which adds no parentheses. The helpers all append to the caller's string and keep no
// state of their own, so the text comes out in call order. Action labels are looked up by the
// node's kind number, and a default prompt gets its number from its index. The last function works
// on plain text alone and cuts the middle out of a compiled script.
void put_str(std::string& out, const pe_str& s);

// A null reference adds nothing, so a missing operand leaves just the keyword or separator around
// it. The recursive calls below come through here, which is why only this overload tests for null.
void put_str(std::string& out, const Ref<pe_str>& s) {
  if (s) put_str(out, *s);
}

void put_str(std::string& out, const pe_str& s) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, pe_str::LITERAL>) {
          out += k.text;
        } else if constexpr (std::is_same_v<K, pe_str::EVALUATE_BUFFER>) {
          out += "EVALUATE_BUFFER ";
          put_str(out, k.s);
        } else if constexpr (std::is_same_v<K, pe_str::LOWERCASE>) {
          out += "LOWERCASE ";
          put_str(out, k.s);
        } else if constexpr (std::is_same_v<K, pe_str::UPPERCASE>) {
          out += "UPPERCASE ";
          put_str(out, k.s);
        } else {
          // Reached only when the four kinds above do not match, so a new kind of string
          // expression stops the build here instead of being printed as an array element.
          static_assert(std::is_same_v<K, pe_str::DOLLARS>);
          out += '$';
          put_str(out, k.base);
          out += '(';
          // The space goes before each index, not between them: base a with indices 1 and 2 gives
          // "$a( 1 2)", and no indices gives "$a()".
          for (const auto& i : k.indices) {
            out += ' ';
            put_str(out, i);
          }
          out += ')';
        }
      },
      s.node);
}

// Declared early because binary and put_body call it while it calls put_body in turn.
void put_exp(std::string& out, const Ref<Patch_Exp>& e);

// "(" l op r ")" for the binary operators.
void binary(std::string& out, const Ref<Patch_Exp>& a, std::string_view op, const Ref<Patch_Exp>& b) {
  put_exp(out, a);
  out += op;
  put_exp(out, b);
}

// Writes one level without its enclosing parentheses; put_exp and pe_to_str add those. The chain
// of tests is settled at compile time for each kind, so a branch may use fields that only its own
// kind has.
void put_body(std::string& out, const Patch_Exp& e) {
  using P = Patch_Exp;
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        // The word is written exactly as given, so callers supply the spacing. The operand gets
        // its own parentheses from put_exp, whereas prefix_str below leaves its operand bare: "ABS
        // (1)" but "STRING_LENGTH x".
        auto prefix = [&](std::string_view word, const Ref<Patch_Exp>& x) {
          out += word;
          put_exp(out, x);
        };
        auto prefix_str = [&](std::string_view word, const Ref<pe_str>& s) {
          out += word;
          put_str(out, s);
        };
        if constexpr (std::is_same_v<K, P::ONE>) out += "1";
        else if constexpr (std::is_same_v<K, P::BUFFER_LENGTH>) out += "BUFFER_LENGTH";
        else if constexpr (std::is_same_v<K, P::BYTE_AT>) prefix("BYTE_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::SBYTE_AT>) prefix("SBYTE_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::SHORT_AT>) prefix("SHORT_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::SSHORT_AT>) prefix("SSHORT_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::LONG_AT>) prefix("LONG_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::SLONG_AT>) prefix("SLONG_AT ", k.offset);
        else if constexpr (std::is_same_v<K, P::VALUE>) put_str(out, k.s);
        else if constexpr (std::is_same_v<K, P::STRING_COMPARE>) {
          // The two flags select one of four operators: equality with ignore_case gives "a
          // STRING_EQUAL_CASE b", and neither gives "a STRING_COMPARE b". The trailing space is
          // added after the optional suffix so that "_CASE" joins the keyword.
          put_str(out, k.left);
          out += k.equality ? " STRING_EQUAL" : " STRING_COMPARE";
          if (k.ignore_case) out += "_CASE";
          out += ' ';
          put_str(out, k.right);
        } else if constexpr (std::is_same_v<K, P::STRING_MATCHES_REGEXP>) {
          put_str(out, k.text);
          out += k.anchored ? " STRING_MATCHES_REGEXP " : " STRING_CONTAINS_REGEXP ";
          put_str(out, k.regexp);
        } else if constexpr (std::is_same_v<K, P::NOT>) prefix("NOT ", k.e);
        else if constexpr (std::is_same_v<K, P::PLUS>) binary(out, k.a, " + ", k.b);
        else if constexpr (std::is_same_v<K, P::MINUS>) binary(out, k.a, " - ", k.b);
        else if constexpr (std::is_same_v<K, P::TIMES>) binary(out, k.a, " * ", k.b);
        else if constexpr (std::is_same_v<K, P::DIVIDE>) binary(out, k.a, " / ", k.b);
        else if constexpr (std::is_same_v<K, P::TIMESTIMES>) {
          put_exp(out, k.base);
          out += " ** ";
          // The exponent is a fraction, and a denominator that is the ONE node is dropped: 2 to
          // the 3 over ONE prints "(2) ** (3)", while 1 over 2 prints "(2) ** ((1) / (2))". The
          // test is on the node's kind, not its computed value, so a denominator written as any
          // other expression is still shown. A null denominator takes the second form and prints
          // as "()".
          if (k.denominator && k.denominator->template is<P::ONE>()) {
            put_exp(out, k.numerator);
          } else {
            out += '(';
            binary(out, k.numerator, " / ", k.denominator);
            out += ')';
          }
        } else if constexpr (std::is_same_v<K, P::EQUALS>) binary(out, k.a, " = ", k.b);
        else if constexpr (std::is_same_v<K, P::AND>) binary(out, k.a, " AND ", k.b);
        else if constexpr (std::is_same_v<K, P::OR>) binary(out, k.a, " OR ", k.b);
        else if constexpr (std::is_same_v<K, P::GT>) binary(out, k.a, " > ", k.b);
        else if constexpr (std::is_same_v<K, P::GTE>) binary(out, k.a, " >= ", k.b);
        else if constexpr (std::is_same_v<K, P::LT>) binary(out, k.a, " < ", k.b);
        else if constexpr (std::is_same_v<K, P::LTE>) binary(out, k.a, " <= ", k.b);
        else if constexpr (std::is_same_v<K, P::BAND>) binary(out, k.a, " BAND ", k.b);
        else if constexpr (std::is_same_v<K, P::BOR>) binary(out, k.a, " BOR ", k.b);
        else if constexpr (std::is_same_v<K, P::BNOT>) prefix("BNOT ", k.e);
        else if constexpr (std::is_same_v<K, P::BXOR>) binary(out, k.a, " BXOR ", k.b);
        else if constexpr (std::is_same_v<K, P::BLSL>) binary(out, k.a, " BLSL ", k.b);
        else if constexpr (std::is_same_v<K, P::BLSR>) binary(out, k.a, " BLSR ", k.b);
        else if constexpr (std::is_same_v<K, P::BASR>) binary(out, k.a, " BASR ", k.b);
        else if constexpr (std::is_same_v<K, P::ABS>) prefix("ABS ", k.e);
        else if constexpr (std::is_same_v<K, P::RANDOM>) {
          out += "RANDOM(";
          // A blank serves as the operator here, so bounds 1 and 6 print as "RANDOM((1) (6))".
          binary(out, k.low, " ", k.high);
          out += ')';
        } else if constexpr (std::is_same_v<K, P::STRING_LENGTH>) prefix_str("STRING_LENGTH ", k.s);
        else if constexpr (std::is_same_v<K, P::FILE_CONTAINS_EVALUATED>) {
          prefix_str("FILE_CONTAINS_EVALUATED(", k.file);
          prefix_str(" ", k.regexp);
          out += ')';
        } else if constexpr (std::is_same_v<K, P::QUESTION>) {
          // Both calls append to the same text, giving "(c) ? (t) : (e)" with no extra pair of
          // parentheses around the first half.
          binary(out, k.condition, " ? ", k.then);
          prefix(" : ", k.otherwise);
        } else if constexpr (std::is_same_v<K, P::MOD_IS_INSTALLED>) {
          out += "MOD_IS_INSTALLED ~";
          out += k.tp2;
          prefix("~ ", k.component);
        } else if constexpr (std::is_same_v<K, P::GAME_IS>) {
          out += k.game_is ? "GAME_IS ~" : "ENGINE_IS ~";
          out += k.names;
          out += '~';
        } else if constexpr (std::is_same_v<K, P::VARIABLE_IS_SET>) prefix_str("VARIABLE_IS_SET ", k.variable);
        else if constexpr (std::is_same_v<K, P::IDS_OF_SYMBOL>) {
          out += "IDS_OF_SYMBOL (";
          out += k.file;
          out += ' ';
          out += k.symbol;
          out += ')';
        } else if constexpr (std::is_same_v<K, P::STATE_WHICH_SAYS>) {
          // Exactly one of text and tra is expected to be set. With text alone, "__" stands in for
          // the sought string, which is not printed; with tra alone, its number expression and its
          // second field are. Both or neither gives the "INTERNAL ERROR" text rather than an
          // exception, so printing a warning can still finish.
          if (k.text && !k.tra) {
            out += "STATE_WHICH_SAYS __ FROM ";
            out += k.dlg;
          } else if (!k.text && k.tra) {
            prefix("STATE_WHICH_SAYS ", k.tra->first);
            out += " IN ";
            out += k.tra->second;
            out += " FROM ";
            out += k.dlg;
          } else {
            out += "INTERNAL ERROR";
          }
        } else if constexpr (std::is_same_v<K, P::IS_AN_INT>) prefix_str("IS_AN_INT ", k.variable);
        else if constexpr (std::is_same_v<K, P::FILE_MD5>) prefix_str("FILE_MD5 ", k.file);
        else if constexpr (std::is_same_v<K, P::FILE_EXISTS>) prefix_str("FILE_EXISTS ", k.file);
        else if constexpr (std::is_same_v<K, P::FILE_IS_IN_COMPRESSED_BIF>)
          prefix_str("FILE_IS_IN_COMPRESSED_BIF ", k.resource);
        else if constexpr (std::is_same_v<K, P::FILE_EXISTS_IN_GAME>) prefix_str("FILE_EXISTS_IN_GAME ", k.resource);
        else if constexpr (std::is_same_v<K, P::FILE_SIZE>) {
          prefix_str("FILE_SIZE ", k.file);
          out += ' ';
          out += std::to_string(k.size);
        } else {
          // The last kind left over; as in put_str, an expression kind added without a branch of
          // its own fails to compile here.
          static_assert(std::is_same_v<K, P::FILE_CONTAINS>);
          prefix_str("FILE_CONTAINS ", k.file);
          prefix_str(" ", k.regexp);
        }
      },
      e.node);
}

// The parentheses are written even for a null reference, so an absent operand shows up as "()" and
// the text around it keeps its shape.
void put_exp(std::string& out, const Ref<Patch_Exp>& e) {
  out += '(';
  if (e) put_body(out, *e);
  out += ')';
}

// The label of each kind of action, in kind order.
constexpr std::array<std::string_view, 66> action_labels = {
    "CLEAR_MEMORY", "CLEAR_IDS_MAP", "SILENT", "VERBOSE",
    "ACTION_BASH_FOR", "ACTION_DEFINE_ARRAY", "ACTION_PHP_EACH", "ACTION_FOR_EACH", "ACTION_READLN",
    "ACTION_CLEAR_ARRAY", "COPY_ALL_GAM_FILES", "COPY", "MOVE", "COPY_LARGE", "COPY_RANDOM", "RANDOM_SEED",
    "COMPILE", "LAUNCH_ACTION_MACRO", "LAUNCH_ACTION_FUNCTION", "REINCLUDE", "INCLUDE", "LOAD_TRA", "<<<<<<<<",
    "GET_FILE_ARRAY", "DEFINE_ACTION_MACRO", "DEFINE_PATCH_MACRO", "DEFINE_PATCH_FUNCTION",
    "DEFINE_ACTION_FUNCTION", "BIFF", "MKDIR", "OUTER_FOR", "OUTER_INNER_PATCH", "OUTER_INNER_PATCH_SAVE",
    "OUTER_SET", "OUTER_SPRINT", "OUTER_TEXT_SPRINT", "ACTION_DEFINE_ASSOCIATIVE_ARRAY", "OUTER_WHILE",
    "REQUIRE_FILE", "FORBID_FILE", "APPEND", "APPEND_COL", "SET_COL", "EXTEND_TOP", "EXTEND_BOTTOM", "AT_EXIT",
    "AT_INTERACTIVE_EXIT", "AT_UNINSTALL", "AT_INTERACTIVE_UNINSTALL", "AT_NOW", "AT_INTERACTIVE_NOW", "ADD_KIT",
    "COPY_KIT", "ADD_MUSIC", "ADD_PROJECTILE", "ADD_SPELL", "STRING_SET", "STRING_SET_EVALUATE",
    "STRING_SET_RANGE", "FAIL", "PATCH_PRINT", "PATCH_IF", "UNINSTALL", "TP_ALTER_TLK_*", "TP_ALTER_TLK_*",
    "TP_ALTER_TLK_*",
};
// Keeps every kind number a valid index into the table. It compares counts only: reordering the
// alternatives of the node type without moving the labels still compiles and gives actions each
// other's names.
static_assert(action_labels.size() == std::variant_size_v<Tp_Action::Node>);

// The default prompts, -1000 first.
constexpr std::array<std::string_view, 34> prompts = {
    "The %TP2_FILE_NAME% mod has",
    "distinct optional components.\nTo save time, you can choose what to do with them at a high level rather\n"
    "than being asked about each one.\n",
    "What should be done with all components that are NOT YET installed?\n[I]nstall them, [S]kip them, [A]sk "
    "about each one? ",
    "What should be done with all components that are ALREADY installed?\n[R]e-install them, [U]ninstall them, "
    "[S]kip them, [A]sk about each one? ",
    "PLEASE email the file",
    "to",
    "Install Component [",
    "]?\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
    "]?\n[I]nstall, or [N]ot Install or [Q]uit? ",
    "Enter part of a module name: ",
    "Re-Installing [",
    "] component ",
    "Re-Installing Using Language",
    "Removing old installation of [",
    "] first ...",
    "SUCCESSFULLY REMOVED OLD",
    "Installing",
    "ERROR Installing [",
    "], rolling back to previous state",
    "SUCCESSFULLY INSTALLED     ",
    "Skipping",
    "Removing [",
    "] (component #",
    ")",
    "SUCCESSFULLY REMOVED [",
    "]?\n[R]e-install, [N]o Change, [U]ninstall, [Q]uit or choose one:",
    "]?\n[N]o, [Q]uit or choose one:",
    " (currently installed)",
    "Would you like to display the components from [",
    "]?\n[Y]es, [N]o? ",
    "]?\nchoose one:",
    "]?\n[R]e-install, [N]o Change, [Q]uit or choose one:",
    "NOT INSTALLED DUE TO ERRORS",
    "INSTALLED WITH WARNINGS    ",
};

}  // namespace

std::string pe_str_str(const pe_str& s) {
  std::string out;
  put_str(out, s);
  return out;
}

// Takes a node rather than a Ref, so it writes the outer parentheses itself instead of going
// through put_exp.
std::string pe_to_str(const Patch_Exp& e) {
  std::string out = "(";
  put_body(out, e);
  out += ')';
  return out;
}

std::string action_to_str(const Tp_Action& a) {
  // This one kind covers two keywords, told apart by its directories flag, so it is answered
  // before the lookup; its table entry still has to be there to keep the later labels in position.
  if (auto g = a.get_if<Tp_Action::GET_FILE_ARRAY>()) return g->directories ? "GET_DIRECTORY_ARRAY" : "GET_FILE_ARRAY";
  return std::string(action_labels[a.kind()]);
}

std::vector<Trans_entry> default_strings() {
  std::vector<Trans_entry> out;
  out.reserve(prompts.size());
  for (size_t i = 0; i < prompts.size(); ++i) {
    std::string t(prompts[i]);
    // The number follows from the position: index 0 becomes -1000 and index 33 becomes -1033.
    // Inserting or removing a prompt in the middle of the table therefore renumbers all those
    // after it.
    out.emplace_back(-1000 - static_cast<int>(i), tlk_string::local_string({t, t, t, t}));
  }
  return out;
}

void init_default_strings(const std::function<void(const std::vector<Trans_entry>&)>& add_trans_strings) {
  // Each entry is wrapped in a vector of one, since the callback takes a list. The temporary
  // returned by default_strings lives until the loop ends.
  for (auto& entry : default_strings()) add_trans_strings({entry});
}

std::string body_of_script(std::string_view text) {
  if (text.empty()) return {};
  // The first line feed ends the opening line, and the last "S" in the text marks the closing one.
  // In "SC\nCR\nCR\nSC\n" they stand at 2 and 9, so 5 characters are taken from offset 3, giving
  // "CR\nCR" without the line feed before the closing line.
  size_t i = text.find('\n');
  size_t j = text.rfind('S');
  if (i != std::string_view::npos && j != std::string_view::npos) {
    // With nothing between the two lines, as in "SC\nSC\n", j is 3 and i is 2. The length j - i -
    // 2 would then wrap round to a huge unsigned number and substr would return the closing line,
    // so this case is answered first. A last "S" that stands before the line feed matches neither
    // test and ends in the error below.
    if (j == i + 1) return {};
    if (j >= i + 2) return std::string(text.substr(i + 1, j - i - 2));
  }
  log_and_print("ERROR: not a BCS script\n");
  throw Failure("not a BCS script");
}

}  // namespace kemlu::tp_print
