/*
 * Builds the source manifest text in one string: the four input digest lines under fixed keys, the
 * sky manifest's line only when the sky step ran, then the version, region, landblock and
 * event-count lines, each ending in a line feed.
 */
#include "tools/outputs/source_manifest.h"

#include <iterator>

#include <fmt/format.h>

#include "common/version.h"
#include "dat/base_archives.h"

namespace marrowline::tools {

std::string format_manifest(std::string_view portal_hash, std::string_view cell_hash, std::string_view local_hash,
                            std::string_view setup_table_hash, std::uint32_t region_did, std::uint64_t baked,
                            std::uint64_t skipped, std::uint64_t ambient, std::uint64_t anim_sound,
                            std::uint64_t particle, const std::optional<SkyChainCounts>& sky) {
  std::string text;
  auto out = std::back_inserter(text);
  // The keys name the archives by their fixed file names, whatever paths they were read from.
  fmt::format_to(out, "{}\t{}\n", dat::kPortalArchive.file_name, portal_hash);
  fmt::format_to(out, "{}\t{}\n", dat::kCellArchive.file_name, cell_hash);
  fmt::format_to(out, "{}\t{}\n", dat::kLocalArchive.file_name, local_hash);
  fmt::format_to(out, "wcid_to_setup.json\t{}\n", setup_table_hash);
  if (sky) {
    fmt::format_to(out, "{}\tsky_chain triggers={} (skipped_emitter_resolve={})\n", kSkyManifestName,
                   sky->triggers, sky->skipped_emitter_resolve);
  }
  fmt::format_to(out, "bake-tool-version\t{} + {}\n", kLibraryVersion, kCliVersion);
  // Eight upper-case hex digits, zero-padded: a region_did of 0x1300 is written 0x00001300.
  fmt::format_to(out, "region-did\t0x{:08X}\n", region_did);
  fmt::format_to(out, "landblocks\t{} baked, {} skipped\n", baked, skipped);
  // Written without its line feed so that the sky count can join the same line; the feed added
  // below ends it either way.
  fmt::format_to(out, "event-counts\tambient={} anim_sound={} particle={}", ambient, anim_sound, particle);
  if (sky) fmt::format_to(out, " sky_chain={}", sky->triggers);
  text += '\n';
  return text;
}

}  // namespace marrowline::tools
