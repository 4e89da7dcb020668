// Patch arrays and offset arrays.
//
// | kind | written | effect |
// |---|---|---|
// | PATCH_DEFINE_ARRAY | PATCH_DEFINE_ARRAY / DEFINE_ARRAY array BEGIN texts END | array elements 0, 1, ... |
// | DEFINE_ASSOCIATIVE_ARRAY | DEFINE_ASSOCIATIVE_ARRAY / PATCH_DEFINE_ASSOCIATIVE_ARRAY array BEGIN key => value ... END | array elements by key |
// | PATCH_CLEAR_ARRAY | PATCH_CLEAR_ARRAY / CLEAR_ARRAY array | forgets the array's keys |
// | PATCH_PHP_EACH | PATCH_PHP_EACH / PHP_EACH array AS key => value BEGIN patches END | loop over an array |
// | GET_OFFSET_ARRAY | GET_OFFSET_ARRAY array seven values (or ITM_V10_HEADERS, ITM_V10_GEN_EFFECTS, WMP_AREAS, WMP_LINKS) | array of entry offsets read from the buffer |
// | GET_OFFSET_ARRAY2 | GET_OFFSET_ARRAY2 array base seven values (or base ITM_V10_HEAD_EFFECTS) | the same, count and index read relative to the base |
//
// The array kinds share their rules with the action side (tparray.h).
// GET_OFFSET_ARRAY reads an offset, a count and a first index from the
// buffer (each a position and a size of 0, 2 or 4 bytes) and makes
// element j the offset of entry index + j: offset + (index + j) * length,
// in 32-bit arithmetic.
#include <cstdint>

#include "base/error.h"
#include "base/util.h"
#include "install/tparray.h"
#include "install/tppatch_kinds.h"
#include "install/tppe.h"

namespace kemlu::tppatch {

namespace {

// One field of the layout: its position, then its size, evaluated against
// the buffer; a size of 0 gives 0 without reading.
std::int32_t read_field(const Context& c, const std::string& buffer, const Patch_Exp& position, const Patch_Exp& size) {
  const std::int32_t at = tppe::eval_pe(buffer, c.g, position);
  const std::int32_t n = tppe::eval_pe(buffer, c.g, size);
  if (n == 0) return 0;
  if (n != 2 && n != 4) throw Failure("TP_PatchGetOffsetArray internal");
  if (at < 0 || static_cast<long long>(at) + n > static_cast<long long>(buffer.size())) {
    log_and_print("ERROR: illegal %d-byte read from offset %d of %d-byte file %s\n", n, at, buffer.size(), c.file);
    throw Failure(c.file + ": read out of bounds (GET_OFFSET_ARRAY)");
  }
  return n == 2 ? short_of_str_off(buffer, at) : int32_of_str_off(buffer, at);
}

// offset + (index + j) * length, wrapping at 32 bits.
std::int32_t entry_offset(std::int32_t offset, std::int32_t index, std::int32_t j, std::int32_t length) {
  const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  return static_cast<std::int32_t>(u(offset) + (u(index) + u(j)) * u(length));
}

}  // namespace

void patch(const Context&, std::string&, const Tp_Patch::PATCH_DEFINE_ARRAY& p) {
  tparray::define_array(p.array, p.values);
}

void patch(const Context&, std::string&, const Tp_Patch::DEFINE_ASSOCIATIVE_ARRAY& p) {
  tparray::define_associative_array(p.array, p.entries);
}

void patch(const Context&, std::string&, const Tp_Patch::PATCH_CLEAR_ARRAY& p) { tparray::clear_array(*p.array); }

void patch(const Context& c, std::string& buffer, const Tp_Patch::PATCH_PHP_EACH& p) {
  tparray::php_each(*p.array, *p.key, *p.value, [&] { process_patches(c, buffer, p.body); });
}

// A count that even one-byte entries could not fit into the buffer comes
// from a damaged file: it fails instead of binding millions of elements.
void patch(const Context& c, std::string& buffer, const Tp_Patch::GET_OFFSET_ARRAY& p) {
  const auto& l = p.layout;
  const std::int32_t offset = read_field(c, buffer, *l[0], *l[1]);
  const std::int32_t count = read_field(c, buffer, *l[2], *l[3]);
  const std::int32_t index = read_field(c, buffer, *l[4], *l[5]);
  const std::int32_t length = tppe::eval_pe(buffer, c.g, *l[6]);
  if (util_state.debug_internal_flag)
    log_and_print("offset %d count %d index %d length %d\n", offset, count, index, length);
  if (count > 0 && static_cast<size_t>(count) > buffer.size()) {
    log_and_print("ERROR: GET_OFFSET_ARRAY count %d is beyond the %d-byte file %s\n", count, buffer.size(), c.file);
    throw Failure(c.file + ": count out of bounds (GET_OFFSET_ARRAY)");
  }
  tparray::declare(*p.array);
  for (std::int32_t j = 0; j < count; ++j) {
    const std::string at = std::to_string(entry_offset(offset, index, j, length));
    tparray::set_element(p.array, std::to_string(j), at);
  }
}

// The GET_OFFSET_ARRAY whose count and index positions are moved by the
// base (the offset position is not), run as a patch of its own.
void patch(const Context& c, std::string& buffer, const Tp_Patch::GET_OFFSET_ARRAY2& p) {
  const auto& l = p.layout;
  const Ref<Patch_Exp> base = tp::number_exp(tppe::eval_pe(buffer, c.g, *l[0]));
  const auto moved = [&](const Ref<Patch_Exp>& position) { return Patch_Exp::make(Patch_Exp::PLUS{position, base}); };
  const Ref<Tp_Patch> plain = Tp_Patch::make(
      Tp_Patch::GET_OFFSET_ARRAY{p.array, {l[1], l[2], moved(l[3]), l[4], moved(l[5]), l[6], l[7]}});
  process_patch2(c, buffer, *plain);
}

}  // namespace kemlu::tppatch
