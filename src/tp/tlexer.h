// The installation-script lexer: turns the bytes of a TP2, TPA/TPH or
// TPP file (ISO-8859-1) into tokens for both script grammars. It owns the
// token kinds (their numbers are the full grammar's terminal numbers and
// must not change), the keyword tables with their aliases, and the
// descriptions of kinds shown in parse-error reports. One lexer serves
// both grammars: the legacy dialect differs only in a few rules (see
// Dialect). Positions are kept only through the parse driver's position
// functions; lexical errors go through its lex_error. It builds no syntax
// tree and knows nothing of the grammars.
#pragma once

#include <string>
#include <string_view>

#include "base/parsing.h"

namespace kemlu {

/// An installation-script token: its kind (a terminal number, 0 to 330)
/// and, for the six kinds that carry one, its value.
struct token {
  int kind = 0;
  /// SOUND: the sound name; STRING: the text; INLINED_FILE: the file name.
  std::string text;
  /// INLINED_FILE: the file's contents.
  std::string contents;
  /// STRING_REF, TRANS_REF, FORCED_STRING_REF: the reference number.
  int number = 0;
  /// Where the token lies, for grammars that track locations.
  parsing::Location loc;
};

}  // namespace kemlu

namespace kemlu::tlexer {

/// The token kinds, numbered as the full grammar's terminals.
enum Token_kind : int {
  T_EOF = 0, T_SOUND = 1, T_STRING = 2, T_INLINED_FILE = 3, T_STRING_REF = 4, T_TRANS_REF = 5,
  T_FORCED_STRING_REF = 6, T_START_FROM_TP = 7, T_START_FROM_TPA = 8, T_START_FROM_TPP = 9,
  T_EXTEND_TOP_REGEXP = 10, T_DECOMPRESS_INTO_FILE = 11, T_IS_AN_INT = 12, T_GET_DIRECTORY_ARRAY = 13,
  T_INSERT_BYTES = 14, T_REQUIRE_FILE = 15, T_DEFINE_ACTION_MACRO = 16, T_FIRST = 17, T_ADD_MUSIC = 18,
  T_STRING_CONTAINS_REGEXP = 19, T_LOAD = 20, T_REPLACE_BCS_BLOCK = 21, T_PATCH_REINCLUDE = 22,
  T_AUTO_TRA = 23, T_INNER_PATCH = 24, T_REMOVE_CRE_EFFECTS = 25, T_EXTEND_TOP = 26, T_VERBOSE = 27,
  T_DEFINE_ASSOCIATIVE_ARRAY = 28, T_APPEND_COL = 29, T_ADD_PROJECTILE = 30, T_STRING_LENGTH = 31,
  T_READ_SLONG = 32, T_DESCRIBE_ITEM = 33, T_BLSR_EQUALS = 34, T_LOCAL_SET = 35, T_ELSE = 36,
  T_MINUS_MINUS = 37, T_NOT = 38, T_SPACES = 39, T_INSERT_FILE = 40, T_GET_OFFSET_ARRAY2 = 41,
  T_DEFINE_PATCH_MACRO = 42, T_USING = 43, T_COMPILE_D_TO_DLG = 44, T_LOAD_TRA = 45, T_INNER_ACTION = 46,
  T_MOD_IS_INSTALLED = 47, T_README = 48, T_TEXT_SPRINT = 49, T_STRING_EQUAL = 50, T_ALTER_TLK_LIST = 51,
  T_REQUIRE_COMPONENT = 52, T_BOR = 53, T_LAUNCH_ACTION_FUNCTION = 54, T_MINUS = 55, T_LT = 56,
  T_SET_2DA_ENTRIES_NOW = 57, T_PATCH_RANDOM_SEED = 58, T_APPEND_FILE_EVALUATE = 59, T_EXACT = 60,
  T_LAUNCH_PATCH_FUNCTION = 61, T_APPLY_BCS_PATCH_OR_COPY = 62, T_DOLLARS = 63, T_TO_UPPER = 64, T_BASR = 65,
  T_EVALUATE_BUFFER = 66, T_SAY_EVALUATED = 67, T_DEPRECATED = 68, T_PATCH_GAM = 69, T_EQUALSGREATER = 70,
  T_REMOVE_STORE_ITEM = 71, T_BYTE_AT = 72, T_PLUS = 73, T_REMOVE_KNOWN_SPELL = 74, T_CLEAR_MEMORY = 75,
  T_ITM_V10_GEN_EFFECTS = 76, T_AT_INTERACTIVE_NOW = 77, T_DEFINE_ACTION_FUNCTION = 78,
  T_PRETTY_PRINT_2DA = 79, T_EQUALS = 80, T_READ_STRREF_F = 81, T_COPY = 82, T_ASK_EVERY_COMPONENT = 83,
  T_OUTER_PATCH = 84, T_VARIABLE_IS_SET = 85, T_PATCH_VERBOSE = 86, T_ALWAYS = 87, T_FILE_CONTAINS = 88,
  T_GET_STRREF_F = 89, T_GET_STRREF = 90, T_BUFFER_LENGTH = 91, T_UNINSTALL = 92, T_LTE = 93,
  T_GET_FILE_ARRAY = 94, T_READ_2DA_ENTRY = 95, T_ADD_MEMORIZED_SPELL = 96, T_SPRINTF = 97, T_PRINT = 98,
  T_INT_VAR = 99, T_IF_SIZE_IS = 100, T_READ_STRREF_S = 101, T_REPLACE_BCS_BLOCK_REGEXP = 102,
  T_ACTION_DEFINE_ASSOCIATIVE_ARRAY = 103, T_GAME_IS = 104, T_ADD_KIT = 105, T_READ_2DA_ENTRY_FORMER = 106,
  T_FAIL = 107, T_MKDIR = 108, T_WRITE_LONG = 109, T_AUTHOR = 110, T_READ_STRREF_FS = 111, T_BEGIN = 112,
  T_COPY_EXISTING_REGEXP = 113, T_COPY_LARGE = 114, T_EQUALSEQUALS = 115, T_UNINSTALL_ORDER = 116,
  T_SPRINT = 117, T_FILE_IS_IN_COMPRESSED_BIF = 118, T_ACTION_READLN = 119, T_GET_STRREF_S = 120,
  T_READ_BYTE = 121, T_ACTION_DEFINE_ARRAY = 122, T_READ_SHORT = 123, T_AT_UNINSTALL = 124, T_SAY = 125,
  T_REMOVE_CRE_ITEMS = 126, T_LANGUAGE = 127, T_REPLACE_TEXTUALLY = 128, T_AT_INTERACTIVE_UNINSTALL = 129,
  T_FILE_MD5 = 130, T_DECOMPILE_BCS_TO_BAF = 131, T_ADD_MAP_NOTE = 132, T_LONG_AT = 133, T_ENGINE_IS = 134,
  T_STRING_SET_RANGE = 135, T_OUTER_SPRINT = 136, T_CLEAR_IDS_MAP = 137, T_PLUS_EQUALS = 138,
  T_STRING_SET = 139, T_COPY_KIT = 140, T_REPLACE_EVALUATE = 141, T_SET_IDS_SYMBOL_OF_INT = 142,
  T_WRITE_ASCII_LIST = 143, T_AT_EXIT = 144, T_COPY_ALL_GAM_FILES = 145, T_END = 146, T_QUOTE = 147,
  T_OR_EQUALS = 148, T_EVALUATE_REGEXP = 149, T_BXOR = 150, T_ALTER_TLK = 151, T_NULL = 152,
  T_PATCH_PHP_EACH = 153, T_GTE = 154, T_LAUNCH_ACTION_MACRO = 155, T_ITM_V10_HEADERS = 156,
  T_AND_EQUALS = 157, T_LOCAL_SPRINT = 158, T_MODDER = 159, T_DIVIDE_EQUALS = 160,
  T_COMPRESS_REPLACE_FILE = 161, T_OR = 162, T_DEFINE_PATCH_FUNCTION = 163, T_NO_IF_EVAL_BUG = 164,
  T_COMPILE = 165, T_COUNT_REGEXP_INSTANCES = 166, T_SSHORT_AT = 167, T_STRING_COMPARE_CASE = 168,
  T_MOVE = 169, T_READ_SSHORT = 170, T_OUTER_WHILE = 171, T_READ_STRREF = 172, T_ABS = 173,
  T_COUNT_2DA_COLS = 174, T_APPEND = 175, T_PATCH_SILENT = 176, T_READ_ASCII = 177, T_REPLACE = 178,
  T_LOCAL_TEXT_SPRINT = 179, T_RANDOM_SEED = 180, T_CASE_INSENSITIVE = 181, T_ADD_KNOWN_SPELL = 182,
  T_DELETE_BYTES = 183, T_BAND = 184, T_SBYTE_AT = 185, T_COMPILE_BAF_TO_BCS = 186, T_KEEP_CRLF = 187,
  T_STRING_CONCAT = 188, T_SCRIPT_STYLE = 189, T_STRING_EQUAL_CASE = 190, T_EQUIP = 191, T_RPAREN = 192,
  T_REQUIRE_PREDICATE = 193, T_PATCH_DEFINE_ARRAY = 194, T_WMP_LINKS = 195, T_GT = 196, T_SEMICOLON = 197,
  T_STATE_WHICH_SAYS = 198, T_REBUILD_CRE_FILE = 199, T_BLSL_EQUALS = 200, T_WMP_AREAS = 201,
  T_FORBID_COMPONENT = 202, T_RET = 203, T_INSTALL_BY_DEFAULT = 204, T_PATCH_FOR_EACH = 205,
  T_DECOMPRESS_REPLACE_FILE = 206, T_SET_BG2_PROFICIENCY = 207, T_TIMES_EQUALS = 208, T_TIMESTIMES = 209,
  T_FILE_EXISTS = 210, T_REINCLUDE = 211, T_EXTEND_BOTTOM = 212, T_SHORT_AT = 213,
  T_FORCED_SUBCOMPONENT = 214, T_READ_SBYTE = 215, T_BUT_ONLY_IF_IT_CHANGES = 216, T_WRITE_FILE = 217,
  T_WRITE_ASCII_TERMINATED = 218, T_APPLY_BCS_PATCH = 219, T_FILE_SIZE = 220, T_TWOHANDED = 221,
  T_FILE_CONTAINS_EVALUATED = 222, T_EVALUATE_BUFFER_SPECIAL = 223, T_WRITE_SHORT = 224, T_SILENT = 225,
  T_DECOMPILE_DLG_TO_D = 226, T_AFTER = 227, T_PATCH_BASH_FOR = 228, T_COPY_EXISTING = 229,
  T_COMPRESS_INTO_FILE = 230, T_STRING_MATCHES_REGEXP = 231, T_SLONG_AT = 232, T_ALTER_TLK_RANGE = 233,
  T_PATCH_CLEAR_ARRAY = 234, T_ACTION_PHP_EACH = 235, T_REMOVE_CRE_ITEM = 236, T_INNER_PATCH_SAVE = 237,
  T_TIMES = 238, T_SET_2DA_ENTRY_LATER = 239, T_IF = 240, T_DIVIDE = 241, T_ADD_CRE_ITEM = 242, T_FROM = 243,
  T_AT_NOW = 244, T_FORBID_FILE = 245, T_STRING_SET_EVALUATE = 246, T_GROUP = 247, T_SET_2DA_ENTRY = 248,
  T_REMOVE_KNOWN_SPELLS = 249, T_READ_LONG = 250, T_BXOR_EQUALS = 251, T_EXTEND_BOTTOM_REGEXP = 252,
  T_ADD_STORE_ITEM = 253, T_NO_LOG_RECORD = 254, T_SET = 255, T_GLOB = 256, T_IN = 257,
  T_AT_INTERACTIVE_EXIT = 258, T_REMOVE_MEMORIZED_SPELL = 259, T_CASE_SENSITIVE = 260, T_OUTER_SET = 261,
  T_AND = 262, T_REMOVE_2DA_ROW = 263, T_BEFORE = 264, T_FOR = 265, T_APPEND_OUTER = 266,
  T_REMOVE_MEMORIZED_SPELLS = 267, T_OUTER_FOR = 268, T_EDIT_SAV_FILE = 269, T_WHILE = 270,
  T_ITM_V10_HEAD_EFFECTS = 271, T_APPEND_FILE = 272, T_INCLUDE = 273, T_QUESTION = 274, T_MENU_STYLE = 275,
  T_OUTER_PATCH_SAVE = 276, T_STR_VAR = 277, T_OUTER_TEXT_SPRINT = 278, T_DECOMPRESS_INTO_VAR = 279,
  T_FILE_EXISTS_IN_GAME = 280, T_BNOT = 281, T_COUNT_2DA_ROWS = 282, T_EXACT_MATCH = 283,
  T_SUBCOMPONENT = 284, T_GET_OFFSET_ARRAY = 285, T_WRITE_BYTE = 286, T_WRITE_ASCII = 287, T_RANDOM = 288,
  T_BACKUP = 289, T_IF_EVAL = 290, T_ACTION_FOR_EACH = 291, T_AS = 292, T_COPY_RANDOM = 293, T_COLON = 294,
  T_ACTION_CLEAR_ARRAY = 295, T_AT = 296, T_MINUS_EQUALS = 297, T_PATCH_READLN = 298,
  T_WRITE_EVALUATED_ASCII = 299, T_SNPRINT = 300, T_PLUS_PLUS = 301, T_PATCH_PRINT = 302, T_LPAREN = 303,
  T_VERSION = 304, T_LAST = 305, T_COMPRESS_INTO_VAR = 306, T_BLSL = 307, T_BIFF = 308,
  T_ALLOW_MISSING = 309, T_PATCH_IF = 310, T_ACTION_IF = 311, T_IDS_OF_SYMBOL = 312,
  T_INNER_PATCH_FILE = 313, T_GET_STRREF_FS = 314, T_TO_LOWER = 315, T_INSERT_2DA_ROW = 316,
  T_EXTEND_MOS = 317, T_DESIGNATED = 318, T_NOGLOB = 319, T_UNLESS = 320, T_REPLACE_CRE_ITEM = 321,
  T_LAUNCH_PATCH_MACRO = 322, T_ACTION_BASH_FOR = 323, T_BLSR = 324, T_NOTEQUALS = 325,
  T_READ_2DA_ENTRIES_NOW = 326, T_ADD_SPELL = 327, T_STRING_COMPARE = 328, T_PATCH_INCLUDE = 329,
  T_THEN = 330,
};
inline constexpr int kind_count = 331;

/// The value a STRING or SOUND token hands to the reductions of both
/// script grammars: its text, and the bytes of the token (delimiters
/// included) in the text read, for the tools that rewrite a string in its
/// place.
struct Token_text {
  std::string text;
  parsing::Span span;
};

/// Which grammar the tokens are for. The legacy dialect reads "++" and
/// "--" as two PLUS or two MINUS, has no apostrophe in words, and fails
/// with Not_found on a word that is a keyword of only one of the two
/// dialects (see legacy_word).
enum class Dialect { Full, Legacy };

/// The next token of lexbuf (end of input gives EOF, again and again).
/// Lexical errors are reported through lex_error and raise Parse_error; a
/// reference number outside the integer range fails with Failure.
token initial(Lexbuf& lexbuf, Dialect dialect = Dialect::Full);

/// The terminal number of a token (its kind).
inline int tokenKind(const token& t) { return t.kind; }
/// The description of a terminal in parse-error reports: "EOF", "[]",
/// "~~", "<<<<<<<<", "#", "@", "!" for 0 to 6, the kind's name for 7 to
/// 330.
std::string tokenKindDesc(int kind);
/// The name of a kind ("EOF", "SOUND", ..., "THEN"); "" outside 0 to 330.
std::string_view kind_name(int kind);
/// The text of the current token.
std::string string_of(const Lexbuf& lexbuf);

/// The kind a word stands for in the full dialect (a kind name from 10 to
/// 330 or an alias), or -1 when it is no keyword. Exact case.
int keyword_kind(std::string_view word);

/// The legacy dialect's keyword table: the full dialect's words but the
/// 102 it lacks, plus EXTEND (EXTEND_BOTTOM) and IF_FILE_EXISTS (a kind
/// of its own, legacy_if_file_exists, which no grammar uses). -1 when the
/// word is not in it.
int legacy_keyword_kind(std::string_view word);
inline constexpr int legacy_if_file_exists = kind_count;
/// How many words each table holds (358 and 258).
int keyword_count();
int legacy_keyword_count();

}  // namespace kemlu::tlexer
