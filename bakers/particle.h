#pragma once
// Particle triggers: the particle hooks of one physics script, in script order.

#include <cstdint>
#include <optional>
#include <vector>

#include "dat/file_type/physics_script.h"

namespace marrowline::bakers {

struct ParticleTrigger {
  /// The id the script was fetched by, not the script's own id word.
  std::uint32_t default_script_id = 0;
  /// Copied bit for bit from the script entry.
  double start_time_s = 0;
  std::uint32_t emitter_id = 0;
  std::uint32_t part_index = 0;
  /// True for a blocking particle hook (type 26).
  bool blocking = false;

  // Member-wise equality is exactly the wanted one: start times compare as numbers, so
  // 0.0 == -0.0 and a NaN equals nothing, not even itself.
  friend bool operator==(const ParticleTrigger&, const ParticleTrigger&) = default;
};

/// What a particle hook of a script entry names: types 13 and 26 with at least 8 payload bytes.
struct ParticleHookFields {
  std::uint32_t emitter_id = 0;
  std::uint32_t part_index = 0;
  /// True for a blocking particle hook (type 26).
  bool blocking = false;
};
/// The particle fields of `hook`, or nothing for any other hook type or a shorter payload.
[[nodiscard]] std::optional<ParticleHookFields> particle_hook_fields(const dat::AnimationHook& hook);

/// Order for the landblock's stable sort: default_script_id, emitter_id, then start_time_s by its
/// raw 64-bit pattern taken as unsigned (so every negative time sorts after every positive one).
[[nodiscard]] bool particle_sort_less(const ParticleTrigger& a, const ParticleTrigger& b);

/// One trigger per particle hook (types 13 and 26) of `script`, in entry order.
[[nodiscard]] std::vector<ParticleTrigger> bake_particle_manifest(std::uint32_t default_script_id,
                                                                  const dat::PhysicsScript& script);

}  // namespace marrowline::bakers
