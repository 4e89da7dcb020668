// Range-checked header fields of game files, for the patches that edit
// creatures, stores, areas and saved games by raw offsets: every field and
// every table an offset and a count describe is checked against the file
// before it is used, and one that lies outside fails with a message naming
// the file, so that a damaged file never crashes, loops or sizes anything.
//
// Owns: the check and its message. Does not: know any format (the callers
// name the fields), or change the bytes.
#pragma once

#include <string>
#include <string_view>

namespace kemlu::tpfields {

/// Prints "ERROR: %s: [%s] is a damaged %s: %s\n" (kind, file, format,
/// detail) and fails with "FILE: damaged FORMAT".
[[noreturn]] void damaged(std::string_view kind, const std::string& file, std::string_view format,
                          std::string_view detail);

/// A game file's bytes as one patch reads them. The bytes are referred
/// to, not copied: checks see the file as it is at the time of each call.
class Fields {
 public:
  /// kind names the patch and format the file's kind ("store") in the
  /// messages; file is the name the buffer is reported under.
  Fields(std::string_view kind, const std::string& file, const std::string& bytes, std::string_view format)
      : kind_(kind), file_(file), bytes_(bytes), format_(format) {}

  /// The unsigned 32-bit or 16-bit little-endian value at off; what names
  /// the field in the message when it lies outside the file.
  long long u32(long long off, std::string_view what) const;
  int u16(long long off, std::string_view what) const;
  /// Fails unless count entries of size bytes from off lie inside the file.
  void table(long long off, long long count, long long size, std::string_view what) const;

  /// damaged() below, saying that the file's what lie past its end.
  [[noreturn]] void damaged(std::string_view what) const;

 private:
  std::string_view kind_;
  const std::string& file_;
  const std::string& bytes_;
  std::string_view format_;
};

}  // namespace kemlu::tpfields
