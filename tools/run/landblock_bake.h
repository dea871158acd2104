#pragma once
// One landblock's manifest: ambient triggers from its terrain, then animation-sound and particle
// triggers of the setups its spawn list names, written as JSON Lines with a digest file.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/error.h"
#include "dat/file_type/region.h"
#include "dat/lib.h"
#include "tools/run/resource_cache.h"
#include "tools/outputs/output_folder.h"
#include "tools/inputs/setup_table.h"
#include "tools/run/trigger_memo.h"

namespace marrowline::tools {

/// Lines written to one manifest, after duplicates were removed.
struct LbEventCounts {
  std::uint64_t ambient = 0;
  std::uint64_t anim_sound = 0;
  std::uint64_t particle = 0;
};

struct BakeInputs {
  const dat::Region& region;
  const dat::DatDatabase& portal;
  const dat::DatDatabase& cell;
  const std::filesystem::path& spawns_dir;
  const WcidToSetup& wcid_to_setup;
  /// Where the manifest and its digest file go; it knows the files the run reads, which no output
  /// may be written over.
  const OutputFolder& out;
};

/// The counts of a baked landblock, nothing when its terrain record cannot be fetched (skipped),
/// or the error that ends the run. Records come through `cache`; the triggers baked from them are
/// kept in `memo` for the landblocks that follow.
[[nodiscard]] Result<std::optional<LbEventCounts>> bake_one_lb(const BakeInputs& in, ResourceCache& cache,
                                                               TriggerMemo& memo, std::uint16_t lb);

}  // namespace marrowline::tools
