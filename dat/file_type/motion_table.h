#pragma once
// The motion table record: which animations, over which keyframe windows, each motion key plays.
//
// Byte contract (little-endian): id (u32), default_stance (u32), a pair count and that many
// (u32, u32) pairs, motion-data map a, motion-data map b, a link count and that many
// (outer key u32, motion-data map). A motion-data map is a u32 count of (key u32, MotionData);
// a MotionData is three header bytes (range count, bitfield, flags), align4 from the record's
// first byte, the ranges (16 bytes each), then a Vector3 for each of flags bits 0 and 1.
// Bytes after the link map are ignored. A repeated key replaces the earlier entry, in every map.

#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/math.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

/// 16 bytes.
struct AnimationRange {
  std::uint32_t animation_id = 0;
  /// Stored as read; negative values are resolved by the animation-sound baker.
  std::int32_t first_frame = 0;
  std::int32_t last_frame = 0;
  float frame_rate = 0;
};

struct MotionData {
  std::uint8_t bitfield = 0;
  /// Only bits 0 (`vector_a` present) and 1 (`vector_b` present) are kept.
  std::uint8_t flags = 0;
  std::vector<AnimationRange> anims;
  std::optional<Vector3> vector_a;
  std::optional<Vector3> vector_b;
};

using MotionDataMap = std::unordered_map<std::uint32_t, MotionData>;

struct MotionTable {
  std::uint32_t id = 0;
  std::uint32_t default_stance = 0;
  std::unordered_map<std::uint32_t, std::uint32_t> pair_map;
  MotionDataMap motion_map_a;
  MotionDataMap motion_map_b;
  /// Outer key -> inner motion-data map; a repeated outer key replaces the whole inner map.
  std::unordered_map<std::uint32_t, MotionDataMap> link_map;

  [[nodiscard]] static std::expected<MotionTable, RecordError> read(RecordCursor& c);
};

/// One motion-data map: its count and its entries.
[[nodiscard]] std::expected<MotionDataMap, RecordError> parse_motion_data_map(RecordCursor& c);

}  // namespace marrowline::dat
