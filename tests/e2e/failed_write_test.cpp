// Runs whose writes fail part-way over the files of an earlier, complete run: what a failed run
// leaves must never vouch for bytes it did not finish. An older source manifest stays whole, and
// no digest file outlives a failed rewrite of its manifest.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/e2e_harness.h"
#include "tests/support/world_records.h"

namespace marrowline::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = MARROWLINE_BIN;
constexpr std::chrono::seconds kTimeout{30};
const std::string kSource = "marrowline-source.sha256";

ChildRun run_in(const fs::path& root, const std::vector<std::string>& args, std::optional<std::uint64_t> limit = {}) {
  auto spec = tool_spec(kTool, root, args);
  spec.timeout = kTimeout;
  spec.file_size_limit = limit;
  return run_child(spec);
}

/// The skip warning of each landblock from `first` up to `last` (same x, y counting up).
std::string skip_warnings(std::uint16_t first, std::uint16_t last) {
  std::string text;
  for (std::uint32_t lb = first; lb <= last; ++lb) {
    text += fmt::format("[TS WARN  marrowline] LB 0x{:04X}: CellLandblock 0x{:04X}FFFF not in cell.dat \u2014 skipping\n",
                        lb, lb);
  }
  return text;
}

TEST(FailedWrite, SourceManifestThatCannotBeWrittenWholeLeavesTheOlderOneAsItWas) {
  // Only skipped landblocks, so the source manifest is the run's one output; the number skipped
  // sets its length: "0 baked, 1 skipped" against "0 baked, 100 skipped".
  const auto one = world_args({"--landblocks", "0x0100"});
  const auto hundred = world_args({"--landblocks", "0x0100..0x0163"});
  struct Case {
    const char* name;
    std::vector<std::string> earlier;
    std::vector<std::string> failing;
    /// The limit, from the lengths of the earlier and the new source manifest.
    std::function<std::uint64_t(std::uint64_t earlier, std::uint64_t fresh)> limit;
    /// The new text fits: it replaces the older one whole.
    bool fits = false;
  };
  const Case cases[] = {
      {"longer text, limit below both lengths", one, hundred,
       [](std::uint64_t earlier, std::uint64_t) { return earlier - 1; }},
      {"longer text, limit just below it and above the older one", one, hundred,
       [](std::uint64_t, std::uint64_t fresh) { return fresh - 1; }},
      {"shorter text, limit below both lengths", hundred, one,
       [](std::uint64_t, std::uint64_t fresh) { return fresh - 1; }},
      // Only the new length counts against the limit: the older, longer file is cut to it.
      {"shorter text, limit between the two lengths", hundred, one,
       [](std::uint64_t, std::uint64_t fresh) { return fresh; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir reference("marrowline-failed-write");
    ASSERT_TRUE(basic_world({}).write(reference.path()));
    const auto plain = run_in(reference.path(), c.failing);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const auto fresh = read_file(reference.path() / "out" / kSource);

    TempDir root("marrowline-failed-write");
    ASSERT_TRUE(basic_world({}).write(root.path()));
    const auto first = run_in(root.path(), c.earlier);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto earlier = read_file(root.path() / "out" / kSource);
    ASSERT_NE(earlier.size(), fresh.size());
    const auto limit = c.limit(earlier.size(), fresh.size());

    const auto run = run_in(root.path(), c.failing, limit);
    EXPECT_FALSE(run.timed_out);
    const auto warnings = skip_warnings(0x0100, c.failing == one ? 0x0100 : 0x0163);
    if (c.fits) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(read_file(root.path() / "out" / kSource), fresh);
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(masked(run.err), warnings + "Error: write out/" + kSource + "\n\nCaused by:\n    File too large (os error 27)\n");
    EXPECT_EQ(files_below(root.path() / "out"), (std::map<std::string, std::string>{{kSource, earlier}}));
  }
}

}  // namespace
}  // namespace marrowline::test
