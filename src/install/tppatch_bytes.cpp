// Byte reads and writes: the patches that edit binary game files field by
// field. Every offset, size and count is checked against the buffer before
// a byte is read or written; a range that does not fit (a negative offset,
// size or count included) prints the kind's out-of-bounds line (naming the
// file for the reads and writes) and fails, unless a read has an ELSE
// default.
//
// | kind | written | effect |
// |---|---|---|
// | READ_BYTE, READ_SBYTE | READ_BYTE / READ_SBYTE offset variable [ELSE value] | variable := the byte at the offset (0 to 255 / -128 to 127) |
// | READ_SHORT, READ_SSHORT | READ_SHORT / READ_SSHORT offset variable [ELSE value] | variable := the 16-bit little-endian value (unsigned / signed) |
// | READ_LONG, READ_SLONG | READ_LONG / READ_SLONG offset variable [ELSE value] | variable := the signed 32-bit little-endian value (one read) |
// | READ_ASCII | READ_ASCII offset variable [ELSE text] [(size) [NULL]] | variable := the bytes at the offset (8 and cut at a NUL by default) |
// | READ_STRREF | READ_STRREF[_F/_S/_FS] offset variable [ELSE text] | as GET_STRREF on the reference at the offset |
// | GET_STRREF | GET_STRREF[_F/_S/_FS] reference variable | variable := the text (or sound) of that string-table entry |
// | WRITE_BYTE, WRITE_SHORT, WRITE_LONG | WRITE_BYTE / WRITE_SHORT / WRITE_LONG offset value | 1, 2 or 4 bytes little-endian in place; THIS and STHIS hold the old value when the value needs them |
// | WRITE_ASCII | WRITE_ASCII / WRITE_EVALUATED_ASCII offset text [size] | the text (substituted for the second form), cut or NUL-padded to the size |
// | (WRITE_ASCII_LIST) | WRITE_ASCII_LIST offset texts | read as one WRITE_EVALUATED_ASCII of size 8 per text, the last text first |
// | WRITE_ASCII_TERMINATED | WRITE_ASCII_TERMINATED offset text | the substituted text and a NUL byte |
// | INSERT_BYTES | INSERT_BYTES offset count | count zero bytes inserted at the offset (0 to the length) |
// | DELETE_BYTES | DELETE_BYTES offset count | count bytes removed from the offset |
// | SAY | SAY offset string | 4-byte reference of the string (a new string of the run when needed) |
// | SAY_EVALUATED | SAY_EVALUATED offset text | as SAY for the substituted text |
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/util.h"
#include "base/var.h"
#include "compile/dc.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"

