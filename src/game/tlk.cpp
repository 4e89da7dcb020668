// String tables: the TLK V1 reader (whole file, or entry by entry above
// the whole-file limit) and writer, the flag rule, the text index and the
// printed forms of entries. Loading the game's tables and appending the
// run's new strings belong to the game-loading unit.
#include "game/tlk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

// ---------------------------------------------------------------------------
// The text index.

namespace {

// Reads TLK V1 string tables into memory, writes them back and finds the entries that hold a given
// text. load_tlk picks the reader by file size: one parses a fully loaded file, the other fetches
// each entry and its text with separate reads, and both decode with entry_of and end in finish.
// The writers share marshal_tlk_head for the header and entry table, and put the texts after it in
// entry order. The index maps a text to the entry numbers added for it; find_string_fast checks
// these against the tables, so both must use the same numbering.
std::uint64_t text_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

}  // namespace

// Slots, texts and records refer to each other by position, so they are emptied together. Without
// slots, find_slot answers -1 before probing.
void tlk_search::clear() {
  slots_.clear();
  used_ = 0;
  texts_.clear();
  records_.clear();
}

// Makes room for that many distinct texts with the slots at most half full: for 100 texts the
// doubling stops at 256. An index that already has more slots keeps them.
void tlk_search::reserve(size_t texts, size_t bytes) {
  records_.reserve(texts);
  texts_.reserve(bytes);
  size_t capacity = 16;
  while (capacity < 2 * texts) capacity *= 2;
  if (capacity > slots_.size()) grow(capacity);
}

