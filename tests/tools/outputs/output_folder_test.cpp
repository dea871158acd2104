#include "tools/outputs/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/file_io.h"
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

constexpr std::string_view kInputBytes = "an input the run reads\n";
constexpr auto kWrite = OutputFolder::Access::kWrite;

/// Opens `path` as an output of its own folder, as a run whose inputs are `inputs` would.
Result<OutputFile> open_in_folder(const fs::path& path, std::vector<FileIdentity> inputs,
                                  std::string_view verb = "create", bool tell_creation = false) {
  auto folder = OutputFolder::open(path.parent_path(), std::move(inputs));
  if (!folder) return std::unexpected(std::move(folder.error()));
  return folder->open_output(path.filename().string(), verb, kWrite, tell_creation);
}

TEST(OutputFolder, RefusesWhatIsNoPlainOutputAndChangesNothing) {
  struct Case {
    const char* name;
    /// Puts something at `out` beside the input `in`.
    std::function<void(const fs::path& out, const fs::path& in)> prepare;
    /// The error chain; "{out}" and "{in}" stand for the two paths.
    std::vector<std::string> chain;
    /// The path to open instead of `out`, when it lies elsewhere.
    std::optional<fs::path> elsewhere = std::nullopt;
  };
  const std::string symlink = "output `{out}` is a symbolic link \u2014 refusing to write through it";
  const std::string special = "output `{out}` is not a regular file \u2014 refusing to write to it";
  const Case cases[] = {
      {"a symbolic link to an input", [](const fs::path& out, const fs::path& in) { fs::create_symlink(in, out); },
       {symlink}},
      {"a dangling symbolic link: its target is not created",
       [](const fs::path& out, const fs::path&) { fs::create_symlink(out.parent_path() / "nowhere", out); },
       {symlink}},
      {"a second hard link of an input", [](const fs::path& out, const fs::path& in) { fs::create_hard_link(in, out); },
       {"output `{out}` has 2 hard links \u2014 refusing to write through them"}},
      {"an input reached under its own name", [](const fs::path&, const fs::path&) {},
       {"output `{in}` is the same file as input `{in}` \u2014 refusing to overwrite it"}, fs::path("{in}")},
      {"a FIFO without a reader", [](const fs::path& out, const fs::path&) { ASSERT_EQ(::mkfifo(out.c_str(), 0666), 0); },
       {special}},
      {"a character device", [](const fs::path&, const fs::path&) {}, {"output `/dev/null` is not a regular file "
                                                                       "\u2014 refusing to write to it"},
       fs::path("/dev/null")},
      // The kernel refuses to open a folder for writing; its own error stands.
      {"a folder", [](const fs::path& out, const fs::path&) { fs::create_directory(out); },
       {"create {out}", "Is a directory (os error 21)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto in = write_file(dir.path() / "input.dat", kInputBytes);
    const auto out = dir.path() / "0x0101.events.jsonl";
    c.prepare(out, in);
    const auto identity = identify_file(in);
    ASSERT_TRUE(identity);
    const std::vector<FileIdentity> inputs{*identity};
    fs::path target = out;
    if (c.elsewhere) target = *c.elsewhere == "{in}" ? in : *c.elsewhere;

    auto opened = open_in_folder(target, inputs);
    ASSERT_FALSE(opened);
    std::vector<std::string> expected;
    for (auto line : c.chain) {
      for (const auto& [mark, path] : {std::pair{"{out}", out.string()}, std::pair{"{in}", in.string()}}) {
        for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) {
          line.replace(at, std::string_view(mark).size(), path);
        }
      }
      expected.push_back(line);
    }
    EXPECT_EQ(opened.error().chain, expected);
    EXPECT_EQ(read_file(in), kInputBytes);
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
  }
}

TEST(OutputFolder, FindsEachInputAmongManyAndNamesItByItsFirstName) {
  TempDir dir;
  std::vector<fs::path> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(write_file(dir.path() / fmt::format("0x{:04X}.spawns.jsonl", i), kInputBytes));
  }
  // One file under two names: the name noted first is the one reported, whatever the order.
  const auto second_name = dir.path() / "list.txt";
  fs::create_symlink(files[7], second_name);
  std::vector<FileIdentity> inputs;
  inputs.push_back(*identify_file(second_name));
  for (const auto& path : files) inputs.push_back(*identify_file(path));
  auto folder = OutputFolder::open(dir.path(), inputs);
  ASSERT_TRUE(folder) << render_failure_report(folder.error());

  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    auto opened = folder->open_output(files[i].filename().string(), "create", kWrite);
    ASSERT_FALSE(opened);
    const auto& named = i == 7 ? second_name : files[i];
    EXPECT_EQ(opened.error().chain,
              std::vector<std::string>{fmt::format("output `{}` is the same file as input `{}` \u2014 refusing to "
                                                   "overwrite it",
                                                   files[i].string(), named.string())});
    EXPECT_EQ(read_file(files[i]), kInputBytes);
  }
  auto fresh = folder->open_output("0x0001.events.jsonl", "create", kWrite);
  ASSERT_TRUE(fresh) << render_failure_report(fresh.error());
}

