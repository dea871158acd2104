#include "tools/inputs/number.h"

namespace marrowline::tools {

std::expected<std::uint32_t, std::string> parse_u32_radix(std::string_view digits, unsigned radix) {
  if (digits.empty()) return std::unexpected(std::string(kEmptyIntegerReason));
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    // A lone sign has no digits, which the platform calls an invalid digit rather than empty.
    if (digits.empty()) return std::unexpected(std::string(kInvalidDigitReason));
  }
  std::uint64_t value = 0;
  for (const char ch : digits) {
    unsigned digit = 36;
    if (ch >= '0' && ch <= '9') {
      digit = static_cast<unsigned>(ch - '0');
    } else if (ch >= 'a' && ch <= 'z') {
      digit = static_cast<unsigned>(ch - 'a') + 10;
    } else if (ch >= 'A' && ch <= 'Z') {
      digit = static_cast<unsigned>(ch - 'A') + 10;
    }
    if (digit >= radix) return std::unexpected(std::string(kInvalidDigitReason));
    // The digits are checked left to right; an overflow is reported where it happens, so an
    // invalid digit after an overflowing prefix still reports the overflow.
    value = value * radix + digit;
    if (value > UINT32_MAX) return std::unexpected(std::string(kIntegerTooLargeReason));
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace marrowline::tools
