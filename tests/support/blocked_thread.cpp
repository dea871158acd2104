#include "tests/support/blocked_thread.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace marrowline::test {

namespace {

// The state letter of /proc/self/task/<tid>/stat, or '?' when it cannot be read. The thread's
// name, in parentheses before it, may itself hold blanks and parentheses: the state follows the last ')'.
char state_of(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return '?';
  return stat[close + 2];
}

}  // namespace

void wait_until_blocked(pid_t tid, const std::atomic<bool>& returned, const std::function<bool()>& ready) {
  constexpr auto kPoll = std::chrono::milliseconds{1};
  constexpr int kPolls = 30'000;
  for (int i = 0; i < kPolls && !returned.load(); ++i) {
    if (ready() && state_of(tid) == 'S') return;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace marrowline::test
