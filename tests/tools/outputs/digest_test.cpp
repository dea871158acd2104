#include "tools/outputs/digest.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tools/outputs/output_folder.h"

namespace marrowline::tools {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

const std::string kDigest = "58832374862a5944250cd8ba3715312879bb3a38dff59417a5f7662f723f7ee9";

TEST(WriteDigestFile, LeavesExactlyTheDigestAndALineFeedWhateverWasThere) {
  struct Case {
    const char* name;
    std::optional<std::string> older;
  };
  const Case cases[] = {
      {"absent", std::nullopt},
      {"empty", std::string()},
      {"an older digest", std::string(64, 'e') + "\n"},
      // Written over in place: nothing of a longer file may be left behind.
      {"an older, longer file", std::string(200, 'z')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.older) write_file(dir.path() / "0x1C62.events.jsonl.sha256", *c.older);
    auto folder = OutputFolder::open(dir.path());
    ASSERT_TRUE(folder) << render_failure_report(folder.error());
    auto digest = folder->open_output(digest_file_name("0x1C62.events.jsonl"), "create", OutputFolder::Access::kWrite);
    ASSERT_TRUE(digest) << render_failure_report(digest.error());
    auto done = write_digest_file(std::move(*digest), kDigest);
    ASSERT_TRUE(done) << render_failure_report(done.error());
    EXPECT_EQ(read_file(dir.path() / "0x1C62.events.jsonl.sha256"), kDigest + "\n");
  }
}

}  // namespace
}  // namespace marrowline::tools
