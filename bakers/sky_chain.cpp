#include "bakers/sky_chain.h"

#include "bakers/particle.h"

#include <cstddef>
#include <optional>
#include <utility>

namespace marrowline::bakers {

namespace {

constexpr std::uint32_t kKindMask = 0xFF000000;
constexpr std::uint32_t kSetupModelKind = 0x02000000;
constexpr std::uint32_t kPhysicsScriptKind = 0x33000000;

struct ChosenScript {
  std::uint32_t id;
  PhysicsScriptSource source;
};

[[nodiscard]] std::optional<ChosenScript> choose_script(const dat::SkyObject& object, const SetupModelLookup& setups) {
  if (object.physics_script_id != 0) {
    // An object that names a script of the wrong kind does not fall back to its setup model.
    if ((object.physics_script_id & kKindMask) != kPhysicsScriptKind) return std::nullopt;
    return ChosenScript{object.physics_script_id, PhysicsScriptSource::SkyObject};
  }
  if ((object.object_id & kKindMask) != kSetupModelKind) return std::nullopt;
  const auto it = setups.find(object.object_id);
  if (it == setups.end() || it->second == nullptr) return std::nullopt;
  const auto& script_id = it->second->default_script_id;
  if (!script_id || (*script_id & kKindMask) != kPhysicsScriptKind) return std::nullopt;
  return ChosenScript{*script_id, PhysicsScriptSource::SetupModel};
}

}  // namespace

std::string_view physics_script_source_name(PhysicsScriptSource source) {
  switch (source) {
    case PhysicsScriptSource::SkyObject: return "sky_object";
    case PhysicsScriptSource::SetupModel: return "setup_model";
  }
  std::unreachable();
}

std::vector<SkyParticleTrigger> enumerate_sky_particle_chain(const dat::Region& region,
                                                             const PhysicsScriptLookup& scripts,
                                                             const SetupModelLookup& setups) {
  std::vector<SkyParticleTrigger> out;
  if (!region.sky_info) return out;
  const auto& groups = region.sky_info->day_groups;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto& group = groups[g];
    for (std::size_t o = 0; o < group.sky_objects.size(); ++o) {
      const auto& object = group.sky_objects[o];
      const auto chosen = choose_script(object, setups);
      if (!chosen) continue;
      const auto it = scripts.find(chosen->id);
      if (it == scripts.end() || it->second == nullptr) continue;
      const auto& entries = it->second->data;
      for (std::size_t h = 0; h < entries.size(); ++h) {
        // The part index must be there for the entry to count, but sky triggers do not carry it.
        const auto fields = particle_hook_fields(entries[h].hook);
        if (!fields) continue;
        out.push_back(SkyParticleTrigger{
            .day_group_idx = static_cast<std::uint32_t>(g),
            .day_group_name = group.name,
            .day_group_chance = group.chance,
            .active_fraction_start = object.active_fraction_start,
            .active_fraction_end = object.active_fraction_end,
            .sky_object_idx = static_cast<std::uint32_t>(o),
            .sky_object_id = object.object_id,
            .physics_script_id = chosen->id,
            .physics_script_source = chosen->source,
            .hook_idx = static_cast<std::uint32_t>(h),
            .start_time_s = entries[h].start_time,
            .emitter_id = fields->emitter_id,
            .blocking = fields->blocking,
        });
      }
    }
  }
  return out;
}

}  // namespace marrowline::bakers
