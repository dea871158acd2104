#pragma once
// Unsigned integers from text, with the platform's failure reasons: an optional single '+', then
// one or more digits of the radix and nothing else. The reasons reach users as error causes, so
// their texts are fixed.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace marrowline::tools {

inline constexpr std::string_view kEmptyIntegerReason = "cannot parse integer from empty string";
inline constexpr std::string_view kInvalidDigitReason = "invalid digit found in string";
inline constexpr std::string_view kIntegerTooLargeReason = "number too large to fit in target type";
/// The reason a value read into a wide type does not fit the narrower one it is converted to.
inline constexpr std::string_view kOutOfRangeConversionReason = "out of range integral type conversion attempted";

/// Reads `digits` (radix 2..36, letters in either case) as a u32. No white space is skipped and
/// no prefix is recognised; a '-' is an invalid digit. Leading zeros never overflow.
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_u32_radix(std::string_view digits, unsigned radix);

}  // namespace marrowline::tools
