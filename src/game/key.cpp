// The resource index (chitin.key): the type table, the KEY V1 reader and
// writer, lookups, listings and archive removal. Archives themselves are
// read and built by the biff unit.
#include "game/key.h"

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "base/arch.h"
#include "base/error.h"
#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu {

namespace {

// KEY V1 layout.
constexpr std::string_view key_signature = "KEY V1  ";
// 8 bytes of signature and four 32-bit fields: the archive count, the resource count and the
// offsets of the two tables.
constexpr long long header_size = 24;
// File length (4 bytes), name offset (4), name length (2) and location flags (2).
constexpr long long biff_entry_size = 12;
// Name (8 bytes), type code (2) and the packed locator (4).
constexpr long long resource_entry_size = 14;
// The 32-bit locator keeps the file index in its low 14 bits, the tileset index in the next 6 and
// the archive index in the 12 left over, which gives the limits 16383, 63 and 4095.
constexpr int file_bits = 14;
constexpr int tileset_bits = 6;

// Fails with the codec's error unless [off, off + count * size) lies in bytes.
void check_table(std::string_view bytes, long long off, long long count, long long size) {
  // Dividing the bytes left avoids computing an end offset. With 100 bytes, an offset of 24 and
  // entries of 14 bytes, 76 / 14 allows 5 entries and a count of 6 fails. An empty table may start
  // exactly at the end.
  if (off < 0 || off > static_cast<long long>(bytes.size()) ||
      count > (static_cast<long long>(bytes.size()) - off) / size)
    out_of_bounds();
}

// A name or extension of up to 8 bytes without NUL as one number (no
// two such texts give the same one); false for any other text.
bool pack(std::string_view s, std::uint64_t& out) {
  // The unused bytes of the number stay zero, so a text containing NUL has to be refused: "A" and
  // "A" followed by NUL would otherwise pack alike.
  if (s.size() > 8 || s.find('\0') != std::string_view::npos) return false;
  out = 0;
  std::memcpy(&out, s.data(), s.size());
  return true;
}

// The extension is multiplied and rotated before it meets the name, and the shifts and
// multiplications then spread the result. This matters because probe takes its starting slot from
// the low bits alone, while names may differ only in their high bytes.
std::uint64_t mix(std::uint64_t name, std::uint64_t ext) {
  std::uint64_t z = name ^ ((ext * 0x9E3779B97F4A7C15ULL) >> 7 | (ext * 0x9E3779B97F4A7C15ULL) << 57);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Side-table key of texts that do not pack: length-prefixed, so unique.
std::string long_key(std::string_view name, std::string_view ext) {
  // Without the length, ("AB", "C") and ("A", "BC") would both give "ABC"; with it they give
  // "2:ABC" and "1:ABC".
  return std::to_string(name.size()) + ':' + std::string(name) + std::string(ext);
}

void upcase_in_place(std::string& s) {
  for (char& c : s) c = static_cast<char>(latin1_upper(static_cast<unsigned char>(c)));
}

}  // namespace

// Picks the smallest power of two, at least 16, that leaves half the slots free: n = 20 gives 64.
// Even n = 0 allocates 16 slots, so the table can be probed afterwards. It never shrinks the
// table.
void resource_table::reserve(size_t n) {
  size_t cap = 16;
  while (cap < 2 * n) cap *= 2;
  if (cap > slots_.size()) grow(cap);
}

// The capacity must be a power of two larger than the number of entries. Each entry is probed
// afresh, since its slot depends on the table size; the hash is recomputed because slots do not
// store it. The entry count does not change.
void resource_table::grow(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const Slot& s : old)
    if (s.position != empty) slots_[probe(mix(s.name, s.ext), s.name, s.ext)] = s;
}

