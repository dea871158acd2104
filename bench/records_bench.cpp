// Each record decoder on a record of the generated world, and the ambient baker on a landblock.

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

#include "bakers/ambient.h"
#include "bench/bench_world.h"
#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/particle_emitter.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/region.h"
#include "dat/file_type/setup_model.h"
#include "dat/landblock.h"
#include "dat/lib.h"

namespace marrowline::bench {
namespace {

// The record's bytes, fetched once outside the timing.
std::optional<std::vector<std::byte>> fetch(const std::filesystem::path& archive, std::uint32_t id) {
  // Opens the archive anew on every call; a failed open and an id the archive does not yield both
  // come back as nullopt, which callers report as a missing bench world.
  auto db = dat::DatDatabase::open(archive);
  if (!db) return std::nullopt;
  auto bytes = db->get_file(id);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// Shared harness: decode_one receives both the cursor and the whole buffer, so decoders that read
// from a cursor and those that take the record's bytes directly fit one signature; each lambda
// ignores the argument it does not need.
template <class Decode>
void decode(benchmark::State& state, const std::filesystem::path& archive, std::uint32_t id, Decode decode_one) {
  // Fetched before the loop so archive reading stays out of the timing.
  const auto bytes = fetch(archive, id);
  if (!bytes) {
    state.SkipWithError("no bench world: run bench/whole_run.sh or set MARROWLINE_BENCH_WORLD");
    return;
  }
  for (auto _ : state) {
    // A fresh cursor each pass starts at the record's first byte; one kept across passes would sit
    // at the end after the first decode and fail the next.
    RecordCursor cursor(*bytes);
    auto record = decode_one(cursor, *bytes);
    // A record that stops decoding ends the run instead of timing a failure path.
    if (!record) {
      state.SkipWithError("record does not decode");
      return;
    }
    benchmark::DoNotOptimize(record);
  }
  // Throughput is iterations times record size: 1000 passes over a 2048-byte record report
  // 2,048,000 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

void BM_DecodeRegion(benchmark::State& state) {
  decode(state, portal_archive(), kRegionId, [](RecordCursor& c, auto&) { return dat::Region::unpack(c); });
}
void BM_DecodeCellLandblock(benchmark::State& state) {
  decode(state, cell_archive(), kTerrainRecord,
         [](RecordCursor&, const std::vector<std::byte>& b) { return dat::CellLandblock::unpack(b); });
}
void BM_DecodeSetupModel(benchmark::State& state) {
  decode(state, portal_archive(), kSetup, [](RecordCursor& c, auto&) { return dat::SetupModel::unpack(c); });
}
void BM_DecodeMotionTable(benchmark::State& state) {
  decode(state, portal_archive(), kMotionTable, [](RecordCursor& c, auto&) { return dat::MotionTable::read(c); });
}
void BM_DecodeAnimation(benchmark::State& state) {
  decode(state, portal_archive(), kPlainAnimation, [](RecordCursor& c, auto&) { return dat::Animation::read(c); });
}
void BM_DecodePhysicsScript(benchmark::State& state) {
  decode(state, portal_archive(), kScript, [](RecordCursor& c, auto&) { return dat::PhysicsScript::read(c); });
}
void BM_DecodeParticleEmitter(benchmark::State& state) {
  decode(state, portal_archive(), kEmitter,
         [](RecordCursor&, const std::vector<std::byte>& b) { return dat::ParticleEmitter::unpack(b); });
}
BENCHMARK(BM_DecodeRegion);
BENCHMARK(BM_DecodeCellLandblock);
BENCHMARK(BM_DecodeSetupModel);
BENCHMARK(BM_DecodeMotionTable);
BENCHMARK(BM_DecodeAnimation);
BENCHMARK(BM_DecodePhysicsScript);
BENCHMARK(BM_DecodeParticleEmitter);

// Both records are fetched and decoded once up front, so the loop times only
// bake_ambient_manifest.
void BM_AmbientBaker(benchmark::State& state) {
  const auto region_bytes = fetch(portal_archive(), kRegionId);
  const auto terrain_bytes = fetch(cell_archive(), kTerrainRecord);
  if (!region_bytes || !terrain_bytes) {
    state.SkipWithError("no bench world: run bench/whole_run.sh or set MARROWLINE_BENCH_WORLD");
    return;
  }
  // The region reads through a cursor and the landblock from its whole buffer, as in the matching
  // decode benchmarks.
  RecordCursor cursor(*region_bytes);
  const auto region = dat::Region::unpack(cursor);
  const auto landblock = dat::CellLandblock::unpack(*terrain_bytes);
  if (!region || !landblock) {
    state.SkipWithError("record does not decode");
    return;
  }
  for (auto _ : state) {
    auto triggers = bakers::bake_ambient_manifest(*region, *landblock);
    benchmark::DoNotOptimize(triggers.data());
  }
}
BENCHMARK(BM_AmbientBaker);

}  // namespace
}  // namespace marrowline::bench
