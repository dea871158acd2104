/*
 * Bakes one landblock's event manifest: it fetches and parses the terrain record from the cell
 * archive, derives ambient triggers from it with the region, then gathers animation-sound and
 * particle triggers from each setup its spawn list names, and writes the three lists, in that
 * order, through write_manifest. Portal records come through the shared ResourceCache. Triggers
 * baked from a motion table or physics script are kept in TriggerMemo by DID, so a table shared by
 * many setups and landblocks is baked once per run. A missing terrain record gives an empty
 * optional; a parse or write error is returned.
 */
#include "tools/run/landblock_bake.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "bakers/ambient.h"
#include "bakers/anim_sound.h"
#include "bakers/particle.h"
#include "dat/error.h"
#include "dat/landblock.h"
#include "tools/outputs/manifest_file.h"
#include "tools/outputs/manifest_lines.h"
#include "tools/inputs/spawn_list.h"

namespace marrowline::tools {

namespace {

// The animation-sound triggers of a motion table, baked once per run (see TriggerMemo).
const std::vector<bakers::AnimSoundTrigger>& table_anim_sounds(const dat::DatDatabase& portal, ResourceCache& cache,
                                                               TriggerMemo& memo, std::uint32_t table_did) {
  // try_emplace adds an empty vector for a new DID. For a DID seen before, the stored result is
  // returned unchanged, even the empty one left by a table that could not be loaded.
  auto [kept, fresh] = memo.table_anim_sounds.try_emplace(table_did);
  if (!fresh) return kept->second;
  if (const auto* table = cache.motion_table(portal, table_did)) {
    bakers::AnimationLookup animations;
    // Collects the cache's view of every animation the table names, for the baker to consult.
    for (const auto anim_id : bakers::animation_ids_of(*table)) {
      animations.emplace(anim_id, cache.animation(portal, anim_id));
    }
    // The memo keeps these triggers tied to no setup; bake_one_lb sets csetup_id on its own copy
    // of each.
    kept->second = bakers::bake_anim_sound_manifest(0, *table, animations);
  }
  return kept->second;
}

// The particle triggers of a physics script, baked once per run.
const std::vector<bakers::ParticleTrigger>& script_particles(const dat::DatDatabase& portal, ResourceCache& cache,
                                                             TriggerMemo& memo, std::uint32_t script_did) {
  auto [kept, fresh] = memo.script_particles.try_emplace(script_did);
  if (!fresh) return kept->second;
  if (const auto* script = cache.physics_script(portal, script_did)) {
    kept->second = bakers::bake_particle_manifest(script_did, *script);
  }
  return kept->second;
}

// Drops every element equal to the one kept just before it; equal elements that are not
// adjacent both stay.
template <class T>
void drop_consecutive_repeats(std::vector<T>& list) {
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The first end_line that fails stops the loop and its error is returned, so the triggers after it
// are not written.
template <class T>
Result<void> write_lines(ManifestFile& out, const std::vector<T>& triggers,
                         void (*append_line)(std::string&, const T&)) {
  for (const auto& t : triggers) {
    append_line(out.text(), t);
    if (auto ok = out.end_line(); !ok) return ok;
  }
  return {};
}

}  // namespace

Result<std::optional<LbEventCounts>> bake_one_lb(const BakeInputs& in, ResourceCache& cache, TriggerMemo& memo,
                                                 std::uint16_t lb) {
  const auto record_id = dat::terrain_record_id(lb);
  auto bytes = in.cell.get_file(record_id);
  if (!bytes) {
    spdlog::warn("LB 0x{:04X}: CellLandblock 0x{:08X} not in cell.dat \u2014 skipping", lb, record_id);
    // An empty optional, not an error: run counts this landblock as skipped and goes on to the
    // next.
    return std::optional<LbEventCounts>{};
  }
  auto landblock = dat::CellLandblock::unpack(*bytes);
  if (!landblock) {
    return std::unexpected(context(dat::to_error(landblock.error()),
                                   fmt::format("parse CellLandblock 0x{:08X}", record_id)));
  }

  const auto ambient = bakers::bake_ambient_manifest(in.region, *landblock);

  std::vector<bakers::AnimSoundTrigger> anim_sounds;
  std::vector<bakers::ParticleTrigger> particles;
  // A setup named more than once adds its triggers again; only the repeats that end up adjacent
  // are dropped below.
  for (const auto setup_id : read_spawn_setups(spawn_list_path(in.spawns_dir, lb), in.wcid_to_setup)) {
    const auto* setup = cache.setup(in.portal, setup_id);
    if (!setup) {
      spdlog::debug("LB 0x{:04X}: SetupModel 0x{:08X} not loadable", lb, setup_id);
      continue;
    }
    if (setup->motion_table_id) {
      // Taken by value so that the id stamped here never reaches the memo's shared copy.
      for (auto trigger : table_anim_sounds(in.portal, cache, memo, *setup->motion_table_id)) {
        trigger.csetup_id = setup_id;
        anim_sounds.push_back(trigger);
      }
    }
    if (setup->default_script_id) {
      const auto& found = script_particles(in.portal, cache, memo, *setup->default_script_id);
      particles.insert(particles.end(), found.begin(), found.end());
    }
  }
  // Sorting brings equal particle triggers from different setups together, provided
  // particle_sort_less ranks them as equivalent, so the repeat pass can drop them. The anim-sound
  // list is not sorted, so only its repeats that are already adjacent go.
  std::stable_sort(particles.begin(), particles.end(), bakers::particle_sort_less);
  drop_consecutive_repeats(particles);
  drop_consecutive_repeats(anim_sounds);

  // Landblock 0x00AB gives "0x00AB.events.jsonl".
  const auto manifest_name = fmt::format("0x{:04X}.events.jsonl", lb);
  auto written = write_manifest(in.out, manifest_name, [&](ManifestFile& out) -> Result<void> {
    if (auto ok = write_lines(out, ambient, append_ambient_line); !ok) return ok;
    if (auto ok = write_lines(out, anim_sounds, append_anim_sound_line); !ok) return ok;
    return write_lines(out, particles, append_particle_line);
  });
  if (!written) return std::unexpected(std::move(written.error()));

  // Counted after deduplication, so these match the lines written.
  const LbEventCounts counts{ambient.size(), anim_sounds.size(), particles.size()};
  // Guarded: the path would be made and checked for every landblock only to be dropped.
  if (spdlog::should_log(spdlog::level::debug)) {
    spdlog::debug("LB 0x{:04X}: ambient={} anim_sound={} particle={} \u2192 {}", lb, counts.ambient,
                  counts.anim_sound, counts.particle, path_text(in.out.path_of(manifest_name)));
  }
  return std::optional<LbEventCounts>{counts};
}

}  // namespace marrowline::tools
