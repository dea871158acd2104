#pragma once
// A DAT archive: one file holding many files addressed by 32-bit ids.
//
// Byte contract (all words little-endian u32, all offsets absolute and wrapping modulo 2^32):
// - the 80-byte header sits at 0x140; only `block_size` and `root_offset` steer reading;
// - every stored object is a chain of blocks: a 4-byte next pointer, then `block_size` - 4 data
//   bytes; a zero pointer means the rest of the object follows contiguously;
// - a directory node is a 1716-byte object: 62 branch offsets, an entry count, 61 entry slots of
//   24 bytes. Children are followed only when branch 0 is set, and only branches 0..count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dat/archive_file.h"
#include "dat/error.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

/// File offset of the archive header; the bytes before it are not read.
inline constexpr std::uint64_t kHeaderOffset = 0x140;
/// Encoded size of the header.
inline constexpr std::size_t kHeaderSize = 80;
/// Branch offsets per node.
inline constexpr std::size_t kNodeBranches = 62;
/// Entry slots per node.
inline constexpr std::size_t kNodeSlots = 61;
/// Encoded size of a directory entry.
inline constexpr std::size_t kFileEntrySize = 24;
/// Encoded size of a directory node: the branch offsets, the entry count, then the entry slots.
inline constexpr std::uint32_t kNodeSize = (kNodeBranches + 1) * kWordSize + kNodeSlots * kFileEntrySize;

struct DatHeader {
  std::uint32_t magic = 0;
  /// Bytes per block, including the block's 4-byte next pointer.
  std::uint32_t block_size = 0;
  std::uint32_t file_size = 0;
  std::uint32_t dataset = 0;
  std::uint32_t subset = 0;
  std::uint32_t free_head = 0;
  std::uint32_t free_tail = 0;
  std::uint32_t free_count = 0;
  /// Offset of the directory's root node; 0 means an empty directory.
  std::uint32_t root_offset = 0;
  std::uint32_t new_lru = 0;
  std::uint32_t old_lru = 0;
  std::uint32_t use_lru = 0;
  std::uint32_t master_map_id = 0;
  std::uint32_t engine_version = 0;
  std::uint32_t game_version = 0;
  std::array<std::uint8_t, 16> version_string{};
  std::uint32_t version_minor = 0;

  [[nodiscard]] static std::expected<DatHeader, RecordError> read(RecordCursor& c);
};

struct DatFileEntry {
  /// Bit 0 set: stored compressed. The other bits are not interpreted.
  std::uint32_t bit_flags = 0;
  std::uint32_t id = 0;
  /// Offset of the first block of the file's chain.
  std::uint32_t offset = 0;
  /// Bytes stored in the chain (for a compressed file, the compressed stream's length).
  std::uint32_t size = 0;
  std::uint32_t timestamp = 0;
  std::uint32_t version = 0;

  [[nodiscard]] static std::expected<DatFileEntry, RecordError> read(RecordCursor& c);
};

/// Deepest node nesting a directory walk accepts (the root is level 1).
inline constexpr std::size_t kMaxDirectoryDepth = 64;

/// One open archive with its whole directory in memory. It exists only fully loaded and never
/// changes after `open`; fetching needs only a const reference.
class DatDatabase {
 public:
  /// Opens the archive, reads its header and walks its whole directory. (Called `open` because
  /// `new` is a C++ keyword.)
  [[nodiscard]] static std::expected<DatDatabase, DatError> open(const std::filesystem::path& path);

  /// The file's complete bytes, gathered across its chain and decompressed when its entry says so.
  [[nodiscard]] std::expected<std::vector<std::byte>, DatError> get_file(std::uint32_t id) const;

  /// Exactly `size` bytes of the chain that starts at `offset`.
  [[nodiscard]] std::expected<std::vector<std::byte>, DatError> read_file_data(std::uint32_t offset,
                                                                             std::uint32_t size) const;

  DatHeader header;
  /// Every reachable directory entry by id; iteration order carries no meaning.
  std::unordered_map<std::uint32_t, DatFileEntry> files;

 private:
  DatDatabase(ArchiveFile file, const DatHeader& h) : header(h), file_(std::move(file)) {}

  [[nodiscard]] std::expected<void, DatError> read_directory();
  /// Appends the data of the chain block at `block` to `out` (all of `remaining` when it is the last
  /// block, else at most `per_block`) and gives the next block's offset, 0 for none.
  [[nodiscard]] std::expected<std::uint32_t, DatError> read_block(std::uint32_t block, std::uint32_t per_block,
                                                                  std::uint32_t remaining,
                                                                  std::vector<std::byte>& out) const;
  /// Appends `count` bytes read at `offset` to `out`, growing `out` only as bytes arrive.
  [[nodiscard]] std::expected<void, DatError> append_exact(std::vector<std::byte>& out, std::uint64_t offset,
                                                           std::uint64_t count) const;

  ArchiveFile file_;
};

}  // namespace marrowline::dat
