// Runs that fail: the failure report on standard error, the exit status, and what stays on disk.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/case_name.h"
#include "tests/support/e2e_harness.h"
#include "tests/support/expected_text.h"
#include "tests/support/region_writer.h"
#include "tests/support/world_records.h"

namespace marrowline::test {
namespace {

namespace fs = std::filesystem;

// The binary under test, fixed at build time through the MARROWLINE_BIN macro; every run in this
// file starts it with a world folder as its root.
const fs::path kTool = MARROWLINE_BIN;

// The display of a record error with field frames, as the failure report shows it as its only
// cause: every line of the display indented by four blanks.
std::string framed_single_cause(const std::string& inner, const std::string& frame) {
  // Built line by line to match the report byte for byte: a blank line, the opening rule, entry 0
  // with the error in bold, its field frame further indented and in bold, the masked location, the
  // closing rule, then two blank lines. kBold and kPlain each appear twice around the error and
  // the frame, so a single pair would not match.
  return "    \n"
         "    " + backtrace_open_rule() + "\n"
         "    \n"
         "     0: " + kBold + kBold + "Error: " + inner + kPlain + "\n"
         "               " + kBold + frame + kPlain + kPlain + "\n"
         "         at <location>\n"
         "    \n"
         "    " + backtrace_close_rule() + "\n"
         "    \n"
         "    \n";
}

/// What the output folder holds after the run.
struct OutFolder {
  /// false: the run must not have created the output folder.
  bool exists = true;
  /// The names of the files in it, sorted.
  std::vector<std::string> files{};
};

// One row of the failure table. The world is built from present and shape, written, then damaged
// on disk. The tool runs with args, and the status, masked standard error and output folder are
// checked against the rest.
struct Scenario {
  // Shown in traces and failure prints, and turned into the gtest name by case_name, so each row
  // needs a distinct name.
  const char* name;
  /// Landblocks present in the basic world.
  std::vector<std::uint16_t> present;
  /// Additions to the world before it is written.
  std::function<void(WorldBuilder&)> shape = [](WorldBuilder&) {};
  /// Changes to the written world's folder.
  std::function<void(const fs::path&)> damage = [](const fs::path&) {};
  // The tool's command line; the relative paths in it, such as dat, spawns and out, name entries
  // of the written world's folder, as the damage functions show.
  std::vector<std::string> args;
  // 2 marks a usage error: then err is not compared, and only the report's start, "error: ", is
  // checked.
  int status = 1;
  /// Standard error after masking.
  std::string err;
  // By default the folder must exist and hold no file beyond the earlier ones; `{false}` sets
  // exists to false and requires that no folder was made at all.
  OutFolder out{};
  /// Files placed in the output folder before the run; each must keep its content.
  std::map<std::string, std::string> earlier{};
};

const std::string kRefusal = " \u2014 bake refuses to run against custom DATs\n";

// Replaces the setup table with an empty folder of the same name, so the path still exists but is
// no regular file; the file is removed first so that the folder can take its name.
void table_as_folder(const fs::path& root) {
  fs::remove(root / "wcid_to_setup.json");
  fs::create_directory(root / "wcid_to_setup.json");
}

std::vector<Scenario> scenarios() {
  // The runnable command baking landblock 0x0101, shared by rows that change only the world and
  // not the arguments.
  const auto standard = world_args({"--landblocks", "0x0101"});
  // Row order does not matter: each row becomes a test of its own, and each builds its own world
  // in a fresh folder.
  return {
      // ---- usage and ids: nothing is created ----
      {.name = "usage error: a required option is missing",
       .present = {0x0101},
       .args = {"--dat-dir", "dat", "--out", "out", "--landblocks", "0x0101"},
       .status = 2,
       .err = "<usage error>",
       .out = {false}},
      {.name = "usage error: a repeated flag in an otherwise runnable command",
       .present = {0x0101},
       .args = world_args({"--landblocks", "0x0101", "--sky", "--sky"}),
       .status = 2,
       .err = "<usage error>",
       .out = {false}},
      {.name = "landblock id wider than 16 bits",
       .present = {0x0101},
       .args = world_args({"--landblocks", "0x1FFFF"}),
       .status = 1,
       .err = "Error: landblock id `0x1FFFF` is wider than 16 bits\n\nCaused by:\n"
              "    out of range integral type conversion attempted\n",
       .out = {false}},
      {.name = "landblock list with a bad line",
       .present = {0x0101},
       .shape = [](WorldBuilder& w) { w.landblock_list({"0x0101", "0x01ZZ"}); },
       .args = world_args({"--landblocks", "@landblocks.txt"}),
       .status = 1,
       .err = "Error: landblock list `landblocks.txt` line 2\n\nCaused by:\n"
              "    0: parse hex u32 `0x01ZZ`\n    1: invalid digit found in string\n",
       .out = {false}},
      // Lines are taken in order: a later over-long line does not hide the bad id before it.
      {.name = "landblock list with a bad line before an over-long one",
       .present = {0x0101},
       .shape = [](WorldBuilder& w) { w.landblock_list({"0xZZ", "0x" + std::string(4095, '0')}); },
       .args = world_args({"--landblocks", "@landblocks.txt"}),
       .status = 1,
       .err = "Error: landblock list `landblocks.txt` line 1\n\nCaused by:\n"
              "    0: parse hex u32 `0xZZ`\n    1: invalid digit found in string\n",
       .out = {false}},
      {.name = "rectangle whose corners do not dominate",
       .present = {0x0101},
       .args = world_args({"--landblocks", "0xA3BA..0xAFAE"}),
       .status = 1,
       .err = "Error: --landblocks rectangle: hi=(0xAF,0xAE) must dominate lo=(0xA3,0xBA)\n",
       .out = {false}},
      {.name = "region DID that is no hex number",
       .present = {0x0101},
       .args = world_args({"--landblocks", "0x0101", "--region-did", "region"}),
       .status = 1,
       .err = "Error: parse hex u32 `region`\n\nCaused by:\n    invalid digit found in string\n",
       .out = {false}},

      // ---- the output folder cannot be made ----
      {.name = "--out below a regular file",
       .present = {0x0101},
       .damage = [](const fs::path& root) { write_file(root / "blocker", "a file, not a folder\n"); },
       .args = {"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path", "wcid_to_setup.json", "--out",
                "blocker/out", "--landblocks", "0x0101"},
       .status = 1,
       .err = "Error: create --out `blocker/out`\n\nCaused by:\n    Not a directory (os error 20)\n",
       .out = {false}},
      {.name = "--out naming a regular file",
       .present = {0x0101},
       .damage = [](const fs::path& root) { write_file(root / "blocker", "a file, not a folder\n"); },
       .args = {"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path", "wcid_to_setup.json", "--out",
                "blocker", "--landblocks", "0x0101"},
       .status = 1,
       .err = "Error: create --out `blocker`\n\nCaused by:\n    File exists (os error 17)\n",
       .out = {false}},

      // ---- pre-flight refusals: the output folder exists and stays empty ----
      {.name = "missing archive",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::remove(root / "dat/client_cell_1.dat"); },
       .args = standard,
       .status = 1,
       .err = "Error: stat client_cell_1.dat at `dat/client_cell_1.dat`\n\nCaused by:\n"
              "    No such file or directory (os error 2)\n"},
      {.name = "archive that is a folder",
       .present = {0x0101},
       .damage =
           [](const fs::path& root) {
             // The archive file gives way to a folder at the same path, so the path exists but
             // stat reports a directory.
             fs::remove(root / "dat/client_local_English.dat");
             fs::create_directory(root / "dat/client_local_English.dat");
           },
       .args = standard,
       .status = 1,
       .err = "Error: --dat-dir: `dat/client_local_English.dat` is not a regular file (got file_type=FileType { "
              "is_file: false, is_dir: true, is_symlink: false, .. })\n"},
      {.name = "modder iteration folder",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::create_directory(root / "dat/iter-7"); },
       .args = standard,
       .status = 1,
       .err = "Error: --dat-dir contains modder-iteration marker `iter-7`" + kRefusal},
      {.name = "custom_textures with a file in it",
       .present = {0x0101},
       .damage =
           [](const fs::path& root) {
             // A single hidden dot-file is enough to make the folder count as non-empty.
             fs::create_directory(root / "dat/custom_textures");
             write_file(root / "dat/custom_textures/.hidden", "");
           },
       .args = standard,
       .status = 1,
       .err = "Error: --dat-dir contains non-empty `custom_textures/`" + kRefusal},
      {.name = "editor project file",
       .present = {0x0101},
       .damage = [](const fs::path& root) { write_file(root / "dat/x.hvproj", "<project/>\n"); },
       .args = standard,
       .status = 1,
       .err = "Error: --dat-dir contains Halvane project file `x.hvproj`" + kRefusal},
      {.name = "modder-allocated ids in the cell archive: the smallest is named",
       .present = {0x0101},
       .shape =
           [](WorldBuilder& w) {
             // Added largest first, so the report naming 0x05FF0000 shows that it picks the
             // smallest modder id, not the first one written.
             w.cell_record(0x05FF1234, {std::byte{1}});
             w.cell_record(0x05FF0000, {std::byte{2}});
           },
       .args = standard,
       .status = 1,
       .err = "Error: --dat-dir contains modder-allocated record 0x05FF0000 in cell.dat" + kRefusal},

