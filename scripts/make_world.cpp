// make_world <folder>: writes a small demo world that the marrowline command can bake.
//
// The world is made to show every kind of output and every recoverable warning:
// - region 0x13000000 with terrain, scene and sound tables (so landblocks get ambient lines) and a
//   sky description whose objects name scripts directly and through setup models; one sky script
//   names an emitter that is not in the archive, so the sky step warns;
// - a 4 × 8 rectangle of landblocks, 0xA9B0..0xACB7, of which two are missing from the cell
//   archive, so the bake skips them with a warning;
// - creatures (setup models with motion tables, animations carrying sound hooks and default
//   physics scripts carrying particle hooks), spawned on the landblocks by the spawn lists; one
//   spawn line is malformed, so the bake warns about it;
// - the setup table and landblocks.txt listing the rectangle.
//
// Everything random comes from one std::mt19937 with a fixed seed. The engine's output sequence
// is fixed by the C++ standard; the standard distributions are not, so values are cut from the
// raw output by hand. The order of evaluation of function arguments is not fixed either, so
// every throw of the dice is a statement of its own. The world is then the same on every
// platform and every run.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tests/support/world_builder.h"
#include "tests/support/world_records.h"

namespace {

using namespace marrowline;
using marrowline::test::Storage;
using marrowline::test::WorldBuilder;

// ---- dice ----

class Dice {
 public:
  /// 0 .. n - 1.
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  /// true once in `n` throws, on average.
  bool one_in(std::uint32_t n) { return below(n) == 0; }
  /// A float from `low` to `high` in steps of 1/1000 of the span.
  float between(float low, float high) { return low + (high - low) * static_cast<float>(below(1001)) / 1000.0f; }
  template <class T>
  const T& pick(const std::vector<T>& items) { return items[below(static_cast<std::uint32_t>(items.size()))]; }

