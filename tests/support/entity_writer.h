#pragma once
// Encoders for the hook-carrying records (setup model, motion table, animation, physics script)
// and the particle emitter: the exact bytes the readers decode, for test fixtures and the demo world.

#include <cstddef>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/setup_model.h"

namespace marrowline::test {

/// Type, header word, payload, then zero bytes up to a multiple of 4 of the hook's length when the
/// payload does not already end there (a decoded hook's payload carries its own alignment bytes).
[[nodiscard]] std::vector<std::byte> encode_hook(const dat::AnimationHook& hook);

/// The part frames (as many as the keyframe holds), the hook count and the hooks.
[[nodiscard]] std::vector<std::byte> encode_animation_frame(const dat::AnimationFrame& frame);

/// The part count is `part_ids.size()`; `part_words` and `part_vectors` are written when flags bits 0
/// and 1 ask for them and must then hold one entry per part, as must every placement's part frames.
/// Maps are written in ascending key order so the bytes do not depend on hash order; absent ids are 0.
[[nodiscard]] std::vector<std::byte> encode_setup_model(const dat::SetupModel& setup);

/// Maps in ascending key order. Each MotionData's header flags are its vectors' presence bits,
/// and its range count byte is `anims.size()` (at most 255).
[[nodiscard]] std::vector<std::byte> encode_motion_table(const dat::MotionTable& table);

/// The flags word is `flags`; `num_frames` is written as `frames.size()`; object frames are
/// written when flags bit 0 is set (one per keyframe).
[[nodiscard]] std::vector<std::byte> encode_animation(const dat::Animation& animation);

[[nodiscard]] std::vector<std::byte> encode_physics_script(const dat::PhysicsScript& script);

/// The 176-byte record.
[[nodiscard]] std::vector<std::byte> encode_particle_emitter(const dat::ParticleEmitter& emitter);

}  // namespace marrowline::test
