// Grammar of installation scripts (TP2, TPA/TPH and TPP files), as used by
// the GLR parse engine. Bison only computes the LALR(1) automaton from this
// file (see cmake/glr_tables.cmake); the automaton is converted into the
// engine's parse tables and the semantic actions live elsewhere, indexed by
// production number. So this file holds no actions, and its productions must
// stay in their numbered order: rule N of Bison is production N, rule 0
// being Bison's own "$accept: Start EOF".
//
// Terminal numbers are the lexer's token kinds; nonterminals are numbered
// in the order of the %nterm declaration below, after the two the engine
// reserves ("empty" 0 and the start symbol "__EarlyStartSymbol" 1).
//
// The six shift/reduce conflicts are intended: the engine explores both
// actions (a string entry's female text, the optional last word of
// ADD_STORE_ITEM, and the ends of String_List, Str_Str_List and twice
// Patch_String_Right_List).

%define lr.default-reduction accepting
%expect 6
%expect-rr 0

%token EOF 0
%token SOUND 1
%token STRING 2
%token INLINED_FILE 3
%token STRING_REF 4
%token TRANS_REF 5
%token FORCED_STRING_REF 6
%token START_FROM_TP 7
%token START_FROM_TPA 8
%token START_FROM_TPP 9
%token EXTEND_TOP_REGEXP 10
%token DECOMPRESS_INTO_FILE 11
%token IS_AN_INT 12
%token GET_DIRECTORY_ARRAY 13
%token INSERT_BYTES 14
%token REQUIRE_FILE 15
%token DEFINE_ACTION_MACRO 16
%token FIRST 17
%token ADD_MUSIC 18
%token STRING_CONTAINS_REGEXP 19
%token LOAD 20
%token REPLACE_BCS_BLOCK 21
%token PATCH_REINCLUDE 22
%token AUTO_TRA 23
%token INNER_PATCH 24
%token REMOVE_CRE_EFFECTS 25
%token EXTEND_TOP 26
%token VERBOSE 27
%token DEFINE_ASSOCIATIVE_ARRAY 28
%token APPEND_COL 29
%token ADD_PROJECTILE 30
%token STRING_LENGTH 31
%token READ_SLONG 32
%token DESCRIBE_ITEM 33
%token BLSR_EQUALS 34
%token LOCAL_SET 35
%token ELSE 36
%token MINUS_MINUS 37
%token NOT 38
%token SPACES 39
%token INSERT_FILE 40
%token GET_OFFSET_ARRAY2 41
%token DEFINE_PATCH_MACRO 42
%token USING 43
%token COMPILE_D_TO_DLG 44
%token LOAD_TRA 45
%token INNER_ACTION 46
%token MOD_IS_INSTALLED 47
%token README 48
%token TEXT_SPRINT 49
%token STRING_EQUAL 50
%token ALTER_TLK_LIST 51
%token REQUIRE_COMPONENT 52
%token BOR 53
%token LAUNCH_ACTION_FUNCTION 54
%token MINUS 55
%token LT 56
%token SET_2DA_ENTRIES_NOW 57
%token PATCH_RANDOM_SEED 58
%token APPEND_FILE_EVALUATE 59
%token EXACT 60
%token LAUNCH_PATCH_FUNCTION 61
%token APPLY_BCS_PATCH_OR_COPY 62
%token DOLLARS 63
%token TO_UPPER 64
%token BASR 65
%token EVALUATE_BUFFER 66
%token SAY_EVALUATED 67
%token DEPRECATED 68
%token PATCH_GAM 69
%token EQUALSGREATER 70
%token REMOVE_STORE_ITEM 71
%token BYTE_AT 72
%token PLUS 73
%token REMOVE_KNOWN_SPELL 74
%token CLEAR_MEMORY 75
%token ITM_V10_GEN_EFFECTS 76
%token AT_INTERACTIVE_NOW 77
%token DEFINE_ACTION_FUNCTION 78
%token PRETTY_PRINT_2DA 79
%token EQUALS 80
%token READ_STRREF_F 81
%token COPY 82
%token ASK_EVERY_COMPONENT 83
%token OUTER_PATCH 84
%token VARIABLE_IS_SET 85
%token PATCH_VERBOSE 86
%token ALWAYS 87
%token FILE_CONTAINS 88
%token GET_STRREF_F 89
%token GET_STRREF 90
%token BUFFER_LENGTH 91
%token UNINSTALL 92
%token LTE 93
%token GET_FILE_ARRAY 94
%token READ_2DA_ENTRY 95
%token ADD_MEMORIZED_SPELL 96
%token SPRINTF 97
%token PRINT 98
%token INT_VAR 99
%token IF_SIZE_IS 100
%token READ_STRREF_S 101
%token REPLACE_BCS_BLOCK_REGEXP 102
%token ACTION_DEFINE_ASSOCIATIVE_ARRAY 103
%token GAME_IS 104
%token ADD_KIT 105
%token READ_2DA_ENTRY_FORMER 106
%token FAIL 107
%token MKDIR 108
%token WRITE_LONG 109
%token AUTHOR 110
%token READ_STRREF_FS 111
%token BEGIN 112
%token COPY_EXISTING_REGEXP 113
%token COPY_LARGE 114
%token EQUALSEQUALS 115
%token UNINSTALL_ORDER 116
%token SPRINT 117
%token FILE_IS_IN_COMPRESSED_BIF 118
%token ACTION_READLN 119
%token GET_STRREF_S 120
%token READ_BYTE 121
%token ACTION_DEFINE_ARRAY 122
%token READ_SHORT 123
%token AT_UNINSTALL 124
%token SAY 125
%token REMOVE_CRE_ITEMS 126
%token LANGUAGE 127
%token REPLACE_TEXTUALLY 128
%token AT_INTERACTIVE_UNINSTALL 129
%token FILE_MD5 130
%token DECOMPILE_BCS_TO_BAF 131
%token ADD_MAP_NOTE 132
%token LONG_AT 133
%token ENGINE_IS 134
%token STRING_SET_RANGE 135
%token OUTER_SPRINT 136
%token CLEAR_IDS_MAP 137
%token PLUS_EQUALS 138
%token STRING_SET 139
%token COPY_KIT 140
%token REPLACE_EVALUATE 141
%token SET_IDS_SYMBOL_OF_INT 142
%token WRITE_ASCII_LIST 143
%token AT_EXIT 144
%token COPY_ALL_GAM_FILES 145
%token END 146
%token QUOTE 147
%token OR_EQUALS 148
%token EVALUATE_REGEXP 149
%token BXOR 150
%token ALTER_TLK 151
%token NULL 152
%token PATCH_PHP_EACH 153
%token GTE 154
%token LAUNCH_ACTION_MACRO 155
%token ITM_V10_HEADERS 156
%token AND_EQUALS 157
%token LOCAL_SPRINT 158
%token MODDER 159
%token DIVIDE_EQUALS 160
%token COMPRESS_REPLACE_FILE 161
%token OR 162
%token DEFINE_PATCH_FUNCTION 163
%token NO_IF_EVAL_BUG 164
%token COMPILE 165
%token COUNT_REGEXP_INSTANCES 166
%token SSHORT_AT 167
%token STRING_COMPARE_CASE 168
%token MOVE 169
%token READ_SSHORT 170
%token OUTER_WHILE 171
%token READ_STRREF 172
%token ABS 173
%token COUNT_2DA_COLS 174
%token APPEND 175
%token PATCH_SILENT 176
%token READ_ASCII 177
%token REPLACE 178
%token LOCAL_TEXT_SPRINT 179
%token RANDOM_SEED 180
%token CASE_INSENSITIVE 181
%token ADD_KNOWN_SPELL 182
%token DELETE_BYTES 183
%token BAND 184
%token SBYTE_AT 185
%token COMPILE_BAF_TO_BCS 186
%token KEEP_CRLF 187
%token STRING_CONCAT 188
%token SCRIPT_STYLE 189
%token STRING_EQUAL_CASE 190
%token EQUIP 191
%token RPAREN 192
%token REQUIRE_PREDICATE 193
%token PATCH_DEFINE_ARRAY 194
%token WMP_LINKS 195
%token GT 196
%token SEMICOLON 197
%token STATE_WHICH_SAYS 198
%token REBUILD_CRE_FILE 199
%token BLSL_EQUALS 200
%token WMP_AREAS 201
%token FORBID_COMPONENT 202
%token RET 203
%token INSTALL_BY_DEFAULT 204
%token PATCH_FOR_EACH 205
%token DECOMPRESS_REPLACE_FILE 206
%token SET_BG2_PROFICIENCY 207
%token TIMES_EQUALS 208
%token TIMESTIMES 209
%token FILE_EXISTS 210
%token REINCLUDE 211
%token EXTEND_BOTTOM 212
%token SHORT_AT 213
%token FORCED_SUBCOMPONENT 214
%token READ_SBYTE 215
%token BUT_ONLY_IF_IT_CHANGES 216
%token WRITE_FILE 217
%token WRITE_ASCII_TERMINATED 218
%token APPLY_BCS_PATCH 219
%token FILE_SIZE 220
%token TWOHANDED 221
%token FILE_CONTAINS_EVALUATED 222
%token EVALUATE_BUFFER_SPECIAL 223
%token WRITE_SHORT 224
%token SILENT 225
%token DECOMPILE_DLG_TO_D 226
%token AFTER 227
%token PATCH_BASH_FOR 228
%token COPY_EXISTING 229
%token COMPRESS_INTO_FILE 230
%token STRING_MATCHES_REGEXP 231
%token SLONG_AT 232
%token ALTER_TLK_RANGE 233
%token PATCH_CLEAR_ARRAY 234
%token ACTION_PHP_EACH 235
%token REMOVE_CRE_ITEM 236
%token INNER_PATCH_SAVE 237
%token TIMES 238
%token SET_2DA_ENTRY_LATER 239
%token IF 240
%token DIVIDE 241
%token ADD_CRE_ITEM 242
%token FROM 243
%token AT_NOW 244
%token FORBID_FILE 245
%token STRING_SET_EVALUATE 246
%token GROUP 247
%token SET_2DA_ENTRY 248
%token REMOVE_KNOWN_SPELLS 249
%token READ_LONG 250
%token BXOR_EQUALS 251
%token EXTEND_BOTTOM_REGEXP 252
%token ADD_STORE_ITEM 253
%token NO_LOG_RECORD 254
%token SET 255
%token GLOB 256
%token IN 257
%token AT_INTERACTIVE_EXIT 258
%token REMOVE_MEMORIZED_SPELL 259
%token CASE_SENSITIVE 260
%token OUTER_SET 261
%token AND 262
%token REMOVE_2DA_ROW 263
%token BEFORE 264
%token FOR 265
%token APPEND_OUTER 266
%token REMOVE_MEMORIZED_SPELLS 267
%token OUTER_FOR 268
%token EDIT_SAV_FILE 269
%token WHILE 270
%token ITM_V10_HEAD_EFFECTS 271
%token APPEND_FILE 272
%token INCLUDE 273
%token QUESTION 274
%token MENU_STYLE 275
%token OUTER_PATCH_SAVE 276
%token STR_VAR 277
%token OUTER_TEXT_SPRINT 278
%token DECOMPRESS_INTO_VAR 279
%token FILE_EXISTS_IN_GAME 280
%token BNOT 281
%token COUNT_2DA_ROWS 282
%token EXACT_MATCH 283
%token SUBCOMPONENT 284
%token GET_OFFSET_ARRAY 285
%token WRITE_BYTE 286
%token WRITE_ASCII 287
%token RANDOM 288
%token BACKUP 289
%token IF_EVAL 290
%token ACTION_FOR_EACH 291
%token AS 292
%token COPY_RANDOM 293
%token COLON 294
%token ACTION_CLEAR_ARRAY 295
%token AT 296
%token MINUS_EQUALS 297
%token PATCH_READLN 298
%token WRITE_EVALUATED_ASCII 299
%token SNPRINT 300
%token PLUS_PLUS 301
%token PATCH_PRINT 302
%token LPAREN 303
%token VERSION 304
%token LAST 305
%token COMPRESS_INTO_VAR 306
%token BLSL 307
%token BIFF 308
%token ALLOW_MISSING 309
%token PATCH_IF 310
%token ACTION_IF 311
%token IDS_OF_SYMBOL 312
%token INNER_PATCH_FILE 313
%token GET_STRREF_FS 314
%token TO_LOWER 315
%token INSERT_2DA_ROW 316
%token EXTEND_MOS 317
%token DESIGNATED 318
%token NOGLOB 319
%token UNLESS 320
%token REPLACE_CRE_ITEM 321
%token LAUNCH_PATCH_MACRO 322
%token ACTION_BASH_FOR 323
%token BLSR 324
%token NOTEQUALS 325
%token READ_2DA_ENTRIES_NOW 326
%token ADD_SPELL 327
%token STRING_COMPARE 328
%token PATCH_INCLUDE 329
%token THEN 330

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
%precedence NOT BNOT ABS BYTE_AT SBYTE_AT SHORT_AT SSHORT_AT LONG_AT SLONG_AT

