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
  const auto id = tools::parse_hex_u32(text);
  const auto trimmed = trim_unicode_white_space(text);
  // Blanks before an '@' still make a list file, named by whatever follows: not a path to read.
  if (trimmed.starts_with('@')) return 0;
  const auto list = tools::parse_landblock_spec(text);
  const auto dots = trimmed.find("..");
  if (dots == std::string_view::npos) {
    fuzz::require(list.has_value() == (id && *id <= 0xFFFF) && (!list || (list->size() == 1 && list->front() == *id)),
                  "a single id is the id that parse_hex_u32 reads, if it fits 16 bits");
    return 0;
  }
  if (!list) return 0;
  const auto lo = tools::parse_hex_u32(trimmed.substr(0, dots));
  const auto hi = tools::parse_hex_u32(trimmed.substr(dots + 2));
  fuzz::require(lo && hi, "a rectangle's bounds both parse");
  const std::size_t width = (*hi >> 8) - (*lo >> 8) + 1, height = (*hi & 0xFF) - (*lo & 0xFF) + 1;
  fuzz::require(list->size() == width * height && list->front() == *lo && list->back() == *hi,
                "a rectangle holds every landblock between its corners");
  for (std::size_t k = 1; k < list->size(); ++k)
    fuzz::require((*list)[k - 1] < (*list)[k], "a rectangle ascends, x outer and y inner");
  return 0;
}
