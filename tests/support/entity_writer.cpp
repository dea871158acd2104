/*
 * Turns the dat record types into the byte layouts their readers take, through a Bytes builder.
 * Small file-local put overloads write vectors, quaternions, frames, spheres, hooks and keyframes,
 * and each public encoder chains them in field order. Counts go in front of lists as 32-bit words.
 * Maps go out in ascending key order through sorted_keys, so equal records give equal bytes
 * whatever order the maps iterate in.
 */
#include "tests/support/entity_writer.h"

#include <algorithm>
#include <cstdint>

#include "tests/support/byte_builder.h"

namespace marrowline::test {

namespace {

void put(Bytes& out, const Vector3& v) { out.f32(v.x).f32(v.y).f32(v.z); }
// The order is w first, then x, y, z, so a quaternion takes 16 bytes.
void put(Bytes& out, const Quaternion& q) { out.f32(q.w).f32(q.x).f32(q.y).f32(q.z); }
// The origin takes 12 bytes and the orientation 16, so a frame takes 28.
void put(Bytes& out, const dat::Frame& f) {
  put(out, f.origin);
  put(out, f.orientation);
}
void put(Bytes& out, const Sphere& s) {
  put(out, s.center);
  out.f32(s.radius);
}
// The bytes go straight onto the builder's vector, with no length in front; the caller writes any
// count or padding itself.
void put(Bytes& out, const std::vector<std::byte>& raw) { out.vec().insert(out.vec().end(), raw.begin(), raw.end()); }

void put(Bytes& out, const dat::AnimationHook& hook) {
  out.u32(hook.hook_type).u32(hook.header_word);
  put(out, hook.payload);
  // The outer % 4 keeps an aligned payload from gaining four zeros. A 5-byte payload gets (4 - 1)
  // % 4 = 3 zeros, and an 8-byte one gets (4 - 0) % 4 = 0.
  out.zeros((4 - hook.payload.size() % 4) % 4);
}

void put(Bytes& out, const dat::AnimationFrame& frame) {
  // No count goes before the part frames: there are as many as part_frames holds.
  for (const auto& f : frame.part_frames) put(out, f);
  out.u32(static_cast<std::uint32_t>(frame.hooks.size()));
  for (const auto& hook : frame.hooks) put(out, hook);
}

// The keys are copied out and sorted, so the key type must compare with <. An empty map gives an
// empty list.
template <class Map>
[[nodiscard]] auto sorted_keys(const Map& map) {
  std::vector<typename Map::key_type> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

void put(Bytes& out, const dat::LocationType& location) {
  out.u32(location.part_id);
  put(out, location.frame);
}

void put_motion_data_map(Bytes& out, const dat::MotionDataMap& map) {
  out.u32(static_cast<std::uint32_t>(map.size()));
  for (const auto key : sorted_keys(map)) {
    const auto& data = map.at(key);
    // Bit 0 is set when vector_a is present and bit 1 when vector_b is, so an entry with only
    // vector_b gets flags 2.
    const auto flags = static_cast<std::uint8_t>((data.vector_a ? 1 : 0) | (data.vector_b ? 2 : 0));
    // Key, range count, bitfield, flags and a zero byte. The range count is a single byte, and the
    // zero brings the header to 8 bytes.
    out.u32(key).u8(static_cast<std::uint8_t>(data.anims.size())).u8(data.bitfield).u8(flags).u8(0);
    for (const auto& range : data.anims)
      out.u32(range.animation_id).i32(range.first_frame).i32(range.last_frame).f32(range.frame_rate);
    // The vectors follow the ranges, a before b, matching the flag bits written above.
    if (data.vector_a) put(out, *data.vector_a);
    if (data.vector_b) put(out, *data.vector_b);
  }
}

}  // namespace

std::vector<std::byte> encode_hook(const dat::AnimationHook& hook) {
  Bytes out;
  put(out, hook);
  return out.vec();
}

std::vector<std::byte> encode_animation_frame(const dat::AnimationFrame& frame) {
  Bytes out;
  put(out, frame);
  return out.vec();
}

std::vector<std::byte> encode_setup_model(const dat::SetupModel& setup) {
  Bytes out;
  out.u32(setup.id).u32(setup.flags).u32(static_cast<std::uint32_t>(setup.part_ids.size()));
  for (const auto part : setup.part_ids) out.u32(part);
  // Each array is written whole when its bit is set, with no count of its own; the reader takes
  // its length from the part count written above.
  if (setup.flags & 1)
    for (const auto word : setup.part_words) out.u32(word);
  if (setup.flags & 2)
    for (const auto& v : setup.part_vectors) put(out, v);
  // Both location maps share one layout: a count, then for each key the key, the part id and a
  // 28-byte frame.
  for (const auto* map : {&setup.location_map_a, &setup.location_map_b}) {
    out.u32(static_cast<std::uint32_t>(map->size()));
    for (const auto key : sorted_keys(*map)) {
      out.u32(key);
      put(out, map->at(key));
    }
  }
  // The placement count and keys are written as signed words, unlike the other maps here.
  out.i32(static_cast<std::int32_t>(setup.placements.size()));
  for (const auto key : sorted_keys(setup.placements)) {
    out.i32(key);
    put(out, setup.placements.at(key).anim_frame);
  }
  out.u32(static_cast<std::uint32_t>(setup.cyl_spheres.size()));
  // Each cylinder sphere takes 20 bytes: a 12-byte origin, then radius and height.
  for (const auto& cyl : setup.cyl_spheres) {
    put(out, cyl.origin);
    out.f32(cyl.radius).f32(cyl.height);
  }
  out.u32(static_cast<std::uint32_t>(setup.spheres.size()));
  for (const auto& sphere : setup.spheres) put(out, sphere);
  out.f32(setup.size_1).f32(setup.size_2).f32(setup.size_3).f32(setup.size_4);
  put(out, setup.bound_sphere_1);
  put(out, setup.bound_sphere_2);
  out.u32(static_cast<std::uint32_t>(setup.lights.size()));
  for (const auto key : sorted_keys(setup.lights)) {
    const auto& light = setup.lights.at(key);
    out.u32(key);
    put(out, light.viewer_space_location);
    out.u32(light.color).f32(light.intensity).f32(light.falloff).f32(light.cone_angle);
  }
  // An absent id is written as 0, so an absent id and an id of 0 give the same bytes.
  for (const auto* id : {&setup.optional_id_1, &setup.default_script_id, &setup.motion_table_id, &setup.optional_id_4,
                         &setup.optional_id_5})
    out.u32(id->value_or(0));
  return out.vec();
}

std::vector<std::byte> encode_motion_table(const dat::MotionTable& table) {
  Bytes out;
  out.u32(table.id).u32(table.default_stance).u32(static_cast<std::uint32_t>(table.pair_map.size()));
  for (const auto key : sorted_keys(table.pair_map)) out.u32(key).u32(table.pair_map.at(key));
  put_motion_data_map(out, table.motion_map_a);
  put_motion_data_map(out, table.motion_map_b);
  out.u32(static_cast<std::uint32_t>(table.link_map.size()));
  // Each outer key is followed by a whole motion data map, with its own count and sorted keys.
  for (const auto outer : sorted_keys(table.link_map)) {
    out.u32(outer);
    put_motion_data_map(out, table.link_map.at(outer));
  }
  return out.vec();
}

std::vector<std::byte> encode_animation(const dat::Animation& animation) {
  Bytes out;
  // num_parts is written as stored, while the frame count comes from frames.size().
  out.u32(animation.id).u32(animation.flags).u32(animation.num_parts).u32(static_cast<std::uint32_t>(animation.frames.size()));
  if (animation.flags & 1)
    for (const auto& f : animation.object_frames) put(out, f);
  for (const auto& frame : animation.frames) put(out, frame);
  return out.vec();
}

std::vector<std::byte> encode_physics_script(const dat::PhysicsScript& script) {
  Bytes out;
  out.u32(script.id).u32(static_cast<std::uint32_t>(script.data.size()));
  for (const auto& entry : script.data) {
    // Each entry is an 8-byte start time, then a hook with its padding.
    out.f64(entry.start_time);
    put(out, entry.hook);
  }
  return out.vec();
}

std::vector<std::byte> encode_particle_emitter(const dat::ParticleEmitter& e) {
  Bytes out;
  // The layout has a fixed size: six words (24), then a double and three words (44), three doubles
  // (68), the offset vector and two floats (88), and three vector-and-two-float groups (148).
  out.u32(e.id).u32(e.reserved).u32(e.emitter_type).u32(e.particle_type).u32(e.gfx_obj_id).u32(e.hw_gfx_obj_id);
  out.f64(e.birthrate).u32(e.max_particles).u32(e.initial_particles).u32(e.total_particles);
  out.f64(e.total_seconds).f64(e.lifespan).f64(e.lifespan_rand);
  put(out, e.offset_dir);
  out.f32(e.min_offset).f32(e.max_offset);
  put(out, e.a);
  out.f32(e.min_a).f32(e.max_a);
  put(out, e.b);
  out.f32(e.min_b).f32(e.max_b);
  put(out, e.c);
  out.f32(e.min_c).f32(e.max_c);
  out.f32(e.start_scale).f32(e.final_scale).f32(e.scale_rand).f32(e.start_trans).f32(e.final_trans).f32(e.trans_rand);
  // Six floats bring the size to 172, and this flag, written as a whole word, to 176.
  out.u32(e.is_parent_local ? 1 : 0);
  return out.vec();
}

}  // namespace marrowline::test
