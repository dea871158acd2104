#include "tools/outputs/source_manifest.h"

#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace marrowline::tools {
namespace {

const std::string kPortal(64, 'a');
const std::string kCell(64, 'b');
const std::string kLocal(64, 'c');
const std::string kTable(64, 'd');

const std::string kInputLines = "client_portal.dat\t" + kPortal + "\n" + "client_cell_1.dat\t" + kCell + "\n" +
                                "client_local_English.dat\t" + kLocal + "\n" + "wcid_to_setup.json\t" + kTable + "\n";
const std::string kVersionLine = "bake-tool-version\tquorvath-marrowline/0.1.0 + marrowline-cli/0.1.0\n";

TEST(SourceManifest, FormatsEightOrNineLines) {
  struct Case {
    const char* name;
    std::uint32_t region_did;
    std::uint64_t baked, skipped, ambient, anim_sound, particle;
    std::optional<SkyChainCounts> sky;
    std::string expected;
  };
  const Case cases[] = {
      {"without sky", 0x13000000, 25, 5, 85, 791, 141, std::nullopt,
       kInputLines + kVersionLine + "region-did\t0x13000000\n" + "landblocks\t25 baked, 5 skipped\n" +
           "event-counts\tambient=85 anim_sound=791 particle=141\n"},
      {"with sky", 0x13000000, 25, 5, 85, 791, 141, SkyChainCounts{40, 10},
       kInputLines + "region.sky-events.jsonl\tsky_chain triggers=40 (skipped_emitter_resolve=10)\n" + kVersionLine +
           "region-did\t0x13000000\n" + "landblocks\t25 baked, 5 skipped\n" +
           "event-counts\tambient=85 anim_sound=791 particle=141 sky_chain=40\n"},
      {"sky step without triggers", 0x13000000, 1, 0, 2, 0, 0, SkyChainCounts{0, 0},
       kInputLines + "region.sky-events.jsonl\tsky_chain triggers=0 (skipped_emitter_resolve=0)\n" + kVersionLine +
           "region-did\t0x13000000\n" + "landblocks\t1 baked, 0 skipped\n" +
           "event-counts\tambient=2 anim_sound=0 particle=0 sky_chain=0\n"},
      {"empty landblock list, region 1", 1, 0, 0, 0, 0, 0, std::nullopt,
       kInputLines + kVersionLine + "region-did\t0x00000001\n" + "landblocks\t0 baked, 0 skipped\n" +
           "event-counts\tambient=0 anim_sound=0 particle=0\n"},
      {"large counts, upper-case DID", 0xABCDEF12, UINT64_MAX, 0, 0, UINT64_MAX, 7, SkyChainCounts{UINT64_MAX, 3},
       kInputLines + "region.sky-events.jsonl\tsky_chain triggers=18446744073709551615 (skipped_emitter_resolve=3)\n" +
           kVersionLine + "region-did\t0xABCDEF12\n" + "landblocks\t18446744073709551615 baked, 0 skipped\n" +
           "event-counts\tambient=0 anim_sound=18446744073709551615 particle=7 sky_chain=18446744073709551615\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_manifest(kPortal, kCell, kLocal, kTable, c.region_did, c.baked, c.skipped, c.ambient,
                              c.anim_sound, c.particle, c.sky),
              c.expected);
  }
}

}  // namespace
}  // namespace marrowline::tools
