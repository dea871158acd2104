#pragma once
// Encoders for the region record and the landblock terrain record: the exact byte layout the
// readers decode, alignment included, for test fixtures and the demo world.

#include <cstddef>
#include <vector>

#include "dat/file_type/region.h"
#include "dat/landblock.h"

namespace marrowline::test {

/// Encodes `region` as a portal-archive region record. The written parts mask is `parts_mask`
/// with the four block bits (0x10, 0x01, 0x02, 0x200) replaced by whether each optional block is
/// present, so the blocks written always match the mask. Texts that are pure ASCII are written
/// as they are; any other text is written as UTF-8 behind a byte-order mark, so it decodes back
/// to the same text. Throws std::length_error for a text longer than a 16-bit length can hold.
[[nodiscard]] std::vector<std::byte> encode_region(const dat::Region& region);

/// The 251-byte terrain record.
[[nodiscard]] std::vector<std::byte> encode_cell_landblock(const dat::CellLandblock& landblock);

}  // namespace marrowline::test
