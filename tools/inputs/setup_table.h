#pragma once
// The setup table: a JSON object mapping decimal wcid texts to setup model DIDs written as plain
// non-negative JSON integers, loaded once at start-up into `WcidToSetup`.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_map>

#include "common/error.h"

namespace marrowline::tools {

/// wcid -> setup model DID. Only looked up, never walked.
using WcidToSetup = std::unordered_map<std::uint32_t, std::uint32_t>;

/// Reads and checks the whole table; the first bad member, taken in ascending byte order of the
/// key texts, fails the load. A file that cannot be opened or read gives `setup_table_unreadable`.
[[nodiscard]] Result<WcidToSetup> load_wcid_to_setup(const std::filesystem::path& path);

/// Checks the table's bytes, read whole from the file `path` names (the path only names it in
/// messages), as `load_wcid_to_setup` does.
[[nodiscard]] Result<WcidToSetup> parse_wcid_to_setup(std::string_view bytes, const std::filesystem::path& path);

/// "read setup-table `{path}`" over the OS error of a table that cannot be opened or read.
[[nodiscard]] Error setup_table_unreadable(const IoError& cause, const std::filesystem::path& path);

}  // namespace marrowline::tools
