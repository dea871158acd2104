/*
 * Decodes setup model records: SetupModel::unpack reads the fixed words, part lists, location
 * maps, placements, sphere lists, sizes, bounding spheres, lights and trailing ids strictly in
 * byte order from one RecordCursor. It returns the error of the first read that fails. Each
 * placement is a keyframe read by AnimationFrame::read with the setup's part count, and each
 * keyframe reads its hooks through AnimationHook::read. A hook's payload length comes from a
 * per-type size table, except for one type whose length is worked out from its own bytes.
 * Fixed-layout structs are read through field tuples, and the size constants give each element's
 * shortest encoding to the list and map readers.
 */
#include "dat/file_type/setup_model.h"

#include <array>
#include <bit>

#include <fmt/format.h>

#include "common/field_list.h"
#include "common/little_endian.h"

namespace marrowline::dat {

namespace {

// Payload bytes by hook type; -1 marks type 5, whose size depends on its own bytes. Every type
// has its entry: there is no fallback size, so an unknown type cannot be skipped over.
constexpr std::array<int, kMaxHookType + 1> kPayloadSize = {
    0, 4, 4, 28, 0, -1, 4, 16, 12, 16, 12, 16, 8, 40,
    4, 4, 4, 0, 4, 8, 12, 16, 12, 8, 12, 4, 40};

// The encoded sizes that a count from the record may reserve storage for.
constexpr std::uint64_t kCylSphereSize = kVector3Size + 2 * kWordSize;
// A 28-byte frame plus four words comes to 44 bytes, one LightInfo.
constexpr std::uint64_t kLightInfoSize = kFrameSize + 4 * kWordSize;
// One word plus a 28-byte frame comes to 32 bytes, one LocationType.
constexpr std::uint64_t kLocationTypeSize = kWordSize + kFrameSize;

// Each tuple lists its fields in stored byte order, and read_fields reads them in that order.
const auto kCylSphereFields = std::tuple{
    Field{"origin", &CylSphere::origin, &Vector3::read},
    Field{"radius", &CylSphere::radius, read_f32},
    Field{"height", &CylSphere::height, read_f32}};

const auto kLightInfoFields = std::tuple{
    Field{"viewer_space_location", &LightInfo::viewer_space_location, &Frame::read},
    Field{"color", &LightInfo::color, read_u32},
    Field{"intensity", &LightInfo::intensity, read_f32},
    Field{"falloff", &LightInfo::falloff, read_f32},
    Field{"cone_angle", &LightInfo::cone_angle, read_f32}};

const auto kLocationTypeFields = std::tuple{
    Field{"part_id", &LocationType::part_id, read_u32},
    Field{"frame", &LocationType::frame, &Frame::read}};

// Turns the stored 0 that marks an absent id into an empty optional.
[[nodiscard]] std::optional<std::uint32_t> nonzero(std::uint32_t word) {
  if (word == 0) return std::nullopt;
  return word;
}

}  // namespace

// The start position is kept so the bytes just read can be copied back out of c.bytes() as one
// span, with the cursor position used as an offset into that span.
std::expected<std::vector<std::byte>, RecordError> read_replace_object_payload(RecordCursor& c) {
  const auto start = c.position();
  auto lead = read_u8(c);
  if (!lead) return std::unexpected(std::move(lead.error()));
  auto word = read_u16(c);
  if (!word) return std::unexpected(std::move(word.error()));
  // A set bit 15 means a second u16 follows, so the payload is 1 + 2 = 3 bytes or 1 + 2 + 2 = 5
  // bytes.
  if (*word & 0x8000) {
    auto extra = read_u16(c);
    if (!extra) return std::unexpected(std::move(extra.error()));
  }
  // Kept raw, in file order: nothing in the system interprets these bytes.
  const auto all = c.bytes().subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(c.position() - start));
  return std::vector<std::byte>(all.begin(), all.end());
}


// Reads the four bytes at offset as little-endian, whatever the host byte order.
std::uint32_t payload_u32(const AnimationHook& hook, std::size_t offset) {
  return load_le<std::uint32_t>(hook.payload.data() + offset);
}

// Reinterprets the same four bytes as a float, with no numeric conversion.
float payload_f32(const AnimationHook& hook, std::size_t offset) { return std::bit_cast<float>(payload_u32(hook, offset)); }

std::expected<AnimationHook, RecordError> AnimationHook::read(RecordCursor& c) {
  // start anchors the alignment that is worked out after the payload.
  const auto start = c.position();
  AnimationHook hook;
  auto type = read_u32(c);
  if (!type) return std::unexpected(std::move(type.error()));
  // The second word is read before the type is judged, so a record that ends inside it is a
  // short read even when the type is unknown.
  auto header = read_u32(c);
  if (!header) return std::unexpected(std::move(header.error()));
  // The type is rejected before it indexes kPayloadSize, and the error position is the byte just
  // after the header word.
  if (*type > kMaxHookType)
    return std::unexpected(RecordError::invalid(c.position(), fmt::format("Unsupported AnimationHook type: 0x{:08X}", *type)));
  hook.hook_type = *type;
  hook.header_word = *header;

  // The index is in range because the type is at most kMaxHookType and the table has kMaxHookType
  // + 1 entries; a size of 0 leaves the payload empty.
  const int size = kPayloadSize[*type];
  if (size < 0) {
    auto payload = read_replace_object_payload(c);
    if (!payload) return std::unexpected(std::move(payload.error()));
    hook.payload = std::move(*payload);
  } else if (size > 0) {
    auto payload = c.read_bytes(static_cast<std::uint64_t>(size));
    if (!payload) return std::unexpected(std::move(payload.error()));
    hook.payload = std::move(*payload);
  }

  // Each hook pads itself to a multiple of 4 counted from its own first byte; the pad bytes
  // must be present and are kept with the payload.
  const auto pad = (4 - (c.position() - start) % 4) % 4;
  // Example: a 3-byte type-5 payload ends the hook at 8 + 3 = 11 bytes, so pad = (4 - 3) % 4 = 1.
  // A 5-byte payload gives 13 and pad 3, and a 4-byte payload gives 12 and pad 0.
  if (pad > 0) {
    auto tail = c.read_bytes(pad);
    if (!tail) return std::unexpected(std::move(tail.error()));
    hook.payload.insert(hook.payload.end(), tail->begin(), tail->end());
  }
  return hook;
}