size_t resource_table::probe(std::uint64_t hash, std::uint64_t name, std::uint64_t ext) const {
  // Works as a remainder only because the size is a power of two; callers must make sure the table
  // is not empty.
  const size_t mask = slots_.size() - 1;
  // Walks slot by slot and wraps from the last to the first. The loop ends because put keeps at
  // least half the slots empty.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // An empty slot proves the pair absent, since entries are never removed singly; it is also
    // where put would store the pair. Callers tell the two outcomes apart by the slot's position.
    if (s.position == empty || (s.name == name && s.ext == ext)) return i;
  }
}

void resource_table::put(size_t position, std::uint64_t hash, std::uint64_t name, std::uint64_t ext) {
  // Counts the coming entry before it is placed: 16 slots take 8 entries, and the ninth (18 > 16)
  // doubles the table to 32.
  if (2 * (count_ + 1) > slots_.size()) {
    grow(slots_.empty() ? 16 : 2 * slots_.size());
  }
  // Must follow the growth above, which replaces the slot array and would leave this reference
  // dangling.
  Slot& s = slots_[probe(hash, name, ext)];
  // A pair already present is overwritten without being counted again, which is how a later
  // resource hides an earlier one.
  if (s.position == empty) ++count_;
  // Positions are kept in 32 bits and must stay below 0xFFFFFFFF, the mark of an empty slot.
  s = Slot{name, ext, static_cast<std::uint32_t>(position)};
}

void resource_table::add(size_t position, std::string_view name, std::string_view ext) {
  std::uint64_t n, e;
  // One half that does not pack sends the whole pair to the side table. The same test in find
  // makes both look in the same place.
  if (!pack(name, n) || !pack(ext, e)) {
    long_keys_.insert_or_assign(long_key(name, ext), static_cast<std::uint32_t>(position));
    return;
  }
  put(position, mix(n, e), n, e);
}

size_t resource_table::find(std::string_view name, std::string_view ext) const {
  std::uint64_t n, e;
  if (!pack(name, n) || !pack(ext, e)) {
    auto it = long_keys_.find(long_key(name, ext));
    return it == long_keys_.end() ? npos : it->second;
  }
  // A table that was never filled has no slots, and probe would read outside the array.
  if (slots_.empty()) return npos;
  const Slot& s = slots_[probe(mix(n, e), n, e)];
  return s.position == empty ? npos : s.position;
}