      // ---- the input paths, after the pre-flight: the output folder exists and stays empty ----
      {.name = "spawns folder missing and setup table a folder: the spawns folder is named first",
       .present = {0x0101},
       .damage =
           [](const fs::path& root) {
             // Both inputs are broken at once; the expected error names only the spawns folder,
             // which shows it is checked before the setup table.
             fs::remove_all(root / "spawns");
             table_as_folder(root);
           },
       .args = standard,
       .status = 1,
       .err = "Error: --spawns-dir `spawns` is not a directory\n"},
      {.name = "setup table a folder",
       .present = {0x0101},
       .damage = table_as_folder,
       .args = standard,
       .status = 1,
       .err = "Error: --setup-table-path `wcid_to_setup.json` is not a regular file\n"},
      {.name = "setup table missing",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::remove(root / "wcid_to_setup.json"); },
       .args = standard,
       .status = 1,
       .err = "Error: --setup-table-path `wcid_to_setup.json` is not a regular file\n"},

      // ---- the region record ----
      {.name = "region absent from the portal archive",
       .present = {0x0101},
       .args = world_args({"--landblocks", "0x0101", "--region-did", "0x130000AA"}),
       .status = 1,
       .err = "Error: fetch Region 0x130000AA from portal.dat\n\nCaused by:\n"
              "    File ID 130000AA not found in provider\n"},
      {.name = "truncated region record",
       .present = {0x0101},
       .shape =
           [](WorldBuilder& w) {
             // The three header words, then nothing: the name's length cannot be read.
             auto bytes = encode_region(dat::Region{});
             // Only the three header words are kept; the earlier source manifest in the row must
             // then survive a run that fails before any landblock.
             bytes.resize(12);
             // Stored under 0x13000002, the id the row passes with --region-did, so this broken
             // record is the one the run fetches.
             w.portal_record(0x13000002, bytes);
           },
       .args = world_args({"--landblocks", "0x0101", "--region-did", "0x13000002"}),
       .status = 1,
       .err = "Error: parse Region 0x13000002\n\nCaused by:\n    failed to fill whole buffer\n",
       .earlier = {{"marrowline-source.sha256", "from an earlier run\n"}}},

