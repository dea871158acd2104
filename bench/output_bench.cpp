// The text side of a bake: the six-decimal writer, whole manifest lines, and a spawn-line parse.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "tools/outputs/output_format.h"
#include "tools/inputs/spawn_line.h"

namespace marrowline::bench {
namespace {

void BM_SixDecimal(benchmark::State& state) {
  // Values like the ones manifests carry: volumes, chances, rates and start times, as floats.
  const float values[] = {0.804f, 0.07468f, 5.077f, 51.25f, 0.0f, 1.5f, 49.849998f, 0.25f};
  std::string out;
  for (auto _ : state) {
    out.clear();
    for (const float v : values) tools::append_six_decimal(out, v);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(values)));
}
BENCHMARK(BM_SixDecimal);

void BM_SixDecimalLarge(benchmark::State& state) {
  // Beyond 2^44 the writer takes the general path.
  std::string out;
  for (auto _ : state) {
    out.clear();
    tools::append_six_decimal(out, 3.0e15);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SixDecimalLarge);

void BM_SpawnLineParse(benchmark::State& state) {
  constexpr std::string_view kLine =
      R"({"wcid":10421,"name":"Creature 10421","x":120.3,"y":17.9,"z":0.0,"gen":{"delay":600,"max":3}})";
  for (auto _ : state) {
    auto wcid = tools::parse_spawn_line(kLine);
    benchmark::DoNotOptimize(wcid);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kLine.size()));
}
BENCHMARK(BM_SpawnLineParse);

}  // namespace
}  // namespace marrowline::bench
