#include "tools/outputs/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace marrowline::tools {

namespace {

constexpr std::string_view kSymlink = "is a symbolic link \u2014 refusing to write through it";
constexpr std::string_view kNotRegular = "is not a regular file \u2014 refusing to write to it";

}  // namespace

OutputFolder::OutputFolder(OpenFile handle, std::filesystem::path shown, std::vector<FileIdentity> inputs)
    : handle_(std::move(handle)), shown_(std::move(shown)), inputs_(std::move(inputs)) {
  order_by_identity(inputs_);
}

Result<OutputFolder> OutputFolder::open(const std::filesystem::path& path, std::vector<FileIdentity> inputs) {
  OpenFile handle{::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (handle.fd < 0) return std::unexpected(Error::os(errno));
  return OutputFolder(std::move(handle), path, std::move(inputs));
}

Result<OutputFile> OutputFolder::open_output(std::string_view name, std::string_view context_verb, Access access,
                                             bool tell_creation) const {
  const std::string entry(name);
  // The path is made only for a message: every landblock opens two outputs.
  const auto refuse = [&](std::string_view why) {
    return std::unexpected(Error::msg(fmt::format("output `{}` {}", path_text(path_of(name)), why)));
  };
  const auto failure = [&](int code) {
    return std::unexpected(context(Error::os(code), fmt::format("{} {}", context_verb, path_text(path_of(name)))));
  };
  // No O_TRUNC: nothing is emptied, before the checks or after. O_NOFOLLOW fails a final symbolic
  // link with ELOOP. O_NONBLOCK keeps a FIFO from waiting for a reader (without one the open fails
  // with ENXIO); on a regular file it changes nothing, so it stays set for the writes.
  const int flags = (access == Access::kReadWrite ? O_RDWR : O_WRONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  OutputFile out{OpenFile{-1}};
  if (tell_creation) {
    // Made here only when nothing stands under the name, so the open knows it made the file.
    out.file.fd = ::openat(handle_.fd, entry.c_str(), flags | O_CREAT | O_EXCL, 0666);
    out.created = out.file.fd >= 0;
    if (!out.created && errno == EEXIST) out.file.fd = ::openat(handle_.fd, entry.c_str(), flags);
  } else {
    out.file.fd = ::openat(handle_.fd, entry.c_str(), flags | O_CREAT, 0666);
  }
  if (out.file.fd < 0) {
    const int code = errno;
    struct stat st {};
    if ((code == ELOOP || code == ENXIO) && ::fstatat(handle_.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) return refuse(kSymlink);
      if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
    }
    return failure(code);
  }
  struct stat st {};
  if (::fstat(out.file.fd, &st) != 0) return failure(errno);
  if (!S_ISREG(st.st_mode)) return refuse(kNotRegular);
  // A second name of the file may be anywhere, an input or someone else's file among them.
  if (st.st_nlink > 1) {
    return refuse(fmt::format("has {} hard links \u2014 refusing to write through them", st.st_nlink));
  }
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  if (const auto* input = find_input(inputs_, out.device, out.inode)) {
    return refuse(fmt::format("is the same file as input `{}` \u2014 refusing to overwrite it", input->shown));
  }
  out.older_size = static_cast<std::uint64_t>(st.st_size);
  return out;
}

void OutputFolder::remove_made(std::string_view name, const OutputFile& made) const {
  const std::string entry(name);
  struct stat st {};
  if (::fstatat(handle_.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (static_cast<std::uint64_t>(st.st_dev) != made.device || static_cast<std::uint64_t>(st.st_ino) != made.inode) {
    return;
  }
  // Nothing to report: the write's own failure is what the run reports.
  (void)::unlinkat(handle_.fd, entry.c_str(), 0);
}

}  // namespace marrowline::tools
