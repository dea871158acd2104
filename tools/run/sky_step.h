#pragma once
// The region-wide sky manifest: every particle hook that the region's sky objects reach, with the
// emitter's graphics object resolved, written as JSON Lines with a digest file.


#include "common/error.h"
#include "dat/file_type/region.h"
#include "dat/lib.h"
#include "tools/outputs/output_folder.h"
#include "tools/outputs/source_manifest.h"
#include "tools/run/resource_cache.h"

namespace marrowline::tools {

/// Writes the sky manifest and its digest file into `out`, never over one of the run's inputs.
[[nodiscard]] Result<SkyChainCounts> bake_sky_chain(const dat::Region& region, const dat::DatDatabase& portal,
                                                    ResourceCache& cache, const OutputFolder& out);

}  // namespace marrowline::tools