%nterm
  Start
  Tp_File
  Optional_Evaluate
  Optional_Then
  Lse_String
  Lse
  Sound_Opt
  Tp_Flag_List_Rev
  Tp_Flag_List
  Tp_Flag
  Upper_String_List_Rev
  Upper_String_List
  Tp_Lang_List_Rev
  Tp_Lang_List
  Tp_Mod_List_Rev
  Tp_Mod_List
  Tp_Mod
  Tp_Mod_Flag_List_Rev
  Tp_Mod_Flag_List
  Tp_Mod_Flag
  Tp_Action_List_Rev
  Tp_Action_List
  Optional_Using
  Optional_Backup
  Optional_Plus
  Optional_Equip
  Optional_2H
  Optional_Glob
  String_Ref_Or_Pe
  Str_Reg_List_Rev
  Str_Reg_List
  Tp_Action
  String_Lse_List_Rev
  String_Lse_List
  Pe_Lse_List_Rev
  Pe_Lse_List
  DefineFunctionIntVar
  PeStr_Pe_List
  PeStr_Pe_List_Rev
  DefineFunctionStrVar
  LaunchFunctionRet
  PeStr_PeStr_List
  PeStr_PeStr_List_Rev
  String_List_Rev
  String_List
  Nonempty_String_List
  Copy_Random_String_List
  Copy_Random_String_List_Inner_Rev
  Copy_Random_String_List_Inner
  Tp_When_List_Rev
  Tp_When_List
  Tp_When
  Str_Str_List
  Rev_Str_Str_List
  Associative_String_List_Rev
  Associative_String_List
  Patch_String_Left
  Patch_String_Name
  Patch_String_Right
  Patch_String_Left_List_Rev
  Patch_String_Left_List
  DefineFunctionRet
  Patch_String_Right_List_Rev
  Patch_String_Right_List
  Dlg_Or_Patch_String_Right
  Seven_Patch_Exp
  Eight_Patch_Exp
  Patch_Exp_List_Rev
  Patch_Exp_List
  Patch_Exp
  Optional_Store_Position
  Tp_Patch_List_Rev
  Tp_Patch_List
  Optional_Case_Sensitive
  Optional_Match_Exact
  Optional_Exact
  Optional_Null_Terminated
  Tp_Patch
  Tp_Local_Declaration_List_Rev
  Tp_Local_Declaration_List
  Tp_Local_Declaration
  Tpa_File
  Tpp_File