// The record has no count for the part frames, so exactly num_parts are read, while the hooks
// carry their own count. The size arguments give each element's shortest encoding.
std::expected<AnimationFrame, RecordError> AnimationFrame::read(RecordCursor& c, std::uint32_t num_parts) {
  AnimationFrame out;
  if (auto ok = read_list(c, num_parts, kFrameSize, &Frame::read, out.part_frames); !ok)
    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_counted_list(c, kShortestHookSize, &AnimationHook::read, out.hooks); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<CylSphere, RecordError> CylSphere::read(RecordCursor& c) {
  return read_fields<CylSphere>(c, "CylSphere", kCylSphereFields);
}

std::expected<LightInfo, RecordError> LightInfo::read(RecordCursor& c) {
  return read_fields<LightInfo>(c, "LightInfo", kLightInfoFields);
}

std::expected<LocationType, RecordError> LocationType::read(RecordCursor& c) {
  return read_fields<LocationType>(c, "LocationType", kLocationTypeFields);
}

std::expected<SetupModel, RecordError> SetupModel::unpack(RecordCursor& c) {
  SetupModel out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  auto flags = read_u32(c);
  if (!flags) return std::unexpected(std::move(flags.error()));
  out.flags = *flags;
  // num_parts is not stored in the model; it sizes the part lists and every placement's keyframe.
  auto num_parts = read_u32(c);
  if (!num_parts) return std::unexpected(std::move(num_parts.error()));

  if (auto ok = read_list(c, *num_parts, kWordSize, read_u32, out.part_ids); !ok)

    return std::unexpected(std::move(ok.error()));
  // Bits 0 and 1 of flags gate the two optional per-part lists, each num_parts long; a list whose
  // bit is clear stays empty.
  if (out.flags & 1) {
    if (auto ok = read_list(c, *num_parts, kWordSize, read_u32, out.part_words); !ok)
      return std::unexpected(std::move(ok.error()));
  }
  if (out.flags & 2) {
    if (auto ok = read_list(c, *num_parts, kVector3Size, &Vector3::read, out.part_vectors); !ok)
      return std::unexpected(std::move(ok.error()));
  }

  // Map a is read before map b, both with the same layout of u32 keys and 32-byte LocationType
  // values.
  for (auto* locations : {&out.location_map_a, &out.location_map_b}) {
    if (auto ok = read_counted_map(c, read_u32, kLocationTypeSize, &LocationType::read, *locations); !ok)
      return std::unexpected(std::move(ok.error()));
  }

  // The count is read as signed, so a negative value is rejected with its own message instead of
  // becoming a huge unsigned count.
  auto placement_count = read_i32(c);
  if (!placement_count) return std::unexpected(std::move(placement_count.error()));
  if (*placement_count < 0)
    return std::unexpected(RecordError::invalid(
        c.position(), fmt::format("SetupModel 0x{:08X} declared negative placement count {}", out.id, *placement_count)));
  // num_parts is captured by value so every placement keyframe reads that many frames. The
  // shortest placement is 28 × parts + 4 bytes, so 3 parts give 88.
  const auto read_placement = [parts = *num_parts](RecordCursor& c) -> std::expected<PlacementType, RecordError> {
    auto frame = AnimationFrame::read(c, parts);
    if (!frame) return std::unexpected(std::move(frame.error()));
    return PlacementType{std::move(*frame)};
  };
  if (auto ok = read_map(c, static_cast<std::uint64_t>(*placement_count), read_i32,
                         shortest_animation_frame_size(*num_parts), read_placement, out.placements);
      !ok)
    return std::unexpected(std::move(ok.error()));

  if (auto ok = read_counted_list(c, kCylSphereSize, &CylSphere::read, out.cyl_spheres); !ok)

    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_counted_list(c, kSphereSize, &Sphere::read, out.spheres); !ok)
    return std::unexpected(std::move(ok.error()));

  // Four plain floats follow the sphere lists and are stored in order, size_1 to size_4.
  for (float* size : {&out.size_1, &out.size_2, &out.size_3, &out.size_4}) {
    auto value = read_f32(c);
    if (!value) return std::unexpected(std::move(value.error()));
    *size = *value;
  }
  for (Sphere* bound : {&out.bound_sphere_1, &out.bound_sphere_2}) {
    auto sphere = Sphere::read(c);
    if (!sphere) return std::unexpected(std::move(sphere.error()));
    *bound = *sphere;
  }

  if (auto ok = read_counted_map(c, read_u32, kLightInfoSize, &LightInfo::read, out.lights); !ok)

    return std::unexpected(std::move(ok.error()));

  // The five ids are read in this order. A 0 word leaves its field empty and any other word is
  // stored unchanged; bytes after the fifth id are not read.
  for (auto* id_field : {&out.optional_id_1, &out.default_script_id, &out.motion_table_id, &out.optional_id_4,
                         &out.optional_id_5}) {
    auto word = read_u32(c);
    if (!word) return std::unexpected(std::move(word.error()));
    *id_field = nonzero(*word);
  }
  return out;
}

}  // namespace marrowline::dat
