#pragma once
// SHA-256 digests of files on disk, for the inputs a run records and the outputs it writes alike.
// A digest text is the 32 digest bytes as 64 lower-case hex digits, nothing else.

#include <filesystem>
#include <string>

#include "common/error.h"

namespace marrowline {

/// Streams the file through one 64 KiB buffer. Failing to open gives "open for hash {path}" over
/// the OS error; a failed read gives the bare OS error.
[[nodiscard]] Result<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace marrowline
