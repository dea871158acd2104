// Length-prefixed strings of every prefix width; the first byte picks the width.
#include <cstddef>
#include <cstdint>

#include "common/text.h"
#include "dat/utils.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr unsigned kWidths[] = {1, 2, 4};
  const unsigned width = kWidths[data[0] % 3];
  RecordCursor c{fuzz::bytes_of(data + 1, size - 1)};
  auto text = dat::read_pstring(c, width);
  if (!text) return 0;
  fuzz::require(is_valid_utf8(*text), "decoded text is UTF-8");
  fuzz::require(c.position() <= size - 1, "position within the input");
  return 0;
}
