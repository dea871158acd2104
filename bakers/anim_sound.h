#pragma once
// Animation-sound triggers: every sound hook on every keyframe inside a window that a motion
// table's entries reference, for one setup model.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"

namespace marrowline::bakers {

struct AnimSoundTrigger {
  std::uint32_t csetup_id = 0;
  std::uint32_t motion_table_id = 0;
  /// For motion kind 2 the inner key.
  std::uint32_t motion_key = 0;
  /// 0: motion_map_a, 1: motion_map_b, 2: an inner map of link_map.
  std::uint8_t motion_kind = 0;
  /// The outer link_map key for motion kind 2; absent otherwise.
  std::optional<std::uint32_t> link_outer_key;
  bool is_default_stance = false;
  /// The animation record's own id word.
  std::uint32_t animation_did = 0;
  /// 0-based keyframe index.
  std::uint32_t hook_frame = 0;
  /// 1 or 21.
  std::uint32_t hook_type = 0;
  std::uint32_t sound_id = 0;
  float priority = 0;
  float probability = 0;
  float volume = 0;

  // Member-wise equality is exactly the wanted one: floats compare as numbers (0.0 == -0.0, a NaN
  // equals nothing) and two absent link keys are equal.
  friend bool operator==(const AnimSoundTrigger&, const AnimSoundTrigger&) = default;
};

/// Animation id -> loaded animation; nullptr stands for an animation that failed to load.
using AnimationLookup = std::unordered_map<std::uint32_t, const dat::Animation*>;

/// One motion-data entry of a motion table, where the walk met it.
struct MotionEntry {
  std::uint32_t motion_key = 0;
  /// 0: motion_map_a, 1: motion_map_b, 2: an inner map of link_map.
  std::uint8_t motion_kind = 0;
  /// The outer link_map key for motion kind 2; absent otherwise.
  std::optional<std::uint32_t> link_outer_key;
  /// Points into the table walked.
  const dat::MotionData* data = nullptr;
};

/// The one walk over a motion table's entries, shared by the baker and by the step that loads the
/// animations the baker looks up, so that the two cannot drift apart. Generation order: the keys
/// of `motion_map_a` ascending, then those of `motion_map_b`, then the outer keys of `link_map`
/// ascending, each with its inner keys ascending.
[[nodiscard]] std::vector<MotionEntry> motion_entries(const dat::MotionTable& table);

/// Every animation id that the table's entries name, ascending, without repeats: the ids
/// `animations` needs as keys for the bake to see every animation of the table.
[[nodiscard]] std::vector<std::uint32_t> animation_ids_of(const dat::MotionTable& table);

/// Appends the records of one motion-data entry (its `anims`) to `out`, in generation order.
void enumerate_motion_data(std::uint32_t csetup_id, std::uint32_t motion_table_id, std::uint32_t motion_key,
                           std::uint8_t motion_kind, std::optional<std::uint32_t> link_outer_key,
                           bool is_default_stance, const std::vector<dat::AnimationRange>& anims,
                           const AnimationLookup& animations, std::vector<AnimSoundTrigger>& out);

/// Every animation-sound trigger of one setup's motion table, stably sorted by
/// (motion_key, animation_did, hook_frame, hook_type).
[[nodiscard]] std::vector<AnimSoundTrigger> bake_anim_sound_manifest(std::uint32_t csetup_id,
                                                                     const dat::MotionTable& table,
                                                                     const AnimationLookup& animations);

}  // namespace marrowline::bakers
