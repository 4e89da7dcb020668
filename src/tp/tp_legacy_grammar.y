// The legacy grammar of installation scripts: TP2 files, TPA/TPH action
// libraries and TPP patch libraries, read with the legacy dialect of the
// script lexer. Every script is read with this grammar first (without
// reports); only a text it refuses goes to the full grammar (see
// tp_entry.h). So the trees built here are the ones the installation
// engine runs for every script this grammar accepts.
//
// It builds the full grammar's trees through the full grammar's own
// reductions: each rule hands its values to the production of the full
// grammar that it mirrors (tp_grammar::reduce, by production number),
// keyword positions getting no value. Only where this grammar's tree
// differs does a rule build anything itself:
//   - a flag list holds just the flags written (the full grammar always
//     puts NO_IF_EVAL_BUG first);
//   - LOAD keeps its files (LOAD flag); MODDER takes no option pairs,
//     adds no flag and switches the mod-author diagnostics on once the
//     rest of the flag list is read;
//   - a sized REPLACE_TEXTUALLY accepts both match words and stores
//     EVALUATE_REGEXP;
//   - COPY_RANDOM may have no group at all, or plain names with patches.
// Several rules mirror a production with narrower operands (one STRING
// where the full grammar takes a string expression, COMPILE without
// patches, AT_ commands without EXACT ...) and hand it the value the full
// grammar builds for that narrower text.
//
// Lists grow to the right (element, then the rest), so that a library's
// first token must begin an element; each element is put in front of the
// rest as the full grammar's _List_Rev production builds it.
//
// The start rules accept as soon as a library's list is complete: a TPA,
// TPH or TPP file whose list is followed by a token that may follow such a
// list elsewhere (END, BEGIN ...) ends there, and the rest of the file is
// not read; the entries report where (Early_end). A TP2 file must end
// after its last component. Default reductions are made only in states
// that have nothing else to do, as yacc makes them, so a list ends only
// at a token that can follow it.
//
// Conflicts: 17 shift/reduce, all resolved by shifting (the construct
// being read takes the next token):
//   - a one-text string entry followed by STRING: its female text;
//   - PRETTY_PRINT_2DA followed by STRING or EVALUATE_BUFFER: the start
//     of its indent expression;
//   - COPY_RANDOM followed by STRING: the plain-names form;
//   - the lists of REMOVE_CRE_ITEM, REMOVE_KNOWN_SPELL,
//     REMOVE_MEMORIZED_SPELL, REMOVE_STORE_ITEM, PATCH_INCLUDE,
//     PATCH_REINCLUDE and the plain names of COPY_RANDOM followed by
//     STRING: one more name;
//   - the file pairs of COPY, COPY_EXISTING and COPY_EXISTING_REGEXP
//     followed by STRING: one more pair;
//   - ADD_STORE_ITEM's ninth operand followed by STRING: its tenth.
%require "3.5"
%language "c++"
%skeleton "lalr1.cc"
%define api.namespace {kemlu::tp_legacy_grammar}
%define api.parser.class {parser}
%define api.value.type variant
%define api.token.constructor
%define api.token.prefix {TOK_}
%define api.location.type {kemlu::parsing::Location}
%define parse.error simple
%define lr.default-reduction consistent
%locations
%expect 17
%expect-rr 0

%param {kemlu::tp_legacy_grammar::Lexer& lexer}
%parse-param {kemlu::tp_grammar::Value& result}

%code requires {
#include <optional>
#include <string>

#include "base/parsing.h"
#include "tp/tp.h"
#include "tp/tp_reduce.h"

namespace kemlu::tp_legacy_grammar {

/// Where a library that this grammar accepted stopped being read: the
/// token after its last complete action or patch, which could not
/// continue the list. That token and everything after it were not read.
struct Early_end {
  int line = 0;
  int col = 0;
  std::string token;  ///< the token's text
};

/// What a legacy entry read, and where it stopped when that was before
/// the end of the file (never for a TP2 file).
template <class T>
struct Read {
  T value;
  std::optional<Early_end> stopped;
};

/// The grammar's token source: the start token of the entry first, then
/// the legacy dialect's tokens; it remembers the last token handed over.
struct Lexer {
  Lexbuf& lexbuf;
  int start_token;
  bool start_sent = false;
  int last_kind = -1;
  parsing::Location last_loc;
  std::string last_text;
};

}  // namespace kemlu::tp_legacy_grammar
}

%code provides {
namespace kemlu::tp_legacy_grammar {
/// The legacy entries for parsing::parse_file: a TP2 file, an action
/// library (TPA, TPH) and a patch library (TPP). Each raises Parse_error
/// (syntax and lexer errors, and the parse-time errors of the
/// reductions), Not_found (a word that is a keyword of only one of the two
/// grammars) or the failure of a reduction.
Read<Ref<Tp_File>> tp_file(Lexbuf& lexbuf);
Read<Tp_Action_list> tph_file(Lexbuf& lexbuf);
Read<Tp_Patch_list> tpp_file(Lexbuf& lexbuf);
}  // namespace kemlu::tp_legacy_grammar
}

%code {
#include <array>
#include <vector>

#include "tp/tlexer.h"
#include "tp/tp_grammar.h"
#include "base/util.h"

namespace kemlu::tp_legacy_grammar {

parser::symbol_type yylex(Lexer& lexer);

namespace {

using tp_grammar::Value;

/// The value of a keyword position: keywords carry nothing.
const Value KW;

// The right-hand-side values of a rule are handed on by moving them out
// of the parser's stack: each is used once, and the stack drops them
// after the action.
Value take(Value& v) { return std::move(v); }
Value take(Value&& v) { return std::move(v); }
Value take(const Value& v) { return v; }

void check_length(int p, size_t values) {
  const auto& lengths = tp_grammar::grammar().tables.prodInfo_rhsLen;
  if (p < 0 || p >= tp_grammar::production_count || static_cast<size_t>(lengths[p]) != values)
    elkhound::internal_failure("legacy rule given " + std::to_string(values) + " values for production " +
                               std::to_string(p));
}

/// The full grammar's production p over these right-hand-side values (one
/// per symbol of p, keywords included).
template <class... V>
Value full(int p, V&&... values) {
  std::array<Value, sizeof...(V)> args{take(std::forward<V>(values))...};
  check_length(p, args.size());
  return tp_grammar::reduce(p, args.data());
}

/// The empty list, as the full grammar's X_List -> X_List_Rev (list)
/// makes it of its X_List_Rev -> (empty) (empty).
Value nil(int list, int empty) { return full(list, full(empty)); }

/// An element put in front of the rest of a list.
template <class T>
Value prepend(const Value& element, const Value& rest) {
  return tp_grammar::value(rest.as<tp_grammar::Seq<T>>().prepend(element.as<T>()));
}

/// An element put in front of the rest of a list, the element being what
/// the full grammar's X_List_Rev production push adds to a list when
/// given the element's symbols (keywords included): the pairs and records
/// that production builds.
template <class T, class... V>
Value cons(int push, const Value& rest, V&&... element) {
  std::array<Value, sizeof...(V) + 1> args{tp_grammar::value(tp_grammar::Rev_list<T>()),
                                           take(std::forward<V>(element))...};
  check_length(push, args.size());
  Value one = tp_grammar::reduce(push, args.data());
  std::vector<T> added = one.as<tp_grammar::Rev_list<T>>().newest_first();
  if (added.size() != 1) elkhound::internal_failure("production " + std::to_string(push) + " added no element");
  return tp_grammar::value(rest.as<tp_grammar::Seq<T>>().prepend(std::move(added.front())));
}

/// A variable operand written as one STRING: the left-position string
/// the full grammar builds of it.
Value left_string(Value& s) { return full(213, s); }
/// A one-STRING operand in value position: the value expression the full
/// grammar builds of it.
Value value_of_string(Value& s) { return full(243, full(219, s)); }

/// A sized REPLACE_TEXTUALLY as this grammar stores it: its match choice
/// EVALUATE_REGEXP unless EXACT_MATCH was written, which is kept (a text
/// meant literally must not be searched as a pattern).
Value stored_as_regexp(const Value& built, const Value& written) {
  Tp_Patch::REPLACE_TEXTUALLY r = built.as<Ref<Tp_Patch>>()->as<Tp_Patch::REPLACE_TEXTUALLY>();
  r.exact_match = written.as<std::optional<bool>>() == true;
  return tp_grammar::node<Tp_Patch>(std::move(r));
}

}  // namespace
}  // namespace kemlu::tp_legacy_grammar
}

