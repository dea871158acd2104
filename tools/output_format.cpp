/*
 * Appends JSON value text to the end of a caller's string without clearing it: plain decimal
 * integers, quoted eight-digit hex ids, six-place fixed decimals, booleans, null and escaped
 * strings. Callers build a whole line by alternating key literals with these calls.
 */
#include "tools/output_format.h"

#include <cmath>
#include <iterator>

#include <fmt/format.h>

namespace marrowline::tools {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

}  // namespace

void append_decimal(std::string& out, std::uint64_t value) {
  const fmt::format_int digits(value);
  out.append(digits.data(), digits.size());
}

void append_id(std::string& out, std::uint32_t id) {
  char text[12] = {'"', '0', 'x'};
  // Nibbles are taken from the top down, so 0x1A2B is written as "0x00001A2B", with its leading
  // zeros kept; the twelve bytes are a quote, "0x", eight digits and a quote.
  for (int i = 0; i < 8; ++i) text[3 + i] = kUpperHex[(id >> (28 - 4 * i)) & 0xF];
  text[11] = '"';
  out.append(text, sizeof text);
}

void append_six_decimal(std::string& out, double value) {
  // NaN and the infinities have no JSON number form, so they are written as null.
  if (std::isnan(value) || std::isinf(value)) {
    out += "null";
    return;
  }
  // Negative zero must not print its sign.
  if (value == 0.0) {
    out += "0.000000";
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
    // Plain bytes are skipped here and copied later in one append per run; bytes from 0x80 up pass
    // unchanged, so UTF-8 text stays as it is.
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
  // Copies the plain run after the last escape, or the whole text when nothing needed escaping.
  out.append(text.data() + plain_from, text.size() - plain_from);
  out += '"';
}

}  // namespace marrowline::tools
