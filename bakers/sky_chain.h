#pragma once
// The region-wide sky particle chain: every particle hook of every physics script that a sky
// object reaches, directly or through its setup model's default script.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dat/file_type/physics_script.h"
#include "dat/file_type/region.h"
#include "dat/file_type/setup_model.h"
#include "dat/record_kind.h"

namespace marrowline::bakers {

/// How a sky object reached its physics script.
enum class PhysicsScriptSource {
  /// The sky object names the script itself.
  SkyObject,
  /// The script is the default script of the setup model the sky object names.
  SetupModel,
};

/// "sky_object" or "setup_model", the manifest's spelling.
[[nodiscard]] std::string_view physics_script_source_name(PhysicsScriptSource source);

struct SkyParticleTrigger {
  std::uint32_t day_group_idx = 0;
  std::string day_group_name;
  float day_group_chance = 0;
  float active_fraction_start = 0;
  float active_fraction_end = 0;
  std::uint32_t sky_object_idx = 0;
  std::uint32_t sky_object_id = 0;
  /// The id the script was looked up by, not the id word inside the script.
  std::uint32_t physics_script_id = 0;
  PhysicsScriptSource physics_script_source = PhysicsScriptSource::SkyObject;
  /// Position in the script's entries, counting entries that yield nothing.
  std::uint32_t hook_idx = 0;
  double start_time_s = 0;
  /// Payload bytes 0..3 of the hook: a particle emitter id.
  std::uint32_t emitter_id = 0;
  /// True for a blocking particle hook.
  bool blocking = false;
};

/// Loaded records by id; nullptr stands for a record that was asked for and failed to load,
/// which counts the same as a missing key. The cache that owns the records hands out pointers,
/// so nothing is copied.
using PhysicsScriptLookup = std::unordered_map<std::uint32_t, const dat::PhysicsScript*>;
using SetupModelLookup = std::unordered_map<std::uint32_t, const dat::SetupModel*>;

/// A physics script a sky object refers to, and how.
struct SkyScriptRef {
  std::uint32_t id = 0;
  PhysicsScriptSource source = PhysicsScriptSource::SkyObject;
};

/// The one rule for which records a sky object refers to, shared by the step that loads them and
/// by the baker that looks them up, so that the two cannot drift apart. An object that names a
/// script refers to it, whatever its kind, and to nothing else. Otherwise an object that names a
/// setup model refers to it, and through it to its default script when that is a physics script;
/// `setup_of(did)` gives the setup model (nullptr when absent) and is called only then.
template <class SetupOf>
[[nodiscard]] std::optional<SkyScriptRef> sky_object_script(const dat::SkyObject& object, SetupOf&& setup_of) {
  if (object.physics_script_id != 0) return SkyScriptRef{object.physics_script_id, PhysicsScriptSource::SkyObject};
  if ((object.object_id & dat::kKindMask) != dat::kSetupModelKind) return std::nullopt;
  const dat::SetupModel* setup = setup_of(object.object_id);
  if (setup == nullptr || !setup->default_script_id) return std::nullopt;
  if ((*setup->default_script_id & dat::kKindMask) != dat::kPhysicsScriptKind) return std::nullopt;
  return SkyScriptRef{*setup->default_script_id, PhysicsScriptSource::SetupModel};
}

/// The triggers in order of day group, sky object and script entry. Only looks keys up, so the
/// maps' iteration order does not matter. Unresolvable objects and entries are dropped silently.
[[nodiscard]] std::vector<SkyParticleTrigger> enumerate_sky_particle_chain(const dat::Region& region,
                                                                          const PhysicsScriptLookup& scripts,
                                                                          const SetupModelLookup& setups);

}  // namespace marrowline::bakers
