// The `--landblocks` text and single hexadecimal ids. An input starting with '@' is a list file:
// the rest is written to a scratch file and the spec names that file, so the fuzzer varies the
// file's content rather than guessing paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/inputs/landblock_spec.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  // Both readers take valid UTF-8 only: the command line is checked before they see it.
  if (!text.empty() && text.front() == '@') {
    static const auto path = fuzz::scratch_file("marrowline-landblocks-fuzz");
    fuzz::write_scratch(path, fuzz::bytes_of(data + 1, size - 1));
    (void)tools::parse_landblock_spec("@" + path.string());
    return 0;
  }
  if (!is_valid_utf8(text)) return 0;
  (void)tools::parse_hex_u32(text);
  (void)tools::parse_landblock_spec(text);
  return 0;
}
