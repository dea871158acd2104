#include "tools/outputs/output_format.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace marrowline::tools {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Below this magnitude a value times 10^6 rounds to an integer that fits 64 bits, so the exact
// rounding can be done in integers; larger values are rare and take fmt's general path.
constexpr double kFastSixDecimalLimit = 0x1p44;

__extension__ using Uint128 = unsigned __int128;

// The same text fmt gives for "{:.6f}", for a finite non-zero value below kFastSixDecimalLimit,
// without fmt's general float machinery (which dominated the cost of writing manifest lines).
// The value is m * 2^e exactly; m * 10^6 is shifted right by -e, rounding half to even on the
// bits shifted out, which is rounding the exact binary value as fmt does.
void append_six_decimal_exact(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t mantissa = exponent_field == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  // Below the limit the exponent is always negative: the value is m / 2^shift.
  const int shift = 1075 - (exponent_field == 0 ? 1 : exponent_field);
  std::uint64_t scaled = 0;
  // m * 10^6 < 2^73, so from a shift of 75 on the value lies below one half and rounds to 0.
  if (shift < 75) {
    const Uint128 product = static_cast<Uint128>(mantissa) * 1'000'000u;
    const Uint128 one = 1;
    const Uint128 rest = product & ((one << shift) - 1);
    const Uint128 half = one << (shift - 1);
    scaled = static_cast<std::uint64_t>(product >> shift);
    if (rest > half || (rest == half && (scaled & 1) != 0)) ++scaled;
  }
  char text[32];
  char* end = text + sizeof text;
  char* at = end;
  auto fractional = scaled % 1'000'000u;
  for (int i = 0; i < 6; ++i) {
    *--at = static_cast<char>('0' + fractional % 10);
    fractional /= 10;
  }
  *--at = '.';
  auto whole = scaled / 1'000'000u;
  do {
    *--at = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  // A negative that rounds to zero keeps its sign, as fmt writes it.
  if (std::signbit(value)) *--at = '-';
  out.append(at, static_cast<std::size_t>(end - at));
}

}  // namespace

void append_decimal(std::string& out, std::uint64_t value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

void append_id(std::string& out, std::uint32_t id) {
  char text[12] = {'"', '0', 'x'};
  for (int i = 0; i < 8; ++i) text[3 + i] = kUpperHex[(id >> (28 - 4 * i)) & 0xF];
  text[11] = '"';
  out.append(text, sizeof text);
}

void append_six_decimal(std::string& out, double value) {
  if (std::isnan(value) || std::isinf(value)) {
    out += "null";
    return;
  }
  // Negative zero must not print its sign.
  if (value == 0.0) {
    out += "0.000000";
    return;
  }
  if (std::fabs(value) < kFastSixDecimalLimit) {
    append_six_decimal_exact(out, value);
    return;
  }
  // fmt rounds the exact binary value, ties to even, and writes large values out in full.
  fmt::format_to(std::back_inserter(out), "{:.6f}", value);
}

void append_bool(std::string& out, bool value) { out += value ? "true" : "false"; }

void append_null(std::string& out) { out += "null"; }

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  std::size_t plain_from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + plain_from, i - plain_from);
    plain_from = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default: {
        const char escape[6] = {'\\', 'u', '0', '0', kLowerHex[c >> 4], kLowerHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.append(text.data() + plain_from, text.size() - plain_from);
  out += '"';
}

}  // namespace marrowline::tools
