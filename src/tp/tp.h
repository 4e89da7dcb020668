// The installation-script syntax tree: what both script grammars build and
// the installation engine runs (Start, Tp_File, the flags, languages and
// components, actions, patches, value and string expressions, conditions,
// local declarations and the payload records), and the builders that both
// grammars share (literal expressions, WRITE_ASCII_LIST, kit records, the
// ADD_PROJECTILE name, compound assignment). It neither parses nor runs
// anything; the canonical text form of a tree is in tp_dump.h.
//
// Every variant type holds a std::variant whose alternatives are its kinds
// in their fixed order: kinds without fields first, then kinds with fields.
// The engine relies on that order, so a kind's number is the index of its
// alternative (see Tp_variant). Nodes are immutable once built and shared
// through Ref (std::shared_ptr<const T>); one node may appear in several
// places of a tree.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "compile/dc.h"

namespace kemlu {

template <class T>
using Ref = std::shared_ptr<const T>;

/// The game's script style (defined with the game it belongs to, load.h).
enum class script_style;

namespace tp_detail {
template <class A, class V>
struct index_in;
template <class A, class... T>
struct index_in<A, std::variant<T...>> {
  static constexpr int value = [] {
    constexpr bool hits[] = {std::is_same_v<A, T>...};
    for (int i = 0; i < static_cast<int>(sizeof...(T)); ++i)
      if (hits[i]) return i;
    return -1;
  }();
  static_assert(value >= 0, "not a kind of this type");
};
}  // namespace tp_detail

/// Common access to the tree's variant types. A type T derives from
/// Tp_variant<T>, declares its kinds as nested structs, `using Node =
/// std::variant<...>` over them in numbering order, a member `Node node`
/// and `static constexpr int constant_kinds` (how many leading kinds have
/// no fields). kind() is the overall index; number() is the kind's number
/// as the engine counts it: among the constant kinds when is_constant(),
/// else among the kinds with fields (its tag).
template <class T>
struct Tp_variant {
  int kind() const { return static_cast<int>(self().node.index()); }
  bool is_constant() const { return kind() < T::constant_kinds; }
  int number() const { return is_constant() ? kind() : kind() - T::constant_kinds; }
  template <class A>
  static constexpr int kind_of = tp_detail::index_in<A, typename T::Node>::value;
  template <class A>
  bool is() const { return std::holds_alternative<A>(self().node); }
  template <class A>
  const A* get_if() const { return std::get_if<A>(&self().node); }
  /// The kind's fields; fails with std::bad_variant_access on another kind.
  template <class A>
  const A& as() const { return std::get<A>(self().node); }
  /// The name of the kind (the keyword it is known by).
  std::string_view kind_name() const {
    return std::visit([](const auto& k) { return std::decay_t<decltype(k)>::name; }, self().node);
  }
  /// A new shared node of kind A.
  template <class A>
  static Ref<T> make(A a) {
    T t;
    t.node = std::move(a);
    return std::make_shared<const T>(std::move(t));
  }

 private:
  const T& self() const { return static_cast<const T&>(*this); }
};

// Each kind and record names itself and lists its fields in order, which
// is all that the canonical dump needs.
#define KEMLU_TP_KIND(NAME, ...)                        \
  static constexpr std::string_view name = #NAME;       \
  auto fields() const { return std::tie(__VA_ARGS__); }

struct pe_str;
struct pe_tlk_str;
struct Patch_Exp;
struct Tp_When;
struct Tp_Local_Declaration;
struct Tp_Action;
struct Tp_Patch;
struct Tp_Flag;
struct Tp_Mod_Flag;
struct Tp_Compress_Target;
struct Optional_Store_Position;

using Texts = std::vector<std::string>;
using Text_pairs = std::vector<std::pair<std::string, std::string>>;
using Pe_str_list = std::vector<Ref<pe_str>>;
using Patch_Exp_list = std::vector<Ref<Patch_Exp>>;
using Tp_When_list = std::vector<Ref<Tp_When>>;
using Tp_Local_Declaration_list = std::vector<Ref<Tp_Local_Declaration>>;
using Tp_Action_list = std::vector<Ref<Tp_Action>>;
using Tp_Patch_list = std::vector<Ref<Tp_Patch>>;
/// Variables with values: INT_VAR pairs.
using Pe_str_exp_pairs = std::vector<std::pair<Ref<pe_str>, Ref<Patch_Exp>>>;
/// STR_VAR pairs, RET pairs of a call, associative-array entries.
using Pe_str_pairs = std::vector<std::pair<Ref<pe_str>, Ref<pe_str>>>;

/// One entry of a search list (ACTION_BASH_FOR, PATCH_BASH_FOR, BIFF): a
/// directory, the optional exact-match choice and a file pattern.
struct Str_Reg {
  std::string directory;
  std::optional<bool> exact_match;  ///< EXACT_MATCH true, EVALUATE_REGEXP false
  std::string pattern;
  KEMLU_TP_KIND(Str_Reg, directory, exact_match, pattern)
};
using Str_Reg_list = std::vector<Str_Reg>;

// ---------------------------------------------------------------------------
// String expressions.

/// A text computed when the script runs: a literal, a buffer-evaluated
/// text, a case change or an array element.
struct pe_str : Tp_variant<pe_str> {
  static constexpr int constant_kinds = 0;
  struct LITERAL { std::string text; KEMLU_TP_KIND(LITERAL, text) };
  struct EVALUATE_BUFFER { Ref<pe_str> s; KEMLU_TP_KIND(EVALUATE_BUFFER, s) };
  struct LOWERCASE { Ref<pe_str> s; KEMLU_TP_KIND(LOWERCASE, s) };
  struct UPPERCASE { Ref<pe_str> s; KEMLU_TP_KIND(UPPERCASE, s) };
  struct DOLLARS {
    Ref<pe_str> base;
    Pe_str_list indices;
    bool dereference = false;
    bool record_keys = false;
    KEMLU_TP_KIND(DOLLARS, base, indices, dereference, record_keys)
  };
  using Node = std::variant<LITERAL, EVALUATE_BUFFER, LOWERCASE, UPPERCASE, DOLLARS>;
  Node node;
};
static_assert(std::variant_size_v<pe_str::Node> == 5);

/// A text that may come from the string tables.
struct pe_tlk_str : Tp_variant<pe_tlk_str> {
  static constexpr int constant_kinds = 0;
  struct DLG_STRING { tlk_string s; KEMLU_TP_KIND(DLG_STRING, s) };
  struct PATCH_STRING { Ref<pe_str> s; KEMLU_TP_KIND(PATCH_STRING, s) };
  using Node = std::variant<DLG_STRING, PATCH_STRING>;
  Node node;
};
static_assert(std::variant_size_v<pe_tlk_str::Node> == 2);

// ---------------------------------------------------------------------------
// Value expressions.

/// An integer-valued expression. A number is VALUE over the literal text
/// of the number; the engine reads it when it evaluates.
struct Patch_Exp : Tp_variant<Patch_Exp> {
  using E = Ref<Patch_Exp>;
  using S = Ref<pe_str>;
  static constexpr int constant_kinds = 2;
  // constant kinds
  struct ONE { KEMLU_TP_KIND(ONE) };
  struct BUFFER_LENGTH { KEMLU_TP_KIND(BUFFER_LENGTH) };
  // kinds with fields, tags 0 to 45
  struct BYTE_AT { E offset; KEMLU_TP_KIND(BYTE_AT, offset) };
  struct SBYTE_AT { E offset; KEMLU_TP_KIND(SBYTE_AT, offset) };
  struct SHORT_AT { E offset; KEMLU_TP_KIND(SHORT_AT, offset) };
  struct SSHORT_AT { E offset; KEMLU_TP_KIND(SSHORT_AT, offset) };
  struct LONG_AT { E offset; KEMLU_TP_KIND(LONG_AT, offset) };
  struct SLONG_AT { E offset; KEMLU_TP_KIND(SLONG_AT, offset) };
  struct VALUE { S s; KEMLU_TP_KIND(VALUE, s) };
  struct STRING_COMPARE {
    S left, right;
    bool ignore_case = false;
    bool equality = false;
    KEMLU_TP_KIND(STRING_COMPARE, left, right, ignore_case, equality)
  };
  struct STRING_MATCHES_REGEXP {
    S text, regexp;
    bool anchored = false;
    KEMLU_TP_KIND(STRING_MATCHES_REGEXP, text, regexp, anchored)
  };
  struct NOT { E e; KEMLU_TP_KIND(NOT, e) };
  struct PLUS { E a, b; KEMLU_TP_KIND(PLUS, a, b) };
  struct MINUS { E a, b; KEMLU_TP_KIND(MINUS, a, b) };
  struct TIMES { E a, b; KEMLU_TP_KIND(TIMES, a, b) };
  struct DIVIDE { E a, b; KEMLU_TP_KIND(DIVIDE, a, b) };
  struct TIMESTIMES { E base, numerator, denominator; KEMLU_TP_KIND(TIMESTIMES, base, numerator, denominator) };
  struct EQUALS { E a, b; KEMLU_TP_KIND(EQUALS, a, b) };
  struct AND { E a, b; KEMLU_TP_KIND(AND, a, b) };
  struct OR { E a, b; KEMLU_TP_KIND(OR, a, b) };
  struct GT { E a, b; KEMLU_TP_KIND(GT, a, b) };
  struct GTE { E a, b; KEMLU_TP_KIND(GTE, a, b) };
  struct LT { E a, b; KEMLU_TP_KIND(LT, a, b) };
  struct LTE { E a, b; KEMLU_TP_KIND(LTE, a, b) };
  struct BAND { E a, b; KEMLU_TP_KIND(BAND, a, b) };
  struct BOR { E a, b; KEMLU_TP_KIND(BOR, a, b) };
  struct BNOT { E e; KEMLU_TP_KIND(BNOT, e) };
  struct BXOR { E a, b; KEMLU_TP_KIND(BXOR, a, b) };
  struct BLSL { E a, b; KEMLU_TP_KIND(BLSL, a, b) };
  struct BLSR { E a, b; KEMLU_TP_KIND(BLSR, a, b) };
  struct BASR { E a, b; KEMLU_TP_KIND(BASR, a, b) };
  struct ABS { E e; KEMLU_TP_KIND(ABS, e) };
  struct RANDOM { E low, high; KEMLU_TP_KIND(RANDOM, low, high) };
  struct STRING_LENGTH { S s; KEMLU_TP_KIND(STRING_LENGTH, s) };
  struct FILE_CONTAINS_EVALUATED { S file, regexp; KEMLU_TP_KIND(FILE_CONTAINS_EVALUATED, file, regexp) };
  struct QUESTION { E condition, then, otherwise; KEMLU_TP_KIND(QUESTION, condition, then, otherwise) };
  struct MOD_IS_INSTALLED { std::string tp2; E component; KEMLU_TP_KIND(MOD_IS_INSTALLED, tp2, component) };
  /// GAME_IS (game_is true) and ENGINE_IS (false).
  struct GAME_IS { std::string names; bool game_is = true; KEMLU_TP_KIND(GAME_IS, names, game_is) };
  struct VARIABLE_IS_SET { S variable; KEMLU_TP_KIND(VARIABLE_IS_SET, variable) };
  struct IDS_OF_SYMBOL { std::string file, symbol; KEMLU_TP_KIND(IDS_OF_SYMBOL, file, symbol) };
  /// Either a text to find, or a translation number with its TRA file.
  struct STATE_WHICH_SAYS {
    std::optional<tlk_string> text;
    std::optional<std::pair<E, std::string>> tra;
    std::string dlg;  ///< the DLG file, ".dlg" already in place
    KEMLU_TP_KIND(STATE_WHICH_SAYS, text, tra, dlg)
  };
  struct IS_AN_INT { S variable; KEMLU_TP_KIND(IS_AN_INT, variable) };
  struct FILE_MD5 { S file, digest; KEMLU_TP_KIND(FILE_MD5, file, digest) };
  struct FILE_EXISTS { S file; KEMLU_TP_KIND(FILE_EXISTS, file) };
  struct FILE_IS_IN_COMPRESSED_BIF { S resource; KEMLU_TP_KIND(FILE_IS_IN_COMPRESSED_BIF, resource) };
  struct FILE_EXISTS_IN_GAME { S resource; KEMLU_TP_KIND(FILE_EXISTS_IN_GAME, resource) };
  struct FILE_SIZE { S file; int size = 0; KEMLU_TP_KIND(FILE_SIZE, file, size) };
  struct FILE_CONTAINS { S file, regexp; KEMLU_TP_KIND(FILE_CONTAINS, file, regexp) };

