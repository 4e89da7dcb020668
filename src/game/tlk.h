// The game's string tables (dialog.tlk and, in games with gendered text,
// dialogf.tlk): reading and writing the TLK V1 format, the flag rule of
// new entries, turning a new string of the script languages into a pair
// of entries, finding an existing entry through the text index, and the
// quoted and one-line forms in which entries are printed.
//
// Owns: the TLK V1 layout, the bg2_flags convention, the text index type.
// Does not: load the tables of the game, pad one table to the other or
// append the run's new strings (the game-loading unit does), nor decide
// when a table is written back (the driver does).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/game_text.h"

namespace kemlu {

/// One string-table entry as stored in a TLK file; a string reference is
/// an index into an array of them.
struct tlk_entry {
  int flags = 0;      ///< stored as 16 bits
  std::string sound;  ///< sound resource name, at most 8 characters when stored
  int volume = 0;     ///< stored as 32 bits
  int pitch = 0;      ///< stored as 32 bits
  std::string text;
  bool operator==(const tlk_entry&) const = default;
};

/// A string table: entries by string reference.
using tlk_table = std::vector<tlk_entry>;

/// The text index of a string table: every recorded entry under its text,
/// so that looking up a text costs one hash probe. Several indices may be
/// recorded for one text; they come back newest first. The index holds
/// its own copy of the texts, so later changes of the table's entries do
/// not disturb it (callers compare the entries they find). The texts sit
/// back to back in one buffer and the slots in one flat array, so
/// building the index for a whole table costs a copy of its texts and
/// one probe per entry.
class tlk_search {
 public:
  void clear();
  /// Room for this many texts of this many bytes in all without growing.
  void reserve(size_t texts, size_t bytes = 0);
  /// Records that entry index has this text.
  void add(std::string_view text, int index);
  /// The indices recorded for text, the most recently recorded first.
  std::vector<int> find_all(std::string_view text) const;
  /// Calls f(index) for the indices recorded for text, newest first, until
  /// f returns true; returns whether it did.
  template <class F>
  bool any_of(std::string_view text, F&& f) const {
    const long long s = find_slot(text);
    if (s < 0) return false;
    for (int r = slots_[static_cast<size_t>(s)].head; r >= 0; r = records_[static_cast<size_t>(r)].prev)
      if (f(records_[static_cast<size_t>(r)].index)) return true;
    return false;
  }
  /// The number of records.
  size_t size() const { return records_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint64_t offset = 0;  // of the text in texts_
    std::uint32_t length = 0;
    std::int32_t head = -1;    // newest record for the text; -1: the slot is empty
  };
  struct Record {
    int index;
    int prev;  // the record added before it for the same text, or -1
  };
  // The slot of text (hash h), or the empty slot where it would go.
  size_t probe(std::string_view text, std::uint64_t h) const;
  long long find_slot(std::string_view text) const;
  void grow(size_t capacity);
  std::vector<Slot> slots_;  // open addressing, a power of two in size
  size_t used_ = 0;          // slots in use
  std::string texts_;        // every distinct text, back to back
  std::vector<Record> records_;
};

namespace tlk {

/// State of the unit for the run.
struct State {
  /// Entries with text get the flags 7 instead of 3 (set exactly while the
  /// game's script style is BG2).
  bool bg2_flags = false;
};
extern State state;

/// The filler entry while new entries are assembled: all empty.
tlk_entry blank_entry();
/// The one entry of a table whose file holds none: text "<NO TEXT>".
tlk_entry default_entry();

/// Reads a TLK file: whole when it fits the whole-file limit, entry by
/// entry above it. Fails with "not a valid TLK file (too small)" below 8
/// bytes and "not a valid TLK file (wrong sig)"; every other failure is
/// preceded by "ERROR unmarshaling TLK file [%s]". Logs "[%s] %d string
/// entries\n"; a file of no entries gives the default entry alone.
tlk_table load_tlk(const std::string& path);
/// The whole-file reader: an entry whose text lies outside the file is
/// reported ("[%s] error with string entry %d: %d + %d %d %d\n") and gets
/// empty text.
tlk_table load_small_fast_tlk(const std::string& path);
/// The reader for files above the whole-file limit: reads each entry and
/// its text by offset; any short read fails.
tlk_table load_big_slow_tlk(const std::string& path);

/// The TLK file of a table, as save_tlk writes it. Fails before producing
/// anything when the texts do not fit the format's 32-bit offsets.
std::string marshal_tlk(const tlk_table& entries);
/// Writes the table to the channel and closes it (also after a failure);
/// path serves only for the line "[%s] created, %d string entries\n".
/// A write or close that fails raises Sys_error.
void save_tlk(const std::string& path, const tlk_table& entries, std::FILE* channel);
/// Writes the table to path as dialog.tlk and dialogf.tlk are written:
/// the old file backed up for the current component, the new one written
/// aside and renamed over it, so a failure never leaves half a table.
void save_tlk_file(const std::string& path, const tlk_table& entries);

/// The empty table.
tlk_table null_tlk();

/// The entry with its flags set by the rule: 0 without text and sound, 2
/// with a sound only, 3 (7 while bg2_flags) with text.
tlk_entry apply_flags(tlk_entry entry);
/// The (male, female) entries of a new string: its texts and sounds,
/// volume and pitch 0, flags by apply_flags.
std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l);

/// The most recently recorded index whose male entry has l's male text and
/// sound and, when a female table is given, whose female entry has l's
/// female text and sound (exact comparisons). Not_found when none; an
/// index outside either table fails with the out-of-bounds error.
int find_string_fast(const lse& l, const tlk_table& male, const tlk_table* female, const tlk_search& search);

/// The text between two copies of the first delimiter it does not hold:
/// "~", the double quote, "%", then "~~~~~". A text that needs five
/// tildes but ends in a tilde would be cut short when read back, so its
/// trailing tildes are written as a second string joined with " ^ ":
/// ~~~~~TEXT~~~~~ ^ "~". A text holding all four fails with "cannot put
/// Kemlu quotes around " and the text.
std::string kemlu_quotify(std::string_view text);
/// Entry i: "<Invalid Strref %d>" outside the table; with sound_only its
/// sound name; else its text, with quote set quoted and followed by " ["
/// sound "]" when it has a sound.
std::string pretty_print_q(const tlk_table& table, long long i, bool quote, bool sound_only);
/// pretty_print_q quoted, with sound.
std::string pretty_print(const tlk_table& table, long long i);
/// pretty_print of the table, or "" for none.
std::string pretty_print_opt(const tlk_table* table, long long i);
/// pretty_print without any carriage return or line feed.
std::string one_line_pretty_print(const tlk_table& table, long long i);
/// The entry's text, cut to n - 3 characters and "..." when longer than
/// n, quoted.
std::string short_print(const tlk_entry& entry, long long n);

}  // namespace tlk
}  // namespace kemlu
