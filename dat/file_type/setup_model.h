#pragma once
// Animation hooks, keyframes and the setup model record.
//
// Byte contract (little-endian throughout, positions counted from the record's first byte):
// - A hook is hook_type (u32), header_word (u32), a payload whose size depends on the type, then
//   0..3 alignment bytes that bring the hook's own length to a multiple of 4. The alignment bytes
//   are read and kept at the end of `payload`; only type 5 (3- or 5-byte payload) ever has any.
// - A keyframe is num_parts Frames, a u32 hook count, then the hooks back to back.
// - A setup model is id, flags, num_parts, the part lists, two location maps, the placements
//   (keyframes read with num_parts), cylinder spheres, spheres, four size words, two bounding
//   spheres, the lights and five trailing record ids. No alignment step anywhere; bytes after the
//   fifth id are ignored.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <unordered_map>
#include <vector>

#include "common/math.h"
#include "dat/graphics.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

/// The hook types that the bakers act on; every other type is read, stored and ignored.
enum HookType : std::uint32_t {
  SoundHook = 1,
  ParticleHook = 13,
  SoundParamsHook = 21,
  BlockingParticleHook = 26,
};

/// The highest hook type that has a known payload size.
inline constexpr std::uint32_t kMaxHookType = 26;

struct AnimationHook {
  /// 0..26 in every decoded hook.
  std::uint32_t hook_type = 0;
  /// Stored as read; nothing interprets it.
  std::uint32_t header_word = 0;
  /// The type's payload exactly as stored, followed by the hook's alignment bytes.
  std::vector<std::byte> payload;

  [[nodiscard]] static std::expected<AnimationHook, RecordError> read(RecordCursor& c);
};

/// The shortest hook: the two words of a type without payload.
inline constexpr std::uint64_t kShortestHookSize = 2 * kWordSize;

/// The little-endian word at `offset` of a hook's payload; the caller has checked the length.
[[nodiscard]] std::uint32_t payload_u32(const AnimationHook& hook, std::size_t offset);
/// The 32-bit float at `offset` of a hook's payload, bit for bit; the caller has checked the length.
[[nodiscard]] float payload_f32(const AnimationHook& hook, std::size_t offset);

/// The type-5 payload: one byte, a u16, and a second u16 when bit 15 of the first is set (3 or 5 bytes, raw).
[[nodiscard]] std::expected<std::vector<std::byte>, RecordError> read_replace_object_payload(RecordCursor& c);

struct AnimationFrame {
  /// One per part of the object, in file order.
  std::vector<Frame> part_frames;
  std::vector<AnimationHook> hooks;

  [[nodiscard]] static std::expected<AnimationFrame, RecordError> read(RecordCursor& c, std::uint32_t num_parts);
};

/// The shortest keyframe of `num_parts` parts: its part frames and a zero hook count.
[[nodiscard]] constexpr std::uint64_t shortest_animation_frame_size(std::uint32_t num_parts) {
  return kFrameSize * num_parts + kWordSize;
}

/// 20 bytes.
struct CylSphere {
  Vector3 origin;
  float radius = 0;
  float height = 0;
  [[nodiscard]] static std::expected<CylSphere, RecordError> read(RecordCursor& c);
};

/// 44 bytes.
struct LightInfo {
  Frame viewer_space_location;
  std::uint32_t color = 0;
  float intensity = 0;
  float falloff = 0;
  float cone_angle = 0;
  [[nodiscard]] static std::expected<LightInfo, RecordError> read(RecordCursor& c);
};

/// 32 bytes.
struct LocationType {
  std::uint32_t part_id = 0;
  Frame frame;
  [[nodiscard]] static std::expected<LocationType, RecordError> read(RecordCursor& c);
};

/// A placement of the object: one keyframe read with the setup's part count.
struct PlacementType {
  AnimationFrame anim_frame;
};

struct SetupModel {
  std::uint32_t id = 0;
  /// Bit 0: `part_words` present; bit 1: `part_vectors` present; other bits kept as read.
  std::uint32_t flags = 0;
  /// One per part; its length is the record's part count.
  std::vector<std::uint32_t> part_ids;
  std::vector<std::uint32_t> part_words;
  std::vector<Vector3> part_vectors;
  std::unordered_map<std::uint32_t, LocationType> location_map_a;
  std::unordered_map<std::uint32_t, LocationType> location_map_b;
  std::unordered_map<std::int32_t, PlacementType> placements;
  std::vector<CylSphere> cyl_spheres;
  std::vector<Sphere> spheres;
  float size_1 = 0;
  float size_2 = 0;
  float size_3 = 0;
  float size_4 = 0;
  Sphere bound_sphere_1;
  Sphere bound_sphere_2;
  std::unordered_map<std::uint32_t, LightInfo> lights;
  /// The five trailing record ids; a stored 0 means absent.
  std::optional<std::uint32_t> optional_id_1;
  std::optional<std::uint32_t> default_script_id;
  std::optional<std::uint32_t> motion_table_id;
  std::optional<std::uint32_t> optional_id_4;
  std::optional<std::uint32_t> optional_id_5;

  [[nodiscard]] static std::expected<SetupModel, RecordError> unpack(RecordCursor& c);
};

}  // namespace marrowline::dat
