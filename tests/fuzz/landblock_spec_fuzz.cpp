// The `--landblocks` text and single hexadecimal ids. An input starting with '@' is a list file:
// the rest is written to a scratch file and the spec names that file, so the fuzzer varies the
// file's content rather than guessing paths.
//
// Every result is held to a second reading of the same rules, written here on its own from the
// rules' words and with its own numbers: it shares no code with the readers under test (not the
// trimming, not the UTF-8 check, not the hex digits), so a fault in one is not repeated in the
// other. Where the two disagree on the ids, or on success or failure, that is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/text.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/inputs/landblock_spec.h"

using namespace marrowline;

namespace {

using Ids = std::vector<std::uint16_t>;

/// The longest id text a list line may hold after trimming, in bytes.
constexpr std::size_t kIdTextCap = 4096;
/// The most ids a list may hold.
constexpr std::size_t kListCap = 1'048'576;
constexpr std::uint32_t kWidestLandblock = 0xFFFF;

/// The Unicode White_Space property, each character as its UTF-8 bytes.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                                                      // U+0085
    "\xC2\xA0",                                                                      // U+00A0
    "\xE1\x9A\x80",                                                                  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",  // U+2000..
    "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A",                                                                  // ..U+200A
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",                  // U+2028 U+2029 U+202F U+205F
    "\xE3\x80\x80",                                                                  // U+3000
};

/// Trims valid UTF-8 text. Matching whole encodings at the ends is enough: in valid UTF-8 none of
/// them can be the tail of a longer character, as each begins with an ASCII or a lead byte.
std::string_view trim(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const auto white : kWhiteSpace) {
      if (text.starts_with(white)) {
        text.remove_prefix(white.size());
        trimmed = true;
      }
      if (text.ends_with(white)) {
        text.remove_suffix(white.size());
        trimmed = true;
      }
    }
  }
  return text;
}

/// Well-formed UTF-8 by the table of well-formed byte sequences: the second byte's range depends
/// on the first, which excludes overlong forms, surrogates and values above U+10FFFF.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char second_lo = 0x80, second_hi = 0xBF;
    if (lead <= 0x7F) length = 1;
    else if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, second_lo = 0xA0;
    else if (lead == 0xED) length = 3, second_hi = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, second_lo = 0x90;
    else if (lead == 0xF4) length = 4, second_hi = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return false;
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char lo = k == 1 ? second_lo : 0x80, hi = k == 1 ? second_hi : 0xBF;
      if (byte(i + k) < lo || byte(i + k) > hi) return false;
    }
    i += length;
  }
  return true;
}

/// A hexadecimal id: trimmed, then every leading "0x", then every leading "0X", then an optional
/// '+' and one or more hex digits whose value fits 32 bits.
std::optional<std::uint32_t> hex_id(std::string_view text) {
  text = trim(text);
  while (text.starts_with("0x")) text.remove_prefix(2);
  while (text.starts_with("0X")) text.remove_prefix(2);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    std::uint64_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
    if (value > 0xFFFF'FFFF) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

/// A list file's ids: lines split on line feeds (a final line feed starts no line), a carriage
/// return before the feed dropped, each line trimmed, blank and '#' lines skipped, every other line
/// one id of at most 16 bits. Invalid UTF-8, an over-long id text or too many ids fail the file.
std::optional<Ids> list_file(std::string_view file) {
  if (!valid_utf8(file)) return std::nullopt;
  Ids ids;
  std::size_t id_lines = 0;
  bool bad_id = false;
  for (std::size_t start = 0; start < file.size();) {
    std::size_t end = file.find('\n', start);
    if (end == std::string_view::npos) end = file.size();
    std::string_view line = file.substr(start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.size() > kIdTextCap || ++id_lines > kListCap) return std::nullopt;
    const auto id = hex_id(line);
    if (!id || *id > kWidestLandblock) bad_id = true;
    else ids.push_back(static_cast<std::uint16_t>(*id));
  }
  if (bad_id) return std::nullopt;
  return ids;
}

/// Every landblock between two corners, x outer and y inner; none unless both corners are 16-bit
/// ids and the high one is at least the low one in both bytes.
std::optional<Ids> rectangle(std::string_view low_text, std::string_view high_text) {
  const auto lo = hex_id(low_text), hi = hex_id(high_text);
  if (!lo || !hi || *lo > kWidestLandblock || *hi > kWidestLandblock) return std::nullopt;
  const std::uint32_t x_lo = *lo >> 8, y_lo = *lo & 0xFF, x_hi = *hi >> 8, y_hi = *hi & 0xFF;
  if (x_hi < x_lo || y_hi < y_lo) return std::nullopt;
  Ids ids;
  for (std::uint32_t x = x_lo; x <= x_hi; ++x) {
    for (std::uint32_t y = y_lo; y <= y_hi; ++y) ids.push_back(static_cast<std::uint16_t>(x << 8 | y));
  }
  return ids;
}

/// The ids of a specification that is not a list file: a rectangle when it holds "..", split at
/// the first; otherwise one 16-bit id.
std::optional<Ids> rectangle_or_single(std::string_view spec) {
  spec = trim(spec);
  if (const auto dots = spec.find(".."); dots != std::string_view::npos) {
    return rectangle(spec.substr(0, dots), spec.substr(dots + 2));
  }
  const auto id = hex_id(spec);
  if (!id || *id > kWidestLandblock) return std::nullopt;
  return Ids{static_cast<std::uint16_t>(*id)};
}

void require_same(const Result<Ids>& got, const std::optional<Ids>& expected, const char* form) {
  if (got.has_value() != expected.has_value()) {
    std::fprintf(stderr, "%s: the reader %s, the second reading %s\n", form, got ? "succeeds" : "fails",
                 expected ? "succeeds" : "fails");
  }
  fuzz::require(got.has_value() == expected.has_value(), "both readings agree on success or failure");
  fuzz::require(!got || *got == *expected, "both readings give the same ids");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::text_of(data, size);
  if (!text.empty() && text.front() == '@') {
    static const auto path = fuzz::scratch_file("marrowline-landblocks-fuzz");
    static const std::string spec = std::string("@").append(path.native());
    fuzz::write_scratch(path, fuzz::bytes_of(data + 1, size - 1));
    require_same(tools::parse_landblock_spec(spec), list_file(text.substr(1)), "list file");
    return 0;
  }
  // Both readers take valid UTF-8 only: the command line is checked before they see it.
  if (!is_valid_utf8(text)) return 0;
  const auto id = tools::parse_hex_u32(text);
  const auto expected_id = hex_id(text);
  fuzz::require(id.has_value() == expected_id.has_value() && (!id || *id == *expected_id),
                "parse_hex_u32 agrees with the second reading");
  // Blanks before an '@' still make a list file, named by whatever follows: not a path to read.
  if (trim(text).starts_with('@')) return 0;
  require_same(tools::parse_landblock_spec(text), rectangle_or_single(text), "rectangle or single id");
  return 0;
}
