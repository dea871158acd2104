// Whole runs of the command: determinism, digest files, the source manifest, the summary line,
// progress lines, skipped landblocks and an empty landblock list.

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e_harness.h"
#include "tests/support/world_records.h"

namespace marrowline::test {
namespace {

// Both paths come from build-time macros; kMakeWorld is the generator whose demo world several
// tests bake.
const std::filesystem::path kTool = MARROWLINE_BIN;
const std::filesystem::path kMakeWorld = MAKE_WORLD_BIN;

// Computed here with the library directly, so the digests the command writes are checked
// against an independent computation.
std::string sha256_hex(const std::string& bytes) {
  // The buffer is big enough for any digest EVP can produce; EVP_Digest sets size to the real
  // length, 32 bytes for SHA-256, so the loop below yields 64 hex characters.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // On failure the result is a marker that no hex digest can equal, so a comparison fails visibly
  // instead of matching something by accident.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "<digest failed>";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    // Each byte becomes two lower-case characters, high nibble first: the byte 0xA5 gives "a5".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

// Reads the whole file into memory; used for the dat files and the setup table in the expected
// manifest and in the log's hash prefixes.
std::string digest_of(const std::filesystem::path& file) { return sha256_hex(read_file(file)); }

// A std::map iterates in key order, so the names come out sorted, and the expected name lists
// below are written in that order.
std::vector<std::string> names_in(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// Counts line feeds only, so a last line without one is not counted: "a\nb" gives 1.
std::size_t line_count(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

// The demo world's bake: the same options as scripts/demo.sh, run inside the world's folder.
std::vector<std::string> demo_args(const std::string& out) {
  // "@landblocks.txt" takes the list from that file in the world folder, and --verbose turns on
  // the progress line that DemoWorldShowsEveryWarning looks for.
  return {"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path", "wcid_to_setup.json", "--out",
          out, "--landblocks", "@landblocks.txt", "--sky", "--verbose"};
}

// The run's working folder is the world, so "dat", "spawns" and the relative out path all resolve
// inside it.
ChildRun bake_demo(const std::filesystem::path& world, const std::string& out) {
  return run_tool(kTool, world, demo_args(out));
}

ChildRun make_world(const std::filesystem::path& folder) {
  // Runs the generator with the target folder as its only argument.
  return run_child(ChildSpec{kMakeWorld, {folder.string()}, {}, environment_without({}, {})});
}

TEST(E2eRun, DemoWorldAndItsBakeAreDeterministic) {
  TempDir scratch("marrowline-e2e");
  for (const auto* name : {"w1", "w2"}) {
    const auto made = make_world(scratch.path() / name);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // The two worlds are compared before any bake, since out1 and out2 are later written inside w1
  // and would otherwise differ from w2.
  const auto world = files_below(scratch.path() / "w1");
  EXPECT_EQ(world, files_below(scratch.path() / "w2")) << "two generations of the demo world differ";

  for (const auto* out : {"out1", "out2"}) {
    const auto run = bake_demo(scratch.path() / "w1", out);
    ASSERT_EQ(run.status, 0) << run.err;
  }
  const auto first = files_below(scratch.path() / "w1" / "out1");
  // 30 landblock manifests and the sky manifest, each with its digest file, and the source manifest.
  EXPECT_EQ(first.size(), 63u);
  // Compares names and bytes of every output, digest files and source manifest included.
  EXPECT_EQ(first, files_below(scratch.path() / "w1" / "out2")) << "two bakes of one world differ";
}

TEST(E2eRun, DemoWorldShowsEveryWarning) {
  TempDir scratch("marrowline-e2e");
  const auto world = scratch.path() / "world";
  ASSERT_EQ(make_world(world).status, 0);
  const auto run = bake_demo(world, "out");
  ASSERT_EQ(run.status, 0) << run.err;
  // The expected lines below carry "TS" in the time stamp's place, so they are matched against the
  // masked text.
  const auto err = masked(run.err);
  // Each fragment is searched anywhere in the log; the progress and summary fragments stop before
  // their counts, so only the fixed part is checked.
  for (const std::string expected : {
           "[TS WARN  marrowline] LB 0xAAB3: CellLandblock 0xAAB3FFFF not in cell.dat \u2014 skipping\n",
           "[TS WARN  marrowline] LB 0xABB6: CellLandblock 0xABB6FFFF not in cell.dat \u2014 skipping\n",
           "[TS INFO  marrowline] progress: 25/32 LBs baked (2 skipped so far) \u2014 totals ambient=",
           "[TS WARN  marrowline] sky-chain: ParticleEmitter 0x320001FF (day_group=1 sky_object=0) failed to resolve "
           "\u2014 emitting hw_gfx_obj_id=0x00000000\n",
           "\nmarrowline done: 30 LBs baked, 2 skipped \u2014 ambient=",
       }) {
    EXPECT_NE(err.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << err;
  }
  // Only the start of this message is checked, which leaves the spawn file's name open.
  EXPECT_NE(err.find("spawn-json parse error in `spawns/0x"), std::string::npos) << err;
}

TEST(E2eRun, EveryJsonLinesFileHasItsDigestBeside) {
  TempDir scratch("marrowline-e2e");
  const auto world = scratch.path() / "world";
  ASSERT_EQ(make_world(world).status, 0);
  ASSERT_EQ(bake_demo(world, "out").status, 0);
  const auto out = files_below(world / "out");
  // Counts manifests so the digest check cannot pass on an output with fewer of them than
  // expected.
  std::size_t jsonl = 0;
  for (const auto& [name, bytes] : out) {
    if (name.ends_with(".jsonl")) {
      SCOPED_TRACE(name);
      ++jsonl;
      // A missing digest file ends the test here, before out.at below would throw.
      ASSERT_TRUE(out.contains(name + ".sha256"));
      // 64 lower-case hex digits and one line feed, computed from the bytes on disk.
      EXPECT_EQ(out.at(name + ".sha256"), sha256_hex(bytes) + "\n");
    } else if (name != "marrowline-source.sha256") {
      EXPECT_TRUE(name.ends_with(".jsonl.sha256")) << name;
    }
  }
  EXPECT_EQ(jsonl, 31u);
}

// ---- source manifest and summary line ----

std::string source_manifest(const std::filesystem::path& world, const std::filesystem::path& table,
                            const std::optional<std::string>& sky_counts, const std::string& landblocks,
                            const std::string& event_counts) {
  // Builds the expected manifest: one tab-separated key and value per line in fixed order, with
  // digests computed here from the world's files. The table's key stays "wcid_to_setup.json"
  // whatever path it was read from.
  std::string text = "client_portal.dat\t" + digest_of(world / "dat/client_portal.dat") + "\n" +
                     "client_cell_1.dat\t" + digest_of(world / "dat/client_cell_1.dat") + "\n" +
                     "client_local_English.dat\t" + digest_of(world / "dat/client_local_English.dat") + "\n" +
                     "wcid_to_setup.json\t" + digest_of(world / table) + "\n";
  // The sky line appears only for runs with --sky, giving nine lines instead of eight.
  if (sky_counts) text += "region.sky-events.jsonl\t" + *sky_counts + "\n";
  // The tail is fixed text apart from the landblock and event counts the caller passes.
  return text + "bake-tool-version\tquorvath-marrowline/0.1.0 + marrowline-cli/0.1.0\n" +
         "region-did\t0x13000000\n" + "landblocks\t" + landblocks + "\n" + "event-counts\t" + event_counts + "\n";
}

TEST(E2eRun, SourceManifestAndSummaryLine) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    /// Where the setup table lies, relative to the world.
    std::string table;
    std::optional<std::string> sky_counts;
    std::string event_counts;
    std::string summary;
    std::vector<std::string> files;
  };
  const std::vector<std::string> landblock_files{"0x0101.events.jsonl", "0x0101.events.jsonl.sha256",
                                                 "0x0103.events.jsonl", "0x0103.events.jsonl.sha256"};
  // Appends the extra names and sorts, to match names_in's order: "marrowline-source.sha256" sorts
  // after "0x0103..." because '0' comes before 'm'.
  auto with = [&](std::vector<std::string> more) {
    auto all = landblock_files;
    all.insert(all.end(), more.begin(), more.end());
    std::sort(all.begin(), all.end());
    return all;
  };
  const Case cases[] = {
      {"without --sky: eight lines", {}, "wcid_to_setup.json", std::nullopt, "ambient=2 anim_sound=2 particle=2",
       "marrowline done: 2 LBs baked, 1 skipped \u2014 ambient=2 anim_sound=2 particle=2 (total events = 6)\n",
       with({"marrowline-source.sha256"})},
      {"with --sky: nine lines, sky triggers in the total", {"--sky"}, "wcid_to_setup.json",
       "sky_chain triggers=1 (skipped_emitter_resolve=0)", "ambient=2 anim_sound=2 particle=2 sky_chain=1",
       "marrowline done: 2 LBs baked, 1 skipped \u2014 ambient=2 anim_sound=2 particle=2 sky_chain=1 "
       "(total events = 7)\n",
       with({"marrowline-source.sha256", "region.sky-events.jsonl", "region.sky-events.jsonl.sha256"})},
      {"a setup table of another name keeps its fixed key", {}, "tables/other.json", std::nullopt,
       "ambient=2 anim_sound=2 particle=2",
       "marrowline done: 2 LBs baked, 1 skipped \u2014 ambient=2 anim_sound=2 particle=2 (total events = 6)\n",
       with({"marrowline-source.sha256"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir world("marrowline-e2e");
    ASSERT_TRUE(basic_world({0x0101, 0x0103}).write(world.path()));
    // For "tables/other.json" this makes the tables folder; for the default name the parent is the
    // world folder, which already exists.
    std::filesystem::create_directories((world.path() / c.table).parent_path());
    // Only a table under another name is moved, so the run can find it only through
    // --setup-table-path.
    if (c.table != "wcid_to_setup.json") {
      std::filesystem::rename(world.path() / "wcid_to_setup.json", world.path() / c.table);
    }
    std::vector<std::string> args{"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path", c.table,
                                  "--out", "out", "--landblocks", "0x0101..0x0103"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = run_tool(kTool, world.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The whole log is compared: at the default level only the skip warning and the summary
    // appear.
    EXPECT_EQ(masked(run.err),
              "[TS WARN  marrowline] LB 0x0102: CellLandblock 0x0102FFFF not in cell.dat \u2014 skipping\n" + c.summary);
    const auto out = files_below(world.path() / "out");
    EXPECT_EQ(names_in(out), c.files);
    EXPECT_EQ(out.at("marrowline-source.sha256"),
              source_manifest(world.path(), c.table, c.sky_counts, "2 baked, 1 skipped", c.event_counts));
  }
}

// ---- log lines of the loop ----

TEST(E2eRun, ProgressLinesEveryTwentyFifthLandblock) {
  struct Case {
    const char* name;
    std::string spec;
    /// The number of landblocks the specification names.
    std::string count;
    std::vector<std::string> extra;
    std::map<std::string, std::string> env;
    /// What follows the three start-up information lines.
    std::string rest;
  };
  const std::string skip_0105 = "[TS WARN  marrowline] LB 0x0105: CellLandblock 0x0105FFFF not in cell.dat \u2014 skipping\n";
  const std::string skip_0120 = "[TS WARN  marrowline] LB 0x0120: CellLandblock 0x0120FFFF not in cell.dat \u2014 skipping\n";
  // 0x0100..0x0131 names 50 landblocks; two are missing, so 48 are baked, and the counts show one
  // event of each kind per baked landblock: 48 times 3 is 144.
  const std::string summary_50 =
      "marrowline done: 48 LBs baked, 2 skipped \u2014 ambient=48 anim_sound=48 particle=48 (total events = 144)\n";
  // With 24 landblocks the loop never reaches 25, so there is no progress line; 23 baked times 3
  // plus one sky trigger gives 70. At 25/50 the count includes the skipped 0x0105, which is why
  // the totals read 24.
  const Case cases[] = {
      {"24 landblocks: no progress line", "0x0100..0x0117", "24", {"--verbose", "--sky"}, {},
       skip_0105 + "[TS INFO  marrowline] sky-chain: 1 triggers baked (skipped_emitter_resolve=0)\n" +
           "marrowline done: 23 LBs baked, 1 skipped \u2014 ambient=23 anim_sound=23 particle=23 sky_chain=1 "
           "(total events = 70)\n"},
      {"50 landblocks: progress at 25 and 50, skipped ones counted", "0x0100..0x0131", "50", {"--verbose"}, {},
       skip_0105 +
           "[TS INFO  marrowline] progress: 25/50 LBs baked (1 skipped so far) \u2014 totals ambient=24 "
           "anim_sound=24 particle=24\n" +
           skip_0120 +
           "[TS INFO  marrowline] progress: 50/50 LBs baked (2 skipped so far) \u2014 totals ambient=48 "
           "anim_sound=48 particle=48\n" +
           summary_50},
      {"information enabled by the filter alone: no progress line", "0x0100..0x0131", "50", {},
       {{"MARROWLINE_LOG", "marrowline=info"}}, skip_0105 + skip_0120 + summary_50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir world("marrowline-e2e");
    auto present = landblock_rectangle(0x0100, 0x0131);
    // These two are left out of the world so the run skips them, at positions 6 and 33 of the
    // range.
    std::erase_if(present, [](std::uint16_t lb) { return lb == 0x0105 || lb == 0x0120; });
    ASSERT_TRUE(basic_world(present).write(world.path()));
    auto args = world_args({"--landblocks", c.spec});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto run = run_tool(kTool, world.path(), args, c.env);
    ASSERT_EQ(run.status, 0) << run.err;
    // The first 16 hex characters of a dat file's digest, as the pre-flight line prints them.
    const auto prefix = [&](const char* file) { return digest_of(world.path() / "dat" / file).substr(0, 16); };
    // All three cases begin with the three start-up lines; the third case shows that information
    // level from MARROWLINE_LOG alone brings these but not the progress lines, which need
    // --verbose.
    EXPECT_EQ(masked(run.err),
              "[TS INFO  marrowline] marrowline: --dat-dir=dat --landblocks=" + c.spec + " (" + c.count +
                  " LBs) --region-did=0x13000000 --out=out\n" +
                  "[TS INFO  marrowline] pre-flight ok: portal_hash=" + prefix("client_portal.dat") +
                  " cell_hash=" + prefix("client_cell_1.dat") + " local_hash=" + prefix("client_local_English.dat") +
                  "\n" + "[TS INFO  marrowline] wcid_to_setup loaded: 1 entries (hash=" +
                  digest_of(world.path() / "wcid_to_setup.json").substr(0, 16) + ")\n" + c.rest);
  }
}

// ---- landblocks that are skipped, repeated or absent altogether ----

TEST(E2eRun, SkippedLandblocksGetNoFilesAndRepeatedOnesCountTwice) {
  TempDir world("marrowline-e2e");
  // 0x0101 is listed twice and 0x0102 is not in the world.
  ASSERT_TRUE(basic_world({0x0101}).landblock_list({"0x0101", "0x0102", "0x0101"}).write(world.path()));
  // Files of an earlier run: the baked landblock's are replaced, the skipped one's stay.
  const auto out = world.path() / "out";
  std::filesystem::create_directories(out);
  // Stale contents longer than the new ones: any leftover 'x' or 'y' after the run shows a file
  // overwritten without being cut to its new length.
  write_file(out / "0x0101.events.jsonl", std::string(4096, 'x'));
  write_file(out / "0x0101.events.jsonl.sha256", std::string(100, 'y'));
  // A skipped landblock's earlier file must survive the run untouched.
  write_file(out / "0x0102.events.jsonl", "earlier\n");

  const auto run = run_tool(kTool, world.path(), world_args({"--landblocks", "@landblocks.txt"}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(masked(run.err),
            "[TS WARN  marrowline] LB 0x0102: CellLandblock 0x0102FFFF not in cell.dat \u2014 skipping\n"
            "marrowline done: 2 LBs baked, 1 skipped \u2014 ambient=2 anim_sound=2 particle=2 (total events = 6)\n");
  const auto files = files_below(out);
  EXPECT_EQ(names_in(files), (std::vector<std::string>{"0x0101.events.jsonl", "0x0101.events.jsonl.sha256",
                                                       "0x0102.events.jsonl", "marrowline-source.sha256"}));
  const auto& manifest = files.at("0x0101.events.jsonl");
  // Three lines although 0x0101 was baked twice and the summary counts two of each kind: the
  // second bake replaces the first file rather than adding to it.
  EXPECT_EQ(line_count(manifest), 3u);
  EXPECT_TRUE(manifest.starts_with(R"({"source":"ambient",)")) << manifest;
  // The digest is of the new bytes, not the stale 100 'y's.
  EXPECT_EQ(files.at("0x0101.events.jsonl.sha256"), sha256_hex(manifest) + "\n");
  EXPECT_EQ(files.at("0x0102.events.jsonl"), "earlier\n");
  EXPECT_EQ(files.at("marrowline-source.sha256"),
            source_manifest(world.path(), "wcid_to_setup.json", std::nullopt, "2 baked, 1 skipped",
                            "ambient=2 anim_sound=2 particle=2"));
}

TEST(E2eRun, EmptyLandblockListStillWritesTheSourceManifest) {
  TempDir world("marrowline-e2e");
  // A comment line and a blank line name no landblocks at all.
  ASSERT_TRUE(basic_world({0x0101}).landblock_list({"# nothing to bake today", ""}).write(world.path()));
  const auto run = run_tool(kTool, world.path(), world_args({"--landblocks", "@landblocks.txt", "--verbose"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto err = masked(run.err);
  EXPECT_TRUE(err.starts_with("[TS INFO  marrowline] marrowline: --dat-dir=dat --landblocks=@landblocks.txt (0 LBs) "
                              "--region-did=0x13000000 --out=out\n"))
      << err;
  EXPECT_TRUE(err.ends_with(
      "\nmarrowline done: 0 LBs baked, 0 skipped \u2014 ambient=0 anim_sound=0 particle=0 (total events = 0)\n"))
      << err;
  const auto files = files_below(world.path() / "out");
  // With nothing baked, only the source manifest is written.
  EXPECT_EQ(names_in(files), std::vector<std::string>{"marrowline-source.sha256"});
  EXPECT_EQ(files.at("marrowline-source.sha256"),
            source_manifest(world.path(), "wcid_to_setup.json", std::nullopt, "0 baked, 0 skipped",
                            "ambient=0 anim_sound=0 particle=0"));
}

// Under a small stack (`ulimit -s`) the demo world's run ends as under an unlimited one: its
// summary, and the same outputs. Nothing the run does needs more than these few dozen KiB.
TEST(E2eRun, DemoWorldUnderASmallStackEndsWithItsLine) {
  TempDir scratch("marrowline-e2e");
  const auto world = scratch.path() / "world";
  ASSERT_EQ(make_world(world).status, 0);
  // The reference run sets no stack_limit; its outputs and summary are what each limited run must
  // match.
  const auto unlimited = bake_demo(world, "reference");
  ASSERT_EQ(unlimited.status, 0) << unlimited.err;
  const auto reference = files_below(world / "reference");
  // rfind picks the last summary line, and the +1 drops its leading line feed so that summary
  // starts at "marrowline done".
  const auto summary_start = unlimited.err.rfind("\nmarrowline done: ");
  ASSERT_NE(summary_start, std::string::npos) << unlimited.err;
  const auto summary = unlimited.err.substr(summary_start + 1);
  // Limits in KiB, turned into bytes below: 64 gives 65536.
  for (const std::uint64_t kib : {64, 72, 96, 128}) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    const std::string out = "out" + std::to_string(kib);
    auto spec = tool_spec(kTool, world, demo_args(out));
    spec.stack_limit = kib * 1024;
    spec.timeout = std::chrono::seconds{60};
    const auto run = run_child(spec);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    // The whole summary, counts included, must match the reference run's.
    EXPECT_TRUE(run.err.ends_with("\n" + summary)) << run.err;
    // A failed run has said why above; the whole of a world's outputs would only bury that.
    if (run.status == 0) {
      EXPECT_EQ(files_below(world / out), reference);
    }
  }
}

// `--out` thousands of levels deep is made under a small stack, with the mode of a new folder
// (0777 less the umask) and existing levels left as they are.
TEST(E2eRun, DeepOutputFolderIsMadeUnderASmallStack) {
  TempDir root("marrowline-e2e");
  ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
  // 2000 levels of "d", of which the first three exist beforehand with mode 0700.
  constexpr int kLevels = 2000;
  constexpr int kExisting = 3;
  std::string out;
  for (int level = 0; level < kLevels; ++level) {
    out += level == 0 ? "d" : "/d";
    if (level < kExisting) {
      // Levels are made in order, so each parent exists before its child.
      ASSERT_EQ(::mkdir((root.path() / out).c_str(), 0700), 0);
    }
  }
  auto spec = tool_spec(kTool, root.path(), world_args({"--landblocks", "0x0101"}));
  // Puts the deep relative path in place of spec.args[7]; the checks below look for the outputs
  // under that path.
  spec.args[7] = out;
  spec.stack_limit = 128 * 1024;
  spec.timeout = std::chrono::seconds{60};
  // With umask 002 a new folder made with 0777 gets 0775; the old mask comes back right after the
  // run so the rest of the test process is unaffected.
  const mode_t old_mask = ::umask(002);
  const auto run = run_child(spec);
  ::umask(old_mask);
  EXPECT_FALSE(run.timed_out);
  // Only the start of the log is shown, since a message may carry the 2000-level path of about
  // 4000 characters.
  ASSERT_EQ(run.status, 0) << run.err.substr(0, 500);
  EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / out / "marrowline-source.sha256"));
  // Walked as plain text: a std::filesystem::path of each level would cost time quadratic in the depth.
  std::string level_path = root.path().string();
  for (int level = 0; level < kLevels; ++level) {
    level_path += "/d";
    // Zeroed first so a failed stat leaves no stray values behind.
    struct stat info {};
    ASSERT_EQ(::stat(level_path.c_str(), &info), 0) << "level " << level;
    const mode_t expected = level < kExisting ? 0700 : 0775;
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
    if ((info.st_mode & 07777) != expected) {
      ADD_FAILURE() << "level " << level << " has mode " << std::oct << (info.st_mode & 07777);
      // Stops at the first wrong level rather than reporting up to 2000 failures.
      break;
    }
  }
}

}  // namespace
}  // namespace marrowline::test
