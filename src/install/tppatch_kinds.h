// The patch kinds by family: one function per kind of Tp_Patch, each
// defined in the family file named above its group. The reading kinds
// (read) run in process_patch1 against a buffer they do not change; the
// others (patch) in process_patch2. The dispatcher (tppatch.cpp) calls
// them; nothing else should.
#pragma once

#include <string>

#include "install/tppatch.h"

namespace kemlu::tppatch {

// Byte reads and writes: tppatch_bytes.cpp
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_BYTE& p);
// The type of the last argument alone picks the overload, so a caller must hold the concrete kind
// before it can call. Readers get the file name and the game separately instead of a Context.
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_SBYTE& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_SHORT& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_SSHORT& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_LONG& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_SLONG& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_ASCII& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_STRREF& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::GET_STRREF& p);
// A patch kind may resize or wholly replace the buffer, so views and offsets taken from it before
// the call may not hold afterwards.
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_BYTE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_SHORT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_LONG& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_ASCII& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_ASCII_TERMINATED& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INSERT_BYTES& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::DELETE_BYTES& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SAY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SAY_EVALUATED& p);

// Text and regexp patches, file joins and compression: tppatch_text.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE_TEXTUALLY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE_EVALUATE& p);
// The const buffer puts this kind with the readers of process_patch1, although its neighbours here
// are patches.
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::COUNT_REGEXP_INSTANCES& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::EVALUATE_BUFFER& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::EVALUATE_BUFFER_SPECIAL& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::APPEND_FILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WRITE_FILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::DECOMPRESS_REPLACE_FILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::COMPRESS_REPLACE_FILE& p);

// Patch control flow, nested buffers, includes and calls: tppatch_flow.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_IF& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::WHILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::FOR& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_FOR_EACH& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_BASH_FOR& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INNER_ACTION& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INNER_PATCH& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INNER_PATCH_FILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INNER_PATCH_SAVE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_INCLUDE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_REINCLUDE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::LAUNCH_PATCH_MACRO& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::LAUNCH_PATCH_FUNCTION& p);

// Patch arrays and offset arrays: tppatch_arrays.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_DEFINE_ARRAY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::DEFINE_ASSOCIATIVE_ARRAY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_CLEAR_ARRAY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_PHP_EACH& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::GET_OFFSET_ARRAY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::GET_OFFSET_ARRAY2& p);

// Patch variables, texts and messages: tppatch_vars.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SPRINT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SPRINTF& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SNPRINT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::TEXT_SPRINT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SPACES& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::QUOTE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::TO_LOWER& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::TO_UPPER& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET_IDS_SYMBOL_OF_INT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_READLN& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_PRINT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_RANDOM_SEED& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_SILENT& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_VERBOSE& p);

// 2DA patches: tppatch_2da.cpp
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::READ_2DA_ENTRY& p);
// Named like a reader, but it takes a Context and a writable buffer, so it belongs to
// process_patch2, unlike READ_2DA_ENTRY.
void patch(const Context& c, std::string& buffer, const Tp_Patch::READ_2DA_ENTRIES_NOW& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::READ_2DA_ENTRY_FORMER& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::COUNT_2DA_ROWS& p);
void read(const std::string& file, game& g, const std::string& buffer, const Tp_Patch::COUNT_2DA_COLS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET_2DA_ENTRY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET_2DA_ENTRY_LATER& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET_2DA_ENTRIES_NOW& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::INSERT_2DA_ROW& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_2DA_ROW& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::PRETTY_PRINT_2DA& p);

// Creature, store and spell patches: tppatch_cre.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::ADD_CRE_ITEM& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE_CRE_ITEM& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_CRE_ITEM& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_CRE_ITEMS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::ADD_KNOWN_SPELL& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_KNOWN_SPELL& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_KNOWN_SPELLS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::ADD_MEMORIZED_SPELL& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_MEMORIZED_SPELL& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_MEMORIZED_SPELLS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_CRE_EFFECTS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REBUILD_CRE_FILE& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::SET_BG2_PROFICIENCY& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::ADD_STORE_ITEM& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::REMOVE_STORE_ITEM& p);

// Other game-resource patches: tppatch_resources.cpp
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE_BCS_BLOCK& p);
// Both operand files are used as loaded, with no BAF compilation, so the pattern has to match
// compiled script text. Without a match the buffer stays as it was and a warning is logged.
void patch(const Context& c, std::string& buffer, const Tp_Patch::REPLACE_BCS_BLOCK_REGEXP& p);
// An empty patch file changes nothing. One bad chunk is enough to discard the whole patched text:
// the fallback's contents replace the buffer, or the patch fails if there is no fallback. Chunks
// already applied only cause a warning, and the result is still taken.
void patch(const Context& c, std::string& buffer, const Tp_Patch::APPLY_BCS_PATCH& p);
// Parsing runs with the dialogue compiler's current game set to c.g, and a scope object restores
// the previous one even when an exception leaves. The output is built in its own string, so a
// failed compile leaves the buffer as it was.
void patch(const Context& c, std::string& buffer, const Tp_Patch::COMPILE_BAF_TO_BCS& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::DECOMPILE_BCS_TO_BAF& p);
// The buffer is both the source and the destination, and it is assigned only once the conversion
// has returned.
void patch(const Context& c, std::string& buffer, const Tp_Patch::COMPILE_D_TO_DLG& p);
void patch(const Context& c, std::string& buffer, const Tp_Patch::DECOMPILE_DLG_TO_D& p);
// The description is computed before the variable is set, so a damaged item leaves the variable's
// old value in place.
void patch(const Context& c, std::string& buffer, const Tp_Patch::DESCRIBE_ITEM& p);
// The coordinates are evaluated against the area before it changes. Three notes at 1000 end at
// 1156: in a file of 1156 bytes the new note is simply appended. In a file of 2000 bytes the 156
// old bytes are copied to 2000, the table offset becomes 2000 and the file grows to 2208. The old
// copy stays where it was, so no other section moves. With no notes yet, the offset is set to the
// file's end.
void patch(const Context& c, std::string& buffer, const Tp_Patch::ADD_MAP_NOTE& p);
// The pixels value is the new total size along the axis, not the amount added; a smaller one fails
// and an equal one returns before the image is decoded. Widening 200 columns to 300 with HCENT
// shifts the picture by 50. With H80, columns from 80 on move to 180 and up, and the band 80 to
// 179 repeats old columns 80 to 179.
void patch(const Context& c, std::string& buffer, const Tp_Patch::EXTEND_MOS& p);
// SAV_FILE is set before each member's patches run, with that member's data as their buffer. The
// level is evaluated after them, so it can use variables they set, but it still reads the original
// archive bytes. The archive is rebuilt last.
void patch(const Context& c, std::string& buffer, const Tp_Patch::EDIT_SAV_FILE& p);
// The buffer is the creature itself: saved games embed its bytes, while the starting state only
// names the resource. Insertion places refer to the original file. If one entry at 180 ends at 532
// and the globals also start there, the new entry goes in first and the creature lands at 884. The
// list offset stays 180, and the globals move by 352 plus the creature's size.
void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_GAM& p);

}  // namespace kemlu::tppatch