// The end of input; END is a keyword of the language. The other tokens
// carry the lexer's kind numbers; the kinds that the legacy dialect never
// yields (the keywords of the full dialect only, "++", "--") are declared
// only to keep the numbering whole.
%token END_OF_INPUT 0 "end of file"
%token <kemlu::tp_grammar::Value> SOUND 1 STRING 2 INLINED_FILE 3 STRING_REF 4 TRANS_REF 5 FORCED_STRING_REF 6
%token START_FROM_TP 7 START_FROM_TPA 8 START_FROM_TPP 9 EXTEND_TOP_REGEXP 10 DECOMPRESS_INTO_FILE 11
%token IS_AN_INT 12 GET_DIRECTORY_ARRAY 13 INSERT_BYTES 14 REQUIRE_FILE 15 DEFINE_ACTION_MACRO 16 FIRST 17
%token ADD_MUSIC 18 STRING_CONTAINS_REGEXP 19 LOAD 20 REPLACE_BCS_BLOCK 21 PATCH_REINCLUDE 22 AUTO_TRA 23
%token INNER_PATCH 24 REMOVE_CRE_EFFECTS 25 EXTEND_TOP 26 VERBOSE 27 DEFINE_ASSOCIATIVE_ARRAY 28 APPEND_COL 29
%token ADD_PROJECTILE 30 STRING_LENGTH 31 READ_SLONG 32 DESCRIBE_ITEM 33 BLSR_EQUALS 34 LOCAL_SET 35 ELSE 36
%token MINUS_MINUS 37 NOT 38 SPACES 39 INSERT_FILE 40 GET_OFFSET_ARRAY2 41 DEFINE_PATCH_MACRO 42 USING 43
%token COMPILE_D_TO_DLG 44 LOAD_TRA 45 INNER_ACTION 46 MOD_IS_INSTALLED 47 README 48 TEXT_SPRINT 49
%token STRING_EQUAL 50 ALTER_TLK_LIST 51 REQUIRE_COMPONENT 52 BOR 53 LAUNCH_ACTION_FUNCTION 54 MINUS 55 LT 56
%token SET_2DA_ENTRIES_NOW 57 PATCH_RANDOM_SEED 58 APPEND_FILE_EVALUATE 59 EXACT 60 LAUNCH_PATCH_FUNCTION 61
%token APPLY_BCS_PATCH_OR_COPY 62 DOLLARS 63 TO_UPPER 64 BASR 65 EVALUATE_BUFFER 66 SAY_EVALUATED 67
%token DEPRECATED 68 PATCH_GAM 69 EQUALSGREATER 70 REMOVE_STORE_ITEM 71 BYTE_AT 72 PLUS 73
%token REMOVE_KNOWN_SPELL 74 CLEAR_MEMORY 75 ITM_V10_GEN_EFFECTS 76 AT_INTERACTIVE_NOW 77
%token DEFINE_ACTION_FUNCTION 78 PRETTY_PRINT_2DA 79 EQUALS 80 READ_STRREF_F 81 COPY 82 ASK_EVERY_COMPONENT 83
%token OUTER_PATCH 84 VARIABLE_IS_SET 85 PATCH_VERBOSE 86 ALWAYS 87 FILE_CONTAINS 88 GET_STRREF_F 89
%token GET_STRREF 90 BUFFER_LENGTH 91 UNINSTALL 92 LTE 93 GET_FILE_ARRAY 94 READ_2DA_ENTRY 95
%token ADD_MEMORIZED_SPELL 96 SPRINTF 97 PRINT 98 INT_VAR 99 IF_SIZE_IS 100 READ_STRREF_S 101
%token REPLACE_BCS_BLOCK_REGEXP 102 ACTION_DEFINE_ASSOCIATIVE_ARRAY 103 GAME_IS 104 ADD_KIT 105
%token READ_2DA_ENTRY_FORMER 106 FAIL 107 MKDIR 108 WRITE_LONG 109 AUTHOR 110 READ_STRREF_FS 111 BEGIN 112
%token COPY_EXISTING_REGEXP 113 COPY_LARGE 114 EQUALSEQUALS 115 UNINSTALL_ORDER 116 SPRINT 117
%token FILE_IS_IN_COMPRESSED_BIF 118 ACTION_READLN 119 GET_STRREF_S 120 READ_BYTE 121 ACTION_DEFINE_ARRAY 122
%token READ_SHORT 123 AT_UNINSTALL 124 SAY 125 REMOVE_CRE_ITEMS 126 LANGUAGE 127 REPLACE_TEXTUALLY 128
%token AT_INTERACTIVE_UNINSTALL 129 FILE_MD5 130 DECOMPILE_BCS_TO_BAF 131 ADD_MAP_NOTE 132 LONG_AT 133
%token ENGINE_IS 134 STRING_SET_RANGE 135 OUTER_SPRINT 136 CLEAR_IDS_MAP 137 PLUS_EQUALS 138 STRING_SET 139
%token COPY_KIT 140 REPLACE_EVALUATE 141 SET_IDS_SYMBOL_OF_INT 142 WRITE_ASCII_LIST 143 AT_EXIT 144
%token COPY_ALL_GAM_FILES 145 END 146 QUOTE 147 OR_EQUALS 148 EVALUATE_REGEXP 149 BXOR 150 ALTER_TLK 151
%token NULL 152 PATCH_PHP_EACH 153 GTE 154 LAUNCH_ACTION_MACRO 155 ITM_V10_HEADERS 156 AND_EQUALS 157
%token LOCAL_SPRINT 158 MODDER 159 DIVIDE_EQUALS 160 COMPRESS_REPLACE_FILE 161 OR 162
%token DEFINE_PATCH_FUNCTION 163 NO_IF_EVAL_BUG 164 COMPILE 165 COUNT_REGEXP_INSTANCES 166 SSHORT_AT 167
%token STRING_COMPARE_CASE 168 MOVE 169 READ_SSHORT 170 OUTER_WHILE 171 READ_STRREF 172 ABS 173
%token COUNT_2DA_COLS 174 APPEND 175 PATCH_SILENT 176 READ_ASCII 177 REPLACE 178 LOCAL_TEXT_SPRINT 179
%token RANDOM_SEED 180 CASE_INSENSITIVE 181 ADD_KNOWN_SPELL 182 DELETE_BYTES 183 BAND 184 SBYTE_AT 185
%token COMPILE_BAF_TO_BCS 186 KEEP_CRLF 187 STRING_CONCAT 188 SCRIPT_STYLE 189 STRING_EQUAL_CASE 190 EQUIP 191
%token RPAREN 192 REQUIRE_PREDICATE 193 PATCH_DEFINE_ARRAY 194 WMP_LINKS 195 GT 196 SEMICOLON 197
%token STATE_WHICH_SAYS 198 REBUILD_CRE_FILE 199 BLSL_EQUALS 200 WMP_AREAS 201 FORBID_COMPONENT 202 RET 203
%token INSTALL_BY_DEFAULT 204 PATCH_FOR_EACH 205 DECOMPRESS_REPLACE_FILE 206 SET_BG2_PROFICIENCY 207
%token TIMES_EQUALS 208 TIMESTIMES 209 FILE_EXISTS 210 REINCLUDE 211 EXTEND_BOTTOM 212 SHORT_AT 213
%token FORCED_SUBCOMPONENT 214 READ_SBYTE 215 BUT_ONLY_IF_IT_CHANGES 216 WRITE_FILE 217
%token WRITE_ASCII_TERMINATED 218 APPLY_BCS_PATCH 219 FILE_SIZE 220 TWOHANDED 221 FILE_CONTAINS_EVALUATED 222
%token EVALUATE_BUFFER_SPECIAL 223 WRITE_SHORT 224 SILENT 225 DECOMPILE_DLG_TO_D 226 AFTER 227
%token PATCH_BASH_FOR 228 COPY_EXISTING 229 COMPRESS_INTO_FILE 230 STRING_MATCHES_REGEXP 231 SLONG_AT 232
%token ALTER_TLK_RANGE 233 PATCH_CLEAR_ARRAY 234 ACTION_PHP_EACH 235 REMOVE_CRE_ITEM 236 INNER_PATCH_SAVE 237
%token TIMES 238 SET_2DA_ENTRY_LATER 239 IF 240 DIVIDE 241 ADD_CRE_ITEM 242 FROM 243 AT_NOW 244
%token FORBID_FILE 245 STRING_SET_EVALUATE 246 GROUP 247 SET_2DA_ENTRY 248 REMOVE_KNOWN_SPELLS 249
%token READ_LONG 250 BXOR_EQUALS 251 EXTEND_BOTTOM_REGEXP 252 ADD_STORE_ITEM 253 NO_LOG_RECORD 254 SET 255
%token GLOB 256 IN 257 AT_INTERACTIVE_EXIT 258 REMOVE_MEMORIZED_SPELL 259 CASE_SENSITIVE 260 OUTER_SET 261
%token AND 262 REMOVE_2DA_ROW 263 BEFORE 264 FOR 265 APPEND_OUTER 266 REMOVE_MEMORIZED_SPELLS 267
%token OUTER_FOR 268 EDIT_SAV_FILE 269 WHILE 270 ITM_V10_HEAD_EFFECTS 271 APPEND_FILE 272 INCLUDE 273
%token QUESTION 274 MENU_STYLE 275 OUTER_PATCH_SAVE 276 STR_VAR 277 OUTER_TEXT_SPRINT 278
%token DECOMPRESS_INTO_VAR 279 FILE_EXISTS_IN_GAME 280 BNOT 281 COUNT_2DA_ROWS 282 EXACT_MATCH 283
%token SUBCOMPONENT 284 GET_OFFSET_ARRAY 285 WRITE_BYTE 286 WRITE_ASCII 287 RANDOM 288 BACKUP 289 IF_EVAL 290
%token ACTION_FOR_EACH 291 AS 292 COPY_RANDOM 293 COLON 294 ACTION_CLEAR_ARRAY 295 AT 296 MINUS_EQUALS 297
%token PATCH_READLN 298 WRITE_EVALUATED_ASCII 299 SNPRINT 300 PLUS_PLUS 301 PATCH_PRINT 302 LPAREN 303
%token VERSION 304 LAST 305 COMPRESS_INTO_VAR 306 BLSL 307 BIFF 308 ALLOW_MISSING 309 PATCH_IF 310
%token ACTION_IF 311 IDS_OF_SYMBOL 312 INNER_PATCH_FILE 313 GET_STRREF_FS 314 TO_LOWER 315 INSERT_2DA_ROW 316
%token EXTEND_MOS 317 DESIGNATED 318 NOGLOB 319 UNLESS 320 REPLACE_CRE_ITEM 321 LAUNCH_PATCH_MACRO 322
%token ACTION_BASH_FOR 323 BLSR 324 NOTEQUALS 325 READ_2DA_ENTRIES_NOW 326 ADD_SPELL 327 STRING_COMPARE 328
%token PATCH_INCLUDE 329 THEN 330

