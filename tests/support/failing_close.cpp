// Preloaded into a child process (LD_PRELOAD) to make the close of chosen files fail, as a
// network mount or a quota does when a write it accepted did not land. The close of a file whose
// path ends in the text of MARROWLINE_TEST_FAILING_CLOSE releases the descriptor as usual and
// then reports EIO; every other close is the plain system call.

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int close(int fd) {
  bool fail = false;
  if (const char* suffix = std::getenv("MARROWLINE_TEST_FAILING_CLOSE"); suffix != nullptr && *suffix != '\0') {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t size = ::readlink(link, target, sizeof target);
    fail = size > 0 && std::string_view(target, static_cast<std::size_t>(size)).ends_with(suffix);
  }
  if (::syscall(SYS_close, fd) != 0) return -1;
  if (fail) {
    errno = EIO;
    return -1;
  }
  return 0;
}
