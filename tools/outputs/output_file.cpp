#include "tools/outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "common/file_io.h"

namespace marrowline::tools {

namespace {

// Device first, then inode: the order the lookup of an output relies on.
[[nodiscard]] bool identity_less(const FileIdentity& a, const FileIdentity& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

constexpr std::string_view kSymlink = "is a symbolic link \u2014 refusing to write through it";
constexpr std::string_view kNotRegular = "is not a regular file \u2014 refusing to write to it";

}  // namespace

std::optional<FileIdentity> identify_file(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{path_text(path), static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)};
}

void order_by_identity(std::vector<FileIdentity>& inputs) {
  std::stable_sort(inputs.begin(), inputs.end(), identity_less);
}

Result<int> open_output(const std::filesystem::path& path, std::span<const FileIdentity> inputs,
                        std::string_view context_verb) {
  const std::string shown = path_text(path);
  const auto refuse = [&](std::string_view why) {
    return std::unexpected(Error::msg(fmt::format("output `{}` {}", shown, why)));
  };
  const auto os_failure = [&](int code) {
    return std::unexpected(context(Error::os(code), fmt::format("{} {}", context_verb, shown)));
  };
  // No O_TRUNC: nothing is emptied before the checks pass. O_NOFOLLOW fails a final symbolic link
  // with ELOOP. O_NONBLOCK keeps a FIFO from waiting for a reader (without one the open fails
  // with ENXIO); on a regular file it changes nothing, so it stays set for the writes.
  OpenFile file{::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666)};
  if (file.fd < 0) {
    const int code = errno;
    struct stat st {};
    if ((code == ELOOP || code == ENXIO) && ::lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return refuse(kSymlink);
      if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
    }
    return os_failure(code);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return os_failure(errno);
  if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
  // A second name of the file may be anywhere, an input or someone else's file among them.
  if (st.st_nlink > 1) {
    return refuse(fmt::format("has {} hard links \u2014 refusing to write through them", st.st_nlink));
  }
  // Every output of a run asks, and a spawns folder made of links gives an input per landblock.
  const FileIdentity opened{{}, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (const auto input = std::lower_bound(inputs.begin(), inputs.end(), opened, identity_less);
      input != inputs.end() && !identity_less(opened, *input)) {
    return refuse(fmt::format("is the same file as input `{}` \u2014 refusing to overwrite it", input->shown));
  }
  if (st.st_size != 0 && ::ftruncate(file.fd, 0) != 0) return os_failure(errno);
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

}  // namespace marrowline::tools
