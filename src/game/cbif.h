// The program's use of zlib: one-shot compression of a byte range,
// one-shot decompression to a size known in advance, streaming inflation
// from one channel into another, and the conversion of a single-stream
// compressed archive (".cbf") into a plain one. Every compressed format
// of the program (block-compressed archives, compressed images, saved
// games, the compression patches of scripts) goes through here.
//
// Damaged data is never passed off as good: a stream that zlib finds
// invalid, whose checksum does not match, or that inflates to another
// size than expected fails.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/error.h"

namespace kemlu::cbif {

/// The failure of the compression routines: a message.
struct Error : kemlu::Error {
  explicit Error(std::string msg);
};

/// The zlib stream of bytes[start, start + length) at level 0-9 (prints
/// "Begin compress\n" first under --debug-vorn). A bad level or range
/// fails with Invalid_argument("Gz.compress").
std::string compress(int level, std::string_view bytes, long long start, long long length);

/// No zlib stream of n bytes inflates to more than max_inflation * n + 64
/// bytes (deflate expands a byte to at most 1032): a stated size beyond
/// that cannot be what the stream holds, and readers refuse it before
/// making room for it.
inline constexpr long long max_inflation = 1032;

/// The size bytes that the zlib stream bytes[start, start + length)
/// inflates to (prints "Begin uncompress\n" first under --debug-vorn).
/// A bad range fails with Invalid_argument("Gz.uncompress"); a stream
/// holding more than size bytes with Error("uncompress"), one holding
/// fewer with Error("wrong uncompressed size"), a damaged or cut stream
/// with Error("invalid or incomplete deflate data").
std::string uncompress(std::string_view bytes, long long start, long long length, long long size);

/// uncompress of a whole stream into out[0, size), with its failures.
void uncompress_into(std::string_view stream, char* out, size_t size);

/// Raises the failure of a zlib result code: -6 Error("zlib version
/// mismatch!"), -4 out of memory, -3 Error("invalid or incomplete deflate
/// data"), -2 Error("invalid compression level"), -1 the system error of
/// errno; any other code raises nothing.
void zerr(int code);

/// Size of the chunks in which inflate_stream reads and writes.
inline constexpr size_t chunk_size = 16384;

/// Inflates one zlib stream from source into destination in chunks of
/// chunk_size bytes, until the stream ends. Returns 0 at the stream's
/// end, -3 when the input ends first, the stream is damaged or asks for a
/// dictionary, -1 on a read or write error, or zlib's own code; written
/// receives the number of bytes written.
int inflate_stream(std::FILE* source, std::FILE* destination, long long& written);

/// Converts the CBF file cbf ("BIF V1.0": name length, name, sizes, one
/// zlib stream) into the plain archive bif and returns the uncompressed
/// size its header gives. The archive is written aside and put in place
/// only when the whole stream inflated to exactly that size, so a failed
/// conversion never leaves a cut archive behind. Failures are Error with
/// "failure opening file: %.256s", "Failed to read %d bytes from file
/// %.256s", "incorrect CBF header for file %.256s", "corrupt CBF file
/// %.256s", "failure seeking %d bytes into file %.256s", "failure closing
/// file %.256s", "wrong uncompressed size" or the stream's failure.
long long cbf2bif(const std::string& cbf, const std::string& bif);

}  // namespace kemlu::cbif