 private:
  std::mt19937 engine_{20240611u};
};

// ---- the ids the world uses ----

constexpr std::uint32_t kRegionId = 0x13000000;
constexpr std::uint16_t kFirstLandblock = 0xA9B0;  // x 0xA9..0xAC, y 0xB0..0xB7
constexpr std::uint16_t kLastLandblock = 0xACB7;
// Listed in landblocks.txt but absent from the cell archive.
constexpr std::array<std::uint16_t, 2> kMissingLandblocks{0xAAB3, 0xABB6};

// The sky's own script names this emitter, which the portal archive does not hold.
constexpr std::uint32_t kMissingEmitter = 0x320001FF;
// Named by one setup table entry but absent from the portal archive.
constexpr std::uint32_t kMissingSetup = 0x020001FF;

// ---- region ----

struct TerrainKind {
  const char* name;
  /// Scene entry for scene types 0..3 of this terrain.
  std::vector<std::uint32_t> scenes;
};

// Terrain types in table order; scene entries index kScenes below.
const std::vector<TerrainKind> kTerrainKinds{
    {"Grassland", {0, 1, 2, 0}}, {"Forest", {1, 2, 1, 3}}, {"Desert", {4, 4, 0}},
    {"Snow", {5, 3}},            {"Water", {6, 6, 6, 6}},  {"Road", {0}},
};

// Scene entries: the sound table each one plays; -1 is a scene without ambient sound.
const std::vector<std::int32_t> kSceneSoundTables{0, 1, 2, 1, 3, -1, 4};

dat::AmbientSTBDesc sound_table(Dice& dice, std::uint32_t stb_id, std::uint32_t sound_count) {
  dat::AmbientSTBDesc table{stb_id, {}};
  for (std::uint32_t i = 0; i < sound_count; ++i) {
    dat::AmbientSound sound;
    sound.s_type = 1 + dice.below(40);
    sound.volume = dice.between(0.2f, 1.0f);
    // A base chance of 0 marks a continuous sound.
    const bool continuous = dice.one_in(3);
    sound.base_chance = continuous ? 0.0f : dice.between(0.01f, 0.5f);
    sound.min_rate = dice.between(1.0f, 10.0f);
    sound.max_rate = dice.between(10.0f, 60.0f);
    table.ambient_sounds.push_back(sound);
  }
  return table;
}

dat::SkyDesc sky_description() {
  // Day groups and what their sky objects show. Objects with a script id of their own play it;
  // objects with script id 0 play the default script of the setup model their object id names.
  dat::DayGroup clear{0.6f, "Clear skies", {}, {}};
  clear.sky_objects = {test::sky_object(0x01000301, 0x33000301, 0.20f, 0.80f),   // sun glare
                       test::sky_object(0x02000310, 0, 0.00f, 1.00f)};          // drifting clouds
  dat::DayGroup storm{0.3f, "Storm \"Ashfall\"", {}, {}};
  storm.sky_objects = {test::sky_object(0x01000302, 0x33000302, 0.00f, 1.00f),   // lightning, one emitter missing
                       test::sky_object(0x02000310, 0, 0.25f, 0.75f)};
  dat::DayGroup overcast{0.1f, "Overcast", {}, {}};  // no sky objects: still takes its index
  dat::SkyDesc sky;
  sky.day_groups = {clear, storm, overcast};
  return sky;
}

void add_region(WorldBuilder& world, Dice& dice) {
  dat::Region region;
  region.id = kRegionId;
  region.name = "Demo Isles";
  region.game_time.label = "Demo calendar";
  for (const auto& kind : kTerrainKinds) region.terrain_info.terrain_types.push_back({kind.name, 0, kind.scenes});
  dat::SceneDesc scenes;
  for (const auto stb : kSceneSoundTables) scenes.scene_types.push_back(dat::SceneType{stb, {}});
  region.scene_info = scenes;
  // Sound tables and how many sounds each plays; the fourth plays none.
  const std::array<std::uint32_t, 5> sound_counts{2, 3, 1, 0, 2};
  dat::SoundDesc sounds;
  for (std::uint32_t t = 0; t < sound_counts.size(); ++t) {
    sounds.stb_descs.push_back(sound_table(dice, 0x20000001 + t, sound_counts[t]));
  }
  region.sound_info = sounds;
  region.sky_info = sky_description();
  world.region(kRegionId, region);

  // The sky's own scripts, setup and emitters.
  world.physics_script(0x33000301, test::script_with(0x33000301, {test::at_time(0.0, test::particle_hook(0x32000301, 0))}));
  world.physics_script(0x33000302,
                       test::script_with(0x33000302, {test::at_time(0.0, test::particle_hook(0x32000302, 0)),
                                                      test::at_time(0.4, test::sound_hook(0x0A000301)),
                                                      test::at_time(0.5, test::particle_hook(kMissingEmitter, 0, true))}));
  world.setup(0x02000310, test::setup_with(0x02000310, 0, 0x33000310));
  world.physics_script(0x33000310, test::script_with(0x33000310, {test::at_time(1.5, test::particle_hook(0x32000310, 0))}));
  world.particle_emitter(0x32000301, test::emitter_with(0x32000301, 0x01000301));
  world.particle_emitter(0x32000302, test::emitter_with(0x32000302, 0x01000302), Storage::Compressed);
  world.particle_emitter(0x32000310, test::emitter_with(0x32000310, 0x01000310));
}

// ---- creatures ----

struct Creature {
  const char* name;
  std::uint32_t setup;
  /// 0: the creature has no motion table.
  std::uint32_t motion_table;
  /// 0: the creature has no default script.
  std::uint32_t script;
  std::vector<std::uint32_t> wcids;
};

// The fen ox and the bog toad share one script, so on a landblock with both its particle lines
// appear once. The rat has no motion table and the wisp no script.
const std::vector<Creature> kCreatures{
    {"Fen Ox", 0x02000101, 0x09000101, 0x33000101, {1001, 1002}},
    {"Bog Toad", 0x02000102, 0x09000102, 0x33000101, {1010}},
    {"Rat", 0x02000103, 0, 0x33000102, {1020, 1021, 1022}},
    {"Wisp", 0x02000104, 0x09000104, 0, {1030}},
    {"Golem", 0x02000105, 0x09000105, 0x33000103, {1040}},
    {"Ridge Ape", 0x02000106, 0x09000106, 0x33000104, {1050}},
};
constexpr std::uint32_t kFirstCreatureScript = 0x33000101;
constexpr std::uint32_t kCreatureScriptCount = 4;

// Motion keys: the top 16 bits are the stance. 0x3D is the default stance of every table here.
constexpr std::uint32_t kDefaultStance = 0x3D;
constexpr std::uint32_t kReady = 0x003D0001;
constexpr std::uint32_t kWalk = 0x003D0005;
constexpr std::uint32_t kAttack = 0x00420010;

std::vector<std::vector<dat::AnimationHook>> animation_frames(Dice& dice, std::uint32_t sound_base) {
  std::vector<std::vector<dat::AnimationHook>> frames(4 + dice.below(5));
  for (auto& hooks : frames) {
    if (dice.one_in(3)) hooks.push_back(test::sound_hook(sound_base + dice.below(8)));
    if (dice.one_in(4)) {
      const auto sound = sound_base + dice.below(8);
      const auto priority = dice.between(0.0f, 1.0f);
      const auto probability = dice.between(0.5f, 1.0f);
      const auto volume = dice.between(0.3f, 1.0f);
      hooks.push_back(test::sound_params_hook(sound, priority, probability, volume));
    }
    // A footstep dust puff: a particle hook, which the animation-sound baker ignores.
    if (dice.one_in(6)) hooks.push_back(test::particle_hook(0x32000100, 1));
  }
  return frames;
}

// The creature's setup model, and its motion table with four animations of its own.
void add_creature(WorldBuilder& world, Dice& dice, std::uint32_t index, const Creature& creature) {
  world.setup(creature.setup, test::setup_with(creature.setup, creature.motion_table, creature.script));
  if (creature.motion_table == 0) return;

  const std::uint32_t first_animation = 0x03000100 + 4 * index;
  const std::uint32_t sound_base = 0x0A000100 + 0x10 * index;
  for (std::uint32_t a = 0; a < 4; ++a) {
    const auto id = first_animation + a;
    // Every other animation is stored compressed, as the archives do for larger records.
    world.animation(id, test::animation_with_hooks(id, animation_frames(dice, sound_base)),
                    a % 2 ? Storage::Compressed : Storage::Plain);
  }
  dat::MotionTable table;
  table.id = creature.motion_table;
  table.default_stance = kDefaultStance;
  table.motion_map_a[kReady] = test::motion_of({test::anim_range(first_animation)});
  table.motion_map_a[kWalk] = test::motion_of({test::anim_range(first_animation + 1, 1, -1)});
  table.motion_map_b[kAttack] = test::motion_of({test::anim_range(first_animation + 2, 0, 2)});
  table.link_map[kReady][kWalk] = test::motion_of({test::anim_range(first_animation + 3)});
  world.motion_table(creature.motion_table, table);
}

void add_creature_scripts(WorldBuilder& world, Dice& dice) {
  for (std::uint32_t s = 0; s < kCreatureScriptCount; ++s) {
    const std::uint32_t id = kFirstCreatureScript + s;
    std::vector<dat::PhysicsScriptData> entries;
    const auto count = 2 + dice.below(3);
    for (std::uint32_t e = 0; e < count; ++e) {
      const double start = 0.25 * dice.below(9);
      const std::uint32_t emitter = 0x32000100 + dice.below(4);
      const auto part = dice.below(3);
      const bool blocking = dice.one_in(3);
      entries.push_back(test::at_time(start, test::particle_hook(emitter, part, blocking)));
    }
    world.physics_script(id, test::script_with(id, entries), s % 2 ? Storage::Compressed : Storage::Plain);
  }
  for (std::uint32_t e = 0; e < 4; ++e) {
    world.particle_emitter(0x32000100 + e, test::emitter_with(0x32000100 + e, 0x01000100 + e));
  }
}

void add_setup_table(WorldBuilder& world) {
  for (const auto& creature : kCreatures) {
    for (const auto wcid : creature.wcids) world.wcid(wcid, creature.setup);
  }
  world.wcid(1099, kMissingSetup);
}

// ---- landblocks and spawns ----

bool is_missing(std::uint16_t lb) {
  for (const auto missing : kMissingLandblocks) {
    if (lb == missing) return true;
  }
  return false;
}

// Mostly one terrain, with patches of others, each vertex on one of four scene types.
dat::CellLandblock terrain_of(Dice& dice, std::uint16_t lb) {
  const auto main_kind = dice.below(static_cast<std::uint32_t>(kTerrainKinds.size()));
  auto terrain = test::uniform_terrain(lb, test::terrain_word(main_kind, 0));
  terrain.has_objects = dice.below(2);
  for (auto& word : terrain.terrain) {
    const auto kind = dice.one_in(4) ? dice.below(static_cast<std::uint32_t>(kTerrainKinds.size())) : main_kind;
    const auto scene = dice.below(4);
    // Bits 0, 1 and 7..10 carry road and texture details that the bake ignores.
    const auto road = dice.below(4);
    const auto texture = dice.below(16);
    word = static_cast<std::uint16_t>(test::terrain_word(kind, scene) | road | (texture << 7));
  }
  for (auto& h : terrain.height) h = static_cast<std::uint8_t>(dice.below(256));
  return terrain;
}

std::vector<std::string> spawn_lines(Dice& dice) {
  std::vector<std::string> lines;
  const auto count = dice.below(7);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto& creature = dice.pick(kCreatures);
    const auto wcid = creature.wcids[dice.below(static_cast<std::uint32_t>(creature.wcids.size()))];
    const auto x = dice.between(0.0f, 192.0f);
    const auto y = dice.between(0.0f, 192.0f);
    lines.push_back(fmt::format(R"({{"wcid":{},"name":"{}","x":{:.1f},"y":{:.1f}}})", wcid, creature.name, x, y));
    if (dice.one_in(5)) lines.emplace_back();  // blank lines are allowed
  }
  if (dice.one_in(8)) lines.push_back(R"({"wcid":1099,"name":"Forgotten"})");
  return lines;
}

