#pragma once
// Shorthands for the records a synthetic world is made of, so a world reads as what it holds
// ("a setup that names motion table X and script Y") rather than as struct plumbing. Every
// record made here has no parts, frames or placements beyond what the bake looks at.

#include <cstdint>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/region.h"
#include "dat/file_type/setup_model.h"
#include "dat/landblock.h"

namespace marrowline::test {

// ---- hooks ----

/// A type-1 hook that plays `sound_id`.
[[nodiscard]] dat::AnimationHook sound_hook(std::uint32_t sound_id);
/// A type-21 hook: a sound with its priority, probability and volume.
[[nodiscard]] dat::AnimationHook sound_params_hook(std::uint32_t sound_id, float priority, float probability,
                                                   float volume);
/// A type-13 hook (type 26 when `blocking`); the 32 payload bytes after the part index are zero.
[[nodiscard]] dat::AnimationHook particle_hook(std::uint32_t emitter_id, std::uint32_t part_index,
                                               bool blocking = false);

// ---- terrain ----

/// A terrain word carrying the terrain type in bits 2 to 6 and the scene type in bits 11 to 15.
[[nodiscard]] constexpr std::uint16_t terrain_word(std::uint32_t terrain_type, std::uint32_t scene_type) {
  return static_cast<std::uint16_t>(((terrain_type & 0x1F) << 2) | ((scene_type & 0x1F) << 11));
}
/// The landblock's terrain record with all 81 words equal to `word`.
[[nodiscard]] dat::CellLandblock uniform_terrain(std::uint16_t lb, std::uint16_t word);
/// The landblocks of the rectangle from `first` to `last`, both corners included: x (high byte)
/// in the outer loop, y (low byte) in the inner one.
[[nodiscard]] std::vector<std::uint16_t> landblock_rectangle(std::uint16_t first, std::uint16_t last);

// ---- entities ----

/// An animation without parts: keyframe k carries the hooks of `frames[k]`.
[[nodiscard]] dat::Animation animation_with_hooks(std::uint32_t id,
                                                  const std::vector<std::vector<dat::AnimationHook>>& frames);
/// A window of an animation's keyframes; a negative `last_frame` runs to the last keyframe.
[[nodiscard]] dat::AnimationRange anim_range(std::uint32_t animation_id, std::int32_t first_frame = 0,
                                             std::int32_t last_frame = -1);
/// A motion-data entry that plays `ranges` in order.
[[nodiscard]] dat::MotionData motion_of(std::vector<dat::AnimationRange> ranges);
/// A setup model without parts; a 0 id means the setup names no motion table or no script.
[[nodiscard]] dat::SetupModel setup_with(std::uint32_t id, std::uint32_t motion_table_id,
                                         std::uint32_t default_script_id);
/// A script entry: `hook` fires `start_time` seconds in.
[[nodiscard]] dat::PhysicsScriptData at_time(double start_time, dat::AnimationHook hook);
[[nodiscard]] dat::PhysicsScript script_with(std::uint32_t id, std::vector<dat::PhysicsScriptData> entries);
/// An emitter whose only field that matters is its graphics object.
[[nodiscard]] dat::ParticleEmitter emitter_with(std::uint32_t id, std::uint32_t hw_gfx_obj_id);

// ---- sky ----

/// A sky object shown from `active_start` to `active_end` of the day; a `physics_script_id` of 0
/// leaves the script to the default script of the setup `object_id` names.
[[nodiscard]] dat::SkyObject sky_object(std::uint32_t object_id, std::uint32_t physics_script_id,
                                        float active_start, float active_end);

}  // namespace marrowline::test
