// Preloaded into a child process (LD_PRELOAD) to stand for file systems that lack what the common
// ones give. Each quirk is off unless its variable is set (to anything):
// - MARROWLINE_TEST_UNTYPED_LISTINGS: folder listings tell no entry's type (DT_UNKNOWN), as ext2
//   without its file-type feature and some network file systems do;
// - MARROWLINE_TEST_NO_FALLOCATE: fallocate fails with EOPNOTSUPP, as on ext2.
// Otherwise each call is the plain one.

#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool quirk(const char* variable) { return std::getenv(variable) != nullptr; }

template <class Entry>
Entry* untyped(Entry* entry) {
  if (entry != nullptr && quirk("MARROWLINE_TEST_UNTYPED_LISTINGS")) entry->d_type = DT_UNKNOWN;
  return entry;
}

int fallocate_or_not(int fd, int mode, off64_t offset, off64_t length) {
  if (quirk("MARROWLINE_TEST_NO_FALLOCATE")) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fallocate, fd, mode, offset, length));
}

}  // namespace

extern "C" {

// The entry lives in the DIR's own buffer, so its type can be rewritten where it lies.
dirent* readdir(DIR* dir) {
  static const auto next = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
  return untyped(next(dir));
}

dirent64* readdir64(DIR* dir) {
  static const auto next = reinterpret_cast<dirent64* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir64"));
  return untyped(next(dir));
}

int fallocate(int fd, int mode, off_t offset, off_t length) { return fallocate_or_not(fd, mode, offset, length); }

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
  return fallocate_or_not(fd, mode, offset, length);
}

}  // extern "C"
