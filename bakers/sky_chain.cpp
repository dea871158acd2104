#include "bakers/sky_chain.h"

#include "bakers/particle.h"
#include "dat/record_kind.h"

#include <cstddef>
#include <utility>

namespace marrowline::bakers {

namespace {

// A key whose record failed to load counts as missing.
template <class Record>
const Record* find(const std::unordered_map<std::uint32_t, const Record*>& records, std::uint32_t did) {
  const auto it = records.find(did);
  return it == records.end() ? nullptr : it->second;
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
      const auto chosen =
          sky_object_script(object, [&setups](std::uint32_t did) { return find(setups, did); });
      if (!chosen) continue;
      // An object that names a script of the wrong kind yields nothing; it does not fall back to
      // its setup model.
      if ((chosen->id & dat::kKindMask) != dat::kPhysicsScriptKind) continue;
      const auto* script = find(scripts, chosen->id);
      if (script == nullptr) continue;
      const auto& entries = script->data;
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
