#include "tools/outputs/digest.h"

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

using test::TempDir;
using test::write_file;
using test::read_file;

TEST(WriteDigestFile, WritesTheDigestAndALineFeed) {
  TempDir dir;
  const auto data = write_file(dir.path() / "0x1C62.events.jsonl", "{\"source\":\"ambient\"}\n");
  // An older, longer digest file must leave nothing behind.
  write_file(dir.path() / "0x1C62.events.jsonl.sha256", std::string(200, 'z'));
  auto done = write_digest_file(data, {});
  ASSERT_TRUE(done) << render_failure_report(done.error());
  const std::string written = read_file(dir.path() / "0x1C62.events.jsonl.sha256");
  EXPECT_EQ(written.size(), 65u);
  EXPECT_EQ(written, "58832374862a5944250cd8ba3715312879bb3a38dff59417a5f7662f723f7ee9\n");
}

TEST(WriteDigestFile, EmptyDataFileGetsTheEmptyDigest) {
  TempDir dir;
  const auto data = write_file(dir.path() / "region.sky-events.jsonl", "");
  auto done = write_digest_file(data, {});
  ASSERT_TRUE(done) << render_failure_report(done.error());
  EXPECT_EQ(read_file(dir.path() / "region.sky-events.jsonl.sha256"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
}

TEST(WriteDigestFile, FailuresCarryTheirContexts) {
  TempDir dir;
  const auto missing = dir.path() / "gone.jsonl";
  auto unhashed = write_digest_file(missing, {});
  ASSERT_FALSE(unhashed);
  EXPECT_EQ(render_failure_report(unhashed.error()),
            fmt::format("Error: sha256 {0}\n\nCaused by:\n"
                        "    0: open for hash {0}\n"
                        "    1: No such file or directory (os error 2)\n",
                        missing.string()));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone.jsonl.sha256"));

  // A folder standing where the digest file goes cannot be opened for writing.
  const auto data = write_file(dir.path() / "blocked.jsonl", "x\n");
  std::filesystem::create_directory(dir.path() / "blocked.jsonl.sha256");
  auto uncreated = write_digest_file(data, {});
  ASSERT_FALSE(uncreated);
  EXPECT_EQ(render_failure_report(uncreated.error()),
            fmt::format("Error: create {}\n\nCaused by:\n    Is a directory (os error 21)\n",
                        (dir.path() / "blocked.jsonl.sha256").string()));
}

}  // namespace
}  // namespace marrowline::tools
