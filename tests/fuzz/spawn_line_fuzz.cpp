// One spawn-list line.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_input.h"
#include "tools/inputs/spawn_line.h"

using namespace marrowline;

// Checks only that parsing arbitrary text returns without crashing; the parse result is discarded.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tools::parse_spawn_line(fuzz::text_of(data, size));
  return 0;
}
