// Runs in surroundings a careless or hostile caller sets up: closed standard descriptors, links,
// FIFOs and devices where outputs or spawn lists go, a reader of standard error that goes away,
// a file-size limit, file systems whose close fails, whose listings tell no entry types or that
// cannot claim blocks ahead, too little memory. The outputs stay what a plain run writes, no input
// is ever written, nothing waits for ever, and every failure ends with its report and exit status 1.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/e2e_harness.h"
#include "tests/support/world_records.h"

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

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path; }

// 0x0101's spawn list is a link to the manifest an earlier run wrote for 0x0100.
void link_spawn_list_to_an_earlier_manifest(const fs::path& root) {
  write_file(root / "out/0x0100.events.jsonl", "{\"wcid\":1}\n");
  fs::remove(root / "spawns/0x0101.spawns.jsonl");
  fs::create_symlink("../out/0x0100.events.jsonl", root / "spawns/0x0101.spawns.jsonl");
}

TEST(HostileSurroundings, ClosedStandardDescriptorsLeaveTheOutputsAsAPlainRunWritesThem) {
  // A manifest that took descriptor 2 would hold every log line written while it is open, and its
  // digest file would vouch for them. The sky script's second particle names an emitter the
  // portal archive lacks, so its warning is written while the sky manifest is open; debug lines
  // follow each manifest's digest.
  const auto world = [](const fs::path& root) {
    auto builder = basic_world({kLandblock});
    builder.physics_script(0x33000100, script_with(0x33000100, {at_time(0.0, particle_hook(0x32000100, 0)),
                                                                at_time(1.0, particle_hook(0x320001FF, 0))}));
    ASSERT_TRUE(builder.write(root));
  };
  const std::map<std::string, std::string> debug{{"MARROWLINE_LOG", "marrowline=debug"}};
  const auto args = world_args({"--landblocks", "0x0100..0x0101", "--sky"});
  TempDir plain("marrowline-fds");
  world(plain.path());
  const auto reference = run_with(plain.path(), args, [](ChildSpec&) {}, debug);
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_NE(reference.err.find("sky-chain: ParticleEmitter 0x320001FF (day_group=0 sky_object=0) failed to resolve"),
            std::string::npos)
      << reference.err;

  TempDir closed("marrowline-fds");
  world(closed.path());
  const auto run = run_with(closed.path(), args, [](ChildSpec& s) { s.closed_descriptors = {0, 1, 2}; }, debug);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(files_below(closed.path() / "out"), files_below(plain.path() / "out"));
}

