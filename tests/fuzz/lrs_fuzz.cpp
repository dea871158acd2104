// Compressed file streams.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dat/utils.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto out = dat::decompress_lrs(fuzz::bytes_of(data, size));
  if (!out || size < 4) return 0;
  std::uint32_t declared = 0;
  std::memcpy(&declared, data, 4);
  fuzz::require(out->size() <= declared, "never more than the declared length");
  return 0;
}
