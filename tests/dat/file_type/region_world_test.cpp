// The regions of the generated acceptance world, when it is present.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "dat/file_type/region.h"
#include "dat/lib.h"
#include "tests/support/files.h"

namespace marrowline::dat {
namespace {

std::filesystem::path portal_path() {
  const std::filesystem::path root = test::acceptance_dir();
  return root / "world" / "dat" / "client_portal.dat";
}

TEST(RegionWorld, DecodesTheWorldRegions) {
  const auto path = portal_path();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no acceptance world at " << path;
  auto portal = DatDatabase::open(path);
  ASSERT_TRUE(portal) << display(portal.error());

  struct Case {
    std::uint32_t id;
    bool decodes;
    bool sky, sound, scene;
  };
  // 0x13000001 is the smallest region, 0x13000002 is cut short, 0x13000003 has no sound tables.
  const Case cases[] = {
      {0x13000000, true, true, true, true},
      {0x13000001, true, false, false, false},
      {0x13000002, false, false, false, false},
      {0x13000003, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto bytes = portal->get_file(c.id);
    ASSERT_TRUE(bytes) << display(bytes.error());
    RecordCursor cursor{*bytes};
    auto region = Region::unpack(cursor);
    if (!c.decodes) {
      ASSERT_FALSE(region);
      EXPECT_EQ(display(region.error()), "failed to fill whole buffer");
      continue;
    }
    ASSERT_TRUE(region) << display(region.error());
    EXPECT_EQ(region->sky_info.has_value(), c.sky);
    EXPECT_EQ(region->sound_info.has_value(), c.sound);
    EXPECT_EQ(region->scene_info.has_value(), c.scene);
  }
}

}  // namespace
}  // namespace marrowline::dat