namespace kemlu::tppatch {

namespace {

using P = Tp_Patch;

long long length_of(const std::string& buffer) { return static_cast<long long>(buffer.size()); }

// Whether n bytes from offset o lie inside a buffer of len bytes.
bool fits(long long o, long long n, long long len) { return o >= 0 && n >= 0 && o <= len && n <= len - o; }

[[noreturn]] void read_out_of_bounds(const std::string& file, long long n, long long o, long long len) {
  log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", n, o, len, file);
  throw Failure(file + ": read out of bounds");
}

[[noreturn]] void write_out_of_bounds(const std::string& file, long long n, std::string_view shown, long long o,
                                      long long len) {
  log_and_print("ERROR: illegal %d-byte write (%s) offset %d of %d-byte file %s\n", n, shown, o, len, file);
  throw Failure(file + ": write out of bounds");
}

// Overwrites the bytes at o in place, after the write check that shows
// the bytes themselves.
void write_checked(const std::string& file, std::string& buffer, long long o, std::string_view bytes) {
  const long long n = static_cast<long long>(bytes.size());
  if (!fits(o, n, length_of(buffer))) write_out_of_bounds(file, n, bytes, o, length_of(buffer));
  if (n > 0) std::memcpy(buffer.data() + o, bytes.data(), bytes.size());
}

// The name a read binds: evaluated, then %NAME%-substituted.
std::string read_name(const pe_str& variable) { return var::get_string(tppe::eval_pe_str(variable)); }

// The integer of width bytes at o (checked by the caller).
std::int32_t integer_at(const std::string& buffer, long long o, int width, bool sign) {
  switch (width) {
    case 1: {
      const int b = byte_of_str_off(buffer, o);
      return sign ? signed_byte_of(b) : b;
    }
    case 2: {
      const int s = short_of_str_off(buffer, o);
      return sign ? signed_short_of(s) : s;
    }
    default: return int32_of_str_off(buffer, o);
  }
}

template <class K>
void read_integer(const std::string& file, game& g, const std::string& buffer, const K& p, int width, bool sign) {
  const std::int32_t o = tppe::eval_pe(buffer, g, *p.offset);
  const std::string name = read_name(*p.variable);
  std::int32_t v;
  if (fits(o, width, length_of(buffer))) {
    v = integer_at(buffer, o, width, sign);
  } else if (p.fallback) {
    v = tppe::eval_pe(buffer, g, **p.fallback);
  } else {
    read_out_of_bounds(file, width, o, length_of(buffer));
  }
  var::set_int32(name, v);
}

// GET_STRREF's work, shared with READ_STRREF: entry n of the female table
// (when asked for and loaded) or the male one, past its end a new string
// of this run, else "<Invalid Strref n>".
void bind_strref(game& g, std::int32_t n, const pe_str& variable, bool female, bool sound) {
  const std::string name = read_name(variable);
  const tlk_table* table = female ? g.female() : nullptr;
  const bool use_female = table != nullptr;
  if (!table) table = &g.dialog;
  var::set_string(name, dc::pretty_print_no_quote(*table, n, use_female, sound));
}

// The value of a WRITE_BYTE, WRITE_SHORT or WRITE_LONG. A value that
// cannot be evaluated as it stands is tried once more in a scope of its
// own where THIS and STHIS hold the unsigned and signed value now at the
// offset; the scope and everything bound in it end with the evaluation.
template <class Read, class Sread>
std::int32_t write_value(const Context& c, const std::string& buffer, std::int32_t o, const Patch_Exp& value) {
  bool& report = tppe::state.report_int_conversion;
  const bool remembered = report;
  report = false;
  try {
    const std::int32_t v = tppe::eval_pe(buffer, c.g, value);
    report = remembered;
    return v;
  } catch (...) {
  }
  report = remembered;
  var::var_push();
  std::int32_t v;
  try {
    const Ref<Patch_Exp> at = tp::number_exp(o);
    process_patch1(c.file, c.g, buffer, *Tp_Patch::make(Read{at, tp::get_pe_string("THIS"), std::nullopt}));
    process_patch1(c.file, c.g, buffer, *Tp_Patch::make(Sread{at, tp::get_pe_string("STHIS"), std::nullopt}));
    v = tppe::eval_pe(buffer, c.g, value);
  } catch (...) {
    var::var_pop();
    report = remembered;
    throw;
  }
  var::var_pop();
  report = remembered;
  return v;
}

template <class Read, class Sread, class K>
void write_integer(const Context& c, std::string& buffer, const K& p, int width) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  std::int32_t v = write_value<Read, Sread>(c, buffer, o, *p.value);
  std::string bytes;
  switch (width) {
    case 1:
      if (v < 0) v += 256;
      if (v < 0 || v > 255) throw Invalid_argument("Char.chr");
      bytes = str_of_byte(v);
      break;
    case 2: bytes = str_of_short(v); break;
    default: bytes = str_of_int32(v); break;
  }
  write_checked(c.file, buffer, o, bytes);
}

// SAY and SAY_EVALUATED: the index of ts written as 4 bytes; shown is the
// text the write check reports. A new string made here stays queued when
// the write fails.
template <class Shown>
void say(const Context& c, std::string& buffer, std::int32_t o, const tlk_string& ts, Shown&& shown) {
  const tlk_string index = dc::resolve_tlk_string(c.g, ts);
  if (!fits(o, 4, length_of(buffer))) write_out_of_bounds(c.file, 4, shown(), o, length_of(buffer));
  write_checked(c.file, buffer, o, str_of_int32(index.number));
}

}  // namespace

void read(const std::string& file, game& g, const std::string& buffer, const P::READ_BYTE& p) {
  read_integer(file, g, buffer, p, 1, false);
}
void read(const std::string& file, game& g, const std::string& buffer, const P::READ_SBYTE& p) {
  read_integer(file, g, buffer, p, 1, true);
}
void read(const std::string& file, game& g, const std::string& buffer, const P::READ_SHORT& p) {
  read_integer(file, g, buffer, p, 2, false);
}
void read(const std::string& file, game& g, const std::string& buffer, const P::READ_SSHORT& p) {
  read_integer(file, g, buffer, p, 2, true);
}
void read(const std::string& file, game& g, const std::string& buffer, const P::READ_LONG& p) {
  read_integer(file, g, buffer, p, 4, true);
}
void read(const std::string& file, game& g, const std::string& buffer, const P::READ_SLONG& p) {
  read_integer(file, g, buffer, p, 4, true);
}

