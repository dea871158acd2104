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
  // The first byte only picks the width and is not part of the record: a first byte of 7 gives 7 %
  // 3 = 1, so the prefix is two bytes.
  const unsigned width = kWidths[data[0] % 3];
  const std::uint8_t* record = data + 1;
  const std::size_t record_size = size - 1;
  RecordCursor c{fuzz::bytes_of(record, record_size)};
  auto text = dat::read_pstring(c, width);

  std::uint64_t length = 0;
  const bool whole = record_size >= width;
  // The prefix is read little-endian, so record bytes 05 01 with width 2 give a length of 0x0105 =
  // 261.
  for (unsigned i = 0; whole && i < width; ++i) length |= std::uint64_t{record[i]} << (8 * i);
  // Checking `whole` first keeps record_size - width from wrapping when the record is shorter than
  // its prefix.
  const bool fits = whole && record_size - width >= length;
  fuzz::require(text.has_value() == fits, "fails exactly when the prefix or the text runs short");
  if (!text) {
    fuzz::require(text.error().message == "failed to fill whole buffer", "a short string is a short read");
    return 0;
  }
  fuzz::require(is_valid_utf8(*text), "decoded text is UTF-8");
  fuzz::require(c.position() == width + length, "the prefix and the text are read, nothing more");
  return 0;
}