// Binding strength of value expressions, loosest first; binary operators
// group from the left, the conditional from the right.
%right QUESTION COLON
%left OR
%left AND
%left BOR
%left BXOR
%left BAND
%left EQUALS EQUALSEQUALS NOTEQUALS
%left GT GTE LT LTE
%left BLSL BLSR BASR
%left PLUS MINUS
%left TIMES DIVIDE
%left TIMESTIMES
// The prefix operators bind tightest: they take the smallest operand.
%precedence NOT BNOT

%nterm <kemlu::tp_grammar::Value>
  start Tp_File Optional_Evaluate Optional_Then Lse_String Lse Sound_Opt Tp_Flag_List Tp_Flag
  Upper_String_List Tp_Lang_List Tp_Mod_List Tp_Mod Tp_Mod_Flag_List Tp_Mod_Flag Tp_Action_List
  Optional_Using Optional_Backup Optional_Plus Optional_Equip Optional_2H Optional_Glob String_Ref_Or_Pe
  Str_Reg_List Tp_Action String_Lse_List Pe_Lse_List String_List Copy_Random_Group_List Tp_When_List
  Tp_When Str_Str_List Patch_String_Left Patch_String_Name Patch_String_Right Patch_String_Right_List
  Dlg_Or_Patch_String_Right Patch_Exp Optional_Store_Position Tp_Patch_List Optional_Case_Sensitive
  Optional_Match_Exact Optional_Null_Terminated Tp_Patch Tp_Local_Declaration_List Tp_Local_Declaration
  Tpa_File Tpp_File

%%

// The three entries share the tables; the start token picks one. Each
// result is made into the Start value the full grammar's start
// productions make, and the parse accepts at once.
start:
    START_FROM_TP Tp_File                                     { result = full(1, KW, $2); YYACCEPT; }
  | START_FROM_TPP Tpp_File                                   { result = full(2, KW, $2); YYACCEPT; }
  | START_FROM_TPA Tpa_File                                   { result = full(3, KW, $2); YYACCEPT; }
  ;

/* ---- The TP2 frame -------------------------------------------------- */

Tp_File:
    BACKUP STRING AUTHOR STRING Tp_Flag_List Tp_Lang_List Tp_Mod_List
        { $$ = full(4, KW, $2, KW, $4, $5, $6, $7); }
  ;

Optional_Evaluate:
    %empty                                                    { $$ = full(5); }
  | EVALUATE_BUFFER                                           { $$ = full(6, KW); }
  ;

Optional_Then:
    %empty                                                    { $$ = full(7); }
  | THEN                                                      { $$ = full(8, KW); }
  ;

Lse_String:
    STRING                                                    { $$ = full(9, $1); }
  | STRING STRING_CONCAT Lse_String                           { $$ = full(10, $1, KW, $3); }
  ;

Lse:
    Lse_String Sound_Opt                                      { $$ = full(11, $1, $2); }
  | Lse_String Sound_Opt Lse_String Sound_Opt                 { $$ = full(12, $1, $2, $3, $4); }
  | STRING_REF                                                { $$ = full(13, $1); }
  | TRANS_REF                                                 { $$ = full(14, $1); }
  | FORCED_STRING_REF Lse                                     { $$ = full(15, $1, $2); }
  ;

Sound_Opt:
    %empty                                                    { $$ = full(16); }
  | SOUND                                                     { $$ = full(17, $1); }
  ;


// The flags written, in file order; nothing is put in front.
Tp_Flag_List:
    %empty                                                    { $$ = tp_grammar::empty_seq<Ref<Tp_Flag>>(); }
  | Tp_Flag Tp_Flag_List                                      { $$ = prepend<Ref<Tp_Flag>>($1, $2); }
    // MODDER takes no options and adds no flag: it switches the
    // mod-author diagnostics on, every diagnostic left as it is.
  | MODDER Tp_Flag_List                                       { util_state.modder_flag = true; $$ = $2; }
  ;

Tp_Flag:
    AUTO_TRA STRING                                           { $$ = full(22, KW, $2); }
  | NO_IF_EVAL_BUG                                            { $$ = full(23, KW); }
  | MENU_STYLE STRING                                         { $$ = full(24, KW, $2); }
  | ASK_EVERY_COMPONENT                                       { $$ = full(25, KW); }
  | ALWAYS Tp_Action_List END                                 { $$ = full(26, KW, $2, KW); }
  | DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END
        { $$ = full(27, KW, $2, KW, $4, $5, KW); }
  | DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END
        { $$ = full(28, KW, $2, KW, $4, $5, KW); }
    // LOAD keeps its files.
  | LOAD String_List
        { $$ = tp_grammar::node<Tp_Flag>(Tp_Flag::LOAD{$2.as<tp_grammar::Seq<std::string>>().vector()}); }
  | ALLOW_MISSING Upper_String_List                           { $$ = full(31, KW, $2); }
  | SCRIPT_STYLE STRING                                       { $$ = full(32, KW, $2); }
  ;

