#include "tools/outputs/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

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

[[nodiscard]] Error os_failure(int code, const std::filesystem::path& path, std::string_view context_verb) {
  return context(Error::os(code), fmt::format("{} {}", context_verb, path_text(path)));
}

// A file already empty is left alone: a truncation to the same length still stamps the file.
[[nodiscard]] Result<void> empty_opened(int fd, off_t size, const std::filesystem::path& path,
                                        std::string_view context_verb) {
  if (size != 0 && ::ftruncate(fd, 0) != 0) return std::unexpected(os_failure(errno, path, context_verb));
  return {};
}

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
                        std::string_view context_verb, OutputOpen how, std::int64_t* older_size) {
  const std::string shown = path_text(path);
  const auto refuse = [&](std::string_view why) {
    return std::unexpected(Error::msg(fmt::format("output `{}` {}", shown, why)));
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
    return std::unexpected(os_failure(code, path, context_verb));
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return std::unexpected(os_failure(errno, path, context_verb));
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
  if (older_size != nullptr) *older_size = st.st_size;
  if (how != OutputOpen::kCreateKeeping) {
    if (auto emptied = empty_opened(file.fd, st.st_size, path, context_verb); !emptied) {
      return std::unexpected(std::move(emptied.error()));
    }
  }
  const int fd = file.fd;
  file.fd = -1;
  return fd;
}

Result<void> empty_output(int fd, std::int64_t older_size, const std::filesystem::path& path,
                          std::string_view context_verb) {
  return empty_opened(fd, static_cast<off_t>(older_size), path, context_verb);
}

}  // namespace marrowline::tools
