// zlib wrappers: one-shot compress and uncompress, streaming inflation
// and the CBF-to-BIFF conversion. Owns the mapping of zlib's result codes
// to the program's failures; knows nothing of archive layouts beyond the
// CBF header.
#include "game/cbif.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/case_ins.h"
#include "base/util.h"

namespace kemlu::cbif {

// The base is initialised before the body runs, so msg is still intact for the argument and is
// moved only afterwards.
Error::Error(std::string msg) : kemlu::Error("Cbif.Error", {Arg(msg)}) { set_message(std::move(msg)); }

namespace {

constexpr const char* damaged = "invalid or incomplete deflate data";

// Paths in the conversion's messages are cut to 256 characters.
std::string cut(const std::string& path) { return path.substr(0, 256); }

// Ties inflateEnd to scope, so each throw in uncompress_into releases zlib's memory. z starts
// zeroed because inflateInit reads its allocator and input fields.
struct Inflater {
  z_stream z{};
  bool live = false;
  Inflater() {
    int rc = inflateInit(&z);
    if (rc != Z_OK) {
      zerr(rc);
      // Needed because zerr returns for a code it doesn't list; without it the object would pass
      // as initialised.
      throw Error(damaged);
    }
    live = true;
  }
  ~Inflater() {
    if (live) inflateEnd(&z);
  }
  // zlib's internal state points back to its z_stream, so a copy would be unusable and would end
  // the same state twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
};

}  // namespace

// Turns a zlib result into an exception, but returns normally for Z_OK and unlisted codes such as
// Z_BUF_ERROR. Callers holding a failure must therefore throw themselves afterwards.
void zerr(int code) {
  switch (code) {
    case Z_VERSION_ERROR: throw Error("zlib version mismatch!");
    case Z_MEM_ERROR: throw std::bad_alloc();
    case Z_DATA_ERROR: throw Error(damaged);
    case Z_STREAM_ERROR: throw Error("invalid compression level");
    case Z_ERRNO: sys_error("");
    default: return;
  }
}

std::string compress(int level, std::string_view bytes, long long start, long long length) {
  if (util_state.debug_internal_flag) log_and_print("Begin compress\n");
  // Subtracting start, already known to lie within the data, avoids the overflow that start +
  // length could cause. With 10 bytes and start 4, length may be at most 6.
  if (level < 0 || level > 9 || start < 0 || length < 0 || start > static_cast<long long>(bytes.size()) ||
      length > static_cast<long long>(bytes.size()) - start)
    throw Invalid_argument("Gz.compress");
  if (static_cast<unsigned long long>(length) > ULONG_MAX / 4) throw std::bad_alloc();
  // Gives zlib a valid address for an empty range, where the view's own pointer may be null.
  static const unsigned char nothing = 0;
  const auto* src = length ? reinterpret_cast<const unsigned char*>(bytes.data() + start) : &nothing;
  // First guess for incompressible data: length 1000 gives 1000 + 1 + 12 = 1013, length 0 gives
  // 12. If it is too small, Z_BUF_ERROR doubles it and compression restarts from the beginning.
  size_t cap = static_cast<size_t>(length + (length + 12) / 1000 + 12);
  for (;;) {
    std::string out(cap, '\0');
    // Reset on each pass: compress2 takes the capacity here and replaces it with the length
    // written.
    uLongf out_len = cap;
    int rc = compress2(reinterpret_cast<unsigned char*>(out.data()), &out_len, src, static_cast<uLong>(length), level);
    if (rc == Z_OK) {
      out.resize(out_len);
      return out;
    }
    if (rc != Z_BUF_ERROR) throw std::bad_alloc();
    cap *= 2;
  }
}

// Inflates one zlib stream that must yield exactly size bytes; out must have room for them. Longer
// or shorter output throws, possibly after part of out was written. Bytes following the stream's
// end are ignored.
void uncompress_into(std::string_view stream, char* out, size_t size) {
  Inflater inf;
  z_stream& z = inf.z;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(stream.data());
  size_t in_left = stream.size();
  unsigned char* o = reinterpret_cast<unsigned char*>(out);
  size_t out_left = size;
  unsigned char spill = 0;  // catches a byte beyond size
  for (;;) {
    // zlib counts in unsigned int, so larger buffers are passed in several rounds.
    const unsigned in_now = static_cast<unsigned>(std::min<size_t>(in_left, UINT_MAX));
    const bool full = out_left == 0;
    // A full buffer doesn't prove the stream has ended: its end marker and checksum may still be
    // unread. One spare byte lets inflate go on. With size 5, a 5-byte stream ends without
    // touching spill, while a sixth byte lands there and fails. Size 0 starts in this state.
    const unsigned out_now = full ? 1u : static_cast<unsigned>(std::min<size_t>(out_left, UINT_MAX));
    z.next_in = const_cast<unsigned char*>(in_left ? in : &spill);
    z.avail_in = in_now;
    z.next_out = full ? &spill : o;
    z.avail_out = out_now;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t used = in_now - z.avail_in;
    const size_t made = out_now - z.avail_out;
    in += used;
    in_left -= used;
    if (full) {
      if (made) throw Error("uncompress");
    } else {
      o += made;
      out_left -= made;
    }
    switch (rc) {
      case Z_STREAM_END:
        if (out_left) throw Error("wrong uncompressed size");
        return;
      case Z_OK:
        // Repeating a call that neither consumed nor produced anything would loop forever.
        if (used || made) continue;
        throw Error(damaged);
      case Z_BUF_ERROR:
        // No progress: the input is used up before the stream's end.
        if (in_left == 0 || (used == 0 && made == 0)) throw Error(damaged);
        continue;
      case Z_MEM_ERROR: throw std::bad_alloc();
      default: throw Error(damaged);  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
    }
  }
}

std::string uncompress(std::string_view bytes, long long start, long long length, long long size) {
  if (util_state.debug_internal_flag) log_and_print("Begin uncompress\n");
  if (start < 0 || length < 0 || size < 0 || start > static_cast<long long>(bytes.size()) ||
      length > static_cast<long long>(bytes.size()) - start)
    throw Invalid_argument("Gz.uncompress");
  std::string out(static_cast<size_t>(size), '\0');
  uncompress_into(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(length)), out.data(), out.size());
  return out;
}

