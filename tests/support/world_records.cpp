/*
 * Builds small dat structs for tests, setting only the fields its arguments name and leaving the
 * rest default-constructed. The hook builders write their payload field by field with Bytes and
 * wrap it in a hook of the chosen type through hook_of. The other helpers set ids and references,
 * and an id of 0 is taken to mean no reference where a field is optional.
 */
#include "tests/support/world_records.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "tests/support/byte_builder.h"

namespace marrowline::test {

namespace {

// Hook payload sizes of the particle kinds: emitter, part index and 32 bytes nothing reads.
constexpr std::size_t kParticlePayloadSize = 40;

dat::AnimationHook hook_of(std::uint32_t type, const Bytes& payload) {
  // Every hook made here has 0 as its second field; the payload bytes are taken from the builder
  // through vec().
  return dat::AnimationHook{type, 0, payload.vec()};
}

std::optional<std::uint32_t> present_unless_zero(std::uint32_t id) {
  // 0 maps to an empty optional and any other id maps to itself, so setup_with(…, 0, 0) names
  // neither a motion table nor a script.
  return id == 0 ? std::nullopt : std::optional<std::uint32_t>(id);
}

}  // namespace

dat::AnimationHook sound_hook(std::uint32_t sound_id) {
  return hook_of(dat::SoundHook, Bytes().u32(sound_id));
}

dat::AnimationHook sound_params_hook(std::uint32_t sound_id, float priority, float probability, float volume) {
  return hook_of(dat::SoundParamsHook, Bytes().u32(sound_id).f32(priority).f32(probability).f32(volume));
}

dat::AnimationHook particle_hook(std::uint32_t emitter_id, std::uint32_t part_index, bool blocking) {
  Bytes payload;
  payload.u32(emitter_id).u32(part_index);
  // Pads after the two u32 fields so the payload is exactly kParticlePayloadSize bytes: 40 − 8 =
  // 32 zero bytes.
  payload.zeros(kParticlePayloadSize - payload.size());
  // The blocking flag only chooses the hook type; both kinds carry the same payload.
  return hook_of(blocking ? dat::BlockingParticleHook : dat::ParticleHook, payload);
}

dat::CellLandblock uniform_terrain(std::uint16_t lb, std::uint16_t word) {
  dat::CellLandblock terrain;
  // Uses the same terrain_record_id that WorldBuilder::landblock keys the record by, so the id
  // inside the record matches where it is stored.
  terrain.id = dat::terrain_record_id(lb);
  terrain.terrain.fill(word);
  return terrain;
}

std::vector<std::uint16_t> landblock_rectangle(std::uint16_t first, std::uint16_t last) {
  std::vector<std::uint16_t> ids;
  // x runs over the high bytes and y over the low bytes of the two corners: 0x0102 to 0x0203 gives
  // 0x0102, 0x0103, 0x0202, 0x0203. The counters are unsigned ints, so a bound of 0xFF is reached
  // without wrapping. If a corner's byte is below the other corner's, that axis is empty and the
  // result is empty.
  for (unsigned x = first >> 8u; x <= (last >> 8u); ++x) {
    for (unsigned y = first & 0xFFu; y <= (last & 0xFFu); ++y) ids.push_back(static_cast<std::uint16_t>((x << 8) | y));
  }
  return ids;
}

dat::Animation animation_with_hooks(std::uint32_t id, const std::vector<std::vector<dat::AnimationHook>>& frames) {
  dat::Animation animation;
  animation.id = id;
  // num_frames is set from frames.size(), so it matches the count of frames pushed below; each
  // frame gets an empty first field and that keyframe's hooks.
  animation.num_frames = static_cast<std::uint32_t>(frames.size());
  for (const auto& hooks : frames) animation.frames.push_back(dat::AnimationFrame{{}, hooks});
  return animation;
}

dat::AnimationRange anim_range(std::uint32_t animation_id, std::int32_t first_frame, std::int32_t last_frame) {
  // The fourth field is fixed at 30.0f for every range made here.
  return dat::AnimationRange{animation_id, first_frame, last_frame, 30.0f};
}

dat::MotionData motion_of(std::vector<dat::AnimationRange> ranges) {
  dat::MotionData data;
  data.anims = std::move(ranges);
  return data;
}

dat::SetupModel setup_with(std::uint32_t id, std::uint32_t motion_table_id, std::uint32_t default_script_id) {
  dat::SetupModel setup;
  setup.id = id;
  setup.default_script_id = present_unless_zero(default_script_id);
  setup.motion_table_id = present_unless_zero(motion_table_id);
  return setup;
}

dat::PhysicsScriptData at_time(double start_time, dat::AnimationHook hook) {
  return dat::PhysicsScriptData{start_time, std::move(hook)};
}

dat::PhysicsScript script_with(std::uint32_t id, std::vector<dat::PhysicsScriptData> entries) {
  return dat::PhysicsScript{id, std::move(entries)};
}

dat::ParticleEmitter emitter_with(std::uint32_t id, std::uint32_t hw_gfx_obj_id) {
  dat::ParticleEmitter emitter;
  emitter.id = id;
  emitter.hw_gfx_obj_id = hw_gfx_obj_id;
  return emitter;
}

dat::SkyObject sky_object(std::uint32_t object_id, std::uint32_t physics_script_id, float active_start,
                          float active_end) {
  dat::SkyObject object;
  object.active_fraction_start = active_start;
  object.active_fraction_end = active_end;
  object.object_id = object_id;
  // A physics_script_id of 0 is stored as given.
  object.physics_script_id = physics_script_id;
  return object;
}

}  // namespace marrowline::test
