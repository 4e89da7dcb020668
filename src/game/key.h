// The game's resource index, chitin.key: the list of resource archives
// and, for every archived resource, its 8-character name, its type and
// its place (archive, file slot or tileset slot). This unit reads and
// writes the KEY V1 format, owns the fixed table of resource types
// (extension <-> type code), answers lookups by name and extension,
// prints the index listings of the tool modes and builds the index that
// results from dropping an archive.
//
// It never opens an archive: an archive the index lists but the disk
// lacks is nobody's concern until one of its resources is read (see
// biff.h). Finding the game folder and resolving resources through the
// override folders belong to the game-loading unit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kemlu {

/// One archive listed in the index.
struct biff_entry {
  long long length = 0;   ///< the archive file's size in bytes (unsigned 32-bit)
  std::string name;       ///< path relative to the game folder, as stored ("DATA\\AREA.BIF")
  int locations = 0;      ///< location flags (unsigned 16-bit); carried, never interpreted
};

/// One archived resource listed in the index.
struct resource_entry {
  std::string name;       ///< at most 8 characters, upper-cased when read
  int type = 0;           ///< type code (unsigned 16-bit)
  int file_index = 0;     ///< 0 to 16383
  int tileset_index = 0;  ///< 1 to 63 for a tileset, 0 for a file
  int archive = 0;        ///< position in key_index::biffs
};

struct resource_entry;
class resource_table;
namespace key {
resource_table table_of_resources(const std::vector<resource_entry>& resources);
}

/// Lookup table of an index: (name, extension) to the position of its
/// resource in the resource array. When two resources share both, the one
/// added later is found. Names and extensions of up to 8 bytes (every
/// name read from chitin.key) sit inline in one flat array, so a lookup
/// costs one or two probes of it; longer ones go to a side table.
class resource_table {
 public:
  /// Room for n entries without growing.
  void reserve(size_t n);
  void add(size_t position, std::string_view name, std::string_view ext);
  /// The position, or npos.
  size_t find(std::string_view name, std::string_view ext) const;
  size_t size() const { return count_ + long_keys_.size(); }
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  struct Slot {
    std::uint64_t name = 0;
    std::uint64_t ext = 0;
    std::uint32_t position = empty;
  };
  static constexpr std::uint32_t empty = 0xFFFFFFFFu;
  friend resource_table key::table_of_resources(const std::vector<resource_entry>& resources);
  size_t probe(std::uint64_t hash, std::uint64_t name, std::uint64_t ext) const;
  void put(size_t position, std::uint64_t hash, std::uint64_t name, std::uint64_t ext);
  void grow(size_t capacity);
  std::vector<Slot> slots_;  // open addressing, a power of two in size
  size_t count_ = 0;
  std::unordered_map<std::string, std::uint32_t> long_keys_;
};

/// The loaded resource index: the archives and resources in file order,
/// and the table that finds a resource by name and extension. Whoever
/// changes the resource array rebuilds the table (table_of_resources).
struct key_index {
  std::vector<biff_entry> biffs;
  std::vector<resource_entry> resources;
  resource_table table;
};

namespace key {

/// The resource-type table: upper-case extension to type code and back,
/// filled once at start-up with the 31 types of the games.
struct resource_type_table {
  std::unordered_map<std::string, int> code_of_ext;
  std::unordered_map<int, std::string> ext_of_code;
  resource_type_table();
};

/// State of the unit for the run.
struct State {
  resource_type_table types;
};
extern State state;

/// The type code of "TIS", the one type stored as tilesets.
inline constexpr int tis_type = 1003;

/// Highest values the packed locator of a resource can hold.
inline constexpr int max_file_index = 16383;
inline constexpr int max_tileset_index = 63;
inline constexpr int max_archive_index = 4095;

/// Enters one pair in both directions of the type table.
void assoc(const std::string& ext, int code);
/// The extension of a type code; "0x" and upper-case hexadecimal digits
/// for a code missing from the table.
std::string ext_of_key(int code);
/// The type code of the upper-cased extension. A missing one prints
/// (when warn is set) "ERROR: unknown resource extension [%s]\n" and fails
/// with Not_found.
int key_of_ext(bool warn, std::string_view ext);

/// Parses the bytes of a KEY file; path serves only for the log line.
/// Fails with "not a valid KEY file (wrong sig)", or with the codec's
/// out-of-bounds error when a table or name lies outside the bytes.
key_index load_key(const std::string& path, std::string_view bytes);
/// The KEY file of an index. Fails, before anything is written, when a
/// resource's file, tileset or archive index does not fit its locator
/// field or an archive name is too long for its length field.
std::string marshal_key(const key_index& index);
/// Writes the KEY file to the channel and closes it (also after a
/// failure). The limits are checked before the first byte is written.
void save_key(const key_index& index, std::FILE* channel);
/// Writes the KEY file to path as chitin.key is always written: the
/// limits checked first, the old file backed up for the current component
/// (as the backing-up opener does), then the new file written aside and
/// renamed over the old one, so a failure never leaves half an index.
void save_key_file(const key_index& index, const std::string& path);
/// An index with no archives and no resources.
key_index null_key();

/// The resource of that name and extension: tried exactly as given, then
/// upper-cased; Not_found when neither is listed.
const resource_entry& find_resource(const key_index& index, const std::string& name, const std::string& ext);

/// Where a resource lives: its archive's path with '/' separators and
/// its slots.
struct resource_place {
  std::string archive;
  int file_index = 0;
  int tileset_index = 0;
};
/// Finds the resource (Not_found) and its archive; an archive index
/// outside the archive table fails with the out-of-bounds error.
resource_place bif_of_resource(const key_index& index, const std::string& name, const std::string& ext);
/// An archive path spelled as the index names archives: every '/', '\'
/// and ':' turned into the directory separator '\'.
std::string index_name(std::string_view path);
/// Whether some archive entry is named archive, compared without regard
/// to case after index_name.
bool bif_exists_in_key(const key_index& index, const std::string& archive);

using printer = std::function<void(const std::string&)>;
/// "[%s]\t%9d bytes, %3d locations\n" per archive.
void list_biff(const key_index& index, const printer& print);
/// "[%s] contains %8s.%3s at index %d\n" for each resource of the named
/// archives (upper-case names), in resource order.
void list_biff_contents(const key_index& index, const printer& print, const std::vector<std::string>& archives);
/// "%s.%s\n" per resource.
void list_key(const key_index& index, const printer& print);
/// "NAME.EXT" of every resource in index order; with with_override, then
/// the regular files of "override" (upper-cased) the index does not list.
std::vector<std::string> list_of_key_resources(const key_index& index, bool with_override);

/// The index without that archive and its resources; resources of later
/// archives move down by one. Fails with "BIFF not found in KEY (try
/// --list-biffs)".
key_index remove_biff(const key_index& index, const std::string& archive);

/// The lookup table of a resource array, filled in array order.
resource_table table_of_resources(const std::vector<resource_entry>& resources);

}  // namespace key
}  // namespace kemlu
