#include "tools/process_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string_view>

#include <fmt/format.h>

namespace marrowline::tools {

namespace {

constexpr std::size_t kMemoryReserveSize = 16 * 1024;

// Held from start-up until the first allocation fails. The new-handler is a plain function with
// no way to reach the run's objects, so this one pointer is process-wide.
void* memory_reserve = nullptr;

// Without this, a failed allocation throws std::bad_alloc, and throwing needs memory too: when
// the runtime's own emergency pool could not be set up (it is allocated before main, under the
// same limit), it finds none and calls std::terminate. Releasing the reserve first leaves the
// exception, the unwinding and the report the run writes when it catches it enough to work with.
void on_allocation_failure() {
  if (memory_reserve != nullptr) {
    std::free(memory_reserve);
    memory_reserve = nullptr;
    throw std::bad_alloc();
  }
  // The reserve is spent and memory has run out again: the one report left is one that needs no
  // memory at all, and there is nothing to unwind to that could do better.
  constexpr std::string_view kReport = "Error: out of memory\n";
  (void)!::write(STDERR_FILENO, kReport.data(), kReport.size());
  ::_exit(1);
}

}  // namespace

Result<void> prepare_process() {
  memory_reserve = std::malloc(kMemoryReserveSize);
  std::set_new_handler(on_allocation_failure);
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
