#pragma once
// Text decoding as the WHATWG Encoding Standard defines it (no byte-order-mark handling: callers
// strip marks themselves), plus the Unicode white-space rules that trimming uses.
// Every decoder returns UTF-8 and never fails: each malformed sequence becomes one U+FFFD.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace marrowline {

/// UTF-8 to UTF-8, one U+FFFD per maximal invalid subpart.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
/// Windows-1252 per the WHATWG index (0x81, 0x8D, 0x8F, 0x90, 0x9D map to the C1 controls).
[[nodiscard]] std::string decode_windows_1252(std::string_view bytes);
/// UTF-16 little- or big-endian; unpaired surrogates and a final odd byte become U+FFFD.
[[nodiscard]] std::string decode_utf16le(std::string_view bytes);
[[nodiscard]] std::string decode_utf16be(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

/// How the UTF-8 sequence that starts some bytes reads. Well-formed means RFC 3629: no overlong
/// forms, no encoded surrogates, nothing above U+10FFFF.
struct Utf8Sequence {
  /// The scalar value; meaningful only when `valid`.
  char32_t code_point = 0;
  /// Where reading stopped: just past the sequence when `valid`; otherwise at the first byte that
  /// cannot start or continue it (0 for a bad lead byte), or at the end of the bytes when they
  /// end inside it.
  std::size_t end = 0;
  bool valid = false;
};
/// The first sequence of `bytes`, which must not be empty.
[[nodiscard]] Utf8Sequence decode_utf8_sequence(std::string_view bytes);

/// The Unicode White_Space property.
[[nodiscard]] bool is_unicode_white_space(char32_t c);
/// Trims Unicode white space at both ends of valid UTF-8 text.
[[nodiscard]] std::string_view trim_unicode_white_space(std::string_view text);

/// Appends the UTF-8 encoding of a scalar value.
void append_utf8(std::string& out, char32_t c);

}  // namespace marrowline
