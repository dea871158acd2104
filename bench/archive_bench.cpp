// Opening the full cell archive (header and whole directory walk) and fetching records of each
// storage form from the generated world.

#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "dat/lib.h"

namespace marrowline::bench {
namespace {

// Every iteration reopens the archive, so each timing covers the header read and the whole
// directory walk. The file count is kept live so the open cannot be optimised away.
void BM_OpenCellArchive(benchmark::State& state) {
  for (auto _ : state) {
    auto db = dat::DatDatabase::open(cell_archive());
    if (!db) {
      state.SkipWithError("no bench world: run bench/whole_run.sh or set MARROWLINE_BENCH_WORLD");
      return;
    }
    benchmark::DoNotOptimize(db->files.size());
  }
}
BENCHMARK(BM_OpenCellArchive)->Unit(benchmark::kMillisecond);

// The archive is opened once outside the loop, so only record fetches are timed. The fetched sizes
// are summed to report throughput.
void get_file(benchmark::State& state, const std::filesystem::path& archive, std::uint32_t id) {
  auto db = dat::DatDatabase::open(archive);
  if (!db) {
    state.SkipWithError("no bench world: run bench/whole_run.sh or set MARROWLINE_BENCH_WORLD");
    return;
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    auto file = db->get_file(id);
    if (!file) {
      state.SkipWithError("record missing from the bench world");
      return;
    }
    bytes += static_cast<std::int64_t>(file->size());
    benchmark::DoNotOptimize(file->data());
  }
  state.SetBytesProcessed(bytes);
}

// The archive path is computed when the benchmark is registered, before main runs, so
// MARROWLINE_BENCH_WORLD must already be set when the program starts.
BENCHMARK_CAPTURE(get_file, terrain_two_blocks, cell_archive(), kTerrainRecord);
BENCHMARK_CAPTURE(get_file, cell_filler_long_chain, cell_archive(), kCellFiller);
BENCHMARK_CAPTURE(get_file, portal_plain_animation, portal_archive(), kPlainAnimation);
BENCHMARK_CAPTURE(get_file, portal_compressed_animation, portal_archive(), kCompressedAnimation);

}  // namespace
}  // namespace marrowline::bench
