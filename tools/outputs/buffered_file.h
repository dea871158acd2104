#pragma once
// Output files are written through one fixed buffer, then flushed; the digest is computed from the
// bytes on disk afterwards, never from memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "common/file_io.h"

namespace marrowline::tools {

class BufferedFile {
 public:
  static constexpr std::size_t kBufferSize = 8192;

  /// Writes to `file` from where its offset stands: an output just opened, so from its first byte.
  explicit BufferedFile(OpenFile file) : file_(std::move(file)) { buffer_.reserve(kBufferSize); }

  BufferedFile(BufferedFile&& other) noexcept = default;
  BufferedFile& operator=(BufferedFile&&) = delete;
  BufferedFile(const BufferedFile&) = delete;

  /// Buffers `text`; a failed write to the file is returned as the bare OS error.
  [[nodiscard]] Result<void> write(std::string_view text);
  [[nodiscard]] Result<void> flush();
  /// Flushes, then closes the file; a failed write or close is the bare OS error. A file dropped
  /// without this is closed unchecked, as befits a run that has failed already.
  [[nodiscard]] Result<void> close();

  /// The bytes that have gone out to the file.
  [[nodiscard]] std::uint64_t written() const { return written_; }
  [[nodiscard]] int fd() const { return file_.fd; }

 private:
  OpenFile file_;
  std::string buffer_;
  std::uint64_t written_ = 0;
};

}  // namespace marrowline::tools