  using Node = std::variant<
      ONE, BUFFER_LENGTH,
      BYTE_AT, SBYTE_AT, SHORT_AT, SSHORT_AT, LONG_AT, SLONG_AT, VALUE, STRING_COMPARE,
      STRING_MATCHES_REGEXP, NOT, PLUS, MINUS, TIMES, DIVIDE, TIMESTIMES, EQUALS, AND, OR, GT, GTE,
      LT, LTE, BAND, BOR, BNOT, BXOR, BLSL, BLSR, BASR, ABS, RANDOM, STRING_LENGTH,
      FILE_CONTAINS_EVALUATED, QUESTION, MOD_IS_INSTALLED, GAME_IS, VARIABLE_IS_SET, IDS_OF_SYMBOL,
      STATE_WHICH_SAYS, IS_AN_INT, FILE_MD5, FILE_EXISTS, FILE_IS_IN_COMPRESSED_BIF,
      FILE_EXISTS_IN_GAME, FILE_SIZE, FILE_CONTAINS>;
  Node node;
};
static_assert(std::variant_size_v<Patch_Exp::Node> == 48);
static_assert(Patch_Exp::kind_of<Patch_Exp::VALUE> - Patch_Exp::constant_kinds == 6);
static_assert(Patch_Exp::kind_of<Patch_Exp::FILE_CONTAINS> - Patch_Exp::constant_kinds == 45);

// ---------------------------------------------------------------------------
// Conditions, local declarations.

/// A condition of the COPY family and of APPEND.
struct Tp_When : Tp_variant<Tp_When> {
  static constexpr int constant_kinds = 1;
  struct BUT_ONLY_IF_IT_CHANGES { KEMLU_TP_KIND(BUT_ONLY_IF_IT_CHANGES) };
  struct IF { Ref<pe_str> regexp; KEMLU_TP_KIND(IF, regexp) };
  struct UNLESS { Ref<pe_str> regexp; KEMLU_TP_KIND(UNLESS, regexp) };
  struct IF_SIZE_IS { int size = 0; KEMLU_TP_KIND(IF_SIZE_IS, size) };
  struct IF_EVAL { Ref<Patch_Exp> e; KEMLU_TP_KIND(IF_EVAL, e) };
  using Node = std::variant<BUT_ONLY_IF_IT_CHANGES, IF, UNLESS, IF_SIZE_IS, IF_EVAL>;
  Node node;
};
static_assert(std::variant_size_v<Tp_When::Node> == 5);

/// A macro-local binding.
struct Tp_Local_Declaration : Tp_variant<Tp_Local_Declaration> {
  static constexpr int constant_kinds = 0;
  struct LOCAL_SET { Ref<pe_str> variable; Ref<Patch_Exp> value; KEMLU_TP_KIND(LOCAL_SET, variable, value) };
  struct LOCAL_SPRINT { Ref<pe_str> variable; Ref<pe_tlk_str> value; KEMLU_TP_KIND(LOCAL_SPRINT, variable, value) };
  struct LOCAL_TEXT_SPRINT { Ref<pe_str> variable; Ref<pe_str> value; KEMLU_TP_KIND(LOCAL_TEXT_SPRINT, variable, value) };
  using Node = std::variant<LOCAL_SET, LOCAL_SPRINT, LOCAL_TEXT_SPRINT>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Local_Declaration::Node> == 3);

// ---------------------------------------------------------------------------
// Payload records of actions.

/// The COPY family: what is copied where, how it is patched, and when and
/// how the result is written.
struct Tp_Copy {
  bool copy_existing = false;  ///< sources are game resources
  bool copy_regexp = false;    ///< each source is a pattern over resource names
  bool copy_glob = false;      ///< sources are wildcards over the file system
  Text_pairs copy_files;       ///< (source, target) in written order
  Tp_Patch_list copy_patches;
  Tp_When_list copy_when;
  bool copy_backup = true;     ///< back the target up before writing
  bool copy_deferred = false;  ///< write only once every pair is patched
  bool copy_inlined = false;   ///< the result becomes an in-memory file
  KEMLU_TP_KIND(Tp_Copy, copy_existing, copy_regexp, copy_glob, copy_files, copy_patches, copy_when,
                copy_backup, copy_deferred, copy_inlined)
};

/// COPY_LARGE: files copied without loading them whole.
struct Tp_Copy_Large {
  bool copy_large_glob = false;
  Text_pairs copy_large_files;
  bool copy_large_backup = true;
  KEMLU_TP_KIND(Tp_Copy_Large, copy_large_glob, copy_large_files, copy_large_backup)
};

/// ADD_KIT: one field per game table or text the new kit touches.
struct Tp_Kit {
  std::string kit_name;
  std::string kit_clasweap;
  std::string kit_weapprof;
  std::string kit_abclasrq;
  std::string kit_abclsmod;
  std::string kit_abdcdsrq;
  std::string kit_abdcscrq;
  std::string kit_dualclas;
  std::string kit_alignmnt;
  std::string kit_clab;
  std::string kit_kittable;
  tlk_string kit_lower;
  tlk_string kit_mixed;
  tlk_string kit_help;
  std::string kit_unusable;
  Texts kit_25stweap;
  std::string kit_luabbr;
  KEMLU_TP_KIND(Tp_Kit, kit_name, kit_clasweap, kit_weapprof, kit_abclasrq, kit_abclsmod,
                kit_abdcdsrq, kit_abdcscrq, kit_dualclas, kit_alignmnt, kit_clab, kit_kittable,
                kit_lower, kit_mixed, kit_help, kit_unusable, kit_25stweap, kit_luabbr)
};

// ---------------------------------------------------------------------------
// Actions.

/// One action: a statement at the level of files and the game.
struct Tp_Action : Tp_variant<Tp_Action> {
  using E = Ref<Patch_Exp>;
  using S = Ref<pe_str>;
  static constexpr int constant_kinds = 4;
  // constant kinds 0 to 3
  struct CLEAR_MEMORY { KEMLU_TP_KIND(CLEAR_MEMORY) };
  struct CLEAR_IDS_MAP { KEMLU_TP_KIND(CLEAR_IDS_MAP) };
  struct SILENT { KEMLU_TP_KIND(SILENT) };
  struct VERBOSE { KEMLU_TP_KIND(VERBOSE) };
  // kinds with fields, tags 0 to 61
  struct ACTION_BASH_FOR { Str_Reg_list search; Tp_Action_list body; KEMLU_TP_KIND(ACTION_BASH_FOR, search, body) };
  struct ACTION_DEFINE_ARRAY { S array; Texts values; KEMLU_TP_KIND(ACTION_DEFINE_ARRAY, array, values) };
  struct ACTION_PHP_EACH {
    S array, key, value;
    Tp_Action_list body;
    KEMLU_TP_KIND(ACTION_PHP_EACH, array, key, value, body)
  };
  struct ACTION_FOR_EACH { S variable; Texts values; Tp_Action_list body; KEMLU_TP_KIND(ACTION_FOR_EACH, variable, values, body) };
  struct ACTION_READLN { S variable; KEMLU_TP_KIND(ACTION_READLN, variable) };
  struct ACTION_CLEAR_ARRAY { S array; KEMLU_TP_KIND(ACTION_CLEAR_ARRAY, array) };
  struct COPY_ALL_GAM_FILES { Tp_Patch_list patches; Tp_When_list when; KEMLU_TP_KIND(COPY_ALL_GAM_FILES, patches, when) };
  struct COPY { Tp_Copy copy; KEMLU_TP_KIND(COPY, copy) };
  struct MOVE { Text_pairs moves; KEMLU_TP_KIND(MOVE, moves) };
  struct COPY_LARGE { Tp_Copy_Large copy; KEMLU_TP_KIND(COPY_LARGE, copy) };
  struct COPY_RANDOM {
    std::vector<Texts> groups;
    Tp_Patch_list patches;
    Tp_When_list when;
    KEMLU_TP_KIND(COPY_RANDOM, groups, patches, when)
  };
  struct RANDOM_SEED { E seed; KEMLU_TP_KIND(RANDOM_SEED, seed) };
  struct COMPILE {
    bool evaluate = false;
    Texts sources;
    Tp_Patch_list patches;
    Texts tra_files;
    KEMLU_TP_KIND(COMPILE, evaluate, sources, patches, tra_files)
  };
  struct LAUNCH_ACTION_MACRO { std::string macro; KEMLU_TP_KIND(LAUNCH_ACTION_MACRO, macro) };
  struct LAUNCH_ACTION_FUNCTION {
    std::string function;
    Pe_str_exp_pairs int_args;
    Pe_str_pairs str_args;
    Pe_str_pairs ret;
    KEMLU_TP_KIND(LAUNCH_ACTION_FUNCTION, function, int_args, str_args, ret)
  };
  struct REINCLUDE { Texts files; KEMLU_TP_KIND(REINCLUDE, files) };
  struct INCLUDE { Texts files; KEMLU_TP_KIND(INCLUDE, files) };
  struct LOAD_TRA { Texts files; KEMLU_TP_KIND(LOAD_TRA, files) };
  struct INLINED_FILE { std::string file, contents; KEMLU_TP_KIND(INLINED_FILE, file, contents) };
  /// GET_FILE_ARRAY (directories false) and GET_DIRECTORY_ARRAY (true).
  struct GET_FILE_ARRAY {
    S array, directory, pattern;
    bool directories = false;
    KEMLU_TP_KIND(GET_FILE_ARRAY, array, directory, pattern, directories)
  };
  struct DEFINE_ACTION_MACRO {
    std::string macro;
    Tp_Local_Declaration_list locals;
    Tp_Action_list body;
    KEMLU_TP_KIND(DEFINE_ACTION_MACRO, macro, locals, body)
  };
  struct DEFINE_PATCH_MACRO {
    std::string macro;
    Tp_Local_Declaration_list locals;
    Tp_Patch_list body;
    KEMLU_TP_KIND(DEFINE_PATCH_MACRO, macro, locals, body)
  };
  struct DEFINE_PATCH_FUNCTION {
    std::string function;
    Pe_str_exp_pairs int_params;
    Pe_str_pairs str_params;
    Pe_str_list ret;
    Tp_Patch_list body;
    KEMLU_TP_KIND(DEFINE_PATCH_FUNCTION, function, int_params, str_params, ret, body)
  };
  struct DEFINE_ACTION_FUNCTION {
    std::string function;
    Pe_str_exp_pairs int_params;
    Pe_str_pairs str_params;
    Pe_str_list ret;
    Tp_Action_list body;
    KEMLU_TP_KIND(DEFINE_ACTION_FUNCTION, function, int_params, str_params, ret, body)
  };
  struct BIFF { std::string archive; Str_Reg_list search; KEMLU_TP_KIND(BIFF, archive, search) };
  struct MKDIR { Texts directories; KEMLU_TP_KIND(MKDIR, directories) };
  struct OUTER_FOR {
    Tp_Patch_list init;
    E condition;
    Tp_Patch_list step;
    Tp_Action_list body;
    KEMLU_TP_KIND(OUTER_FOR, init, condition, step, body)
  };
  struct OUTER_PATCH { std::string text; Tp_Patch_list patches; KEMLU_TP_KIND(OUTER_PATCH, text, patches) };
  struct OUTER_PATCH_SAVE {
    S variable;
    std::string text;
    Tp_Patch_list patches;
    KEMLU_TP_KIND(OUTER_PATCH_SAVE, variable, text, patches)
  };
  struct OUTER_SET { S variable; E value; KEMLU_TP_KIND(OUTER_SET, variable, value) };
  struct OUTER_SPRINT { S variable; Ref<pe_tlk_str> value; KEMLU_TP_KIND(OUTER_SPRINT, variable, value) };
  struct OUTER_TEXT_SPRINT { S variable; S value; KEMLU_TP_KIND(OUTER_TEXT_SPRINT, variable, value) };
  struct ACTION_DEFINE_ASSOCIATIVE_ARRAY {
    S array;
    Pe_str_pairs entries;
    KEMLU_TP_KIND(ACTION_DEFINE_ASSOCIATIVE_ARRAY, array, entries)
  };
  struct OUTER_WHILE { E condition; Tp_Action_list body; KEMLU_TP_KIND(OUTER_WHILE, condition, body) };
  struct REQUIRE_FILE { std::string file; tlk_string message; KEMLU_TP_KIND(REQUIRE_FILE, file, message) };
  struct FORBID_FILE { std::string file; tlk_string message; KEMLU_TP_KIND(FORBID_FILE, file, message) };
  /// APPEND (from_game true) and APPEND_OUTER (false).
  struct APPEND {
    std::string file, text;
    Tp_When_list when;
    bool from_game = true;
    bool keep_crlf = false;
    KEMLU_TP_KIND(APPEND, file, text, when, from_game, keep_crlf)
  };
  struct APPEND_COL {
    std::string file, text;
    E value;
    Tp_When_list when;
    KEMLU_TP_KIND(APPEND_COL, file, text, value, when)
  };
  /// Built by the engine only: one cell per line of the table.
  struct SET_COL { std::string file; Texts cells; int column = 0; KEMLU_TP_KIND(SET_COL, file, cells, column) };
  struct EXTEND_TOP {
    bool by_regexp = false;
    std::string script, source;
    Tp_Patch_list patches;
    Texts tra_files;
    KEMLU_TP_KIND(EXTEND_TOP, by_regexp, script, source, patches, tra_files)
  };
  struct EXTEND_BOTTOM {
    bool by_regexp = false;
    std::string script, source;
    Tp_Patch_list patches;
    Texts tra_files;
    KEMLU_TP_KIND(EXTEND_BOTTOM, by_regexp, script, source, patches, tra_files)
  };
  struct AT_EXIT { std::string command; bool exact = false; KEMLU_TP_KIND(AT_EXIT, command, exact) };
  struct AT_INTERACTIVE_EXIT { std::string command; bool exact = false; KEMLU_TP_KIND(AT_INTERACTIVE_EXIT, command, exact) };
  struct AT_UNINSTALL { std::string command; bool exact = false; KEMLU_TP_KIND(AT_UNINSTALL, command, exact) };
  struct AT_INTERACTIVE_UNINSTALL {
    std::string command;
    bool exact = false;
    KEMLU_TP_KIND(AT_INTERACTIVE_UNINSTALL, command, exact)
  };
  struct AT_NOW { std::string command; bool exact = false; KEMLU_TP_KIND(AT_NOW, command, exact) };
  struct AT_INTERACTIVE_NOW { std::string command; bool exact = false; KEMLU_TP_KIND(AT_INTERACTIVE_NOW, command, exact) };
  struct ADD_KIT { Tp_Kit kit; KEMLU_TP_KIND(ADD_KIT, kit) };
  struct COPY_KIT { std::string old_kit, new_kit; Text_pairs changes; KEMLU_TP_KIND(COPY_KIT, old_kit, new_kit, changes) };
  struct ADD_MUSIC { std::string music, file; KEMLU_TP_KIND(ADD_MUSIC, music, file) };
  struct ADD_PROJECTILE { std::string file, ids_name; KEMLU_TP_KIND(ADD_PROJECTILE, file, ids_name) };
  struct ADD_SPELL {
    std::string file;
    E type, level;
    std::string ids_name;
    Tp_Patch_list patches;
    Tp_When_list when;
    KEMLU_TP_KIND(ADD_SPELL, file, type, level, ids_name, patches, when)
  };
  struct STRING_SET {
    std::vector<std::pair<std::string, tlk_string>> changes;
    std::optional<std::string> tra_file;
    KEMLU_TP_KIND(STRING_SET, changes, tra_file)
  };
  struct STRING_SET_EVALUATE {
    std::vector<std::pair<E, tlk_string>> changes;
    std::optional<std::string> tra_file;
    KEMLU_TP_KIND(STRING_SET_EVALUATE, changes, tra_file)
  };
  struct STRING_SET_RANGE { E first, last; std::string tra_file; KEMLU_TP_KIND(STRING_SET_RANGE, first, last, tra_file) };
  struct FAIL { tlk_string message; KEMLU_TP_KIND(FAIL, message) };
  struct PRINT { tlk_string message; KEMLU_TP_KIND(PRINT, message) };
  struct ACTION_IF {
    E condition;
    Tp_Action_list then, otherwise;
    KEMLU_TP_KIND(ACTION_IF, condition, then, otherwise)
  };
  struct UNINSTALL { std::string tp2; E component; KEMLU_TP_KIND(UNINSTALL, tp2, component) };
  struct ALTER_TLK { Tp_Patch_list patches; KEMLU_TP_KIND(ALTER_TLK, patches) };
  struct ALTER_TLK_RANGE { E first, last; Tp_Patch_list patches; KEMLU_TP_KIND(ALTER_TLK_RANGE, first, last, patches) };
  struct ALTER_TLK_LIST { Patch_Exp_list entries; Tp_Patch_list patches; KEMLU_TP_KIND(ALTER_TLK_LIST, entries, patches) };

