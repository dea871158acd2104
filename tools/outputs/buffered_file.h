#pragma once
// Output files are written through one fixed buffer, then flushed; the digest is computed from the
// bytes on disk afterwards, never from memory.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/file_io.h"
#include "tools/outputs/output_file.h"

namespace marrowline::tools {

class BufferedFile {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  /// Creates or empties `path` as `open_output` does, never writing through a link or over one
  /// of `inputs`; "create {}" on an OS failure.
  [[nodiscard]] static Result<BufferedFile> create(const std::filesystem::path& path,
                                                   std::span<const FileIdentity> inputs);

  BufferedFile(BufferedFile&& other) noexcept = default;
  BufferedFile& operator=(BufferedFile&&) = delete;
  BufferedFile(const BufferedFile&) = delete;

  /// Buffers `text`; a failed write to the file is returned as the bare OS error.
  [[nodiscard]] Result<void> write(std::string_view text);
  [[nodiscard]] Result<void> flush();
  /// Flushes, then closes the file; a failed write or close is the bare OS error. A file dropped
  /// without this is closed unchecked, as befits a run that has failed already.
  [[nodiscard]] Result<void> close();

 private:
  explicit BufferedFile(int fd) : file_(fd) { buffer_.reserve(kBufferSize); }

  OpenFile file_;
  std::string buffer_;
};

}  // namespace marrowline::tools
