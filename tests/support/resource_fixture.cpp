// Game files for tests (see resource_fixture.h).
#include "support/resource_fixture.h"

#include "base/util.h"

namespace kemlu::testing {

std::string with_fields(std::string bytes, const Fields& fields) {
  for (const auto& [offset, value] : fields) {
    // A field takes 4 bytes: one at offset 139 in a text of 114 bytes grows it to 143.
    if (bytes.size() < static_cast<size_t>(offset) + 4) bytes.resize(static_cast<size_t>(offset) + 4, '\0');
    write_int32(bytes, offset, value);
  }
  return bytes;
}

std::string item_file(std::string_view signature, const Fields& fields, const std::vector<Effect_record>& effects) {
  std::string bytes = std::string(signature) + std::string(0x72 - signature.size(), '\0');
  // Written before the fields, so a field at 0x6A would win. Fields must start at 0x6E or lower;
  // beyond that the header grows and the effects no longer begin at 0x72.
  write_int(bytes, 0x6A, 0x72);
  bytes = with_fields(std::move(bytes), fields);
  for (const Effect_record& e : effects) {
    std::string block(48, '\0');
    write_short(block, 0, e.opcode);
    write_int32(block, 4, e.parameter1);
    write_int32(block, 8, e.parameter2);
    bytes += block;
  }
  return bytes;
}

std::string eff_file(int opcode, int parameter1, int parameter2) {
  // The 8-byte signature and 264 zeros make up the 272 bytes.
  return with_fields("EFF V2.0" + std::string(264, '\0'), {{16, opcode}, {28, parameter1}, {32, parameter2}});
}

std::string area_file(std::string_view signature, const std::vector<int>& region_strings) {
  const int count_at = signature == "AREAV9.1" ? 106 : 90;
  const int start = 0x200;
  std::string bytes = std::string(signature) + std::string(start - signature.size(), '\0');
  write_short(bytes, count_at, static_cast<long long>(region_strings.size()));
  // The offset follows directly after the 2-byte count.
  write_int(bytes, count_at + 2, start);
  bytes.resize(start + 196 * region_strings.size(), '\0');
  // Region 1, for example, has its string at 512 + 196 + 100 = 808.
  for (size_t i = 0; i < region_strings.size(); ++i) write_int32(bytes, static_cast<long long>(start + 196 * i + 100), region_strings[i]);
  return bytes;
}

}  // namespace kemlu::testing
