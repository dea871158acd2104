#include "dat/lib.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "common/field_list.h"
#include "common/little_endian.h"
#include "dat/utils.h"

namespace marrowline::dat {

namespace {

std::expected<std::array<std::uint8_t, 16>, RecordError> read_version_string(RecordCursor& c) {
  return read_byte_array<16>(c);
}

constexpr auto kHeaderFields = std::tuple{
    Field{"magic", &DatHeader::magic, read_u32},
    Field{"block_size", &DatHeader::block_size, read_u32},
    Field{"file_size", &DatHeader::file_size, read_u32},
    Field{"dataset", &DatHeader::dataset, read_u32},
    Field{"subset", &DatHeader::subset, read_u32},
    Field{"free_head", &DatHeader::free_head, read_u32},
    Field{"free_tail", &DatHeader::free_tail, read_u32},
    Field{"free_count", &DatHeader::free_count, read_u32},
    Field{"root_offset", &DatHeader::root_offset, read_u32},
    Field{"new_lru", &DatHeader::new_lru, read_u32},
    Field{"old_lru", &DatHeader::old_lru, read_u32},
    Field{"use_lru", &DatHeader::use_lru, read_u32},
    Field{"master_map_id", &DatHeader::master_map_id, read_u32},
    Field{"engine_version", &DatHeader::engine_version, read_u32},
    Field{"game_version", &DatHeader::game_version, read_u32},
    Field{"version_string", &DatHeader::version_string, read_version_string},
    Field{"version_minor", &DatHeader::version_minor, read_u32},
};

constexpr auto kFileEntryFields = std::tuple{
    Field{"bit_flags", &DatFileEntry::bit_flags, read_u32},
    Field{"id", &DatFileEntry::id, read_u32},
    Field{"offset", &DatFileEntry::offset, read_u32},
    Field{"size", &DatFileEntry::size, read_u32},
    Field{"timestamp", &DatFileEntry::timestamp, read_u32},
    Field{"version", &DatFileEntry::version, read_u32},
};

// Reads that grow a result do so in steps of at most this much, so a declared size that the file
// cannot deliver never costs more memory than one step beyond the bytes that did arrive.
constexpr std::uint64_t kReadStep = std::uint64_t{1} << 20;

// The last block whose data (4 bytes in) still starts below 2^32, where offsets wrap.
constexpr std::uint32_t kLastUnwrappedBlock = 0xFFFFFFFFu - 4u;

DatError corruption(std::string text) { return DatError::Corruption{std::move(text)}; }

}  // namespace

std::expected<DatHeader, RecordError> DatHeader::read(RecordCursor& c) {
  return read_fields<DatHeader>(c, "DatHeader", kHeaderFields);
}

std::expected<DatFileEntry, RecordError> DatFileEntry::read(RecordCursor& c) {
  return read_fields<DatFileEntry>(c, "DatFileEntry", kFileEntryFields);
}

std::expected<DatDatabase, DatError> DatDatabase::open(const std::filesystem::path& path) {
  auto file = ArchiveFile::open(path);
  if (!file) return std::unexpected(DatError::PathError{path, std::move(file.error())});

  // Take whatever exists of the header and decode that: a short file then fails at the first field
  // that does not lie wholly inside it, as reading the fields one by one would.
  std::array<std::byte, kHeaderSize> raw{};
  const auto got = file->read_some_at(kHeaderOffset, raw);
  RecordCursor cursor{std::span<const std::byte>(raw).first(got.bytes)};
  auto header = DatHeader::read(cursor);
  if (!header) {
    auto failure = std::move(header.error());
    if (got.error) {
      // The field that ran short is the one whose read met the operating-system error.
      auto os = RecordError::os(got.error->message);
      os.frames = std::move(failure.frames);
      failure = std::move(os);
    }
    return std::unexpected(DatError{std::move(failure)});
  }

  DatDatabase db(std::move(*file), *header);
  if (auto walked = db.read_directory(); !walked) return std::unexpected(std::move(walked.error()));
  return db;
}

std::expected<void, DatError> DatDatabase::read_directory() {
  // Pre-order, depth-first, with an explicit stack: a node's entries go in before its children are
  // visited, and children in branch order, so later inserts (deeper, later branches) win.
  struct Pending {
    std::uint32_t offset;
    std::size_t depth;
  };
  std::vector<Pending> stack;
  if (header.root_offset != 0) stack.push_back({header.root_offset, 1});
  // A node reached twice means a cycle or a shared subtree; either would repeat work without end.
  std::unordered_set<std::uint32_t> visited;

  while (!stack.empty()) {
    const auto [offset, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDirectoryDepth) {
      return std::unexpected(corruption(fmt::format("directory node 0x{:08X} nests deeper than {} levels", offset,
                                                    kMaxDirectoryDepth)));
    }
    if (!visited.insert(offset).second) {
      return std::unexpected(corruption(fmt::format("directory node 0x{:08X} is reached a second time", offset)));
    }

    auto node = read_file_data(offset, kNodeSize);
    if (!node) return std::unexpected(std::move(node.error()));
    // The node holds all kNodeSize bytes, so the branch and count reads below cannot fail.
    RecordCursor c{*node};
    std::array<std::uint32_t, kNodeBranches> branches{};
    for (auto& b : branches) b = *read_u32(c);
    const std::uint32_t count = *read_u32(c);

    // A count above kNodeSlots runs into the slot after the last, which starts at the node's end
    // and fails there.
    for (std::uint32_t k = 0; k < count; ++k) {
      auto entry = DatFileEntry::read(c);
      if (!entry) return std::unexpected(DatError{std::move(entry.error())});
      files.insert_or_assign(entry->id, *entry);
    }

    if (branches[0] == 0) continue;
    const std::size_t last = std::min<std::size_t>(count, kNodeBranches - 1);
    // Pushed last-first so branch 0 is walked first.
    for (std::size_t j = last + 1; j-- > 0;) {
      if (branches[j] != 0) stack.push_back({branches[j], depth + 1});
    }
  }
  return {};
}

std::expected<void, DatError> DatDatabase::append_exact(std::vector<std::byte>& out, std::uint64_t offset,
                                                        std::uint64_t count) const {
  while (count > 0) {
    const auto step = std::min(count, kReadStep);
    const auto old_size = out.size();
    out.resize(old_size + static_cast<std::size_t>(step));
    auto read = file_.read_exact_at(offset, std::span(out).subspan(old_size));
    if (!read) return std::unexpected(DatError{std::move(read.error())});
    offset += step;
    count -= step;
  }
  return {};
}

std::expected<std::uint32_t, DatError> DatDatabase::read_block(std::uint32_t block, std::uint32_t per_block,
                                                               std::uint32_t remaining,
                                                               std::vector<std::byte>& out) const {
  // The pointer and the data bytes behind it are fetched in one read, so a block costs one system
  // call. Bytes that this read did not deliver are asked for again below, which gives the same
  // outcome (data or error) as reading pointer and data one after the other. The data is taken
  // together only where its offset does not wrap past 2^32 and the archive could hold it.
  const auto before = out.size();
  std::uint64_t together = std::min<std::uint64_t>({per_block, remaining, kReadStep});
  if (block > kLastUnwrappedBlock || before + together > file_.length()) together = 0;
  out.resize(before + static_cast<std::size_t>(together));
  std::array<std::byte, 4> pointer_raw{};
  auto got = file_.read_some_at(block, pointer_raw, std::span(out).subspan(before));
  if (got.bytes < pointer_raw.size()) {
    return std::unexpected(DatError{got.error ? std::move(*got.error) : IoError::unexpected_eof()});
  }
  const std::size_t have = got.bytes - pointer_raw.size();
  out.resize(before + have);
  const std::uint32_t next = load_le<std::uint32_t>(pointer_raw.data());

  // The last block holds the rest of the object contiguously, uncapped by the block size.
  const std::uint32_t length = next == 0 ? remaining : std::min(per_block, remaining);
  if (length > have) {
    const std::uint32_t data_at = block + 4u;  // 32-bit offsets wrap, like the archive's own
    if (auto read = append_exact(out, std::uint64_t{data_at} + have, length - have); !read) {
      return std::unexpected(std::move(read.error()));
    }
  }
  return next;
}

namespace {

// Stops a damaged chain that would otherwise run without end. Distinct blocks cannot deliver more
// bytes than the archive holds, so a chain that does has returned to a block it already read and
// would repeat itself up to 4 GiB. With zero data per block nothing ever shrinks what remains, so
// only a zero pointer ends the chain; a loop there is caught with Brent's cycle finding, which
// needs no memory per block.
class ChainGuard {
 public:
  ChainGuard(std::uint32_t start, std::uint64_t archive_length, std::uint32_t per_block)
      : start_(start), archive_length_(archive_length), per_block_(per_block), mark_(start) {}

