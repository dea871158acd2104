#include "tests/support/child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <utility>

extern char** environ;

namespace marrowline::test {

namespace {

bool dropped(std::string_view name, const std::vector<std::string>& drop) {
  for (const std::string_view pattern : drop) {
    if (pattern.ends_with('*') ? name.starts_with(pattern.substr(0, pattern.size() - 1)) : name == pattern) {
      return true;
    }
  }
  return false;
}

void close_if_open(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads both pipes until both reach their ends; reading only one at a time could leave the
// child blocked on a full pipe. A pipe given as -1 is not read. Past `deadline` (the clock's
// largest time means none) the child is killed once, and the pipes are read on to the ends its
// death gives them. Tells whether the child was killed.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, pid_t pid,
           std::chrono::steady_clock::time_point deadline) {
  const bool has_deadline = deadline != std::chrono::steady_clock::time_point::max();
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  int open_count = (out_fd >= 0 ? 1 : 0) + (err_fd >= 0 ? 1 : 0);
  bool killed = false;
  char buffer[8192];
  while (open_count > 0) {
    int wait_ms = -1;
    if (has_deadline && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        ::kill(pid, SIGKILL);
        killed = true;
        continue;
      }
      wait_ms = static_cast<int>(left.count());
    }
    const int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const auto n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  if (has_deadline && !killed) {
    // Both pipes ended but the child may still run (it closed them itself): the deadline holds
    // for the wait too.
    while (std::chrono::steady_clock::now() < deadline) {
      siginfo_t info{};
      if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
        return false;
      }
      // The pipes end as the child exits, so it is usually gone at the next look.
      ::usleep(1000);
    }
    ::kill(pid, SIGKILL);
    killed = true;
  }
  return killed;
}

}  // namespace

std::map<std::string, std::string> environment_without(const std::vector<std::string>& drop,
                                                       const std::map<std::string, std::string>& set) {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = text.substr(0, equals);
    if (!dropped(name, drop)) env.emplace(name, text.substr(equals + 1));
  }
  for (const auto& [name, value] : set) env[name] = value;
  return env;
}

RunningChild RunningChild::start(const ChildSpec& spec) {
  // Everything the child needs is built before fork: only exec-safe calls happen after it.
  std::vector<std::string> arg_text{spec.program.string()};
  arg_text.insert(arg_text.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [name, value] : spec.env) env_text.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = spec.cwd.string();
  const auto limit_of = [](const std::optional<std::uint64_t>& bytes) {
    rlimit limit{};
    if (bytes) limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(*bytes);
    return limit;
  };
  const rlimit address_space = limit_of(spec.address_space_limit);
  const rlimit file_size = limit_of(spec.file_size_limit);
  const rlimit stack = limit_of(spec.stack_limit);
  const bool drop_overrides = spec.permissions_bind && ::geteuid() == 0;

  RunningChild child;
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    child.failed_.status = 127;
    child.failed_.err = std::string("pipe: ") + std::strerror(errno);
    for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]}) close_if_open(*fd);
    return child;
  }
  // Closed before the child exists, so no copy of the reading end is left anywhere.
  if (spec.err_reader_gone) close_if_open(err_pipe[0]);
  child.deadline_ = spec.timeout.count() > 0 ? std::chrono::steady_clock::now() + spec.timeout
                                             : std::chrono::steady_clock::time_point::max();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    if (null_in > STDIN_FILENO) ::close(null_in);
    // A child starts as from a shell, whatever this process does with these signals.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGXFSZ, SIG_DFL);
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      constexpr std::string_view kMessage = "child_process: chdir failed\n";
      (void)!::write(STDERR_FILENO, kMessage.data(), kMessage.size());
      ::_exit(127);
    }
    if (spec.address_space_limit && ::setrlimit(RLIMIT_AS, &address_space) != 0) ::_exit(127);
    if (spec.file_size_limit && ::setrlimit(RLIMIT_FSIZE, &file_size) != 0) ::_exit(127);
    // Taken from the limit when the program is executed, as a shell's `ulimit -s` does.
    if (spec.stack_limit && ::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(127);
    // Root gets its capabilities back from the bounding set at exec: they go from there.
    if (drop_overrides && (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                           ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)) {
      constexpr std::string_view kMessage = "child_process: cannot drop the permission overrides\n";
      (void)!::write(STDERR_FILENO, kMessage.data(), kMessage.size());
      ::_exit(127);
    }
    for (const int fd : spec.closed_descriptors) ::close(fd);
    ::execve(argv[0], argv.data(), envp.data());
    constexpr std::string_view kMessage = "child_process: exec failed\n";
    (void)!::write(STDERR_FILENO, kMessage.data(), kMessage.size());
    ::_exit(127);
  }
  close_if_open(out_pipe[1]);
  close_if_open(err_pipe[1]);
  if (pid < 0) {
    child.failed_.status = 127;
    child.failed_.err = std::string("fork: ") + std::strerror(errno);
    close_if_open(out_pipe[0]);
    close_if_open(err_pipe[0]);
    return child;
  }
  child.pid_ = pid;
  child.out_fd_ = out_pipe[0];
  child.err_fd_ = err_pipe[0];
  return child;
}

RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      out_fd_(std::exchange(other.out_fd_, -1)),
      err_fd_(std::exchange(other.err_fd_, -1)),
      deadline_(other.deadline_),
      failed_(std::move(other.failed_)) {}

RunningChild::~RunningChild() {
  if (pid_ > 0) {
    // A child left stopped would never end by itself.
    ::kill(pid_, SIGKILL);
    (void)finish();
  }
}

bool RunningChild::wait_until_stopped() const {
  if (pid_ <= 0) return false;
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  return info.si_code == CLD_STOPPED;
}

void RunningChild::resume() const {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

ChildRun RunningChild::finish() {
  if (pid_ <= 0) return failed_;
  ChildRun run;
  run.timed_out = drain(out_fd_, err_fd_, run.out, run.err, pid_, deadline_);
  int wait_status = 0;
  while (::waitpid(pid_, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  close_if_open(out_fd_);
  close_if_open(err_fd_);
  pid_ = -1;
  return run;
}

ChildRun run_child(const ChildSpec& spec) { return RunningChild::start(spec).finish(); }

}  // namespace marrowline::test