void read(const std::string& file, game& g, const std::string& buffer, const P::READ_ASCII& p) {
  const std::int32_t o = tppe::eval_pe(buffer, g, *p.offset);
  const std::int32_t size = tppe::eval_pe(buffer, g, *p.size);
  const std::string name = read_name(*p.variable);
  std::string text;
  if (fits(o, size, length_of(buffer))) {
    std::string_view field = std::string_view(buffer).substr(static_cast<size_t>(o), static_cast<size_t>(size));
    if (p.stop_at_nul) field = field.substr(0, field.find('\0'));
    text = std::string(field);
  } else if (p.fallback) {
    text = var::get_string(*p.fallback);
  } else {
    read_out_of_bounds(file, size, o, length_of(buffer));
  }
  var::set_string(name, std::move(text));
}

void read(const std::string& file, game& g, const std::string& buffer, const P::READ_STRREF& p) {
  const std::int32_t o = tppe::eval_pe(buffer, g, *p.offset);
  if (fits(o, 4, length_of(buffer))) {
    bind_strref(g, int32_of_str_off(buffer, o), *p.variable, p.female, p.sound);
  } else if (p.fallback) {
    const std::string name = read_name(*p.variable);
    var::set_string(name, var::get_string(*p.fallback));
  } else {
    read_out_of_bounds(file, 4, o, length_of(buffer));
  }
}

void read(const std::string&, game& g, const std::string& buffer, const P::GET_STRREF& p) {
  bind_strref(g, tppe::eval_pe(buffer, g, *p.number), *p.variable, p.female, p.sound);
}

void patch(const Context& c, std::string& buffer, const P::WRITE_BYTE& p) {
  write_integer<P::READ_BYTE, P::READ_SBYTE>(c, buffer, p, 1);
}
void patch(const Context& c, std::string& buffer, const P::WRITE_SHORT& p) {
  write_integer<P::READ_SHORT, P::READ_SSHORT>(c, buffer, p, 2);
}
void patch(const Context& c, std::string& buffer, const P::WRITE_LONG& p) {
  write_integer<P::READ_LONG, P::READ_SLONG>(c, buffer, p, 4);
}

void patch(const Context& c, std::string& buffer, const P::WRITE_ASCII& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  std::string text = tppe::eval_pe_str(*p.text);
  if (p.evaluate) text = var::get_string(text);
  if (p.size) {
    const std::int32_t size = tppe::eval_pe(buffer, c.g, **p.size);
    if (size < 0) write_out_of_bounds(c.file, size, text, o, length_of(buffer));
    text = str_to_exact_size(text, size);
  }
  write_checked(c.file, buffer, o, text);
}

void patch(const Context& c, std::string& buffer, const P::WRITE_ASCII_TERMINATED& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  std::string text = var::get_string(p.text);
  text.push_back('\0');
  write_checked(c.file, buffer, o, text);
}

void patch(const Context& c, std::string& buffer, const P::INSERT_BYTES& p) {
  const std::int32_t n = tppe::eval_pe(buffer, c.g, *p.count);
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  const long long len = length_of(buffer);
  if (n < 0 || o < 0 || o > len) {
    log_and_print("INSERT_BYTES out of bounds - file is long %d, point given is %d\n", len, o);
    throw Failure("INSERT_BYTES out of bounds");
  }
  buffer.insert(static_cast<size_t>(o), static_cast<size_t>(n), '\0');
}

void patch(const Context& c, std::string& buffer, const P::DELETE_BYTES& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  const std::int32_t n = tppe::eval_pe(buffer, c.g, *p.count);
  const long long len = length_of(buffer);
  if (!fits(o, n, len)) {
    log_and_print("DELETE_BYTES out of bounds - file is long %d, point given is %d, bytes were %d\n", len, o, n);
    throw Failure("DELETE_BYTES out of bounds");
  }
  buffer.erase(static_cast<size_t>(o), static_cast<size_t>(n));
}

void patch(const Context& c, std::string& buffer, const P::SAY& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  say(c, buffer, o, p.text, [&] { return dc::single_string_of_tlk_string(c.g, p.text); });
}

void patch(const Context& c, std::string& buffer, const P::SAY_EVALUATED& p) {
  const std::int32_t o = tppe::eval_pe(buffer, c.g, *p.offset);
  const std::string text = var::get_string(p.text);
  say(c, buffer, o, tlk_string::local_string(lse{text, "", text, ""}), [&] { return text; });
}

}  // namespace kemlu::tppatch
