#include "tools/run/output_folder.h"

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

// mkdir of the path, then of its missing parents. An existing folder is fine; any other existing
// file fails with mkdir's own error (EEXIST), which std::filesystem would report as ENOTDIR. A
// loop, not a recursion: `--out` may be thousands of levels deep and the stack small.
int make_dir_all(const std::filesystem::path& path) {
  // Each parent is a prefix of the path, so the missing ones are kept as their lengths.
  std::vector<std::size_t> missing;
  std::filesystem::path at = path;
  while (!at.empty()) {
    if (::mkdir(at.c_str(), 0777) == 0) break;
    const int err = errno;
    if (err != ENOENT) {
      if (names_folder(at)) break;
      return err;
    }
    auto parent = at.parent_path();
    if (parent == at) return err;
    missing.push_back(at.native().size());
    at = std::move(parent);
  }
  for (auto length = missing.rbegin(); length != missing.rend(); ++length) {
    const std::filesystem::path step = path.native().substr(0, *length);
    if (::mkdir(step.c_str(), 0777) != 0) {
      const int err = errno;
      // Another process may have made it meanwhile.
      if (!names_folder(step)) return err;
    }
  }
  return 0;
}

Result<OpenFile> go_on_unlocked(const std::filesystem::path& out, int err) {
  spdlog::debug("output folder `{}` cannot be locked: {} \u2014 going on without the lock", path_text(out),
                IoError::from_errno(err).message);
  return OpenFile{-1};
}

}  // namespace

Result<void> create_out_dir(const std::filesystem::path& out) {
  if (const int err = make_dir_all(out); err != 0) {
    return std::unexpected(context(Error::os(err), fmt::format("create --out `{}`", path_text(out))));
  }
  return {};
}

Result<OpenFile> lock_out_dir(const std::filesystem::path& out) {
  // The folder itself carries the lock, so no lock file joins the outputs; the lock goes with the
  // process, also when it is killed, and leaves nothing to clean up.
  OpenFile folder{::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return go_on_unlocked(out, errno);
  while (::flock(folder.fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EWOULDBLOCK) {
      return std::unexpected(Error::msg(fmt::format("output folder `{}` is in use by another run", path_text(out))));
    }
    // ENOLCK, EOPNOTSUPP, or EBADF where NFS emulates flock with a write lock on a read-only
    // descriptor: this file system cannot lock, which says nothing about another run.
    return go_on_unlocked(out, err);
  }
  return folder;
}

}  // namespace marrowline::tools
