// Runs whose writes fail part-way over the files of an earlier, complete run: what a failed run
// leaves must never vouch for bytes it did not finish. An older source manifest stays whole, and
// no digest file outlives a failed rewrite of its manifest.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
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
const std::string kTooLarge = "Error: File too large (os error 27)\n";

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
    text += fmt::format(
        "[TS WARN  marrowline] LB 0x{0:04X}: CellLandblock 0x{0:04X}FFFF not in cell.dat \u2014 skipping\n", lb);
  }
  return text;
}

/// The basic world's records without landblocks, plus landblock 0x0101 whose terrain names a
/// terrain type the region lacks: without spawns it bakes to an empty manifest.
WorldBuilder world_with_quiet_landblock() {
  auto world = basic_world({});
  world.landblock(0x0101, uniform_terrain(0x0101, terrain_word(1, 0)));
  return world;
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
    EXPECT_EQ(masked(run.err),
              warnings + "Error: write out/" + kSource + "\n\nCaused by:\n    File too large (os error 27)\n");
    EXPECT_EQ(files_below(root.path() / "out"), (std::map<std::string, std::string>{{kSource, earlier}}));
  }
}

TEST(FailedWrite, NoDigestFileOutlivesAFailedRewriteOfItsManifest) {
  // The first run writes an empty manifest and the digest of nothing; the second finds a trigger
  // for it and cannot write a byte. Its manifest is then empty again, as the first run left it,
  // and the older digest file would vouch for a manifest the second run never finished.
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<std::string> args;
    /// The world of the first run, complete.
    std::function<WorldBuilder()> earlier;
    /// The world of the second run, written over the first.
    std::function<WorldBuilder()> later;
    std::string err;
  };
  const Case cases[] = {
      {"landblock manifest", "0x0101.events.jsonl", world_args({"--landblocks", "0x0101"}),
       world_with_quiet_landblock,
       [] { return world_with_quiet_landblock().spawns(0x0101, {R"({"wcid":1})"}); }, kTooLarge},
      {"sky manifest", "region.sky-events.jsonl", world_args({"--landblocks", "0x0100", "--sky"}),
       [] {
         // Its region has no sky description: no sky triggers.
         dat::Region skyless;
         skyless.id = 0x13000000;
         skyless.name = "Skyless";
         auto world = basic_world({});
         world.region(0x13000000, skyless);
         return world;
       },
       [] { return basic_world({}); }, skip_warnings(0x0100, 0x0100) + kTooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto digest = c.manifest + ".sha256";
    TempDir reference("marrowline-failed-write");
    ASSERT_TRUE(c.later().write(reference.path()));
    const auto plain = run_in(reference.path(), c.args);
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_NE(read_file(reference.path() / "out" / c.manifest), "");

    TempDir root("marrowline-failed-write");
    ASSERT_TRUE(c.earlier().write(root.path()));
    const auto first = run_in(root.path(), c.args);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto earlier = files_below(root.path() / "out");
    ASSERT_EQ(earlier.at(c.manifest), "");
    ASSERT_EQ(earlier.at(digest).size(), 65u);

    ASSERT_TRUE(c.later().write(root.path()));
    const auto run = run_in(root.path(), c.args, 0);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(masked(run.err), c.err);
    auto left = files_below(root.path() / "out");
    EXPECT_EQ(left.at(c.manifest), "");
    // Empty: it verifies nothing, where the older one verified the cut manifest.
    EXPECT_EQ(left.at(digest), "");
    // A failed run leaves the older source manifest, and every other file, as it found them.
    left.erase(digest);
    auto expected = earlier;
    expected.erase(digest);
    EXPECT_EQ(left, expected);

    // A rerun that can write repairs the digest file.
    const auto rerun = run_in(root.path(), c.args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(files_below(root.path() / "out"), files_below(reference.path() / "out"));
  }
}

}  // namespace
}  // namespace marrowline::test
