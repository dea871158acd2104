#pragma once
// The source manifest "marrowline-source.sha256": one "key<TAB>value<LF>" line each for the input
// digests, the tool's version texts, the region, the landblock counts and the event counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowline::tools {

/// The sky manifest's file name, which is also its key in the source manifest.
inline constexpr std::string_view kSkyManifestName = "region.sky-events.jsonl";

/// What the sky chain step reports, and the sky manifest's line in the source manifest states.
struct SkyChainCounts {
  /// Lines written to the sky manifest.
  std::uint64_t triggers = 0;
  /// Those of them whose emitter did not resolve and that carry a zero graphics object id.
  std::uint64_t skipped_emitter_resolve = 0;
};

/// The manifest text: eight lines, or nine when the sky step ran (`sky` present).
[[nodiscard]] std::string format_manifest(std::string_view portal_hash, std::string_view cell_hash,
                                          std::string_view local_hash, std::string_view setup_table_hash,
                                          std::uint32_t region_did, std::uint64_t baked, std::uint64_t skipped,
                                          std::uint64_t ambient, std::uint64_t anim_sound, std::uint64_t particle,
                                          const std::optional<SkyChainCounts>& sky);

}  // namespace marrowline::tools
