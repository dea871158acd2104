// Runs whose writes fail part-way, over the files of an earlier, complete run or into an empty
// folder: what a failed run leaves must never vouch for bytes it did not finish. An older source
// manifest stays whole, no digest verifies bytes it was not computed from, and no proof file is
// left cut.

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
#include "common/sha256.h"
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

/// Whether `digest` is the digest file of `data`: its SHA-256 and a line feed.
bool verifies(const std::string& digest, const std::string& data) {
  const auto text = sha256_bytes(data);
  return text && digest == *text + "\n";
}

TEST(FailedWrite, NoDigestVouchesForBytesItWasNotComputedFrom) {
  // An output is rewritten in place and its digest written last. A rewrite that fails leaves the
  // output as it was, and the older digest still verifies exactly the bytes it was made from; or
  // changed, and then the older digest no longer verifies it.
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<std::string> args;
    /// The world of the first run, complete.
    std::function<WorldBuilder()> earlier;
    /// The world of the second run, written over the first.
    std::function<WorldBuilder()> later;
    /// How the second run fails: its file-size limit from the earlier and the later manifest.
    std::function<std::optional<std::uint64_t>(const std::string& earlier, const std::string& later)> limit;
    /// The close that fails instead, by the end of the file's path.
    std::string failing_close;
    std::string err;
    /// What the second run leaves of the manifest.
    std::function<std::string(const std::string& earlier, const std::string& later)> left;
    /// The older digest still verifies what is left.
    bool still_verified;
  };
  const auto no_byte = [](const std::string&, const std::string&) { return std::optional<std::uint64_t>{0}; };
  const auto as_earlier = [](const std::string& earlier, const std::string&) { return earlier; };
  const auto skyless = [] {
    // Its region has no sky description: no sky triggers.
    dat::Region region;
    region.id = 0x13000000;
    region.name = "Skyless";
    auto world = basic_world({});
    world.region(0x13000000, region);
    return world;
  };
  const auto spawning = [] { return world_with_quiet_landblock().spawns(0x0101, {R"({"wcid":1})"}); };
  const Case cases[] = {
      {"landblock manifest, no byte written", "0x0101.events.jsonl", world_args({"--landblocks", "0x0101"}),
       world_with_quiet_landblock, spawning, no_byte, "", kTooLarge, as_earlier, true},
      {"sky manifest, no byte written", "region.sky-events.jsonl", world_args({"--landblocks", "0x0100", "--sky"}),
       skyless, [] { return basic_world({}); }, no_byte, "", skip_warnings(0x0100, 0x0100) + kTooLarge, as_earlier,
       true},
      // Of a longer manifest, the older bytes and a few more go in before the limit.
      {"landblock manifest, cut past the older length", "0x0101.events.jsonl",
       world_args({"--landblocks", "0x0101"}), [] { return basic_world({0x0101}).spawns(0x0101, {}); },
       [] { return basic_world({0x0101}); },
       [](const std::string& earlier, const std::string&) { return std::optional<std::uint64_t>{earlier.size() + 10}; },
       "", kTooLarge,
       [](const std::string& earlier, const std::string& later) { return later.substr(0, earlier.size() + 10); },
       false},
      // Written whole and hashed, but its close fails: its bytes may not have landed, and the
      // older digest, never replaced, does not verify them.
      {"landblock manifest whose close fails", "0x0101.events.jsonl", world_args({"--landblocks", "0x0101"}),
       [] { return basic_world({0x0101}).spawns(0x0101, {}); }, [] { return basic_world({0x0101}); },
       [](const std::string&, const std::string&) { return std::optional<std::uint64_t>{}; },
       "/out/0x0101.events.jsonl", "Error: Input/output error (os error 5)\n",
       [](const std::string&, const std::string& later) { return later; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto digest = c.manifest + ".sha256";
    const auto later = plain_run_outputs(kTool, c.later(), c.args);

    TempDir root("marrowline-failed-write");
    ASSERT_TRUE(c.earlier().write(root.path()));
    const auto first = run_in(root.path(), c.args);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto earlier = files_below(root.path() / "out");
    ASSERT_NE(earlier.at(c.manifest), later.at(c.manifest));

    ASSERT_TRUE(c.later().write(root.path()));
    auto spec = tool_spec(kTool, root.path(), c.args,
                          c.failing_close.empty()
                              ? std::map<std::string, std::string>{}
                              : preloading(MARROWLINE_FAILING_CLOSE, {{"MARROWLINE_TEST_FAILING_CLOSE", c.failing_close}}));
    spec.timeout = kTimeout;
    spec.file_size_limit = c.limit(earlier.at(c.manifest), later.at(c.manifest));
    const auto run = run_child(spec);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(masked(run.err), c.err);
    auto expected = earlier;
    expected[c.manifest] = c.left(earlier.at(c.manifest), later.at(c.manifest));
    const auto left = files_below(root.path() / "out");
    EXPECT_EQ(left, expected);
    // The older digest file stays whole, and vouches only for the bytes it was made from.
    EXPECT_EQ(left.at(digest), earlier.at(digest));
    EXPECT_EQ(verifies(left.at(digest), left.at(c.manifest)), c.still_verified);
    if (c.still_verified) {
      EXPECT_EQ(left.at(c.manifest), earlier.at(c.manifest));
    }

    // A rerun that can write repairs the pair.
    const auto rerun = run_in(root.path(), c.args);
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(files_below(root.path() / "out"), later);
  }
}

// A digest file is empty or a whole digest; a source manifest is whole or, where there was none,
// absent. A write that would pass the file-size limit is refused before its first byte.
TEST(FailedWrite, NoProofFileIsLeftCut) {
  const auto args = world_args({"--landblocks", "0x0101"});
  const std::string manifest = "0x0101.events.jsonl";
  TempDir root("marrowline-failed-write");
  ASSERT_TRUE(world_with_quiet_landblock().write(root.path()));
  const auto plain = run_in(root.path(), args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  const auto full = files_below(root.path() / "out");
  // The manifest is empty, so the digest is the first byte the run writes.
  ASSERT_EQ(full.at(manifest), "");
  const auto digest = full.at(manifest + ".sha256");
  const auto source_size = full.at(kSource).size();

  std::vector<std::uint64_t> limits;
  for (std::uint64_t limit = 1; limit < digest.size(); ++limit) limits.push_back(limit);
  // The digest fits from here on, the source manifest only at its whole length.
  for (std::uint64_t limit = digest.size(); limit < source_size; limit += 16) limits.push_back(limit);
  limits.push_back(source_size - 1);
  for (const auto limit : limits) {
    SCOPED_TRACE(limit);
    std::filesystem::remove_all(root.path() / "out");
    const auto run = run_in(root.path(), args, limit);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    const bool digest_fits = limit >= digest.size();
    EXPECT_EQ(run.err, digest_fits ? "Error: write out/" + kSource + "\n\nCaused by:\n    File too large (os error 27)\n"
                                   : kTooLarge);
    EXPECT_EQ(files_below(root.path() / "out"),
              (std::map<std::string, std::string>{{manifest, ""}, {manifest + ".sha256", digest_fits ? digest : ""}}));
  }
}

}  // namespace
}  // namespace marrowline::test
