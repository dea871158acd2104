// One run at a time in an output folder: a run that finds the folder held by another process ends
// with its report and writes nothing there, and the folder is free again once the holder lets go.
// Where the folder cannot be locked, the run says so and goes on.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e_harness.h"

namespace marrowline::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = MARROWLINE_BIN;
/// Far longer than a run takes; a run that waited for the lock is killed and fails the test.
constexpr std::chrono::seconds kTimeout{30};

/// An exclusive lock on a folder, as another run holds it, released on scope exit.
class HeldFolder {
 public:
  explicit HeldFolder(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << folder;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << folder;
  }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

ChildRun run_in(const fs::path& root, const std::vector<std::string>& args) {
  auto spec = tool_spec(kTool, root, args);
  spec.timeout = kTimeout;
  return run_child(spec);
}

TEST(RunExclusion, AHeldOutputFolderRefusesTheRunUntilItIsReleased) {
  struct Case {
    const char* name;
    /// Changes to the written world; "held" is the folder the test locks.
    std::function<void(const fs::path& root)> prepare = [](const fs::path&) {};
    /// The `--out` of the run.
    std::string out = "held";
    /// The run's report while the folder is held.
    std::string err = "Error: output folder `held` is in use by another run\n";
    /// Whether the run succeeds once the folder is released.
    bool then_succeeds = true;
  };
  const Case cases[] = {
      {.name = "the folder itself"},
      {.name = "a symbolic link to the folder: the folder carries the lock, not its name",
       .prepare = [](const fs::path& root) { fs::create_directory_symlink("held", root / "link"); },
       .out = "link",
       .err = "Error: output folder `link` is in use by another run\n"},
      // The lock comes before the pre-flight, so a held folder is reported even for a run that
      // the pre-flight would refuse.
      {.name = "a DAT folder the pre-flight refuses",
       .prepare = [](const fs::path& root) { fs::create_directory(root / "dat/iter-3"); },
       .then_succeeds = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("marrowline-exclusion");
    ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
    const auto held = root.path() / "held";
    fs::create_directory(held);
    // What an earlier run left: the refused run must leave it as it is.
    const std::map<std::string, std::string> earlier{{"marrowline-source.sha256", "from an earlier run\n"}};
    for (const auto& [name, text] : earlier) write_file(held / name, text);
    c.prepare(root.path());
    std::vector<std::string> args{"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path",
                                  "wcid_to_setup.json", "--out", c.out, "--landblocks", "0x0101", "--sky"};

    HeldFolder lock(held);
    const auto refused = run_in(root.path(), args);
    EXPECT_FALSE(refused.timed_out);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(masked(refused.err), c.err);
    EXPECT_EQ(files_below(held), earlier);

    lock.release();
    const auto after = run_in(root.path(), args);
    EXPECT_EQ(after.status == 0, c.then_succeeds) << after.err;
    if (c.then_succeeds) {
      EXPECT_NE(after.err.find("marrowline done: 1 LBs baked"), std::string::npos) << after.err;
      EXPECT_TRUE(files_below(held).contains("0x0101.events.jsonl"));
    }
  }
}

// A second run is refused for as long as a first one, stopped at its first output, holds the
// folder; also a folder the first run made itself, and it is the first run's from the start.
TEST(RunExclusion, ARunHoldsItsFolderFromItsMakingToItsEnd) {
  const auto args = world_args({"--landblocks", "0x0101", "--sky"});
  for (const bool there_before : {true, false}) {
    SCOPED_TRACE(there_before ? "a folder that was there" : "a folder the run makes");
    const auto fresh = plain_run_outputs(kTool, basic_world({0x0101}), args);
    TempDir root("marrowline-exclusion");
    ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
    if (there_before) fs::create_directory(root.path() / "out");
    auto spec = tool_spec(kTool, root.path(), args,
                          preloading(MARROWLINE_STOPPING_OPENS, {{"MARROWLINE_TEST_STOP_AT", "0x0101.events.jsonl"}}));
    spec.timeout = kTimeout;
    auto first = RunningChild::start(spec);
    ASSERT_TRUE(first.wait_until_stopped()) << first.finish().err;

    const auto second = run_in(root.path(), args);
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(masked(second.err), "Error: output folder `out` is in use by another run\n");
    EXPECT_EQ(files_below(root.path() / "out"), (std::map<std::string, std::string>{}));

    first.resume();
    const auto done = first.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(files_below(root.path() / "out"), fresh);
  }
}

// A folder that can be searched but not read takes files but no lock: the run says so at the
// default log level, since another run could then write into the folder at the same time, and
// goes on.
TEST(RunExclusion, AnUnreadableFolderIsWrittenAfterAWarningThatItIsNotLocked) {
  const auto args = world_args({"--landblocks", "0x0101"});
  const auto fresh = plain_run_outputs(kTool, basic_world({0x0101}), args);
  TempDir root("marrowline-exclusion");
  ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
  const auto out = root.path() / "out";
  fs::create_directory(out);
  fs::permissions(out, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                           fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  auto spec = tool_spec(kTool, root.path(), args);
  spec.timeout = kTimeout;
  spec.permissions_bind = true;
  const auto run = run_child(spec);
  fs::permissions(out, fs::perms::owner_all);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(masked(run.err),
            "[TS WARN  marrowline] output folder `out` cannot be opened to lock it: Permission denied (os error 13) "
            "\u2014 another run could write into it at the same time\n"
            "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=1 anim_sound=1 particle=1 (total events = 3)\n");
  EXPECT_EQ(files_below(out), fresh);
}

// The lock lives and dies with the process: a run that was killed leaves nothing that stops the next.
TEST(RunExclusion, AFinishedOrFailedRunLeavesTheFolderFree) {
  TempDir root("marrowline-exclusion");
  ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
  const auto failed = run_in(root.path(), world_args({"--landblocks", "0x0101", "--region-did", "0x130000AA"}));
  ASSERT_EQ(failed.status, 1) << failed.err;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const auto run = run_in(root.path(), world_args({"--landblocks", "0x0101"}));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // Only the files the run names: no lock file beside them.
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files_below(root.path() / "out")) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"0x0101.events.jsonl", "0x0101.events.jsonl.sha256",
                                             "marrowline-source.sha256"}));
}

// Where the file system cannot lock, nothing says that another run holds the folder: the run goes
// on and says so on its debug line.
TEST(RunExclusion, AFileSystemThatCannotLockLetsTheRunGoOn) {
  for (const std::string error : {"ENOLCK", "EOPNOTSUPP", "EBADF"}) {
    SCOPED_TRACE(error);
    TempDir root("marrowline-exclusion");
    ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
    const auto env = preloading(MARROWLINE_UNLOCKABLE_FILES,
                                {{"MARROWLINE_TEST_FLOCK_ERROR", error}, {"MARROWLINE_LOG", "marrowline=debug"}});
    auto spec = tool_spec(kTool, root.path(), world_args({"--landblocks", "0x0101"}), env);
    spec.timeout = kTimeout;
    const auto run = run_child(spec);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(" DEBUG marrowline] output folder `out` cannot be locked: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" \u2014 going on without the lock\n"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace marrowline::test