%start Start

%%

// 0: $accept: Start EOF (made by Bison)

Start: START_FROM_TP Tp_File; // 1
Start: START_FROM_TPP Tpp_File; // 2
Start: START_FROM_TPA Tpa_File; // 3
Tp_File: BACKUP STRING AUTHOR STRING Tp_Flag_List Tp_Lang_List Tp_Mod_List; // 4
Optional_Evaluate: %empty; // 5
Optional_Evaluate: EVALUATE_BUFFER; // 6
Optional_Then: %empty; // 7
Optional_Then: THEN; // 8
Lse_String: STRING; // 9
Lse_String: STRING STRING_CONCAT Lse_String; // 10
Lse: Lse_String Sound_Opt; // 11
Lse: Lse_String Sound_Opt Lse_String Sound_Opt; // 12
Lse: STRING_REF; // 13
Lse: TRANS_REF; // 14
Lse: FORCED_STRING_REF Lse; // 15
Sound_Opt: %empty; // 16
Sound_Opt: SOUND; // 17
Tp_Flag_List_Rev: %empty; // 18
Tp_Flag_List_Rev: Tp_Flag_List_Rev Tp_Flag; // 19
Tp_Flag_List: Tp_Flag_List_Rev; // 20
Tp_Flag: VERSION Lse; // 21
Tp_Flag: AUTO_TRA STRING; // 22
Tp_Flag: NO_IF_EVAL_BUG; // 23
Tp_Flag: MENU_STYLE STRING; // 24
Tp_Flag: ASK_EVERY_COMPONENT; // 25
Tp_Flag: ALWAYS Tp_Action_List END; // 26
Tp_Flag: DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END; // 27
Tp_Flag: DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END; // 28
Tp_Flag: LOAD String_List; // 29
Tp_Flag: MODDER Str_Str_List; // 30
Tp_Flag: ALLOW_MISSING Upper_String_List; // 31
Tp_Flag: SCRIPT_STYLE STRING; // 32
Tp_Flag: README String_List; // 33
Tp_Flag: UNINSTALL_ORDER String_List; // 34
Upper_String_List_Rev: %empty; // 35
Upper_String_List_Rev: Upper_String_List_Rev STRING; // 36
Upper_String_List: Upper_String_List_Rev; // 37
Tp_Lang_List_Rev: %empty; // 38
Tp_Lang_List_Rev: Tp_Lang_List_Rev LANGUAGE STRING STRING String_List; // 39
Tp_Lang_List: Tp_Lang_List_Rev; // 40
Tp_Mod_List_Rev: %empty; // 41
Tp_Mod_List_Rev: Tp_Mod_List_Rev Tp_Mod; // 42
Tp_Mod_List: Tp_Mod_List_Rev; // 43
Tp_Mod: BEGIN Lse Tp_Mod_Flag_List Tp_Action_List; // 44
Tp_Mod_Flag_List_Rev: %empty; // 45
Tp_Mod_Flag_List_Rev: Tp_Mod_Flag_List_Rev Tp_Mod_Flag; // 46
Tp_Mod_Flag_List: Tp_Mod_Flag_List_Rev; // 47
Tp_Mod_Flag: SUBCOMPONENT Lse; // 48
Tp_Mod_Flag: FORCED_SUBCOMPONENT Lse; // 49
Tp_Mod_Flag: SUBCOMPONENT Lse Patch_Exp; // 50
Tp_Mod_Flag: FORCED_SUBCOMPONENT Lse Patch_Exp; // 51
Tp_Mod_Flag: NO_LOG_RECORD; // 52
Tp_Mod_Flag: DEPRECATED Lse; // 53
Tp_Mod_Flag: DESIGNATED STRING; // 54
Tp_Mod_Flag: REQUIRE_COMPONENT STRING STRING Lse; // 55
Tp_Mod_Flag: INSTALL_BY_DEFAULT; // 56
Tp_Mod_Flag: FORBID_COMPONENT STRING STRING Lse; // 57
Tp_Mod_Flag: REQUIRE_PREDICATE Patch_Exp Lse; // 58
Tp_Mod_Flag: GROUP Lse; // 59
Tp_Action_List_Rev: %empty; // 60
Tp_Action_List_Rev: Tp_Action_List_Rev Tp_Action; // 61
Tp_Action_List: Tp_Action_List_Rev; // 62
Optional_Using: %empty; // 63
Optional_Using: USING String_List; // 64
Optional_Backup: %empty; // 65
Optional_Backup: PLUS; // 66
Optional_Backup: MINUS; // 67
Optional_Plus: %empty; // 68
Optional_Plus: PLUS; // 69
Optional_Equip: %empty; // 70
Optional_Equip: EQUIP; // 71
Optional_2H: %empty; // 72
Optional_2H: TWOHANDED; // 73
Optional_Glob: %empty; // 74
Optional_Glob: GLOB; // 75
Optional_Glob: NOGLOB; // 76
String_Ref_Or_Pe: STRING_REF; // 77
String_Ref_Or_Pe: LPAREN Patch_Exp RPAREN; // 78
Str_Reg_List_Rev: %empty; // 79
Str_Reg_List_Rev: Str_Reg_List_Rev STRING Optional_Match_Exact STRING; // 80
Str_Reg_List: Str_Reg_List_Rev; // 81
Tp_Action: ACTION_BASH_FOR Str_Reg_List BEGIN Tp_Action_List END; // 82
Tp_Action: ACTION_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Action_List END; // 83
Tp_Action: ACTION_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Action_List END; // 84
Tp_Action: CLEAR_MEMORY; // 85
Tp_Action: CLEAR_IDS_MAP; // 86
Tp_Action: ACTION_CLEAR_ARRAY Patch_String_Left; // 87
Tp_Action: COPY Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List; // 88
Tp_Action: MOVE Str_Str_List; // 89
Tp_Action: COPY_ALL_GAM_FILES Tp_Patch_List Tp_When_List; // 90
Tp_Action: COPY_LARGE Optional_Plus Optional_Glob Str_Str_List; // 91
Tp_Action: COPY_EXISTING Optional_Backup Str_Str_List Tp_Patch_List Tp_When_List; // 92
Tp_Action: COPY_EXISTING_REGEXP Optional_Backup Optional_Glob Str_Str_List Tp_Patch_List Tp_When_List; // 93
Tp_Action: COPY_RANDOM Copy_Random_String_List Tp_Patch_List Tp_When_List; // 94
Tp_Action: COPY_RANDOM String_List; // 95
Tp_Action: RANDOM_SEED Patch_Exp; // 96
Tp_Action: COMPILE Optional_Evaluate Nonempty_String_List Tp_Patch_List Optional_Using; // 97
Tp_Action: AT_NOW STRING Optional_Exact; // 98
Tp_Action: AT_INTERACTIVE_NOW STRING Optional_Exact; // 99
Tp_Action: BIFF STRING BEGIN Str_Reg_List END; // 100
Tp_Action: INLINED_FILE; // 101
Tp_Action: GET_FILE_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right; // 102
Tp_Action: GET_DIRECTORY_ARRAY Patch_String_Left Patch_String_Right Patch_String_Right; // 103
Tp_Action: DEFINE_ACTION_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Action_List END; // 104
Tp_Action: DEFINE_PATCH_MACRO STRING BEGIN Tp_Local_Declaration_List Tp_Patch_List END; // 105
Tp_Action: DEFINE_PATCH_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Patch_List END; // 106
Tp_Action: DEFINE_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar DefineFunctionRet BEGIN Tp_Action_List END; // 107
Tp_Action: LAUNCH_ACTION_MACRO STRING; // 108
Tp_Action: LAUNCH_ACTION_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar LaunchFunctionRet END; // 109
Tp_Action: INCLUDE String_List; // 110
Tp_Action: REINCLUDE String_List; // 111
Tp_Action: LOAD_TRA String_List; // 112
Tp_Action: MKDIR String_List; // 113
Tp_Action: OUTER_FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Action_List END; // 114
Tp_Action: OUTER_PATCH STRING BEGIN Tp_Patch_List END; // 115
Tp_Action: OUTER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END; // 116
Tp_Action: OUTER_SET Patch_String_Left EQUALS Patch_Exp; // 117
Tp_Action: OUTER_SET Patch_String_Left PLUS_EQUALS Patch_Exp; // 118
Tp_Action: OUTER_SET Patch_String_Left MINUS_EQUALS Patch_Exp; // 119
Tp_Action: OUTER_SET Patch_String_Left TIMES_EQUALS Patch_Exp; // 120
Tp_Action: OUTER_SET Patch_String_Left DIVIDE_EQUALS Patch_Exp; // 121
Tp_Action: OUTER_SET Patch_String_Left OR_EQUALS Patch_Exp; // 122
Tp_Action: OUTER_SET Patch_String_Left AND_EQUALS Patch_Exp; // 123
Tp_Action: OUTER_SET Patch_String_Left BLSL_EQUALS Patch_Exp; // 124
Tp_Action: OUTER_SET Patch_String_Left BLSR_EQUALS Patch_Exp; // 125
Tp_Action: OUTER_SET Patch_String_Left BXOR_EQUALS Patch_Exp; // 126
Tp_Action: OUTER_SET PLUS_PLUS Patch_String_Left; // 127
Tp_Action: OUTER_SET MINUS_MINUS Patch_String_Left; // 128
Tp_Action: OUTER_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right; // 129
Tp_Action: OUTER_TEXT_SPRINT Patch_String_Left Patch_String_Right; // 130
Tp_Action: ACTION_DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END; // 131
Tp_Action: OUTER_WHILE Patch_Exp BEGIN Tp_Action_List END; // 132
Tp_Action: ACTION_READLN Patch_String_Left; // 133
Tp_Action: REQUIRE_FILE STRING Lse; // 134
Tp_Action: FORBID_FILE STRING Lse; // 135
Tp_Action: APPEND STRING STRING Tp_When_List; // 136
Tp_Action: APPEND_OUTER STRING STRING Tp_When_List; // 137
Tp_Action: APPEND STRING STRING Tp_When_List KEEP_CRLF; // 138
Tp_Action: APPEND_OUTER STRING STRING Tp_When_List KEEP_CRLF; // 139
Tp_Action: APPEND_COL STRING STRING Tp_When_List; // 140
Tp_Action: APPEND_COL STRING STRING Patch_Exp Tp_When_List; // 141
Tp_Action: EXTEND_TOP STRING STRING Tp_Patch_List Optional_Using; // 142
Tp_Action: EXTEND_BOTTOM STRING STRING Tp_Patch_List Optional_Using; // 143
Tp_Action: EXTEND_TOP_REGEXP STRING STRING Tp_Patch_List Optional_Using; // 144
Tp_Action: EXTEND_BOTTOM_REGEXP STRING STRING Tp_Patch_List Optional_Using; // 145
Tp_Action: AT_EXIT STRING Optional_Exact; // 146
Tp_Action: AT_INTERACTIVE_EXIT STRING Optional_Exact; // 147
Tp_Action: AT_UNINSTALL STRING Optional_Exact; // 148
Tp_Action: AT_INTERACTIVE_UNINSTALL STRING Optional_Exact; // 149
Tp_Action: ADD_MUSIC STRING STRING; // 150
Tp_Action: ADD_SPELL STRING Patch_Exp Patch_Exp STRING Tp_Patch_List Tp_When_List; // 151
Tp_Action: ADD_PROJECTILE STRING; // 152
Tp_Action: ADD_PROJECTILE STRING STRING; // 153
Tp_Action: SILENT; // 154
Tp_Action: STRING_SET String_Lse_List; // 155
Tp_Action: STRING_SET String_Lse_List USING STRING; // 156
Tp_Action: STRING_SET_EVALUATE Pe_Lse_List; // 157
Tp_Action: STRING_SET_EVALUATE Pe_Lse_List USING STRING; // 158
Tp_Action: STRING_SET_RANGE String_Ref_Or_Pe String_Ref_Or_Pe USING STRING; // 159
Tp_Action: ALTER_TLK BEGIN Tp_Patch_List END; // 160
Tp_Action: ALTER_TLK_RANGE Patch_Exp Patch_Exp BEGIN Tp_Patch_List END; // 161
Tp_Action: ALTER_TLK_LIST BEGIN Patch_Exp_List END BEGIN Tp_Patch_List END; // 162
Tp_Action: ACTION_DEFINE_ARRAY Patch_String_Left BEGIN String_List END; // 163
Tp_Action: UNINSTALL STRING Patch_Exp; // 164
Tp_Action: VERBOSE; // 165
Tp_Action: COPY_KIT STRING STRING LPAREN Str_Str_List RPAREN; // 166
Tp_Action: ADD_KIT STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING STRING SAY Lse SAY Lse SAY Lse; // 167
Tp_Action: FAIL Lse; // 168
Tp_Action: PRINT Lse; // 169
Tp_Action: ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END; // 170
Tp_Action: ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE BEGIN Tp_Action_List END; // 171
Tp_Action: ACTION_IF Patch_Exp Optional_Then BEGIN Tp_Action_List END ELSE Tp_Action; // 172
String_Lse_List_Rev: %empty; // 173
String_Lse_List_Rev: String_Lse_List_Rev STRING Lse; // 174
String_Lse_List: String_Lse_List_Rev; // 175
Pe_Lse_List_Rev: %empty; // 176
Pe_Lse_List_Rev: Pe_Lse_List_Rev Patch_Exp Lse; // 177
Pe_Lse_List: Pe_Lse_List_Rev; // 178
DefineFunctionIntVar: %empty; // 179
DefineFunctionIntVar: INT_VAR PeStr_Pe_List; // 180
PeStr_Pe_List: PeStr_Pe_List_Rev; // 181
PeStr_Pe_List_Rev: %empty; // 182
PeStr_Pe_List_Rev: PeStr_Pe_List_Rev Patch_String_Left EQUALS Patch_Exp; // 183
DefineFunctionStrVar: %empty; // 184
DefineFunctionStrVar: STR_VAR PeStr_PeStr_List; // 185
LaunchFunctionRet: %empty; // 186
LaunchFunctionRet: RET PeStr_PeStr_List; // 187
PeStr_PeStr_List: PeStr_PeStr_List_Rev; // 188
PeStr_PeStr_List_Rev: %empty; // 189
PeStr_PeStr_List_Rev: PeStr_PeStr_List_Rev Patch_String_Left EQUALS Patch_String_Right; // 190
String_List_Rev: %empty; // 191
String_List_Rev: String_List_Rev STRING; // 192
String_List: String_List_Rev; // 193
Nonempty_String_List: STRING String_List; // 194
Copy_Random_String_List: LPAREN String_List RPAREN Copy_Random_String_List_Inner; // 195
Copy_Random_String_List_Inner_Rev: %empty; // 196
Copy_Random_String_List_Inner_Rev: Copy_Random_String_List_Inner_Rev LPAREN String_List RPAREN; // 197
Copy_Random_String_List_Inner: Copy_Random_String_List_Inner_Rev; // 198
Tp_When_List_Rev: %empty; // 199
Tp_When_List_Rev: Tp_When_List_Rev Tp_When; // 200
Tp_When_List: Tp_When_List_Rev; // 201
Tp_When: IF Patch_String_Right; // 202
Tp_When: UNLESS Patch_String_Right; // 203
Tp_When: IF_SIZE_IS STRING; // 204
Tp_When: IF_EVAL Patch_Exp; // 205
Tp_When: BUT_ONLY_IF_IT_CHANGES; // 206
Str_Str_List: Rev_Str_Str_List; // 207
Rev_Str_Str_List: %empty; // 208
Rev_Str_Str_List: Rev_Str_Str_List STRING STRING; // 209
Associative_String_List_Rev: %empty; // 210
Associative_String_List_Rev: Associative_String_List_Rev Patch_String_Left EQUALSGREATER Patch_String_Right; // 211
Associative_String_List: Associative_String_List_Rev; // 212
Patch_String_Left: STRING; // 213
Patch_String_Left: EVALUATE_BUFFER Patch_String_Right; // 214
Patch_String_Left: DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN; // 215
Patch_String_Name: STRING; // 216
Patch_String_Name: EVALUATE_BUFFER Patch_String_Right; // 217
Patch_String_Name: DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN; // 218
Patch_String_Right: STRING; // 219
Patch_String_Right: EVALUATE_BUFFER Patch_String_Right; // 220
Patch_String_Right: DOLLARS Patch_String_Right LPAREN Patch_String_Right_List RPAREN; // 221
Patch_String_Left_List_Rev: %empty; // 222
Patch_String_Left_List_Rev: Patch_String_Left_List_Rev Patch_String_Left; // 223
Patch_String_Left_List: Patch_String_Left_List_Rev; // 224
DefineFunctionRet: %empty; // 225
DefineFunctionRet: RET Patch_String_Left_List; // 226
Patch_String_Right_List_Rev: %empty; // 227
Patch_String_Right_List_Rev: Patch_String_Right_List_Rev Patch_String_Right; // 228
Patch_String_Right_List: Patch_String_Right_List_Rev; // 229
Dlg_Or_Patch_String_Right: Lse; // 230
Dlg_Or_Patch_String_Right: EVALUATE_BUFFER Patch_String_Right; // 231
Dlg_Or_Patch_String_Right: DOLLARS Patch_String_Right LPAREN Patch_String_Left_List RPAREN; // 232
Seven_Patch_Exp: Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp; // 233
Seven_Patch_Exp: ITM_V10_HEADERS; // 234
Seven_Patch_Exp: ITM_V10_GEN_EFFECTS; // 235
Seven_Patch_Exp: WMP_AREAS; // 236
Seven_Patch_Exp: WMP_LINKS; // 237
Eight_Patch_Exp: Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp; // 238
Eight_Patch_Exp: Patch_Exp ITM_V10_HEAD_EFFECTS; // 239
Patch_Exp_List_Rev: %empty; // 240
Patch_Exp_List_Rev: Patch_Exp_List_Rev Patch_Exp; // 241
Patch_Exp_List: Patch_Exp_List_Rev; // 242
Patch_Exp: Patch_String_Right; // 243
Patch_Exp: Patch_String_Right STRING_COMPARE Patch_String_Right; // 244
Patch_Exp: Patch_String_Right STRING_COMPARE_CASE Patch_String_Right; // 245
Patch_Exp: Patch_String_Right STRING_EQUAL Patch_String_Right; // 246
Patch_Exp: Patch_String_Right STRING_EQUAL_CASE Patch_String_Right; // 247
Patch_Exp: Patch_String_Right STRING_MATCHES_REGEXP Patch_String_Right; // 248
Patch_Exp: Patch_String_Right STRING_CONTAINS_REGEXP Patch_String_Right; // 249
Patch_Exp: BYTE_AT Patch_Exp; // 250
Patch_Exp: SBYTE_AT Patch_Exp; // 251
Patch_Exp: SHORT_AT Patch_Exp; // 252
Patch_Exp: SSHORT_AT Patch_Exp; // 253
Patch_Exp: LONG_AT Patch_Exp; // 254
Patch_Exp: SLONG_AT Patch_Exp; // 255
Patch_Exp: RANDOM LPAREN Patch_Exp Patch_Exp RPAREN; // 256
Patch_Exp: BUFFER_LENGTH; // 257
Patch_Exp: STRING_LENGTH Patch_String_Right; // 258
Patch_Exp: FILE_CONTAINS_EVALUATED LPAREN Patch_String_Right Patch_String_Right RPAREN; // 259
Patch_Exp: FILE_EXISTS Patch_String_Right; // 260
Patch_Exp: FILE_IS_IN_COMPRESSED_BIF Patch_String_Right; // 261
Patch_Exp: FILE_MD5 Patch_String_Right Patch_String_Right; // 262
Patch_Exp: FILE_EXISTS_IN_GAME Patch_String_Right; // 263
Patch_Exp: FILE_SIZE Patch_String_Right STRING; // 264
Patch_Exp: FILE_CONTAINS Patch_String_Right Patch_String_Right; // 265
Patch_Exp: Patch_Exp PLUS Patch_Exp; // 266
Patch_Exp: Patch_Exp MINUS Patch_Exp; // 267
Patch_Exp: Patch_Exp TIMES Patch_Exp; // 268
Patch_Exp: Patch_Exp DIVIDE Patch_Exp; // 269
Patch_Exp: Patch_Exp TIMESTIMES Patch_Exp; // 270
Patch_Exp: Patch_Exp TIMESTIMES LPAREN Patch_Exp Patch_Exp RPAREN; // 271
Patch_Exp: Patch_Exp EQUALS Patch_Exp; // 272
Patch_Exp: Patch_Exp EQUALSEQUALS Patch_Exp; // 273
Patch_Exp: Patch_Exp NOTEQUALS Patch_Exp; // 274
Patch_Exp: NOT Patch_Exp; // 275
Patch_Exp: Patch_Exp AND Patch_Exp; // 276
Patch_Exp: Patch_Exp OR Patch_Exp; // 277
Patch_Exp: Patch_Exp GT Patch_Exp; // 278
Patch_Exp: Patch_Exp GTE Patch_Exp; // 279
Patch_Exp: Patch_Exp LT Patch_Exp; // 280
Patch_Exp: Patch_Exp LTE Patch_Exp; // 281
Patch_Exp: Patch_Exp BAND Patch_Exp; // 282
Patch_Exp: Patch_Exp BOR Patch_Exp; // 283
Patch_Exp: BNOT Patch_Exp; // 284
Patch_Exp: ABS Patch_Exp; // 285
Patch_Exp: Patch_Exp BXOR Patch_Exp; // 286
Patch_Exp: Patch_Exp BLSL Patch_Exp; // 287
Patch_Exp: Patch_Exp BLSR Patch_Exp; // 288
Patch_Exp: Patch_Exp BASR Patch_Exp; // 289
Patch_Exp: Patch_Exp QUESTION Patch_Exp COLON Patch_Exp; // 290
Patch_Exp: MOD_IS_INSTALLED STRING Patch_String_Right; // 291
Patch_Exp: MOD_IS_INSTALLED STRING LPAREN Patch_Exp RPAREN; // 292
Patch_Exp: GAME_IS STRING; // 293
Patch_Exp: ENGINE_IS STRING; // 294
Patch_Exp: VARIABLE_IS_SET Patch_String_Name; // 295
Patch_Exp: IDS_OF_SYMBOL LPAREN STRING STRING RPAREN; // 296
Patch_Exp: STATE_WHICH_SAYS Lse FROM STRING; // 297
Patch_Exp: STATE_WHICH_SAYS Patch_Exp IN STRING FROM STRING; // 298
Patch_Exp: IS_AN_INT Patch_String_Name; // 299
Patch_Exp: LPAREN Patch_Exp RPAREN; // 300
Optional_Store_Position: %empty; // 301
Optional_Store_Position: AFTER Patch_String_Right; // 302
Optional_Store_Position: BEFORE Patch_String_Right; // 303
Optional_Store_Position: LAST; // 304
Optional_Store_Position: FIRST; // 305
Optional_Store_Position: AT Patch_Exp; // 306
Tp_Patch_List_Rev: %empty; // 307
Tp_Patch_List_Rev: Tp_Patch_List_Rev Tp_Patch; // 308
Tp_Patch_List_Rev: Tp_Patch_List_Rev WRITE_ASCII_LIST Patch_Exp Patch_String_Right_List; // 309
Tp_Patch_List: Tp_Patch_List_Rev; // 310
Optional_Case_Sensitive: %empty; // 311
Optional_Case_Sensitive: CASE_SENSITIVE; // 312
Optional_Case_Sensitive: CASE_INSENSITIVE; // 313
Optional_Match_Exact: %empty; // 314
Optional_Match_Exact: EXACT_MATCH; // 315
Optional_Match_Exact: EVALUATE_REGEXP; // 316
Optional_Exact: %empty; // 317
Optional_Exact: EXACT; // 318
Optional_Null_Terminated: %empty; // 319
Optional_Null_Terminated: NULL; // 320
Tp_Patch: SAY Patch_Exp Lse; // 321
Tp_Patch: SAY_EVALUATED Patch_Exp STRING; // 322
Tp_Patch: DESCRIBE_ITEM STRING; // 323
Tp_Patch: LAUNCH_PATCH_MACRO STRING; // 324
Tp_Patch: LAUNCH_PATCH_FUNCTION STRING DefineFunctionIntVar DefineFunctionStrVar LaunchFunctionRet END; // 325
Tp_Patch: REPLACE Optional_Case_Sensitive Optional_Match_Exact STRING Lse; // 326
Tp_Patch: REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING; // 327
Tp_Patch: REPLACE_TEXTUALLY Optional_Case_Sensitive Optional_Match_Exact STRING STRING LPAREN Patch_Exp RPAREN; // 328
Tp_Patch: REPLACE_EVALUATE Optional_Case_Sensitive STRING BEGIN Tp_Patch_List END STRING; // 329
Tp_Patch: REPLACE_BCS_BLOCK STRING STRING; // 330
Tp_Patch: REPLACE_BCS_BLOCK_REGEXP STRING STRING; // 331
Tp_Patch: REPLACE_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H; // 332
Tp_Patch: APPLY_BCS_PATCH STRING; // 333
Tp_Patch: APPLY_BCS_PATCH_OR_COPY STRING STRING; // 334
Tp_Patch: GET_STRREF Patch_Exp Patch_String_Left; // 335
Tp_Patch: READ_STRREF Patch_Exp Patch_String_Left; // 336
Tp_Patch: READ_STRREF Patch_Exp Patch_String_Left ELSE STRING; // 337
Tp_Patch: GET_STRREF_F Patch_Exp Patch_String_Left; // 338
Tp_Patch: READ_STRREF_F Patch_Exp Patch_String_Left; // 339
Tp_Patch: READ_STRREF_F Patch_Exp Patch_String_Left ELSE STRING; // 340
Tp_Patch: GET_STRREF_S Patch_Exp Patch_String_Left; // 341
Tp_Patch: READ_STRREF_S Patch_Exp Patch_String_Left; // 342
Tp_Patch: READ_STRREF_S Patch_Exp Patch_String_Left ELSE STRING; // 343
Tp_Patch: GET_STRREF_FS Patch_Exp Patch_String_Left; // 344
Tp_Patch: READ_STRREF_FS Patch_Exp Patch_String_Left; // 345
Tp_Patch: READ_STRREF_FS Patch_Exp Patch_String_Left ELSE STRING; // 346
Tp_Patch: READ_BYTE Patch_Exp Patch_String_Left; // 347
Tp_Patch: READ_BYTE Patch_Exp Patch_String_Left ELSE Patch_Exp; // 348
Tp_Patch: READ_SBYTE Patch_Exp Patch_String_Left; // 349
Tp_Patch: READ_SBYTE Patch_Exp Patch_String_Left ELSE Patch_Exp; // 350
Tp_Patch: READ_SHORT Patch_Exp Patch_String_Left; // 351
Tp_Patch: READ_SHORT Patch_Exp Patch_String_Left ELSE Patch_Exp; // 352
Tp_Patch: READ_SSHORT Patch_Exp Patch_String_Left; // 353
Tp_Patch: READ_SSHORT Patch_Exp Patch_String_Left ELSE Patch_Exp; // 354
Tp_Patch: READ_LONG Patch_Exp Patch_String_Left; // 355
Tp_Patch: READ_LONG Patch_Exp Patch_String_Left ELSE Patch_Exp; // 356
Tp_Patch: READ_SLONG Patch_Exp Patch_String_Left; // 357
Tp_Patch: READ_SLONG Patch_Exp Patch_String_Left ELSE Patch_Exp; // 358
Tp_Patch: READ_ASCII Patch_Exp Patch_String_Left; // 359
Tp_Patch: READ_ASCII Patch_Exp Patch_String_Left ELSE STRING; // 360
Tp_Patch: READ_ASCII Patch_Exp Patch_String_Left LPAREN Patch_Exp RPAREN Optional_Null_Terminated; // 361
Tp_Patch: READ_ASCII Patch_Exp Patch_String_Left ELSE STRING LPAREN Patch_Exp RPAREN Optional_Null_Terminated; // 362
Tp_Patch: GET_OFFSET_ARRAY Patch_String_Left Seven_Patch_Exp; // 363
Tp_Patch: GET_OFFSET_ARRAY2 Patch_String_Left Eight_Patch_Exp; // 364
Tp_Patch: WRITE_FILE Patch_Exp STRING; // 365
Tp_Patch: INSERT_FILE Patch_Exp STRING; // 366
Tp_Patch: APPEND_FILE STRING; // 367
Tp_Patch: APPEND_FILE_EVALUATE STRING; // 368
Tp_Patch: WRITE_BYTE Patch_Exp Patch_Exp; // 369
Tp_Patch: WRITE_SHORT Patch_Exp Patch_Exp; // 370
Tp_Patch: WRITE_LONG Patch_Exp Patch_Exp; // 371
Tp_Patch: WRITE_ASCII Patch_Exp STRING; // 372
Tp_Patch: WRITE_ASCII Patch_Exp STRING String_Ref_Or_Pe; // 373
Tp_Patch: WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right; // 374
Tp_Patch: WRITE_EVALUATED_ASCII Patch_Exp Patch_String_Right String_Ref_Or_Pe; // 375
Tp_Patch: WRITE_ASCII_TERMINATED Patch_Exp STRING; // 376
Tp_Patch: INSERT_BYTES Patch_Exp Patch_Exp; // 377
Tp_Patch: DELETE_BYTES Patch_Exp Patch_Exp; // 378
Tp_Patch: SET Patch_String_Left EQUALS Patch_Exp; // 379
Tp_Patch: SET Patch_String_Left PLUS_EQUALS Patch_Exp; // 380
Tp_Patch: SET Patch_String_Left MINUS_EQUALS Patch_Exp; // 381
Tp_Patch: SET Patch_String_Left TIMES_EQUALS Patch_Exp; // 382
Tp_Patch: SET Patch_String_Left DIVIDE_EQUALS Patch_Exp; // 383
Tp_Patch: SET Patch_String_Left OR_EQUALS Patch_Exp; // 384
Tp_Patch: SET Patch_String_Left AND_EQUALS Patch_Exp; // 385
Tp_Patch: SET Patch_String_Left BLSL_EQUALS Patch_Exp; // 386
Tp_Patch: SET Patch_String_Left BLSR_EQUALS Patch_Exp; // 387
Tp_Patch: SET Patch_String_Left BXOR_EQUALS Patch_Exp; // 388
Tp_Patch: SET PLUS_PLUS Patch_String_Left; // 389
Tp_Patch: SET MINUS_MINUS Patch_String_Left; // 390
Tp_Patch: STRING EQUALS Patch_Exp; // 391
Tp_Patch: STRING PLUS_EQUALS Patch_Exp; // 392
Tp_Patch: STRING MINUS_EQUALS Patch_Exp; // 393
Tp_Patch: STRING TIMES_EQUALS Patch_Exp; // 394
Tp_Patch: STRING DIVIDE_EQUALS Patch_Exp; // 395
Tp_Patch: STRING OR_EQUALS Patch_Exp; // 396
Tp_Patch: STRING AND_EQUALS Patch_Exp; // 397
Tp_Patch: STRING BLSL_EQUALS Patch_Exp; // 398
Tp_Patch: STRING BLSR_EQUALS Patch_Exp; // 399
Tp_Patch: STRING BXOR_EQUALS Patch_Exp; // 400
Tp_Patch: PLUS_PLUS STRING; // 401
Tp_Patch: MINUS_MINUS STRING; // 402
Tp_Patch: SET_IDS_SYMBOL_OF_INT STRING STRING Patch_Exp; // 403
Tp_Patch: ADD_KNOWN_SPELL STRING String_Ref_Or_Pe STRING; // 404
Tp_Patch: ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING; // 405
Tp_Patch: ADD_MEMORIZED_SPELL STRING String_Ref_Or_Pe STRING String_Ref_Or_Pe; // 406
Tp_Patch: WHILE Patch_Exp BEGIN Tp_Patch_List END; // 407
Tp_Patch: PATCH_BASH_FOR Str_Reg_List BEGIN Tp_Patch_List END; // 408
Tp_Patch: PATCH_CLEAR_ARRAY Patch_String_Left; // 409
Tp_Patch: PATCH_DEFINE_ARRAY Patch_String_Left BEGIN String_List END; // 410
Tp_Patch: DEFINE_ASSOCIATIVE_ARRAY Patch_String_Left BEGIN Associative_String_List END; // 411
Tp_Patch: PATCH_FOR_EACH Patch_String_Right IN String_List BEGIN Tp_Patch_List END; // 412
Tp_Patch: PATCH_PHP_EACH Patch_String_Left AS Patch_String_Left EQUALSGREATER Patch_String_Left BEGIN Tp_Patch_List END; // 413
Tp_Patch: FOR LPAREN Tp_Patch_List SEMICOLON Patch_Exp SEMICOLON Tp_Patch_List RPAREN BEGIN Tp_Patch_List END; // 414
Tp_Patch: PATCH_INCLUDE String_List; // 415
Tp_Patch: PATCH_REINCLUDE String_List; // 416
Tp_Patch: PATCH_RANDOM_SEED Patch_Exp; // 417
Tp_Patch: PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END; // 418
Tp_Patch: PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE BEGIN Tp_Patch_List END; // 419
Tp_Patch: PATCH_IF Patch_Exp Optional_Then BEGIN Tp_Patch_List END ELSE Tp_Patch; // 420
Tp_Patch: PATCH_READLN Patch_String_Left; // 421
Tp_Patch: PATCH_SILENT; // 422
Tp_Patch: PATCH_VERBOSE; // 423
Tp_Patch: INNER_ACTION BEGIN Tp_Action_List END; // 424
Tp_Patch: INNER_PATCH STRING BEGIN Tp_Patch_List END; // 425
Tp_Patch: INNER_PATCH_FILE STRING BEGIN Tp_Patch_List END; // 426
Tp_Patch: INNER_PATCH_SAVE Patch_String_Left STRING BEGIN Tp_Patch_List END; // 427
Tp_Patch: PATCH_PRINT Lse; // 428
Tp_Patch: TO_LOWER Patch_String_Right; // 429
Tp_Patch: TO_UPPER Patch_String_Right; // 430
Tp_Patch: SPRINT Patch_String_Left Dlg_Or_Patch_String_Right; // 431
Tp_Patch: SPRINTF Patch_String_Left Dlg_Or_Patch_String_Right LPAREN Patch_Exp_List RPAREN; // 432
Tp_Patch: SNPRINT Patch_Exp Patch_String_Left Dlg_Or_Patch_String_Right; // 433
Tp_Patch: TEXT_SPRINT Patch_String_Left Patch_String_Right; // 434
Tp_Patch: SPACES Patch_String_Left Patch_String_Right; // 435
Tp_Patch: QUOTE Patch_String_Left Patch_String_Right; // 436
Tp_Patch: INSERT_2DA_ROW Patch_Exp Patch_Exp Patch_Exp; // 437
Tp_Patch: SET_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_Exp; // 438
Tp_Patch: SET_2DA_ENTRY_LATER STRING Patch_Exp Patch_Exp Patch_Exp; // 439
Tp_Patch: SET_2DA_ENTRIES_NOW STRING Patch_Exp; // 440
Tp_Patch: EDIT_SAV_FILE Patch_Exp BEGIN Tp_Patch_List END; // 441
Tp_Patch: ADD_MAP_NOTE String_Ref_Or_Pe String_Ref_Or_Pe STRING Lse; // 442
Tp_Patch: COUNT_2DA_ROWS Patch_Exp Patch_String_Left; // 443
Tp_Patch: COUNT_2DA_COLS Patch_String_Left; // 444
Tp_Patch: PRETTY_PRINT_2DA LPAREN Patch_Exp RPAREN; // 445
Tp_Patch: PRETTY_PRINT_2DA; // 446
Tp_Patch: COUNT_REGEXP_INSTANCES Optional_Case_Sensitive Optional_Match_Exact STRING Patch_String_Left; // 447
Tp_Patch: READ_2DA_ENTRY Patch_Exp Patch_Exp Patch_Exp Patch_String_Left; // 448
Tp_Patch: READ_2DA_ENTRIES_NOW STRING Patch_Exp; // 449
Tp_Patch: READ_2DA_ENTRY_FORMER STRING Patch_Exp Patch_Exp STRING; // 450
Tp_Patch: ADD_CRE_ITEM STRING String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING STRING Optional_Equip Optional_2H; // 451
Tp_Patch: PATCH_GAM STRING STRING String_Ref_Or_Pe String_Ref_Or_Pe; // 452
Tp_Patch: ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe; // 453
Tp_Patch: ADD_STORE_ITEM Optional_Plus STRING Optional_Store_Position String_Ref_Or_Pe String_Ref_Or_Pe String_Ref_Or_Pe STRING String_Ref_Or_Pe STRING; // 454
Tp_Patch: REMOVE_CRE_ITEM String_List; // 455
Tp_Patch: SET_BG2_PROFICIENCY Patch_Exp Patch_Exp; // 456
Tp_Patch: REMOVE_KNOWN_SPELL String_List; // 457
Tp_Patch: REMOVE_MEMORIZED_SPELL String_List; // 458
Tp_Patch: REMOVE_STORE_ITEM String_List; // 459
Tp_Patch: REMOVE_KNOWN_SPELLS; // 460
Tp_Patch: REMOVE_MEMORIZED_SPELLS; // 461
Tp_Patch: REMOVE_CRE_ITEMS; // 462
Tp_Patch: REMOVE_CRE_EFFECTS; // 463
Tp_Patch: REMOVE_2DA_ROW Patch_Exp Patch_Exp; // 464
Tp_Patch: EXTEND_MOS STRING Patch_Exp; // 465
Tp_Patch: COMPILE_BAF_TO_BCS; // 466
Tp_Patch: DECOMPILE_BCS_TO_BAF; // 467
Tp_Patch: COMPILE_D_TO_DLG; // 468
Tp_Patch: DECOMPILE_DLG_TO_D; // 469
Tp_Patch: EVALUATE_BUFFER; // 470
Tp_Patch: EVALUATE_BUFFER_SPECIAL STRING; // 471
Tp_Patch: DECOMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp; // 472
Tp_Patch: DECOMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp; // 473
Tp_Patch: DECOMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left; // 474
Tp_Patch: COMPRESS_REPLACE_FILE Patch_Exp Patch_Exp Patch_Exp; // 475
Tp_Patch: COMPRESS_INTO_FILE Patch_Exp Patch_Exp Patch_Exp Patch_Exp Patch_Exp; // 476
Tp_Patch: COMPRESS_INTO_VAR Patch_Exp Patch_Exp Patch_Exp Patch_String_Left; // 477
Tp_Patch: REBUILD_CRE_FILE; // 478
Tp_Local_Declaration_List_Rev: %empty; // 479
Tp_Local_Declaration_List_Rev: Tp_Local_Declaration_List_Rev Tp_Local_Declaration; // 480
Tp_Local_Declaration_List: Tp_Local_Declaration_List_Rev; // 481
Tp_Local_Declaration: LOCAL_SET Patch_String_Left EQUALS Patch_Exp; // 482
Tp_Local_Declaration: LOCAL_SPRINT Patch_String_Left Dlg_Or_Patch_String_Right; // 483
Tp_Local_Declaration: LOCAL_TEXT_SPRINT Patch_String_Left Patch_String_Right; // 484
Tpa_File: Tp_Action_List; // 485
Tpp_File: Tp_Patch_List; // 486
