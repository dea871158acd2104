#pragma once
// Triggers baked from cached records, kept for the rest of the run. They are made only from
// records that the record cache keeps unchanged for the whole run, so they are the same on every
// landblock and are made once.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bakers/anim_sound.h"
#include "bakers/particle.h"

namespace marrowline::tools {

/// Owned by the run beside the record cache. An entry exists once its DID was asked for; an absent
/// table or script keeps an empty list. Entries never move, so a reference to one stays valid
/// however many are added later.
struct TriggerMemo {
  /// Per motion table, baked for setup 0: the baker only copies the setup id into each trigger, so
  /// the landblock bake puts the real one in. Kept per table rather than per setup, since setups
  /// share tables and a list per setup would hold a shared table's triggers once for each of them.
  std::unordered_map<std::uint32_t, std::vector<bakers::AnimSoundTrigger>> table_anim_sounds;
  /// Per physics script.
  std::unordered_map<std::uint32_t, std::vector<bakers::ParticleTrigger>> script_particles;
};

}  // namespace marrowline::tools
