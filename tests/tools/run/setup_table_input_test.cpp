#include "tools/run/setup_table_input.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/file_io.h"
#include "common/sha256.h"
#include "tests/support/files.h"

namespace marrowline::tools {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

constexpr std::string_view kTable = "{\"7\": 33554433, \"8\": 33554434}\n";
constexpr std::string_view kOtherTable = "{\"9\": 33554435}\n";

// The table is taken from the descriptor alone: a file swapped in under the path after the open
// changes neither the table nor the digest recorded for it.
TEST(SetupTableInput, TableAndDigestComeFromTheBytesRead) {
  TempDir dir;
  const auto path = write_file(dir.path() / "wcid_to_setup.json", kTable);
  // An untouched copy gives the expected digest by another road than the loader's.
  const auto expected_digest = sha256_file(write_file(dir.path() / "copy.json", kTable));
  ASSERT_TRUE(expected_digest);

  OpenFile opened{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  ASSERT_GE(opened.fd, 0);
  fs::rename(write_file(dir.path() / "other.json", kOtherTable), path);

  auto got = read_setup_table(opened.fd, path);
  ASSERT_TRUE(got) << render_failure_report(got.error());
  EXPECT_EQ(got->table, (WcidToSetup{{7, 33554433}, {8, 33554434}}));
  EXPECT_EQ(got->digest, *expected_digest);
}

TEST(SetupTableInput, RefusesWhatIsNotARegularFileAndReportsTheTablesOwnErrors) {
  struct Case {
    const char* name;
    /// Puts something at the path; nothing when the path stays absent.
    std::function<void(const fs::path& path)> make;
    /// The failure report, with "{}" for the path; nothing when the table loads.
    std::optional<std::string> report;
  };
  const std::string not_regular = "Error: --setup-table-path `{}` is not a regular file\n";
  const Case cases[] = {
      {"regular file", [](const fs::path& p) { write_file(p, kTable); }, std::nullopt},
      {"symbolic link to a regular file",
       [](const fs::path& p) { fs::create_symlink(write_file(p.string() + ".real", kTable), p); }, std::nullopt},
      {"absent", [](const fs::path&) {}, not_regular},
      {"dangling symbolic link", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); }, not_regular},
      {"folder", [](const fs::path& p) { fs::create_directory(p); }, not_regular},
      {"symbolic link to a folder",
       [](const fs::path& p) {
         fs::create_directory(p.string() + ".d");
         fs::create_symlink(p.string() + ".d", p);
       },
       not_regular},
      {"regular file that is not JSON", [](const fs::path& p) { write_file(p, "{"); },
       "Error: parse setup-table JSON `{}`\n\nCaused by:\n    EOF while parsing an object at line 1 column 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "wcid_to_setup.json";
    c.make(path);
    auto got = load_setup_table(path);
    if (!c.report) {
      ASSERT_TRUE(got) << render_failure_report(got.error());
      EXPECT_EQ(got->table.size(), 2u);
      continue;
    }
    ASSERT_FALSE(got);
    std::string expected = *c.report;
    expected.replace(expected.find("{}"), 2, path.string());
    EXPECT_EQ(render_failure_report(got.error()), expected);
  }
}

// Only a regular file that cannot be opened gives the read error. Permissions do not stop root,
// so the open is made to fail by leaving the process no descriptor to give.
TEST(SetupTableInput, AnUnopenableRegularFileGivesTheReadError) {
  TempDir dir;
  const auto path = write_file(dir.path() / "wcid_to_setup.json", kTable);
  const int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none_left = saved;
  none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);
  auto got = load_setup_table(path);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(got);
  EXPECT_EQ(render_failure_report(got.error()),
            "Error: read setup-table `" + path.string() + "`\n\nCaused by:\n    Too many open files (os error 24)\n");
}

}  // namespace
}  // namespace marrowline::tools