namespace key {

namespace {

// ext_of_key for many entries: each type code looked up once.
struct Ext_cache {
  // References to the elements of an unordered_map survive rehashing, so a text returned by of
  // stays valid while the cache lives and grows.
  std::unordered_map<int, std::string> known;
  const std::string& of(int code) {
    auto it = known.find(code);
    if (it == known.end()) it = known.emplace(code, ext_of_key(code)).first;
    return it->second;
  }
};

}  // namespace

State state;

resource_type_table::resource_type_table() {
  static const std::pair<const char*, int> pairs[] = {
      {"2DA", 1012}, {"ARE", 1010}, {"BAH", 1100}, {"BAM", 1000}, {"BCS", 1007}, {"BIO", 1022},
      {"BMP", 1},    {"BS", 1017},  {"CHR", 1018}, {"CHU", 1002}, {"CRE", 1009}, {"DLG", 1011},
      {"EFF", 1016}, {"GAM", 1013}, {"IDS", 1008}, {"INI", 2050}, {"ITM", 1005}, {"MOS", 1004},
      {"MVE", 2},    {"PLT", 6},    {"PRO", 1021}, {"SPL", 1006}, {"SRC", 2051}, {"STO", 1014},
      {"TIS", 1003}, {"VEF", 1020}, {"VVC", 1019}, {"WAV", 4},    {"WED", 1001}, {"WFX", 5},
      {"WMP", 1015},
  };
  code_of_ext.reserve(101);
  ext_of_code.reserve(101);
  for (const auto& [ext, code] : pairs) {
    code_of_ext.insert_or_assign(ext, code);
    ext_of_code.insert_or_assign(code, ext);
  }
}

void assoc(const std::string& ext, int code) {
  state.types.code_of_ext.insert_or_assign(ext, code);
  state.types.ext_of_code.insert_or_assign(code, ext);
}

// With the built-in types, 1005 gives "ITM" and 1023 gives "0x3FF". The hexadecimal form also
// serves as the extension in the lookup table, so resources of unknown type can still be found.
std::string ext_of_key(int code) {
  auto it = state.types.ext_of_code.find(code);
  if (it != state.types.ext_of_code.end()) return it->second;
  return sprintf("0x%X", code);
}

int key_of_ext(bool warn, std::string_view ext) {
  std::string up = uppercase(ext);
  auto it = state.types.code_of_ext.find(up);
  if (it != state.types.code_of_ext.end()) return it->second;
  if (warn) log_and_print("ERROR: unknown resource extension [%s]\n", up);
  // Thrown whether or not the warning is printed; warn changes only the output.
  throw Not_found();
}

resource_table table_of_resources(const std::vector<resource_entry>& resources) {
  resource_table t;
  // Has to come before the mask is taken and guarantees that the puts below never grow the table,
  // so the prefetched addresses remain the right ones.
  t.reserve(resources.size());
  Ext_cache exts;
  // Entries go in in order (a later one hides an earlier one); the slot of
  // each is fetched into the cache a few entries ahead, since a big index
  // is mostly a walk of cache misses otherwise.
  struct Next {
    std::uint64_t hash = 0, name = 0, ext = 0;
    bool packed = false;
  };
  constexpr size_t ahead = 16;
  const size_t mask = t.slots_.size() - 1;
  auto prepare = [&](size_t i) {
    Next n;
    n.packed = pack(resources[i].name, n.name) && pack(exts.of(resources[i].type), n.ext);
    if (n.packed) {
      n.hash = mix(n.name, n.ext);
      __builtin_prefetch(&t.slots_[n.hash & mask]);
    }
    return n;
  };
  Next ring[ahead];
  for (size_t i = 0; i < ahead && i < resources.size(); ++i) ring[i] = prepare(i);
  for (size_t i = 0; i < resources.size(); ++i) {
    // Copied out first, because the next line reuses this place for the entry 16 further on. With
    // 40 resources, step 3 takes entry 3 and stores entry 19; from step 24 on nothing is left to
    // prepare.
    const Next n = ring[i % ahead];
    if (i + ahead < resources.size()) ring[i % ahead] = prepare(i + ahead);
    if (n.packed)
      t.put(i, n.hash, n.name, n.ext);
    else
      t.add(i, resources[i].name, exts.of(resources[i].type));
  }
  return t;
}

key_index load_key(const std::string& path, std::string_view bytes) {
  return stats::time("unmarshal KEY", [&] {
    if (bytes.size() < 8 || bytes.substr(0, 8) != key_signature) throw Failure("not a valid KEY file (wrong sig)");
    const long long n_biffs = uint32_of_str_off(bytes, 8);
    const long long n_res = uint32_of_str_off(bytes, 12);
    const long long biff_off = uint32_of_str_off(bytes, 16);
    const long long res_off = uint32_of_str_off(bytes, 20);
    // Both tables must lie in the bytes before anything is sized by their
    // counts.
    check_table(bytes, res_off, n_res, resource_entry_size);
    check_table(bytes, biff_off, n_biffs, biff_entry_size);

    key_index k;
    k.resources.reserve(static_cast<size_t>(n_res));
    for (long long i = 0; i < n_res; ++i) {
      const long long at = res_off + resource_entry_size * i;
      resource_entry r;
      std::string_view name = bytes.substr(static_cast<size_t>(at), 8);
      // A name that fills all 8 bytes has no NUL; find then returns npos and substr keeps the
      // whole field.
      r.name.assign(name.substr(0, name.find('\0')));
      upcase_in_place(r.name);
      r.type = short_of_str_off(bytes, at + 8);
      const long long loc = uint32_of_str_off(bytes, at + 10);
      // The locator 0x304005 splits into file index 5, tileset index 1 and archive index 3.
      r.file_index = static_cast<int>(loc & ((1 << file_bits) - 1));
      r.tileset_index = static_cast<int>((loc >> file_bits) & ((1 << tileset_bits) - 1));
      // Needs no mask: the locator has 32 bits, so only the top 12 remain after the shift.
      r.archive = static_cast<int>(loc >> (file_bits + tileset_bits));
      k.resources.push_back(std::move(r));
    }
    k.biffs.reserve(static_cast<size_t>(n_biffs));
    for (long long i = 0; i < n_biffs; ++i) {
      const long long at = biff_off + biff_entry_size * i;
      biff_entry b;
      b.length = uint32_of_str_off(bytes, at);
      const long long name_off = uint32_of_str_off(bytes, at + 4);
      const int name_len = short_of_str_off(bytes, at + 8);
      b.locations = short_of_str_off(bytes, at + 10);
      b.name = uppercase(get_string_of_size(bytes, name_off, name_len));
      k.biffs.push_back(std::move(b));
    }
    // Built once the array is complete, because the table stores positions in it.
    k.table = table_of_resources(k.resources);
    log_or_print("[%s] %d BIFFs, %d resources\n", path, n_biffs, n_res);
    return k;
  });
}

std::string marshal_key(const key_index& index) {
  return stats::time("marshal KEY", [&] {
    // Refuse what the fixed-width fields cannot hold, instead of writing
    // locators that spill into the neighbouring field.
    for (const auto& r : index.resources) {
      // The first value out of range throws, before any output is built.
      auto refuse = [&](const char* what, int value, int max) {
        throw Failure(sprintf("cannot save KEY: resource %s.%s has %s %d (at most %d)", r.name, ext_of_key(r.type),
                              what, value, max));
      };
      if (r.file_index < 0 || r.file_index > max_file_index) refuse("file index", r.file_index, max_file_index);
      if (r.tileset_index < 0 || r.tileset_index > max_tileset_index)
        refuse("tileset index", r.tileset_index, max_tileset_index);
      if (r.archive < 0 || r.archive > max_archive_index) refuse("archive index", r.archive, max_archive_index);
    }
    for (const auto& b : index.biffs)
      if (b.name.size() + 1 > 0xFFFF)
        throw Failure(sprintf("cannot save KEY: the name of archive %s is longer than %d bytes",
                              b.name.substr(0, 64) + "...", 0xFFFF - 1));

    const long long n_biffs = static_cast<long long>(index.biffs.size());
    const long long n_res = static_cast<long long>(index.resources.size());
    std::string header(header_size, '\0');
    std::string entries;
    std::string names;
    std::string res;
    entries.reserve(1024);
    names.reserve(1024);
    res.reserve(512000);
    // Names directly follow the archive entries, and their offsets count from the start of the
    // file. With two archives the first name is at 24 + 2 * 12 = 48; if it is "DATA\AREA.BIF", 13
    // characters and a NUL, the second is at 62.
    const long long names_start = header_size + biff_entry_size * n_biffs;
    for (const auto& b : index.biffs) {
      std::string e(biff_entry_size, '\0');
      write_int(e, 0, b.length);
      write_int(e, 4, names_start + static_cast<long long>(names.size()));
      // The stored length includes the closing NUL, hence the + 1 in the limit check above as
      // well.
      write_short(e, 8, static_cast<long long>(b.name.size()) + 1);
      write_short(e, 10, b.locations);
      entries += e;
      names += b.name;
      names += '\0';
    }
    const long long res_start = names_start + static_cast<long long>(names.size());
    // Offsets are 32-bit fields, so the end of the resource table, the last part of the file, must
    // stay within their range.
    if (res_start + resource_entry_size * n_res > 0xFFFFFFFFLL) throw Failure("cannot save KEY: it would exceed 4 GB");
    res.resize(static_cast<size_t>(resource_entry_size * n_res));
    long long at = 0;
    for (const auto& r : index.resources) {
      write_resref(res, at, r.name);
      write_short(res, at + 8, r.type);
      // The reverse of the split in load_key. Adding the shifted parts is enough, since the checks
      // at the top keep each within its own bits.
      write_int(res, at + 10,
                r.file_index + (static_cast<long long>(r.tileset_index) << file_bits) +
                    (static_cast<long long>(r.archive) << (file_bits + tileset_bits)));
      at += resource_entry_size;
    }
    header.replace(0, 8, key_signature);
    write_int(header, 8, n_biffs);
    write_int(header, 12, n_res);
    write_int(header, 16, header_size);
    write_int(header, 20, res_start);
    std::string out;
    out.reserve(header.size() + entries.size() + names.size() + res.size());
    // The order must match the offsets computed above: header, archive entries, names, resources.
    out += header;
    out += entries;
    out += names;
    out += res;
    return out;
  });
}

void save_key(const key_index& index, std::FILE* channel) {
  std::string bytes;
  try {
    bytes = marshal_key(index);
  } catch (...) {
    // The channel belongs to this function from the call on, so it is closed even when the index
    // is refused.
    std::fclose(channel);
    throw;
  }
  stats::time("saving files", [&] {
    const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), channel) == bytes.size();
    // Kept because fclose may overwrite errno. The result of fclose counts too, since buffered
    // bytes may reach the disk only then.
    const int write_errno = errno;
    const bool closed = std::fclose(channel) == 0;
    if (!wrote) errno = write_errno;
    if (!wrote || !closed) sys_error("");
  });
  log_or_print("KEY saved (%d biffs, %d resources)\n", index.biffs.size(), index.resources.size());
}

