#pragma once
// The demo world that the make_world program writes, for tests that read a whole generated world
// (every archive, the setup table, the spawn lists) rather than single records. The test binary
// learns where make_world was built through its own compile definition and hands that path here.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "dat/file_type/region.h"
#include "dat/lib.h"

namespace marrowline::test {

/// The demo world's one region.
inline constexpr std::uint32_t kDemoRegionId = 0x13000000;

/// Runs the program `make_world` to write the demo world into `folder`. The error holds what the
/// program said, or why it could not be started.
[[nodiscard]] std::expected<void, std::string> write_demo_world(const std::filesystem::path& make_world,
                                                                const std::filesystem::path& folder);

/// The record `id` of `portal`, fetched and decoded as a region; the error is the fetch's or the
/// decode's display.
[[nodiscard]] std::expected<dat::Region, std::string> read_region(const dat::DatDatabase& portal, std::uint32_t id);

}  // namespace marrowline::test
