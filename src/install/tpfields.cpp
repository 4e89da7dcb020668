// Range-checked header fields of game files (see tpfields.h).
#include "install/tpfields.h"

#include "base/error.h"
#include "base/util.h"

namespace kemlu::tpfields {

long long Fields::u32(long long off, std::string_view what) const {
  table(off, 1, 4, what);
  return uint32_of_str_off(bytes_, off);
}

int Fields::u16(long long off, std::string_view what) const {
  table(off, 1, 2, what);
  return short_of_str_off(bytes_, off);
}

void Fields::table(long long off, long long count, long long size, std::string_view what) const {
  // Offsets and counts come from 32-bit fields and sizes are small, so the
  // end below never overflows.
  const long long length = static_cast<long long>(bytes_.size());
  if (off < 0 || count < 0 || size < 0 || off > length || count * size > length - off) damaged(what);
}

void damaged(std::string_view kind, const std::string& file, std::string_view format, std::string_view detail) {
  log_and_print("ERROR: %s: [%s] is a damaged %s: %s\n", kind, file, format, detail);
  throw Failure(file + ": damaged " + std::string(format));
}

void Fields::damaged(std::string_view what) const {
  tpfields::damaged(kind_, file_, format_,
                    kemlu::sprintf("its %s lie past its %d bytes", what, static_cast<long long>(bytes_.size())));
}

}  // namespace kemlu::tpfields