  using Node = std::variant<
      CLEAR_MEMORY, CLEAR_IDS_MAP, SILENT, VERBOSE,
      ACTION_BASH_FOR, ACTION_DEFINE_ARRAY, ACTION_PHP_EACH, ACTION_FOR_EACH, ACTION_READLN,
      ACTION_CLEAR_ARRAY, COPY_ALL_GAM_FILES, COPY, MOVE, COPY_LARGE, COPY_RANDOM, RANDOM_SEED,
      COMPILE, LAUNCH_ACTION_MACRO, LAUNCH_ACTION_FUNCTION, REINCLUDE, INCLUDE, LOAD_TRA,
      INLINED_FILE, GET_FILE_ARRAY, DEFINE_ACTION_MACRO, DEFINE_PATCH_MACRO,
      DEFINE_PATCH_FUNCTION, DEFINE_ACTION_FUNCTION, BIFF, MKDIR, OUTER_FOR, OUTER_PATCH,
      OUTER_PATCH_SAVE, OUTER_SET, OUTER_SPRINT, OUTER_TEXT_SPRINT,
      ACTION_DEFINE_ASSOCIATIVE_ARRAY, OUTER_WHILE, REQUIRE_FILE, FORBID_FILE, APPEND, APPEND_COL,
      SET_COL, EXTEND_TOP, EXTEND_BOTTOM, AT_EXIT, AT_INTERACTIVE_EXIT, AT_UNINSTALL,
      AT_INTERACTIVE_UNINSTALL, AT_NOW, AT_INTERACTIVE_NOW, ADD_KIT, COPY_KIT, ADD_MUSIC,
      ADD_PROJECTILE, ADD_SPELL, STRING_SET, STRING_SET_EVALUATE, STRING_SET_RANGE, FAIL, PRINT,
      ACTION_IF, UNINSTALL, ALTER_TLK, ALTER_TLK_RANGE, ALTER_TLK_LIST>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Action::Node> == 66);
static_assert(Tp_Action::kind_of<Tp_Action::COPY> - Tp_Action::constant_kinds == 7);
static_assert(Tp_Action::kind_of<Tp_Action::INLINED_FILE> - Tp_Action::constant_kinds == 18);
static_assert(Tp_Action::kind_of<Tp_Action::SET_COL> - Tp_Action::constant_kinds == 38);
static_assert(Tp_Action::kind_of<Tp_Action::ALTER_TLK_LIST> - Tp_Action::constant_kinds == 61);

// ---------------------------------------------------------------------------
// Payload records and small variants of patches.

/// ADD_CRE_ITEM and REPLACE_CRE_ITEM.
struct Tp_Cre_Item {
  std::string cre_item_name;
  Ref<Patch_Exp> cre_item_charges1, cre_item_charges2, cre_item_charges3;
  std::string cre_item_flags;
  std::string cre_item_slots;
  bool cre_item_equip = false;      ///< EQUIP written
  bool cre_item_twohanded = true;   ///< false when TWOHANDED is written
  KEMLU_TP_KIND(Tp_Cre_Item, cre_item_name, cre_item_charges1, cre_item_charges2, cre_item_charges3,
                cre_item_flags, cre_item_slots, cre_item_equip, cre_item_twohanded)
};

/// ADD_MAP_NOTE (the syntax writes the colour before the text).
struct Tp_Map_Note {
  Ref<Patch_Exp> map_note_x, map_note_y;
  tlk_string map_note_text;
  std::string map_note_colour;
  KEMLU_TP_KIND(Tp_Map_Note, map_note_x, map_note_y, map_note_text, map_note_colour)
};

/// Where the result of DECOMPRESS_REPLACE_FILE and COMPRESS_REPLACE_FILE goes.
struct Tp_Compress_Target : Tp_variant<Tp_Compress_Target> {
  static constexpr int constant_kinds = 1;
  struct REPLACE_FILE { KEMLU_TP_KIND(REPLACE_FILE) };
  struct INTO_VAR { Ref<pe_str> variable; KEMLU_TP_KIND(INTO_VAR, variable) };
  /// Replaces the bytes from start up to, not including, end.
  struct INTO_FILE { Ref<Patch_Exp> start, end; KEMLU_TP_KIND(INTO_FILE, start, end) };
  using Node = std::variant<REPLACE_FILE, INTO_VAR, INTO_FILE>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Compress_Target::Node> == 3);

/// Where ADD_STORE_ITEM puts a new item.
struct Optional_Store_Position : Tp_variant<Optional_Store_Position> {
  static constexpr int constant_kinds = 2;
  struct FIRST { KEMLU_TP_KIND(FIRST) };
  struct LAST { KEMLU_TP_KIND(LAST) };
  struct AT { Ref<Patch_Exp> index; KEMLU_TP_KIND(AT, index) };
  struct AFTER { Ref<pe_str> items; KEMLU_TP_KIND(AFTER, items) };
  struct BEFORE { Ref<pe_str> items; KEMLU_TP_KIND(BEFORE, items) };
  using Node = std::variant<FIRST, LAST, AT, AFTER, BEFORE>;
  Node node;
};
static_assert(std::variant_size_v<Optional_Store_Position::Node> == 5);

// ---------------------------------------------------------------------------
// Patches.

/// One patch: a statement over the current buffer or the variables.
struct Tp_Patch : Tp_variant<Tp_Patch> {
  using E = Ref<Patch_Exp>;
  using S = Ref<pe_str>;
  using T = Ref<pe_tlk_str>;
  using Opt_bool = std::optional<bool>;
  static constexpr int constant_kinds = 12;
  // constant kinds 0 to 11
  struct PATCH_SILENT { KEMLU_TP_KIND(PATCH_SILENT) };
  struct PATCH_VERBOSE { KEMLU_TP_KIND(PATCH_VERBOSE) };
  struct REMOVE_KNOWN_SPELLS { KEMLU_TP_KIND(REMOVE_KNOWN_SPELLS) };
  struct REMOVE_MEMORIZED_SPELLS { KEMLU_TP_KIND(REMOVE_MEMORIZED_SPELLS) };
  struct REMOVE_CRE_EFFECTS { KEMLU_TP_KIND(REMOVE_CRE_EFFECTS) };
  struct REMOVE_CRE_ITEMS { KEMLU_TP_KIND(REMOVE_CRE_ITEMS) };
  struct COMPILE_BAF_TO_BCS { KEMLU_TP_KIND(COMPILE_BAF_TO_BCS) };
  struct DECOMPILE_BCS_TO_BAF { KEMLU_TP_KIND(DECOMPILE_BCS_TO_BAF) };
  struct COMPILE_D_TO_DLG { KEMLU_TP_KIND(COMPILE_D_TO_DLG) };
  struct DECOMPILE_DLG_TO_D { KEMLU_TP_KIND(DECOMPILE_DLG_TO_D) };
  struct EVALUATE_BUFFER { KEMLU_TP_KIND(EVALUATE_BUFFER) };
  struct REBUILD_CRE_FILE { KEMLU_TP_KIND(REBUILD_CRE_FILE) };
  // kinds with fields, tags 0 to 87
  struct PATCH_BASH_FOR { Str_Reg_list search; Tp_Patch_list body; KEMLU_TP_KIND(PATCH_BASH_FOR, search, body) };
  struct PATCH_CLEAR_ARRAY { S array; KEMLU_TP_KIND(PATCH_CLEAR_ARRAY, array) };
  struct PATCH_DEFINE_ARRAY { S array; Texts values; KEMLU_TP_KIND(PATCH_DEFINE_ARRAY, array, values) };
  struct DEFINE_ASSOCIATIVE_ARRAY { S array; Pe_str_pairs entries; KEMLU_TP_KIND(DEFINE_ASSOCIATIVE_ARRAY, array, entries) };
  struct PATCH_PHP_EACH { S array, key, value; Tp_Patch_list body; KEMLU_TP_KIND(PATCH_PHP_EACH, array, key, value, body) };
  struct PATCH_FOR_EACH { S variable; Texts values; Tp_Patch_list body; KEMLU_TP_KIND(PATCH_FOR_EACH, variable, values, body) };
  struct SAY { E offset; tlk_string text; KEMLU_TP_KIND(SAY, offset, text) };
  struct SAY_EVALUATED { E offset; std::string text; KEMLU_TP_KIND(SAY_EVALUATED, offset, text) };
  struct REPLACE {
    Opt_bool case_sensitive, exact_match;
    std::string pattern;
    tlk_string replacement;
    KEMLU_TP_KIND(REPLACE, case_sensitive, exact_match, pattern, replacement)
  };
  struct REPLACE_TEXTUALLY {
    Opt_bool case_sensitive, exact_match;
    std::string pattern, replacement;
    std::optional<E> size;
    KEMLU_TP_KIND(REPLACE_TEXTUALLY, case_sensitive, exact_match, pattern, replacement, size)
  };
  struct REPLACE_EVALUATE {
    Opt_bool case_sensitive;
    std::string pattern;
    Tp_Patch_list patches;
    std::string replacement;
    KEMLU_TP_KIND(REPLACE_EVALUATE, case_sensitive, pattern, patches, replacement)
  };
  struct REPLACE_BCS_BLOCK { std::string old_file, new_file; KEMLU_TP_KIND(REPLACE_BCS_BLOCK, old_file, new_file) };
  struct REPLACE_BCS_BLOCK_REGEXP {
    std::string pattern_file, new_file;
    KEMLU_TP_KIND(REPLACE_BCS_BLOCK_REGEXP, pattern_file, new_file)
  };
  struct APPLY_BCS_PATCH {
    std::string patch_file;
    std::optional<std::string> fallback;
    KEMLU_TP_KIND(APPLY_BCS_PATCH, patch_file, fallback)
  };
  struct WRITE_BYTE { E offset, value; KEMLU_TP_KIND(WRITE_BYTE, offset, value) };
  struct WRITE_SHORT { E offset, value; KEMLU_TP_KIND(WRITE_SHORT, offset, value) };
  struct WRITE_LONG { E offset, value; KEMLU_TP_KIND(WRITE_LONG, offset, value) };
  struct GET_STRREF {
    E number;
    S variable;
    bool female = false, sound = false;
    KEMLU_TP_KIND(GET_STRREF, number, variable, female, sound)
  };
  struct READ_ASCII {
    E offset;
    S variable;
    std::optional<std::string> fallback;
    E size;
    bool stop_at_nul = true;
    KEMLU_TP_KIND(READ_ASCII, offset, variable, fallback, size, stop_at_nul)
  };
  struct READ_STRREF {
    E offset;
    S variable;
    std::optional<std::string> fallback;
    bool female = false, sound = false;
    KEMLU_TP_KIND(READ_STRREF, offset, variable, fallback, female, sound)
  };
  struct READ_BYTE { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_BYTE, offset, variable, fallback) };
  struct READ_SBYTE { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_SBYTE, offset, variable, fallback) };
  struct READ_SSHORT { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_SSHORT, offset, variable, fallback) };
  struct READ_SHORT { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_SHORT, offset, variable, fallback) };
  struct READ_LONG { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_LONG, offset, variable, fallback) };
  struct READ_SLONG { E offset; S variable; std::optional<E> fallback; KEMLU_TP_KIND(READ_SLONG, offset, variable, fallback) };
  struct PATCH_READLN { S variable; KEMLU_TP_KIND(PATCH_READLN, variable) };
  /// Offset position and size, count position and size, index position
  /// and size, entry length.
  struct GET_OFFSET_ARRAY { S array; std::array<E, 7> layout; KEMLU_TP_KIND(GET_OFFSET_ARRAY, array, layout) };
  /// A base, then the seven fields of GET_OFFSET_ARRAY.
  struct GET_OFFSET_ARRAY2 { S array; std::array<E, 8> layout; KEMLU_TP_KIND(GET_OFFSET_ARRAY2, array, layout) };
  struct LAUNCH_PATCH_MACRO { std::string macro; KEMLU_TP_KIND(LAUNCH_PATCH_MACRO, macro) };
  struct LAUNCH_PATCH_FUNCTION {
    std::string function;
    Pe_str_exp_pairs int_args;
    Pe_str_pairs str_args;
    Pe_str_pairs ret;
    KEMLU_TP_KIND(LAUNCH_PATCH_FUNCTION, function, int_args, str_args, ret)
  };
  struct ADD_KNOWN_SPELL { std::string spell; E level; std::string type; KEMLU_TP_KIND(ADD_KNOWN_SPELL, spell, level, type) };
  struct ADD_MEMORIZED_SPELL {
    std::string spell;
    E level;
    std::string type;
    E count;
    KEMLU_TP_KIND(ADD_MEMORIZED_SPELL, spell, level, type, count)
  };
  struct READ_2DA_ENTRY {
    E row, column, required_columns;
    S variable;
    KEMLU_TP_KIND(READ_2DA_ENTRY, row, column, required_columns, variable)
  };
  struct READ_2DA_ENTRIES_NOW { std::string prefix; E required_columns; KEMLU_TP_KIND(READ_2DA_ENTRIES_NOW, prefix, required_columns) };
  struct READ_2DA_ENTRY_FORMER {
    std::string prefix;
    E row, column;
    std::string variable;
    KEMLU_TP_KIND(READ_2DA_ENTRY_FORMER, prefix, row, column, variable)
  };
  struct COUNT_2DA_ROWS { E required_columns; S variable; KEMLU_TP_KIND(COUNT_2DA_ROWS, required_columns, variable) };
  struct COUNT_2DA_COLS { S variable; KEMLU_TP_KIND(COUNT_2DA_COLS, variable) };
  struct COUNT_REGEXP_INSTANCES {
    Opt_bool case_sensitive, exact_match;
    std::string pattern;
    S variable;
    KEMLU_TP_KIND(COUNT_REGEXP_INSTANCES, case_sensitive, exact_match, pattern, variable)
  };
  struct DESCRIBE_ITEM { std::string variable; KEMLU_TP_KIND(DESCRIBE_ITEM, variable) };
  struct PATCH_PRINT { tlk_string message; KEMLU_TP_KIND(PATCH_PRINT, message) };
  struct SPRINT { S variable; T value; KEMLU_TP_KIND(SPRINT, variable, value) };
  struct SPRINTF { S variable; T format; Patch_Exp_list values; KEMLU_TP_KIND(SPRINTF, variable, format, values) };
  struct TEXT_SPRINT { S variable, value; KEMLU_TP_KIND(TEXT_SPRINT, variable, value) };
  struct SPACES { S variable, value; KEMLU_TP_KIND(SPACES, variable, value) };
  struct QUOTE { S variable, value; KEMLU_TP_KIND(QUOTE, variable, value) };
  struct TO_LOWER { S variable; KEMLU_TP_KIND(TO_LOWER, variable) };
  struct TO_UPPER { S variable; KEMLU_TP_KIND(TO_UPPER, variable) };
  struct SNPRINT { E length; S variable; T value; KEMLU_TP_KIND(SNPRINT, length, variable, value) };
  struct WRITE_ASCII {
    E offset;
    S text;
    bool evaluate = false;
    std::optional<E> size;
    KEMLU_TP_KIND(WRITE_ASCII, offset, text, evaluate, size)
  };
  struct WRITE_ASCII_TERMINATED { E offset; std::string text; KEMLU_TP_KIND(WRITE_ASCII_TERMINATED, offset, text) };
  struct INSERT_BYTES { E offset, count; KEMLU_TP_KIND(INSERT_BYTES, offset, count) };
  struct DELETE_BYTES { E offset, count; KEMLU_TP_KIND(DELETE_BYTES, offset, count) };
  struct SET { S variable; E value; KEMLU_TP_KIND(SET, variable, value) };
  struct SET_IDS_SYMBOL_OF_INT {
    std::string variable, ids_file;
    E value;
    KEMLU_TP_KIND(SET_IDS_SYMBOL_OF_INT, variable, ids_file, value)
  };
  struct WHILE { E condition; Tp_Patch_list body; KEMLU_TP_KIND(WHILE, condition, body) };
  struct FOR {
    Tp_Patch_list init;
    E condition;
    Tp_Patch_list step, body;
    KEMLU_TP_KIND(FOR, init, condition, step, body)
  };
  struct PATCH_IF { E condition; Tp_Patch_list then, otherwise; KEMLU_TP_KIND(PATCH_IF, condition, then, otherwise) };
  struct PATCH_REINCLUDE { Texts files; KEMLU_TP_KIND(PATCH_REINCLUDE, files) };
  struct PATCH_INCLUDE { Texts files; KEMLU_TP_KIND(PATCH_INCLUDE, files) };
  struct PATCH_RANDOM_SEED { E seed; KEMLU_TP_KIND(PATCH_RANDOM_SEED, seed) };
  struct INNER_ACTION { Tp_Action_list actions; KEMLU_TP_KIND(INNER_ACTION, actions) };
  struct INNER_PATCH { std::string text; Tp_Patch_list patches; KEMLU_TP_KIND(INNER_PATCH, text, patches) };
  struct INNER_PATCH_FILE { std::string resource; Tp_Patch_list patches; KEMLU_TP_KIND(INNER_PATCH_FILE, resource, patches) };
  struct INNER_PATCH_SAVE {
    S variable;
    std::string text;
    Tp_Patch_list patches;
    KEMLU_TP_KIND(INNER_PATCH_SAVE, variable, text, patches)
  };
  struct INSERT_2DA_ROW { E row, required_columns, text; KEMLU_TP_KIND(INSERT_2DA_ROW, row, required_columns, text) };
  struct SET_2DA_ENTRY {
    E row, column, required_columns, value;
    KEMLU_TP_KIND(SET_2DA_ENTRY, row, column, required_columns, value)
  };
  struct SET_2DA_ENTRY_LATER {
    std::string queue;
    E row, column, value;
    KEMLU_TP_KIND(SET_2DA_ENTRY_LATER, queue, row, column, value)
  };
  struct SET_2DA_ENTRIES_NOW { std::string queue; E required_columns; KEMLU_TP_KIND(SET_2DA_ENTRIES_NOW, queue, required_columns) };
  struct REMOVE_2DA_ROW { E row, required_columns; KEMLU_TP_KIND(REMOVE_2DA_ROW, row, required_columns) };
  struct PRETTY_PRINT_2DA { E indentation; KEMLU_TP_KIND(PRETTY_PRINT_2DA, indentation) };
  struct EDIT_SAV_FILE { E level; Tp_Patch_list patches; KEMLU_TP_KIND(EDIT_SAV_FILE, level, patches) };
  struct ADD_MAP_NOTE { Tp_Map_Note note; KEMLU_TP_KIND(ADD_MAP_NOTE, note) };
  struct PATCH_GAM { std::string creature, area; E x, y; KEMLU_TP_KIND(PATCH_GAM, creature, area, x, y) };
  struct ADD_CRE_ITEM { Tp_Cre_Item item; KEMLU_TP_KIND(ADD_CRE_ITEM, item) };
  struct REPLACE_CRE_ITEM { Tp_Cre_Item item; KEMLU_TP_KIND(REPLACE_CRE_ITEM, item) };
  /// skip_if_present is a cell made for this node by the parse (true unless
  /// "+" is written); nothing in the parse changes it afterwards.
  struct ADD_STORE_ITEM {
    std::shared_ptr<bool> skip_if_present;
    std::string item;
    Ref<Optional_Store_Position> position;
    E charges1, charges2, charges3;
    std::string flags;
    E stock;
    std::optional<std::string> supply;
    KEMLU_TP_KIND(ADD_STORE_ITEM, skip_if_present, item, position, charges1, charges2, charges3, flags,
                  stock, supply)
  };
  struct REMOVE_CRE_ITEM { Texts items; KEMLU_TP_KIND(REMOVE_CRE_ITEM, items) };
  struct SET_BG2_PROFICIENCY { E proficiency, value; KEMLU_TP_KIND(SET_BG2_PROFICIENCY, proficiency, value) };
  struct REMOVE_KNOWN_SPELL { Texts spells; KEMLU_TP_KIND(REMOVE_KNOWN_SPELL, spells) };
  struct REMOVE_MEMORIZED_SPELL { Texts spells; KEMLU_TP_KIND(REMOVE_MEMORIZED_SPELL, spells) };
  struct REMOVE_STORE_ITEM { Texts items; KEMLU_TP_KIND(REMOVE_STORE_ITEM, items) };
  struct EXTEND_MOS { std::string mode; E pixels; KEMLU_TP_KIND(EXTEND_MOS, mode, pixels) };
  /// WRITE_FILE (insert false) and INSERT_FILE (true).
  struct WRITE_FILE { E offset; std::string file; bool insert = false; KEMLU_TP_KIND(WRITE_FILE, offset, file, insert) };
  /// APPEND_FILE (evaluate false) and APPEND_FILE_EVALUATE (true).
  struct APPEND_FILE { std::string file; bool evaluate = false; KEMLU_TP_KIND(APPEND_FILE, file, evaluate) };
  struct EVALUATE_BUFFER_SPECIAL { std::string delimiter; KEMLU_TP_KIND(EVALUATE_BUFFER_SPECIAL, delimiter) };
  struct DECOMPRESS_REPLACE_FILE {
    E offset, length, uncompressed_length;
    Ref<Tp_Compress_Target> target;
    KEMLU_TP_KIND(DECOMPRESS_REPLACE_FILE, offset, length, uncompressed_length, target)
  };
  struct COMPRESS_REPLACE_FILE {
    E offset, length, level;
    Ref<Tp_Compress_Target> target;
    KEMLU_TP_KIND(COMPRESS_REPLACE_FILE, offset, length, level, target)
  };

  using Node = std::variant<
      PATCH_SILENT, PATCH_VERBOSE, REMOVE_KNOWN_SPELLS, REMOVE_MEMORIZED_SPELLS, REMOVE_CRE_EFFECTS,
      REMOVE_CRE_ITEMS, COMPILE_BAF_TO_BCS, DECOMPILE_BCS_TO_BAF, COMPILE_D_TO_DLG,
      DECOMPILE_DLG_TO_D, EVALUATE_BUFFER, REBUILD_CRE_FILE,
      PATCH_BASH_FOR, PATCH_CLEAR_ARRAY, PATCH_DEFINE_ARRAY, DEFINE_ASSOCIATIVE_ARRAY,
      PATCH_PHP_EACH, PATCH_FOR_EACH, SAY, SAY_EVALUATED, REPLACE, REPLACE_TEXTUALLY,
      REPLACE_EVALUATE, REPLACE_BCS_BLOCK, REPLACE_BCS_BLOCK_REGEXP, APPLY_BCS_PATCH, WRITE_BYTE,
      WRITE_SHORT, WRITE_LONG, GET_STRREF, READ_ASCII, READ_STRREF, READ_BYTE, READ_SBYTE,
      READ_SSHORT, READ_SHORT, READ_LONG, READ_SLONG, PATCH_READLN, GET_OFFSET_ARRAY,
      GET_OFFSET_ARRAY2, LAUNCH_PATCH_MACRO, LAUNCH_PATCH_FUNCTION, ADD_KNOWN_SPELL,
      ADD_MEMORIZED_SPELL, READ_2DA_ENTRY, READ_2DA_ENTRIES_NOW, READ_2DA_ENTRY_FORMER,
      COUNT_2DA_ROWS, COUNT_2DA_COLS, COUNT_REGEXP_INSTANCES, DESCRIBE_ITEM, PATCH_PRINT, SPRINT,
      SPRINTF, TEXT_SPRINT, SPACES, QUOTE, TO_LOWER, TO_UPPER, SNPRINT, WRITE_ASCII,
      WRITE_ASCII_TERMINATED, INSERT_BYTES, DELETE_BYTES, SET, SET_IDS_SYMBOL_OF_INT, WHILE, FOR,
      PATCH_IF, PATCH_REINCLUDE, PATCH_INCLUDE, PATCH_RANDOM_SEED, INNER_ACTION, INNER_PATCH,
      INNER_PATCH_FILE, INNER_PATCH_SAVE, INSERT_2DA_ROW, SET_2DA_ENTRY, SET_2DA_ENTRY_LATER,
      SET_2DA_ENTRIES_NOW, REMOVE_2DA_ROW, PRETTY_PRINT_2DA, EDIT_SAV_FILE, ADD_MAP_NOTE, PATCH_GAM,
      ADD_CRE_ITEM, REPLACE_CRE_ITEM, ADD_STORE_ITEM, REMOVE_CRE_ITEM, SET_BG2_PROFICIENCY,
      REMOVE_KNOWN_SPELL, REMOVE_MEMORIZED_SPELL, REMOVE_STORE_ITEM, EXTEND_MOS, WRITE_FILE,
      APPEND_FILE, EVALUATE_BUFFER_SPECIAL, DECOMPRESS_REPLACE_FILE, COMPRESS_REPLACE_FILE>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Patch::Node> == 100);
