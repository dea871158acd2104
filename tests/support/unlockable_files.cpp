// Preloaded into a child process (LD_PRELOAD) to stand for a file system that cannot lock: every
// flock fails with the error named by MARROWLINE_TEST_FLOCK_ERROR ("ENOLCK", "EOPNOTSUPP" or
// "EBADF", as NFS gives for a read-only descriptor), and takes no lock.

#include <cerrno>
#include <cstdlib>
#include <string_view>

extern "C" int flock(int, int) {
  const char* name = std::getenv("MARROWLINE_TEST_FLOCK_ERROR");
  const std::string_view error = name == nullptr ? "ENOLCK" : name;
  errno = error == "EOPNOTSUPP" ? EOPNOTSUPP : error == "EBADF" ? EBADF : ENOLCK;
  return -1;
}
