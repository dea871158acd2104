#include "tools/outputs/manifest_file.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

const std::string kOlderLines = "{\"source\":\"older\"}\n";
const std::string kOlderDigest = std::string(64, 'e') + "\n";

/// What stands at `path`, as one comparable text.
std::string describe(const fs::path& path) {
  if (fs::is_symlink(path)) return "link";
  if (fs::is_directory(path)) return "folder";
  if (!fs::exists(path)) return "absent";
  return "file:" + read_file(path);
}

/// `dir` as the folder a run writes into.
OutputFolder folder_of(const fs::path& dir) {
  auto folder = OutputFolder::open(dir);
  EXPECT_TRUE(folder) << render_failure_report(folder.error());
  return std::move(*folder);
}

TEST(ManifestFile, OpensBothFilesKeepingTheirBytesAndNothingMovesOnARefusal) {
  struct Case {
    const char* name;
    /// Sets up the folder; `m` is the manifest's path, `d` its digest file's.
    std::function<void(const fs::path& m, const fs::path& d)> prepare;
    /// The error chain of `create`, "{m}" and "{d}" standing for the paths; empty when it opens.
    std::vector<std::string> chain;
    /// What stands at the two paths once `create` has returned (the file still open).
    std::string manifest_after;
    std::string digest_after;
  };
  const auto older_pair = [](const fs::path& m, const fs::path& d) {
    write_file(m, kOlderLines);
    write_file(d, kOlderDigest);
  };
  const Case cases[] = {
      // Rewritten in place later, never emptied: the older pair agrees until the output changes.
      {"an older manifest and digest file: both kept", older_pair, {}, "file:" + kOlderLines,
       "file:" + kOlderDigest},
      {"no digest file: an empty one is made",
       [](const fs::path& m, const fs::path&) { write_file(m, kOlderLines); }, {}, "file:" + kOlderLines, "file:"},
      {"nothing older", [](const fs::path&, const fs::path&) {}, {}, "file:", "file:"},
      // The manifest is checked first, so its failure is the one reported and the digest stays.
      {"manifest a folder",
       [](const fs::path& m, const fs::path& d) {
         fs::create_directory(m);
         write_file(d, kOlderDigest);
       },
       {"create {m}", "Is a directory (os error 21)"}, "folder", "file:" + kOlderDigest},
      {"manifest a symbolic link",
       [](const fs::path& m, const fs::path& d) {
         write_file(m.parent_path() / "elsewhere", kOlderLines);
         fs::create_symlink("elsewhere", m);
         write_file(d, kOlderDigest);
       },
       {"output `{m}` is a symbolic link \u2014 refusing to write through it"}, "link", "file:" + kOlderDigest},
      // The digest file that cannot be opened keeps the older manifest whole, so the older pair
      // still agrees.
      {"digest file a folder",
       [](const fs::path& m, const fs::path& d) {
         write_file(m, kOlderLines);
         fs::create_directory(d);
       },
       {"create {d}", "Is a directory (os error 21)"}, "file:" + kOlderLines, "folder"},
      {"digest file a symbolic link",
       [](const fs::path& m, const fs::path& d) {
         write_file(m, kOlderLines);
         write_file(d.parent_path() / "elsewhere", kOlderDigest);
         fs::create_symlink("elsewhere", d);
       },
       {"output `{d}` is a symbolic link \u2014 refusing to write through it"}, "file:" + kOlderLines, "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto manifest = dir.path() / "0x0101.events.jsonl";
    const auto digest = dir.path() / "0x0101.events.jsonl.sha256";
    c.prepare(manifest, digest);

    auto file = ManifestFile::create(folder_of(dir.path()), manifest.filename().string());
    EXPECT_EQ(describe(manifest), c.manifest_after);
    EXPECT_EQ(describe(digest), c.digest_after);
    if (c.chain.empty()) {
      ASSERT_TRUE(file) << render_failure_report(file.error());
      continue;
    }
    ASSERT_FALSE(file);
    std::vector<std::string> expected;
    for (auto line : c.chain) {
      for (const auto& [mark, path] : {std::pair{"{m}", manifest.string()}, std::pair{"{d}", digest.string()}}) {
        if (const auto at = line.find(mark); at != std::string::npos) line.replace(at, 3, path);
      }
      expected.push_back(line);
    }
    EXPECT_EQ(file.error().chain, expected);
  }
}

TEST(ManifestFile, FinishWritesTheOutputAndItsDigestWhateverWasThere) {
  const std::string line = "{\"source\":\"ambient\"}";
  const std::string digest_text = "58832374862a5944250cd8ba3715312879bb3a38dff59417a5f7662f723f7ee9\n";
  struct Case {
    const char* name;
    std::optional<std::string> older_lines;
    std::optional<std::string> older_digest;
  };
  const Case cases[] = {
      {"into an empty folder", std::nullopt, std::nullopt},
      // Longer than what replaces them: nothing of them may be left at the end.
      {"over a longer older pair", kOlderLines + kOlderLines + kOlderLines, kOlderDigest + kOlderDigest},
      {"over a shorter older pair", std::string("{}\n"), std::string("0\n")},
      {"over an output of the same length", std::string(line.size() + 1, 'x'), kOlderDigest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto manifest = dir.path() / "region.sky-events.jsonl";
    const auto digest = dir.path() / "region.sky-events.jsonl.sha256";
    if (c.older_lines) write_file(manifest, *c.older_lines);
    if (c.older_digest) write_file(digest, *c.older_digest);
    auto file = ManifestFile::create(folder_of(dir.path()), "region.sky-events.jsonl");
    ASSERT_TRUE(file) << render_failure_report(file.error());
    file->text() = line;
    ASSERT_TRUE(file->end_line());
    auto done = file->finish();
    ASSERT_TRUE(done) << render_failure_report(done.error());
    EXPECT_EQ(read_file(manifest), line + "\n");
    EXPECT_EQ(read_file(digest), digest_text);
  }
}

// The digest is of the file the lines went into, read back through its own descriptor, not of
// whatever stands under its name by the time it is hashed.
TEST(ManifestFile, DigestIsOfTheFileWrittenEvenWhenItsNameWasTakenMeanwhile) {
  TempDir dir;
  const auto manifest = dir.path() / "0x0101.events.jsonl";
  auto file = ManifestFile::create(folder_of(dir.path()), "0x0101.events.jsonl");
  ASSERT_TRUE(file) << render_failure_report(file.error());
  file->text() = "{\"source\":\"ambient\"}";
  ASSERT_TRUE(file->end_line());
  fs::rename(manifest, dir.path() / "elsewhere");
  write_file(manifest, "a stranger's bytes\n");
  auto done = file->finish();
  ASSERT_TRUE(done) << render_failure_report(done.error());
  EXPECT_EQ(read_file(dir.path() / "0x0101.events.jsonl.sha256"),
            "58832374862a5944250cd8ba3715312879bb3a38dff59417a5f7662f723f7ee9\n");
  EXPECT_EQ(read_file(manifest), "a stranger's bytes\n");
}

}  // namespace
}  // namespace marrowline::tools