void save_key_file(const key_index& index, const std::string& path) {
  // A refused index throws here, before the backup and the replacement begin.
  const std::string bytes = marshal_key(index);
  backup_if_extant(path);
  stats::time("saving files", [&] { platform::write_file_atomically(path, bytes); });
  log_or_print("KEY saved (%d biffs, %d resources)\n", index.biffs.size(), index.resources.size());
}

key_index null_key() { return key_index{}; }

const resource_entry& find_resource(const key_index& index, const std::string& name, const std::string& ext) {
  // The exact spelling is tried first, which spares the upper-cased copies when the caller already
  // uses the index's spelling.
  size_t pos = index.table.find(name, ext);
  if (pos == resource_table::npos) pos = index.table.find(uppercase(name), uppercase(ext));
  // npos is larger than any array size, so this one test covers a failed lookup too. The reference
  // returned points into the index and is valid only while its resource array is unchanged.
  if (pos >= index.resources.size()) throw Not_found();
  return index.resources[pos];
}

resource_place bif_of_resource(const key_index& index, const std::string& name, const std::string& ext) {
  const resource_entry& r = find_resource(index, name, ext);
  // load_key does not compare archive indexes with the archive count, so the check is made here,
  // before the array is read.
  if (r.archive < 0 || static_cast<size_t>(r.archive) >= index.biffs.size()) out_of_bounds();
  resource_place p;
  p.archive = index.biffs[static_cast<size_t>(r.archive)].name;
  for (char& c : p.archive)
    if (c == ':' || c == '\\') c = '/';
  p.file_index = r.file_index;
  p.tileset_index = r.tileset_index;
  return p;
}

