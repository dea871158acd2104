// make_bench_world <folder> [default|no-spawns|portal-heavy]: writes a full-size world for the
// whole-run benchmark, laid out like the demo world:
//
//   <folder>/dat/client_portal.dat         ~400 MiB: region with sky, creatures, filler records
//   <folder>/dat/client_cell_1.dat         ~1 GiB: all 255 × 255 terrain records, one filler each
//   <folder>/dat/client_local_English.dat  ~100 MiB of filler records
//   <folder>/spawns/0x{:04X}.spawns.jsonl  for most landblocks (none in "no-spawns")
//   <folder>/wcid_to_setup.json
//
// "portal-heavy" has four times the creatures, richer motion tables and denser spawn lists, so
// the portal-record side of the bake dominates.
//
// Memory stays bounded: the large records are generated while the archive is written, from a
// seed derived from their id, so nothing but the archive layout is held. Every value comes from a
// fixed integer mixer, never from the standard distributions, so the world is the same bytes on
// every platform and every run.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tests/support/archive_writer.h"
#include "tests/support/entity_writer.h"
#include "tests/support/region_writer.h"
#include "tests/support/world_records.h"

namespace {

using namespace marrowline;
using test::ArchiveWriter;

// ---- dice ----

[[nodiscard]] std::uint64_t mix(std::uint64_t x) {
  // splitmix64's finaliser: every input bit reaches every output bit.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A deterministic stream of numbers. The seed goes through mix first, so neighbouring seeds such
// as consecutive landblock ids start far apart; each draw applies mix to the previous state.
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : state_(mix(seed)) {}
  std::uint64_t next() { return state_ = mix(state_); }
  /// 0 .. n - 1.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
  // True on about 1 draw in n: one_in(8) is true when below(8) gives 0.
  bool one_in(std::uint32_t n) { return below(n) == 0; }
  /// A float from `low` to `high` in steps of 1/1000 of the span.
  float between(float low, float high) { return low + (high - low) * static_cast<float>(below(1001)) / 1000.0f; }

 private:
  std::uint64_t state_;
};

// Fills `out` with `size` bytes of seeded noise: cheap to make, and incompressible like real
// texture and sound data.
void noise(std::vector<std::byte>& out, std::uint64_t seed, std::size_t size) {
  out.resize(size);
  std::uint64_t state = mix(seed);
  std::size_t at = 0;
  // Whole 8-byte words are copied straight from successive states.
  for (; at + 8 <= size; at += 8) {
    state = mix(state);
    std::memcpy(out.data() + at, &state, 8);
  }
  state = mix(state);
  // The tail uses the bytes of one extra state. For size 13, bytes 8..12 take bytes 0..4 of that
  // state, since at % 8 runs 0..4.
  for (; at < size; ++at) out[at] = static_cast<std::byte>(state >> (8 * (at % 8)));
}

// ---- what a variant holds ----

struct Variant {
  // The defaults are the "default" variant; the other entries in kVariants override only the
  // fields they name.
  std::string_view name;
  bool spawns = true;
  std::uint32_t setups = 3000;
  std::uint32_t motion_tables = 1000;
  std::uint32_t animations_per_table = 4;
  std::uint32_t max_frames = 8;
  std::uint32_t scripts = 800;
  std::uint32_t emitters = 400;
  std::uint32_t max_spawns_per_landblock = 8;
  /// One keyframe in this many carries a sound hook (and as often a sound with parameters).
  std::uint32_t sound_hook_one_in = 12;
};

// main picks one of these by name; a variant name not listed here is rejected.
constexpr Variant kVariants[] = {
    {.name = "default"},
    {.name = "no-spawns", .spawns = false},
    {.name = "portal-heavy",
     .setups = 12000,
     .motion_tables = 4000,
     .animations_per_table = 8,
     .max_frames = 12,
     .scripts = 3000,
     .emitters = 1500,
     .max_spawns_per_landblock = 16,
     .sound_hook_one_in = 16},
};

// ---- ids ----

constexpr std::uint32_t kRegionId = 0x13000000;
// Record n of each kind gets id base + n, so a kind's ids are consecutive from its base.
constexpr std::uint32_t kSetupBase = 0x02000000;
constexpr std::uint32_t kMotionTableBase = 0x09000000;
constexpr std::uint32_t kAnimationBase = 0x03000000;
constexpr std::uint32_t kScriptBase = 0x33000000;
constexpr std::uint32_t kEmitterBase = 0x32000000;
constexpr std::uint32_t kSoundBase = 0x0A000000;
constexpr std::uint32_t kPortalFillerBase = 0x06000000;
constexpr std::uint32_t kLocalFillerBase = 0x21000000;
// Setup s gets the two wcids kFirstWcid + 2s and kFirstWcid + 2s + 1; for example, setup 3 gets
// 10006 and 10007.
constexpr std::uint32_t kFirstWcid = 10000;
constexpr std::uint32_t kWcidsPerSetup = 2;

// 32 terrain kinds with 4 scene types each give 128 scene types in the region.
constexpr std::uint32_t kTerrainKinds = 32;
constexpr std::uint32_t kSceneTypesPerTerrain = 4;
constexpr std::uint32_t kSoundTables = 64;

// Sizes aimed at: the cell archive ~1 GiB, the portal ~400 MiB, the local ~100 MiB.
constexpr std::uint32_t kCellFillerMin = 12 * 1024, kCellFillerSpan = 8 * 1024;
// Portal fillers run from 48 to just under 80 KiB, about 64 KiB on average, and 6000 of them make
// roughly 375 MiB. The 65025 cell fillers average about 16 KiB, near 1 GiB.
constexpr std::uint32_t kPortalFillers = 6000, kPortalFillerMin = 48 * 1024, kPortalFillerSpan = 32 * 1024;
// 1600 local fillers at about 64 KiB each make roughly 100 MiB.
constexpr std::uint32_t kLocalFillers = 1600, kLocalFillerMin = 48 * 1024, kLocalFillerSpan = 32 * 1024;

// ---- portal ----

dat::Region region_of(const Variant& v) {
  // The region's dice are seeded by its id, so the region comes out the same on every run.
  Dice dice(kRegionId);
  dat::Region region;
  region.id = kRegionId;
  region.name = "Benchmark Expanse";
  region.game_time.label = "Benchmark calendar";
  dat::SceneDesc scenes;
  for (std::uint32_t t = 0; t < kTerrainKinds; ++t) {
    std::vector<std::uint32_t> scene_entries;
    for (std::uint32_t s = 0; s < kSceneTypesPerTerrain; ++s) {
      // Scene indices are handed out in order, so terrain t's scene s is index t * 4 + s; for
      // example, terrain 2, scene 1 is index 9.
      scene_entries.push_back(static_cast<std::uint32_t>(scenes.scene_types.size()));
      // One scene in eight plays no ambient sound.
      const std::int32_t stb = dice.one_in(8) ? -1 : static_cast<std::int32_t>(dice.below(kSoundTables));
      scenes.scene_types.push_back(dat::SceneType{stb, {}});
    }
    region.terrain_info.terrain_types.push_back({fmt::format("Terrain {}", t), 0, scene_entries});
  }
  region.scene_info = scenes;
  dat::SoundDesc sounds;
  for (std::uint32_t t = 0; t < kSoundTables; ++t) {
    dat::AmbientSTBDesc table{0x20000001 + t, {}};
    // 0 to 4 sounds, so some tables are empty, which a trigger's sound list allows.
    const auto count = dice.below(5);
    for (std::uint32_t i = 0; i < count; ++i) {
      dat::AmbientSound sound;
      sound.s_type = 1 + dice.below(40);
      sound.volume = dice.between(0.2f, 1.0f);
      // A base chance of 0 is what bake_ambient_manifest marks as continuous.
      sound.base_chance = dice.one_in(3) ? 0.0f : dice.between(0.01f, 0.5f);
      sound.min_rate = dice.between(1.0f, 10.0f);
      sound.max_rate = dice.between(10.0f, 60.0f);
      table.ambient_sounds.push_back(sound);
    }
    sounds.stb_descs.push_back(table);
  }
  region.sound_info = sounds;

  dat::SkyDesc sky;
  for (std::uint32_t g = 0; g < 6; ++g) {
    dat::DayGroup group{dice.between(0.0f, 1.0f), fmt::format("Sky {}", g), {}, {}};
    for (std::uint32_t o = 0; o < 8; ++o) {
      const float start = dice.between(0.0f, 0.5f);
      const float end = dice.between(0.5f, 1.0f);
      // Half the objects play a script of their own, half their setup's default script.
      if (dice.one_in(2)) {
        // With a nonzero script id, sky_object_script takes the script directly. The object id g *
        // 16 + o past 0x01000000 is unique for up to 16 objects a group; for example, g = 2 and o
        // = 3 give 0x01000023.
        group.sky_objects.push_back(test::sky_object(0x01000000 + g * 16 + o, kScriptBase + dice.below(v.scripts), start, end));
      } else {
        // A script id of 0 makes sky_object_script follow the setup model's default script.
        group.sky_objects.push_back(test::sky_object(kSetupBase + dice.below(v.setups), 0, start, end));
      }
    }
    sky.day_groups.push_back(group);
  }
  region.sky_info = sky;
  return region;
}

// For example, with 1000 tables setup 19 gets none and setup 1004 gets base + 4.
std::uint32_t motion_table_of_setup(const Variant& v, std::uint32_t s) {
  // One setup in ten has no motion table; the rest share tables three to one.
  return s % 10 == 9 ? 0 : kMotionTableBase + s % v.motion_tables;
}
std::uint32_t script_of_setup(const Variant& v, std::uint32_t s) {
  // One setup in seven has no default script; for example, setup 6 gets none. The rest are spread
  // over the scripts by a multiplicative hash that wraps at 32 bits, shifted and taken modulo the
  // script count.
  return s % 7 == 6 ? 0 : kScriptBase + (s * 2654435761u >> 8) % v.scripts;
}

std::vector<std::vector<dat::AnimationHook>> animation_frames(const Variant& v, Dice& dice) {
  // Between 2 and max_frames frames: with 8, below(7) gives 0..6, so 2..8 frames. max_frames must
  // be at least 2, or below receives 0.
  std::vector<std::vector<dat::AnimationHook>> frames(2 + dice.below(v.max_frames - 1));
  for (auto& hooks : frames) {
    if (dice.one_in(v.sound_hook_one_in)) hooks.push_back(test::sound_hook(kSoundBase + dice.below(4096)));
    if (dice.one_in(v.sound_hook_one_in)) {
      const auto sound = kSoundBase + dice.below(4096);
      const auto priority = dice.between(0.0f, 1.0f);
      const auto probability = dice.between(0.5f, 1.0f);
      const auto volume = dice.between(0.3f, 1.0f);
      hooks.push_back(test::sound_params_hook(sound, priority, probability, volume));
    }
    // Particle hooks on animation frames give the sound baker hook types it has to skip.
    if (dice.one_in(6)) hooks.push_back(test::particle_hook(kEmitterBase + dice.below(v.emitters), 1));
  }
  return frames;
}

void add_creatures(ArchiveWriter& portal, const Variant& v) {
  for (std::uint32_t s = 0; s < v.setups; ++s) {
    const auto id = kSetupBase + s;
    portal.add_file(id, test::encode_setup_model(test::setup_with(id, motion_table_of_setup(v, s), script_of_setup(v, s))));
  }
  // A motion key carries stance kStances[a % 3] in its high 16 bits, and table t's default stance
  // is kStances[t % 3]. For example, in table 1, key 1 is 0x003C0002, which is in its default
  // stance 0x3C.
  constexpr std::uint32_t kStances[] = {0x3D, 0x3C, 0x42};
  for (std::uint32_t t = 0; t < v.motion_tables; ++t) {
    // Seeding per table lets each table's animations and maps be rebuilt from the table's id
    // alone.
    Dice dice(kMotionTableBase + t);
    // Each table owns a consecutive run of animation ids; for example, table 2 with 4 per table
    // uses base + 8 to base + 11.
    const auto first_animation = kAnimationBase + t * v.animations_per_table;
    for (std::uint32_t a = 0; a < v.animations_per_table; ++a) {
      const auto id = first_animation + a;
      const auto bytes = test::encode_animation(test::animation_with_hooks(id, animation_frames(v, dice)));
      // A quarter of the animations are stored compressed, as archives do for larger records.
      if (a % 4 == 1) {
        portal.add_compressed(id, bytes);
      } else {
        portal.add_file(id, bytes);
      }
    }
    dat::MotionTable table;
    table.id = kMotionTableBase + t;
    table.default_stance = kStances[t % 3];
    for (std::uint32_t a = 0; a < v.animations_per_table; ++a) {
      const auto key = (kStances[a % 3] << 16) | (a + 1);
      auto motion = test::motion_of({test::anim_range(first_animation + a, 0, dice.one_in(3) ? 1 : -1)});
      // Even-numbered motions go to motion_map_a and odd ones to motion_map_b, so both kinds 0 and
      // 1 appear.
      if (a % 2 == 0) {
        table.motion_map_a[key] = motion;
      } else {
        table.motion_map_b[key] = motion;
      }
      // Each motion links to the next key with the next animation; the last has no successor, so 4
      // animations give 3 links.
      if (a + 1 < v.animations_per_table) table.link_map[key][key + 1] = test::motion_of({test::anim_range(first_animation + a + 1)});
    }
    portal.add_file(table.id, test::encode_motion_table(table));
  }
  for (std::uint32_t s = 0; s < v.scripts; ++s) {
    Dice dice(kScriptBase + s);
    const auto id = kScriptBase + s;
    std::vector<dat::PhysicsScriptData> entries;
    // 1 to 5 entries; start times are multiples of 0.25, from 0 to 2.0.
    const auto count = 1 + dice.below(5);
    for (std::uint32_t e = 0; e < count; ++e) {
      const double start = 0.25 * dice.below(9);
      const auto emitter = kEmitterBase + dice.below(v.emitters);
      const auto part = dice.below(3);
      const bool blocking = dice.one_in(3);
      entries.push_back(test::at_time(start, test::particle_hook(emitter, part, blocking)));
    }
    const auto bytes = test::encode_physics_script(test::script_with(id, entries));
    // Odd-numbered scripts are stored compressed, so script fetches cover both storage forms.
    if (s % 2) {
      portal.add_compressed(id, bytes);
    } else {
      portal.add_file(id, bytes);
    }
  }
  for (std::uint32_t e = 0; e < v.emitters; ++e) {
    const auto id = kEmitterBase + e;
    const auto bytes = test::encode_particle_emitter(test::emitter_with(id, 0x01000000 + e));
    // Every fifth emitter is stored compressed.
    if (e % 5 == 0) {
      portal.add_compressed(id, bytes);
    } else {
      portal.add_file(id, bytes);
    }
  }
}

void add_fillers(ArchiveWriter& archive, std::uint32_t base, std::uint32_t count, std::uint32_t min,
                 std::uint32_t span) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto id = base + i;
    // The size, from min up to min + span - 1, follows from the id alone, so it is known before
    // the bytes exist. The generator captures by value because it runs later, while the archive is
    // written.
    const auto size = min + static_cast<std::uint32_t>(mix(id) % span);
    archive.add_generated(id, size, [id, size](std::vector<std::byte>& out) { noise(out, id, size); });
  }
}

