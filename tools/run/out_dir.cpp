#include "tools/run/out_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

namespace marrowline::tools {

namespace {

// The length of the parent of `path`'s first `length` bytes, which is a prefix of them: the name
// without its last component and the separators before it; 0 for a single relative component.
// Worked on the text, since a std::filesystem::path of a deep name holds one object per level and
// taking each parent that way costs time and memory quadratic in the depth.
std::size_t parent_length(const std::string& path, std::size_t length) {
  while (length > 1 && path[length - 1] == '/') --length;
  while (length > 0 && path[length - 1] != '/') --length;
  while (length > 1 && path[length - 1] == '/') --length;
  return length;
}

// mkdir of the path, then of its missing parents. An existing folder is fine; any other existing
// file fails with mkdir's own error (EEXIST), which std::filesystem would report as ENOTDIR. A
// loop, not a recursion: `--out` may be thousands of levels deep and the stack small.
int make_dir_all(const std::string& path) {
  // mkdir of the first `length` bytes: 0 when made, else its error and whether a folder stands there.
  const auto make = [&path](std::size_t length) -> std::pair<int, bool> {
    const std::string step = path.substr(0, length);
    if (::mkdir(step.c_str(), 0777) == 0) return {0, true};
    const int err = errno;
    return {err, err != ENOENT && names_folder(step)};
  };
  // The lengths of the missing prefixes, deepest first.
  std::vector<std::size_t> missing;
  std::size_t length = path.size();
  while (length > 0) {
    const auto [err, folder] = make(length);
    if (folder) break;
    if (err != ENOENT) return err;
    const auto parent = parent_length(path, length);
    if (parent == length) return err;
    missing.push_back(length);
    length = parent;
  }
  for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
    // A folder there, also one that another process made meanwhile, is what was wanted.
    if (const auto [err, folder] = make(*at); !folder) return err;
  }
  return 0;
}

[[nodiscard]] Error create_failure(const std::filesystem::path& out, int err) {
  return context(Error::os(err), fmt::format("create --out `{}`", path_text(out)));
}

}  // namespace

Result<void> create_out_dir(const std::filesystem::path& out) {
  if (const int err = make_dir_all(out.native()); err != 0) {
    return std::unexpected(create_failure(out, err));
  }
  return {};
}

Result<OpenFile> hold_out_dir(const std::filesystem::path& out) {
  // The folder itself carries the lock, so no lock file joins the outputs; the lock goes with the
  // process, also when it is killed, and leaves nothing to clean up.
  OpenFile folder{::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) {
    const int err = errno;
    // A folder without read permission (mode 0333, say) still takes files, and the run writes
    // them through a handle that needs none; but only a readable folder can be locked.
    OpenFile entries_only{::open(out.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    if (entries_only.fd < 0) return std::unexpected(create_failure(out, errno));
    spdlog::warn("output folder `{}` cannot be opened to lock it: {} \u2014 another run could write into it at the "
                 "same time",
                 path_text(out), IoError::from_errno(err).message);
    return entries_only;
  }
  while (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) {
      return std::unexpected(Error::msg(fmt::format("output folder `{}` is in use by another run", path_text(out))));
    }
    // ENOLCK, EOPNOTSUPP, or EBADF where NFS emulates flock with a write lock on a read-only
    // descriptor: this file system cannot lock, which says nothing about another run.
    spdlog::debug("output folder `{}` cannot be locked: {} \u2014 going on without the lock", path_text(out),
                  IoError::from_errno(err).message);
    break;
  }
  return folder;
}

}  // namespace marrowline::tools
