#include "tools/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <fmt/format.h>

namespace marrowline::tools {

Result<void> prepare_process() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The descriptors below `fd` are open by now, so open() hands out `fd` itself.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened < 0) {
      return std::unexpected(context(Error::os(errno), fmt::format("open /dev/null for closed descriptor {}", fd)));
    }
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  // Writes to a pipe without a reader then fail with EPIPE, which the log and summary writes drop.
  std::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit then fails with EFBIG and ends the run with a report, like
  // any failed write, instead of the signal killing it silently with a cut output on disk.
  std::signal(SIGXFSZ, SIG_IGN);
  return {};
}

}  // namespace marrowline::tools
