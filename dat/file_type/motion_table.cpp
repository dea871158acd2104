#include "dat/file_type/motion_table.h"

namespace marrowline::dat {

namespace {

// The shortest encodings that a count from the record may reserve storage for; map keys add
// their own word.
constexpr std::uint64_t kShortestMotionData = kWordSize;  // the padded header, no ranges, no vectors
constexpr std::uint64_t kShortestMotionDataMap = kWordSize;  // an empty map's count
constexpr std::uint64_t kRangeSize = 4 * kWordSize;

[[nodiscard]] std::expected<AnimationRange, RecordError> read_range(RecordCursor& c) {
  auto animation_id = read_u32(c);
  if (!animation_id) return std::unexpected(std::move(animation_id.error()));
  auto first = read_i32(c);
  if (!first) return std::unexpected(std::move(first.error()));
  auto last = read_i32(c);
  if (!last) return std::unexpected(std::move(last.error()));
  auto rate = read_f32(c);
  if (!rate) return std::unexpected(std::move(rate.error()));
  return AnimationRange{*animation_id, *first, *last, *rate};
}

[[nodiscard]] std::expected<MotionData, RecordError> read_motion_data(RecordCursor& c) {
  MotionData out;
  auto count = read_u8(c);
  if (!count) return std::unexpected(std::move(count.error()));
  auto bitfield = read_u8(c);
  if (!bitfield) return std::unexpected(std::move(bitfield.error()));
  auto flags = read_u8(c);
  if (!flags) return std::unexpected(std::move(flags.error()));
  // The three header bytes are followed by one pad byte up to the next multiple of 4 counted
  // from the record's start (every earlier field is whole words).
  if (auto aligned = align4(c); !aligned) return std::unexpected(std::move(aligned.error()));

  if (auto ok = read_list(c, *count, kRangeSize, read_range, out.anims); !ok)

    return std::unexpected(std::move(ok.error()));
  if (*flags & 1) {
    auto vector = Vector3::read(c);
    if (!vector) return std::unexpected(std::move(vector.error()));
    out.vector_a = *vector;
  }
  if (*flags & 2) {
    auto vector = Vector3::read(c);
    if (!vector) return std::unexpected(std::move(vector.error()));
    out.vector_b = *vector;
  }
  out.bitfield = *bitfield;
  out.flags = static_cast<std::uint8_t>(*flags & 3);
  return out;
}

}  // namespace

std::expected<MotionDataMap, RecordError> parse_motion_data_map(RecordCursor& c) {
  MotionDataMap out;
  if (auto ok = read_counted_map(c, read_u32, kShortestMotionData, read_motion_data, out); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<MotionTable, RecordError> MotionTable::read(RecordCursor& c) {
  MotionTable out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  auto stance = read_u32(c);
  if (!stance) return std::unexpected(std::move(stance.error()));
  out.default_stance = *stance;

  if (auto ok = read_counted_map(c, read_u32, kWordSize, read_u32, out.pair_map); !ok)

    return std::unexpected(std::move(ok.error()));

  for (auto* map : {&out.motion_map_a, &out.motion_map_b}) {
    auto motions = parse_motion_data_map(c);
    if (!motions) return std::unexpected(std::move(motions.error()));
    *map = std::move(*motions);
  }

  // A repeated outer key replaces the earlier inner map whole; the two are not merged.
  if (auto ok = read_counted_map(c, read_u32, kShortestMotionDataMap, parse_motion_data_map, out.link_map); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace marrowline::dat
