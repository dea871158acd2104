#include "dat/file_type/setup_model.h"

#include <array>
#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "common/field_list.h"

namespace marrowline::dat {

namespace {

// Payload bytes by hook type; -1 marks type 5, whose size depends on its own bytes. Every type
// has its entry: there is no fallback size, so an unknown type cannot be skipped over.
constexpr std::array<int, kMaxHookType + 1> kPayloadSize = {
    0, 4, 4, 28, 0, -1, 4, 16, 12, 16, 12, 16, 8, 40,
    4, 4, 4, 0, 4, 8, 12, 16, 12, 8, 12, 4, 40};

// The shortest encodings that a count from the record may reserve storage for.
constexpr std::uint64_t kShortestHook = 8;
constexpr std::uint64_t kLocationEntrySize = 36;
constexpr std::uint64_t kCylSphereSize = 20;
constexpr std::uint64_t kSphereSize = 16;
constexpr std::uint64_t kLightEntrySize = 48;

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

[[nodiscard]] std::optional<std::uint32_t> nonzero(std::uint32_t word) {
  if (word == 0) return std::nullopt;
  return word;
}

[[nodiscard]] std::expected<void, RecordError> read_location_map(RecordCursor& c,
                                                                 std::unordered_map<std::uint32_t, LocationType>& out) {
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.reserve(reservable(c, *count, kLocationEntrySize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto key = read_u32(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto location = LocationType::read(c);
    if (!location) return std::unexpected(std::move(location.error()));
    out.insert_or_assign(*key, std::move(*location));
  }
  return {};
}

}  // namespace

std::expected<std::vector<std::byte>, RecordError> read_replace_object_payload(RecordCursor& c) {
  const auto start = c.position();
  auto lead = read_u8(c);
  if (!lead) return std::unexpected(std::move(lead.error()));
  auto word = read_u16(c);
  if (!word) return std::unexpected(std::move(word.error()));
  if (*word & 0x8000) {
    auto extra = read_u16(c);
    if (!extra) return std::unexpected(std::move(extra.error()));
  }
  // Kept raw, in file order: nothing in the system interprets these bytes.
  const auto all = c.bytes().subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(c.position() - start));
  return std::vector<std::byte>(all.begin(), all.end());
}


std::uint32_t payload_u32(const AnimationHook& hook, std::size_t offset) {
  // Payload words are little-endian in the record whatever the host.
  std::uint32_t value;
  std::memcpy(&value, hook.payload.data() + offset, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

float payload_f32(const AnimationHook& hook, std::size_t offset) { return std::bit_cast<float>(payload_u32(hook, offset)); }

std::expected<AnimationHook, RecordError> AnimationHook::read(RecordCursor& c) {
  const auto start = c.position();
  AnimationHook hook;
  auto type = read_u32(c);
  if (!type) return std::unexpected(std::move(type.error()));
  // The second word is read before the type is judged, so a record that ends inside it is a
  // short read even when the type is unknown.
  auto header = read_u32(c);
  if (!header) return std::unexpected(std::move(header.error()));
  if (*type > kMaxHookType)
    return std::unexpected(RecordError::invalid(c.position(), fmt::format("Unsupported AnimationHook type: 0x{:08X}", *type)));
  hook.hook_type = *type;
  hook.header_word = *header;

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
  if (pad > 0) {
    auto tail = c.read_bytes(pad);
    if (!tail) return std::unexpected(std::move(tail.error()));
    hook.payload.insert(hook.payload.end(), tail->begin(), tail->end());
  }
  return hook;
}

std::expected<AnimationFrame, RecordError> AnimationFrame::read(RecordCursor& c, std::uint32_t num_parts) {
  AnimationFrame out;
  out.part_frames.reserve(reservable(c, num_parts, kFrameSize));
  for (std::uint32_t i = 0; i < num_parts; ++i) {
    auto frame = Frame::read(c);
    if (!frame) return std::unexpected(std::move(frame.error()));
    out.part_frames.push_back(*frame);
  }
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.hooks.reserve(reservable(c, *count, kShortestHook));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto hook = AnimationHook::read(c);
    if (!hook) return std::unexpected(std::move(hook.error()));
    out.hooks.push_back(std::move(*hook));
  }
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
  auto num_parts = read_u32(c);
  if (!num_parts) return std::unexpected(std::move(num_parts.error()));

  out.part_ids.reserve(reservable(c, *num_parts, 4));
  for (std::uint32_t i = 0; i < *num_parts; ++i) {
    auto part = read_u32(c);
    if (!part) return std::unexpected(std::move(part.error()));
    out.part_ids.push_back(*part);
  }
  if (out.flags & 1) {
    out.part_words.reserve(reservable(c, *num_parts, 4));
    for (std::uint32_t i = 0; i < *num_parts; ++i) {
      auto word = read_u32(c);
      if (!word) return std::unexpected(std::move(word.error()));
      out.part_words.push_back(*word);
    }
  }
  if (out.flags & 2) {
    out.part_vectors.reserve(reservable(c, *num_parts, 12));
    for (std::uint32_t i = 0; i < *num_parts; ++i) {
      auto vector = Vector3::read(c);
      if (!vector) return std::unexpected(std::move(vector.error()));
      out.part_vectors.push_back(*vector);
    }
  }

  if (auto done = read_location_map(c, out.location_map_a); !done) return std::unexpected(std::move(done.error()));
  if (auto done = read_location_map(c, out.location_map_b); !done) return std::unexpected(std::move(done.error()));

  auto placement_count = read_i32(c);
  if (!placement_count) return std::unexpected(std::move(placement_count.error()));
  if (*placement_count < 0)
    return std::unexpected(RecordError::invalid(
        c.position(), fmt::format("SetupModel 0x{:08X} declared negative placement count {}", out.id, *placement_count)));
  out.placements.reserve(reservable(c, static_cast<std::uint64_t>(*placement_count), 8 + kFrameSize * *num_parts));
  for (std::int32_t i = 0; i < *placement_count; ++i) {
    auto key = read_i32(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto frame = AnimationFrame::read(c, *num_parts);
    if (!frame) return std::unexpected(std::move(frame.error()));
    out.placements.insert_or_assign(*key, PlacementType{std::move(*frame)});
  }

  auto cyl_count = read_u32(c);
  if (!cyl_count) return std::unexpected(std::move(cyl_count.error()));
  out.cyl_spheres.reserve(reservable(c, *cyl_count, kCylSphereSize));
  for (std::uint32_t i = 0; i < *cyl_count; ++i) {
    auto cyl = CylSphere::read(c);
    if (!cyl) return std::unexpected(std::move(cyl.error()));
    out.cyl_spheres.push_back(*cyl);
  }
  auto sphere_count = read_u32(c);
  if (!sphere_count) return std::unexpected(std::move(sphere_count.error()));
  out.spheres.reserve(reservable(c, *sphere_count, kSphereSize));
  for (std::uint32_t i = 0; i < *sphere_count; ++i) {
    auto sphere = Sphere::read(c);
    if (!sphere) return std::unexpected(std::move(sphere.error()));
    out.spheres.push_back(*sphere);
  }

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

  auto light_count = read_u32(c);
  if (!light_count) return std::unexpected(std::move(light_count.error()));
  out.lights.reserve(reservable(c, *light_count, kLightEntrySize));
  for (std::uint32_t i = 0; i < *light_count; ++i) {
    auto key = read_u32(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto light = LightInfo::read(c);
    if (!light) return std::unexpected(std::move(light.error()));
    out.lights.insert_or_assign(*key, *light);
  }

  for (auto* id_field : {&out.optional_id_1, &out.default_script_id, &out.motion_table_id, &out.optional_id_4,
                         &out.optional_id_5}) {
    auto word = read_u32(c);
    if (!word) return std::unexpected(std::move(word.error()));
    *id_field = nonzero(*word);
  }
  return out;
}

}  // namespace marrowline::dat
