// Landblock terrain records.
#include <cstddef>
#include <cstdint>

#include "dat/landblock.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto terrain = dat::CellLandblock::unpack(fuzz::bytes_of(data, size));
  fuzz::require(terrain.has_value() == (size >= 251), "a record fails exactly when it is short");
  return 0;
}