// The capacity must be a power of two, as capacity - 1 is the mask, and must exceed the number of
// used slots, or the search for a free one would not end. The old slots hold distinct texts, so
// each moves by its stored hash without comparing any text.
void tlk_search::grow(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (s.head < 0) continue;
    size_t i = static_cast<size_t>(s.hash) & mask;
    while (slots_[i].head >= 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

// Linear probing from the slot the hash selects: the result is the slot that holds text, or the
// free one where it belongs. The loop has no bound of its own and ends because add keeps at least
// half the slots free. With no slots the mask would wrap, so callers rule that out first.
size_t tlk_search::probe(std::string_view text, std::uint64_t h) const {
  const size_t mask = slots_.size() - 1;
  for (size_t i = static_cast<size_t>(h) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.head < 0 || (s.hash == h && s.length == text.size() &&
                       std::string_view(texts_).substr(static_cast<size_t>(s.offset), s.length) == text))
      return i;
  }
}

long long tlk_search::find_slot(std::string_view text) const {
  if (slots_.empty()) return -1;
  const size_t i = probe(text, text_hash(text));
  return slots_[i].head < 0 ? -1 : static_cast<long long>(i);
}

void tlk_search::add(std::string_view text, int index) {
  // Growing comes before probing because it moves the slots and would leave the reference s
  // dangling. With 16 slots and 8 texts, 2 * 9 exceeds 16 and the table doubles to 32, even if the
  // text turns out to be known.
  if (2 * (used_ + 1) > slots_.size()) grow(slots_.empty() ? 16 : 2 * slots_.size());
  const int r = static_cast<int>(records_.size());
  const std::uint64_t h = text_hash(text);
  Slot& s = slots_[probe(text, h)];
  if (s.head >= 0) {
    // A known text gets only a new record, linked ahead of its earlier ones; its bytes are stored
    // once.
    records_.push_back({index, s.head});
    s.head = r;
    return;
  }
  if (text.size() > UINT32_MAX) throw Invalid_argument("string table text too long to index");
  s.hash = h;
  s.offset = texts_.size();
  s.length = static_cast<std::uint32_t>(text.size());
  s.head = r;
  texts_.append(text);
  records_.push_back({index, -1});
  ++used_;
}

std::vector<int> tlk_search::find_all(std::string_view text) const {
  std::vector<int> out;
  // Returning false tells any_of to go on, so every number is collected.
  any_of(text, [&](int i) {
    out.push_back(i);
    return false;
  });
  return out;
}

namespace tlk {

State state;

namespace {

// The TLK V1 layout.
constexpr std::string_view signature = "TLK V1  ";
// Signature 8, a 16-bit field written as 0, entry count 4, text area offset 4.
constexpr long long header_size = 18;
// Flags 2, sound 8, volume 4, pitch 4, text offset 4, text length 4.
constexpr long long entry_size = 26;
constexpr long long count_at = 10;
constexpr long long text_area_at = 14;
// Within an entry.
constexpr long long flags_at = 0;
constexpr long long sound_at = 2;
constexpr long long sound_size = 8;
constexpr long long volume_at = 10;
constexpr long long pitch_at = 14;
// Counted from the start of the text area, not of the file.
constexpr long long offset_at = 18;
constexpr long long length_at = 22;

// One entry from its 26 bytes; the text is filled in by the caller.
tlk_entry entry_of(std::string_view b, long long at, long long& text_offset, long long& text_length) {
  tlk_entry e;
  e.flags = short_of_str_off(b, at + flags_at);
  e.sound = get_string_of_size(b, at + sound_at, sound_size);
  e.volume = int_of_str_off(b, at + volume_at);
  e.pitch = int_of_str_off(b, at + pitch_at);
  text_offset = uint32_of_str_off(b, at + offset_at);
  text_length = uint32_of_str_off(b, at + length_at);
  return e;
}

// The log lines common to both readers; the default entry for no entries.
tlk_table finish(const std::string& path, tlk_table entries, long long count) {
  log_or_print("[%s] %d string entries\n", path, count);
  // A file without entries still yields a table of one, so entry 0 exists after any successful
  // load.
  if (count == 0) {
    log_or_print("[%s] creating default entry #0\n", path);
    return {default_entry()};
  }
  return entries;
}

// Reads exactly count bytes at offset of the descriptor, failing as the
// exact reader does.
void read_at(int fd, long long offset, size_t count, char* buffer, const std::string& path) {
  size_t done = 0;
  while (done < count) {
    // pread may deliver less than asked, so each round continues at offset + done; 0 bytes means
    // the file ended early.
    ssize_t n = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      sys_error(path);
    }
    if (n == 0) throw Failure(sprintf("read %d of %d bytes from [%s]", done, count, path));
    done += static_cast<size_t>(n);
  }
}

// Closes the descriptor on every way out of the big reader, exceptions included.
struct Fd_closer {
  int fd = -1;
  ~Fd_closer() {
    if (fd >= 0) platform::close(fd);
  }
};

// The header and the entry table (everything before the texts).
std::string marshal_tlk_head(const tlk_table& entries) {
  const long long n = static_cast<long long>(entries.size());
  long long total = 0;
  for (const tlk_entry& e : entries) total += static_cast<long long>(e.text.size());
  // These values go into unsigned 32-bit fields. The table size is the tighter limit on entries:
  // 18 + 26 * n allows at most 165191049. Bounding the total also bounds every text offset.
  if (n > 0xFFFFFFFFLL || total > 0xFFFFFFFFLL || header_size + entry_size * n > 0xFFFFFFFFLL)
    throw Failure(sprintf("string table too large for a TLK file (%d entries, %d bytes of text)", n, total));
  std::string b(static_cast<size_t>(header_size + entry_size * n), '\0');
  b.replace(0, signature.size(), signature);
  write_short(b, 8, 0);
  write_int(b, count_at, n);
  write_int(b, text_area_at, header_size + entry_size * n);
  long long offset = 0;
  long long at = header_size;
  for (const tlk_entry& e : entries) {
    write_short(b, at + flags_at, e.flags);
    write_resref(b, at + sound_at, e.sound);
    write_int(b, at + volume_at, e.volume);
    write_int(b, at + pitch_at, e.pitch);
    // The sum of the earlier text lengths: lengths 3, 0 and 5 give offsets 0, 3 and 3. The texts
    // must therefore be written in table order with nothing between them.
    write_int(b, at + offset_at, offset);
    write_int(b, at + length_at, static_cast<long long>(e.text.size()));
    offset += static_cast<long long>(e.text.size());
    at += entry_size;
  }
  return b;
}

// Writes the table to a channel without closing it.
void write_tlk(const tlk_table& entries, std::FILE* out, const std::string& path) {
  // Built in full before the first write, so a table that is too large fails with nothing written.
  std::string head = marshal_tlk_head(entries);
  auto put = [&](std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) sys_error(path);
  };
  put(head);
  for (const tlk_entry& e : entries) put(e.text);
  // A write error may surface only when the buffer is flushed; this reports it before the caller
  // closes or commits.
  if (std::fflush(out) != 0 || std::ferror(out)) sys_error(path);
}

}  // namespace

tlk_entry blank_entry() { return tlk_entry{}; }

tlk_entry default_entry() {
  tlk_entry e;
  e.text = "<NO TEXT>";
  return e;
}

tlk_table null_tlk() { return {}; }

// ---------------------------------------------------------------------------
// Reading.

tlk_table load_tlk(const std::string& path) {
  const long long size = file_size(path);
  if (size < static_cast<long long>(signature.size())) throw Failure("not a valid TLK file (too small)");
  if (size > max_file_size) return load_big_slow_tlk(path);
  return load_small_fast_tlk(path);
}

