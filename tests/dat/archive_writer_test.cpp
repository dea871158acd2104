// The archive writer's generated files: made at write time, they must give exactly the archive
// that storing the same bytes gives, whatever the chain, since the benchmark world relies on it.

#include "tests/support/archive_writer.h"

#include <cstddef>
#include <vector>

#include <gtest/gtest.h>

namespace marrowline::test {
namespace {

std::vector<std::byte> pattern(std::size_t n, unsigned seed) {
  std::vector<std::byte> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::byte>((i * 131 + seed * 17) & 0xFF);
  return out;
}

TEST(ArchiveWriterGenerated, GivesTheArchiveThatStoredBytesGive) {
  struct Case {
    const char* name;
    std::uint32_t block_size;
    Chain chain;
  };
  const Case cases[] = {
      {"linked over many blocks", 64, Chain::Linked},
      {"scattered: made again for every block", 64, Chain::Scattered},
      {"zero pointer", 256, Chain::ZeroPointer},
      {"looping", 64, Chain::Looping},
  };
  const std::size_t sizes[] = {0, 1, 60, 61, 1000};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveWriter stored(ArchiveOptions{.block_size = c.block_size});
    ArchiveWriter generated(ArchiveOptions{.block_size = c.block_size});
    std::uint32_t id = 0x100;
    for (const auto size : sizes) {
      const FileOptions options{.chain = c.chain};
      stored.add_file(id, pattern(size, id), options);
      // A stored file between generated ones: the writer must not mix up whose bytes it holds.
      stored.add_file(id + 1, pattern(7, id + 1), options);
      generated.add_generated(id, static_cast<std::uint32_t>(size),
                              [id, size](std::vector<std::byte>& out) { out = pattern(size, id); }, options);
      generated.add_file(id + 1, pattern(7, id + 1), options);
      id += 2;
    }
    const auto want = stored.bytes();
    const auto got = generated.bytes();
    ASSERT_TRUE(want) << want.error();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(*got, *want);
  }
}

TEST(ArchiveWriterGenerated, AGeneratorThatMissesItsSizeIsAnError) {
  ArchiveWriter writer;
  writer.add_generated(0x0600002A, 10, [](std::vector<std::byte>& out) { out.resize(9); });
  const auto got = writer.bytes();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "file 0x0600002A was declared with 10 bytes but its generator made 9");
}

}  // namespace
}  // namespace marrowline::test
