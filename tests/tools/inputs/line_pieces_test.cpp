#include "tools/inputs/line_pieces.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/blocked_thread.h"

namespace marrowline::tools {
namespace {

std::atomic<int> interruptions = 0;

void count_interruption(int) { interruptions.fetch_add(1); }

// A signal whose handler was installed without SA_RESTART ends a blocked read early with EINTR.
// The run installs no such handler, but a library linked into the process may: the read is made
// again, and no byte is lost or doubled.
TEST(LinePieces, ReadInterruptedByASignalGoesOn) {
  static_assert(std::atomic<int>::is_always_lock_free, "the handler touches it");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  struct sigaction interrupting {};
  interrupting.sa_handler = count_interruption;
  sigemptyset(&interrupting.sa_mask);
  interrupting.sa_flags = 0;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupting, &previous), 0);
  interruptions = 0;

  std::atomic<pid_t> reader_tid = 0;
  std::atomic<bool> returned = false;
  std::vector<std::string> lines;
  bool failed = false;
  int error = 0;
  std::thread reader([&] {
    LinePieces pieces(ends[0]);
    std::string line;
    reader_tid = ::gettid();
    while (true) {
      LinePieces::Piece piece;
      const auto status = pieces.next(piece);
      if (status == LinePieces::Status::End) break;
      if (status == LinePieces::Status::Error) {
        failed = true;
        error = pieces.error();
        break;
      }
      line += piece.bytes;
      if (piece.line_ends) lines.push_back(std::exchange(line, {}));
    }
    returned = true;
  });
  while (reader_tid == 0) std::this_thread::yield();
  // The signal only interrupts the read while it sleeps on the empty pipe; the data comes once
  // the handler has run and the reading sleeps again, so the read sees the interruption first.
  test::wait_until_blocked(reader_tid, returned);
  EXPECT_EQ(::pthread_kill(reader.native_handle(), SIGUSR1), 0);
  test::wait_until_blocked(reader_tid, returned, [] { return interruptions.load() > 0; });
  const std::string_view text = "0x0101\n0x0202\n";
  EXPECT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(::sigaction(SIGUSR1, &previous, nullptr), 0);

  EXPECT_EQ(interruptions.load(), 1);
  EXPECT_FALSE(failed) << "error " << error;
  EXPECT_EQ(lines, (std::vector<std::string>{"0x0101", "0x0202"}));
}

}  // namespace
}  // namespace marrowline::tools