tlk_table load_small_fast_tlk(const std::string& path) {
  std::string bytes = stats::time("load TLK", [&] { return load_file(path); });
  return stats::time("unmarshal TLK", [&] {
    if (bytes.size() < signature.size() || std::string_view(bytes).substr(0, signature.size()) != signature)
      throw Failure("not a valid TLK file (wrong sig)");
    // The signature check stays outside, so a file of another kind fails without the log line
    // below; later failures are logged with the path and rethrown.
    try {
      const long long file_len = static_cast<long long>(bytes.size());
      const long long count = uint32_of_str_off(bytes, count_at);
      const long long text_area = uint32_of_str_off(bytes, text_area_at);
      // An entry table that does not fit the file fails at its first
      // missing entry; find that out before making room for it.
      if (header_size + entry_size * count > file_len) out_of_bounds();
      tlk_table entries;
      entries.reserve(static_cast<size_t>(count));
      for (long long n = 0; n < count; ++n) {
        long long offset = 0, length = 0;
        tlk_entry e = entry_of(bytes, header_size + entry_size * n, offset, length);
        if (length > 0) {
          const long long start = text_area + offset;
          // A text past the end is only logged here, and its entry is kept with an empty text. The
          // big reader fails on such an entry instead.
          if (start + length <= file_len) {
            e.text.assign(bytes, static_cast<size_t>(start), static_cast<size_t>(length));
          } else {
            log_or_print("[%s] error with string entry %d: %d + %d %d %d\n", path, n, text_area, offset, length,
                         file_len);
          }
        }
        entries.push_back(std::move(e));
      }
      return finish(path, std::move(entries), count);
    } catch (...) {
      log_and_print("ERROR unmarshaling TLK file [%s]", path);
      throw;
    }
  });
}

tlk_table load_big_slow_tlk(const std::string& path) {
  return stats::time("unmarshal TLK", [&] {
    Fd_closer in{platform::open(path, O_RDONLY)};
    const long long file_len = platform::stat(path).size;
    char sig[8];
    read_at(in.fd, 0, sizeof sig, sig, path);
    if (std::string_view(sig, sizeof sig) != signature) throw Failure("not a valid TLK file (wrong sig)");
    try {
      // The remaining 10 header bytes. The signature is not in this buffer, so the field offsets
      // drop by 8: the count is at 2, the text area at 6.
      std::string head(header_size - 8, '\0');
      read_at(in.fd, 8, head.size(), head.data(), path);
      const long long count = uint32_of_str_off(head, count_at - 8);
      const long long text_area = uint32_of_str_off(head, text_area_at - 8);
      tlk_table entries;
      // Room is made only for entries the file can hold: 1000 bytes fit (1000 - 18) / 26 = 37,
      // whatever the header states. A larger count ends in a failing read_at.
      const long long fit = file_len > header_size ? (file_len - header_size) / entry_size : 0;
      entries.reserve(static_cast<size_t>(count < fit ? count : fit));
      std::string b(entry_size, '\0');
      for (long long n = 0; n < count; ++n) {
        read_at(in.fd, header_size + entry_size * n, b.size(), b.data(), path);
        long long offset = 0, length = 0;
        tlk_entry e = entry_of(b, 0, offset, length);
        if (length > 0) {
          const long long start = text_area + offset;
          // A text reaching past the end cannot be read whole: fail as the
          // short read would, without making room for it first.
          if (start + length > file_len) {
            const long long got = start < file_len ? file_len - start : 0;
            throw Failure(sprintf("read %d of %d bytes from [%s]", got, length, path));
          }
          e.text.resize(static_cast<size_t>(length));
          read_at(in.fd, start, e.text.size(), e.text.data(), path);
        }
        entries.push_back(std::move(e));
      }
      return finish(path, std::move(entries), count);
    } catch (...) {
      log_and_print("ERROR unmarshaling TLK file [%s]", path);
      throw;
    }
  });
}

// ---------------------------------------------------------------------------
// Writing.

std::string marshal_tlk(const tlk_table& entries) {
  std::string b = marshal_tlk_head(entries);
  for (const tlk_entry& e : entries) b += e.text;
  return b;
}

// Takes over the channel, which is closed on success and on failure alike, so the caller must not
// close it again.
void save_tlk(const std::string& path, const tlk_table& entries, std::FILE* channel) {
  stats::time("marshal and save TLK", [&] {
    try {
      write_tlk(entries, channel, path);
    } catch (...) {
      std::fclose(channel);
      throw;
    }
    // Closing can still report a write error, so its result counts here; after a failed write the
    // first exception is the one passed on.
    if (std::fclose(channel) != 0) sys_error(path);
  });
  log_and_print("[%s] created, %d string entries\n", path, entries.size());
}

