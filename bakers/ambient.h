#pragma once
// Ambient-sound triggers of one landblock: its terrain vertices grouped by (terrain type, scene
// type), each group resolved through the region's terrain, scene and sound tables.

#include <cstdint>
#include <vector>

#include "dat/file_type/region.h"
#include "dat/landblock.h"

namespace marrowline::bakers {

struct AmbientTriggerSound {
  std::uint32_t s_type = 0;
  // Copied bit for bit; turning -0.0 into 0 is the writer's concern.
  float volume = 0;
  float base_chance = 0;
  float min_rate = 0;
  float max_rate = 0;
  /// base_chance == 0.0f: both zeros count, a NaN does not.
  bool continuous = false;
};

struct AmbientTrigger {
  std::uint32_t terrain_type = 0;
  std::uint32_t scene_type = 0;
  /// Index into the region's scene types.
  std::uint32_t scene_info_idx = 0;
  /// Index into the region's sound tables; 0 <= stb_index < table count in every trigger.
  std::int32_t stb_index = 0;
  std::uint32_t stb_id = 0;
  /// Positions 0..80 of the group's terrain words, ascending; never empty.
  std::vector<std::uint32_t> vertex_indices;
  /// The resolved sound table's sounds in table order; may be empty.
  std::vector<AmbientTriggerSound> ambient_sounds;
};

/// One trigger per (terrain type, scene type) group that resolves, ascending by that key. A region
/// without scene or sound description yields none; a group whose lookup falls outside a table is
/// dropped silently.
[[nodiscard]] std::vector<AmbientTrigger> bake_ambient_manifest(const dat::Region& region,
                                                                const dat::CellLandblock& landblock);

}  // namespace marrowline::bakers
