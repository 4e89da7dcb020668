// Resource archives: opening plain and block-compressed archives, reading
// and streaming their entries by offset, rebuilding TIS headers, and
// building new plain archives with their index entries. zlib is reached
// through cbif.h; the index format is key.h's.
#include "game/biff.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "game/cbif.h"
#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "base/stats.h"
#include "base/util.h"

namespace kemlu::biff {

namespace {

using block = Archive::block;

// Each signature is eight characters long, so load_biff compares the first eight bytes of a file
// with them as they stand.
constexpr std::string_view biff_signature = "BIFFV1  ";
constexpr std::string_view bifc_signature = "BIFCV1.0";
constexpr std::string_view tis_signature = "TIS V1  ";
constexpr long long header_size = 20;
// An entry as save_biff fills it: its number at +0, data offset at +4, size at +8 and type at +12.
// The bytes after the type stay zero.
constexpr long long file_entry_size = 16;
// An entry as save_biff fills it: the shifted tileset number at +0, data offset at +4, tile count
// at +8, tile size at +12 and type at +16.
constexpr long long tileset_entry_size = 20;
constexpr long long bifc_first_block = 12;
constexpr long long tile_size_written = 5120;
constexpr size_t copy_chunk = 10240;
constexpr long long read_ahead = 32768;

// The range in half-open form for messages: start 20 and length 16 give "[20, 36)".
std::string range_text(long long start, long long length) {
  return sprintf("[%d, %d)", start, start + length);
}

// Up to count bytes at offset off of the descriptor into buf; fewer only
// at the end of the file. Returns how many were read.
size_t pread_up_to(const Archive& a, long long off, char* buf, size_t count) {
  size_t done = 0;
  while (done < count) {
    // One pread may return less than asked, so the loop goes on from off + done. The offset is
    // passed explicitly, so the descriptor's own position is neither used nor moved.
    ssize_t n = ::pread(a.descriptor(), buf + done, count - done, static_cast<off_t>(off + done));
    // An interrupted call has read nothing, so it is repeated with done unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) sys_error(a.path);
    // Zero bytes means the end of the file; the caller learns of it from the smaller count
    // returned.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Exactly count bytes at offset off of the descriptor.
void read_at(const Archive& a, long long off, char* buf, size_t count) {
  const size_t done = pread_up_to(a, off, buf, count);
  if (done < count) throw Failure(sprintf("read %d of %d bytes from [%s]", done, count, a.path));
}

// Exactly count bytes at off of a plain archive. A request that starts
// where the previous one ended (entries read in table order) reads ahead,
// and the next requests are served from what was read.
void read_plain(Archive& a, long long off, char* buf, size_t count) {
  auto& w = a.ahead;
  const long long end = off + static_cast<long long>(count);
  // A negative start marks an empty window. The request must lie wholly inside: a window of 32768
  // bytes from 1000 serves [2000, 2500) by copying from position 1000 of the buffer, while a
  // request that crosses its end is read from the file.
  if (w.start >= 0 && off >= w.start && end <= w.start + static_cast<long long>(w.bytes.size())) {
    std::memcpy(buf, w.bytes.data() + (off - w.start), count);
  } else if (off == w.last_end && count < read_ahead / 2 && end <= a.file_size) {
    // The window is declared empty while its buffer is overwritten. If read_at throws, no later
    // request can take half-filled bytes for file content.
    w.start = -1;
    // The window is cut at the end of the file so that read_at can fill it exactly. It still holds
    // the whole request, which is under 16384 bytes and was just found to end inside the file.
    w.bytes.resize(static_cast<size_t>(std::min<long long>(read_ahead, a.file_size - off)));
    read_at(a, off, w.bytes.data(), w.bytes.size());
    w.start = off;
    std::memcpy(buf, w.bytes.data(), count);
  } else {
    read_at(a, off, buf, count);
  }
  // This is recorded for requests served from the window too, so a sequential run is still
  // recognised when it leaves the window and the next one is loaded.
  w.last_end = end;
}

// Up to count bytes at off; fewer only at the end of the file.
std::string read_up_to(const Archive& a, long long off, size_t count) {
  // The string is made at full size for pread to fill, then cut to what arrived, so the padding
  // zeros are never returned.
  std::string b(count, '\0');
  b.resize(pread_up_to(a, off, b.data(), count));
  return b;
}

// Reads block headers until the blocks found cover the uncompressed
// content up to end, or the file ends. Returns the end of what is covered.
long long find_blocks(Archive& a, long long end) {
  // The scan state lives in the archive: blocks found earlier stay listed and next_header tells
  // where to go on. Asking again for a range already covered therefore reads nothing.
  auto& s = a.bifc;
  auto covered = [&] { return s.blocks.empty() ? 0 : s.blocks.back().start + s.blocks.back().size; };
  while (!s.complete && covered() < end) {
    const long long at = s.next_header;
    const std::string h = read_up_to(a, at, 8);
    // No bytes at a header position is the regular end of the archive. Setting complete stops
    // later calls from probing the file again; one to seven bytes are an error instead.
    if (h.empty()) {
      s.complete = true;
      break;
    }
    if (h.size() < 8) throw Failure(sprintf("BIFC block header at byte %d is cut short", at));
    block b;
    b.at = at;
    // Blocks follow each other without gaps in the uncompressed content: sizes 100 and 50 give
    // starts 0 and 100 and a covered end of 150. The binary search in read_range relies on this
    // order.
    b.start = covered();
    b.size = uint32_of_str_off(h, 0);
    b.packed = uint32_of_str_off(h, 4);
    // The 8 bytes of the block header are counted too. The check comes before the block is listed,
    // so inflate_block can size its input buffer from packed without exceeding the file.
    if (b.packed > a.file_size - at - 8)
      throw Failure(sprintf("BIFC block at byte %d holds %d compressed bytes, past the end of the file (%d bytes)", at,
                            b.packed, a.file_size));
    // A block claiming more than its stream can hold is damaged (and must
    // not size a buffer).
    if (b.size > cbif::max_inflation * b.packed + 64)
      throw Failure(sprintf("BIFC block at byte %d is damaged: %d bytes cannot inflate to %d", at, b.packed, b.size));
    s.blocks.push_back(b);
    // The compressed bytes are skipped, not read: a header at byte 200 with 100 packed bytes puts
    // the next header at 308.
    s.next_header = at + 8 + b.packed;
  }
  return covered();
}

// The inflated bytes of block k (kept until another block is inflated).
const std::string& inflate_block(Archive& a, size_t k) {
  auto& s = a.bifc;
  // One inflated block is kept, so small entries read in order from the same block inflate it
  // once. The returned reference points to this shared buffer and its content changes when another
  // block is inflated.
  if (s.cached == static_cast<long long>(k)) return s.inflated;
  const block& b = s.blocks[k];
  // The cache is marked empty before its buffer changes, so a failed read or inflation cannot
  // leave damaged bytes filed under a block number.
  s.cached = -1;
  s.packed.resize(static_cast<size_t>(b.packed));
  // The compressed stream starts right after the 8 header bytes of the block.
  read_at(a, b.at + 8, s.packed.data(), s.packed.size());
  s.inflated.resize(static_cast<size_t>(b.size));
  cbif::uncompress_into(s.packed, s.inflated.data(), s.inflated.size());
  s.cached = static_cast<long long>(k);
  return s.inflated;
}

// Fails unless [start, start + length) lies inside the archive's
// (uncompressed) content.
void check_range(Archive& a, long long start, long long length) {
  // Negative values are refused first, because the comparisons below look only at the end of the
  // range.
  if (start < 0 || length < 0) out_of_bounds();
  const long long end = start + length;
  if (!a.compressed) {
    if (end > a.file_size)
      throw Failure(sprintf("BIFF data %s lies past the end of the file (%d bytes)", range_text(start, length),
                            a.file_size));
    return;
  }
  // This reads block headers just far enough to cover end and inflates nothing, so checking a
  // range costs little even in a large archive.
  const long long covered = find_blocks(a, end);
  if (covered < end)
    throw Failure(sprintf("BIFC data %s lies past the end of the content (%d bytes)", range_text(start, length),
                          covered));
}

// Hands the bytes [start, start + length) of the archive's content to
// piece, in order; fails before any piece when the range lies outside.
template <class F>
void read_range(Archive& a, long long start, long long length, F&& piece) {
  // An empty range succeeds without a check, whatever its start, and piece is not called.
  if (length == 0) return;
  check_range(a, start, length);
  const long long end = start + length;
  if (!a.compressed) {
    // The buffer is reused for every piece, so a view handed to piece is valid only during that
    // call. A range of 25000 bytes arrives as 10240, 10240 and 4520.
    std::string buf(static_cast<size_t>(std::min<long long>(length, copy_chunk)), '\0');
    for (long long at = start; at < end;) {
      const size_t n = static_cast<size_t>(std::min<long long>(static_cast<long long>(buf.size()), end - at));
      read_plain(a, at, buf.data(), n);
      piece(std::string_view(buf.data(), n));
      at += static_cast<long long>(n);
    }
    return;
  }
  // check_range has already listed the blocks up to end, so the list does not change while this
  // reference and the search below use it.
  const auto& blocks = a.bifc.blocks;
  // The first block that ends after start.
  size_t k = static_cast<size_t>(
      std::upper_bound(blocks.begin(), blocks.end(), start,
                       [](long long v, const block& b) { return v < b.start + b.size; }) -
      blocks.begin());
  for (; k < blocks.size() && blocks[k].start < end; ++k) {
    const long long bs = blocks[k].start, us = blocks[k].size;
    // A block without content would give an empty piece, and inflating it would throw out the
    // cached one.
    if (us == 0) continue;
    const std::string& data = inflate_block(a, k);
    // The range is clipped to the block and made relative to its start. With blocks [0, 100) and
    // [100, 150), the range [80, 120) takes bytes 80 to 100 of the first and 0 to 20 of the
    // second.
    const long long from = std::max(start, bs) - bs;
    const long long to = std::min(end, bs + us) - bs;
    piece(std::string_view(data).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
  }
}

// The whole range as one byte string, sized only once the range is known
// to lie inside the archive.
std::string read_whole(Archive& a, long long start, long long length) {
  if (length == 0) return {};
  check_range(a, start, length);
  if (!a.compressed) {
    std::string out(static_cast<size_t>(length), '\0');
    // A plain range is read in one request rather than in chunks, so a run of small neighbouring
    // entries can be served from the read-ahead window.
    read_plain(a, start, out.data(), out.size());
    return out;
  }
  std::string out;
  out.reserve(static_cast<size_t>(length));
  read_range(a, start, length, [&](std::string_view p) { out += p; });
  return out;
}

// The size of a tileset's tiles, refused when it cannot be a size at all.
long long tile_bytes(const Archive& a, const tileset_entry& t) {
  // Both numbers come from 32-bit fields and their product can exceed 64 signed bits, so the limit
  // is tested by division before multiplying. Half of the maximum leaves room for adding the data
  // offset in check_range.
  if (t.tiles != 0 && t.tile_size > LLONG_MAX / 2 / t.tiles)
    throw Failure(sprintf("BIFF [%s]: tileset of %d tiles of %d bytes is too large", a.path, t.tiles, t.tile_size));
  return t.tiles * t.tile_size;
}

// The string must start at byte 0 of the archive's content, as table_off counts from there. The
// caller runs check_tables first, which also keeps damaged counts from sizing the two reserves.
void parse_tables(Archive& a, std::string_view tables, long long table_off, long long n_files, long long n_tiles) {
  a.files.reserve(static_cast<size_t>(n_files));
  for (long long i = 0; i < n_files; ++i) {
    const long long at = table_off + file_entry_size * i;
    // Only offset and size are kept. The number stored at the start of the entry is ignored; a
    // file is found by its position in the table.
    a.files.push_back({uint32_of_str_off(tables, at + 4), uint32_of_str_off(tables, at + 8)});
  }
  // The tileset table has no offset of its own: it begins where the file table ends.
  const long long tiles_off = table_off + file_entry_size * n_files;
  a.tilesets.reserve(static_cast<size_t>(n_tiles));
  for (long long j = 0; j < n_tiles; ++j) {
    const long long at = tiles_off + tileset_entry_size * j;
    a.tilesets.push_back(
        {uint32_of_str_off(tables, at + 4), uint32_of_str_off(tables, at + 8), uint32_of_str_off(tables, at + 12)});
  }
}

// The numbers of a BIFF V1 header: counts, table offset, and where the
// tables end.
struct Header {
  // tables_end is the first byte after both tables, and is computed rather than read.
  long long files, tilesets, table_off, tables_end;
};
Header read_header(std::string_view head) {
  if (head.size() < static_cast<size_t>(header_size))
    throw Failure(sprintf("BIFF header cut short (%d of %d bytes)", head.size(), header_size));
  Header h;
  h.files = uint32_of_str_off(head, 8);
  h.tilesets = uint32_of_str_off(head, 12);
  h.table_off = uint32_of_str_off(head, 16);
  // With 2 files, 1 tileset and a table offset of 20 this is 20 + 32 + 20 = 72. Three 32-bit
  // inputs cannot overflow the 64-bit sum.
  h.tables_end = h.table_off + file_entry_size * h.files + tileset_entry_size * h.tilesets;
  return h;
}

// available is the file size for a plain archive and the covered uncompressed length for a
// compressed one.
void check_tables(const Header& h, long long available) {
  if (h.tables_end > available)
    throw Failure(sprintf("BIFF tables end at byte %d, past the end of the data (%d bytes)", h.tables_end, available));
}

// The descriptor of an input file of save_biff, closed when it goes.
struct Input_descriptor {
  // The destructor closes the descriptor on every way out of the scope, including a read that
  // throws.
  int fd;
  ~Input_descriptor() { platform::close(fd); }
};

// A short count from fwrite is reported as a system error under the name given in what.
void write_all(std::FILE* channel, std::string_view bytes, const std::string& what) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), channel) != bytes.size()) sys_error(what);
}

}  // namespace

