/*
 * Turns the added files and directory nodes into an archive in two passes. `plan` builds a B-tree
 * over the files sorted by id, unless a hand-made directory was set, and checks every node. It
 * then cuts each node and file into blocks, assigns their offsets and chain pointers, and fills in
 * the header; nothing is written yet. `emit` then walks the blocks in offset order, writing the
 * zero gaps, the header once the offsets reach it, and each block's pointer and slice of bytes,
 * making generated files' bytes on demand. `bytes` and `write` run both passes, with a sink that
 * either collects the bytes or streams them to a file.
 */
#include "tests/support/archive_writer.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "tests/support/byte_builder.h"
#include "tests/support/lz_encoder.h"

namespace marrowline::test {

namespace {

/// Where blocks start: just past the header.
constexpr std::uint64_t kDataStart = dat::kHeaderOffset + dat::kHeaderSize;

/// Entries a B-tree of `height` levels (1 = a single leaf) holds with `m` entries per node.
std::uint64_t subtree_capacity(std::size_t height, std::uint64_t m) {
  // Height 1 holds m entries, and each extra level adds a root of m separators over m + 1 full
  // children: with m = 2 the capacities are 2, 8, 26. Growth stops once it passes the 32-bit
  // range, so the product never overflows.
  std::uint64_t cap = m;
  for (std::size_t h = 2; h <= height && cap < std::numeric_limits<std::uint32_t>::max(); ++h) cap = m + (m + 1) * cap;
  return cap;
}

/// Appends the nodes of a B-tree over `sorted` (in key order) to `nodes` and returns the subtree
/// root's index, or none for an empty subtree. Each node holds at most `m` entries; a node with n
/// entries has n + 1 children, child k holding the keys between separators k - 1 and k.
std::optional<std::size_t> build_subtree(std::span<const FileRef> sorted, std::size_t m, std::vector<DirectoryNode>& nodes,
                                         Chain chain) {
  if (sorted.empty()) return std::nullopt;
  // The root is pushed before its children, so the top call's root is node 0, which the header's
  // root offset and `NodeRef` branches rely on.
  const auto index = nodes.size();
  nodes.push_back(DirectoryNode{.chain = chain});
  if (sorted.size() <= m) {
    nodes[index].entries.assign(sorted.begin(), sorted.end());
    return index;
  }
  std::size_t height = 2;
  while (subtree_capacity(height, m) < sorted.size()) ++height;
  const auto child_cap = subtree_capacity(height - 1, m);
  // The fewest separators whose n + 1 children can hold the rest.
  const std::size_t total = sorted.size();
  std::size_t n = 1;
  while (n + (n + 1) * child_cap < total) ++n;
  const std::size_t in_children = total - n;
  std::size_t at = 0;
  std::vector<FileRef> separators;
  std::vector<Branch> branches;
  for (std::size_t k = 0; k <= n; ++k) {
    // Spread evenly, earlier children taking the remainder so child 0 is never empty.
    const std::size_t share = in_children / (n + 1) + (k < in_children % (n + 1) ? 1 : 0);
    const auto child = build_subtree(sorted.subspan(at, share), m, nodes, chain);
    // A child can be empty: with m = 1 and two keys, child 0 takes one key, the separator takes
    // the other and child 1 takes none, so its branch is written as offset 0.
    branches.push_back(child ? Branch{NodeRef{*child}} : Branch{RawOffset{0}});
    at += share;
    if (k < n) separators.push_back(sorted[at++]);
  }
  nodes[index].entries = std::move(separators);
  nodes[index].branches = std::move(branches);
  return index;
}

}  // namespace

// The result of `plan`: every node and file cut into blocks with their final offsets and pointers,
// plus the finished header, which `emit` writes without deciding anything further.
struct ArchiveWriter::Layout {
  struct Block {
    /// The object (node or file) whose bytes it carries.
    std::size_t object = 0;
    // The slice of the object's bytes that this block carries after its 4-byte pointer.
    std::uint64_t data_begin = 0;
    std::uint64_t data_len = 0;
    /// Bytes the block occupies in the archive: the block size, or more for a zero-pointer block.
    std::uint64_t footprint = 0;
    // Absolute position of the block's pointer word in the archive.
    std::uint64_t offset = 0;
    std::uint32_t pointer = 0;
  };
  struct Object {
    std::uint64_t size = 0;
    Chain chain = Chain::Linked;
    std::optional<std::uint32_t> last_pointer;
    bool at_offset_zero = false;
    /// Indices into `blocks`, in chain order.
    std::vector<std::size_t> blocks;
  };

