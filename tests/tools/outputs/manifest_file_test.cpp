#include "tools/outputs/manifest_file.h"

#include <filesystem>
#include <functional>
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

TEST(ManifestFile, DigestFileIsEmptiedBeforeTheOlderManifestAndNothingMovesOnARefusal) {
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
      // A run that stops from here on leaves a digest file that vouches for nothing.
      {"an older manifest and digest file: both emptied", older_pair, {}, "file:", "file:"},
      // Made empty before the manifest is written: a failure leaves a digest file that vouches
      // for nothing.
      {"no digest file: an empty one is made",
       [](const fs::path& m, const fs::path&) { write_file(m, kOlderLines); }, {}, "file:", "file:"},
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
      // The digest file that cannot be emptied keeps the older manifest whole, so the older pair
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

    auto file = ManifestFile::create(manifest, {});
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

TEST(ManifestFile, FinishWritesTheDigestWhetherTheDigestFileWasThereOrNot) {
  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "over an older pair" : "into an empty folder");
    TempDir dir;
    const auto manifest = dir.path() / "region.sky-events.jsonl";
    const auto digest = dir.path() / "region.sky-events.jsonl.sha256";
    if (older) {
      // Longer than what replaces them: nothing of them may be left at the end.
      write_file(manifest, kOlderLines + kOlderLines + kOlderLines);
      write_file(digest, kOlderDigest + kOlderDigest);
    }
    auto file = ManifestFile::create(manifest, {});
    ASSERT_TRUE(file) << render_failure_report(file.error());
    file->text() = "{\"source\":\"ambient\"}";
    ASSERT_TRUE(file->end_line());
    auto done = file->finish();
    ASSERT_TRUE(done) << render_failure_report(done.error());
    EXPECT_EQ(read_file(manifest), "{\"source\":\"ambient\"}\n");
    EXPECT_EQ(read_file(digest), "58832374862a5944250cd8ba3715312879bb3a38dff59417a5f7662f723f7ee9\n");
  }
}

}  // namespace
}  // namespace marrowline::tools
