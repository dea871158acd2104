#pragma once
// The terrain record of one landblock in the cell archive, 251 bytes, little-endian:
//   u32 id, u32 has_objects, 81 × u16 terrain words, 81 × u8 heights; later bytes are ignored.
// Nothing is validated; the stored id is not compared with the id the record was fetched by.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "common/record_error.h"

namespace marrowline::dat {

inline constexpr std::size_t kLandblockVertexCount = 81;

struct CellLandblock {
  std::uint32_t id = 0;
  std::uint32_t has_objects = 0;
  /// One word per terrain vertex, in stored order.
  std::array<std::uint16_t, kLandblockVertexCount> terrain{};
  std::array<std::uint8_t, kLandblockVertexCount> height{};

  /// Reads from the first byte of `bytes`; a field that does not fit fails with its field frame.
  [[nodiscard]] static std::expected<CellLandblock, RecordError> unpack(std::span<const std::byte> bytes);
  bool operator==(const CellLandblock&) const = default;
};

/// The cell-archive id of a landblock's terrain record: the landblock in the high half, 0xFFFF low.
[[nodiscard]] constexpr std::uint32_t terrain_record_id(std::uint16_t landblock) {
  return (std::uint32_t{landblock} << 16) | 0xFFFFu;
}

/// Bits 2 to 6 of a terrain word.
[[nodiscard]] constexpr std::uint32_t terrain_type_of(std::uint16_t word) { return (word >> 2) & 0x1Fu; }
/// Bits 11 to 15 of a terrain word.
[[nodiscard]] constexpr std::uint32_t scene_type_of(std::uint16_t word) { return word >> 11; }

}  // namespace marrowline::dat