TEST(OutputFolder, RefusesAFifoThatHasAReader) {
  TempDir dir;
  const auto out = dir.path() / "region.sky-events.jsonl";
  ASSERT_EQ(::mkfifo(out.c_str(), 0666), 0);
  // With a reader present the open itself succeeds; the type of what it opened is refused.
  const OpenFile reader{::open(out.c_str(), O_RDONLY | O_NONBLOCK)};
  ASSERT_GE(reader.fd, 0);
  auto opened = open_in_folder(out, {});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().chain,
            std::vector<std::string>{fmt::format("output `{}` is not a regular file \u2014 refusing to write to it",
                                                 out.string())});
}

TEST(OutputFolder, OpensAPlainFileKeepingItsBytesAndTellsWhatItFound) {
  struct Case {
    const char* name;
    std::optional<std::string> earlier;
  };
  const Case cases[] = {{"absent", std::nullopt}, {"empty", std::string()}, {"an earlier file", std::string(300, 'x')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto out = dir.path() / "marrowline-source.sha256";
    for (const bool tell : {false, true}) {
      SCOPED_TRACE(tell ? "telling creation" : "not telling creation");
      fs::remove(out);
      if (c.earlier) write_file(out, *c.earlier);
      auto opened = open_in_folder(out, {}, "write", tell);
      ASSERT_TRUE(opened) << render_failure_report(opened.error());
      // Nothing is emptied on the way in: an output is rewritten in place, never cut first.
      EXPECT_EQ(read_file(out), c.earlier.value_or(""));
      EXPECT_EQ(opened->older_size, c.earlier.value_or("").size());
      EXPECT_EQ(opened->created, tell && !c.earlier);
      struct stat st {};
      ASSERT_EQ(::stat(out.c_str(), &st), 0);
      EXPECT_EQ(opened->inode, static_cast<std::uint64_t>(st.st_ino));
      ASSERT_EQ(::write(opened->file.fd, "new\n", 4), 4);
      EXPECT_EQ(read_file(out).substr(0, 4), "new\n");
    }
  }
}

// The folder's handle, not its name, decides where an output goes: the run locked that folder.
TEST(OutputFolder, WritesIntoTheFolderItHoldsWhateverItsNameStandsForLater) {
  TempDir dir;
  const auto held = dir.path() / "held";
  fs::create_directory(held);
  auto folder = OutputFolder::open(held);
  ASSERT_TRUE(folder) << render_failure_report(folder.error());
  fs::rename(held, dir.path() / "moved");
  fs::create_directory(held);
  auto opened = folder->open_output("0x0101.events.jsonl", "create", kWrite);
  ASSERT_TRUE(opened) << render_failure_report(opened.error());
  EXPECT_TRUE(fs::exists(dir.path() / "moved/0x0101.events.jsonl"));
  EXPECT_TRUE(fs::is_empty(held));
  // Messages still name it as the user did.
  EXPECT_EQ(folder->path_of("0x0101.events.jsonl"), held / "0x0101.events.jsonl");
}

TEST(OutputFolder, RemovesAFileItMadeButNothingThatTookItsPlace) {
  TempDir dir;
  auto folder = OutputFolder::open(dir.path());
  ASSERT_TRUE(folder) << render_failure_report(folder.error());
  auto made = folder->open_output("marrowline-source.sha256", "write", kWrite, true);
  ASSERT_TRUE(made) << render_failure_report(made.error());
  ASSERT_TRUE(made->created);
  folder->remove_made("marrowline-source.sha256", *made);
  EXPECT_FALSE(fs::exists(dir.path() / "marrowline-source.sha256"));

  auto again = folder->open_output("marrowline-source.sha256", "write", kWrite, true);
  ASSERT_TRUE(again) << render_failure_report(again.error());
  // Someone else's file under the name since: it stays.
  fs::remove(dir.path() / "marrowline-source.sha256");
  write_file(dir.path() / "marrowline-source.sha256", "someone else's\n");
  folder->remove_made("marrowline-source.sha256", *again);
  EXPECT_EQ(read_file(dir.path() / "marrowline-source.sha256"), "someone else's\n");
}

}  // namespace
}  // namespace marrowline::tools