static_assert(Tp_Patch::kind_of<Tp_Patch::SAY> - Tp_Patch::constant_kinds == 6);
static_assert(Tp_Patch::kind_of<Tp_Patch::WRITE_ASCII> - Tp_Patch::constant_kinds == 49);
static_assert(Tp_Patch::kind_of<Tp_Patch::INNER_ACTION> - Tp_Patch::constant_kinds == 61);
static_assert(Tp_Patch::kind_of<Tp_Patch::ADD_STORE_ITEM> - Tp_Patch::constant_kinds == 76);
static_assert(Tp_Patch::kind_of<Tp_Patch::COMPRESS_REPLACE_FILE> - Tp_Patch::constant_kinds == 87);

// ---------------------------------------------------------------------------
// File structure.

/// A file flag of a TP2 file.
struct Tp_Flag : Tp_variant<Tp_Flag> {
  static constexpr int constant_kinds = 1;
  struct ASK_EVERY_COMPONENT { KEMLU_TP_KIND(ASK_EVERY_COMPONENT) };
  struct VERSION { tlk_string version; KEMLU_TP_KIND(VERSION, version) };
  struct AUTO_TRA { std::string path; KEMLU_TP_KIND(AUTO_TRA, path) };
  /// Built false by the grammars (also for LOAD and the empty flag list of
  /// the full grammar); the engine treats every entry alike.
  struct NO_IF_EVAL_BUG { bool value = false; KEMLU_TP_KIND(NO_IF_EVAL_BUG, value) };
  struct MENU_STYLE { std::string style; KEMLU_TP_KIND(MENU_STYLE, style) };
  struct ALWAYS { Tp_Action_list actions; KEMLU_TP_KIND(ALWAYS, actions) };
  struct DEFINE_ACTION_MACRO {
    std::string macro;
    Tp_Local_Declaration_list locals;
    Tp_Action_list body;
    KEMLU_TP_KIND(DEFINE_ACTION_MACRO, macro, locals, body)
  };
  struct DEFINE_PATCH_MACRO {
    std::string macro;
    Tp_Local_Declaration_list locals;
    Tp_Patch_list body;
    KEMLU_TP_KIND(DEFINE_PATCH_MACRO, macro, locals, body)
  };
  struct ALLOW_MISSING { Texts names; KEMLU_TP_KIND(ALLOW_MISSING, names) };
  struct SCRIPT_STYLE { script_style style{}; KEMLU_TP_KIND(SCRIPT_STYLE, style) };
  struct LOAD { Texts files; KEMLU_TP_KIND(LOAD, files) };
  struct README { Texts files; KEMLU_TP_KIND(README, files) };
  struct UNINSTALL_ORDER { Texts words; KEMLU_TP_KIND(UNINSTALL_ORDER, words) };
  using Node = std::variant<ASK_EVERY_COMPONENT, VERSION, AUTO_TRA, NO_IF_EVAL_BUG, MENU_STYLE, ALWAYS,
                            DEFINE_ACTION_MACRO, DEFINE_PATCH_MACRO, ALLOW_MISSING, SCRIPT_STYLE, LOAD,
                            README, UNINSTALL_ORDER>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Flag::Node> == 13);