void save_tlk_file(const std::string& path, const tlk_table& entries) {
  stats::time("marshal and save TLK", [&] {
    marshal_tlk_head(entries);  // refuse a table the format cannot hold before touching anything
    backup_if_extant(path);
    platform::Atomic_file out(path);
    write_tlk(entries, out.channel(), path);
    // Reached only when write_tlk has written and flushed everything without an error.
    out.commit();
  });
  log_and_print("[%s] created, %d string entries\n", path, entries.size());
}

// ---------------------------------------------------------------------------
// New strings and the search.

tlk_entry apply_flags(tlk_entry e) {
  // The flags follow from the content alone and replace earlier ones: 0 with neither text nor
  // sound, 2 with only a sound, and 3 or 7 with any text, whether or not it has a sound.
  if (e.text.empty())
    e.flags = e.sound.empty() ? 0 : 2;
  else
    e.flags = state.bg2_flags ? 7 : 3;
  return e;
}

std::pair<tlk_entry, tlk_entry> lse_to_tlk_string(const lse& l) {
  tlk_entry m, f;
  m.text = l.male;
  m.sound = l.male_sound;
  f.text = l.female;
  f.sound = l.female_sound;
  return {apply_flags(std::move(m)), apply_flags(std::move(f))};
}

int find_string_fast(const lse& l, const tlk_table& male, const tlk_table* female, const tlk_search& search) {
  int found = -1;
  // The index knows only the male text, so each candidate is also compared by sound and, if there
  // is a female table, by its female text and sound. Returning false moves on to the next
  // candidate.
  search.any_of(l.male, [&](int i) {
    // A number outside the table means index and table do not belong together, which is an error
    // and not a miss.
    if (i < 0 || static_cast<size_t>(i) >= male.size()) out_of_bounds();
    const tlk_entry& m = male[static_cast<size_t>(i)];
    if (m.text != l.male || m.sound != l.male_sound) return false;
    if (female) {
      if (static_cast<size_t>(i) >= female->size()) out_of_bounds();
      const tlk_entry& f = (*female)[static_cast<size_t>(i)];
      if (f.text != l.female || f.sound != l.female_sound) return false;
    }
    found = i;
    return true;
  });
  if (found < 0) throw Not_found();
  return found;
}

// ---------------------------------------------------------------------------
// Printed forms.

std::string kemlu_quotify(std::string_view text) {
  // The first delimiter absent from the text wins: a~b contains a tilde and so becomes "a~b".
  for (char q : {'~', '"', '%'})
    if (text.find(q) == std::string_view::npos) return q + std::string(text) + q;
  if (text.find("~~~~~") != std::string_view::npos)
    throw Failure("cannot put Kemlu quotes around " + std::string(text));
  // A trailing tilde would run into the closing five and end the text
  // early when it is read back: write the tildes as a string of their own.
  const size_t keep = text.find_last_not_of('~');
  if (keep + 1 < text.size())
    return kemlu_quotify(text.substr(0, keep + 1)) + " ^ \"" + std::string(text.substr(keep + 1)) + "\"";
  return "~~~~~" + std::string(text) + "~~~~~";
}

std::string pretty_print_q(const tlk_table& table, long long i, bool quote, bool sound_only) {
  if (i < 0 || i >= static_cast<long long>(table.size())) return sprintf("<Invalid Strref %d>", i);
  const tlk_entry& e = table[static_cast<size_t>(i)];
  // sound_only takes precedence over quote and gives the bare name, empty if the entry has no
  // sound.
  if (sound_only) return e.sound;
  if (!quote) return e.text;
  std::string s = kemlu_quotify(e.text);
  if (!e.sound.empty()) s += " [" + e.sound + "]";
  return s;
}

std::string pretty_print(const tlk_table& table, long long i) { return pretty_print_q(table, i, true, false); }

std::string pretty_print_opt(const tlk_table* table, long long i) {
  return table ? pretty_print(*table, i) : std::string();
}

std::string one_line_pretty_print(const tlk_table& table, long long i) {
  std::string s = pretty_print(table, i);
  std::string out;
  out.reserve(s.size());
  // Line breaks are dropped, not replaced by spaces: a and b on two lines print as ab.
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string short_print(const tlk_entry& entry, long long n) {
  if (static_cast<long long>(entry.text.size()) <= n) return kemlu_quotify(entry.text);
  // n counts bytes of text without the quotes: n = 10 keeps 7 and adds the dots. For n of 3 or
  // less, a longer text becomes the dots alone.
  const long long keep = n > 3 ? n - 3 : 0;
  return kemlu_quotify(entry.text.substr(0, static_cast<size_t>(keep)) + "...");
}

}  // namespace tlk
}  // namespace kemlu
