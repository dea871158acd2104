/*
 * Wraps a read-only descriptor, records the file's length at open, and reads only with preadv at
 * explicit offsets. A move hands over the descriptor and leaves -1 in the source, so only one
 * object closes it. read_some_at loops over short reads and EINTR until the buffers fill, the file
 * ends or an error stops it. read_exact_at builds on it and turns a short count into
 * unexpected_eof.
 */
#include "dat/archive_file.h"

#include <array>
#include <cerrno>
#include <limits>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace marrowline::dat {

std::expected<ArchiveFile, IoError> ArchiveFile::open(const std::filesystem::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(IoError::from_errno(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it.
    const int code = errno;
    ::close(fd);
    return std::unexpected(IoError::from_errno(code));
  }
  // A negative st_size is stored as length 0.
  return ArchiveFile(fd, st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0);
}

ArchiveFile::ArchiveFile(ArchiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), length_(std::exchange(other.length_, 0)) {}

ArchiveFile& ArchiveFile::operator=(ArchiveFile&& other) noexcept {
  if (this != &other) {
    // The descriptor already held is closed before the other's is taken, so it is not leaked.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

ArchiveFile::~ArchiveFile() {
  if (fd_ >= 0) ::close(fd_);
}

ArchiveFile::PartialRead ArchiveFile::read_some_at(std::uint64_t offset, std::span<std::byte> out) const {
  return read_some_at(offset, out, {});
}

ArchiveFile::PartialRead ArchiveFile::read_some_at(std::uint64_t offset, std::span<std::byte> head,
                                                  std::span<std::byte> tail) const {
  std::size_t done = 0;
  const std::size_t total = head.size() + tail.size();
  while (done < total) {
    const std::uint64_t at = offset + done;
    // An offset beyond what off_t can name lies past the end of any file.
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) break;
    std::array<iovec, 2> parts{};
    int count = 0;
    if (done < head.size()) parts[count++] = iovec{head.data() + done, head.size() - done};
    // Example: a 4-byte head, an 8-byte tail and done 6 leave the head full and tail_done at 2, so
    // one iovec asks for the last 6 tail bytes.
    const std::size_t tail_done = done > head.size() ? done - head.size() : 0;
    if (tail_done < tail.size()) parts[count++] = iovec{tail.data() + tail_done, tail.size() - tail_done};
    const ssize_t got = ::preadv(fd_, parts.data(), count, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR) continue;
      return PartialRead{done, IoError::from_errno(errno)};
    }
    // Zero bytes means end of file: the count so far is returned without an error.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return PartialRead{done, std::nullopt};
}

std::expected<void, IoError> ArchiveFile::read_exact_at(std::uint64_t offset, std::span<std::byte> out) const {
  auto got = read_some_at(offset, out);
  if (got.error) return std::unexpected(std::move(*got.error));
  if (got.bytes < out.size()) return std::unexpected(IoError::unexpected_eof());
  return {};
}

}  // namespace marrowline::dat
