#pragma once
// The ".sha256" digest file beside each JSON Lines output: the digest text of the output as it
// lies on disk, and one line feed.

#include <filesystem>
#include <span>

#include "common/error.h"
#include "common/file_io.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// Creates or empties the digest file of `data_path` as `open_output` does, before the data file
/// is rewritten: a rewrite that fails then leaves a digest file that vouches for nothing, never
/// the older digest beside bytes it no longer describes. "create {}" over the OS error. The file
/// is kept open for `write_digest_file`.
[[nodiscard]] Result<OpenFile> open_digest_file(const std::filesystem::path& data_path,
                                                std::span<const FileIdentity> inputs);

/// Hashes the data file as it lies on disk and writes the digest to `digest`, the file that
/// `open_digest_file` opened; without one, creates `<data_path>.sha256`, replacing any older one
/// as `open_output` does (never through a link, never over one of `inputs`). A failed write or
/// close of the digest file is the bare OS error.
[[nodiscard]] Result<void> write_digest_file(const std::filesystem::path& data_path,
                                             std::span<const FileIdentity> inputs, OpenFile digest = OpenFile{-1});

}  // namespace marrowline::tools
