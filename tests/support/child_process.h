#pragma once
// Runs a program as a child process and captures what it says, for tests that drive a built
// binary from the outside.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace marrowline::test {

struct ChildRun {
  /// The exit status, or 128 + the signal number when a signal ended the child.
  int status = -1;
  std::string out;
  std::string err;
  /// The child outlived its `timeout` and was killed.
  bool timed_out = false;
};

struct ChildSpec {
  std::filesystem::path program;
  /// The arguments after the program's own name.
  std::vector<std::string> args;
  /// The child's working folder; empty keeps the parent's.
  std::filesystem::path cwd;
  /// The child's whole environment.
  std::map<std::string, std::string> env;
  /// Standard descriptors (0, 1, 2) the child starts with closed.
  std::vector<int> closed_descriptors = {};
  /// Standard error is a pipe whose reading end is closed before the child starts, so every write
  /// to it fails (or raises SIGPIPE).
  bool err_reader_gone = false;
  /// Kill the child (SIGKILL) when it runs longer than this; zero waits as long as it takes.
  std::chrono::milliseconds timeout{0};
  /// The child's limit on its address space (RLIMIT_AS), in bytes.
  std::optional<std::uint64_t> address_space_limit = {};
  /// The child's limit on the size of each file it writes (RLIMIT_FSIZE), in bytes.
  std::optional<std::uint64_t> file_size_limit = {};
  /// The child's limit on the size of its stack (RLIMIT_STACK, as `ulimit -s` sets it), in bytes.
  std::optional<std::uint64_t> stack_limit = {};
  /// File permissions bind the child even when it runs as root: it runs without the capabilities
  /// that override them, as any other user runs.
  bool permissions_bind = false;
};

/// The parent's environment without the variables named in `drop` (a name ending in '*' drops
/// every variable with that prefix), then `set` on top.
[[nodiscard]] std::map<std::string, std::string> environment_without(const std::vector<std::string>& drop,
                                                                      const std::map<std::string, std::string>& set);

/// A child that runs while the caller does more: started by `start`, ended by `finish`.
class RunningChild {
 public:
  /// Starts the child with an empty standard input; its timeout counts from here.
  [[nodiscard]] static RunningChild start(const ChildSpec& spec);
  RunningChild(RunningChild&& other) noexcept;
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;
  RunningChild& operator=(RunningChild&&) = delete;
  /// Finishes a child that was not finished, so none is left behind.
  ~RunningChild();

  /// Waits until the child has stopped itself (SIGSTOP) or ended, however long that takes; tells
  /// whether it stopped. The child must not fill its output pipes meanwhile.
  [[nodiscard]] bool wait_until_stopped() const;
  /// Lets a stopped child go on.
  void resume() const;
  /// Reads standard output and standard error to their ends (or until the timeout) and waits for
  /// the child. A child that could not be started reports status 127 and why on `err`.
  [[nodiscard]] ChildRun finish();

 private:
  RunningChild() = default;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::chrono::steady_clock::time_point deadline_;
  /// What a child that could not be started reports.
  ChildRun failed_;
};

/// Starts the child, feeds it an empty standard input, reads standard output and standard error
/// to their ends (or until the timeout) and waits for it. A child that cannot be started reports status 127 and why on
/// `err`.
[[nodiscard]] ChildRun run_child(const ChildSpec& spec);

}  // namespace marrowline::test
