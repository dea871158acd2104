#pragma once
// SHA-256 digests of files on disk, for the inputs a run records and the outputs it writes alike,
// and of bytes already read. A digest text is the 32 digest bytes as 64 lower-case hex digits,
// nothing else.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace marrowline {

/// Streams the file through one 64 KiB buffer. Failing to open gives "open for hash {path}" over
/// the OS error; a failed read gives the bare OS error.
[[nodiscard]] Result<std::string> sha256_file(const std::filesystem::path& path);

/// Streams what `fd` holds from its first byte to its end, as `sha256_file` does, without moving
/// its offset: for a file the caller has just written through `fd`, so the digest is of that very
/// file, whatever its name stands for by now. A failed read gives the bare OS error.
[[nodiscard]] Result<std::string> sha256_descriptor(int fd);

/// The digest text of `bytes`: for a file already read whole, the digest of exactly what was read,
/// whatever the file's path names by now.
[[nodiscard]] Result<std::string> sha256_bytes(std::string_view bytes);

}  // namespace marrowline