Archive::~Archive() { close(); }

// The source is left with descriptor -1, so its destructor closes nothing and the descriptor has
// one owner.
Archive::Archive(Archive&& o) noexcept
    : path(std::move(o.path)),
      compressed(o.compressed),
      files(std::move(o.files)),
      tilesets(std::move(o.tilesets)),
      file_size(o.file_size),
      bifc(std::move(o.bifc)),
      ahead(std::move(o.ahead)),
      fd_(std::exchange(o.fd_, -1)) {}

Archive& Archive::operator=(Archive&& o) noexcept {
  // Without this test a self-move would close the very descriptor it is about to keep.
  if (this != &o) {
    // The descriptor held so far is closed before it is overwritten, or it would leak.
    close();
    path = std::move(o.path);
    compressed = o.compressed;
    files = std::move(o.files);
    tilesets = std::move(o.tilesets);
    file_size = o.file_size;
    bifc = std::move(o.bifc);
    ahead = std::move(o.ahead);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

void Archive::close() {
  if (fd_ >= 0) platform::close(fd_);
  // Resetting the number makes a second call harmless, such as the destructor's after an explicit
  // close.
  fd_ = -1;
}

Archive load_biff(const std::string& path) {
  try {
    Archive a;
    a.path = path;
    // The size must be known before anything is read through read_plain, find_blocks or
    // check_range, which use it as their limit.
    a.file_size = platform::stat(path).size;
    a.fd_ = platform::open(path, O_RDONLY);
    const std::string head = read_up_to(a, 0, header_size);
    if (head.size() < 8) throw Failure("not a valid BIFF file (wrong sig)");
    const std::string_view sig = std::string_view(head).substr(0, 8);
    if (sig == bifc_signature) {
      // This must be set before the first read_whole, which picks the block path by it. Otherwise
      // offsets would be taken as positions in the compressed file.
      a.compressed = true;
      stats::time("unmarshal compressed BIFF", [&] {
        // Asking for no more than the content holds lets read_header report a short header with
        // its byte counts, instead of check_range failing with a general range message.
        const std::string h = read_whole(a, 0, std::min(header_size, find_blocks(a, header_size)));
        const Header hd = read_header(h);
        // More headers are scanned only now, because the length of the tables is known only from
        // the header just read.
        check_tables(hd, find_blocks(a, hd.tables_end));
        parse_tables(a, read_whole(a, 0, hd.tables_end), hd.table_off, hd.files, hd.tilesets);
      });
      log_or_print("[%s] %d bytes (compressed), %d files, %d tilesets\n", path, a.file_size, a.files.size(),
                   a.tilesets.size());
    } else if (sig == biff_signature) {
      stats::time("unmarshal BIFF", [&] {
        const Header hd = read_header(head);
        check_tables(hd, a.file_size);
        parse_tables(a, read_whole(a, 0, hd.tables_end), hd.table_off, hd.files, hd.tilesets);
      });
      log_or_print("[%s] %d bytes, %d files, %d tilesets\n", path, a.file_size, a.files.size(), a.tilesets.size());
    } else {
      throw Failure("BIFF file signature unsupported: " + std::string(sig));
    }
    return a;
  } catch (const std::exception& e) {
    log_and_print("ERROR: BIFF [%s] cannot be loaded: %s\n", path, exn_text(e));
    throw;
  }
}

// quiet drops only the message; a bad index throws either way. The signed type lets a negative
// index be caught here.
void check_file(const Archive& a, long long i, bool quiet) {
  if (i >= 0 && i < static_cast<long long>(a.files.size())) return;
  if (!quiet)
    log_and_print(
        "ERROR: BIFF [%s] has file entries 0--%d, cannot extract file at entry %d (this BIFF and your KEY file don't "
        "match)\n",
        a.path, static_cast<long long>(a.files.size()) - 1, i);
  throw Failure("invalid biff file entry");
}

// The index counts from 0 in a.tilesets, whereas save_biff numbers tilesets from 1 in the
// resources it returns.
void check_tile(const Archive& a, long long i, bool quiet) {
  if (i >= 0 && i < static_cast<long long>(a.tilesets.size())) return;
  if (!quiet)
    log_and_print(
        "ERROR: BIFF [%s] has tileset entries 0--%d, cannot extract tileset at entry %d (this BIFF and your KEY file "
        "don't match)\n",
        a.path, static_cast<long long>(a.tilesets.size()) - 1, i);
  throw Failure("invalid biff tileset entry");
}

std::string tis_header(long long tiles, long long tile_size) {
  // The fields below fill the 24 bytes exactly; the tile data follows directly.
  std::string h(24, '\0');
  h.replace(0, 8, tis_signature);
  write_int(h, 8, tiles);
  write_int(h, 12, tile_size);
  write_int(h, 16, 24);
  write_int(h, 20, 64);
  return h;
}

std::string extract_file(Archive& a, long long i, bool quiet) {
  // The index is checked outside the try block, so a bad one gives its own message and not the
  // general extraction error as well.
  check_file(a, i, quiet);
  try {
    const file_entry& f = a.files[static_cast<size_t>(i)];
    return read_whole(a, f.offset, f.size);
  } catch (...) {
    if (!quiet) log_and_print("ERROR: BIFF [%s]: unable to extract file %d\n", a.path, i);
    throw;
  }
}

std::string extract_tis(Archive& a, long long i, bool quiet) {
  check_tile(a, i, quiet);
  try {
    const tileset_entry& t = a.tilesets[static_cast<size_t>(i)];
    const long long size = tile_bytes(a, t);
    // The archive holds only the tile data, so a header is built from the table's count and tile
    // size to give a complete TIS file.
    std::string out = tis_header(t.tiles, t.tile_size);
    out += read_whole(a, t.offset, size);
    return out;
  } catch (...) {
    if (!quiet) log_and_print("ERROR: BIFF [%s]: unable to extract tileset %d\n", a.path, i);
    throw;
  }
}

void copy_file(Archive& a, long long i, std::FILE* channel, bool is_tileset) {
  if (is_tileset)
    check_tile(a, i, false);
  else
    check_file(a, i, false);
  try {
    long long start, length;
    if (is_tileset) {
      const tileset_entry& t = a.tilesets[static_cast<size_t>(i)];
      start = t.offset;
      length = tile_bytes(a, t);
      check_range(a, start, length);  // before the header goes out
      write_all(channel, tis_header(t.tiles, t.tile_size), a.path);
    } else {
      const file_entry& f = a.files[static_cast<size_t>(i)];
      start = f.offset;
      length = f.size;
    }
    // The data goes out piece by piece, so a large entry of a plain archive needs only one chunk
    // of memory. An exception from write_all passes through read_range and ends the copy.
    read_range(a, start, length, [&](std::string_view p) { write_all(channel, p, a.path); });
  } catch (...) {
    log_and_print("ERROR: BIFF [%s]: unable to extract-copy file %d\n", a.path, i);
    throw;
  }
}

std::string read_compressed_biff(Archive& a, long long start, long long length) {
  // Despite the name this also works on a plain archive, since read_whole chooses by a.compressed.
  return read_whole(a, start, length);
}

void read_compressed_biff_internal(Archive& a, long long start, long long length,
                                   const std::function<void(std::string_view)>& piece) {
  read_range(a, start, length, piece);
}

std::string cbf_cache_path(const std::string& game_path, const std::string& archive) {
  size_t i = 0;
  // The name is cut at slashes, backslashes and colons, and each part is compared whole:
  // "data\..\x" is refused at its second part, while "a..b" passes. After the last part i becomes
  // size + 1, which ends the loop.
  while (i <= archive.size()) {
    size_t j = archive.find_first_of("/\\:", i);
    if (j == std::string::npos) j = archive.size();
    if (archive.compare(i, j - i, "..") == 0)
      throw Failure(sprintf("archive name [%s] leads out of the cache folder", archive));
    i = j + 1;
  }
  return game_path + "/cache/" + archive;
}

key_index save_biff(const key_index& index, const std::string& path, const std::vector<std::string>& files) {
  struct Input {
    long long size;
    std::string path, name, ext;
    int type;
    bool had_tis_header = false;
  };
  std::vector<Input> regular, tiles;
  long long total = 0;
  for (const auto& f : files) {
    const long long size = file_size(f);
    // Empty files are left out without a message and are not counted.
    if (size <= 0) continue;
    auto [name, ext] = split(basename(f));
    int type;
    try {
      type = key::key_of_ext(false, ext);
    } catch (const Not_found&) {
      log_only("WARNING: Not including [%s]: unknown resource type\n", f);
      continue;
    }
    Input in{size, f, uppercase(name), uppercase(ext), type};
    // The total uses the sizes on disk, before any TIS header is taken off, so it can exceed the
    // data stored.
    total += size;
    (type == key::tis_type ? tiles : regular).push_back(std::move(in));
  }
  const long long kept = static_cast<long long>(regular.size() + tiles.size());
  log_and_print("[%s] will contain %d resources totalling %d bytes\n", path, kept, total);

  // The new archive must be addressable by its locators.
  const long long archive_index = static_cast<long long>(index.biffs.size());
  // Files are numbered from 0, so one more than the highest index fits. Tilesets are numbered from
  // 1, which is why their limit below has no + 1.
  if (static_cast<long long>(regular.size()) > key::max_file_index + 1)
    throw Failure(sprintf("cannot build [%s]: %d files, at most %d fit in one archive", path, regular.size(),
                          key::max_file_index + 1));
  if (static_cast<long long>(tiles.size()) > key::max_tileset_index)
    throw Failure(sprintf("cannot build [%s]: %d tilesets, at most %d fit in one archive", path, tiles.size(),
                          key::max_tileset_index));
  if (archive_index > key::max_archive_index)
    throw Failure(sprintf("cannot build [%s]: the index already lists %d archives, the most it can address", path,
                          archive_index));

  const long long n_files = static_cast<long long>(regular.size());
  const long long n_tiles = static_cast<long long>(tiles.size());
  const long long head_size = header_size + file_entry_size * n_files + tileset_entry_size * n_tiles;
  std::string header(static_cast<size_t>(head_size), '\0');
  header.replace(0, 8, biff_signature);
  write_int(header, 8, n_files);
  write_int(header, 12, n_tiles);
  write_int(header, 16, header_size);
  // Data starts right after the tables. The offsets given out here hold only if the files are
  // later written in this same order, regular ones first and then tilesets.
  long long offset = head_size;
  for (long long i = 0; i < n_files; ++i) {
    const long long at = header_size + file_entry_size * i;
    const Input& in = regular[static_cast<size_t>(i)];
    write_int(header, at, i);
    write_int(header, at + 4, offset);
    write_int(header, at + 8, in.size);
    write_short(header, at + 12, in.type);
    offset += in.size;
  }
  for (long long j = 0; j < n_tiles; ++j) {
    const long long at = header_size + file_entry_size * n_files + tileset_entry_size * j;
    Input& in = tiles[static_cast<size_t>(j)];
    // A tileset is stored without its TIS header; read it before the
    // archive is opened, so a bad input leaves nothing half-written.
    std::string first(8, '\0');
    {
      const Input_descriptor fd{platform::open(in.path, O_RDONLY)};
      my_read(8, fd.fd, first.data(), in.path);
    }
    if (first == tis_signature) {
      if (in.size < 24) throw Failure(sprintf("[%s] is shorter than its TIS header", in.path));
      // The reduced size serves three uses: the tile count, the next offset and the number of
      // bytes copied later. The flag tells the copy step to skip the same 24 bytes.
      in.size -= 24;
      in.had_tis_header = true;
    }
    // The tileset number sits above the low 14 bits, which stay zero: the first tileset gets
    // 16384, the second 32768.
    write_int(header, at, (j + 1) << 14);
    write_int(header, at + 4, offset);
    // The count follows from the data size, not from the input's own header: 15360 bytes give 3
    // tiles of 5120.
    write_int(header, at + 8, in.size / tile_size_written);
    write_int(header, at + 12, tile_size_written);
    write_short(header, at + 16, key::tis_type);
    offset += in.size;
  }
  // Offsets are stored in 32-bit fields. The final offset is the size of the whole archive, and it
  // is tested before the backup and before any output.
  if (offset > 0xFFFFFFFFLL)
    throw Failure(sprintf("cannot build [%s]: %d bytes do not fit in one archive (at most 4 GB)", path, offset));

  // The old archive, if any, is backed up and replaced only once the new
  // one is complete: a failure half-way leaves it as it was.
  backup_if_extant(path);
  platform::Atomic_file replacement(path);
  std::FILE* out = replacement.channel();
  {
    write_all(out, header, path);
    std::string buf(copy_chunk, '\0');
    auto incorporate = [&](const Input& in) {
      const Input_descriptor fd{platform::open(in.path, O_RDONLY)};
      // Reading the header moves the descriptor to the tile data; its bytes in buf are overwritten
      // by the first chunk.
      if (in.had_tis_header) my_read(24, fd.fd, buf.data(), in.path);
      for (long long left = in.size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<long long>(left, copy_chunk));
        // Exactly the recorded size is copied, because the offsets already in the header depend on
        // it.
        my_read(n, fd.fd, buf.data(), in.path);
        write_all(out, std::string_view(buf.data(), n), path);
        left -= static_cast<long long>(n);
      }
      log_only("[%s] incorporating [%s]\n", path, in.path);
    };
    // This order must match the one in which the offsets were assigned above.
    for (const auto& in : regular) incorporate(in);
    for (const auto& in : tiles) incorporate(in);
  }
  // The commit has to come before file_size(path) below, which measures the finished archive for
  // its index entry.
  replacement.commit();

  key_index k;
  // The new index starts from a copy, so the caller's index stays unchanged.
  k.biffs = index.biffs;
  biff_entry e;
  e.length = file_size(path);
  e.name = key::index_name(path);
  e.locations = 1;
  k.biffs.push_back(std::move(e));

  // Old resources then the new files, newest first, each (name, type)
  // kept once; then the new tilesets.
  std::vector<resource_entry> merged;
  merged.reserve(index.resources.size() + regular.size() + tiles.size());
  for (const auto& r : index.resources) merged.push_back(r);
  for (long long i = 0; i < n_files; ++i)
    merged.push_back({regular[static_cast<size_t>(i)].name, regular[static_cast<size_t>(i)].type, static_cast<int>(i),
                      0, static_cast<int>(archive_index)});
  // Reversing puts the newest entry of a name first, and the loop below keeps the first it meets.
  // If an old archive and the new one both hold SWORD with the same type, the new entry stays and
  // the old one is logged as a duplicate.
  std::reverse(merged.begin(), merged.end());
  struct Pair_hash {
    size_t operator()(const std::pair<std::string, int>& p) const noexcept {
      return std::hash<std::string>{}(p.first) * 31 + static_cast<size_t>(p.second);
    }
  };
  std::unordered_set<std::pair<std::string, int>, Pair_hash> seen;
  seen.reserve(2 * merged.size());
  for (auto& r : merged) {
    // insert copies the name into the set, so r can still be moved from afterwards.
    if (seen.insert({r.name, r.type}).second)
      k.resources.push_back(std::move(r));
    else
      log_only("KEY: Duplicate: %s.%x\n", r.name, r.type);
  }
  // The tileset number is j + 1, matching the number shifted into the archive's own table, and the
  // file index is 0.
  for (long long j = 0; j < n_tiles; ++j)
    k.resources.push_back({tiles[static_cast<size_t>(j)].name, key::tis_type, 0, static_cast<int>(j + 1),
                           static_cast<int>(archive_index)});
  // The table follows the new arrays, as loading the saved file gives it.
  k.table = key::table_of_resources(k.resources);
  return k;
}

}  // namespace kemlu::biff
