#pragma once
// Run-wide cache of the portal records the bake asks for by DID. Each (kind, DID) is fetched and
// decoded at most once per run; a record that is absent or does not decode is remembered as absent.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/setup_model.h"
#include "bakers/anim_sound.h"
#include "bakers/particle.h"
#include "dat/lib.h"

namespace marrowline::tools {

/// Triggers baked from cached records. They are made only from records that the cache keeps
/// unchanged for the whole run, so they are the same on every landblock and are made once.
/// Animation-sound triggers are kept per motion table, baked for setup 0: the baker only copies
/// the setup id into each trigger, so the landblock bake puts the real one in. nullopt: the
/// table or script is absent.
using TableAnimSounds = std::optional<std::vector<bakers::AnimSoundTrigger>>;
using ScriptParticles = std::optional<std::vector<bakers::ParticleTrigger>>;

/// Lookups hand out read-only views of the cached records (nullptr = absent). Map nodes never
/// move, so a view stays valid for the cache's lifetime however many entries are added later.
class ResourceCache {
 public:
  [[nodiscard]] const dat::SetupModel* setup(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::MotionTable* motion_table(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::Animation* animation(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::PhysicsScript* physics_script(const dat::DatDatabase& portal, std::uint32_t did);

  /// The triggers made earlier in the run, or nullptr when none were made for this DID yet.
  [[nodiscard]] const TableAnimSounds* table_anim_sounds(std::uint32_t motion_table_did) const;
  [[nodiscard]] const ScriptParticles* script_particles(std::uint32_t script_did) const;
  /// Keeps triggers for the rest of the run and hands out a view of them.
  const TableAnimSounds& keep_table_anim_sounds(std::uint32_t motion_table_did, TableAnimSounds triggers);
  const ScriptParticles& keep_script_particles(std::uint32_t script_did, ScriptParticles triggers);

 private:
  std::unordered_map<std::uint32_t, std::optional<dat::SetupModel>> setups_;
  std::unordered_map<std::uint32_t, std::optional<dat::MotionTable>> motion_tables_;
  std::unordered_map<std::uint32_t, std::optional<dat::Animation>> animations_;
  std::unordered_map<std::uint32_t, std::optional<dat::PhysicsScript>> physics_scripts_;
  std::unordered_map<std::uint32_t, TableAnimSounds> table_anim_sounds_;
  std::unordered_map<std::uint32_t, ScriptParticles> script_particles_;
};

}  // namespace marrowline::tools