void add_landblocks(WorldBuilder& world, Dice& dice) {
  std::vector<std::string> list{"# Demo landblocks: the rectangle 0xA9B0..0xACB7, one id per line.",
                                "# 0xAAB3 and 0xABB6 are not in the cell archive and are skipped."};
  bool malformed_written = false;
  for (const auto lb : test::landblock_rectangle(kFirstLandblock, kLastLandblock)) {
    list.push_back(fmt::format("0x{:04X}", lb));
    if (is_missing(lb)) continue;
    world.landblock(lb, terrain_of(dice, lb));
    // A few landblocks have no spawn list at all.
    if (dice.one_in(6)) continue;
    auto lines = spawn_lines(dice);
    if (!malformed_written && lines.size() >= 2) {
      // A line cut short, as a crashed export would leave it.
      lines.insert(lines.begin() + 1, R"({"wcid":1001,"name":"Fen Ox")");
      malformed_written = true;
    }
    world.spawns(lb, lines);
  }
  world.landblock_list(list);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_world <folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  Dice dice;
  WorldBuilder world;
  add_region(world, dice);
  for (std::uint32_t i = 0; i < kCreatures.size(); ++i) add_creature(world, dice, i, kCreatures[i]);
  add_creature_scripts(world, dice);
  add_setup_table(world);
  add_landblocks(world, dice);
  if (auto ok = world.write(folder); !ok) {
    std::fprintf(stderr, "make_world: %s\n", ok.error().c_str());
    return 1;
  }
  std::printf("demo world written to %s\n", folder.string().c_str());
  return 0;
}
