// Saved-game archives: unpacking and packing. zlib is reached through
// cbif.
#include "game/sav.h"

#include "game/cbif.h"
#include "base/util.h"

namespace kemlu::sav {

namespace {

// Turns a saved-game archive into a list of named, inflated members and back again. Unpacking
// walks the entries from byte 8 on, each starting where the compressed bytes of the one before it
// end, and stops at the first that does not fit; everything from there on is carried along as the
// tail. Packing writes the newer signature, one freshly compressed entry per member and then that
// tail. It also empties the archive it is given, so an unpacked archive can be packed once.
constexpr long long signature_size = 8;

}  // namespace

archive sav_of_str(std::string_view bytes) {
  if (bytes.size() < signature_size) out_of_bounds();
  const std::string_view sig = bytes.substr(0, signature_size);
  if (sig != "SAV V1  " && sig != "SAV V1.0") throw Failure("Unknown SAV signature");

  archive a;
  const long long size = static_cast<long long>(bytes.size());
  long long at = signature_size;
  while (at < size) {
    // An entry: name length, name, uncompressed size, compressed size,
    // compressed bytes. Anything that does not fit ends the archive.
    const long long entry = at;
    bool complete = entry + 4 <= size;
    long long name_length = 0, name_at = 0, u = 0, c = 0, data_at = 0;
    if (complete) {
      name_length = uint32_of_str_off(bytes, entry);
      name_at = entry + 4;
      // The 8 covers the two size fields after the name, so both reads below stay in bounds. For a
      // 5-byte name in the entry at offset 8, name_at is 12 and the file must have at least 12 + 5
      // + 8 = 25 bytes.
      complete = name_at + name_length + 8 <= size;
    }
    if (complete) {
      u = uint32_of_str_off(bytes, name_at + name_length);
      c = uint32_of_str_off(bytes, name_at + name_length + 4);
      data_at = name_at + name_length + 8;
      complete = data_at + c <= size;
    }
    if (!complete) {
      a.incomplete_tail = std::string(bytes.substr(static_cast<size_t>(entry)));
      KEMLU_SET_ERRORS();
      log_and_print("WARNING: saved-game archive: its last entry (%d bytes at offset %d) is incomplete; it is kept "
                    "as it is\n",
                    size - entry, entry);
      break;
    }
    member m;
    m.name = std::string(bytes.substr(static_cast<size_t>(name_at), static_cast<size_t>(name_length)));
    if (util_state.debug_internal_flag) log_and_print("%s:\tu %d\tc %d\n", m.name, u, c);
    // A size that no stream of this length can reach is refused before
    // anything of that size is allocated.
    if (u > c * cbif::max_inflation + 64) throw cbif::Error("wrong uncompressed size");
    m.data = cbif::uncompress(bytes, data_at, c, u);
    a.members.push_back(std::move(m));
    at = data_at + c;
  }
  return a;
}

std::string str_of_sav(int level, archive& a) {
  std::string out = "SAV V1.0";
  for (const member& m : a.members) {
    const std::string z = cbif::compress(level, m.data, 0, static_cast<long long>(m.data.size()));
    out += str_of_int(static_cast<long long>(m.name.size()));
    out += m.name;
    out += str_of_int(static_cast<long long>(m.data.size()));
    out += str_of_int(static_cast<long long>(z.size()));
    out += z;
    if (util_state.debug_internal_flag)
      log_and_print("%s:\tu %d\tc%d\n", m.name, static_cast<long long>(m.data.size()),
                    static_cast<long long>(z.size()));
  }
  if (util_state.debug_internal_flag) log_and_print("str_of_sav done\n");
  out += a.incomplete_tail;
  if (util_state.debug_internal_flag) log_and_print("Buffer flushed\n");
  // Reached only once the whole output is built: a throw from compress leaves the members and the
  // tail in place.
  a.members.clear();
  a.incomplete_tail.clear();
  return out;
}

}  // namespace kemlu::sav
