#pragma once
// The full-size world the micro-benchmarks read: the one bench/whole_run.sh generates, found
// through MARROWLINE_BENCH_WORLD or at its default place. Benchmarks that need it report an error
// (and are skipped) when it is absent.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

namespace marrowline::bench {

[[nodiscard]] inline std::filesystem::path bench_world() {
  const char* env = std::getenv("MARROWLINE_BENCH_WORLD");
  return env ? std::filesystem::path(env) : std::filesystem::path("/tmp/marrowline-bench/default");
}

[[nodiscard]] inline std::filesystem::path cell_archive() { return bench_world() / "dat" / "client_cell_1.dat"; }
[[nodiscard]] inline std::filesystem::path portal_archive() { return bench_world() / "dat" / "client_portal.dat"; }

// Ids the generated world is known to hold.
inline constexpr std::uint32_t kRegionId = 0x13000000;
/// A terrain record: 251 bytes over two 256-byte blocks.
inline constexpr std::uint32_t kTerrainRecord = 0x7F7FFFFF;
/// A cell filler record: 12 to 20 KiB over some 60 linked blocks.
inline constexpr std::uint32_t kCellFiller = 0x7F7F0100;
/// Animations 0x03000001, 0x03000005, ... are stored compressed.
inline constexpr std::uint32_t kCompressedAnimation = 0x03000001;
inline constexpr std::uint32_t kPlainAnimation = 0x03000000;
inline constexpr std::uint32_t kSetup = 0x02000000;
inline constexpr std::uint32_t kMotionTable = 0x09000000;
inline constexpr std::uint32_t kScript = 0x33000000;
inline constexpr std::uint32_t kEmitter = 0x32000001;

}  // namespace marrowline::bench
