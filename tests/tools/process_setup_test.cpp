#include "tools/process_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

/// What one standard descriptor refers to after start-up.
struct Seen {
  bool open = false;
  /// The same file as /dev/null.
  bool on_null = false;
  /// The same file as the one the child left on it.
  bool on_marker = false;
  bool readable = false;
  bool writable = false;
};

struct Report {
  bool prepared = false;
  std::array<Seen, 3> fds{};
};

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A copy of `fd` numbered 10 or above, so that closing 0 to 2 in the child cannot touch it.
int high_copy(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  ::close(fd);
  return copy;
}

// Forks a child that closes the descriptors of `closed`, points the other standard descriptors at
// `marker`, runs the start-up and reports what each of 0 to 2 then refers to. Nothing of the
// test process's own descriptors or signal dispositions changes.
Report start_up_with_closed(const std::vector<int>& closed, int marker) {
  struct stat null_file {};
  struct stat marker_file {};
  if (::stat("/dev/null", &null_file) != 0 || ::fstat(marker, &marker_file) != 0) return {};
  std::array<int, 2> pipe_fds{};
  if (::pipe(pipe_fds.data()) != 0) return {};
  const int from_child = high_copy(pipe_fds[0]);
  const int to_parent = high_copy(pipe_fds[1]);

  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      if (std::find(closed.begin(), closed.end(), fd) != closed.end()) {
        ::close(fd);
      } else {
        ::dup2(marker, fd);
      }
    }
    Report report;
    report.prepared = prepare_process().has_value();
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      struct stat st {};
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags == -1 || ::fstat(fd, &st) != 0) continue;
      const int access = flags & O_ACCMODE;
      report.fds[fd] = {.open = true,
                        .on_null = same_file(st, null_file),
                        .on_marker = same_file(st, marker_file),
                        .readable = access == O_RDONLY || access == O_RDWR,
                        .writable = access == O_WRONLY || access == O_RDWR};
    }
    const bool sent = ::write(to_parent, &report, sizeof report) == static_cast<ssize_t>(sizeof report);
    ::_exit(sent ? 0 : 1);
  }
  ::close(to_parent);
  Report report;
  if (pid > 0) {
    if (::read(from_child, &report, sizeof report) != static_cast<ssize_t>(sizeof report)) report = {};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report = {};
  }
  ::close(from_child);
  return report;
}

TEST(PrepareProcess, ReopensEachClosedStandardDescriptorOnDevNullAndLeavesOpenOnesAlone) {
  struct Case {
    const char* name;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {"all three closed", {0, 1, 2}},
      {"none closed", {}},
      {"only standard input", {0}},
      {"only standard output", {1}},
      {"only standard error", {2}},
      {"input and error, output open between them", {0, 2}},
  };
  test::TempDir dir("marrowline-fds");
  const auto marker_path = test::write_file(dir.path() / "marker", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int marker = ::open(marker_path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(marker, 0);
    const Report report = start_up_with_closed(c.closed, marker);
    ::close(marker);
    ASSERT_TRUE(report.prepared);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
      SCOPED_TRACE(fd);
      const Seen& seen = report.fds[fd];
      EXPECT_TRUE(seen.open);
      if (std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end()) {
        EXPECT_TRUE(seen.on_null);
        // Standard input must be readable, standard output and error writable.
        EXPECT_TRUE(fd == STDIN_FILENO ? seen.readable : seen.writable);
      } else {
        EXPECT_TRUE(seen.on_marker);
        EXPECT_TRUE(seen.readable && seen.writable);
      }
    }
  }
}

}  // namespace
}  // namespace marrowline::tools
