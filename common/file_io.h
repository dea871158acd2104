#pragma once
// The few whole-file operations the inputs and outputs need: an owned descriptor, a whole-file
// read and a write of a whole text.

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
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
};

/// The whole file's bytes; the error is the bare OS error, the caller names the file.
[[nodiscard]] std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

/// Writes all of `bytes` to `fd`, asking again after an interrupted or partial write; the error is
/// the bare OS error (or "failed to write whole buffer" when the file takes nothing), the caller
/// names the file.
[[nodiscard]] Result<void> write_all(int fd, std::string_view bytes);

}  // namespace marrowline
