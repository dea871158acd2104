#pragma once
// The ".sha256" digest file beside each JSON Lines output: the digest text of the output as it
// lies on disk, and one line feed.

#include <filesystem>
#include <span>

#include "common/error.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// Hashes the data file as it lies on disk and writes `<data_path>.sha256`, replacing any older one
/// as `open_output` does (never through a link, never over one of `inputs`). A failed write or
/// close of the digest file is the bare OS error.
[[nodiscard]] Result<void> write_digest_file(const std::filesystem::path& data_path,
                                             std::span<const FileIdentity> inputs);

}  // namespace marrowline::tools