      // ---- the landblock loop ----
      {.name = "undecodable terrain record: earlier landblocks keep their files",
       .present = {0x0101, 0x0103},
       .shape =
           [](WorldBuilder& w) {
             // 200 bytes: the 81 heights run short.
             auto bytes = encode_cell_landblock(uniform_terrain(0x0102, 0));
             bytes.resize(200);
             // The broken record sits between the present landblocks 0x0101 and 0x0103: the loop
             // bakes 0x0101, fails on 0x0102 and never reaches 0x0103 or the sky step, so only
             // 0x0101's pair and the earlier file stay.
             w.cell_record(dat::terrain_record_id(0x0102), bytes);
           },
       .args = world_args({"--landblocks", "0x0101..0x0103", "--sky"}),
       .status = 1,
       .err = "Error: parse CellLandblock 0x0102FFFF\n\nCaused by:\n" +
              framed_single_cause("not enough bytes in reader", "While parsing field 'height' in CellLandblock"),
       .out = {true, {"0x0101.events.jsonl", "0x0101.events.jsonl.sha256"}},
       .earlier = {{"marrowline-source.sha256", "from an earlier run\n"}}},
      {.name = "manifest path taken by a folder",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::create_directories(root / "out/0x0101.events.jsonl"); },
       .args = standard,
       .status = 1,
       .err = "Error: create out/0x0101.events.jsonl\n\nCaused by:\n    Is a directory (os error 21)\n"},
      {.name = "digest file path taken by a folder: the manifest stays",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::create_directories(root / "out/0x0101.events.jsonl.sha256"); },
       .args = standard,
       .status = 1,
       .err = "Error: create out/0x0101.events.jsonl.sha256\n\nCaused by:\n    Is a directory (os error 21)\n",
       .out = {true, {"0x0101.events.jsonl"}}},

      // ---- the sky step ----
      {.name = "sky manifest path taken by a folder: the landblock files stay",
       .present = {0x0101},
       .damage = [](const fs::path& root) { fs::create_directories(root / "out/region.sky-events.jsonl"); },
       .args = world_args({"--landblocks", "0x0101", "--sky"}),
       .status = 1,
       .err = "Error: create out/region.sky-events.jsonl\n\nCaused by:\n    Is a directory (os error 21)\n",
       .out = {true, {"0x0101.events.jsonl", "0x0101.events.jsonl.sha256"}},
       .earlier = {{"marrowline-source.sha256", "from an earlier run\n"}}},
  };
}

// Each scenario runs as a test of its own, so they can run side by side.
class E2eFailure : public testing::TestWithParam<Scenario> {};

