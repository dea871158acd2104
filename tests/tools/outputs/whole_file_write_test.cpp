#include "tools/outputs/whole_file_write.h"

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

TEST(WriteWholeFile, ReplacesWhateverWasThereWithExactlyTheText) {
  const std::string text = "landblocks\t3 baked, 0 skipped\n";
  struct Case {
    const char* name;
    std::optional<std::string> older;
  };
  const Case cases[] = {
      {"absent", std::nullopt},
      {"empty", std::string()},
      {"shorter", std::string("landblocks\t")},
      // Written from the start without emptying first: the rest of a longer file must go.
      {"longer", std::string(3 * text.size(), 'x')},
      {"as long", std::string(text.size(), 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "marrowline-source.sha256";
    if (c.older) write_file(path, *c.older);
    auto folder = OutputFolder::open(dir.path());
    ASSERT_TRUE(folder) << render_failure_report(folder.error());
    auto done = write_whole_file(*folder, "marrowline-source.sha256", text, "write");
    ASSERT_TRUE(done) << render_failure_report(done.error());
    EXPECT_EQ(read_file(path), text);
  }
}

}  // namespace
}  // namespace marrowline::tools
