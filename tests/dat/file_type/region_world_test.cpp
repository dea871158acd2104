// The region of the demo world, as make_world writes it, fetched from its portal archive and
// compared with what the world describes. Regions without some blocks, cut short or with odd
// counts are built byte by byte in the region record's own tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dat/file_type/region.h"
#include "dat/lib.h"
#include "tests/support/demo_world.h"
#include "tests/support/files.h"

namespace marrowline::dat {
namespace {

TEST(RegionWorld, DecodesTheDemoWorldRegion) {
  test::TempDir scratch("marrowline-region");
  const auto made = test::write_demo_world(MAKE_WORLD_BIN, scratch.path() / "world");
  ASSERT_TRUE(made) << made.error();
  auto portal = DatDatabase::open(scratch.path() / "world" / "dat" / "client_portal.dat");
  ASSERT_TRUE(portal) << display(portal.error());
  const auto region = test::read_region(*portal, test::kDemoRegionId);
  ASSERT_TRUE(region) << region.error();

  EXPECT_EQ(region->id, 0x13000000u);
  EXPECT_EQ(region->name, "Demo Isles");
  EXPECT_EQ(region->parts_mask & (kRegionHasSound | kRegionHasScene | kRegionHasSky | kRegionHasMisc),
            kRegionHasSound | kRegionHasScene | kRegionHasSky);
  EXPECT_FALSE(region->misc.has_value());

  // Terrain types in table order, each with the scene entries of its scene types.
  const std::vector<std::pair<std::string, std::vector<std::uint32_t>>> terrain = {
      {"Grassland", {0, 1, 2, 0}}, {"Forest", {1, 2, 1, 3}}, {"Desert", {4, 4, 0}},
      {"Snow", {5, 3}},            {"Water", {6, 6, 6, 6}},  {"Road", {0}}};
  ASSERT_EQ(region->terrain_info.terrain_types.size(), terrain.size());
  for (std::size_t t = 0; t < terrain.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(region->terrain_info.terrain_types[t].name, terrain[t].first);
    EXPECT_EQ(region->terrain_info.terrain_types[t].scene_info_indices, terrain[t].second);
  }

  // Each scene entry's sound table; -1 is the scene without ambient sound.
  ASSERT_TRUE(region->scene_info.has_value());
  std::vector<std::int32_t> stb_indices;
  for (const auto& scene : region->scene_info->scene_types) stb_indices.push_back(scene.stb_index);
  EXPECT_EQ(stb_indices, (std::vector<std::int32_t>{0, 1, 2, 1, 3, -1, 4}));

  ASSERT_TRUE(region->sound_info.has_value());
  std::vector<std::pair<std::uint32_t, std::size_t>> tables;
  for (const auto& table : region->sound_info->stb_descs) tables.emplace_back(table.stb_id, table.ambient_sounds.size());
  EXPECT_EQ(tables, (std::vector<std::pair<std::uint32_t, std::size_t>>{
                        {0x20000001, 2}, {0x20000002, 3}, {0x20000003, 1}, {0x20000004, 0}, {0x20000005, 2}}));

  // Day groups with their chances, names and sky objects (object id, script id).
  ASSERT_TRUE(region->sky_info.has_value());
  struct Group {
    float chance;
    std::string name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> objects;
  };
  const std::vector<Group> groups = {
      {0.6f, "Clear skies", {{0x01000301, 0x33000301}, {0x02000310, 0}}},
      {0.3f, "Storm \"Ashfall\"", {{0x01000302, 0x33000302}, {0x02000310, 0}}},
      {0.1f, "Overcast", {}}};
  const auto& day_groups = region->sky_info->day_groups;
  ASSERT_EQ(day_groups.size(), groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(groups[g].name);
    EXPECT_EQ(day_groups[g].chance, groups[g].chance);
    EXPECT_EQ(day_groups[g].name, groups[g].name);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> objects;
    for (const auto& o : day_groups[g].sky_objects) objects.emplace_back(o.object_id, o.physics_script_id);
    EXPECT_EQ(objects, groups[g].objects);
  }
}

}  // namespace
}  // namespace marrowline::dat
