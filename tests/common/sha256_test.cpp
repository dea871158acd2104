#include "common/sha256.h"

#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "tests/support/files.h"

namespace marrowline {
namespace {

using test::TempDir;
using test::write_file;

// An independent one-shot digest of bytes in memory.
std::string one_shot_sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr), 1);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
  return bytes;
}

// The same bytes give the same digest text whether they are read from a file or already in memory.
TEST(Sha256, DigestsFileContentsAndBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;  // empty: compare with a one-shot digest of the bytes
  };
  const Case cases[] = {
      {"empty file", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"one byte short of the buffer", patterned(65535), ""},
      {"exactly the buffer", patterned(65536), ""},
      {"one byte past the buffer", patterned(65537), ""},
      {"several buffers", patterned(3 * 65536 + 17), ""},
      // The published digest of a million 'a's: fifteen whole buffers and part of a sixteenth.
      {"a million 'a's", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto expected = c.expected.empty() ? one_shot_sha256(c.bytes) : c.expected;
    auto got = sha256_file(write_file(dir.path() / "data", c.bytes));
    ASSERT_TRUE(got) << render_failure_report(got.error());
    EXPECT_EQ(*got, expected);
    auto in_memory = sha256_bytes(c.bytes);
    ASSERT_TRUE(in_memory) << render_failure_report(in_memory.error());
    EXPECT_EQ(*in_memory, expected);
  }
}

TEST(Sha256File, FailuresCarryTheirMessages) {
  TempDir dir;
  const auto missing = dir.path() / "missing.dat";
  auto absent = sha256_file(missing);
  ASSERT_FALSE(absent);
  EXPECT_EQ(render_failure_report(absent.error()),
            fmt::format("Error: open for hash {}\n\nCaused by:\n    No such file or directory (os error 2)\n",
                        missing.string()));
  // A folder opens but its read fails: that error comes back bare.
  auto folder = sha256_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(render_failure_report(folder.error()), "Error: Is a directory (os error 21)\n");
}

}  // namespace
}  // namespace marrowline