/// A flag of one component.
struct Tp_Mod_Flag : Tp_variant<Tp_Mod_Flag> {
  static constexpr int constant_kinds = 2;
  struct NO_LOG_RECORD { KEMLU_TP_KIND(NO_LOG_RECORD) };
  struct INSTALL_BY_DEFAULT { KEMLU_TP_KIND(INSTALL_BY_DEFAULT) };
  struct DEPRECATED { tlk_string message; KEMLU_TP_KIND(DEPRECATED, message) };
  struct REQUIRE_COMPONENT {
    std::string tp2;
    int component = 0;
    tlk_string message;
    KEMLU_TP_KIND(REQUIRE_COMPONENT, tp2, component, message)
  };
  struct FORBID_COMPONENT {
    std::string tp2;
    int component = 0;
    tlk_string message;
    KEMLU_TP_KIND(FORBID_COMPONENT, tp2, component, message)
  };
  struct REQUIRE_PREDICATE { Ref<Patch_Exp> predicate; tlk_string message; KEMLU_TP_KIND(REQUIRE_PREDICATE, predicate, message) };
  /// SUBCOMPONENT (forced false) and FORCED_SUBCOMPONENT (true).
  struct SUBCOMPONENT {
    tlk_string group;
    Ref<Patch_Exp> predicate;
    bool forced = false;
    KEMLU_TP_KIND(SUBCOMPONENT, group, predicate, forced)
  };
  struct DESIGNATED { int number = 0; KEMLU_TP_KIND(DESIGNATED, number) };
  struct GROUP { tlk_string group; KEMLU_TP_KIND(GROUP, group) };
  using Node = std::variant<NO_LOG_RECORD, INSTALL_BY_DEFAULT, DEPRECATED, REQUIRE_COMPONENT,
                            FORBID_COMPONENT, REQUIRE_PREDICATE, SUBCOMPONENT, DESIGNATED, GROUP>;
  Node node;
};
static_assert(std::variant_size_v<Tp_Mod_Flag::Node> == 9);

