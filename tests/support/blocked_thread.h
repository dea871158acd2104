#pragma once
// Waiting, from another thread, until a thread of this process sleeps in the kernel: for tests that
// must act (write the rest of a pipe, send a signal) only while a read is blocked, so that a fault
// only such a read meets shows on every run, however the threads are scheduled.

#include <sys/types.h>

#include <atomic>
#include <functional>

namespace marrowline::test {

/// Waits until thread `tid` of this process is asleep (state S in /proc/self/task/<tid>/stat) while
/// `ready()` holds, or until `returned` is set: then the thread is past the call that was to block,
/// and waiting on is pointless. Gives up after a bound far beyond any scheduling delay, so a thread
/// that never blocks cannot hang the test; what the test checks afterwards decides it either way.
void wait_until_blocked(pid_t tid, const std::atomic<bool>& returned,
                        const std::function<bool()>& ready = [] { return true; });

}  // namespace marrowline::test
