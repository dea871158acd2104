#include "dat/file_type/motion_table.h"

namespace marrowline::dat {

namespace {

// The shortest encodings that a count from the record may reserve storage for.
constexpr std::uint64_t kPairSize = 8;
constexpr std::uint64_t kShortestMotionEntry = 8;  // key and the padded header, no ranges, no vectors
constexpr std::uint64_t kShortestLinkEntry = 8;    // outer key and an empty map's count
constexpr std::uint64_t kRangeSize = 16;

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

  out.anims.reserve(reservable(c, *count, kRangeSize));
  for (unsigned i = 0; i < *count; ++i) {
    auto range = read_range(c);
    if (!range) return std::unexpected(std::move(range.error()));
    out.anims.push_back(*range);
  }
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
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  MotionDataMap out;
  out.reserve(reservable(c, *count, kShortestMotionEntry));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = read_u32(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto data = read_motion_data(c);
    if (!data) return std::unexpected(std::move(data.error()));
    out.insert_or_assign(*key, std::move(*data));
  }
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

  auto pair_count = read_u32(c);
  if (!pair_count) return std::unexpected(std::move(pair_count.error()));
  out.pair_map.reserve(reservable(c, *pair_count, kPairSize));
  for (std::uint32_t i = 0; i < *pair_count; ++i) {
    auto key = read_u32(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto value = read_u32(c);
    if (!value) return std::unexpected(std::move(value.error()));
    out.pair_map.insert_or_assign(*key, *value);
  }

  auto map_a = parse_motion_data_map(c);
  if (!map_a) return std::unexpected(std::move(map_a.error()));
  out.motion_map_a = std::move(*map_a);
  auto map_b = parse_motion_data_map(c);
  if (!map_b) return std::unexpected(std::move(map_b.error()));
  out.motion_map_b = std::move(*map_b);

  auto link_count = read_u32(c);
  if (!link_count) return std::unexpected(std::move(link_count.error()));
  out.link_map.reserve(reservable(c, *link_count, kShortestLinkEntry));
  for (std::uint32_t i = 0; i < *link_count; ++i) {
    auto outer = read_u32(c);
    if (!outer) return std::unexpected(std::move(outer.error()));
    auto inner = parse_motion_data_map(c);
    if (!inner) return std::unexpected(std::move(inner.error()));
    // A repeated outer key replaces the earlier inner map whole; the two are not merged.
    out.link_map.insert_or_assign(*outer, std::move(*inner));
  }
  return out;
}

}  // namespace marrowline::dat
