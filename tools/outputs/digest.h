#pragma once
// SHA-256 digests of files on disk and the ".sha256" digest file beside each JSON Lines output.
// A digest text is the 32 digest bytes as 64 lower-case hex digits, nothing else; a digest file
// holds the text and one line feed.

#include <filesystem>
#include <span>
#include <string>

#include "common/error.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

/// Streams the file through one 64 KiB buffer. Failing to open gives "open for hash {path}" over
/// the OS error; a failed read gives the bare OS error.
[[nodiscard]] Result<std::string> sha256_file(const std::filesystem::path& path);

/// Hashes the data file as it lies on disk and writes `<data_path>.sha256`, replacing any older one
/// as `open_output` does (never through a link, never over one of `inputs`). A failed write or
/// close of the digest file is the bare OS error.
[[nodiscard]] Result<void> write_digest_file(const std::filesystem::path& data_path,
                                             std::span<const FileIdentity> inputs);

}  // namespace marrowline::tools