TEST(HostileSurroundings, OutputsAreNeverWrittenThroughLinksOrIntoSpecialFiles) {
  struct Case {
    const char* name;
    /// Sets up the written world; "out" exists already.
    std::function<void(const fs::path& root)> prepare;
    std::vector<std::string> args = world_args({"--landblocks", "0x0101"});
    int status = 1;
    /// Standard error, masked.
    std::string err;
    /// The landblocks of the world.
    std::vector<std::uint16_t> present = {kLandblock};
    /// The command's environment.
    std::map<std::string, std::string> env = {};
  };
  const Case cases[] = {
      {.name = "manifest a symbolic link to the cell archive",
       .prepare =
           [](const fs::path& r) { fs::create_symlink("../dat/client_cell_1.dat", r / "out/0x0101.events.jsonl"); },
       .err = "Error: output `out/0x0101.events.jsonl` is a symbolic link \u2014 refusing to write through it\n"},
      {.name = "manifest a hard link to the setup table",
       .prepare = [](const fs::path& r) { fs::create_hard_link(r / "wcid_to_setup.json", r / "out/0x0101.events.jsonl"); },
       .err = "Error: output `out/0x0101.events.jsonl` has 2 hard links \u2014 refusing to write through them\n"},
      {.name = "digest file a symbolic link to someone else's file",
       .prepare =
           [](const fs::path& r) {
             write_file(r / "notes.txt", "not the run's\n");
             fs::create_symlink("../notes.txt", r / "out/0x0101.events.jsonl.sha256");
           },
       .err = "Error: output `out/0x0101.events.jsonl.sha256` is a symbolic link \u2014 refusing to write through it\n"},
      {.name = "sky manifest a hard link to the portal archive",
       .prepare =
           [](const fs::path& r) {
             fs::create_hard_link(r / "dat/client_portal.dat", r / "out/region.sky-events.jsonl");
           },
       .args = world_args({"--landblocks", "0x0101", "--sky"}),
       .err = "Error: output `out/region.sky-events.jsonl` has 2 hard links \u2014 refusing to write through them\n"},
      {.name = "source manifest a symbolic link to the local archive",
       .prepare =
           [](const fs::path& r) {
             fs::create_symlink("../dat/client_local_English.dat", r / "out/marrowline-source.sha256");
           },
       .err = "Error: output `out/marrowline-source.sha256` is a symbolic link \u2014 refusing to write through it\n"},
      {.name = "setup table named through a link to an output",
       .prepare =
           [](const fs::path& r) {
             fs::rename(r / "wcid_to_setup.json", r / "out/0x0101.events.jsonl");
             fs::create_symlink("out/0x0101.events.jsonl", r / "table-link.json");
           },
       .args = {"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path", "table-link.json", "--out", "out",
                "--landblocks", "0x0101"},
       .err = "Error: output `out/0x0101.events.jsonl` is the same file as input `table-link.json` \u2014 refusing "
              "to overwrite it\n"},
      {.name = "cell archive named through a link to an output",
       .prepare =
           [](const fs::path& r) {
             fs::rename(r / "dat/client_cell_1.dat", r / "out/0x0101.events.jsonl");
             fs::create_symlink("../out/0x0101.events.jsonl", r / "dat/client_cell_1.dat");
           },
       .err = "Error: output `out/0x0101.events.jsonl` is the same file as input `dat/client_cell_1.dat` \u2014 "
              "refusing to overwrite it\n"},
      {.name = "landblock list that is the manifest",
       .prepare = [](const fs::path& r) { write_file(r / "out/0x0101.events.jsonl", "0x0101\n"); },
       .args = world_args({"--landblocks", "@out/0x0101.events.jsonl"}),
       .err = "Error: output `out/0x0101.events.jsonl` is the same file as input `out/0x0101.events.jsonl` \u2014 "
              "refusing to overwrite it\n"},
      {.name = "landblock list named through a link to the source manifest",
       .prepare =
           [](const fs::path& r) {
             write_file(r / "out/marrowline-source.sha256", "0x0101\n");
             fs::create_directory(r / "lists");
             fs::create_symlink("../out/marrowline-source.sha256", r / "lists/todo.txt");
           },
       .args = world_args({"--landblocks", "@lists/todo.txt"}),
       .err = "Error: output `out/marrowline-source.sha256` is the same file as input `lists/todo.txt` \u2014 "
              "refusing to overwrite it\n"},
      {.name = "spawn list a link to another landblock's manifest of an earlier run",
       .prepare = link_spawn_list_to_an_earlier_manifest,
       .args = world_args({"--landblocks", "0x0100..0x0101"}),
       .err = "Error: output `out/0x0100.events.jsonl` is the same file as input `spawns/0x0101.spawns.jsonl` "
              "\u2014 refusing to overwrite it\n",
       .present = {0x0100, kLandblock}},
      // The spawns folder's listing is where the links are found; one that tells no entry's type
      // may hide one anywhere.
      {.name = "the same, on a file system whose listings tell no entry types",
       .prepare = link_spawn_list_to_an_earlier_manifest,
       .args = world_args({"--landblocks", "0x0100..0x0101"}),
       .err = "Error: output `out/0x0100.events.jsonl` is the same file as input `spawns/0x0101.spawns.jsonl` "
              "\u2014 refusing to overwrite it\n",
       .present = {0x0100, kLandblock},
       .env = preloading(MARROWLINE_FILE_SYSTEM_QUIRKS, {{"MARROWLINE_TEST_UNTYPED_LISTINGS", "1"}})},
      {.name = "manifest a FIFO",
       .prepare = [](const fs::path& r) { make_fifo(r / "out/0x0101.events.jsonl"); },
       .err = "Error: output `out/0x0101.events.jsonl` is not a regular file \u2014 refusing to write to it\n"},
      {.name = "source manifest a FIFO",
       .prepare = [](const fs::path& r) { make_fifo(r / "out/marrowline-source.sha256"); },
       .err = "Error: output `out/marrowline-source.sha256` is not a regular file \u2014 refusing to write to it\n"},
      {.name = "--out a symbolic link to a folder is fine",
       .prepare =
           [](const fs::path& r) {
             fs::remove(r / "out");
             fs::create_directory(r / "elsewhere");
             fs::create_symlink("elsewhere", r / "out");
           },
       .status = 0,
       .err = kOneLandblockDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("marrowline-links");
    ASSERT_TRUE(basic_world(c.present).write(root.path()));
    fs::create_directory(root.path() / "out");
    c.prepare(root.path());
    // Every file there was before the run, read through the links: inputs, others' files and
    // what the links point at must all be as they were.
    const auto before = files_below(root.path());

    const auto run = run_with(root.path(), c.args, [](ChildSpec&) {}, c.env);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(masked(run.err), c.err);
    const auto after = files_below(root.path());
    for (const auto& [name, bytes] : before) {
      const auto now = after.find(name);
      ASSERT_NE(now, after.end()) << name;
      EXPECT_TRUE(now->second == bytes) << name << " changed";
    }
    if (c.status == 0) {
      EXPECT_TRUE(fs::is_regular_file(root.path() / "elsewhere/0x0101.events.jsonl"));
      EXPECT_TRUE(fs::is_regular_file(root.path() / "elsewhere/marrowline-source.sha256"));
    }
  }
}

TEST(HostileSurroundings, SpawnListThatIsNoRegularFileGivesOneWarningAndNoSpawns) {
  const std::string ignored =
      "[TS WARN  marrowline] spawn list `spawns/0x0101.spawns.jsonl` is not a regular file \u2014 ignored\n"
      "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=1 anim_sound=0 particle=0 (total events = 1)\n";
  struct Case {
    const char* name;
    /// Puts something in place of the spawn list; `list` is its path.
    std::function<void(const fs::path& root, const fs::path& list)> replace;
    std::string err;
  };
  const Case cases[] = {
      {"a FIFO", [](const fs::path&, const fs::path& list) { make_fifo(list); }, ignored},
      {"a link to a device of endless zeros",
       [](const fs::path&, const fs::path& list) { fs::create_symlink("/dev/zero", list); }, ignored},
      {"a folder", [](const fs::path&, const fs::path& list) { fs::create_directory(list); }, ignored},
      {"a link to a regular file is read",
       [](const fs::path& root, const fs::path& list) {
         write_file(root / "kept.jsonl", "{\"wcid\":1}\n");
         fs::create_symlink("../kept.jsonl", list);
       },
       kOneLandblockDone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root("marrowline-spawns");
    write_world(root.path());
    const auto list = root.path() / "spawns/0x0101.spawns.jsonl";
    fs::remove(list);
    c.replace(root.path(), list);

    const auto run = run_with(root.path(), world_args({"--landblocks", "0x0101"}));
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(masked(run.err), c.err);
  }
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

TEST(HostileSurroundings, FileSizeLimitEndsTheRunWithAReportAndNoProofOfACutFile) {
  const std::string manifest = "0x0101.events.jsonl";
  const std::string source = "marrowline-source.sha256";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    /// The output that the limit falls in, the first one the run writes: the limit is its full
    /// size less one byte.
    std::string cut;
    std::string err;
  };
  const Case cases[] = {
      {"the manifest is cut", world_args({"--landblocks", "0x0101"}), manifest,
       "Error: File too large (os error 27)\n"},
      // 0x0100 is not in the cell archive, so the source manifest is the only output.
      {"the source manifest does not fit", world_args({"--landblocks", "0x0100"}), source,
       "[TS WARN  marrowline] LB 0x0100: CellLandblock 0x0100FFFF not in cell.dat \u2014 skipping\n"
       "Error: write out/marrowline-source.sha256\n\nCaused by:\n    File too large (os error 27)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto full = plain_run_outputs(kTool, basic_world({kLandblock}), c.args);
    const auto limit = full.at(c.cut).size() - 1;

    TempDir root("marrowline-fsize");
    write_world(root.path());
    const auto run = run_with(root.path(), c.args, [&](ChildSpec& s) { s.file_size_limit = limit; });
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(masked(run.err), c.err);
    // Above all no digest that vouches for the cut manifest: its digest file is opened with it
    // and written last, so it is left as it was made, empty. The source manifest is written
    // whole or not at all, and a run that made it takes it away again.
    std::map<std::string, std::string> expected;
    if (c.cut == manifest) expected = {{manifest, full.at(manifest).substr(0, limit)}, {manifest + ".sha256", ""}};
    EXPECT_EQ(files_below(root.path() / "out"), expected);
  }
}

TEST(HostileSurroundings, FailedCloseOfAnOutputEndsTheRunLikeAFailedWrite) {
  const auto args = world_args({"--landblocks", "0x0101", "--sky"});
  const auto full = plain_run_outputs(kTool, basic_world({kLandblock}), args);

  const std::string manifest = "0x0101.events.jsonl";
  const std::string sky = "region.sky-events.jsonl";
  struct Case {
    /// The output whose close fails, after all its bytes were written.
    std::string failing;
    std::string err;
    /// Every output the run leaves, each as the plain run wrote it.
    std::vector<std::string> left;
    /// The digest file left empty beside the output whose close failed: it vouches for nothing.
    std::optional<std::string> emptied;
  };
  const std::string bare = "Error: Input/output error (os error 5)\n";
  const Case cases[] = {
      {manifest, bare, {manifest}, manifest + ".sha256"},
      {manifest + ".sha256", bare, {manifest, manifest + ".sha256"}, std::nullopt},
      {sky, bare, {manifest, manifest + ".sha256", sky}, sky + ".sha256"},
      // A source manifest whose bytes may not have landed is no source manifest: the run that
      // made it takes it away again.
      {"marrowline-source.sha256",
       "Error: write out/marrowline-source.sha256\n\nCaused by:\n    Input/output error (os error 5)\n",
       {manifest, manifest + ".sha256", sky, sky + ".sha256"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    TempDir root("marrowline-close");
    write_world(root.path());
    const auto env = preloading(MARROWLINE_FAILING_CLOSE, {{"MARROWLINE_TEST_FAILING_CLOSE", "/out/" + c.failing}});
    const auto run = run_with(root.path(), args, [](ChildSpec&) {}, env);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(masked(run.err), c.err);
    std::map<std::string, std::string> expected;
    for (const auto& name : c.left) expected[name] = full.at(name);
    if (c.emptied) expected[*c.emptied] = "";
    EXPECT_EQ(files_below(root.path() / "out"), expected);
  }
}

// ext2 and some network file systems cannot claim a file's blocks ahead of its bytes: outputs are
// then written without the claim, in a first run and in one over the files of an earlier run alike.
TEST(HostileSurroundings, FileSystemWithoutFallocateTakesFirstRunsAndReruns) {
  const auto args = world_args({"--landblocks", "0x0101", "--sky"});
  const auto expected = plain_run_outputs(kTool, basic_world({kLandblock}), args);

  TempDir root("marrowline-fallocate");
  write_world(root.path());
  const auto env = preloading(MARROWLINE_FILE_SYSTEM_QUIRKS, {{"MARROWLINE_TEST_NO_FALLOCATE", "1"}});
  for (const char* run_name : {"first run", "rerun"}) {
    SCOPED_TRACE(run_name);
    const auto run = run_with(root.path(), args, [](ChildSpec&) {}, env);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(files_below(root.path() / "out"), expected);
  }
}

TEST(HostileSurroundings, RunningOutOfMemoryEndsWithAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  TempDir root("marrowline-memory");
  write_world(root.path());
  // A sparse setup table of 8 GiB: it costs no disk, but the reader sizes its buffer by it.
  fs::resize_file(root.path() / "wcid_to_setup.json", std::uintmax_t{8} << 30);

  const auto run = run_with(root.path(), world_args({"--landblocks", "0x0101"}),
                            [](ChildSpec& s) { s.address_space_limit = std::uint64_t{1} << 30; });
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(masked(run.err), "Error: out of memory while loading --setup-table-path\n");
#endif
}

TEST(HostileSurroundings, EveryAddressSpaceLimitEndsWithAStatusAndAReport) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
  // Each limit stops the run at a different allocation: in the runtime's start-up, the command
  // line, the logger, the pre-flight, the bake, the outputs. Below some limit the dynamic loader
  // itself fails (status 127) before the program starts; from there up the program must always
  // end with 0, 1 or 2 and say why, never be aborted (134) or crash (139).
  TempDir root("marrowline-limits");
  write_world(root.path());
  const auto args = world_args({"--landblocks", "0x0100..0x0101", "--sky", "--verbose"});
  const std::map<std::string, std::string> debug{{"MARROWLINE_LOG", "marrowline=debug"}};
  const auto run_under = [&](std::uint64_t limit) {
    return run_with(root.path(), args, [&](ChildSpec& s) { s.address_space_limit = limit; }, debug);
  };
  constexpr std::uint64_t kKiB = 1024;
  constexpr std::uint64_t kPage = 4 * kKiB;
  constexpr std::uint64_t kTop = 64 * kKiB * kKiB;

  // The loader's band: the smallest limit, to the page, under which the program starts at all.
  ASSERT_NE(run_under(kTop).status, 127);
  std::uint64_t fails = 0;
  std::uint64_t starts = kTop;
  while (starts - fails > kPage) {
    const auto middle = (fails + starts) / 2 / kPage * kPage;
    (run_under(middle).status == 127 ? fails : starts) = middle;
  }

  // In steps of 16 KiB through the first MiB, where the program's start-up runs out and the bands
  // of one outcome are narrow, then in steps of 100 KiB. Only the findings are kept, so a fault
  // shows as a short list, not as hundreds of failures.
  std::vector<std::uint64_t> limits;
  for (auto limit = starts; limit < starts + 1024 * kKiB; limit += 16 * kKiB) limits.push_back(limit);
  for (auto limit = starts + 1024 * kKiB; limit <= kTop; limit += 100 * kKiB) limits.push_back(limit);
  const auto has_line = [](const std::string& err, const std::string& start) {
    return err.starts_with(start) || err.find("\n" + start) != std::string::npos;
  };
  std::vector<std::string> findings;
  for (const auto limit : limits) {
    const auto run = run_under(limit);
    const bool reported = run.status == 0   ? has_line(run.err, "marrowline done: ")
                          : run.status == 1 ? has_line(run.err, "Error: ")
                          : run.status == 2 && has_line(run.err, "error: ");
    if (run.timed_out || !reported) {
      findings.push_back(std::to_string(limit / kKiB) + " KiB: status " + std::to_string(run.status) + ", " +
                         run.err.substr(0, 200));
    }
  }
  EXPECT_EQ(findings, std::vector<std::string>{}) << "loader band ends at " << starts / kKiB << " KiB";
#endif
}

}  // namespace
}  // namespace marrowline::test
