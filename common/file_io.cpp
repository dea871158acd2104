#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>

namespace marrowline {

namespace {

constexpr std::size_t kReadChunk = 65536;

}  // namespace

OpenFile::~OpenFile() {
  if (fd >= 0) ::close(fd);
}

Result<void> OpenFile::close() {
  const int open_fd = fd;
  fd = -1;
  // Not retried on EINTR: Linux has released the descriptor by then, and a retry could close a
  // descriptor that another open has been handed meanwhile.
  if (::close(open_fd) != 0) return std::unexpected(Error::os(errno));
  return {};
}

std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  OpenFile file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected(IoError::from_errno(errno));
  return read_all(file.fd);
}

std::expected<std::string, IoError> read_all(int fd) {
  std::string bytes;
  struct stat info {};
  // The size is only a hint for the first allocation; the reads decide where the file ends.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  // On the heap: a run may be given a stack of a few dozen KiB.
  const auto chunk = std::make_unique_for_overwrite<char[]>(kReadChunk);
  while (true) {
    const ssize_t got = ::read(fd, chunk.get(), kReadChunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (got == 0) return bytes;
    bytes.append(chunk.get(), static_cast<std::size_t>(got));
  }
}

bool names_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(Error::os(errno));
    }
    if (put == 0) return std::unexpected(Error::msg("failed to write whole buffer"));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

}  // namespace marrowline
