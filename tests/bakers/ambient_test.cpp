#include "bakers/ambient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "dat/lib.h"
#include "tests/support/demo_world.h"
#include "tests/support/files.h"

namespace marrowline::bakers {
namespace {

constexpr std::uint16_t word(std::uint32_t terrain_type, std::uint32_t scene_type) {
  return static_cast<std::uint16_t>((scene_type << 11) | (terrain_type << 2));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Terrain type 0 maps scene types 0..5 to scene entries that exercise each resolution test, and
// scene type 16 (only its highest bit set) to a second route into sound table 1;
// terrain type 1 maps scene type 0 to a second route into sound table 1; terrain type 2 has no
// scene indices at all.
dat::Region ambient_region() {
  dat::Region r;
  r.parts_mask = 0x03;
  r.terrain_info.terrain_types = {
      dat::TerrainType{"t0", 0, {0, 1, 9, 2, 3, 5, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 1}},
      dat::TerrainType{"t1", 0, {4}},
      dat::TerrainType{"t2", 0, {}},
  };
  r.scene_info = dat::SceneDesc{{
      dat::SceneType{0, {}},
      dat::SceneType{1, {}},
      dat::SceneType{-1, {}},  // stored 0xFFFFFFFF
      dat::SceneType{2, {}},   // equal to the number of sound tables
      dat::SceneType{1, {}},
      dat::SceneType{std::numeric_limits<std::int32_t>::min(), {}},  // stored 0x80000000
  }};
  r.sound_info = dat::SoundDesc{{
      dat::AmbientSTBDesc{0x20000001,
                          {{5, 0.9f, 0.0f, 1.0f, 2.0f},
                           {6, -0.0f, -0.0f, 3.0f, 4.0f},
                           {7, 0.1f, kNaN, 5.0f, 6.0f},
                           {8, 0.2f, 0.5f, -7.0f, 8.0f}}},
      dat::AmbientSTBDesc{0x20000002, {}},
  }};
  return r;
}

dat::CellLandblock landblock(std::uint16_t fill, std::vector<std::pair<std::size_t, std::uint16_t>> at = {}) {
  dat::CellLandblock lb;
  lb.terrain.fill(fill);
  for (auto [v, w] : at) lb.terrain[v] = w;
  return lb;
}

std::vector<std::uint32_t> vertices_except(std::vector<std::uint32_t> skipped) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t v = 0; v < 81; ++v) {
    if (std::find(skipped.begin(), skipped.end(), v) == skipped.end()) out.push_back(v);
  }
  return out;
}

struct Want {
  std::uint32_t terrain_type, scene_type, scene_info_idx;
  std::int32_t stb_index;
  std::uint32_t stb_id;
  std::vector<std::uint32_t> vertex_indices;
  std::size_t sound_count;
};

void expect_triggers(const std::vector<AmbientTrigger>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& g = got[i];
    const auto& w = want[i];
    EXPECT_EQ(g.terrain_type, w.terrain_type);
    EXPECT_EQ(g.scene_type, w.scene_type);
    EXPECT_EQ(g.scene_info_idx, w.scene_info_idx);
    EXPECT_EQ(g.stb_index, w.stb_index);
    EXPECT_EQ(g.stb_id, w.stb_id);
    EXPECT_EQ(g.vertex_indices, w.vertex_indices);
    EXPECT_EQ(g.ambient_sounds.size(), w.sound_count);
  }
}

/// Each sound's values bit for bit as the table holds them.
void expect_copied(const std::vector<AmbientTriggerSound>& got, const std::vector<dat::AmbientSound>& table) {
  ASSERT_EQ(got.size(), table.size());
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].s_type, table[i].s_type);
    EXPECT_EQ(bits(got[i].volume), bits(table[i].volume));
    EXPECT_EQ(bits(got[i].base_chance), bits(table[i].base_chance));
    EXPECT_EQ(bits(got[i].min_rate), bits(table[i].min_rate));
    EXPECT_EQ(bits(got[i].max_rate), bits(table[i].max_rate));
  }
}