std::string index_name(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) out += (c == '/' || c == '\\' || c == ':') ? arch::dir_separator[0] : c;
  return out;
}

bool bif_exists_in_key(const key_index& index, const std::string& archive) {
  // Both sides are upper-cased, but only the wanted name has its separators converted; the index's
  // names are compared with the separators they store.
  const std::string wanted = uppercase(index_name(archive));
  for (const auto& b : index.biffs)
    if (uppercase(b.name) == wanted) return true;
  return false;
}

void list_biff(const key_index& index, const printer& print) {
  for (const auto& b : index.biffs) print(sprintf("[%s]\t%9d bytes, %3d locations\n", b.name, b.length, b.locations));
}

namespace {

// An archive name as the index's names are compared: without case, and
// every "/" turned into the "\" the index spells folders with.
std::string archive_key(std::string_view name) { return uppercase(slash_to_backslash(name)); }

}  // namespace

void list_biff_contents(const key_index& index, const printer& print, const std::vector<std::string>& archives) {
  std::unordered_set<std::string> wanted;
  for (const auto& a : archives) wanted.insert(archive_key(a));
  // One flag per archive, worked out once, so each resource below costs an array access instead of
  // a name comparison.
  std::vector<char> listed(index.biffs.size());
  for (size_t i = 0; i < index.biffs.size(); ++i) listed[i] = wanted.count(archive_key(index.biffs[i].name)) != 0;
  for (const auto& r : index.resources) {
    // Checked for every resource reached, even one outside the wanted archives; lines printed
    // before the failure stay printed.
    if (r.archive < 0 || static_cast<size_t>(r.archive) >= listed.size()) out_of_bounds();
    if (!listed[static_cast<size_t>(r.archive)]) continue;
    const std::string ext = ext_of_key(r.type);
    print(sprintf("[%s] contains %8s.%3s at index %d\n", index.biffs[static_cast<size_t>(r.archive)].name, r.name, ext,
                  ext == "TIS" ? r.tileset_index : r.file_index));
  }
}

