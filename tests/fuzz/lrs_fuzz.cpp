// Compressed file streams.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dat/utils.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto stored = fuzz::bytes_of(data, size);
  auto out = dat::decompress_lrs(stored);
  if (size < 4) {
    fuzz::require(out && std::equal(out->begin(), out->end(), stored.begin(), stored.end()),
                  "a stream shorter than its length word comes back unchanged");
    return 0;
  }
  std::uint32_t declared = 0;
  std::memcpy(&declared, data, 4);
  // The output is empty only before the first item, so only a first item that is a back-reference
  // with both bytes and a non-zero distance finds nothing to copy.
  const bool leading_reference = declared > 0 && size >= 7 && (data[4] & 0x80) != 0 && (data[5] | (data[6] >> 4)) != 0;
  fuzz::require(out.has_value() != leading_reference, "corrupt exactly when the first item copies from nothing");
  if (!out) return 0;
  fuzz::require(out->size() <= declared, "never more than the declared length");
  // A flag byte governs at most eight items of at most 17 bytes each, two stored bytes apiece.
  fuzz::require(out->size() <= 8 * (size - 4), "never more than eight bytes per stored byte");
  return 0;
}
