#pragma once
// Triggers baked from cached records, kept for the rest of the run. They are made only from
// records that the record cache keeps unchanged for the whole run, so they are the same on every
// landblock and are made once.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "bakers/anim_sound.h"
#include "bakers/particle.h"

namespace marrowline::tools {

/// Animation-sound triggers are kept per motion table, baked for setup 0: the baker only copies
/// the setup id into each trigger, so the landblock bake puts the real one in. nullopt: the
/// table or script is absent.
using TableAnimSounds = std::optional<std::vector<bakers::AnimSoundTrigger>>;
using ScriptParticles = std::optional<std::vector<bakers::ParticleTrigger>>;

/// Owned by the run beside the record cache. Kept triggers never move, so a view stays valid
/// however many entries are added later.
class TriggerMemo {
 public:
  /// The triggers made earlier in the run, or nullptr when none were made for this DID yet.
  [[nodiscard]] const TableAnimSounds* table_anim_sounds(std::uint32_t motion_table_did) const;
  [[nodiscard]] const ScriptParticles* script_particles(std::uint32_t script_did) const;
  /// Keeps triggers for the rest of the run and hands out a view of them.
  const TableAnimSounds& keep_table_anim_sounds(std::uint32_t motion_table_did, TableAnimSounds triggers);
  const ScriptParticles& keep_script_particles(std::uint32_t script_did, ScriptParticles triggers);

 private:
  std::unordered_map<std::uint32_t, TableAnimSounds> table_anim_sounds_;
  std::unordered_map<std::uint32_t, ScriptParticles> script_particles_;
};

}  // namespace marrowline::tools
