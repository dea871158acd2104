#pragma once
// An archive file opened read-only, read only through positional reads: a read never moves a
// shared file position, so a const reference is enough to fetch from it.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>

#include "common/error.h"

namespace marrowline::dat {

class ArchiveFile {
 public:
  [[nodiscard]] static std::expected<ArchiveFile, IoError> open(const std::filesystem::path& path);

  ArchiveFile(ArchiveFile&& other) noexcept;
  ArchiveFile& operator=(ArchiveFile&& other) noexcept;
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;
  ~ArchiveFile();

  /// The file's length when it was opened.
  [[nodiscard]] std::uint64_t length() const { return length_; }

  /// How far a read got: `bytes` arrived before the end of the file or before `error`.
  struct PartialRead {
    std::size_t bytes = 0;
    /// The operating-system error that stopped the read, if one did.
    std::optional<IoError> error;
  };

  /// Fills as much of `out` as the file holds from `offset` on. Callers that decode field by field
  /// need to know how many bytes arrived before an error, so both are reported.
  [[nodiscard]] PartialRead read_some_at(std::uint64_t offset, std::span<std::byte> out) const;

  /// The same for `head` and `tail` laid end to end, in one positioned read where the OS allows:
  /// `bytes` counts across both.
  [[nodiscard]] PartialRead read_some_at(std::uint64_t offset, std::span<std::byte> head,
                                         std::span<std::byte> tail) const;

  /// Fills all of `out` from `offset` on; meeting the end of the file first is
  /// `IoError::unexpected_eof()`.
  [[nodiscard]] std::expected<void, IoError> read_exact_at(std::uint64_t offset, std::span<std::byte> out) const;

 private:
  ArchiveFile(int fd, std::uint64_t length) : fd_(fd), length_(length) {}

  int fd_ = -1;
  std::uint64_t length_ = 0;
};

}  // namespace marrowline::dat
