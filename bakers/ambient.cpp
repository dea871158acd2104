/*
 * Bakes one landblock's ambient-sound triggers. Each terrain vertex is bucketed by the (terrain
 * type, scene type) pair its word encodes. Each bucket is then resolved in a chain: terrain type,
 * to scene info index, to scene type, to sound table index, to sound table. The result is one
 * trigger per bucket, holding the bucket's vertex positions and a copy of the table's sounds. A
 * bucket is dropped at the first index that falls outside its table.
 */
#include "bakers/ambient.h"

#include <map>
#include <utility>

namespace marrowline::bakers {

std::vector<AmbientTrigger> bake_ambient_manifest(const dat::Region& region, const dat::CellLandblock& landblock) {
  std::vector<AmbientTrigger> out;
  // Both descriptions are optional, and the lookup chain needs both, so missing either yields an
  // empty manifest rather than partial triggers.
  if (!region.scene_info || !region.sound_info) return out;
  const auto& terrain_types = region.terrain_info.terrain_types;
  const auto& scene_types = region.scene_info->scene_types;
  const auto& stb_descs = region.sound_info->stb_descs;

  // An ordered map gives the emission order: terrain type first, then scene type.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint32_t>> groups;
  for (std::size_t v = 0; v < landblock.terrain.size(); ++v) {
    const auto word = landblock.terrain[v];
    // Positions are pushed with v rising, so each group's vertex list comes out ascending, and a
    // group exists only once it has a vertex.
    groups[{dat::terrain_type_of(word), dat::scene_type_of(word)}].push_back(static_cast<std::uint32_t>(v));
  }

  for (auto& [key, vertices] : groups) {
    const auto [terrain_type, scene_type] = key;
    if (terrain_type >= terrain_types.size()) continue;
    const auto& indices = terrain_types[terrain_type].scene_info_indices;
    if (scene_type >= indices.size()) continue;
    const auto scene_info_idx = indices[scene_type];
    if (scene_info_idx >= scene_types.size()) continue;
    const auto stb_index = scene_types[scene_info_idx].stb_index;
    // The sound table index is signed: a negative value, such as the -1 the bench world writes for
    // a scene without sound, is dropped here with the oversized ones.
    if (stb_index < 0 || static_cast<std::size_t>(stb_index) >= stb_descs.size()) continue;
    const auto& table = stb_descs[static_cast<std::size_t>(stb_index)];

    // The group's vertex list is moved out of the map; the map is not read again after this loop.
    AmbientTrigger trigger{
        .terrain_type = terrain_type,
        .scene_type = scene_type,
        .scene_info_idx = scene_info_idx,
        .stb_index = stb_index,
        .stb_id = table.stb_id,
        .vertex_indices = std::move(vertices),
        .ambient_sounds = {},
    };
    trigger.ambient_sounds.reserve(table.ambient_sounds.size());
    for (const auto& s : table.ambient_sounds) {
      trigger.ambient_sounds.push_back(AmbientTriggerSound{
          .s_type = s.s_type,
          .volume = s.volume,
          .base_chance = s.base_chance,
          .min_rate = s.min_rate,
          .max_rate = s.max_rate,
          .continuous = s.base_chance == 0.0f,
      });
    }
    out.push_back(std::move(trigger));
  }
  return out;
}

}  // namespace marrowline::bakers