// Inflates from source's current position and returns a zlib code instead of throwing, leaving
// both channels open for the caller. written counts the bytes handed to destination, even when a
// later step fails.
int inflate_stream(std::FILE* source, std::FILE* destination, long long& written) {
  written = 0;
  z_stream z{};
  int rc = inflateInit(&z);
  if (rc != Z_OK) return rc;
  std::vector<unsigned char> in(chunk_size), out(chunk_size);
  do {
    z.avail_in = static_cast<unsigned>(std::fread(in.data(), 1, chunk_size, source));
    if (std::ferror(source)) {
      inflateEnd(&z);
      return Z_ERRNO;
    }
    // Input ended before the stream did, or was empty. rc isn't Z_STREAM_END here, so the final
    // return reports Z_DATA_ERROR.
    if (z.avail_in == 0) break;
    z.next_in = in.data();
    // A completely filled output buffer may mean more is pending for the same input, so inflate
    // runs again until space is left over. If nothing was pending, that extra call gives
    // Z_BUF_ERROR, which is harmless and writes 0 bytes.
    do {
      z.avail_out = chunk_size;
      z.next_out = out.data();
      rc = inflate(&z, Z_NO_FLUSH);
      // No preset dictionary is ever supplied, so a stream asking for one can't be continued.
      if (rc == Z_NEED_DICT) rc = Z_DATA_ERROR;
      if (rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
        inflateEnd(&z);
        return rc;
      }
      const size_t have = chunk_size - z.avail_out;
      if (std::fwrite(out.data(), 1, have, destination) != have || std::ferror(destination)) {
        inflateEnd(&z);
        return Z_ERRNO;
      }
      written += static_cast<long long>(have);
    } while (z.avail_out == 0);
  } while (rc != Z_STREAM_END);
  inflateEnd(&z);
  return rc == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

// Reads the header in file order: signature, name length, name, uncompressed size, compressed
// size, then the stream. With a 13-byte name the sizes start at offset 25 and the stream at 33.
// Returns the uncompressed size.
long long cbf2bif(const std::string& cbf, const std::string& bif) {
  std::FILE* in = nullptr;
  try {
    in = platform::open_channel(cbf, platform::Channel::READ);
  } catch (const kemlu::Error&) {
    throw Error("failure opening file: " + cut(cbf));
  }
  struct Closer {
    // A reference, so setting in to null after the explicit fclose keeps this destructor from
    // closing it twice.
    std::FILE*& f;
    ~Closer() {
      if (f) std::fclose(f);
    }
  } closer{in};
  std::optional<platform::Atomic_file> out;
  try {
    out.emplace(bif);
  } catch (const kemlu::Error&) {
    throw Error("failure opening file: " + cut(bif));
  }

  auto read_exactly = [&](size_t n) {
    std::string b(n, '\0');
    if (std::fread(b.data(), 1, n, in) != n) throw Error(sprintf("Failed to read %d bytes from file %s", n, cut(cbf)));
    return b;
  };
  if (read_exactly(8) != "BIF V1.0") throw Error("incorrect CBF header for file " + cut(cbf));
  const int name_len = int_of_str(read_exactly(4));
  // Checked before the seek, since a negative length would move backwards and misplace every later
  // field.
  if (name_len <= 0 || name_len > 128) throw Error("corrupt CBF file " + cut(cbf));
  if (std::fseek(in, name_len, SEEK_CUR) != 0)
    throw Error(sprintf("failure seeking %d bytes into file %s", name_len, cut(cbf)));
  const long long size = uint32_of_str_off(read_exactly(4), 0);
  read_exactly(4);  // the compressed size, not needed

  long long written = 0;
  const int rc = inflate_stream(in, out->channel(), written);
  if (rc != Z_OK) {
    zerr(rc);
    throw Error(damaged);
  }
  // Must precede commit, so that output disagreeing with the header's size is never committed.
  if (written != size) throw Error("wrong uncompressed size");
  const bool closed = std::fclose(in) == 0;
  in = nullptr;
  if (!closed) throw Error("failure closing file " + cut(cbf));
  try {
    out->commit();
  } catch (const kemlu::Error&) {
    throw Error("failure closing file " + cut(bif));
  }
  return size;
}

}  // namespace kemlu::cbif
