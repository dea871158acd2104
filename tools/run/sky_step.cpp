#include "tools/run/sky_step.h"

#include <optional>
#include <string>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "bakers/sky_chain.h"
#include "dat/file_type/particle_emitter.h"
#include "tools/outputs/buffered_file.h"
#include "tools/outputs/digest.h"
#include "tools/outputs/manifest_lines.h"

namespace marrowline::tools {

namespace {

constexpr std::uint32_t kKindMask = 0xFF000000u;
constexpr std::uint32_t kSetupKind = 0x02000000u;
constexpr std::uint32_t kScriptKind = 0x33000000u;

using ScriptMap = std::unordered_map<std::uint32_t, const dat::PhysicsScript*>;
using SetupMap = std::unordered_map<std::uint32_t, const dat::SetupModel*>;

// Asks the cache for every script and setup the sky objects name, each DID at most once.
void load_sky_records(const dat::Region& region, const dat::DatDatabase& portal, ResourceCache& cache,
                      ScriptMap& scripts, SetupMap& setups) {
  if (!region.sky_info) return;
  const auto want_script = [&](std::uint32_t did) {
    if (!scripts.contains(did)) scripts.emplace(did, cache.physics_script(portal, did));
  };
  for (const auto& group : region.sky_info->day_groups) {
    for (const auto& object : group.sky_objects) {
      if (object.physics_script_id != 0) {
        want_script(object.physics_script_id);
      } else if ((object.object_id & kKindMask) == kSetupKind && !setups.contains(object.object_id)) {
        const auto* setup = cache.setup(portal, object.object_id);
        setups.emplace(object.object_id, setup);
        if (setup && setup->default_script_id && (*setup->default_script_id & kKindMask) == kScriptKind) {
          want_script(*setup->default_script_id);
        }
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
                                      const std::filesystem::path& out_dir,
                                      std::span<const FileIdentity> input_files) {
  ScriptMap scripts;
  SetupMap setups;
  load_sky_records(region, portal, cache, scripts, setups);
  const auto triggers = bakers::enumerate_sky_particle_chain(region, scripts, setups);

  const auto path = out_dir / "region.sky-events.jsonl";
  auto file = BufferedFile::create(path, input_files);
  if (!file) return std::unexpected(std::move(file.error()));
  std::unordered_map<std::uint32_t, std::optional<std::uint32_t>> emitters;
  SkyChainCounts counts{triggers.size(), 0};
  std::string line;
  for (const auto& t : triggers) {
    auto it = emitters.find(t.emitter_id);
    if (it == emitters.end()) it = emitters.emplace(t.emitter_id, resolve_emitter(portal, t.emitter_id)).first;
    if (!it->second) {
      ++counts.skipped_emitter_resolve;
      spdlog::warn("sky-chain: ParticleEmitter 0x{:08X} (day_group={} sky_object={}) failed to resolve \u2014 "
                   "emitting hw_gfx_obj_id=0x00000000",
                   t.emitter_id, t.day_group_idx, t.sky_object_idx);
    }
    append_sky_line(line, t, it->second.value_or(0));
    line += '\n';
    if (auto ok = file->write(line); !ok) return std::unexpected(std::move(ok.error()));
    line.clear();
  }
  if (auto ok = file->flush(); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = write_digest_file(path, input_files); !ok) return std::unexpected(std::move(ok.error()));
  spdlog::debug("sky-chain: {} triggers (skipped_emitter_resolve={}) \u2192 {}", counts.triggers,
                counts.skipped_emitter_resolve, path_text(path.native()));
  return counts;
}

}  // namespace marrowline::tools
