#pragma once
// The few whole-file operations the inputs need: an owned descriptor and a whole-file read.

#include <expected>
#include <filesystem>
#include <string>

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

}  // namespace marrowline
