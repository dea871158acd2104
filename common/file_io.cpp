#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace marrowline {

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
  std::string bytes;
  struct stat info {};
  // The size is only a hint for the first allocation; the reads decide where the file ends.
  if (::fstat(file.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(info.st_size));
  }
  char chunk[65536];
  while (true) {
    const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::from_errno(errno));
    }
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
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
