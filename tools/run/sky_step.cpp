/*
 * Bakes the region's sky manifest. load_sky_records fills local script and setup lookups through
 * the shared resource cache, the sky chain baker turns those lookups into triggers, and
 * bake_sky_chain writes one manifest line per trigger carrying its emitter's graphics object.
 * Emitter fetches are memoized for the call, so a repeated emitter DID is fetched and decoded only
 * once.
 */
#include "tools/run/sky_step.h"

#include <optional>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "bakers/sky_chain.h"
#include "dat/file_type/particle_emitter.h"
#include "tools/outputs/manifest_file.h"
#include "tools/outputs/manifest_lines.h"

namespace marrowline::tools {

namespace {

// Asks the cache for every script and setup the sky objects refer to, each DID at most once.
void load_sky_records(const dat::Region& region, const dat::DatDatabase& portal, ResourceCache& cache,
                      bakers::PhysicsScriptLookup& scripts, bakers::SetupModelLookup& setups) {
  // A region without sky info leaves both lookups empty before the chain is enumerated.
  if (!region.sky_info) return;
  const auto load_setup = [&](std::uint32_t did) {
    auto it = setups.find(did);
    // Whatever cache.setup returns is stored under the DID, so later sky objects sharing a setup
    // reuse it without another cache request.
    if (it == setups.end()) it = setups.emplace(did, cache.setup(portal, did)).first;
    return it->second;
  };
  for (const auto& group : region.sky_info->day_groups) {
    for (const auto& object : group.sky_objects) {
      const auto script = bakers::sky_object_script(object, load_setup);
      if (script && !scripts.contains(script->id)) {
        scripts.emplace(script->id, cache.physics_script(portal, script->id));
      }
    }
  }
}

// The emitter's graphics object, or nothing when the emitter cannot be fetched or decoded.
std::optional<std::uint32_t> resolve_emitter(const dat::DatDatabase& portal, std::uint32_t emitter_id) {
  auto bytes = portal.get_file(emitter_id);
  if (!bytes) return std::nullopt;
  auto emitter = dat::ParticleEmitter::unpack(*bytes);
  if (!emitter) return std::nullopt;
  return emitter->hw_gfx_obj_id;
}

}  // namespace

Result<SkyChainCounts> bake_sky_chain(const dat::Region& region, const dat::DatDatabase& portal, ResourceCache& cache,
                                      const OutputFolder& out_folder) {
  bakers::PhysicsScriptLookup scripts;
  bakers::SetupModelLookup setups;
  load_sky_records(region, portal, cache, scripts, setups);
  const auto triggers = bakers::enumerate_sky_particle_chain(region, scripts, setups);

  // A failed resolve is stored too, as nullopt, so it is not fetched again. Each trigger that uses
  // that emitter still counts as skipped and logs its own warning.
  std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> emitters;
  // The trigger total is known up front. The skip count only grows inside the writer callback.
  SkyChainCounts counts{triggers.size(), 0};
  auto written = write_manifest(out_folder, kSkyManifestName, [&](ManifestFile& out) -> Result<void> {
    for (const auto& t : triggers) {
      auto it = emitters.find(t.emitter_id);
      if (it == emitters.end()) it = emitters.emplace(t.emitter_id, resolve_emitter(portal, t.emitter_id)).first;
      if (!it->second) {
        ++counts.skipped_emitter_resolve;
        spdlog::warn("sky-chain: ParticleEmitter 0x{:08X} (day_group={} sky_object={}) failed to resolve \u2014 "
                     "emitting hw_gfx_obj_id=0x00000000",
                     t.emitter_id, t.day_group_idx, t.sky_object_idx);
      }
      // An unresolved emitter still gets a line, with graphics object 0, so the manifest always
      // has one line per trigger.
      append_sky_line(out.text(), t, it->second.value_or(0));
      // The first end_line failure stops writing and becomes the step's error.
      if (auto ok = out.end_line(); !ok) return ok;
    }
    return {};
  });
  // On failure the counts are dropped and only the error is returned.
  if (!written) return std::unexpected(std::move(written.error()));
  spdlog::debug("sky-chain: {} triggers (skipped_emitter_resolve={}) \u2192 {}", counts.triggers,
                counts.skipped_emitter_resolve, path_text(out_folder.path_of(kSkyManifestName)));
  return counts;
}

}  // namespace marrowline::tools
