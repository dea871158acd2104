#pragma once
// The demo world that the make_world program writes, for tests that read a whole generated world
// (every archive, the setup table, the spawn lists) rather than single records. The test binary
// learns where make_world was built through its own compile definition and hands that path here.

#include <expected>
#include <filesystem>
#include <string>

namespace marrowline::test {

/// Runs the program `make_world` to write the demo world into `folder`. The error holds what the
/// program said, or why it could not be started.
[[nodiscard]] std::expected<void, std::string> write_demo_world(const std::filesystem::path& make_world,
                                                                const std::filesystem::path& folder);

}  // namespace marrowline::test