// ---- cell ----

dat::CellLandblock terrain_of(std::uint16_t lb) {
  // The dice are seeded by the landblock id, so every landblock's terrain can be regenerated
  // alone.
  Dice dice(lb);
  const auto main_kind = dice.below(kTerrainKinds);
  auto terrain = test::uniform_terrain(lb, test::terrain_word(main_kind, 0));
  terrain.has_objects = dice.below(2);
  for (auto& word : terrain.terrain) {
    // About three words in four keep the landblock's main kind; the rest pick any kind.
    const auto kind = dice.one_in(4) ? dice.below(kTerrainKinds) : main_kind;
    const auto scene = dice.below(kSceneTypesPerTerrain);
    const auto road = dice.below(4);
    const auto texture = dice.below(16);
    // The road value (0..3) and the texture (0..15, shifted left by 7) are ORed into the word that
    // terrain_word builds.
    word = static_cast<std::uint16_t>(test::terrain_word(kind, scene) | road | (texture << 7));
  }
  for (auto& h : terrain.height) h = static_cast<std::uint8_t>(dice.below(256));
  return terrain;
}

// x and y each run 0..0xFE, giving 255 × 255 = 65025 landblocks with id x << 8 | y; for example, x
// = y = 0x7F gives 0x7F7F. 0xFF is never used.
std::vector<std::uint16_t> all_landblocks() {
  std::vector<std::uint16_t> lbs;
  for (std::uint32_t x = 0; x <= 0xFE; ++x) {
    for (std::uint32_t y = 0; y <= 0xFE; ++y) lbs.push_back(static_cast<std::uint16_t>(x << 8 | y));
  }
  return lbs;
}

