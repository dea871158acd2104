/*
 * Each test builds an archive with the test ArchiveWriter, opens it with DatDatabase::open and
 * checks the header, the id-keyed files map and what get_file returns. Opening reads the header
 * and walks the directory tree once. A damaged header or directory therefore fails the open. A
 * damaged block chain or compressed stream fails only the fetch of that file and leaves the
 * database usable. Errors are compared by their displayed text, by their chain, or by the BinRead
 * variant's message and its single parse frame.
 */
#include "dat/lib.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tests/support/archive_writer.h"
#include "tests/support/byte_builder.h"
#include "tests/support/demo_world.h"
#include "tests/support/expected_text.h"
#include "tests/support/files.h"

namespace marrowline::dat {
namespace {

using test::TempDir;

using test::ArchiveOptions;
using test::ArchiveWriter;
using test::Branch;
using test::Bytes;
using test::Chain;
using test::FileOptions;
using test::FileRef;
using test::NodeRef;
using test::DirectoryNode;
using test::RawOffset;

/// Distinct, non-repeating-looking bytes so a misplaced block shows up as a mismatch.
std::vector<std::byte> pattern(std::size_t n, unsigned seed) {
  // Each byte mixes its index with the seed, and the i / 251 term shifts the sequence once every
  // 251 bytes. For seed 1 the first bytes are 17, 148 and 23 (279 & 0xFF).
  std::vector<std::byte> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::byte>((i * 131 + seed * 17 + i / 251) & 0xFF);
  return out;
}

std::vector<std::byte> text(std::string_view s) { return Bytes{}.raw(s).vec(); }

template <class T>
std::string describe(const std::expected<T, DatError>& r) {
  // Gives "ok" for a value so assertion messages stay short, and the error's debug form otherwise.
  return r ? std::string("ok") : debug(r.error());
}

FileOptions chained(Chain chain) {
  FileOptions o;
  o.chain = chain;
  return o;
}

class DatDatabaseTest : public ::testing::Test {
 protected:
  std::expected<DatDatabase, DatError> open_built(const ArchiveWriter& writer, const std::string& name = "a.dat") {
    const auto path = dir_.path() / name;
    // A failed write is only recorded as a non-fatal failure; the open still runs on that path, so
    // the test also sees the open's own error.
    if (auto written = writer.write(path); !written) ADD_FAILURE() << written.error();
    return DatDatabase::open(path);
  }
  std::expected<DatDatabase, DatError> open_bytes(std::span<const std::byte> bytes, const std::string& name = "raw.dat") {
    const auto path = dir_.path() / name;
    if (auto written = test::write_bytes(path, bytes); !written) ADD_FAILURE() << written.error();
    return DatDatabase::open(path);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  // The fixture is built anew for each test, so fixed names such as a.dat never meet another
  // test's file.
  TempDir dir_;
};

TEST_F(DatDatabaseTest, StoresAndFetchesAcrossBlockSizesAndChains) {
  struct Case {
    const char* name;
    std::uint32_t block_size;
    Chain chain;
    std::size_t node_capacity;
    Chain node_chain;
  };
  // Cases vary the data block size and how the writer links data blocks and directory nodes; a
  // node_capacity below 61 forces a taller tree for the same nine files.
  const Case cases[] = {
      {"1 KiB blocks, linked", 1024, Chain::Linked, 61, Chain::Linked},
      {"64-byte blocks, scattered, deep tree", 64, Chain::Scattered, 2, Chain::Scattered},
      {"one data byte per block", 5, Chain::Linked, 3, Chain::Linked},
      {"zero first pointers", 64, Chain::ZeroPointer, 61, Chain::Linked},
      {"4-byte blocks carry no data", 4, Chain::Scattered, 4, Chain::Linked},
      {"block size 0 wraps", 0, Chain::Linked, 61, Chain::Linked},
      {"block size 3 wraps", 3, Chain::Scattered, 1, Chain::Scattered},
  };
  // With a 4-byte pointer, a 64-byte block carries 60 data bytes, so 59, 60 and 61 straddle one
  // block; 0 checks an empty file.
  const std::size_t sizes[] = {0, 1, 59, 60, 61, 200, 1716, 5000};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveOptions options;
    options.block_size = c.block_size;
    options.node_capacity = c.node_capacity;
    options.node_chain = c.node_chain;
    ArchiveWriter writer(options);
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> expected;
    for (std::size_t k = 0; k < std::size(sizes); ++k) {
      // Ids added out of order, so the tree's key order differs from the layout order.
      const auto id = 0x06000000u + static_cast<std::uint32_t>((k * 5) % std::size(sizes)) * 0x11;
      expected.emplace_back(id, pattern(sizes[k], static_cast<unsigned>(k)));
      writer.add_file(id, expected.back().second, chained(c.chain));
    }
    const auto plain = text(std::string(300, 'a') + "compressed " + std::string(300, 'b'));
    // The 611-byte plain text is stored compressed; get_file must return the plain bytes, and its
    // entry must carry bit_flags 1.
    writer.add_compressed(0x0E000001, plain, chained(c.chain));
    expected.emplace_back(0x0E000001, plain);

    auto db = open_built(writer);
    ASSERT_TRUE(db) << describe(db);
    EXPECT_EQ(db->header.block_size, c.block_size);
    // Eight plain files plus the compressed one.
    ASSERT_EQ(db->files.size(), expected.size());
    for (const auto& [id, bytes] : expected) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(db->files.contains(id));
      EXPECT_EQ(db->files.at(id).id, id);
      auto got = db->get_file(id);
      ASSERT_TRUE(got) << describe(got);
      EXPECT_EQ(*got, bytes);
    }
    EXPECT_EQ(db->files.at(0x0E000001).bit_flags, 1u);
  }
}

TEST_F(DatDatabaseTest, WalksAThreeLevelDirectory) {
  ArchiveOptions options;
  options.block_size = 256;
  ArchiveWriter writer(options);
  // More than a two-level tree of 61-entry nodes holds (61 + 62 * 61 = 3843).
  constexpr std::uint32_t kCount = 4000;
  // Sizes cycle from 0 to 6 bytes, so empty files sit in the tree too; ids step by 3.
  for (std::uint32_t i = 0; i < kCount; ++i) writer.add_file(0x01000000 + i * 3, pattern(i % 7, i));
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  ASSERT_EQ(db->files.size(), kCount);
  // Every 97th id, 42 fetches in all, spread over the whole key range.
  for (std::uint32_t i = 0; i < kCount; i += 97) {
    auto got = db->get_file(0x01000000 + i * 3);
    ASSERT_TRUE(got) << describe(got);
    EXPECT_EQ(*got, pattern(i % 7, i));
  }
}

TEST_F(DatDatabaseTest, ScatteredChainsReallyJumpBackwards) {
  ArchiveOptions options;
  options.block_size = 16;
  ArchiveWriter writer(options);
  writer.add_file(1, pattern(40, 1), chained(Chain::Scattered));
  writer.add_file(2, pattern(40, 2), chained(Chain::Scattered));
  auto bytes = writer.bytes();
  ASSERT_TRUE(bytes) << bytes.error();
  auto db = open_bytes(*bytes);
  ASSERT_TRUE(db) << describe(db);
  for (std::uint32_t id : {1u, 2u}) {
    SCOPED_TRACE(id);
    // The entry's offset is the first block, whose first word is the pointer to the next block.
    const auto first = db->files.at(id).offset;
    RecordCursor c{*bytes};
    c.set_position(first);
    const auto next = *read_u32(c);
    EXPECT_LT(next, first);
    // The other file's block sits between the two.
    EXPECT_GT(first - next, 16u);
    auto got = db->get_file(id);
    ASSERT_TRUE(got) << describe(got);
    EXPECT_EQ(*got, pattern(40, id));
  }
}

TEST_F(DatDatabaseTest, EmptyRootGivesAnEmptyDirectory) {
  ArchiveWriter writer;
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  // With no files the writer leaves root_offset at 0, and the open gives an empty map.
  EXPECT_EQ(db->header.root_offset, 0u);
  EXPECT_TRUE(db->files.empty());
  for (std::uint32_t id : {0u, 0x01234567u, 0xFFFFFFFFu}) {
    auto got = db->get_file(id);
    ASSERT_FALSE(got);
    // Ids print as eight upper-case hex digits, so 0 shows as 00000000.
    EXPECT_EQ(display(got.error()), fmt::format("File ID {:08X} not found in provider", id));
  }
}

TEST_F(DatDatabaseTest, KeepsEveryHeaderField) {
  ArchiveOptions options;
  options.block_size = 512;
  // The hook rewrites header fields after layout; block_size and root_offset are left alone here,
  // so they still show the writer's values.
  options.patch_header = [](DatHeader& h) {
    h.magic = 0x11111111;
    h.dataset = 3;
    h.subset = 4;
    h.free_head = 5;
    h.free_tail = 6;
    h.free_count = 7;
    h.new_lru = 8;
    h.old_lru = 9;
    h.use_lru = 10;
    h.master_map_id = 11;
    h.engine_version = 12;
    h.game_version = 13;
    for (std::size_t i = 0; i < h.version_string.size(); ++i) h.version_string[i] = static_cast<std::uint8_t>(0xA0 + i);
    h.version_minor = 14;
  };
  ArchiveWriter writer(options);
  writer.add_file(9, pattern(10, 9));
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  const auto& h = db->header;
  EXPECT_EQ(h.magic, 0x11111111u);
  EXPECT_EQ(h.block_size, 512u);
  EXPECT_EQ(h.dataset, 3u);
  EXPECT_EQ(h.subset, 4u);
  EXPECT_EQ(h.free_head, 5u);
  EXPECT_EQ(h.free_tail, 6u);
  EXPECT_EQ(h.free_count, 7u);
  // The writer puts the root node at 0x190, which DamagedDirectoryFailsTheOpen also relies on.
  EXPECT_EQ(h.root_offset, 0x190u);
  EXPECT_EQ(h.new_lru, 8u);
  EXPECT_EQ(h.old_lru, 9u);
  EXPECT_EQ(h.use_lru, 10u);
  EXPECT_EQ(h.master_map_id, 11u);
  EXPECT_EQ(h.engine_version, 12u);
  EXPECT_EQ(h.game_version, 13u);
  EXPECT_EQ(h.version_string[0], 0xA0);
  EXPECT_EQ(h.version_string[15], 0xAF);
  EXPECT_EQ(h.version_minor, 14u);
}

TEST_F(DatDatabaseTest, ShortHeaderFailsAtTheFieldThatRunsOut) {
  ArchiveWriter writer;
  writer.add_file(1, pattern(8, 1));
  auto full = writer.bytes();
  ASSERT_TRUE(full) << full.error();
  // Fifteen four-byte fields in file order cover header bytes 0 to 0x3B, so a cut leaving `into`
  // header bytes fails on field into / 4.
  const char* const kFields[] = {"magic",   "block_size", "file_size",     "dataset",        "subset",
                                 "free_head", "free_tail", "free_count",   "root_offset",    "new_lru",
                                 "old_lru", "use_lru",    "master_map_id", "engine_version", "game_version"};
  const auto path = dir() / "cut.dat";
  // Only the bytes up to the end of the header are written; the loop then shrinks this file in
  // place.
  ASSERT_TRUE(test::write_bytes(path, std::span(*full).first(kHeaderOffset + kHeaderSize)));
  // Cut one byte at a time from the end of the header down to nothing.
  for (std::size_t len = kHeaderOffset + kHeaderSize; len-- > 0;) {
    SCOPED_TRACE(len);
    std::filesystem::resize_file(path, len);
    auto db = DatDatabase::open(path);
    ASSERT_FALSE(db);
    const auto* bin = std::get_if<DatError::BinRead>(&db.error().value);
    ASSERT_NE(bin, nullptr) << debug(db.error());
    std::string field;
    std::string message = "failed to fill whole buffer";
    // Cuts before the header still fail on magic. Example: 9 header bytes give into 9, index 2,
    // file_size.
    const auto into = len < kHeaderOffset ? 0 : len - kHeaderOffset;
    if (into < 0x3C) {
      field = kFields[into / 4];
    } else if (into < 0x4C) {
      field = "version_string";
      message = "not enough bytes in reader";
    } else {
      field = "version_minor";
    }
    ASSERT_EQ(bin->error.frames.size(), 1u);
    EXPECT_EQ(bin->error.frames[0].message, "While parsing field '" + field + "' in DatHeader");
    EXPECT_EQ(bin->error.message, message);
  }
}

TEST_F(DatDatabaseTest, OpenFailures) {
  // A missing path gives a two-link chain: the outer link names the path and the OS error, and the
  // inner one is the OS error alone.
  auto missing = DatDatabase::open(dir() / "missing.dat");
  ASSERT_FALSE(missing);
  const auto shown = (dir() / "missing.dat").string();
  EXPECT_EQ(to_error(missing.error()).chain,
            (std::vector<std::string>{"Failed to open file at " + shown + ": No such file or directory (os error 2)",
                                      "No such file or directory (os error 2)"}));

  // A directory opens read-only but cannot be read: the first header field carries the OS error.
  auto folder = DatDatabase::open(dir());
  ASSERT_FALSE(folder);
  const auto* bin = std::get_if<DatError::BinRead>(&folder.error().value);
  ASSERT_NE(bin, nullptr) << debug(folder.error());
  EXPECT_EQ(bin->error.message, "Is a directory (os error 21)");
  ASSERT_EQ(bin->error.frames.size(), 1u);
  EXPECT_EQ(bin->error.frames[0].message, "While parsing field 'magic' in DatHeader");
}

// Builds files with ids 1..count whose content names the id, plus the hand-made directory.
ArchiveWriter with_directory(std::size_t count, const std::function<std::vector<DirectoryNode>(std::vector<FileRef>)>& nodes,
                             std::uint32_t block_size = 1024) {
  ArchiveOptions options;
  options.block_size = block_size;
  ArchiveWriter writer(options);
  std::vector<FileRef> refs;
  for (std::size_t i = 1; i <= count; ++i) {
    // The returned FileRef values are what the callback places in directory slots; "file 3" and
    // the like mark which file is which.
    refs.push_back(writer.add_file(static_cast<std::uint32_t>(i), text(fmt::format("file {}", i))));
  }
  // The callback's nodes become the directory, and node 0 is the root.
  writer.set_directory(nodes(refs));
  return writer;
}

DirectoryNode node(std::vector<FileRef> entries, std::vector<Branch> branches = {}) {
  DirectoryNode n;
  n.entries = std::move(entries);
  n.branches = std::move(branches);
  return n;
}

/// A chain of `levels` nodes, each holding one file and leading to the next through branch 0.
std::vector<DirectoryNode> nested(const std::vector<FileRef>& f, std::size_t levels) {
  std::vector<DirectoryNode> nodes;
  for (std::size_t i = 0; i < levels; ++i) {
    // nested(f, 3) gives node 0 holding f[0], then node 1 holding f[1], then node 2 holding f[2],
    // each reached through its parent's branch 0.
    nodes.push_back(i + 1 < levels ? node({f[i]}, {NodeRef{i + 1}}) : node({f[i]}));
  }
  return nodes;
}

TEST_F(DatDatabaseTest, FollowsBranchesAsTheCountAndBranchZeroAllow) {
  struct Case {
    const char* name;
    std::size_t files;
    std::function<std::vector<DirectoryNode>(std::vector<FileRef>)> nodes;
    std::set<std::uint32_t> expected_ids;
  };
  std::set<std::uint32_t> all_123;
  for (std::uint32_t i = 1; i <= 123; ++i) all_123.insert(i);
  std::set<std::uint32_t> first_64;
  for (std::uint32_t i = 1; i <= 64; ++i) first_64.insert(i);
  // A node with n entries has branches 0 to n followed. A zero branch 0 stops the descent
  // entirely, while a zero later branch is only skipped. The 61-entry case yields 61 + 62 = 123
  // ids.
  const Case cases[] = {
      {"branch 0 empty hides every child", 3,
       [](auto f) { return std::vector{node({f[0]}, {RawOffset{0}, NodeRef{1}, NodeRef{2}}), node({f[1]}), node({f[2]})}; },
       {1}},
      {"count 2 follows branches 0 to 2, not 3", 6,
       [](auto f) {
         // Count 2 allows branches 0 to 2, which reach files 3 to 5; file 6 is behind branch 3 and
         // stays unseen.
         return std::vector{node({f[0], f[1]}, {NodeRef{1}, NodeRef{2}, NodeRef{3}, NodeRef{4}}), node({f[2]}),
                            node({f[3]}), node({f[4]}), node({f[5]})};
       },
       {1, 2, 3, 4, 5}},
      {"count 0 follows branch 0 only", 2,
       [](auto f) { return std::vector{node({}, {NodeRef{1}, NodeRef{2}}), node({f[0]}), node({f[1]})}; }, {1}},
      {"zero branches between set ones are skipped", 3,
       [](auto f) {
         // Branch 1 is zero and skipped, and branch 2 still reaches file 3; node 1 is reached but
         // holds nothing.
         return std::vector{node({f[0], f[1]}, {NodeRef{1}, RawOffset{0}, NodeRef{2}}), node({}), node({f[2]})};
       },
       {1, 2, 3}},
      {"count 61 reads every slot and follows all 62 branches", 123,
       [](auto f) {
         // The root holds files 1 to 61 and branches to 62 one-file children holding files 62 to
         // 123.
         std::vector<DirectoryNode> nodes(1);
         nodes[0].entries.assign(f.begin(), f.begin() + 61);
         for (std::size_t j = 0; j < 62; ++j) {
           nodes[0].branches.push_back(NodeRef{j + 1});
           nodes.push_back(node({f[61 + j]}));
         }
         return nodes;
       },
       all_123},
      {"64 levels of nesting", 64, [](auto f) { return nested(f, 64); }, first_64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto db = open_built(with_directory(c.files, c.nodes));
    ASSERT_TRUE(db) << describe(db);
    std::set<std::uint32_t> ids;
    for (const auto& [id, entry] : db->files) ids.insert(id);
    EXPECT_EQ(ids, c.expected_ids);
  }
}

TEST_F(DatDatabaseTest, LaterInsertsWinForARepeatedId) {
  struct Case {
    const char* name;
    std::function<std::vector<DirectoryNode>(FileRef first, FileRef second, FileRef other)> nodes;
  };
  // `first` and `second` share an id; the walk must meet `second` later.
  const Case cases[] = {
      {"later slot over earlier slot", [](auto a, auto b, auto) { return std::vector{node({a, b})}; }},
      {"child over parent", [](auto a, auto b, auto) { return std::vector{node({a}, {NodeRef{1}}), node({b})}; }},
      {"later branch over earlier branch",
       [](auto a, auto b, auto o) { return std::vector{node({o}, {NodeRef{1}, NodeRef{2}}), node({a}), node({b})}; }},
      {"deeper subtree of an earlier branch loses to a later branch",
       [](auto a, auto b, auto o) {
         // Branch 0 leads through node 1 down to a in node 2, and branch 1 goes straight to b in
         // node 3. b winning shows that branch 0's whole subtree is walked before branch 1.
         return std::vector{node({o}, {NodeRef{1}, NodeRef{3}}), node({}, {NodeRef{2}}), node({a}), node({b})};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveWriter writer;
    // Two files share id 7, and the directory order decides which one the map keeps.
    const auto first = writer.add_file(7, text("first"));
    const auto second = writer.add_file(7, text("second"));
    const auto other = writer.add_file(8, text("other"));
    writer.set_directory(c.nodes(first, second, other));
    auto db = open_built(writer);
    ASSERT_TRUE(db) << describe(db);
    auto got = db->get_file(7);
    ASSERT_TRUE(got) << describe(got);
    EXPECT_EQ(*got, text("second"));
  }
}

TEST_F(DatDatabaseTest, DamagedDirectoryFailsTheOpen) {
  struct Case {
    const char* name;
    std::size_t files;
    std::function<std::vector<DirectoryNode>(std::vector<FileRef>)> nodes;
    std::string display;
  };
  // Node addresses follow 0x190 + k * 0x800: node 1 at 0x990, and node 64, the 65th level, at
  // 0x20190. A branch to an already visited node is reported at that node, whether it closes a
  // cycle or only shares a subtree.
  const Case cases[] = {
      {"root branches to itself", 1, [](auto f) { return std::vector{node({f[0]}, {NodeRef{0}})}; },
       "Corruption detected: directory node 0x00000190 is reached a second time"},
      {"child branches back to the root", 2,
       [](auto f) { return std::vector{node({f[0]}, {NodeRef{1}}), node({f[1]}, {NodeRef{0}})}; },
       "Corruption detected: directory node 0x00000190 is reached a second time"},
      {"two branches share a subtree", 2,
       [](auto f) { return std::vector{node({f[0]}, {NodeRef{1}, NodeRef{1}}), node({f[1]})}; },
       "Corruption detected: directory node 0x00000990 is reached a second time"},
      {"65 levels of nesting", 65, [](auto f) { return nested(f, 65); },
       "Corruption detected: directory node 0x00020190 nests deeper than 64 levels"},
      {"a child past the end of the file", 1,
       [](auto f) { return std::vector{node({f[0]}, {RawOffset{0x7FFFFFF0}})}; },
       "IO error: failed to fill whole buffer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 2 KiB blocks: node k of the list sits at 0x190 + k * 0x800, the files after the nodes.
    auto db = open_built(with_directory(c.files, c.nodes, 2048));
    ASSERT_FALSE(db);
    EXPECT_EQ(display(db.error()), c.display);
  }
}

TEST_F(DatDatabaseTest, EntryCountAboveSixtyOneFailsAtSlotSixtyOne) {
  // The root's stored count is overwritten while 61 entries are laid out. Counts 62, 100 and
  // 0xFFFFFFFF all fail on bit_flags in DatFileEntry with the buffer-fill message.
  for (std::uint32_t count : {62u, 100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(count);
    auto writer = with_directory(61, [&](auto f) {
      auto root = node(f);
      root.count = count;
      return std::vector{root};
    });
    auto db = open_built(writer);
    ASSERT_FALSE(db);
    const auto* bin = std::get_if<DatError::BinRead>(&db.error().value);
    ASSERT_NE(bin, nullptr) << debug(db.error());
    EXPECT_EQ(bin->error.message, "failed to fill whole buffer");
    ASSERT_EQ(bin->error.frames.size(), 1u);
    EXPECT_EQ(bin->error.frames[0].message, "While parsing field 'bit_flags' in DatFileEntry");
  }
}

TEST_F(DatDatabaseTest, RootPastTheEndIsAnIoError) {
  ArchiveOptions options;
  // The root offset is 100 bytes past the recorded file size, so reading the node fails as plain
  // IO with a two-link chain.
  options.patch_header = [](DatHeader& h) { h.root_offset = h.file_size + 100; };
  ArchiveWriter writer(options);
  writer.add_file(1, pattern(3, 1));
  auto db = open_built(writer);
  ASSERT_FALSE(db);
  EXPECT_EQ(to_error(db.error()).chain,
            (std::vector<std::string>{"IO error: failed to fill whole buffer", "failed to fill whole buffer"}));
}

TEST_F(DatDatabaseTest, GathersChainsAtTheirEdges) {
  struct Case {
    const char* name;
    std::uint32_t block_size;
    std::vector<std::byte> stored;
    FileOptions options;
    std::vector<std::byte> expected;
  };
  // Builds FileOptions from defaults with one change applied.
  auto with = [](auto change) {
    FileOptions o;
    change(o);
    return o;
  };
  const auto data = pattern(100, 3);
  // Each case stores one file under id 0x42 with one unusual layout option and expects the fetch
  // to succeed.
  const Case cases[] = {
      {"size 0 at an offset past the end is empty", 64, {}, with([](auto& o) { o.entry_offset = 0xFFFFFF00; }), {}},
      {"zero first pointer reads past the block size", 16, data, with([](auto& o) { o.chain = Chain::ZeroPointer; }),
       data},
      {"a completing block's pointer is not followed", 16, data,
       with([](auto& o) { o.last_pointer = 0xFFFFFFF0; }), data},
      {"block size 0 delivers the file from one block", 0, data,
       with([](auto& o) { o.last_pointer = 0xDEADBEEF; }), data},
      {"block size 1 delivers the file from one block", 1, data,
       with([](auto& o) { o.last_pointer = 0xDEADBEEF; }), data},
      {"block size 3 delivers the file from one block", 3, data,
       with([](auto& o) { o.last_pointer = 0xDEADBEEF; }), data},
      {"a chain starting at offset 0", 64, data, with([](auto& o) { o.at_offset_zero = true; }), data},
      {"a looping chain with data per block still ends", 8, text("abcdef"),
       with([](auto& o) {
         // With 8-byte blocks each block carries 4 data bytes, so "abcdef" takes two blocks, abcd
         // and ef plus two zeros. A 13-byte entry cycles the ring as abcd, ef\0\0, abcd, e.
         o.chain = Chain::Looping;
         o.entry_size = 13;
       }),
       text(std::string("abcdef\0\0abcde", 13))},
      {"flags other than bit 0 leave the bytes as stored", 64, data,
       with([](auto& o) { o.bit_flags = 0xFFFFFFFE; }), data},
      {"three compressed bytes come back as they are", 64, text("xyz"), with([](auto& o) { o.bit_flags = 1; }),
       text("xyz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveOptions options;
    options.block_size = c.block_size;
    ArchiveWriter writer(options);
    writer.add_file(0x42, c.stored, c.options);
    auto db = open_built(writer);
    ASSERT_TRUE(db) << describe(db);
    auto got = db->get_file(0x42);
    ASSERT_TRUE(got) << describe(got);
    EXPECT_EQ(*got, c.expected);
  }
}

TEST_F(DatDatabaseTest, ChainsWithoutDataPerBlock) {
  // Pointer words stored before the header, at known offsets: the file placed at offset 0 has its
  // data at 4, so its n-th word sits at 4 + 4n. Each case's entry starts a chain at offset 4.
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
    std::uint32_t size;
    std::string display;  // empty: the fetch succeeds with `expected`
    std::vector<std::byte> expected;
  };
  // Block size 4 leaves room only for the pointer. In the first case 4 leads to 8 and then 12; the
  // zero word at 12 ends the chain, and the 4 bytes read on from 16 are the fourth word, expected
  // to read "data". In the rings the block named is the one whose pointer leads back to a visited
  // block: 8 to 4, 16 to 8, 4 to 4.
  const Case cases[] = {
      {"a chain ending in a zero pointer reads on from there", {8, 12, 0, 0x61746164}, 4, "", text("data")},
      {"a ring", {8, 4}, 10, "Corruption detected: block chain starting at 0x00000004 returns to block 0x00000008 without delivering data", {}},
      {"a ring behind a tail", {8, 12, 16, 8}, 10, "Corruption detected: block chain starting at 0x00000004 returns to block 0x00000010 without delivering data", {}},
      {"a block pointing at itself", {4}, 1, "Corruption detected: block chain starting at 0x00000004 returns to block 0x00000004 without delivering data", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ArchiveOptions options;
    options.block_size = 4;
    ArchiveWriter writer(options);
    Bytes words;
    for (auto w : c.words) words.u32(w);
    FileOptions holder;
    holder.at_offset_zero = true;
    // File 1 only holds the pointer words, and its own contents are never checked.
    writer.add_file(1, words.vec(), holder);
    FileOptions chain;
    chain.entry_offset = 4;
    chain.entry_size = c.size;
    // File 2 stores nothing itself; its entry starts at file 1's word at offset 4 with the case's
    // declared size.
    writer.add_file(2, {}, chain);
    auto db = open_built(writer);
    ASSERT_TRUE(db) << describe(db);
    auto got = db->get_file(2);
    if (c.display.empty()) {
      ASSERT_TRUE(got) << describe(got);
      EXPECT_EQ(*got, c.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(display(got.error()), c.display);
    }
  }

  // The same through the writer's own looping chain.
  ArchiveOptions options;
  options.block_size = 4;
  ArchiveWriter writer(options);
  FileOptions looping;
  looping.chain = Chain::Looping;
  looping.entry_size = 10;
  // With no data per block and 10 bytes declared, the ring can never deliver, so the fetch must
  // end in Corruption.
  writer.add_file(3, {}, looping);
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  auto got = db->get_file(3);
  ASSERT_FALSE(got);
  EXPECT_TRUE(std::holds_alternative<DatError::Corruption>(got.error().value)) << debug(got.error());
}

TEST_F(DatDatabaseTest, LoopingChainWithDataStopsAtTheArchiveLength) {
  // A ring of data blocks declaring 4 GiB: repeating the ring would grow the result without bound.
  ArchiveOptions options;
  options.block_size = 8;
  ArchiveWriter writer(options);
  FileOptions looping;
  looping.chain = Chain::Looping;
  looping.entry_size = 0xFFFFFFF0;
  writer.add_file(3, text("abcdef"), looping);
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  // The open succeeds, and only the fetch reports the runaway.
  auto got = db->get_file(3);
  ASSERT_FALSE(got);
  EXPECT_TRUE(display(got.error()).starts_with("Corruption detected: block chain starting at 0x"))
      << display(got.error());
  EXPECT_TRUE(display(got.error()).ends_with("delivers more bytes than the archive holds")) << display(got.error());
}

TEST_F(DatDatabaseTest, RingMayDeliverAsManyBytesAsTheArchiveHolds) {
  // One data byte per block, so the bytes gathered pass through every count: a ring may deliver
  // exactly the archive's length, and the byte after that is the runaway.
  const auto build = [&](std::uint32_t size, const std::string& name) {
    ArchiveOptions options;
    options.block_size = 5;
    ArchiveWriter writer(options);
    FileOptions looping;
    looping.chain = Chain::Looping;
    looping.entry_size = size;
    writer.add_file(3, text("abc"), looping);
    return open_built(writer, name);
  };
  ASSERT_TRUE(build(3, "probe.dat"));
  // The declared size is a fixed-width directory field, so it does not change the layout.
  const auto length = static_cast<std::uint32_t>(std::filesystem::file_size(dir() / "probe.dat"));

  auto exact = build(length, "exact.dat");
  ASSERT_TRUE(exact) << describe(exact);
  auto whole = exact->get_file(3);
  ASSERT_TRUE(whole) << describe(whole);
  ASSERT_EQ(whole->size(), length);
  // Byte i is "abc"[i % 3], the ring's three data bytes repeated.
  for (std::size_t i = 0; i < whole->size(); ++i) ASSERT_EQ((*whole)[i], std::byte("abc"[i % 3])) << i;

  // One byte past the archive length is the first size that is reported as a runaway.
  auto over = build(length + 1, "over.dat");
  ASSERT_TRUE(over) << describe(over);
  auto got = over->get_file(3);
  ASSERT_FALSE(got);
  EXPECT_TRUE(display(got.error()).ends_with("delivers more bytes than the archive holds")) << display(got.error());
}

TEST_F(DatDatabaseTest, ChainRunningIntoTheEndOfTheArchiveIsAnEndOfFileError) {
  // One short block with a non-zero pointer, last in the file, whose entry declares 512 KiB: more
  // than the whole archive, but the block's own bytes already run into the end of the file, and
  // that is what the fetch reports. Laid out with 2 KiB blocks (the root node in one at 0x190, the
  // file's block at 0x990); then the header says 1 MiB and the archive is cut where the file's
  // bytes end.
  const auto stored = pattern(100, 7);
  ArchiveOptions options;
  options.block_size = 2048;
  // The header claims 1 MiB blocks while the layout used 2 KiB, so the block at 0x990 reaches far
  // past the cut.
  options.patch_header = [](DatHeader& h) { h.block_size = 1u << 20; };
  ArchiveWriter writer(options);
  FileOptions short_block;
  short_block.last_pointer = 0x00000190;
  short_block.entry_size = 512 * 1024;
  writer.add_file(7, stored, short_block);
  const auto path = dir() / "short.dat";
  ASSERT_TRUE(writer.write(path));
  // 0x990 + 4 + 100 keeps the block's pointer and its 100 stored bytes, and nothing more.
  std::filesystem::resize_file(path, 0x990 + 4 + stored.size());
  auto db = DatDatabase::open(path);
  ASSERT_TRUE(db) << describe(db);
  ASSERT_LT(std::filesystem::file_size(path), 512u * 1024u);
  auto got = db->get_file(7);
  ASSERT_FALSE(got);
  EXPECT_EQ(display(got.error()), "IO error: failed to fill whole buffer");
}

TEST_F(DatDatabaseTest, FetchFailuresLeaveTheDatabaseUsable) {
  struct Case {
    const char* name;
    std::uint32_t id;
    std::string display;
  };
  ArchiveOptions options;
  options.block_size = 32;
  ArchiveWriter writer(options);
  writer.add_file(1, pattern(50, 1));
  FileOptions huge;
  huge.entry_size = 0xFFFFFFFF;
  // Declares 0xFFFFFFFF bytes over a 50-byte linked chain, so the chain ends long before the size
  // is met.
  writer.add_file(2, pattern(50, 2), huge);
  FileOptions huge_contiguous = huge;
  huge_contiguous.chain = Chain::ZeroPointer;
  writer.add_file(3, pattern(50, 3), huge_contiguous);
  FileOptions dangling;
  // 60 declared bytes exceed the 50 stored, so the fetch must follow the last block's pointer past
  // the end of the file.
  dangling.last_pointer = 0x7FFFFFF0;
  dangling.entry_size = 60;
  writer.add_file(4, pattern(50, 4), dangling);
  FileOptions corrupt;
  corrupt.bit_flags = 1;
  // A back-reference before any byte was decoded.
  writer.add_file(5, Bytes{0x05, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00}.vec(), corrupt);
  FileOptions past_end;
  // The entry's first block lies beyond the end of the file.
  past_end.entry_offset = 0x7FFFFFF0;
  writer.add_file(6, pattern(50, 6), past_end);

  const Case cases[] = {
      {"absent id", 0x01234567, "File ID 01234567 not found in provider"},
      {"declared size beyond the linked chain", 2, "IO error: failed to fill whole buffer"},
      {"declared size beyond the contiguous data", 3, "IO error: failed to fill whole buffer"},
      {"next block past the end of the file", 4, "IO error: failed to fill whole buffer"},
      {"corrupt compressed stream", 5, "Failed to recover compressed file 00000005"},
      {"first block past the end of the file", 6, "IO error: failed to fill whole buffer"},
  };
  // All six damaged entries leave the open untouched; each fails only on its fetch.
  auto db = open_built(writer);
  ASSERT_TRUE(db) << describe(db);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = db->get_file(c.id);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), c.display);
    // Refetching file 1 after each failure checks that a failed fetch leaves nothing behind that
    // breaks later reads.
    auto still = db->get_file(1);
    ASSERT_TRUE(still) << describe(still);
    EXPECT_EQ(*still, pattern(50, 1));
  }
}

TEST_F(DatDatabaseTest, TruncatedArchiveFailsTheFetchOfItsLastFile) {
  ArchiveOptions options;
  options.block_size = 64;
  ArchiveWriter writer(options);
  writer.add_file(1, pattern(100, 1));
  // 100 bytes at 60 data bytes per 64-byte block fill two blocks per file, and file 2's blocks
  // come last.
  writer.add_file(2, pattern(100, 2));
  const auto path = dir() / "cut.dat";
  ASSERT_TRUE(writer.write(path));
  // Cut into the last block's data: file 2's second block ends the archive.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 64 + 10);
  // The directory and file 1 lie before the cut, so the open and file 1's fetch still succeed.
  auto db = DatDatabase::open(path);
  ASSERT_TRUE(db) << describe(db);
  EXPECT_TRUE(db->get_file(1));
  auto got = db->get_file(2);
  ASSERT_FALSE(got);
  EXPECT_EQ(display(got.error()), "IO error: failed to fill whole buffer");
}

// The demo world as make_world writes it: every id of each archive's directory fetches. Its cell
// archive holds one 251-byte terrain record for each landblock of the rectangle 0xA9B0..0xACB7
// except 0xAAB3 and 0xABB6, which the world leaves out; its portal archive stores the emitter
// 0x32000302, a 176-byte record, compressed. The damaged entries a fetch must refuse are built
// one by one in FetchFailuresLeaveTheDatabaseUsable.
TEST(DatDatabaseWorld, OpensTheDemoWorldArchivesAndFetchesEveryId) {
  TempDir scratch("marrowline-dat");
  const auto made = test::write_demo_world(MAKE_WORLD_BIN, scratch.path() / "world");
  ASSERT_TRUE(made) << made.error();
  const auto dat = scratch.path() / "world" / "dat";

  std::map<std::string, std::map<std::uint32_t, std::vector<std::byte>>> fetched;
  // Every id in each archive's directory must fetch, and the bytes are kept for the checks below.
  for (const char* name : {"client_portal.dat", "client_cell_1.dat", "client_local_English.dat"}) {
    SCOPED_TRACE(name);
    auto db = DatDatabase::open(dat / name);
    ASSERT_TRUE(db) << describe(db);
    EXPECT_FALSE(db->files.empty());
    for (const auto& [id, entry] : db->files) {
      auto got = db->get_file(id);
      ASSERT_TRUE(got) << fmt::format("{:08X}: ", id) << describe(got);
      fetched[name].emplace(id, std::move(*got));
    }
  }

  std::set<std::uint32_t> want_cell;
  // The 4 by 8 rectangle holds 32 landblocks, and the two left out give the 30 checked below. Ids
  // are built as terrain_record_id builds them, so 0xA9B4 becomes 0xA9B4FFFF.
  for (std::uint32_t x = 0xA9; x <= 0xAC; ++x) {
    for (std::uint32_t y = 0xB0; y <= 0xB7; ++y) {
      const auto lb = (x << 8) | y;
      if (lb != 0xAAB3 && lb != 0xABB6) want_cell.insert((lb << 16) | 0xFFFF);
    }
  }
  std::set<std::uint32_t> got_cell;
  for (const auto& [id, bytes] : fetched["client_cell_1.dat"]) {
    got_cell.insert(id);
    EXPECT_EQ(bytes.size(), 251u) << fmt::format("{:08X}", id);
  }
  EXPECT_EQ(got_cell.size(), 30u);
  EXPECT_EQ(got_cell, want_cell);

  auto portal = DatDatabase::open(dat / "client_portal.dat");
  ASSERT_TRUE(portal) << describe(portal);
  ASSERT_TRUE(portal->files.contains(0x32000302));
  // Bit 0 of bit_flags marks the entry as compressed; 176 is the size get_file returns.
  EXPECT_EQ(portal->files.at(0x32000302).bit_flags & 1u, 1u);
  EXPECT_EQ(fetched["client_portal.dat"].at(0x32000302).size(), 176u);
}

TEST(DatDatabaseWorld, ArchiveEndingInsideItsHeaderGivesTheShortHeaderReport) {
  TempDir scratch("marrowline-dat");
  ArchiveWriter writer;
  // The id and size match a terrain record, though the contents are only a pattern.
  writer.add_file(0xA9B4FFFF, pattern(251, 1));
  auto whole = writer.bytes();
  ASSERT_TRUE(whole) << whole.error();
  // The header starts at 0x140: its first four words lie inside the cut, `subset` at 0x150 does not.
  const std::vector<std::byte> cut(whole->begin(), whole->begin() + 0x150);
  const auto archive = scratch.path() / "client_cell_1.dat";
  ASSERT_TRUE(test::write_bytes(archive, cut));

  auto db = DatDatabase::open(archive);
  ASSERT_FALSE(db);
  const auto* bin = std::get_if<DatError::BinRead>(&db.error().value);
  ASSERT_NE(bin, nullptr) << debug(db.error());
  ASSERT_EQ(bin->error.frames.size(), 1u);
  EXPECT_EQ(bin->error.frames[0].message, "While parsing field 'subset' in DatHeader");

  // Adds the open step as context before rendering the whole report.
  auto report = render_failure_report(context(to_error(db.error()), "open dat_short_cell/client_cell_1.dat"));
  // The frame's location is our own source, so it is masked as the expected report masks it.
  const auto& location = bin->error.frames[0].location;
  // Each occurrence is replaced, and each search resumes where the last replacement began.
  for (auto at = report.find(location); at != std::string::npos; at = report.find(location, at)) {
    report.replace(at, location.size(), "<location>");
  }
  EXPECT_EQ(report, test::kShortCellHeaderReport);
}

}  // namespace
}  // namespace marrowline::dat
