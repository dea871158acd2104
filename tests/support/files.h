#pragma once
// Small file-system helpers for tests: a temporary folder removed on scope exit, and whole-file
// reads and writes.

#include <filesystem>
#include <string>
#include <string_view>

namespace marrowline::test {

class TempDir {
 public:
  /// A fresh, empty folder under the system's temporary folder.
  explicit TempDir(std::string_view prefix = "marrowline");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes `bytes` to `path`, replacing the file; returns `path`.
std::filesystem::path write_file(const std::filesystem::path& path, std::string_view bytes);
/// The whole file, or the empty text when it cannot be read.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace marrowline::test
