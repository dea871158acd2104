// Runs in surroundings a careless or hostile caller sets up: closed standard descriptors, links,
// FIFOs and devices where outputs or spawn lists go, a reader of standard error that goes away,
// too little memory. The outputs stay what a plain run writes, no input is ever written, nothing
// waits for ever, and every failure ends with its report and exit status 1.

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
       .prepare =
           [](const fs::path& r) {
             write_file(r / "out/0x0100.events.jsonl", "{\"wcid\":1}\n");
             fs::remove(r / "spawns/0x0101.spawns.jsonl");
             fs::create_symlink("../out/0x0100.events.jsonl", r / "spawns/0x0101.spawns.jsonl");
           },
       .args = world_args({"--landblocks", "0x0100..0x0101"}),
       .err = "Error: output `out/0x0100.events.jsonl` is the same file as input `spawns/0x0101.spawns.jsonl` "
              "\u2014 refusing to overwrite it\n",
       .present = {0x0100, kLandblock}},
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

    const auto run = run_with(root.path(), c.args);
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

}  // namespace
}  // namespace marrowline::test
