// Preloaded into a child process (LD_PRELOAD) to stop it at a chosen point of its run: the first
// open of a file whose name (the last component of the path) is MARROWLINE_TEST_STOP_AT first
// stops the process (SIGSTOP), and goes on once it is continued; later opens of it do not stop. A test can then change what the run
// finds around it, or start a second run, at a known step of the first. Every other open is the
// plain system call.

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <string_view>

namespace {

// The run has one thread: a plain flag will do.
bool stopped_once = false;

void stop_if_named(const char* path) {
  const char* name = std::getenv("MARROWLINE_TEST_STOP_AT");
  if (stopped_once || name == nullptr || *name == '\0' || path == nullptr) return;
  std::string_view last = path;
  if (const auto slash = last.rfind('/'); slash != std::string_view::npos) last.remove_prefix(slash + 1);
  if (last != name) return;
  stopped_once = true;
  ::raise(SIGSTOP);
}

// The mode argument is there only for an open that may create a file.
mode_t mode_of(int flags, va_list args) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int open_at(int dir, const char* path, int flags, mode_t mode) {
  stop_if_named(path);
  return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_at(AT_FDCWD, path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = mode_of(flags, args);
  va_end(args);
  return open_at(dir, path, flags, mode);
}

// The large-file names are the same calls on a 64-bit system.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
