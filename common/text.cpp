/*
 * Decodes UTF-8, UTF-16 and Windows-1252 bytes into UTF-8 and trims Unicode white space.
 * decode_utf8_sequence is the one UTF-8 validator: is_valid_utf8 stops at its first invalid
 * verdict, and next_utf8 turns its verdicts into code points or U+FFFD for utf8_lossy and the
 * trimmer. append_utf8 encodes every decoded scalar. The UTF-16 decoder pairs surrogates itself,
 * carrying a pending lead unit from one iteration to the next.
 */
#include "common/text.h"

#include <array>
#include <cstdint>
#include <optional>

namespace marrowline {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// WHATWG index-windows-1252 for bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one code point of UTF-8 at `i`, WHATWG style: on an invalid sequence it consumes the
// maximal subpart (at least one byte) and reports U+FFFD. Returns the code point and advances i.
char32_t next_utf8(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  const Utf8Sequence sequence = decode_utf8_sequence(s.substr(i));
  // A bad lead byte is consumed alone; a byte that cannot continue a sequence starts the next one.
  i += sequence.end == 0 ? 1 : sequence.end;
  return sequence.valid ? sequence.code_point : kReplacement;
}

std::string decode_utf16(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size());
  std::optional<char16_t> lead;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    // Example: bytes 3D D8 read little-endian give the unit 0xD83D.
    const char16_t unit = big_endian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
    if (lead) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Example: lead 0xD83D and trail 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((static_cast<char32_t>(*lead) - 0xD800) << 10) + (unit - 0xDC00));
        lead.reset();
        continue;
      }
      // A lead that is not followed by a trail yields one U+FFFD, then control falls through so
      // the current unit is still decoded on its own.
      append_utf8(out, kReplacement);
      lead.reset();
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      append_utf8(out, kReplacement);
    } else {
      append_utf8(out, unit);
    }
  }
  // A pending lead surrogate or a final odd byte ends the stream as one error.
  if (lead || i < bytes.size()) append_utf8(out, kReplacement);
  return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  // Valid input is copied unchanged, which skips re-encoding it code point by code point.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t i = 0;
  while (i < bytes.size()) append_utf8(out, next_utf8(bytes, i));
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence sequence = decode_utf8_sequence(bytes.substr(i));
    if (!sequence.valid) return false;
    i += sequence.end;
  }
  return true;
}

Utf8Sequence decode_utf8_sequence(std::string_view bytes) {
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return Utf8Sequence{b0, 1, true};
  std::size_t needed = 0;
  char32_t cp = 0;
  // The allowed range of the first continuation byte; later ones are always 0x80..0xBF.
  std::uint8_t lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    // After 0xE0, a continuation byte below 0xA0 would be an overlong form; after 0xED, one above
    // 0x9F would encode a surrogate.
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
    needed = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    // After 0xF0, a continuation byte below 0x90 is overlong; after 0xF4, one above 0x8F lies
    // beyond U+10FFFF.
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
    needed = 3;
    cp = b0 & 0x07;
  } else {
    // 0x80..0xC1 and 0xF5..0xFF cannot start a well-formed sequence, so end is 0.
    return Utf8Sequence{kReplacement, 0, false};
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    // When the input runs out mid-sequence, end equals the input's length.
    if (i >= bytes.size()) return Utf8Sequence{kReplacement, i, false};
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < lower || b > upper) return Utf8Sequence{kReplacement, i, false};
    lower = 0x80;
    upper = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
  }
  return Utf8Sequence{cp, needed + 1, true};
}

std::string decode_windows_1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char ch : bytes) {
    const auto b = static_cast<std::uint8_t>(ch);
    // Bytes outside 0x80..0x9F map to the code point of the same value, so 0xE9 becomes U+00E9.
    append_utf8(out, b >= 0x80 && b <= 0x9F ? kWindows1252High[b - 0x80] : b);
  }
  return out;
}

std::string decode_utf16le(std::string_view bytes) { return decode_utf16(bytes, false); }
std::string decode_utf16be(std::string_view bytes) { return decode_utf16(bytes, true); }

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  // Leading: decode forward.
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!is_unicode_white_space(next_utf8(text, next))) break;
    begin = next;
  }
  // Trailing: step back over continuation bytes to each code point's start.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    // The probe must land exactly on end, so that the code point found by stepping back is the one
    // that really ends there.
    if (!is_unicode_white_space(next_utf8(text, probe)) || probe != end) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace marrowline
