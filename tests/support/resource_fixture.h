// Game files for tests that read their string references and effects:
// items, spells, effect files, creatures, stores and areas with only the
// fields those readers look at filled in, every other byte 0.
//
//   testing::item_file("ITM V1  ", {{12, 5}}, {{139, 7}})   // NAME2 = 5, one effect
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kemlu::testing {

/// One 48-byte effect record of an item or spell.
struct Effect_record {
  int opcode = 0;
  int parameter1 = 0;
  int parameter2 = 0;
};

/// (offset, 32-bit value) pairs written into a file.
using Fields = std::vector<std::pair<int, int>>;

/// bytes with each field written (the bytes grow with zeros as needed).
std::string with_fields(std::string bytes, const Fields& fields);

/// An item or spell (signature "ITM V1  ", "SPL V1  " ...) of a 0x72-byte
/// header holding the fields, then the effect records, whose offset the
/// header gives at 0x6A.
std::string item_file(std::string_view signature, const Fields& fields, const std::vector<Effect_record>& effects);

/// An "EFF V2.0" file of 272 bytes: opcode at 16, parameters at 28 and 32.
std::string eff_file(int opcode, int parameter1, int parameter2 = 0);

/// An area of the version given ("AREAV1.0" keeps its region count and
/// offset at 90 and 92, "AREAV9.1" at 106 and 108; any other signature
/// gets the V1.0 layout) with one 196-byte region per string reference,
/// each at 100 bytes into its region.
std::string area_file(std::string_view signature, const std::vector<int>& region_strings);

}  // namespace kemlu::testing
