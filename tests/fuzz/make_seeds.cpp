// make_seeds <world-folder> <corpus-folder>: fills one seed folder per fuzz target from a world
// written by make_world (its records, compressed streams, spawn lines, setup table and landblock
// list) and from small archives the archive writer builds here, so the fuzzers start from inputs
// that reach deep into every reader instead of stalling at the first length check.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "dat/lib.h"
#include "tests/support/archive_writer.h"
#include "tests/support/entity_writer.h"
#include "tests/support/lz_encoder.h"
#include "tests/support/world_records.h"

namespace {

namespace fs = std::filesystem;
using namespace marrowline;

// Writes each seed under root/target/seed-NNNN, numbering each target separately from zero; the
// third lrs_fuzz seed, for example, becomes lrs_fuzz/seed-0002.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  // The target's folder is created on demand, and counts_[target]++ inserts zero on first use, so
  // the first name is seed-0000; past 9999 the number simply grows wider than four digits.
  void add(const std::string& target, std::span<const std::byte> bytes) {
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    std::ofstream out(dir / fmt::format("seed-{:04}", counts_[target]++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void add_text(const std::string& target, std::string_view text) {
    add(target, std::as_bytes(std::span(text.data(), text.size())));
  }
  // main reads these counts for its closing summary.
  [[nodiscard]] const std::map<std::string, int>& counts() const { return counts_; }

 private:
  fs::path root_;
  std::map<std::string, int> counts_;
};

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, not an
// error.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// The record target a portal id belongs to, by the id's top byte; empty for none.
std::string target_of(std::uint32_t id) {
  // Only the top byte decides: 0x33000001 >> 24 is 0x33, which goes to physics_script_fuzz.
  switch (id >> 24) {
    case 0x13: return "region_fuzz";
    case 0x02: return "setup_model_fuzz";
    case 0x09: return "motion_table_fuzz";
    case 0x03: return "animation_fuzz";
    case 0x33: return "physics_script_fuzz";
    case 0x32: return "particle_emitter_fuzz";
    default: return {};
  }
}

// Archives that fail to open and files that fail to fetch are skipped, so a partly broken world
// still gives seeds.
void add_world_records(Corpus& corpus, const fs::path& world) {
  for (const auto& archive : fs::directory_iterator(world / "dat")) {
    auto db = dat::DatDatabase::open(archive.path());
    if (!db) continue;
    for (const auto& [id, entry] : db->files) {
      auto bytes = db->get_file(id);
      if (!bytes) continue;
      // An id whose low 16 bits are all ones, such as 0x1234FFFF, goes to terrain_fuzz before the
      // top-byte table is consulted.
      std::string target = (id & 0xFFFFu) == 0xFFFFu ? "terrain_fuzz" : target_of(id);
      if (!target.empty()) corpus.add(target, *bytes);
      // A compressed entry also gives its raw stored chain to lrs_fuzz, so that target starts from
      // real streams.
      if (entry.bit_flags & 1u) {
        if (auto stored = db->read_file_data(entry.offset, entry.size)) corpus.add("lrs_fuzz", *stored);
      }
    }
  }
}

// Three archives, each holding the same three files but with a different block size, node capacity
// and chain layout, so archive_fuzz starts from each layout the writer can produce.
void add_archives(Corpus& corpus) {
  const auto script = test::encode_physics_script(
      test::script_with(0x33000001, {test::at_time(0.5, test::particle_hook(0x32000001, 0))}));
  const auto setup = test::encode_setup_model(test::setup_with(0x02000001, 0x09000001, 0x33000001));
  const std::vector<std::byte> small = {std::byte{1}, std::byte{2}, std::byte{3}};
  struct Shape {
    std::uint32_t block_size;
    std::size_t node_capacity;
    test::Chain chain;
  };
  for (const Shape& shape : {Shape{64, 61, test::Chain::Linked}, Shape{32, 1, test::Chain::Scattered},
                             Shape{256, 2, test::Chain::ZeroPointer}}) {
    test::ArchiveWriter writer({.block_size = shape.block_size, .node_capacity = shape.node_capacity});
    writer.add_file(0x02000001, setup, {.chain = shape.chain});
    // The script is stored compressed so archive_fuzz reaches its compressed-file branch.
    writer.add_compressed(0x33000001, script, {.chain = shape.chain});
    writer.add_file(0x0A000001, small, {.chain = shape.chain});
    // A shape for which the writer yields no bytes adds no seed.
    if (auto bytes = writer.bytes()) corpus.add("archive_fuzz", *bytes);
  }
}

void add_pstrings(Corpus& corpus) {
  // First byte: 0 picks prefix width 1, 1 width 2, 2 width 4.
  const std::vector<std::vector<unsigned char>> seeds = {
      {0, 3, 'a', 'b', 'c'},
      {1, 4, 0, 'S', 'k', 'y', 0xE9},
      {1, 6, 0, 0xEF, 0xBB, 0xBF, 0xC3, 0xA9, '!'},
      {2, 6, 0, 0, 0, 0xFF, 0xFE, 'h', 0, 'i', 0},
      {2, 6, 0, 0, 0, 0xFE, 0xFF, 0, 'h', 0, 'i'},
  };
  // Each seed is written as its raw bytes.
  for (const auto& s : seeds) corpus.add("pstring_fuzz", std::as_bytes(std::span(s)));
}

void add_lrs(Corpus& corpus) {
  std::string text;
  // Forty copies of a 12-byte phrase make 480 bytes of repeated text, so the compressor's output
  // holds back-references for the decompressor to follow.
  for (int i = 0; i < 40; ++i) text += "marrow line ";
  corpus.add("lrs_fuzz", test::compress_lrs(std::as_bytes(std::span(text.data(), text.size()))));
}

void add_landblock_specs(Corpus& corpus) {
  // Every form and every way each can fail, so that the fixed step starts at each branch.
  for (const char* spec : {"0xA9B0", "+A9B4", "0x0x0xA9B4", "0x0X12345678", "000000000000A9B4", " \t0xFFFF\u3000",
                           "0x", "0x1FFFF", "0xA9B4..0xA9B4", "A9B0..ACB7", " 0x00FE .. 0x01FF ", "ACB7..A9B0",
                           "0xA3BA..0xAFAE", "0x10000..0x10001", "0x1..0x2..0x3", "0xA9.B4"}) {
    // Text seeds are written without a terminating NUL.
    corpus.add_text("landblock_spec_fuzz", spec);
  }
  // List files ("@" and the file's bytes) with several ids each, as an id cap can only be missed
  // by a list longer than it.
  const std::string lists[] = {
      "@# list\r\n\r\n  0x1C62\t\r\n   # indented comment\r\n0X1c63\r\n+1C64\r\n0x0x1C62\r\n",
      "@\u20030xA9B4\u00a0\n0x0001\u3000\n\u0085 0xFFFF\n0x0",
      "@0x0001\n0x0002 # two\n0x0003\n0x0004\n",
      "@0x0001\r\n  0x10000 \r\n0x0002\n0x0003\n0x100000000\n",
      "@0x0001\n0x0002\n0x0003\n0x\xff\n",
      "@0x0001\n0x0002\n" + std::string(4092, '0') + "A9B4\r\n0x0003\n",
      "@0x0001\n0x0002\n0x0003\n" + std::string(4093, '0') + "A9B4\n",
      "@",
      "@# nothing to bake\n#\n\n",
  };
  // Each list begins with '@', so landblock_spec_fuzz writes the rest to its scratch file; the two
  // long lines put an id text at exactly 4096 bytes after trimming and at 4097, on either side of
  // the cap.
  for (const auto& list : lists) corpus.add_text("landblock_spec_fuzz", list);
}

// Each line of each spawn file becomes a seed for both targets; a final line feed adds no empty
// seed, but blank lines in the middle do.
void add_text_inputs(Corpus& corpus, const fs::path& world) {
  for (const auto& list : fs::directory_iterator(world / "spawns")) {
    const std::string text = slurp(list.path());
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      for (const char* target : {"spawn_line_fuzz", "json_reader_fuzz"}) {
        corpus.add_text(target, std::string_view(text).substr(start, end - start));
      }
      start = end + 1;
    }
  }
  corpus.add_text("setup_table_fuzz", slurp(world / "wcid_to_setup.json"));
  // A small hand-written table with the largest 32-bit key, beside the world's own.
  corpus.add_text("setup_table_fuzz", R"({"1": 2, "4294967295": 33554432})");
  corpus.add_text("json_reader_fuzz", slurp(world / "wcid_to_setup.json"));
  // Covers every escape, a surrogate pair, negative zero, an exponent, 2^64 (one past the widest
  // unsigned integer), booleans and null.
  corpus.add_text("json_reader_fuzz", R"(["\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00",-0,1.5e-3,18446744073709551616,true,null])");
  add_landblock_specs(corpus);
  // The world's landblock list, prefixed with '@', becomes a list-file seed.
  corpus.add_text("landblock_spec_fuzz", "@" + slurp(world / "landblocks.txt"));
}

}  // namespace

// The order of the add calls only sets the numbering within a target, for example world streams
// before the hand-compressed text in lrs_fuzz.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <world-folder> <corpus-folder>\n");
    return 2;
  }
  Corpus corpus{argv[2]};
  add_world_records(corpus, argv[1]);
  add_archives(corpus);
  add_pstrings(corpus);
  add_lrs(corpus);
  add_text_inputs(corpus, argv[1]);
  // Targets print in name order, as the counts are kept in a map.
  for (const auto& [target, count] : corpus.counts()) std::printf("%s: %d seeds\n", target.c_str(), count);
  return 0;
}
