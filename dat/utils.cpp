// Byte contracts:
//
// Length-prefixed string: an unsigned little-endian length L of 1, 2 or 4 bytes, then L bytes of
// text, no padding. The text is Windows-1252 unless it opens with a byte-order mark: EF BB BF
// (UTF-8), FF FE (UTF-16LE) or FE FF (UTF-16BE); the mark is dropped. A one-byte text is never
// a mark.
//
// Compressed stream: a little-endian u32 E (the decoded length), then groups of one flag byte and
// up to eight items. Flag bits are used from bit 7 down; a clear bit is a literal byte, a set bit
// a two-byte back-reference lo, hi with distance lo + 256 * (hi >> 4) (0 ends the stream) and
// length (hi & 0x0F) + 2.

#include "dat/utils.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/little_endian.h"
#include "common/text.h"

namespace marrowline::dat {

namespace {

std::string_view as_chars(std::span<const std::byte> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[nodiscard]] std::expected<std::uint64_t, RecordError> read_length(RecordCursor& c, unsigned width) {
  switch (width) {
    case 1: {
      auto v = read_u8(c);
      if (!v) return std::unexpected(std::move(v.error()));
      return *v;
    }
    case 2: {
      auto v = read_u16(c);
      if (!v) return std::unexpected(std::move(v.error()));
      return *v;
    }
    case 4: {
      auto v = read_u32(c);
      if (!v) return std::unexpected(std::move(v.error()));
      return *v;
    }
    default:
      return std::unexpected(RecordError::invalid(c.position(), "Unsupported PString length size"));
  }
}

std::string decode_marked_text(std::string_view text) {
  // The mark tests run in this order; a single byte is always Windows-1252, even EF, FF or FE.
  if (text.size() == 1) return decode_windows_1252(text);
  if (text.starts_with("\xEF\xBB\xBF")) return utf8_lossy(text.substr(3));
  if (text.starts_with("\xFF\xFE")) return decode_utf16le(text.substr(2));
  if (text.starts_with("\xFE\xFF")) return decode_utf16be(text.substr(2));
  return decode_windows_1252(text);
}

}  // namespace

std::expected<std::string, RecordError> read_pstring(RecordCursor& c, unsigned width) {
  auto length = read_length(c, width);
  if (!length) return std::unexpected(std::move(length.error()));
  if (*length == 0) return std::string{};
  // A view, not a copy: nothing is allocated until the whole body is known to be present, so a
  // huge length in a short record costs nothing.
  auto body = c.take(*length);
  if (!body) return std::unexpected(std::move(body.error()));
  return decode_marked_text(as_chars(*body));
}

std::expected<std::vector<std::byte>, CorruptStream> decompress_lrs(std::span<const std::byte> stored) {
  if (stored.size() < 4) return std::vector<std::byte>(stored.begin(), stored.end());
  const auto decoded_length = load_le<std::uint32_t>(stored.data());
  std::vector<std::byte> out;
  if (decoded_length == 0) return out;

  // E alone is not trusted for storage: n stream bytes decode to at most 8 * n bytes (a flag byte
  // and eight 17-byte back-references), so reserve the smaller bound once and never reallocate.
  const std::uint64_t stream_bytes = stored.size() - 4;
  const std::uint64_t bound = stream_bytes > decoded_length / 8 ? decoded_length : stream_bytes * 8;
  out.reserve(static_cast<std::size_t>(bound));

  std::size_t i = 4;
  std::uint8_t flags = 0;
  std::uint8_t mask = 0;
  while (out.size() < decoded_length && i < stored.size()) {
    if (mask == 0) {
      flags = static_cast<std::uint8_t>(stored[i++]);
      mask = 0x80;
    }
    if ((flags & mask) == 0) {
      if (i >= stored.size()) break;  // a final flag byte whose literal is missing
      out.push_back(stored[i++]);
    } else {
      if (stored.size() - i < 2) break;  // a back-reference cut short
      const auto lo = static_cast<std::uint8_t>(stored[i]);
      const auto hi = static_cast<std::uint8_t>(stored[i + 1]);
      const std::size_t distance = lo + 256u * (hi >> 4);
      const std::size_t length = (hi & 0x0Fu) + 2;
      if (distance == 0) break;  // end marker, whatever the length bits hold
      i += 2;
      if (out.empty()) return std::unexpected(CorruptStream{});
      // Byte by byte so that a run longer than its distance repeats itself; a distance reaching
      // before the output's start is clamped to its first byte.
      for (std::size_t k = 0; k < length && out.size() < decoded_length; ++k) {
        const auto len = out.size();
        const auto b = out[len - std::min(len, distance)];
        out.push_back(b);
      }
    }
    mask >>= 1;
  }
  return out;
}

std::expected<std::string, RecordError> read_aligned_string(RecordCursor& c) {
  auto text = read_pstring(c, 2);
  if (!text) return std::unexpected(std::move(text.error()));
  auto aligned = align4(c);
  if (!aligned) return std::unexpected(std::move(aligned.error()));
  return std::move(*text);
}

}  // namespace marrowline::dat