/// One LANGUAGE entry.
struct Tp_Lang {
  std::string lang_name;  ///< shown to the user
  std::string lang_dir;   ///< the language's folder name
  Texts lang_tra_files;
  KEMLU_TP_KIND(Tp_Lang, lang_name, lang_dir, lang_tra_files)
};

/// One component (record order, not the written order).
struct Tp_Mod {
  tlk_string mod_name;
  Tp_Action_list mod_parts;
  std::vector<Ref<Tp_Mod_Flag>> mod_flags;
  KEMLU_TP_KIND(Tp_Mod, mod_name, mod_parts, mod_flags)
};

/// A whole TP2 file.
struct Tp_File {
  std::string tp_filename;  ///< the BACKUP text until the entry point stores the file name
  std::string backup_dir;
  std::string tp_author;
  std::vector<Ref<Tp_Flag>> tp_flags;
  std::vector<Tp_Lang> tp_languages;
  std::vector<Tp_Mod> module_list;
  KEMLU_TP_KIND(Tp_File, tp_filename, backup_dir, tp_author, tp_flags, tp_languages, module_list)
};

/// The value of a whole parse: a TP2 file, an action library (TPA, TPH)
/// or a patch library (TPP).
struct Start : Tp_variant<Start> {
  static constexpr int constant_kinds = 0;
  struct TP_FILE { Ref<Tp_File> file; KEMLU_TP_KIND(TP_FILE, file) };
  struct TPA_FILE { Tp_Action_list actions; KEMLU_TP_KIND(TPA_FILE, actions) };
  struct TPP_FILE { Tp_Patch_list patches; KEMLU_TP_KIND(TPP_FILE, patches) };
  using Node = std::variant<TP_FILE, TPA_FILE, TPP_FILE>;
  Node node;
};
static_assert(std::variant_size_v<Start::Node> == 3);