void list_key(const key_index& index, const printer& print) {
  for (const auto& r : index.resources) print(sprintf("%s.%s\n", r.name, ext_of_key(r.type)));
}

std::vector<std::string> list_of_key_resources(const key_index& index, bool with_override) {
  std::vector<std::string> names;
  names.reserve(index.resources.size());
  for (const auto& r : index.resources) names.push_back(sprintf("%s.%s", r.name, ext_of_key(r.type)));
  if (!with_override) return names;

  // Holds the index's names and then each file accepted, so a file is added only if neither has
  // its upper-cased name.
  std::unordered_set<std::string> known(names.begin(), names.end());
  known.reserve(3000);
  std::vector<std::string> entries;
  try {
    entries = platform::list_directory("override");
  } catch (const Error&) {
    // A folder that cannot be listed is no failure: the index's names are the whole answer.
    return names;
  }
  // Collected by putting each in front: the reverse of the listing order.
  std::vector<std::string> extra;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (*it == "." || *it == "..") continue;
    const platform::File_status st = platform::stat("override/" + *it);
    if (!st.exists()) return names;
    if (st.kind != platform::File_status::FILE) continue;
    std::string up = uppercase(*it);
    // The set takes its own copy of the name, so moving it into the list afterwards is harmless.
    if (known.insert(up).second) extra.push_back(std::move(up));
  }
  names.insert(names.end(), extra.begin(), extra.end());
  return names;
}

key_index remove_biff(const key_index& index, const std::string& archive) {
  // Case and the choice between "/" and "\" do not matter in the match, and the log line below
  // shows this normalised spelling.
  const std::string wanted = archive_key(archive);
  long long pos = -1;
  for (size_t i = 0; i < index.biffs.size(); ++i)
    if (archive_key(index.biffs[i].name) == wanted) pos = static_cast<long long>(i);
  if (pos < 0) throw Failure("BIFF not found in KEY (try --list-biffs)");

  // The result is a separate copy; the index passed in stays as it was.
  key_index out;
  int dropped = 0;
  out.resources.reserve(index.resources.size());
  for (const auto& r : index.resources) {
    if (r.archive == pos) {
      ++dropped;
      continue;
    }
    out.resources.push_back(r);
    // Keeps each resource pointing at its archive after the gap closes: when archive 2 is dropped,
    // a resource of archive 5 moves to 4 and one of archive 1 stays.
    if (r.archive > pos) --out.resources.back().archive;
  }
  out.biffs.reserve(index.biffs.size());
  for (size_t i = 0; i < index.biffs.size(); ++i)
    if (static_cast<long long>(i) != pos) out.biffs.push_back(index.biffs[i]);
  log_and_print("Removing references to %d resources in [%s]\n", dropped, wanted);
  // The table follows the new arrays, so a lookup never reaches a dropped
  // resource or a shifted archive index.
  out.table = table_of_resources(out.resources);
  return out;
}

}  // namespace key
}  // namespace kemlu
