// One landblock bake with a warm record cache: terrain fetch and decode, ambient baker, spawn
// list, the setups' triggers, the manifest write and its digest.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/bench_world.h"
#include "dat/file_type/region.h"
#include "dat/lib.h"
#include "tools/outputs/output_folder.h"
#include "tools/run/landblock_bake.h"
#include "tools/run/resource_cache.h"
#include "tools/inputs/setup_table.h"
#include "tools/run/trigger_memo.h"

namespace marrowline::bench {
namespace {

// Everything a bake needs is built before timing: both archives, the wcid table and the region
// decoded from the portal archive. Any missing piece skips the benchmark rather than timing a
// failure.
void BM_BakeOneLandblockWarm(benchmark::State& state) {
  const auto world = bench_world();
  auto portal = dat::DatDatabase::open(portal_archive());
  auto cell = dat::DatDatabase::open(cell_archive());
  auto table = tools::load_wcid_to_setup(world / "wcid_to_setup.json");
  if (!portal || !cell || !table) {
    state.SkipWithError("no bench world: run bench/whole_run.sh or set MARROWLINE_BENCH_WORLD");
    return;
  }
  auto region_bytes = portal->get_file(kRegionId);
  if (!region_bytes) {
    state.SkipWithError("no region in the bench world");
    return;
  }
  // The region is decoded once here; every bake below reuses the same decoded region.
  RecordCursor cursor(*region_bytes);
  auto region = dat::Region::unpack(cursor);
  if (!region) {
    state.SkipWithError("the bench world's region does not decode");
    return;
  }
  // The manifests go to a scratch folder under the system temp directory, so each timed bake
  // includes writing its output there.
  const auto out_dir = std::filesystem::temp_directory_path() / "marrowline-landblock-bench";
  std::filesystem::create_directories(out_dir);
  const auto spawns_dir = world / "spawns";
  auto out = tools::OutputFolder::open(out_dir);
  if (!out) {
    state.SkipWithError("the output folder cannot be opened");
    return;
  }
  const tools::BakeInputs inputs{*region, *portal, *cell, spawns_dir, *table, *out};
  tools::ResourceCache cache;
  tools::TriggerMemo memo;
  constexpr std::uint16_t kLandblock = 0x7F7F;
  // The first bake fills the cache; only warm bakes are timed.
  if (auto warm = tools::bake_one_lb(inputs, cache, memo, kLandblock); !warm || !*warm) {
    state.SkipWithError("the landblock does not bake");
    return;
  }
  for (auto _ : state) {
    // The cache and memo live across iterations, so each timed bake runs against the state the
    // first bake left.
    auto counts = tools::bake_one_lb(inputs, cache, memo, kLandblock);
    benchmark::DoNotOptimize(counts);
  }
  // The scratch folder is removed only on this path, after a complete run.
  std::filesystem::remove_all(out_dir);
}
BENCHMARK(BM_BakeOneLandblockWarm)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace marrowline::bench