  /// Checked after each block that points on: `gathered` bytes so far, `next` the block it names.
  [[nodiscard]] std::expected<void, DatError> follow(std::size_t gathered, std::uint32_t next) {
    if (gathered > archive_length_) {
      return std::unexpected(corruption(fmt::format(
          "block chain starting at 0x{:08X} delivers more bytes than the archive holds", start_)));
    }
    if (per_block_ != 0) return {};
    if (next == mark_) {
      return std::unexpected(corruption(fmt::format(
          "block chain starting at 0x{:08X} returns to block 0x{:08X} without delivering data", start_, next)));
    }
    if (power_ == steps_) {
      mark_ = next;
      power_ *= 2;
      steps_ = 0;
    }
    ++steps_;
    return {};
  }

 private:
  std::uint32_t start_;
  std::uint64_t archive_length_;
  std::uint32_t per_block_;
  std::uint32_t mark_;
  std::uint64_t power_ = 1;
  std::uint64_t steps_ = 1;
};

}  // namespace

std::expected<std::vector<std::byte>, DatError> DatDatabase::read_file_data(std::uint32_t offset,
                                                                          std::uint32_t size) const {
  std::vector<std::byte> out;
  if (size == 0) return out;
  // The declared size is trusted only as far as the file could back it.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, file_.length())));

  const std::uint32_t per_block = header.block_size - 4u;  // wraps below 4: one block holds everything
  ChainGuard guard{offset, file_.length(), per_block};
  std::uint32_t remaining = size;
  for (std::uint32_t block = offset;;) {
    // A block's bytes are read before the guard looks at them, so a chain that runs past the end
    // of the file fails with the end-of-file error rather than as corrupt.
    const auto before = out.size();
    auto next = read_block(block, per_block, remaining, out);
    if (!next) return std::unexpected(std::move(next.error()));
    if (*next == 0) return out;
    if (auto ok = guard.follow(out.size(), *next); !ok) return std::unexpected(std::move(ok.error()));
    remaining -= static_cast<std::uint32_t>(out.size() - before);
    // A block that completes the object ends it; its pointer is not followed.
    if (remaining == 0) return out;
    block = *next;
  }
}

std::expected<std::vector<std::byte>, DatError> DatDatabase::get_file(std::uint32_t id) const {
  const auto it = files.find(id);
  if (it == files.end()) return std::unexpected(DatError::NotFound{id});
  const DatFileEntry& entry = it->second;

  auto stored = read_file_data(entry.offset, entry.size);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if ((entry.bit_flags & 1u) == 0) return stored;

  auto decoded = decompress_lrs(*stored);
  if (!decoded) return std::unexpected(DatError::DecompressionFailed{id});
  return std::move(*decoded);
}

}  // namespace marrowline::dat
