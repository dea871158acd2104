#pragma once
// Builds DAT archives for tests, the demo world and benchmarks: files stored in block chains of any
// block size, a B-tree directory (or hand-made nodes), compressed entries, and ways to damage each
// part. Files are added first; the layout is decided only when the archive is written, and the
// archive is emitted front to back, so writing to a file never holds the whole archive in memory.
// Files added with `add_generated` are not held at all: their bytes are made when the writer
// reaches them, so an archive of any size costs only its layout in memory.
//
// Layout: bytes 0..0x13F are zero unless a file is placed at offset 0; the 80-byte header sits at
// 0x140; blocks follow from 0x190 on: directory nodes first (root first), then files in the order
// they were added, then the blocks of scattered chains.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "dat/lib.h"

namespace marrowline::test {

/// How a stored object's blocks are placed and linked.
enum class Chain {
  /// Consecutive blocks, each pointing at the next; the last points at 0. With a block size of 4
  /// (no data per block) this is the same as `ZeroPointer`.
  Linked,
  /// The same blocks, placed in reverse order and interleaved with the other scattered chains, so
  /// pointers jump backwards over foreign blocks.
  Scattered,
  /// One block whose pointer is 0, with every byte following contiguously past the block size.
  ZeroPointer,
  /// Linked blocks whose last one points back at the first. With a block size of 4 the chain is two
  /// pointer-only blocks pointing at each other and stores no data.
  Looping,
};

struct FileOptions {
  /// Bit 0 marks the stored bytes as compressed; `add_compressed` sets it.
  std::uint32_t bit_flags = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 0;
  Chain chain = Chain::Linked;
  /// Written into the last block instead of 0 (`Linked` and `Scattered` only).
  std::optional<std::uint32_t> last_pointer{};
  /// Written into the directory entry instead of the chain's real first block.
  std::optional<std::uint32_t> entry_offset{};
  /// Written into the directory entry instead of the stored length.
  std::optional<std::uint32_t> entry_size{};
  /// Stores the file at offset 0, in the unused bytes before the header, as a `ZeroPointer` chain
  /// (at most 0x13C bytes).
  bool at_offset_zero = false;
};

/// A stored file, as returned by `add_file`; hand-made directory nodes list these.
struct FileRef {
  std::size_t index = 0;
};

/// A branch of a hand-made node that leads to another node of the list (node 0 is the root).
struct NodeRef {
  std::size_t index = 0;
};
/// A branch written as this exact offset, whatever lies there.
struct RawOffset {
  std::uint32_t offset = 0;
};
using Branch = std::variant<NodeRef, RawOffset>;

/// One directory node, written as given.
struct DirectoryNode {
  /// Written into slots 0 onwards; at most 61.
  std::vector<FileRef> entries{};
  /// Branch k is `branches[k]`; at most 62, missing ones are 0.
  std::vector<Branch> branches{};
  /// The stored entry count when it should differ from `entries.size()`.
  std::optional<std::uint32_t> count{};
  Chain chain = Chain::Linked;
};

struct ArchiveOptions {
  /// Bytes per block including the 4-byte pointer; values below 4 are allowed (one block then holds
  /// a whole object).
  std::uint32_t block_size = 1024;
  /// Entries per node of the built B-tree, 1 to 61; smaller values give deeper trees with few files.
  std::size_t node_capacity = dat::kNodeSlots;
  /// How the built B-tree's nodes are chained.
  Chain node_chain = Chain::Linked;
  /// Runs on the header last, after the layout filled in `block_size`, `root_offset` and
  /// `file_size`, to set or damage any field.
  std::function<void(dat::DatHeader&)> patch_header{};
};

class ArchiveWriter {
 public:
  explicit ArchiveWriter(ArchiveOptions options = {});

  /// Stores `stored` as it is; the entry's size is its length unless overridden.
  FileRef add_file(std::uint32_t id, std::vector<std::byte> stored, FileOptions options = {});
  /// Makes a stored file's bytes at write time: called with an empty vector to fill with exactly
  /// the declared size. It may be called more than once for one file (a scattered chain makes it
  /// again for every block) and must give the same bytes each time.
  using Generator = std::function<void(std::vector<std::byte>& out)>;

  /// Stores `size` bytes that `generate` makes when the archive is written.
  FileRef add_generated(std::uint32_t id, std::uint32_t size, Generator generate, FileOptions options = {});
  /// Stores the compressed form of `plain` and sets bit 0 of the entry's flags.
  FileRef add_compressed(std::uint32_t id, std::span<const std::byte> plain, FileOptions options = {});

  /// Replaces the built B-tree with these nodes, node 0 being the root; an empty list gives
  /// `root_offset` 0.
  void set_directory(std::vector<DirectoryNode> nodes);

  /// The whole archive in memory.
  [[nodiscard]] std::expected<std::vector<std::byte>, std::string> bytes() const;
  /// Streams the archive to `path`, replacing any file there.
  [[nodiscard]] std::expected<void, std::string> write(const std::filesystem::path& path) const;

 private:
  struct StoredFile {
    std::uint32_t id;
    /// The stored bytes, unless `generate` makes them.
    std::vector<std::byte> stored;
    FileOptions options;
    std::uint64_t size = 0;
    Generator generate{};
  };
  struct Layout;
  /// Receives the archive's bytes front to back.
  using Sink = std::function<void(std::span<const std::byte>)>;

  [[nodiscard]] std::expected<Layout, std::string> plan() const;
  [[nodiscard]] std::vector<std::byte> node_bytes(const Layout& layout, const DirectoryNode& node) const;
  [[nodiscard]] std::expected<void, std::string> emit(const Layout& layout, const Sink& sink) const;

  ArchiveOptions options_;
  std::vector<StoredFile> files_;
  std::optional<std::vector<DirectoryNode>> directory_;
};

/// Writes raw bytes to `path`, replacing any file there (for archives damaged byte by byte).
[[nodiscard]] std::expected<void, std::string> write_bytes(const std::filesystem::path& path,
                                                           std::span<const std::byte> bytes);

}  // namespace marrowline::test