Upper_String_List:
    %empty                                                    { $$ = nil(37, 35); }
  | STRING Upper_String_List                                  { $$ = cons<std::string>(36, $2, $1); }
  ;

Tp_Lang_List:
    %empty                                                    { $$ = nil(40, 38); }
  | LANGUAGE STRING STRING String_List Tp_Lang_List           { $$ = cons<Tp_Lang>(39, $5, KW, $2, $3, $4); }
  ;

Tp_Mod_List:
    %empty                                                    { $$ = nil(43, 41); }
  | Tp_Mod Tp_Mod_List                                        { $$ = prepend<Tp_Mod>($1, $2); }
  ;

Tp_Mod:
    BEGIN Lse Tp_Mod_Flag_List Tp_Action_List                 { $$ = full(44, KW, $2, $3, $4); }
  ;

Tp_Mod_Flag_List:
    %empty                                                    { $$ = nil(47, 45); }
  | Tp_Mod_Flag Tp_Mod_Flag_List                              { $$ = prepend<Ref<Tp_Mod_Flag>>($1, $2); }
  ;

Tp_Mod_Flag:
    SUBCOMPONENT Lse                                          { $$ = full(48, KW, $2); }
  | FORCED_SUBCOMPONENT Lse                                   { $$ = full(49, KW, $2); }
  | SUBCOMPONENT Lse Patch_Exp                                { $$ = full(50, KW, $2, $3); }
  | FORCED_SUBCOMPONENT Lse Patch_Exp                         { $$ = full(51, KW, $2, $3); }
  | NO_LOG_RECORD                                             { $$ = full(52, KW); }
  | DEPRECATED Lse                                            { $$ = full(53, KW, $2); }
  | DESIGNATED STRING                                         { $$ = full(54, KW, $2); }
  | REQUIRE_COMPONENT STRING STRING Lse                       { $$ = full(55, KW, $2, $3, $4); }
  | INSTALL_BY_DEFAULT                                        { $$ = full(56, KW); }
  | FORBID_COMPONENT STRING STRING Lse                        { $$ = full(57, KW, $2, $3, $4); }
  | REQUIRE_PREDICATE Patch_Exp Lse                           { $$ = full(58, KW, $2, $3); }
  | GROUP Lse                                                 { $$ = full(59, KW, $2); }
  ;

Tp_Action_List:
    %empty                                                    { $$ = nil(62, 60); }
  | Tp_Action Tp_Action_List                                  { $$ = prepend<Ref<Tp_Action>>($1, $2); }
  ;

Optional_Using:
    %empty                                                    { $$ = full(63); }
  | USING String_List                                         { $$ = full(64, KW, $2); }
  ;

Optional_Backup:
    %empty                                                    { $$ = full(65); }
  | PLUS                                                      { $$ = full(66, KW); }
  | MINUS                                                     { $$ = full(67, KW); }
  ;

Optional_Plus:
    %empty                                                    { $$ = full(68); }
  | PLUS                                                      { $$ = full(69, KW); }
  ;

Optional_Equip:
    %empty                                                    { $$ = full(70); }
  | EQUIP                                                     { $$ = full(71, KW); }
  ;

Optional_2H:
    %empty                                                    { $$ = full(72); }
  | TWOHANDED                                                 { $$ = full(73, KW); }
  ;

// No NOGLOB here; the copy records come out the same.
Optional_Glob:
    %empty                                                    { $$ = full(74); }
  | GLOB                                                      { $$ = full(75, KW); }
  ;

String_Ref_Or_Pe:
    STRING_REF                                                { $$ = full(77, $1); }
  | LPAREN Patch_Exp RPAREN                                   { $$ = full(78, KW, $2, KW); }
  ;

Str_Reg_List:
    %empty                                                    { $$ = nil(81, 79); }
  | STRING Optional_Match_Exact STRING Str_Reg_List           { $$ = cons<Str_Reg>(80, $4, $1, $2, $3); }
  ;

/* ---- Actions -------------------------------------------------------- */

Tp_Action:
    ACTION_BASH_FOR Str_Reg_List BEGIN Tp_Action_List END     { $$ = full(82, KW, $2, KW, $4, KW); }
  | ACTION_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Action_List END
        { $$ = full(83, KW, $2, KW, $4, KW, $6, KW); }
  | ACTION_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN
      Tp_Action_List END
        { $$ = full(84, KW, $2, KW, $4, KW, $6, KW, $8, KW); }
  | CLEAR_MEMORY                                              { $$ = full(85, KW); }
  | CLEAR_IDS_MAP                                             { $$ = full(86, KW); }
  | COPY Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List
        { $$ = full(88, KW, $2, $3, $4, $5, $6); }
  | COPY_ALL_GAM_FILES Tp_Patch_List Tp_When_List             { $$ = full(90, KW, $2, $3); }
  | COPY_LARGE Optional_Plus Optional_Glob Str_Str_List       { $$ = full(91, KW, $2, $3, $4); }
  | COPY_EXISTING Optional_Backup Str_Str_List Tp_Patch_List Tp_When_List
        { $$ = full(92, KW, $2, $3, $4, $5); }
  | COPY_EXISTING_REGEXP Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List
        { $$ = full(93, KW, $2, $3, $4, $5, $6); }
  | RANDOM_SEED Patch_Exp                                     { $$ = full(96, KW, $2); }
  | BIFF STRING BEGIN Str_Reg_List END                        { $$ = full(100, KW, $2, KW, $4, KW); }
  | INLINED_FILE                                              { $$ = full(101, $1); }
  | DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END
        { $$ = full(104, KW, $2, KW, $4, $5, KW); }
  | DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END
        { $$ = full(105, KW, $2, KW, $4, $5, KW); }
  | LAUNCH_ACTION_MACRO STRING                                { $$ = full(108, KW, $2); }
  | INCLUDE String_List                                       { $$ = full(110, KW, $2); }
  | REINCLUDE String_List                                     { $$ = full(111, KW, $2); }
  | LOAD_TRA String_List                                      { $$ = full(112, KW, $2); }
  | MKDIR String_List                                         { $$ = full(113, KW, $2); }
  | OUTER_FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Action_List
      END
        { $$ = full(114, KW, KW, $3, KW, $5, KW, $7, KW, KW, $10, KW); }
  | OUTER_PATCH STRING BEGIN Tp_Patch_List END                { $$ = full(115, KW, $2, KW, $4, KW); }
  | OUTER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END
        { $$ = full(116, KW, $2, $3, KW, $5, KW); }
  | OUTER_SET Patch_String_Left EQUALS Patch_Exp              { $$ = full(117, KW, $2, KW, $4); }
  | OUTER_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right  { $$ = full(129, KW, $2, $3); }
  | OUTER_TEXT_SPRINT Patch_String_Left Patch_String_Right    { $$ = full(130, KW, $2, $3); }
  | OUTER_WHILE Patch_Exp BEGIN Tp_Action_List END            { $$ = full(132, KW, $2, KW, $4, KW); }
  | ACTION_READLN Patch_String_Left                           { $$ = full(133, KW, $2); }
  | REQUIRE_FILE STRING Lse                                   { $$ = full(134, KW, $2, $3); }
  | FORBID_FILE STRING Lse                                    { $$ = full(135, KW, $2, $3); }
  | APPEND STRING STRING Tp_When_List                         { $$ = full(136, KW, $2, $3, $4); }
  | APPEND_OUTER STRING STRING Tp_When_List                   { $$ = full(137, KW, $2, $3, $4); }
  | APPEND_COL STRING STRING Tp_When_List                     { $$ = full(140, KW, $2, $3, $4); }
  | EXTEND_TOP STRING STRING Tp_Patch_List Optional_Using     { $$ = full(142, KW, $2, $3, $4, $5); }
  | EXTEND_BOTTOM STRING STRING Tp_Patch_List Optional_Using  { $$ = full(143, KW, $2, $3, $4, $5); }
  | EXTEND_TOP_REGEXP STRING STRING Tp_Patch_List Optional_Using { $$ = full(144, KW, $2, $3, $4, $5); }
  | EXTEND_BOTTOM_REGEXP STRING STRING Tp_Patch_List Optional_Using { $$ = full(145, KW, $2, $3, $4, $5); }
  | ADD_MUSIC STRING STRING                                   { $$ = full(150, KW, $2, $3); }
  | ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List Tp_When_List
        { $$ = full(151, KW, $2, $3, $4, $5, $6, $7); }
  | ADD_PROJECTILE STRING                                     { $$ = full(152, KW, $2); }
  | SILENT                                                    { $$ = full(154, KW); }
  | STRING_SET String_Lse_List                                { $$ = full(155, KW, $2); }
  | STRING_SET String_Lse_List USING STRING                   { $$ = full(156, KW, $2, KW, $4); }
  | STRING_SET_EVALUATE Pe_Lse_List                           { $$ = full(157, KW, $2); }
  | STRING_SET_EVALUATE Pe_Lse_List USING STRING              { $$ = full(158, KW, $2, KW, $4); }
  | STRING_SET_RANGE String_Ref_Or_Pe String_Ref_Or_Pe USING STRING { $$ = full(159, KW, $2, $3, KW, $5); }
  | ACTION_DEFINE_ARRAY Patch_String_Left BEGIN String_List END { $$ = full(163, KW, $2, KW, $4, KW); }
  | UNINSTALL STRING Patch_Exp                                { $$ = full(164, KW, $2, $3); }
  | VERBOSE                                                   { $$ = full(165, KW); }
  | COPY_KIT STRING STRING LPAREN Str_Str_List RPAREN         { $$ = full(166, KW, $2, $3, KW, $5, KW); }
  | ADD_KIT STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING
      SAY Lse SAY Lse SAY Lse
        { $$ = full(167, KW, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, KW, $17, KW, $19,
            KW, $21); }
  | FAIL Lse                                                  { $$ = full(168, KW, $2); }
  | PRINT Lse                                                 { $$ = full(169, KW, $2); }
    // Groups in parentheses, none at all included, then patches and
    // conditions; or plain names (one group), then patches and conditions.
  | COPY_RANDOM Copy_Random_Group_List Tp_Patch_List Tp_When_List
        { $$ = full(94, KW, $2, $3, $4); }
  | COPY_RANDOM STRING String_List Tp_Patch_List Tp_When_List {
      Value names = full(194, $2, $3);
      Value one_group = full(195, KW, names, KW, nil(198, 196));
      $$ = full(94, KW, one_group, $4, $5);
    }
    // No patches, and the file list may be empty.
  | COMPILE Optional_Evaluate String_List Optional_Using { $$ = full(97, KW, $2, $3, nil(310, 307), $4); }
    // The commands have no EXACT.
  | AT_NOW STRING                                             { $$ = full(98, KW, $2, full(317)); }
  | AT_INTERACTIVE_NOW STRING                                 { $$ = full(99, KW, $2, full(317)); }
  | AT_EXIT STRING                                            { $$ = full(146, KW, $2, full(317)); }
  | AT_INTERACTIVE_EXIT STRING                                { $$ = full(147, KW, $2, full(317)); }
  | AT_UNINSTALL STRING                                       { $$ = full(148, KW, $2, full(317)); }
  | AT_INTERACTIVE_UNINSTALL STRING                           { $$ = full(149, KW, $2, full(317)); }
    // The count is one STRING.
  | APPEND_COL STRING STRING STRING Tp_When_List { $$ = full(141, KW, $2, $3, value_of_string($4), $5); }
    // THEN is required; ELSE is followed by a list in BEGIN ... END.
  | ACTION_IF Patch_Exp THEN BEGIN Tp_Action_List END { $$ = full(170, KW, $2, full(8, KW), KW, $5, KW); }
  | ACTION_IF Patch_Exp THEN BEGIN Tp_Action_List END ELSE BEGIN Tp_Action_List END
        { $$ = full(171, KW, $2, full(8, KW), KW, $5, KW, KW, KW, $9, KW); }
  ;

