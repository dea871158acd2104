// The output folder a run holds is the one that receives its outputs, whatever happens to the
// folder's name meanwhile: another process exchanges it with a copy, or moves it away and puts a
// new folder, which another run fills, in its place. Each run stops itself at a chosen open (a
// preloaded module) while the test changes what is around it.

#include <fcntl.h>
#include <stdio.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "tests/support/e2e_harness.h"

namespace marrowline::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = MARROWLINE_BIN;
/// Far longer than a run takes; a run that never stops or ends is killed and fails the test.
constexpr std::chrono::seconds kTimeout{30};

ChildSpec spec_in(const fs::path& root, const std::vector<std::string>& args, const std::string& stop_at = "") {
  auto spec = tool_spec(kTool, root, args,
                        stop_at.empty() ? std::map<std::string, std::string>{}
                                        : preloading(MARROWLINE_STOPPING_OPENS, {{"MARROWLINE_TEST_STOP_AT", stop_at}}));
  spec.timeout = kTimeout;
  return spec;
}

/// The files a plain, undisturbed run with `args` writes into an empty folder.
std::map<std::string, std::string> plain_outputs(const std::vector<std::string>& args) {
  return plain_run_outputs(kTool, basic_world({0x0101, 0x0102}), args);
}

/// An earlier run's pair for each name in `names`, each digest verifying its file.
std::map<std::string, std::string> earlier_pairs(const std::vector<std::string>& names) {
  std::map<std::string, std::string> files;
  for (const auto& name : names) {
    const std::string bytes = "{\"from\":\"an earlier run\"}\n";
    files[name] = bytes;
    files[name + ".sha256"] = *sha256_bytes(bytes) + "\n";
  }
  return files;
}

void write_files(const fs::path& folder, const std::map<std::string, std::string>& files) {
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) write_file(folder / name, bytes);
}

TEST(HeldOutputFolder, AnExchangedFolderStillReceivesEveryOutputOfTheRun) {
  const auto args = world_args({"--landblocks", "0x0101..0x0102", "--sky"});
  const auto fresh = plain_outputs(args);
  // Each stop falls at another step: before any output, between a manifest and its digest file,
  // between two landblocks, before the sky step and before the source manifest.
  for (const std::string stop_at : {"0x0101.events.jsonl", "0x0101.events.jsonl.sha256", "0x0102.events.jsonl",
                                    "region.sky-events.jsonl", "marrowline-source.sha256"}) {
    SCOPED_TRACE(stop_at);
    TempDir root("marrowline-held");
    ASSERT_TRUE(basic_world({0x0101, 0x0102}).write(root.path()));
    // Both folders hold the same earlier outputs, each pair agreeing.
    auto earlier = earlier_pairs({"0x0101.events.jsonl", "0x0102.events.jsonl", "region.sky-events.jsonl"});
    earlier["marrowline-source.sha256"] = "from an earlier run\n";
    write_files(root.path() / "out", earlier);
    write_files(root.path() / "copy", earlier);

    auto run = RunningChild::start(spec_in(root.path(), args, stop_at));
    ASSERT_TRUE(run.wait_until_stopped()) << run.finish().err;
    ASSERT_EQ(::renameat2(AT_FDCWD, (root.path() / "out").c_str(), AT_FDCWD, (root.path() / "copy").c_str(),
                          RENAME_EXCHANGE),
              0);
    run.resume();
    const auto done = run.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    // The folder the run held now goes by the other name; the one that took its name is untouched.
    EXPECT_EQ(files_below(root.path() / "copy"), fresh);
    EXPECT_EQ(files_below(root.path() / "out"), earlier);
  }
}

TEST(HeldOutputFolder, AFolderMovedAwayKeepsItsRunAndTheNewOneUnderItsNameKeepsAnother) {
  const auto first_args = world_args({"--landblocks", "0x0101..0x0102", "--sky"});
  const auto second_args = world_args({"--landblocks", "0x0102"});
  const auto first_fresh = plain_outputs(first_args);
  const auto second_fresh = plain_outputs(second_args);
  ASSERT_NE(first_fresh.at("marrowline-source.sha256"), second_fresh.at("marrowline-source.sha256"));
  for (const std::string stop_at : {"0x0101.events.jsonl", "0x0102.events.jsonl", "marrowline-source.sha256"}) {
    SCOPED_TRACE(stop_at);
    TempDir root("marrowline-held");
    ASSERT_TRUE(basic_world({0x0101, 0x0102}).write(root.path()));

    auto first = RunningChild::start(spec_in(root.path(), first_args, stop_at));
    ASSERT_TRUE(first.wait_until_stopped()) << first.finish().err;
    fs::rename(root.path() / "out", root.path() / "out.old");
    fs::create_directory(root.path() / "out");
    // The new folder is nobody's: the second run takes it and finishes while the first waits.
    const auto second = run_child(spec_in(root.path(), second_args));
    EXPECT_EQ(second.status, 0) << second.err;
    first.resume();
    const auto done = first.finish();
    EXPECT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(files_below(root.path() / "out"), second_fresh);
    EXPECT_EQ(files_below(root.path() / "out.old"), first_fresh);
  }
}

}  // namespace
}  // namespace marrowline::test
