// Damaged and hostile inputs through the built command: each gives its exact report and exit
// status, the child's memory stays bounded whatever sizes the input declares, and no input file
// is changed by the run.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/sha256.h"
#include "tests/support/archive_writer.h"
#include "tests/support/case_name.h"
#include "tests/support/e2e_harness.h"
#include "tests/support/entity_writer.h"
#include "tests/support/expected_text.h"
#include "tests/support/region_writer.h"
#include "tests/support/world_records.h"

namespace marrowline::test {
namespace {

namespace fs = std::filesystem;

const fs::path kTool = MARROWLINE_BIN;
constexpr std::uint16_t kLandblock = 0xA9B4;
constexpr std::uint32_t kRegionId = 0x13000000;

/// The bound on the child's peak resident memory; far below every size these inputs declare.
constexpr long kMaxChildRssKiB = 256 * 1024;

/// The display of a record error with one field frame, its location masked, each line after the
/// first prefixed with `indent` (the failure report's continuation indent).
std::string framed(const std::string& inner, const std::string& frame, const std::string& indent) {
  return "\n" + indent + backtrace_open_rule() + "\n" + indent + "\n" + indent + " 0: " + kBold + kBold + "Error: " + inner +
         kPlain + "\n" + indent + "           " + kBold + frame + kPlain + kPlain + "\n" + indent +
         "     at <location>\n" + indent + "\n" + indent + backtrace_close_rule() + "\n" + indent + "\n" + indent;
}

/// An archive open that failed decoding its header or a directory entry: the report shows the
/// record error inside "Binary read error: " and again as the next cause.
std::string open_failed_in_field(const std::string& archive, const std::string& inner, const std::string& frame) {
  const std::string indent(7, ' ');
  return "Error: open dat/" + archive + "\n\nCaused by:\n    0: Binary read error: " + framed(inner, frame, indent) +
         "\n    1: " + framed(inner, frame, indent) + "\n";
}

const std::string kLongListLine =
    "Error: landblock list `landblocks.txt` line 2\n\nCaused by:\n    line is longer than 4096 bytes\n";

const std::string kOneLandblockDone =
    "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=1 anim_sound=1 particle=1 (total events = 3)\n";

// ---- damaging a written world ----

void write_portal(const fs::path& world, const ArchiveWriter& writer) {
  ASSERT_TRUE(writer.write(world / "dat" / "client_portal.dat"));
}

/// A portal archive holding only the region, stored as `stored` with `options`.
void portal_with_region(const fs::path& world, std::vector<std::byte> stored, FileOptions options,
                        ArchiveOptions archive = {}) {
  ArchiveWriter writer(std::move(archive));
  writer.add_file(kRegionId, std::move(stored), options);
  write_portal(world, writer);
}

std::vector<std::byte> region_bytes() {
  dat::Region region;
  region.id = kRegionId;
  region.name = "Damaged";
  return encode_region(region);
}

/// Writes `fill` `count` times, a mebibyte at a time.
void put_repeated(std::ostream& out, char fill, std::size_t count) {
  const std::string chunk(std::min<std::size_t>(count, 1 << 20), fill);
  while (count > 0) {
    const std::size_t n = std::min(count, chunk.size());
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    count -= n;
  }
}

/// Writes a file of `size` bytes: `head`, then `fill` repeated, then `tail`, without ever holding
/// more than a mebibyte of it in memory.
void write_big_file(const fs::path& path, const std::string& head, char fill, std::size_t size, const std::string& tail) {
  std::ofstream out(path, std::ios::binary);
  out << head;
  put_repeated(out, fill, size - head.size() - tail.size());
  out << tail;
  ASSERT_TRUE(out.good());
}

/// Files up to this size are compared by their digest; larger ones by samples of their bytes.
constexpr std::uintmax_t kWholeDigestUpTo = 64u << 20;

/// The bytes of `path` at `offset`, at most `length` of them.
std::string bytes_at(const fs::path& path, std::uintmax_t offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(length, '\0');
  in.read(out.data(), static_cast<std::streamsize>(length));
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

/// What shows that a file was left alone: its size, inode, modification and status-change times
/// (every write moves the change time, and no process can set it back), and its bytes: their
/// digest for a small file; for a large one its first and last mebibyte and 64 KiB at every
/// 64 MiB, so a gibibyte input is not hashed twice.
std::string fingerprint(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "unreadable";
  const auto size = static_cast<std::uintmax_t>(st.st_size);
  std::string print = std::to_string(size) + " " + std::to_string(st.st_ino) + " " +
                      std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                      std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + " ";
  if (size <= kWholeDigestUpTo) {
    auto digest = sha256_file(path);
    return print + (digest ? *digest : "unreadable");
  }
  constexpr std::size_t kEnd = 1 << 20;
  constexpr std::size_t kSample = 64 << 10;
  print += bytes_at(path, 0, kEnd);
  for (std::uintmax_t at = kWholeDigestUpTo; at < size; at += kWholeDigestUpTo) print += bytes_at(path, at, kSample);
  print += bytes_at(path, size - kEnd, kEnd);
  return print;
}

/// The fingerprint of every input file of the world (the output folder excluded).
std::map<std::string, std::string> input_fingerprints(const fs::path& world) {
  std::map<std::string, std::string> prints;
  for (const auto& entry : fs::recursive_directory_iterator(world)) {
    const auto rel = fs::relative(entry.path(), world);
    if (*rel.begin() == "out" || !entry.is_regular_file()) continue;
    prints[rel.string()] = fingerprint(entry.path());
  }
  return prints;
}

struct MeasuredRun {
  ChildRun run;
  /// The child's peak resident memory.
  long max_rss_kib = 0;
};

/// Runs the command from a forked copy of this process. RUSAGE_CHILDREN keeps the largest peak
/// of every child ever waited for, so only a fresh parent gives each run a figure of its own; the
/// copy hands the outcome back through a file.
MeasuredRun run_measured(const fs::path& world, const fs::path& program, const std::vector<std::string>& args,
                         std::chrono::seconds timeout, const fs::path& report) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto spec = tool_spec(program, world, args);
    spec.timeout = timeout;
    const auto run = run_child(spec);
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    std::ofstream out(report, std::ios::binary);
    out << run.status << ' ' << usage.ru_maxrss << '\n' << run.err;
    out.close();
    ::_exit(out.good() ? 0 : 1);
  }
  int wait_status = 0;
  MeasuredRun measured;
  if (pid < 0 || ::waitpid(pid, &wait_status, 0) != pid || !WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) {
    ADD_FAILURE() << "the measuring copy of the test failed";
    return measured;
  }
  std::ifstream in(report, std::ios::binary);
  in >> measured.run.status >> measured.max_rss_kib;
  in.ignore(1);
  measured.run.err.assign(std::istreambuf_iterator<char>(in), {});
  return measured;
}

struct Case {
  const char* name;
  /// Changes to the basic world before it is written.
  std::function<void(WorldBuilder&)> shape = [](WorldBuilder&) {};
  /// Changes to the written world's folder.
  std::function<void(const fs::path&)> damage = [](const fs::path&) {};
  std::string landblocks = "0xA9B4";
  /// A line fed to the run's standard input over and over, for ever; empty feeds nothing.
  std::string fed_endlessly = {};
  int status = 1;
  /// Standard error, masked.
  std::string err;
  /// The run got as far as creating the output folder.
  bool out_created = true;
  long max_rss_kib = kMaxChildRssKiB;
  /// Long enough for the 1 GiB input under the sanitizers; a run that reads without end is
  /// stopped, not waited for.
  std::chrono::seconds timeout{300};
};

std::vector<Case> cases() {
  return {
      // ---- archive container ----
      {.name = "archive shorter than its header",
       .damage =
           [](const fs::path& w) {
             // 0x150 bytes: the header's first four words lie inside the file, `subset` does not.
             ASSERT_TRUE(write_bytes(w / "dat" / "client_portal.dat", std::vector<std::byte>(0x150)));
           },
       .err = open_failed_in_field("client_portal.dat", "failed to fill whole buffer",
                                   "While parsing field 'subset' in DatHeader")},
      {.name = "directory node declaring 62 entries",
       .damage =
           [](const fs::path& w) {
             ArchiveWriter writer;
             DirectoryNode root{.count = 62};
             for (std::uint32_t i = 0; i < 61; ++i) root.entries.push_back(writer.add_file(0x0A000000 + i, {}));
             writer.set_directory({root});
             write_portal(w, writer);
           },
       .err = open_failed_in_field("client_portal.dat", "failed to fill whole buffer",
                                   "While parsing field 'bit_flags' in DatFileEntry")},
      {.name = "directory cycle",
       .damage =
           [](const fs::path& w) {
             // Blocks start at 0x190 with the root; a node of 1716 bytes fills two 1024-byte blocks.
             ArchiveWriter writer;
             const auto region = writer.add_file(kRegionId, region_bytes());
             writer.set_directory({DirectoryNode{.entries = {region}, .branches = {NodeRef{1}}},
                                   DirectoryNode{.branches = {NodeRef{0}}}});
             write_portal(w, writer);
           },
       .err = "Error: open dat/client_portal.dat\n\nCaused by:\n"
              "    Corruption detected: directory node 0x00000190 is reached a second time\n"},
      {.name = "looping chain of pointer-only blocks",
       .damage =
           [](const fs::path& w) {
             // Block size 4: the root node (pointer and 1716 bytes) at 0x190, the region's two
             // blocks pointing at each other at 0x848 and 0x84C.
             portal_with_region(w, region_bytes(), {.chain = Chain::Looping}, {.block_size = 4});
           },
       .err = "Error: fetch Region 0x13000000 from portal.dat\n\nCaused by:\n"
              "    Corruption detected: block chain starting at 0x00000848 returns to block 0x0000084C "
              "without delivering data\n"},
      {.name = "entry declaring 4 GiB",
       .damage = [](const fs::path& w) { portal_with_region(w, region_bytes(), {.entry_size = 0xFFFFFFFF}); },
       .err = "Error: fetch Region 0x13000000 from portal.dat\n\nCaused by:\n"
              "    0: IO error: failed to fill whole buffer\n"
              "    1: failed to fill whole buffer\n"},
      {.name = "one short block with a pointer, last in the archive, declaring 512 KiB",
       .damage =
           [](const fs::path& w) {
             // Laid out with 2 KiB blocks: the root node in one at 0x190, the region's one block at
             // 0x990, pointing back at the root's. The header then says 1 MiB and the archive ends
             // where the region's bytes do, so it is far shorter than the declared size.
             const auto stored = region_bytes();
             ASSERT_LT(stored.size(), 2048u - 4u);
             const auto one_mib_blocks = [](dat::DatHeader& h) { h.block_size = 1u << 20; };
             portal_with_region(w, stored, {.last_pointer = 0x00000190, .entry_size = 512 * 1024},
                                {.block_size = 2048, .patch_header = one_mib_blocks});
             fs::resize_file(w / "dat" / "client_portal.dat", 0x990 + 4 + stored.size());
           },
       .err = "Error: fetch Region 0x13000000 from portal.dat\n\nCaused by:\n"
              "    0: IO error: failed to fill whole buffer\n"
              "    1: failed to fill whole buffer\n"},
      {.name = "looping chain of data blocks declaring 4 GiB",
       .damage =
           [](const fs::path& w) {
             // Block size 64: the root node takes 29 blocks from 0x190, the region's ring follows.
             portal_with_region(w, region_bytes(), {.chain = Chain::Looping, .entry_size = 0xFFFFFFF0},
                                {.block_size = 64});
           },
       .err = "Error: fetch Region 0x13000000 from portal.dat\n\nCaused by:\n"
              "    Corruption detected: block chain starting at 0x000008D0 delivers more bytes than the archive "
              "holds\n"},
      {.name = "compressed entry starting with a back-reference",
       .damage =
           [](const fs::path& w) {
             const std::vector<std::byte> stream = {std::byte{0x05}, std::byte{0}, std::byte{0}, std::byte{0},
                                                    std::byte{0x80}, std::byte{0x01}, std::byte{0}};
             portal_with_region(w, stream, {.bit_flags = 1});
           },
       .err = "Error: fetch Region 0x13000000 from portal.dat\n\nCaused by:\n"
              "    Failed to recover compressed file 13000000\n"},

      // ---- truncated records ----
      {.name = "region record cut inside its name",
       .shape =
           [](WorldBuilder& w) {
             auto bytes = region_bytes();
             bytes.resize(16);  // id, number, version, the name's length and two of its bytes
             w.portal_record(kRegionId, bytes);
           },
       .err = "Error: parse Region 0x13000000\n\nCaused by:\n    failed to fill whole buffer\n"},
      {.name = "terrain record cut inside its terrain words",
       .shape =
           [](WorldBuilder& w) {
             auto bytes = encode_cell_landblock(uniform_terrain(kLandblock, 0));
             bytes.resize(100);
             w.cell_record(dat::terrain_record_id(kLandblock), bytes);
           },
       .err = "Error: parse CellLandblock 0xA9B4FFFF\n\nCaused by:\n    " +
              framed("failed to fill whole buffer", "While parsing field 'terrain' in CellLandblock", "    ") + "\n"},
      {.name = "setup record cut short: the setup gives nothing, the run goes on",
       .shape =
           [](WorldBuilder& w) {
             auto bytes = encode_setup_model(setup_with(0x02000001, 0x09000001, 0x33000001));
             bytes.resize(bytes.size() / 2);
             w.portal_record(0x02000001, bytes);
           },
       .status = 0,
       .err = "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=1 anim_sound=0 particle=0 (total events = 1)\n"},

      // ---- text inputs ----
      {.name = "spawn line nested 100 000 deep",
       .shape =
           [](WorldBuilder& w) {
             w.spawns_text(kLandblock, repeated("{\"a\":", 100000) + "\n{\"wcid\":1}\n");
           },
       .status = 0,
       .err = "[TS WARN  marrowline] spawn-json parse error in `spawns/0xA9B4.spawns.jsonl` line 1: <json-error>\n" +
              kOneLandblockDone},
      {.name = "setup table nested 100 000 deep",
       .shape = [](WorldBuilder& w) { w.setup_table_text(repeated("[", 100000)); },
       .err = "Error: parse setup-table JSON `wcid_to_setup.json`\n\nCaused by:\n"
              "    recursion limit exceeded at line 1 column 129\n"},
      // A list line is refused past a few KiB, before the rest of it is read: it is no id.
      {.name = "landblock list with a 10 MB line of leading zeros",
       .shape = [](WorldBuilder& w) { w.landblock_list({"0xA9B4", repeated("0", 10'000'000) + "A9B4"}); },
       .landblocks = "@landblocks.txt",
       .err = kLongListLine,
       .out_created = false},
      {.name = "landblock list with a 10 MB line that is no id",
       .shape = [](WorldBuilder& w) { w.landblock_list({"0xA9B4", repeated("Z", 10'000'000)}); },
       .landblocks = "@landblocks.txt",
       .err = kLongListLine,
       .out_created = false},
      {.name = "landblock list read from a device that never ends its first line",
       .landblocks = "@/dev/zero",
       .err = "Error: landblock list `/dev/zero` line 1\n\nCaused by:\n    line is longer than 4096 bytes\n",
       .out_created = false},
      // Comments, blank lines and the blanks around an id are passed over, not held: any length will do.
      {.name = "landblock list with 10 MB comments, blank lines and blanks around an id",
       .damage =
           [](const fs::path& w) {
             // Streamed to the file: the test's own memory counts towards the child's peak until it starts.
             std::ofstream out(w / "landblocks.txt", std::ios::binary);
             out << "# ";
             put_repeated(out, '0', 10'000'000);
             out << "\n";
             put_repeated(out, ' ', 10'000'000);
             out << "\n";
             put_repeated(out, '\t', 10'000'000);
             out << "0xA9B4";
             put_repeated(out, ' ', 10'000'000);
             out << "\n";
             ASSERT_TRUE(out.good());
           },
       .landblocks = "@landblocks.txt",
       .status = 0,
       .err = kOneLandblockDone},
      // Repeats are allowed, so only a count ends an endless list of them.
      {.name = "landblock list that repeats one id for ever",
       .landblocks = "@/dev/stdin",
       .fed_endlessly = "0xA9B4",
       .err = "Error: landblock list `/dev/stdin`\n\nCaused by:\n    list is longer than 1048576 ids\n",
       .out_created = false,
       .max_rss_kib = 64 * 1024,
       // A run that held every id would grow by some 30 MB a second; this stops it at about 2 GB.
       .timeout = std::chrono::seconds(60)},
  };
}

/// Kept apart from the table: the only case whose input is larger than the memory bound.
Case gib_spawn_line() {
  return {.name = "spawn line of 1 GiB that is no JSON",
          .damage =
              [](const fs::path& w) {
                write_big_file(w / "spawns" / "0xA9B4.spawns.jsonl", "{\"wcid\":1}\n", 'x', std::size_t{1} << 30,
                               "\n");
              },
          .status = 0,
          // The line reader drops a line too long to hold and reads on; the cap is the reader's own.
          .err = "[TS WARN  marrowline] spawn list `spawns/0xA9B4.spawns.jsonl` line 2 is longer than 16777216 "
                 "bytes \u2014 skipped\n" +
                 kOneLandblockDone};
}

void check(const Case& c) {
  SCOPED_TRACE(c.name);
  TempDir dir("marrowline-damaged");
  const fs::path world = dir.path() / "world";
  auto builder = basic_world({kLandblock});
  c.shape(builder);
  ASSERT_TRUE(builder.write(world));
  c.damage(world);
  const auto before = input_fingerprints(world);

  fs::path program = kTool;
  auto args = world_args({"--landblocks", c.landblocks});
  if (!c.fed_endlessly.empty()) {
    // The shell's status is the run's; `yes` ends when the run stops reading.
    args.insert(args.begin(), {"-c", "yes \"$0\" | exec \"$@\"", c.fed_endlessly, kTool.string()});
    program = "/bin/sh";
  }
  const auto [run, max_rss_kib] = run_measured(world, program, args, c.timeout, dir.path() / "report");

  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(masked(run.err), c.err);
  EXPECT_LT(max_rss_kib, c.max_rss_kib);
  EXPECT_EQ(fs::exists(world / "out"), c.out_created);
  const auto after = input_fingerprints(world);
  // File by file, naming the file: a large file's fingerprint holds megabytes of its bytes.
  EXPECT_EQ(after.size(), before.size());
  for (const auto& [name, print] : before) {
    const auto now = after.find(name);
    EXPECT_TRUE(now != after.end() && now->second == print) << name << " changed";
  }
}

// Each case runs as a test of its own, so they can run side by side.
class DamagedInput : public testing::TestWithParam<Case> {};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

TEST_P(DamagedInput, GivesItsReportWithBoundedMemoryAndUnchangedFiles) { check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInput, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return case_name(info.param.name); });

TEST(DamagedInputLarge, SpawnLineOf1GiBIsDroppedWithinTheMemoryBound) { check(gib_spawn_line()); }

}  // namespace
}  // namespace marrowline::test
