// Runs in surroundings a careless or hostile caller sets up: closed standard descriptors, a
// reader of standard error that goes away. The outputs stay what a plain run writes.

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
constexpr std::uint16_t kLandblock = 0x0101;
/// Far longer than any of these runs takes; on reaching it the child is killed, so a run that
/// waits for ever fails the test instead of hanging it.
constexpr std::chrono::seconds kTimeout{30};

const std::string kOneLandblockDone =
    "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=1 anim_sound=1 particle=1 (total events = 3)\n";

/// The basic world with landblock 0x0101, written to `root`.
void write_world(const fs::path& root) { ASSERT_TRUE(basic_world({kLandblock}).write(root)); }

ChildRun run_with(const fs::path& root, const std::vector<std::string>& args,
                  const std::function<void(ChildSpec&)>& adjust = [](ChildSpec&) {},
                  const std::map<std::string, std::string>& env = {}) {
  auto spec = tool_spec(kTool, root, args, env);
  spec.timeout = kTimeout;
  adjust(spec);
  return run_child(spec);
}

TEST(HostileSurroundings, ClosedStandardDescriptorsLeaveTheOutputsAsAPlainRunWritesThem) {
  // Debug lines are written after each manifest's digest is taken, and warnings at any time: a
  // manifest that took descriptor 2 would end in log lines that its digest file vouches for.
  const std::map<std::string, std::string> debug{{"MARROWLINE_LOG", "marrowline=debug"}};
  const auto args = world_args({"--landblocks", "0x0100..0x0101", "--sky"});
  TempDir plain("marrowline-fds");
  write_world(plain.path());
  const auto reference = run_with(plain.path(), args, [](ChildSpec&) {}, debug);
  ASSERT_EQ(reference.status, 0) << reference.err;

  TempDir closed("marrowline-fds");
  write_world(closed.path());
  const auto run = run_with(closed.path(), args, [](ChildSpec& s) { s.closed_descriptors = {0, 1, 2}; }, debug);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(files_below(closed.path() / "out"), files_below(plain.path() / "out"));
}

TEST(HostileSurroundings, ReaderOfStandardErrorGoingAwayCostsOnlyTheLog) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    /// Changes to the written world.
    std::function<void(const fs::path& root)> prepare = [](const fs::path&) {};
    int status;
  };
  const Case cases[] = {
      // 0x0100 is not in the cell archive: its warning is the run's first write to standard error.
      {.name = "warnings from the first landblock on",
       .args = world_args({"--landblocks", "0x0100..0x0101", "--sky", "--verbose"}),
       .status = 0},
      {.name = "a failing run still says so by its status",
       .args = world_args({"--landblocks", "0x0100..0x0101"}),
       .prepare = [](const fs::path& r) { fs::create_directories(r / "out/0x0101.events.jsonl"); },
       .status = 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir plain("marrowline-stderr");
    write_world(plain.path());
    c.prepare(plain.path());
    const auto reference = run_with(plain.path(), c.args);
    ASSERT_EQ(reference.status, c.status) << reference.err;

    TempDir gone("marrowline-stderr");
    write_world(gone.path());
    c.prepare(gone.path());
    const auto run = run_with(gone.path(), c.args, [](ChildSpec& s) { s.err_reader_gone = true; });
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(files_below(gone.path() / "out"), files_below(plain.path() / "out"));
  }
}

}  // namespace
}  // namespace marrowline::test