// ---------------------------------------------------------------------------
// Builders that both grammars share.

namespace tp {

/// VALUE over the literal text: the expression of a number or variable
/// name written as one word. A fresh node on every call.
Ref<Patch_Exp> get_pe_int(std::string_view text);
/// The literal string expression of a text.
Ref<pe_str> get_pe_string(std::string_view text);
/// The number expression of n: get_pe_int of n in decimal.
Ref<Patch_Exp> number_exp(long long n);

/// WRITE_ASCII_LIST offset s0 ... s(n-1): one evaluated WRITE_ASCII of
/// size 8 per text, text i at PLUS(TIMES(i, 8), offset), all sharing the
/// offset expression. The patches come in the order they take in the
/// finished patch list: the last text's first, s0's last. No texts give
/// no patches.
Tp_Patch_list write_ascii_list(const Ref<Patch_Exp>& offset, const Pe_str_list& texts);

/// The words of a kit's 25STWEAP text: pieces between runs of blanks and
/// tabs (none empty at either end), each "$" standing for the empty word.
Texts kit_words(std::string_view text);
/// ADD_KIT s1 ... s14 SAY l1 SAY l2 SAY l3 as its record (fields in the
/// record's order: s1 to s7, s9, s8, s10, s11, l1, l2, l3, s12, the words
/// of s14, s13).
Tp_Kit make_kit(const std::array<std::string, 14>& s, const tlk_string& lower, const tlk_string& mixed,
                const tlk_string& help);

/// The IDS name ADD_PROJECTILE derives from a lone file name: its base
/// name (after the last "/", "\" or ":"; "." when that is empty) up to its
/// last ".". A base name without "." fails with Invalid_argument.
std::string projectile_ids_name(std::string_view file);

/// The compound-assignment operators, in the order of their productions.
enum class Assign_op {
  PLUS_EQUALS,
  MINUS_EQUALS,
  TIMES_EQUALS,
  DIVIDE_EQUALS,
  OR_EQUALS,
  AND_EQUALS,
  BLSL_EQUALS,
  BLSR_EQUALS,
  BXOR_EQUALS,
};
/// The value assigned by v op= e: op'(VALUE v, e), where |= and &= are
/// the bitwise BOR and BAND. v is shared, not copied.
Ref<Patch_Exp> compound_value(Assign_op op, const Ref<pe_str>& v, const Ref<Patch_Exp>& e);
/// The value assigned by ++v: PLUS(VALUE v, the number expression 1).
Ref<Patch_Exp> increment_value(const Ref<pe_str>& v);
/// The value assigned by --v: MINUS(VALUE v, the number expression 1).
Ref<Patch_Exp> decrement_value(const Ref<pe_str>& v);

/// The DLG file STATE_WHICH_SAYS searches: the written name without its
/// last extension (from the last "."), then ".dlg".
std::string state_which_says_dlg(std::string_view name);

}  // namespace tp
}  // namespace kemlu
