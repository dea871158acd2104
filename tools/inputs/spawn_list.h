#pragma once
// A landblock's spawn list: one JSON value per line, of which only the top-level `wcid` is used.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/inputs/setup_table.h"

namespace marrowline::tools {

/// The name of landblock `lb`'s spawn list in the spawns folder.
[[nodiscard]] std::string spawn_list_name(std::uint16_t lb);

/// Where the spawn list of landblock `lb` lies in the spawns folder.
[[nodiscard]] std::filesystem::path spawn_list_path(const std::filesystem::path& spawns_dir, std::uint16_t lb);

/// The setup model DIDs that the usable lines of the spawn list at `path` name through `table`,
/// each once, in ascending order; a wcid that the table lacks names none. A list that cannot be
/// opened means no spawns; one that is not a regular file after following links means a warning
/// and no spawns. Lines that are not JSON are skipped with a warning, other unusable lines silently.
[[nodiscard]] std::vector<std::uint32_t> read_spawn_setups(const std::filesystem::path& path,
                                                           const WcidToSetup& table);

}  // namespace marrowline::tools
