#pragma once
// Length-prefixed strings and the archive's LZ-compressed file stream.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/record_cursor.h"

namespace marrowline::dat {

/// A length-prefixed string (prefix width 1, 2 or 4 bytes), decoded as Windows-1252 unless a
/// UTF-8 or UTF-16 byte-order mark says otherwise. Returns UTF-8 text.
[[nodiscard]] std::expected<std::string, RecordError> read_pstring(RecordCursor& c, unsigned width);

/// A string with a 16-bit length prefix followed by one align step, as the region record stores
/// every string.
[[nodiscard]] std::expected<std::string, RecordError> read_aligned_string(RecordCursor& c);

/// Marks a compressed stream that has a back-reference before any byte was decoded.
struct CorruptStream {};

/// Decodes a compressed file: 4-byte decoded length, then flag bytes steering literals and
/// back-references. Truncated streams yield what was decoded so far; only a leading
/// back-reference is corrupt.
[[nodiscard]] std::expected<std::vector<std::byte>, CorruptStream> decompress_lrs(std::span<const std::byte> stored);

}  // namespace marrowline::dat
