// Landblock terrain records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "dat/landblock.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto terrain = dat::CellLandblock::unpack(fuzz::bytes_of(data, size));
  fuzz::require(terrain.has_value() == (size >= 251), "a record fails exactly when it is short");
  if (terrain) {
    std::uint32_t id = 0;
    std::memcpy(&id, data, sizeof id);
    fuzz::require(terrain->id == id && terrain->height[80] == data[250], "fields read from their offsets");
    return 0;
  }
  // The first field that does not lie wholly inside the record fails, with its one frame; only the
  // byte run of heights says so in its own words.
  const char* field = size < 4 ? "id" : size < 8 ? "has_objects" : size < 170 ? "terrain" : "height";
  const auto& e = terrain.error();
  fuzz::require(e.frames.size() == 1 &&
                    e.frames[0].message == "While parsing field '" + std::string(field) + "' in CellLandblock" &&
                    e.message == (size < 170 ? "failed to fill whole buffer" : "not enough bytes in reader"),
                "a short record fails at the field that holds its first missing byte");
  return 0;
}