// gtest calls this to print a parameter in failure messages; without it a Scenario would be shown
// as raw bytes.
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// Each run starts in a fresh temporary folder, so rows share no files and can run side by side.
TEST_P(E2eFailure, ReportStatusAndWhatStaysOnDisk) {
  const Scenario& s = GetParam();
  SCOPED_TRACE(s.name);
  TempDir root("marrowline-e2e");
  auto world = basic_world(s.present);
  // shape edits the records before they are written; damage, after the write, edits the files on
  // disk.
  s.shape(world);
  ASSERT_TRUE(world.write(root.path()));
  s.damage(root.path());
  const auto out = root.path() / "out";
  // The output folder is made only for rows with earlier files; making it always would break rows
  // that expect the run to create no folder.
  if (!s.earlier.empty()) fs::create_directories(out);
  for (const auto& [name, text] : s.earlier) write_file(out / name, text);

  const auto run = run_tool(kTool, root.path(), s.args);
  EXPECT_EQ(run.status, s.status);
  // Every failure, usage errors included, prints nothing on standard output.
  EXPECT_EQ(run.out, "");
  if (s.status == 2) {
    // The parser's wording is its own; only the start of its report is fixed.
    EXPECT_TRUE(run.err.starts_with("error: ")) << run.err;
  } else {
    // Masking removes run-dependent parts of the report, such as source locations, before the
    // exact comparison.
    EXPECT_EQ(masked(run.err), s.err);
  }

  // An assertion, not an expectation: if existence differs, listing the folder below would make no
  // sense.
  ASSERT_EQ(fs::exists(out), s.out.exists);
  if (!s.out.exists) return;
  std::vector<std::string> names;
  // files_below returns a map keyed by name, so the names come out sorted.
  for (const auto& [name, bytes] : files_below(out)) names.push_back(name);
  auto expected = s.out.files;
  for (const auto& [name, text] : s.earlier) {
    // Earlier files must stay, so each is expected even when the row's list omits it, and added
    // once when it names it too.
    if (std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
  }
  // The row's list may be in any order and earlier names are appended, so the expected list is
  // sorted to match the map's order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // Beyond staying present, each earlier file must keep the exact text it was given.
  for (const auto& [name, text] : s.earlier) EXPECT_EQ(read_file(out / name), text) << name;
}

// A FIFO at the setup table's path is refused at once: opening it must not wait for a writer
// that never comes. The timeout only keeps a regression from hanging the suite.
TEST(E2eSetupTable, AFifoIsRefusedWithoutWaiting) {
  TempDir root("marrowline-e2e");
  ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
  fs::remove(root.path() / "wcid_to_setup.json");
  // mkfifo returns 0 on success; with no writer, opening the FIFO for reading would block, which
  // the tool must avoid.
  ASSERT_EQ(::mkfifo((root.path() / "wcid_to_setup.json").c_str(), 0666), 0);
  auto spec = tool_spec(kTool, root.path(), world_args({"--landblocks", "0x0101"}));
  // Set explicitly because run_tool, used elsewhere, takes no timeout; with it a hang shows as
  // timed_out rather than a stalled suite.
  spec.timeout = std::chrono::seconds{30};
  const auto run = run_child(spec);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(masked(run.err), "Error: --setup-table-path `wcid_to_setup.json` is not a regular file\n");
  // Nothing may be written below out: the refusal comes before any landblock is baked.
  EXPECT_EQ(files_below(root.path() / "out"), (std::map<std::string, std::string>{}));
}

// Each typed option swaps two letters of --out or --sky; the parser must still suggest the
// intended one.
TEST(E2eUsage, SwappedLettersInTheShortestOptionsGetATip) {
  struct Case {
    const char* typed;
    const char* meant;
  };
  // "otu" and "uot" swap t with u and u with o; "ksy" and "syk" swap k with s and y with k.
  const Case cases[] = {{"--otu", "--out"}, {"--uot", "--out"}, {"--ksy", "--sky"}, {"--syk", "--sky"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempDir root("marrowline-e2e");
    ASSERT_TRUE(basic_world({0x0101}).write(root.path()));
    auto args = world_args({"--landblocks", "0x0101"});
    // Appended after a runnable command, so the mistyped option is the only fault in the line.
    args.push_back(c.typed);
    const auto run = run_tool(kTool, root.path(), args);
    EXPECT_EQ(run.status, 2);
    // Only the opening of the parser's report is fixed; any text after the tip is not compared.
    EXPECT_TRUE(run.err.starts_with(std::string("error: unexpected argument '") + c.typed + "' found\n\n  tip: a "
                                    "similar argument exists: '" + c.meant + "'\n"))
        << run.err;
    // A usage error stops the run before the output folder is made.
    EXPECT_FALSE(fs::exists(root.path() / "out"));
  }
}

// scenarios() is called once to build every parameter; each test's name comes from its row's name
// through case_name, and gtest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Scenarios, E2eFailure, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) { return case_name(info.param.name); });

}  // namespace
}  // namespace marrowline::test