// ---- files beside the archives ----

std::string spawn_text(const Variant& v, std::uint16_t lb) {
  // The offset keeps a landblock's spawn dice apart from its terrain dice, which are seeded by the
  // bare id.
  Dice dice(0x5000000ull + lb);
  std::string text;
  // 0 to max spawns, so some spawn files are empty.
  const auto count = dice.below(v.max_spawns_per_landblock + 1);
  const auto wcids = v.setups * kWcidsPerSetup;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Every wcid falls within the range written to wcid_to_setup.json below.
    const auto wcid = kFirstWcid + dice.below(wcids);
    const auto x = dice.between(0.0f, 192.0f);
    const auto y = dice.between(0.0f, 192.0f);
    // The doubled braces are fmt's escape for literal JSON braces.
    text += fmt::format(R"({{"wcid":{},"name":"Creature {}","x":{:.1f},"y":{:.1f},"z":0.0,"gen":{{"delay":600,"max":3}}}})",
                        wcid, wcid, x, y);
    text += '\n';
  }
  return text;
}

bool write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // The stream's state after close reflects a failure at open, write or close.
  return static_cast<bool>(out);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "make_bench_world: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Exit code 2 means wrong usage, and fail() returns 1 for every other error.
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_bench_world <folder> [default|no-spawns|portal-heavy]\n");
    return 2;
  }
  const std::string_view wanted = argc == 3 ? argv[2] : "default";
  const Variant* variant = nullptr;
  for (const auto& v : kVariants) {
    if (v.name == wanted) variant = &v;
  }
  if (!variant) return fail(fmt::format("unknown variant `{}`", wanted));
  const auto& v = *variant;

  const std::filesystem::path folder = argv[1];
  const auto dat_dir = folder / "dat";
  const auto spawns_dir = folder / "spawns";
  std::error_code ec;
  // The spawns folder is created only if the dat folder was; either failure leaves ec set.
  std::filesystem::create_directories(dat_dir, ec);
  if (!ec) std::filesystem::create_directories(spawns_dir, ec);
  if (ec) return fail(fmt::format("cannot create folders in {}: {}", folder.string(), ec.message()));

  {
    // Each writer lives in its own block, so it is destroyed before the next archive starts.
    ArchiveWriter portal;
    portal.add_file(kRegionId, test::encode_region(region_of(v)));
    add_creatures(portal, v);
    add_fillers(portal, kPortalFillerBase, kPortalFillers, kPortalFillerMin, kPortalFillerSpan);
    if (auto ok = portal.write(dat_dir / "client_portal.dat"); !ok) return fail(ok.error());
  }
  const auto landblocks = all_landblocks();
  {
    // Cell archives use small blocks, so a terrain record spans two of them.
    ArchiveWriter cell(test::ArchiveOptions{.block_size = 256});
    for (const auto lb : landblocks) {
      // The size is declared as 251 bytes, the terrain record size bench_world.h gives.
      cell.add_generated(dat::terrain_record_id(lb), 251,
                         [lb](std::vector<std::byte>& out) { out = test::encode_cell_landblock(terrain_of(lb)); });
      // A filler record per landblock, standing for its indoor cells.
      const std::uint32_t id = std::uint32_t{lb} << 16 | 0x0100;
      const auto size = kCellFillerMin + static_cast<std::uint32_t>(mix(id) % kCellFillerSpan);
      cell.add_generated(id, size, [id, size](std::vector<std::byte>& out) { noise(out, id, size); });
    }
    if (auto ok = cell.write(dat_dir / "client_cell_1.dat"); !ok) return fail(ok.error());
  }
  {
    ArchiveWriter local;
    add_fillers(local, kLocalFillerBase, kLocalFillers, kLocalFillerMin, kLocalFillerSpan);
    if (auto ok = local.write(dat_dir / "client_local_English.dat"); !ok) return fail(ok.error());
  }

  if (v.spawns) {
    for (const auto lb : landblocks) {
      // One landblock in eight has no spawn list.
      if (mix(lb) % 8 == 0) continue;
      // For example, landblock 0x7F7F gets 0x7F7F.spawns.jsonl.
      if (!write_text(spawns_dir / fmt::format("0x{:04X}.spawns.jsonl", lb), spawn_text(v, lb))) {
        return fail(fmt::format("cannot write the spawn list of 0x{:04X}", lb));
      }
    }
  }

  std::string table = "{";
  // The first pair is preceded by a newline only and each later pair by ",\n", so the object has
  // no trailing comma.
  const char* separator = "\n";
  for (std::uint32_t s = 0; s < v.setups; ++s) {
    for (std::uint32_t k = 0; k < kWcidsPerSetup; ++k) {
      // Ids print in decimal; for example, setup 0 writes "10000": 33554432 and "10001": 33554432.
      table += fmt::format("{}  \"{}\": {}", separator, kFirstWcid + s * kWcidsPerSetup + k, kSetupBase + s);
      separator = ",\n";
    }
  }
  table += "\n}\n";
  if (!write_text(folder / "wcid_to_setup.json", table)) return fail("cannot write wcid_to_setup.json");

  std::printf("bench world (%s) written to %s\n", std::string(v.name).c_str(), folder.string().c_str());
  return 0;
}