String_Lse_List:
    %empty                                                    { $$ = nil(175, 173); }
  | STRING Lse String_Lse_List { $$ = cons<tp_grammar::Lse_pair>(174, $3, $1, $2); }
  ;

Pe_Lse_List:
    %empty                                                    { $$ = nil(178, 176); }
  | Patch_Exp Lse Pe_Lse_List { $$ = cons<tp_grammar::Pe_lse_pair>(177, $3, $1, $2); }
  ;

String_List:
    %empty                                                    { $$ = nil(193, 191); }
  | STRING String_List {
      $$ = tp_grammar::value($2.as<tp_grammar::Seq<std::string>>().prepend(tp_grammar::text_of($1)));
    }
  ;

// The parenthesised groups of COPY_RANDOM; there may be none.
Copy_Random_Group_List:
    %empty                                                    { $$ = nil(198, 196); }
  | LPAREN String_List RPAREN Copy_Random_Group_List          { $$ = cons<Texts>(197, $4, KW, $2, KW); }
  ;

Tp_When_List:
    %empty                                                    { $$ = nil(201, 199); }
  | Tp_When Tp_When_List                                      { $$ = prepend<Ref<Tp_When>>($1, $2); }
  ;

Tp_When:
    IF Patch_String_Right                                     { $$ = full(202, KW, $2); }
  | UNLESS Patch_String_Right                                 { $$ = full(203, KW, $2); }
  | IF_SIZE_IS STRING                                         { $$ = full(204, KW, $2); }
  | IF_EVAL Patch_Exp                                         { $$ = full(205, KW, $2); }
  | BUT_ONLY_IF_IT_CHANGES                                    { $$ = full(206, KW); }
  ;

Str_Str_List:
    %empty                                                    { $$ = nil(207, 208); }
  | STRING STRING Str_Str_List { $$ = cons<tp_grammar::Text_pair>(209, $3, $1, $2); }
  ;