TEST(AmbientBaker, GroupsResolvesAndOrders) {
  const dat::Region region = ambient_region();
  dat::Region no_scene = region;
  no_scene.scene_info.reset();
  dat::Region no_sound = region;
  no_sound.sound_info.reset();
  const auto all = vertices_except({});
  struct Case {
    const char* name;
    const dat::Region* region;
    dat::CellLandblock landblock;
    std::vector<Want> want;
  };
  const Case cases[] = {
      {"no scene description", &no_scene, landblock(word(0, 0)), {}},
      {"no sound description", &no_sound, landblock(word(0, 0)), {}},
      {"81 equal words make one group", &region, landblock(word(0, 0)), {{0, 0, 0, 0, 0x20000001, all, 4}}},
      {"bits 0, 1 and 7 to 10 take no part", &region, landblock(0x0000, {{5, 0x0783}, {6, 0x0003}}),
       {{0, 0, 0, 0, 0x20000001, all, 4}}},
      // Key (0, 1) comes first although its only word is the last one; both keys reach sound
      // table 1, which has no sounds, and neither trigger is merged away.
      {"ascending key order, whatever the positions", &region,
       landblock(word(2, 0), {{0, word(1, 0)}, {80, word(0, 1)}}),
       {{0, 1, 1, 1, 0x20000002, {80}, 0}, {1, 0, 4, 1, 0x20000002, {0}, 0}}},
      {"every failed test drops only its group", &region,
       landblock(word(0, 0), {{1, word(31, 0)},   // terrain type beyond the terrain types
                              {2, word(1, 1)},    // scene type beyond the terrain type's indices
                              {3, word(0, 2)},    // scene index beyond the scene types
                              {4, word(0, 3)},    // stb_index -1
                              {5, word(0, 5)},    // stb_index from 0x80000000 up
                              {6, word(0, 4)},    // stb_index equal to the number of tables
                              {7, word(2, 0)},    // a terrain type without scene indices
                              {8, word(31, 31)}}),
       {{0, 0, 0, 0, 0x20000001, vertices_except({1, 2, 3, 4, 5, 6, 7, 8}), 4}}},
      {"the highest scene-type bit counts", &region, landblock(word(0, 0), {{40, word(0, 16)}}),
       {{0, 0, 0, 0, 0x20000001, vertices_except({40}), 4}, {0, 16, 1, 1, 0x20000002, {40}, 0}}},
      {"groups split by scene type within one terrain type", &region,
       landblock(word(0, 1), {{10, word(0, 0)}, {3, word(0, 0)}}),
       {{0, 0, 0, 0, 0x20000001, {3, 10}, 4}, {0, 1, 1, 1, 0x20000002, vertices_except({3, 10}), 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_triggers(bake_ambient_manifest(*c.region, c.landblock), c.want);
  }
}

TEST(AmbientBaker, CopiesSoundsBitForBitAndFlagsContinuous) {
  const dat::Region region = ambient_region();
  const auto got = bake_ambient_manifest(region, landblock(word(0, 0)));
  ASSERT_EQ(got.size(), 1u);
  const auto& sounds = got[0].ambient_sounds;
  const auto& table = region.sound_info->stb_descs[0].ambient_sounds;
  expect_copied(sounds, table);
  ASSERT_EQ(sounds.size(), 4u);
  const bool continuous[] = {true, true, false, false};  // +0.0, -0.0, NaN, 0.5
  for (std::size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sounds[i].continuous, continuous[i]);
  }
}

// The demo world's landblocks, as make_world writes them, baked against its region. The world's
// description fixes how each (terrain type, scene type) resolves; its terrain mixes six terrain
// types and scene types 0 to 3 with random road and texture bits, so every landblock has a few
// groups and some of them are dropped.
TEST(AmbientBakerWorld, GivesTheTriggersTheDemoWorldDescribes) {
  test::TempDir scratch("marrowline-ambient");
  const auto made = test::write_demo_world(MAKE_WORLD_BIN, scratch.path() / "world");
  ASSERT_TRUE(made) << made.error();
  auto portal = dat::DatDatabase::open(scratch.path() / "world" / "dat" / "client_portal.dat");
  ASSERT_TRUE(portal) << dat::display(portal.error());
  auto cell = dat::DatDatabase::open(scratch.path() / "world" / "dat" / "client_cell_1.dat");
  ASSERT_TRUE(cell) << dat::display(cell.error());
  const auto region = test::read_region(*portal, test::kDemoRegionId);
  ASSERT_TRUE(region) << region.error();
  ASSERT_TRUE(region->sound_info.has_value());

  // (scene_info_idx, stb_index) for scene types 0 to 3 of terrain types 0 to 5; none where the
  // terrain type lists too few scene entries or the scene entry plays no sound table.
  using Resolved = std::optional<std::pair<std::uint32_t, std::int32_t>>;
  const Resolved kNone = std::nullopt;
  const std::array<std::array<Resolved, 4>, 6> resolved = {{
      {{std::pair{0u, 0}, std::pair{1u, 1}, std::pair{2u, 2}, std::pair{0u, 0}}},  // Grassland
      {{std::pair{1u, 1}, std::pair{2u, 2}, std::pair{1u, 1}, std::pair{3u, 1}}},  // Forest
      {{std::pair{4u, 3}, std::pair{4u, 3}, std::pair{0u, 0}, kNone}},             // Desert
      {{kNone, std::pair{3u, 1}, kNone, kNone}},                                   // Snow
      {{std::pair{6u, 4}, std::pair{6u, 4}, std::pair{6u, 4}, std::pair{6u, 4}}},  // Water
      {{std::pair{0u, 0}, kNone, kNone, kNone}},                                   // Road
  }};
  // Sound tables 0x20000001 to 0x20000005 and how many sounds each plays.
  const std::size_t sound_counts[] = {2, 3, 1, 0, 2};

  std::size_t landblocks = 0, triggers = 0, dropped_vertices = 0;
  for (const auto& [id, entry] : cell->files) {
    SCOPED_TRACE(fmt::format("{:08X}", id));
    ++landblocks;
    auto lb_bytes = cell->get_file(id);
    ASSERT_TRUE(lb_bytes) << dat::display(lb_bytes.error());
    auto lb = dat::CellLandblock::unpack(*lb_bytes);
    ASSERT_TRUE(lb) << display(lb.error());

    // Every key in ascending order, with the vertices whose words carry it.
    std::vector<Want> want;
    for (std::uint32_t terrain = 0; terrain < 32; ++terrain) {
      for (std::uint32_t scene = 0; scene < 32; ++scene) {
        std::vector<std::uint32_t> vertices;
        for (std::uint32_t v = 0; v < lb->terrain.size(); ++v) {
          const auto w = lb->terrain[v];
          if (((w >> 2) & 0x1F) == terrain && (w >> 11) == scene) vertices.push_back(v);
        }
        if (vertices.empty()) continue;
        ASSERT_LT(terrain, resolved.size());
        ASSERT_LT(scene, 4u);
        const auto& r = resolved[terrain][scene];
        if (!r) {
          dropped_vertices += vertices.size();
          continue;
        }
        const auto table = static_cast<std::size_t>(r->second);
        want.push_back(Want{terrain, scene, r->first, r->second, 0x20000001u + static_cast<std::uint32_t>(table),
                            std::move(vertices), sound_counts[table]});
      }
    }

    const auto got = bake_ambient_manifest(*region, *lb);
    expect_triggers(got, want);
    triggers += got.size();
    for (const auto& trigger : got) {
      SCOPED_TRACE(trigger.stb_id);
      const auto& table = region->sound_info->stb_descs.at(static_cast<std::size_t>(trigger.stb_index)).ambient_sounds;
      expect_copied(trigger.ambient_sounds, table);
      for (std::size_t k = 0; k < std::min(table.size(), trigger.ambient_sounds.size()); ++k) {
        EXPECT_EQ(trigger.ambient_sounds[k].continuous, table[k].base_chance == 0.0f);
      }
    }
  }
  // The world is what the comparison needs: 30 landblocks, several triggers each, some vertices dropped.
  EXPECT_EQ(landblocks, 30u);
  EXPECT_GT(triggers, 2 * landblocks);
  EXPECT_GT(dropped_vertices, 0u);
}

}  // namespace
}  // namespace marrowline::bakers