  std::vector<DirectoryNode> nodes;
  /// Nodes first (same indices as `nodes`), then files (index `nodes.size()` + file index).
  std::vector<Object> objects;
  std::vector<Block> blocks;
  dat::DatHeader header;
  std::uint64_t length = 0;

  // Used for directory entries, node branches and the root offset; an object with no blocks, such
  // as an empty `ZeroPointer` file, gives 0.
  [[nodiscard]] std::uint32_t first_block_offset(std::size_t object) const {
    const auto& o = objects[object];
    return o.blocks.empty() ? 0 : static_cast<std::uint32_t>(blocks[o.blocks.front()].offset);
  }
};

ArchiveWriter::ArchiveWriter(ArchiveOptions options) : options_(std::move(options)) {}

FileRef ArchiveWriter::add_file(std::uint32_t id, std::vector<std::byte> stored, FileOptions options) {
  // The length is taken before `stored` is moved into the record.
  const auto size = stored.size();
  files_.push_back(StoredFile{id, std::move(stored), std::move(options), size, {}});
  return FileRef{files_.size() - 1};
}

FileRef ArchiveWriter::add_generated(std::uint32_t id, std::uint32_t size, Generator generate, FileOptions options) {
  files_.push_back(StoredFile{id, {}, std::move(options), size, std::move(generate)});
  return FileRef{files_.size() - 1};
}

FileRef ArchiveWriter::add_compressed(std::uint32_t id, std::span<const std::byte> plain, FileOptions options) {
  // The entry size then defaults to the compressed length, not the plain one.
  options.bit_flags |= 1u;
  return add_file(id, compress_lrs(plain), std::move(options));
}

void ArchiveWriter::set_directory(std::vector<DirectoryNode> nodes) { directory_ = std::move(nodes); }

std::expected<ArchiveWriter::Layout, std::string> ArchiveWriter::plan() const {
  Layout layout;
  // A hand-made directory is used as given; with neither a directory nor files, the node list
  // stays empty and the root offset is 0.
  if (directory_) {
    layout.nodes = *directory_;
  } else if (!files_.empty()) {
    if (options_.node_capacity < 1 || options_.node_capacity > dat::kNodeSlots) {
      return std::unexpected(fmt::format("node capacity {} is not between 1 and 61", options_.node_capacity));
    }
    std::vector<FileRef> sorted(files_.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = FileRef{i};
    // Stable, so files with the same id keep the order in which they were added.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](FileRef a, FileRef b) { return files_[a.index].id < files_[b.index].id; });
    (void)build_subtree(sorted, options_.node_capacity, layout.nodes, options_.node_chain);
  }

  // Built and hand-made nodes pass the same checks, so a bad list fails here rather than during
  // writing.
  for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
    const auto& node = layout.nodes[i];
    if (node.entries.size() > dat::kNodeSlots) return std::unexpected(fmt::format("node {} has over 61 entries", i));
    if (node.branches.size() > dat::kNodeBranches) return std::unexpected(fmt::format("node {} has over 62 branches", i));
    for (const auto& f : node.entries) {
      if (f.index >= files_.size()) return std::unexpected(fmt::format("node {} lists unknown file {}", i, f.index));
    }
    for (const auto& b : node.branches) {
      if (const auto* ref = std::get_if<NodeRef>(&b); ref && ref->index >= layout.nodes.size()) {
        return std::unexpected(fmt::format("node {} branches to unknown node {}", i, ref->index));
      }
    }
  }

  // A block size of 2 gives a per-block room of 2^32 - 2, so one block holds any object; a block
  // size of 4 gives 0.
  const std::uint32_t block_size = options_.block_size;
  const std::uint32_t per_block = block_size - 4u;  // wraps below 4, as the reader computes it

  auto add_object = [&](std::uint64_t size, Chain chain, std::optional<std::uint32_t> last_pointer,
                        bool at_offset_zero) {
    const auto object = layout.objects.size();
    Layout::Object o{size, chain, last_pointer, at_offset_zero, {}};
    // A file placed before the header must be one contiguous block.
    if (at_offset_zero) o.chain = Chain::ZeroPointer;
    // Without data per block only a zero pointer can deliver bytes.
    if (per_block == 0 && (o.chain == Chain::Linked || o.chain == Chain::Scattered)) o.chain = Chain::ZeroPointer;

    auto add_block = [&](std::uint64_t begin, std::uint64_t len) {
      o.blocks.push_back(layout.blocks.size());
      // A block before the header is not padded: the header would overlap the padding.
      const auto footprint = at_offset_zero ? 4 + len : std::max<std::uint64_t>(block_size, 4 + len);
      // A block takes at least the block size and grows past it only when its data does: a
      // 3000-byte `ZeroPointer` file with 1024-byte blocks takes 3004 bytes.
      layout.blocks.push_back(Layout::Block{object, begin, len, footprint, 0, 0});
    };
    if (o.chain == Chain::Looping && per_block == 0) {
      add_block(0, 0);
      add_block(0, 0);
    } else if (o.chain == Chain::ZeroPointer) {
      // An empty file gets no block, so its entry offset comes out as 0.
      if (size > 0) add_block(0, size);
    } else {
      // Example: 2500 bytes with 1024-byte blocks (1020 bytes of data each) gives blocks of 1020,
      // 1020 and 460 bytes.
      for (std::uint64_t begin = 0; begin < size; begin += per_block) add_block(begin, std::min<std::uint64_t>(per_block, size - begin));
      // An empty looping file still gets one block, which then points at itself.
      if (o.blocks.empty() && o.chain == Chain::Looping) add_block(0, 0);
    }
    layout.objects.push_back(std::move(o));
  };
  // Nodes come first so that an object's index equals its node index; file i becomes object
  // `nodes.size()` + i.
  for (const auto& node : layout.nodes) add_object(dat::kNodeSize, node.chain, std::nullopt, false);
  for (const auto& f : files_) {
    add_object(f.size, f.options.chain, f.options.last_pointer, f.options.at_offset_zero);
  }

  // Offsets: sequential chains in object order, then scattered ones interleaved, last blocks first.
  std::uint64_t cursor = kDataStart;
  std::size_t most_scattered = 0;
  bool offset_zero_taken = false;
  for (auto& o : layout.objects) {
    if (o.at_offset_zero) {
      if (offset_zero_taken) return std::unexpected(std::string("only one file fits at offset 0"));
      offset_zero_taken = true;
      // The block's footprint, pointer included, must end before the header's offset.
      if (!o.blocks.empty() && layout.blocks[o.blocks[0]].footprint > dat::kHeaderOffset) {
        return std::unexpected(fmt::format("{} bytes do not fit before the header", o.size));
      }
      for (auto b : o.blocks) layout.blocks[b].offset = 0;
    } else if (o.chain == Chain::Scattered) {
      most_scattered = std::max(most_scattered, o.blocks.size());
    } else {
      // Linked, looping and zero-pointer chains take consecutive footprints in object order, with
      // nodes before files.
      for (auto b : o.blocks) {
        layout.blocks[b].offset = cursor;
        cursor += layout.blocks[b].footprint;
      }
    }
  }
  // Rounds run from the highest block index down, placing one block per scattered chain in each
  // round: chain A of 3 blocks and chain B of 2 are placed A2, A1, B1, A0, B0.
  for (std::size_t round = most_scattered; round-- > 0;) {
    for (auto& o : layout.objects) {
      if (o.at_offset_zero || o.chain != Chain::Scattered || o.blocks.size() <= round) continue;
      auto& block = layout.blocks[o.blocks[round]];
      block.offset = cursor;
      cursor += block.footprint;
    }
  }
  // Checked for each block after all are placed, since a pointer or a directory entry holds only
  // 32 bits.
  for (const auto& block : layout.blocks) {
    if (block.offset > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(fmt::format("the archive needs {} bytes, more than 32-bit offsets reach", cursor));
    }
  }
  layout.length = cursor;

  for (auto& o : layout.objects) {
    for (std::size_t i = 0; i < o.blocks.size(); ++i) {
      auto& block = layout.blocks[o.blocks[i]];
      // Each block points at the next one's offset; the last block points back at the first for a
      // loop, stays 0 for `ZeroPointer`, and otherwise takes `last_pointer` or 0.
      if (i + 1 < o.blocks.size()) {
        block.pointer = static_cast<std::uint32_t>(layout.blocks[o.blocks[i + 1]].offset);
      } else if (o.chain == Chain::Looping) {
        block.pointer = static_cast<std::uint32_t>(layout.blocks[o.blocks.front()].offset);
      } else if (o.chain != Chain::ZeroPointer) {
        block.pointer = o.last_pointer.value_or(0);
      }
    }
  }

  // These are filled before `patch_header` runs, so the hook can overwrite any of them.
  layout.header.block_size = block_size;
  layout.header.root_offset = layout.nodes.empty() ? 0 : layout.first_block_offset(0);
  layout.header.file_size = static_cast<std::uint32_t>(layout.length);
  if (options_.patch_header) options_.patch_header(layout.header);
  return layout;
}

// Lays out 62 branch words, the entry count and six words per entry, then zero-fills up to the
// node size.
std::vector<std::byte> ArchiveWriter::node_bytes(const Layout& layout, const DirectoryNode& node) const {
  Bytes out;
  for (std::size_t k = 0; k < dat::kNodeBranches; ++k) {
    std::uint32_t offset = 0;
    if (k < node.branches.size()) {
      if (const auto* ref = std::get_if<NodeRef>(&node.branches[k])) {
        // A `NodeRef` becomes the target node's first block offset, which is known only after
        // `plan` has placed every block.
        offset = layout.first_block_offset(ref->index);
      } else {
        offset = std::get<RawOffset>(node.branches[k]).offset;
      }
    }
    out.u32(offset);
  }
  // `count` overrides the written count without changing how many entries follow.
  out.u32(node.count.value_or(static_cast<std::uint32_t>(node.entries.size())));
  for (const auto& ref : node.entries) {
    const auto& f = files_[ref.index];
    const auto object = layout.nodes.size() + ref.index;
    // The entry offset and size default to the file's first block and its stored length unless the
    // options override them.
    out.u32(f.options.bit_flags)
        .u32(f.id)
        .u32(f.options.entry_offset.value_or(layout.first_block_offset(object)))
        .u32(f.options.entry_size.value_or(static_cast<std::uint32_t>(f.size)))
        .u32(f.options.timestamp)
        .u32(f.options.version);
  }
  out.zeros(dat::kNodeSize - out.size());
  return out.vec();
}

std::expected<void, std::string> ArchiveWriter::emit(const Layout& layout, const Sink& sink) const {
  // Gaps are filled from this one zero buffer, at most 4096 bytes per sink call, so no allocation
  // grows with the gap.
  static constexpr std::array<std::byte, 4096> kZeros{};
  std::uint64_t at = 0;
  auto zeros_to = [&](std::uint64_t target) {
    while (at < target) {
      const auto n = std::min<std::uint64_t>(target - at, kZeros.size());
      sink(std::span(kZeros).first(static_cast<std::size_t>(n)));
      at += n;
    }
  };
  auto put = [&](std::span<const std::byte> bytes) {
    sink(bytes);
    at += bytes.size();
  };

  std::vector<std::vector<std::byte>> nodes;
  nodes.reserve(layout.nodes.size());
  for (const auto& node : layout.nodes) nodes.push_back(node_bytes(layout, node));

  // Blocks go out in offset order, so the output is written strictly front to back, whatever order
  // the chains were placed in.
  std::vector<std::size_t> order(layout.blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return layout.blocks[a].offset < layout.blocks[b].offset; });

