#include "tools/run/run.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "common/file_io.h"
#include "dat/error.h"
#include "dat/file_type/region.h"
#include "tools/run/input_files.h"
#include "tools/run/landblock_bake.h"
#include "tools/inputs/landblock_spec.h"
#include "tools/outputs/output_folder.h"
#include "tools/run/out_dir.h"
#include "tools/run/preflight.h"
#include "tools/run/resource_cache.h"
#include "tools/run/setup_table_input.h"
#include "tools/run/sky_step.h"
#include "tools/outputs/source_manifest.h"
#include "tools/outputs/whole_file_write.h"
#include "tools/run/trigger_memo.h"

namespace marrowline::tools {

namespace {

constexpr std::size_t kProgressEvery = 25;

Result<dat::Region> load_region(const dat::DatDatabase& portal, std::uint32_t region_did) {
  auto bytes = portal.get_file(region_did);
  if (!bytes) {
    return std::unexpected(
        context(dat::to_error(bytes.error()), fmt::format("fetch Region 0x{:08X} from portal.dat", region_did)));
  }
  RecordCursor cursor(*bytes);
  auto region = dat::Region::unpack(cursor);
  if (!region) {
    return std::unexpected(context(dat::to_error(region.error()), fmt::format("parse Region 0x{:08X}", region_did)));
  }
  return std::move(*region);
}

struct Totals {
  std::uint64_t baked = 0, skipped = 0, ambient = 0, anim_sound = 0, particle = 0;
};

// The step the run is in, for the report of an allocation that fails. Kept as fixed texts so
// that following the run costs nothing per landblock.
struct Step {
  std::string_view doing = "starting";
  /// The landblock being baked, when the step bakes one.
  std::optional<std::uint16_t> landblock;

  void enter(std::string_view what) {
    doing = what;
    landblock.reset();
  }
  [[nodiscard]] std::string text() const {
    return landblock ? fmt::format("{} 0x{:04X}", doing, *landblock) : std::string(doing);
  }
};

Result<void> run_steps(const Cli& cli, Step& step) {
  step.enter("reading --region-did and --landblocks");
  auto region_did = parse_hex_u32(cli.region_did);
  if (!region_did) return std::unexpected(std::move(region_did.error()));
  auto landblocks = parse_landblock_spec(cli.landblocks);
  if (!landblocks) return std::unexpected(std::move(landblocks.error()));
  spdlog::info("marrowline: --dat-dir={} --landblocks={} ({} LBs) --region-did=0x{:08X} --out={}", path_text(cli.dat_dir),
               cli.landblocks, landblocks->size(), *region_did, path_text(cli.out));

  step.enter("creating --out");
  if (auto ok = create_out_dir(cli.out); !ok) return ok;
  // Held to the end of the run: two runs writing into one folder would leave manifests of both
  // and a source manifest that describes only one. Every output is opened through this handle,
  // so they all land in the folder that was locked, whatever its name stands for meanwhile.
  auto out_handle = hold_out_dir(cli.out);
  if (!out_handle) return std::unexpected(std::move(out_handle.error()));

  step.enter("checking --dat-dir");
  auto check = preflight(cli.dat_dir);
  if (!check) return std::unexpected(std::move(check.error()));
  spdlog::info("pre-flight ok: portal_hash={} cell_hash={} local_hash={}", check->portal_hash.substr(0, 16),
               check->cell_hash.substr(0, 16), check->local_hash.substr(0, 16));

  if (!names_folder(cli.spawns_dir)) {
    return std::unexpected(Error::msg(fmt::format("--spawns-dir `{}` is not a directory", path_text(cli.spawns_dir))));
  }
  step.enter("loading --setup-table-path");
  auto setup_table = load_setup_table(cli.setup_table_path);
  if (!setup_table) return std::unexpected(std::move(setup_table.error()));
  const WcidToSetup& table = setup_table->table;
  const std::string& table_hash = setup_table->digest;
  spdlog::info("wcid_to_setup loaded: {} entries (hash={})", table.size(), table_hash.substr(0, 16));

  const OutputFolder out(std::move(*out_handle), cli.out, identify_inputs(cli, *landblocks));

  step.enter("loading the region record");
  auto region = load_region(check->portal, *region_did);
  if (!region) return std::unexpected(std::move(region.error()));
  ResourceCache cache;
  TriggerMemo memo;
  Totals totals;

  const BakeInputs inputs{*region, check->portal, check->cell, cli.spawns_dir, table, out};
  const auto count = landblocks->size();
  step.enter("baking LB");
  for (std::size_t i = 1; i <= count; ++i) {
    step.landblock = (*landblocks)[i - 1];
    auto outcome = bake_one_lb(inputs, cache, memo, (*landblocks)[i - 1]);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) {
      ++totals.baked;
      totals.ambient += (*outcome)->ambient;
      totals.anim_sound += (*outcome)->anim_sound;
      totals.particle += (*outcome)->particle;
    } else {
      ++totals.skipped;
    }
    if (cli.verbose && i % kProgressEvery == 0) {
      spdlog::info("progress: {}/{} LBs baked ({} skipped so far) \u2014 totals ambient={} anim_sound={} particle={}", i,
                   count, totals.skipped, totals.ambient, totals.anim_sound, totals.particle);
    }
  }

  std::optional<SkyChainCounts> sky;
  if (cli.sky) {
    step.enter("baking the sky chain");
    auto counts = bake_sky_chain(*region, check->portal, cache, out);
    if (!counts) return std::unexpected(std::move(counts.error()));
    sky = *counts;
    spdlog::info("sky-chain: {} triggers baked (skipped_emitter_resolve={})", sky->triggers,
                 sky->skipped_emitter_resolve);
  }

  step.enter("writing the source manifest");
  const auto manifest = format_manifest(check->portal_hash, check->cell_hash, check->local_hash, table_hash,
                                        *region_did, totals.baked, totals.skipped, totals.ambient,
                                        totals.anim_sound, totals.particle, sky);
  if (auto ok = write_whole_file(out, "marrowline-source.sha256", manifest, "write"); !ok) return ok;

  // Written past the logger so the summary shows at every log level. A failed write (standard
  // error closed, or a pipe whose reader went away) is dropped: the outputs are complete.
  const auto sky_part = sky ? fmt::format(" sky_chain={}", sky->triggers) : std::string();
  const auto total = totals.ambient + totals.anim_sound + totals.particle + (sky ? sky->triggers : 0);
  const auto summary = fmt::format("marrowline done: {} LBs baked, {} skipped \u2014 ambient={} anim_sound={} particle={}{} (total events = {})\n",
                                   totals.baked, totals.skipped, totals.ambient, totals.anim_sound, totals.particle,
                                   sky_part, total);
  std::fwrite(summary.data(), 1, summary.size(), stderr);
  std::fflush(stderr);
  return {};
}

}  // namespace

Result<void> run(const Cli& cli) {
  Step step;
  try {
    return run_steps(cli, step);
  } catch (const std::bad_alloc&) {
    // Everything the steps held is released by now, so the report has the memory it needs.
    return std::unexpected(Error::msg(fmt::format("out of memory while {}", step.text())));
  }
}

}  // namespace marrowline::tools
