#pragma once
// The setup table: a JSON object mapping decimal wcid texts to setup model DIDs written as plain
// non-negative JSON integers, loaded once at start-up into `WcidToSetup`.

#include <cstdint>
#include <filesystem>
#include <unordered_map>

#include "common/error.h"

namespace marrowline::tools {

/// wcid -> setup model DID. Only looked up, never walked.
using WcidToSetup = std::unordered_map<std::uint32_t, std::uint32_t>;

/// Reads and checks the whole table; the first bad member, taken in ascending byte order of the
/// key texts, fails the load.
[[nodiscard]] Result<WcidToSetup> load_wcid_to_setup(const std::filesystem::path& path);

}  // namespace marrowline::tools
