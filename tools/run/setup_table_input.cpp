#include "tools/run/setup_table_input.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/sha256.h"

namespace marrowline::tools {

namespace {

Error not_a_regular_file(const std::filesystem::path& path) {
  return Error::msg(fmt::format("--setup-table-path `{}` is not a regular file", path_text(path)));
}

}  // namespace

Result<SetupTableInput> load_setup_table(const std::filesystem::path& path) {
  // O_NONBLOCK makes the open of a FIFO return at once; on a regular file it changes nothing.
  OpenFile file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) {
    const int err = errno;
    // A regular file that the run may not open is the table's read error, as when a read fails;
    // anything else that cannot be opened could not have been examined as a regular file either.
    if (names_regular_file(path)) return std::unexpected(setup_table_unreadable(IoError::from_errno(err), path));
    return std::unexpected(not_a_regular_file(path));
  }
  return read_setup_table(file.fd, path);
}

Result<SetupTableInput> read_setup_table(int fd, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(not_a_regular_file(path));
  auto bytes = read_all(fd);
  if (!bytes) return std::unexpected(setup_table_unreadable(bytes.error(), path));
  auto table = parse_wcid_to_setup(*bytes, path);
  if (!table) return std::unexpected(std::move(table.error()));
  auto digest = sha256_bytes(*bytes);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return SetupTableInput{std::move(*table), std::move(*digest)};
}

}  // namespace marrowline::tools
