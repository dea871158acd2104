#pragma once
// The few whole-file operations the inputs and outputs need: an owned descriptor, a whole-file
// read, a write of a whole text and what kind of file a path names.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.h"

namespace marrowline {

/// Holds an open file descriptor and closes it on every way out.
struct OpenFile {
  int fd = -1;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  OpenFile(OpenFile&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  /// Closes without looking at the outcome: right for a file only read, or on a way out that has
  /// failed already. A written file that was meant to succeed goes through `close` instead.
  ~OpenFile();

  /// Closes the descriptor now and reports a failed close as the bare OS error, which the caller
  /// treats like a failed write: some file systems (network mounts, quotas) report a write that
  /// did not land only here. The descriptor is released either way and never closed twice.
  [[nodiscard]] Result<void> close();
};

/// The whole file's bytes; the error is the bare OS error, the caller names the file.
[[nodiscard]] std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

/// Every byte `fd` yields from where it stands to its end, asking again after an interrupted
/// read; the error is the bare OS error, the caller names the file.
[[nodiscard]] std::expected<std::string, IoError> read_all(int fd);

/// Whether `path` names a folder, following symbolic links; a path that cannot be examined does not.
[[nodiscard]] bool names_folder(const std::filesystem::path& path);

/// Whether `path` names a regular file, following symbolic links; a path that cannot be examined
/// does not.
[[nodiscard]] bool names_regular_file(const std::filesystem::path& path);

/// Writes all of `bytes` to `fd`, asking again after an interrupted or partial write; the error is
/// the bare OS error (or "failed to write whole buffer" when the file takes nothing), the caller
/// names the file.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

}  // namespace marrowline