Patch_String_Left:
    STRING                                                    { $$ = full(213, $1); }
  | EVALUATE_BUFFER Patch_String_Right                        { $$ = full(214, KW, $2); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN { $$ = full(215, KW, $2, KW, $4, KW); }
  ;

Patch_String_Name:
    STRING                                                    { $$ = full(216, $1); }
    // A name after EVALUATE_BUFFER: an array reference inside it is a name.
  | EVALUATE_BUFFER Patch_String_Name                         { $$ = full(217, KW, $2); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN { $$ = full(218, KW, $2, KW, $4, KW); }
  ;

Patch_String_Right:
    STRING                                                    { $$ = full(219, $1); }
  | EVALUATE_BUFFER Patch_String_Right                        { $$ = full(220, KW, $2); }
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN { $$ = full(221, KW, $2, KW, $4, KW); }
  ;

Patch_String_Right_List:
    %empty                                                    { $$ = nil(229, 227); }
  | Patch_String_Right Patch_String_Right_List                { $$ = prepend<Ref<pe_str>>($1, $2); }
  ;

Dlg_Or_Patch_String_Right:
    Lse                                                       { $$ = full(230, $1); }
  | EVALUATE_BUFFER Patch_String_Right                        { $$ = full(231, KW, $2); }
    // The indices are right-position strings.
  | DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN { $$ = full(232, KW, $2, KW, $4, KW); }
  ;

/* ---- Value expressions ---------------------------------------------- */

Patch_Exp:
    Patch_String_Right                                        { $$ = full(243, $1); }
  | Patch_String_Right STRING_COMPARE Patch_String_Right      { $$ = full(244, $1, KW, $3); }
  | Patch_String_Right STRING_COMPARE_CASE Patch_String_Right { $$ = full(245, $1, KW, $3); }
  | Patch_String_Right STRING_EQUAL Patch_String_Right        { $$ = full(246, $1, KW, $3); }
  | Patch_String_Right STRING_EQUAL_CASE Patch_String_Right   { $$ = full(247, $1, KW, $3); }
  | Patch_String_Right STRING_MATCHES_REGEXP Patch_String_Right { $$ = full(248, $1, KW, $3); }
  | Patch_String_Right STRING_CONTAINS_REGEXP Patch_String_Right { $$ = full(249, $1, KW, $3); }
  | RANDOM LPAREN Patch_Exp Patch_Exp RPAREN                  { $$ = full(256, KW, KW, $3, $4, KW); }
  | FILE_CONTAINS_EVALUATED LPAREN Patch_String_Right Patch_String_Right RPAREN
        { $$ = full(259, KW, KW, $3, $4, KW); }
  | FILE_EXISTS Patch_String_Right                            { $$ = full(260, KW, $2); }
  | FILE_IS_IN_COMPRESSED_BIF Patch_String_Right              { $$ = full(261, KW, $2); }
  | FILE_MD5 Patch_String_Right Patch_String_Right            { $$ = full(262, KW, $2, $3); }
  | FILE_EXISTS_IN_GAME Patch_String_Right                    { $$ = full(263, KW, $2); }
  | FILE_SIZE Patch_String_Right STRING                       { $$ = full(264, KW, $2, $3); }
  | FILE_CONTAINS Patch_String_Right Patch_String_Right       { $$ = full(265, KW, $2, $3); }
  | Patch_Exp PLUS Patch_Exp                                  { $$ = full(266, $1, KW, $3); }
  | Patch_Exp MINUS Patch_Exp                                 { $$ = full(267, $1, KW, $3); }
  | Patch_Exp TIMES Patch_Exp                                 { $$ = full(268, $1, KW, $3); }
  | Patch_Exp DIVIDE Patch_Exp                                { $$ = full(269, $1, KW, $3); }
  | Patch_Exp TIMESTIMES Patch_Exp                            { $$ = full(270, $1, KW, $3); }
  | Patch_Exp TIMESTIMES LPAREN Patch_Exp Patch_Exp RPAREN    { $$ = full(271, $1, KW, KW, $4, $5, KW); }
  | Patch_Exp EQUALS Patch_Exp                                { $$ = full(272, $1, KW, $3); }
  | Patch_Exp EQUALSEQUALS Patch_Exp                          { $$ = full(273, $1, KW, $3); }
  | Patch_Exp NOTEQUALS Patch_Exp                             { $$ = full(274, $1, KW, $3); }
  | NOT Patch_Exp                                             { $$ = full(275, KW, $2); }
  | Patch_Exp AND Patch_Exp                                   { $$ = full(276, $1, KW, $3); }
  | Patch_Exp OR Patch_Exp                                    { $$ = full(277, $1, KW, $3); }
  | Patch_Exp GT Patch_Exp                                    { $$ = full(278, $1, KW, $3); }
  | Patch_Exp GTE Patch_Exp                                   { $$ = full(279, $1, KW, $3); }
  | Patch_Exp LT Patch_Exp                                    { $$ = full(280, $1, KW, $3); }
  | Patch_Exp LTE Patch_Exp                                   { $$ = full(281, $1, KW, $3); }
  | Patch_Exp BAND Patch_Exp                                  { $$ = full(282, $1, KW, $3); }
  | Patch_Exp BOR Patch_Exp                                   { $$ = full(283, $1, KW, $3); }
  | BNOT Patch_Exp                                            { $$ = full(284, KW, $2); }
  | Patch_Exp BXOR Patch_Exp                                  { $$ = full(286, $1, KW, $3); }
  | Patch_Exp BLSL Patch_Exp                                  { $$ = full(287, $1, KW, $3); }
  | Patch_Exp BLSR Patch_Exp                                  { $$ = full(288, $1, KW, $3); }
  | Patch_Exp BASR Patch_Exp                                  { $$ = full(289, $1, KW, $3); }
  | Patch_Exp QUESTION Patch_Exp COLON Patch_Exp              { $$ = full(290, $1, KW, $3, KW, $5); }
  | GAME_IS STRING                                            { $$ = full(293, KW, $2); }
  | VARIABLE_IS_SET Patch_String_Name                         { $$ = full(295, KW, $2); }
  | IDS_OF_SYMBOL LPAREN STRING STRING RPAREN                 { $$ = full(296, KW, KW, $3, $4, KW); }
  | STATE_WHICH_SAYS Lse FROM STRING                          { $$ = full(297, KW, $2, KW, $4); }
  | STATE_WHICH_SAYS Patch_Exp IN STRING FROM STRING          { $$ = full(298, KW, $2, KW, $4, KW, $6); }
  | LPAREN Patch_Exp RPAREN                                   { $$ = full(300, KW, $2, KW); }
    // The component is one STRING.
  | MOD_IS_INSTALLED STRING STRING                            { $$ = full(291, KW, $2, full(219, $3)); }
    // The operand is a left-position string.
  | IS_AN_INT Patch_String_Left                               { $$ = full(299, KW, $2); }
  ;

/* ---- Patches -------------------------------------------------------- */

Optional_Store_Position:
    %empty                                                    { $$ = full(301); }
  | AFTER Patch_String_Right                                  { $$ = full(302, KW, $2); }
  | BEFORE Patch_String_Right                                 { $$ = full(303, KW, $2); }
  | LAST                                                      { $$ = full(304, KW); }
  | FIRST                                                     { $$ = full(305, KW); }
  ;

Tp_Patch_List:
    %empty                                                    { $$ = nil(310, 307); }
  | Tp_Patch Tp_Patch_List                                    { $$ = prepend<Ref<Tp_Patch>>($1, $2); }
  ;

Optional_Case_Sensitive:
    %empty                                                    { $$ = full(311); }
  | CASE_SENSITIVE                                            { $$ = full(312, KW); }
  | CASE_INSENSITIVE                                          { $$ = full(313, KW); }
  ;

Optional_Match_Exact:
    %empty                                                    { $$ = full(314); }
  | EXACT_MATCH                                               { $$ = full(315, KW); }
  | EVALUATE_REGEXP                                           { $$ = full(316, KW); }
  ;

Optional_Null_Terminated:
    %empty                                                    { $$ = full(319); }
  | NULL                                                      { $$ = full(320, KW); }
  ;

Tp_Patch:
    SAY Patch_Exp Lse                                         { $$ = full(321, KW, $2, $3); }
  | SAY_EVALUATED Patch_Exp STRING                            { $$ = full(322, KW, $2, $3); }
  | DESCRIBE_ITEM STRING                                      { $$ = full(323, KW, $2); }
  | LAUNCH_PATCH_MACRO STRING                                 { $$ = full(324, KW, $2); }
  | REPLACE Optional_Case_Sensitive Optional_Match_Exact STRING Lse { $$ = full(326, KW, $2, $3, $4, $5); }
  | REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING
        { $$ = full(327, KW, $2, $3, $4, $5); }
  | REPLACE_EVALUATE Optional_Case_Sensitive STRING BEGIN Tp_Patch_List END STRING
        { $$ = full(329, KW, $2, $3, KW, $5, KW, $7); }
  | REPLACE_BCS_BLOCK STRING STRING                           { $$ = full(330, KW, $2, $3); }
  | REPLACE_BCS_BLOCK_REGEXP STRING STRING                    { $$ = full(331, KW, $2, $3); }
  | REPLACE_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip
      Optional_2H
        { $$ = full(332, KW, $2, $3, $4, $5, $6, $7, $8, $9); }
  | APPLY_BCS_PATCH STRING                                    { $$ = full(333, KW, $2); }
  | APPLY_BCS_PATCH_OR_COPY STRING STRING                     { $$ = full(334, KW, $2, $3); }
  | WRITE_FILE Patch_Exp STRING                               { $$ = full(365, KW, $2, $3); }
  | INSERT_FILE Patch_Exp STRING                              { $$ = full(366, KW, $2, $3); }
  | APPEND_FILE STRING                                        { $$ = full(367, KW, $2); }
  | APPEND_FILE_EVALUATE STRING                               { $$ = full(368, KW, $2); }
  | WRITE_BYTE Patch_Exp Patch_Exp                            { $$ = full(369, KW, $2, $3); }
  | WRITE_SHORT Patch_Exp Patch_Exp                           { $$ = full(370, KW, $2, $3); }
  | WRITE_LONG Patch_Exp Patch_Exp                            { $$ = full(371, KW, $2, $3); }
  | WRITE_ASCII Patch_Exp STRING                              { $$ = full(372, KW, $2, $3); }
  | WRITE_ASCII Patch_Exp STRING String_Ref_Or_Pe             { $$ = full(373, KW, $2, $3, $4); }
  | WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right        { $$ = full(374, KW, $2, $3); }
  | WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right String_Ref_Or_Pe { $$ = full(375, KW, $2, $3, $4); }
  | WRITE_ASCII_TERMINATED Patch_Exp STRING                   { $$ = full(376, KW, $2, $3); }
  | INSERT_BYTES Patch_Exp Patch_Exp                          { $$ = full(377, KW, $2, $3); }
  | DELETE_BYTES Patch_Exp Patch_Exp                          { $$ = full(378, KW, $2, $3); }
  | SET Patch_String_Left EQUALS Patch_Exp                    { $$ = full(379, KW, $2, KW, $4); }
  | SET Patch_String_Left PLUS_EQUALS Patch_Exp               { $$ = full(380, KW, $2, KW, $4); }
  | SET Patch_String_Left MINUS_EQUALS Patch_Exp              { $$ = full(381, KW, $2, KW, $4); }
  | SET Patch_String_Left TIMES_EQUALS Patch_Exp              { $$ = full(382, KW, $2, KW, $4); }
  | SET Patch_String_Left DIVIDE_EQUALS Patch_Exp             { $$ = full(383, KW, $2, KW, $4); }
  | SET Patch_String_Left OR_EQUALS Patch_Exp                 { $$ = full(384, KW, $2, KW, $4); }
  | SET Patch_String_Left AND_EQUALS Patch_Exp                { $$ = full(385, KW, $2, KW, $4); }
  | SET Patch_String_Left BLSL_EQUALS Patch_Exp               { $$ = full(386, KW, $2, KW, $4); }
  | SET Patch_String_Left BLSR_EQUALS Patch_Exp               { $$ = full(387, KW, $2, KW, $4); }
  | SET Patch_String_Left BXOR_EQUALS Patch_Exp               { $$ = full(388, KW, $2, KW, $4); }
  | STRING EQUALS Patch_Exp                                   { $$ = full(391, $1, KW, $3); }
  | STRING PLUS_EQUALS Patch_Exp                              { $$ = full(392, $1, KW, $3); }
  | STRING MINUS_EQUALS Patch_Exp                             { $$ = full(393, $1, KW, $3); }
  | STRING TIMES_EQUALS Patch_Exp                             { $$ = full(394, $1, KW, $3); }
  | STRING DIVIDE_EQUALS Patch_Exp                            { $$ = full(395, $1, KW, $3); }
  | STRING OR_EQUALS Patch_Exp                                { $$ = full(396, $1, KW, $3); }
  | STRING AND_EQUALS Patch_Exp                               { $$ = full(397, $1, KW, $3); }
  | STRING BLSL_EQUALS Patch_Exp                              { $$ = full(398, $1, KW, $3); }
  | STRING BLSR_EQUALS Patch_Exp                              { $$ = full(399, $1, KW, $3); }
  | STRING BXOR_EQUALS Patch_Exp                              { $$ = full(400, $1, KW, $3); }
  | SET_IDS_SYMBOL_OF_INT STRING STRING Patch_Exp             { $$ = full(403, KW, $2, $3, $4); }
  | ADD_KNOWN_SPELL STRING String_Ref_Or_Pe STRING            { $$ = full(404, KW, $2, $3, $4); }
  | ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING        { $$ = full(405, KW, $2, $3, $4); }
  | ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING String_Ref_Or_Pe
        { $$ = full(406, KW, $2, $3, $4, $5); }
  | WHILE Patch_Exp BEGIN Tp_Patch_List END                   { $$ = full(407, KW, $2, KW, $4, KW); }
  | PATCH_BASH_FOR Str_Reg_List BEGIN Tp_Patch_List END       { $$ = full(408, KW, $2, KW, $4, KW); }
  | PATCH_CLEAR_ARRAY Patch_String_Left                       { $$ = full(409, KW, $2); }
  | PATCH_DEFINE_ARRAY Patch_String_Left BEGIN String_List END { $$ = full(410, KW, $2, KW, $4, KW); }
  | PATCH_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Patch_List END
        { $$ = full(412, KW, $2, KW, $4, KW, $6, KW); }
  | PATCH_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Patch_List
      END
        { $$ = full(413, KW, $2, KW, $4, KW, $6, KW, $8, KW); }
  | FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Patch_List END
        { $$ = full(414, KW, KW, $3, KW, $5, KW, $7, KW, KW, $10, KW); }
  | PATCH_INCLUDE String_List                                 { $$ = full(415, KW, $2); }
  | PATCH_REINCLUDE String_List                               { $$ = full(416, KW, $2); }
  | PATCH_RANDOM_SEED Patch_Exp                               { $$ = full(417, KW, $2); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END  { $$ = full(418, KW, $2, $3, KW, $5, KW); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE BEGIN Tp_Patch_List END
        { $$ = full(419, KW, $2, $3, KW, $5, KW, KW, KW, $9, KW); }
  | PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE Tp_Patch
        { $$ = full(420, KW, $2, $3, KW, $5, KW, KW, $8); }
  | PATCH_READLN Patch_String_Left                            { $$ = full(421, KW, $2); }
  | PATCH_SILENT                                              { $$ = full(422, KW); }
  | PATCH_VERBOSE                                             { $$ = full(423, KW); }
  | INNER_ACTION BEGIN Tp_Action_List END                     { $$ = full(424, KW, KW, $3, KW); }
  | INNER_PATCH STRING BEGIN Tp_Patch_List END                { $$ = full(425, KW, $2, KW, $4, KW); }
  | INNER_PATCH_FILE STRING BEGIN Tp_Patch_List END           { $$ = full(426, KW, $2, KW, $4, KW); }
  | INNER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END
        { $$ = full(427, KW, $2, $3, KW, $5, KW); }
  | PATCH_PRINT Lse                                           { $$ = full(428, KW, $2); }
  | TO_LOWER Patch_String_Right                               { $$ = full(429, KW, $2); }
  | TO_UPPER Patch_String_Right                               { $$ = full(430, KW, $2); }
  | SPRINT Patch_String_Left Dlg_Or_Patch_String_Right        { $$ = full(431, KW, $2, $3); }
  | SNPRINT Patch_Exp Patch_String_Left Dlg_Or_Patch_String_Right { $$ = full(433, KW, $2, $3, $4); }
  | TEXT_SPRINT Patch_String_Left Patch_String_Right          { $$ = full(434, KW, $2, $3); }
  | SPACES Patch_String_Left Patch_String_Right               { $$ = full(435, KW, $2, $3); }
  | QUOTE Patch_String_Left Patch_String_Right                { $$ = full(436, KW, $2, $3); }
  | INSERT_2DA_ROW Patch_Exp Patch_Exp Patch_Exp              { $$ = full(437, KW, $2, $3, $4); }
  | SET_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_Exp     { $$ = full(438, KW, $2, $3, $4, $5); }
  | SET_2DA_ENTRY_LATER STRING Patch_Exp Patch_Exp Patch_Exp  { $$ = full(439, KW, $2, $3, $4, $5); }
  | SET_2DA_ENTRIES_NOW STRING Patch_Exp                      { $$ = full(440, KW, $2, $3); }
  | ADD_MAP_NOTE String_Ref_Or_Pe String_Ref_Or_Pe STRING Lse { $$ = full(442, KW, $2, $3, $4, $5); }
  | PRETTY_PRINT_2DA                                          { $$ = full(446, KW); }
  | READ_2DA_ENTRIES_NOW STRING Patch_Exp                     { $$ = full(449, KW, $2, $3); }
  | READ_2DA_ENTRY_FORMER STRING Patch_Exp Patch_Exp STRING   { $$ = full(450, KW, $2, $3, $4, $5); }
  | ADD_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip
      Optional_2H
        { $$ = full(451, KW, $2, $3, $4, $5, $6, $7, $8, $9); }
  | PATCH_GAM STRING STRING String_Ref_Or_Pe String_Ref_Or_Pe { $$ = full(452, KW, $2, $3, $4, $5); }
  | ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe
      String_Ref_Or_Pe STRING String_Ref_Or_Pe
        { $$ = full(453, KW, $2, $3, $4, $5, $6, $7, $8, $9); }
  | ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe
      String_Ref_Or_Pe STRING String_Ref_Or_Pe STRING
        { $$ = full(454, KW, $2, $3, $4, $5, $6, $7, $8, $9, $10); }
  | REMOVE_CRE_ITEM String_List                               { $$ = full(455, KW, $2); }
  | REMOVE_KNOWN_SPELL String_List                            { $$ = full(457, KW, $2); }
  | REMOVE_MEMORIZED_SPELL String_List                        { $$ = full(458, KW, $2); }
  | REMOVE_STORE_ITEM String_List                             { $$ = full(459, KW, $2); }
  | EXTEND_MOS STRING Patch_Exp                               { $$ = full(465, KW, $2, $3); }
  | COMPILE_BAF_TO_BCS                                        { $$ = full(466, KW); }
  | DECOMPILE_BCS_TO_BAF                                      { $$ = full(467, KW); }
  | COMPILE_D_TO_DLG                                          { $$ = full(468, KW); }
  | DECOMPILE_DLG_TO_D                                        { $$ = full(469, KW); }
  | EVALUATE_BUFFER                                           { $$ = full(470, KW); }
    // Sized: stored as EVALUATE_REGEXP unless EXACT_MATCH is written.
  | REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING LPAREN Patch_Exp RPAREN
        { $$ = stored_as_regexp(full(328, KW, $2, full(314), $4, $5, KW, $7, KW), $3); }
    // The variable operand of the reads and counts is one STRING.
  | GET_STRREF Patch_Exp STRING                               { $$ = full(335, KW, $2, left_string($3)); }
  | READ_STRREF Patch_Exp STRING                              { $$ = full(336, KW, $2, left_string($3)); }
  | READ_STRREF Patch_Exp STRING ELSE STRING { $$ = full(337, KW, $2, left_string($3), KW, $5); }
  | READ_BYTE Patch_Exp STRING                                { $$ = full(347, KW, $2, left_string($3)); }
  | READ_BYTE Patch_Exp STRING ELSE Patch_Exp { $$ = full(348, KW, $2, left_string($3), KW, $5); }
  | READ_SBYTE Patch_Exp STRING                               { $$ = full(349, KW, $2, left_string($3)); }
  | READ_SHORT Patch_Exp STRING                               { $$ = full(351, KW, $2, left_string($3)); }
  | READ_SHORT Patch_Exp STRING ELSE Patch_Exp { $$ = full(352, KW, $2, left_string($3), KW, $5); }
  | READ_SSHORT Patch_Exp STRING                              { $$ = full(353, KW, $2, left_string($3)); }
  | READ_LONG Patch_Exp STRING                                { $$ = full(355, KW, $2, left_string($3)); }
  | READ_LONG Patch_Exp STRING ELSE Patch_Exp { $$ = full(356, KW, $2, left_string($3), KW, $5); }
  | READ_ASCII Patch_Exp STRING                               { $$ = full(359, KW, $2, left_string($3)); }
  | READ_ASCII Patch_Exp STRING ELSE STRING { $$ = full(360, KW, $2, left_string($3), KW, $5); }
  | READ_ASCII Patch_Exp STRING LPAREN Patch_Exp RPAREN Optional_Null_Terminated
        { $$ = full(361, KW, $2, left_string($3), KW, $5, KW, $7); }
  | READ_ASCII Patch_Exp STRING ELSE STRING LPAREN Patch_Exp RPAREN Optional_Null_Terminated
        { $$ = full(362, KW, $2, left_string($3), KW, $5, KW, $7, KW, $9); }
  | COUNT_2DA_ROWS Patch_Exp STRING                           { $$ = full(443, KW, $2, left_string($3)); }
  | COUNT_2DA_COLS STRING                                     { $$ = full(444, KW, left_string($2)); }
  | COUNT_REGEXP_INSTANCES Optional_Case_Sensitive Optional_Match_Exact STRING STRING
        { $$ = full(447, KW, $2, $3, $4, left_string($5)); }
  | READ_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp STRING { $$ = full(448, KW, $2, $3, $4, left_string($5)); }
    // The indent needs no parentheses.
  | PRETTY_PRINT_2DA Patch_Exp                                { $$ = full(445, KW, KW, $2, KW); }
  ;

Tp_Local_Declaration_List:
    %empty                                                    { $$ = nil(481, 479); }
  | Tp_Local_Declaration Tp_Local_Declaration_List { $$ = prepend<Ref<Tp_Local_Declaration>>($1, $2); }
  ;

Tp_Local_Declaration:
    LOCAL_SET Patch_String_Left EQUALS Patch_Exp              { $$ = full(482, KW, $2, KW, $4); }
  | LOCAL_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right  { $$ = full(483, KW, $2, $3); }
  | LOCAL_TEXT_SPRINT Patch_String_Left Patch_String_Right    { $$ = full(484, KW, $2, $3); }
  ;

Tpa_File:
    Tp_Action_List                                            { $$ = full(485, $1); }
  ;

Tpp_File:
    Tp_Patch_List                                             { $$ = full(486, $1); }
  ;

%%

namespace kemlu::tp_legacy_grammar {

void parser::error(const location_type&, const std::string&) { parsing::parse_error("syntax error"); }

namespace {

// The token kinds that carry a value.
parser::symbol_type with_value(token& t) {
  using tp_grammar::value;
  switch (t.kind) {
    case tlexer::T_SOUND:
    case tlexer::T_STRING:
      return parser::symbol_type(t.kind, value(tlexer::Token_text{std::move(t.text), parsing::span_of(t.loc)}), t.loc);
    case tlexer::T_INLINED_FILE:
      return parser::symbol_type(t.kind, value(tp_grammar::Inlined_file(std::move(t.text), std::move(t.contents))),
                                 t.loc);
    default: return parser::symbol_type(t.kind, value(t.number), t.loc);
  }
}

template <class T>
Read<T> run(Lexbuf& lexbuf, int start, T (*of)(const Ref<Start>&)) {
  Lexer lexer{lexbuf, start, false, -1, {}, {}};
  Value result;
  parser p(lexer, result);
  parsing::run(p);
  Read<T> r{of(result.as<Ref<Start>>()), std::nullopt};
  if (lexer.last_kind != tlexer::T_EOF)
    r.stopped = Early_end{lexer.last_loc.begin.line, lexer.last_loc.begin.col, lexer.last_text};
  return r;
}

}  // namespace

parser::symbol_type yylex(Lexer& lexer) {
  if (!lexer.start_sent) {
    lexer.start_sent = true;
    return parser::symbol_type(lexer.start_token, parsing::Location{});
  }
  token t = tlexer::initial(lexer.lexbuf, tlexer::Dialect::Legacy);
  lexer.last_kind = t.kind;
  lexer.last_loc = t.loc;
  // An inlined file is shown by its name, not its whole text.
  lexer.last_text =
      t.kind == tlexer::T_INLINED_FILE ? "<<<<<<<< " + t.text : std::string(lexer.lexbuf.lexeme());
  switch (t.kind) {
    case tlexer::T_SOUND:
    case tlexer::T_STRING:
    case tlexer::T_INLINED_FILE:
    case tlexer::T_STRING_REF:
    case tlexer::T_TRANS_REF:
    case tlexer::T_FORCED_STRING_REF: return with_value(t);
    default: return parser::symbol_type(t.kind, t.loc);
  }
}

Read<Ref<Tp_File>> tp_file(Lexbuf& lexbuf) {
  return run(lexbuf, tlexer::T_START_FROM_TP, tp_grammar::tp_file_of);
}
Read<Tp_Action_list> tph_file(Lexbuf& lexbuf) {
  return run(lexbuf, tlexer::T_START_FROM_TPA, tp_grammar::tpa_file_of);
}
Read<Tp_Patch_list> tpp_file(Lexbuf& lexbuf) {
  return run(lexbuf, tlexer::T_START_FROM_TPP, tp_grammar::tpp_file_of);
}

}  // namespace kemlu::tp_legacy_grammar
