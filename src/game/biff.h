// The game's resource archives: plain archives ("BIFFV1  "), archives
// compressed block by block ("BIFCV1.0"), and building new plain archives
// together with their index entries. An archive holds files (one resource
// each) and tilesets (the tiles of one TIS resource, stored without the
// TIS header, which is rebuilt on extraction).
//
// An opened archive keeps its descriptor and reads every resource by
// seeking to it: opening reads only the header and the two tables, and in
// a compressed archive only the blocks that overlap a request are
// inflated (the last one inflated is kept for the next request). The
// single-stream ".cbf" form is converted into a plain archive in the
// game's cache folder (cbif.h) and opened from there.
//
// Which file to open for an archive name (CD folders, cache, CBF), and
// keeping every opened archive for the run, is the game record's job.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/key.h"

namespace kemlu::biff {

/// A file entry of an archive: where its data lies in the (uncompressed)
/// archive.
struct file_entry {
  long long offset = 0;
  long long size = 0;
};

/// A tileset entry: where its tiles lie, how many and how large.
struct tileset_entry {
  long long offset = 0;
  long long tiles = 0;
  long long tile_size = 0;
};

/// One opened archive, read by offset for the rest of the run. Move-only:
/// it owns its descriptor and closes it when destroyed or closed. A
/// resource's file index selects files[index]; its tileset index n
/// selects tilesets[n - 1].
class Archive {
 public:
  Archive() = default;
  ~Archive();
  Archive(Archive&& o) noexcept;
  Archive& operator=(Archive&& o) noexcept;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  std::string path;                     ///< the name it was opened from (in every message)
  bool compressed = false;              ///< a "BIFCV1.0" archive
  std::vector<file_entry> files;        ///< in table order
  std::vector<tileset_entry> tilesets;  ///< in table order
  long long file_size = 0;              ///< of the file on disk

  int descriptor() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  /// Closes the descriptor (the end of the run does this for every archive).
  void close();

  /// The blocks of a compressed archive, found as far as reads needed.
  struct block {
    long long at = 0;      ///< file offset of the block's 8-byte header
    long long start = 0;   ///< uncompressed offset of its first byte
    long long size = 0;    ///< uncompressed size
    long long packed = 0;  ///< compressed size
  };
  /// Reading state of a compressed archive: its block index and the last
  /// block inflated. Kept by the reading functions.
  struct block_state {
    std::vector<block> blocks;
    long long next_header = 12;  ///< where the next unread block header lies
    bool complete = false;       ///< every block header has been read
    long long cached = -1;       ///< position in blocks of the inflated block below
    std::string inflated;
    std::string packed;          ///< scratch buffer for compressed bytes
  };
  block_state bifc;
  /// Read-ahead of a plain archive whose entries are read in order.
  struct read_ahead_state {
    long long start = -1;     ///< archive offset of bytes[0], -1 when empty
    std::string bytes;
    long long last_end = -1;  ///< where the previous read ended
  };
  read_ahead_state ahead;

 private:
  friend Archive load_biff(const std::string& path);
  int fd_ = -1;
};

/// Opens an archive of either signature and reads its tables. Fails with
/// "not a valid BIFF file (wrong sig)", "BIFF file signature unsupported:
/// " and the signature, or the read's failure, each after "ERROR: BIFF
/// [%s] cannot be loaded: %s\n".
Archive load_biff(const std::string& path);

/// Fail with "invalid biff file entry" ("invalid biff tileset entry")
/// unless 0 <= i < the number of file (tileset) entries, after the
/// mismatch message unless quiet.
void check_file(const Archive& archive, long long i, bool quiet);
void check_tile(const Archive& archive, long long i, bool quiet);

/// The bytes of file entry i.
std::string extract_file(Archive& archive, long long i, bool quiet);
/// A complete TIS file for tileset entry i (tileset index i + 1): the
/// rebuilt 24-byte header and the tiles.
std::string extract_tis(Archive& archive, long long i, bool quiet);
/// Streams file entry i, or with is_tileset a complete TIS file for
/// tileset entry i, to the channel without holding it whole.
void copy_file(Archive& archive, long long i, std::FILE* channel, bool is_tileset);

/// Bytes [start, start + length) of the archive's uncompressed content.
/// Fails when the range reaches past the end of the content.
std::string read_compressed_biff(Archive& archive, long long start, long long length);
/// The same range handed to piece in order, block by block; a
/// zero-length range yields no piece.
void read_compressed_biff_internal(Archive& archive, long long start, long long length,
                                   const std::function<void(std::string_view)>& piece);

/// The 24-byte TIS header for a tileset.
std::string tis_header(long long tiles, long long tile_size);

/// Writes a new plain archive at path (through the backing-up opener)
/// holding the given files, tilesets after the other files, and returns
/// the index extended by it: one new archive entry and an entry per
/// resource, a new file replacing any older resource of its name and
/// type. Missing and empty files, and files of an unknown type, are left
/// out. An archive the index or the format cannot address (more than
/// 16384 files or 63 tilesets, an archive index above 4095, 4 GB of
/// data) is refused before anything is written.
key_index save_biff(const key_index& index, const std::string& path, const std::vector<std::string>& files);

/// Where the CBF form of an archive is decompressed: game_path +
/// "/cache/" + archive (the archive's name as the index gives it). An
/// archive name with a ".." component, which would lead out of the cache
/// folder, fails instead.
std::string cbf_cache_path(const std::string& game_path, const std::string& archive);

}  // namespace kemlu::biff