  // The one generated file whose bytes are at hand; linked chains use them block after block.
  std::optional<std::size_t> generated_file;
  std::vector<std::byte> generated;

  bool header_done = false;
  auto put_header = [&] {
    const auto& h = layout.header;
    Bytes raw;
    raw.u32(h.magic).u32(h.block_size).u32(h.file_size).u32(h.dataset).u32(h.subset).u32(h.free_head)
        .u32(h.free_tail).u32(h.free_count).u32(h.root_offset).u32(h.new_lru).u32(h.old_lru).u32(h.use_lru)
        .u32(h.master_map_id).u32(h.engine_version).u32(h.game_version);
    for (auto b : h.version_string) raw.u8(b);
    raw.u32(h.version_minor);
    zeros_to(dat::kHeaderOffset);
    put(raw.span());
    header_done = true;
  };

  for (auto index : order) {
    const auto& block = layout.blocks[index];
    // The header goes out just before the first block at or past its offset; a block at offset 0
    // comes before it.
    if (!header_done && block.offset >= dat::kHeaderOffset) put_header();
    zeros_to(block.offset);
    Bytes pointer;
    pointer.u32(block.pointer);
    put(pointer.span());
    const auto object = block.object;
    std::span<const std::byte> data;
    if (object < nodes.size()) {
      data = nodes[object];
    } else if (const auto& file = files_[object - nodes.size()]; !file.generate) {
      data = file.stored;
    } else {
      // A generator runs again whenever another object's block came in between, as happens with
      // interleaved scattered chains.
      if (generated_file != object) {
        generated.clear();
        file.generate(generated);
        // A generator that makes the wrong size stops the write, because the block slices were cut
        // from the declared size.
        if (generated.size() != file.size) {
          return std::unexpected(fmt::format("file 0x{:08X} was declared with {} bytes but its generator made {}",
                                             file.id, file.size, generated.size()));
        }
        generated_file = object;
      }
      data = generated;
    }
    put(data.subspan(static_cast<std::size_t>(block.data_begin), static_cast<std::size_t>(block.data_len)));
    // Pads the block to its footprint; for example, a 460-byte last slice in a 1024-byte block is
    // followed by 560 zeros.
    zeros_to(block.offset + block.footprint);
  }
  if (!header_done) put_header();
  // The archive ends at the last placed footprint, or just past the header if there are no blocks.
  zeros_to(layout.length);
  return {};
}

std::expected<std::vector<std::byte>, std::string> ArchiveWriter::bytes() const {
  auto layout = plan();
  if (!layout) return std::unexpected(std::move(layout.error()));
  std::vector<std::byte> out;
  out.reserve(static_cast<std::size_t>(layout->length));
  auto done = emit(*layout, [&](std::span<const std::byte> b) { out.insert(out.end(), b.begin(), b.end()); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<void, std::string> ArchiveWriter::write(const std::filesystem::path& path) const {
  auto layout = plan();
  if (!layout) return std::unexpected(std::move(layout.error()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(fmt::format("cannot create {}", path.string()));
  auto done = emit(*layout, [&](std::span<const std::byte> b) {
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  });
  if (!done) return std::unexpected(std::move(done.error()));
  // Closing flushes the stream, so only the state after close shows whether every write succeeded.
  out.close();
  if (!out) return std::unexpected(fmt::format("cannot write {}", path.string()));
  return {};
}

std::expected<void, std::string> write_bytes(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(fmt::format("cannot create {}", path.string()));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return std::unexpected(fmt::format("cannot write {}", path.string()));
  return {};
}

}  // namespace marrowline::test
