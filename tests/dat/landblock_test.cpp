/*
 * Checks CellLandblock::unpack on a 251-byte terrain record: every field is decoded, trailing
 * bytes are ignored, and a short record fails on the first field that does not fit. The record is
 * a 4-byte id, a 4-byte has_objects word, 81 terrain words and 81 height bytes. The remaining
 * tests check that the test writer re-encodes a decoded record to the same bytes, and they pin
 * terrain_record_id and the two bit fields read from a terrain word.
 */
#include "dat/landblock.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/byte_builder.h"
#include "tests/support/region_writer.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

/// 251 bytes whose every field tells its position apart.
Bytes landblock_bytes() {
  // 4 + 4 + 81 * 2 + 81 = 251 bytes, so the length checks below follow from this layout.
  Bytes b;
  b.u32(0xA9B4FFFF).u32(1);
  // Each terrain word differs in both bytes: v = 1 gives 0x0801, and v = 80 gives 80 % 32 = 16, so
  // 0x8000 + 80.
  for (std::uint16_t v = 0; v < 81; ++v) b.u16(static_cast<std::uint16_t>(0x0800 * (v % 32) + v));
  // Heights count down from 200 to 120, so an off-by-one index reads a wrong value.
  for (std::uint8_t v = 0; v < 81; ++v) b.u8(static_cast<std::uint8_t>(200 - v));
  return b;
}

TEST(CellLandblockRecord, DecodesAndIgnoresTrailingBytes) {
  const Bytes exact = landblock_bytes();
  ASSERT_EQ(exact.size(), 251u);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Extra bytes after the record, 1 or 49 of them, must not change any decoded field.
  const Case cases[] = {
      {"251 bytes", exact},
      {"252 bytes", Bytes{exact}.u8(0xEE)},
      {"300 bytes", Bytes{exact}.zeros(49)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lb = CellLandblock::unpack(c.bytes.span());
    ASSERT_TRUE(lb) << display(lb.error());
    // The stored id is whatever the record says, whichever id it was fetched by.
    EXPECT_EQ(lb->id, 0xA9B4FFFFu);
    EXPECT_EQ(lb->has_objects, 1u);
    EXPECT_EQ(lb->terrain[0], 0x0000u);
    EXPECT_EQ(lb->terrain[1], 0x0801u);
    EXPECT_EQ(lb->terrain[80], 0x0800u * 16 + 80);
    EXPECT_EQ(lb->height[0], 200u);
    EXPECT_EQ(lb->height[80], 120u);
  }
}

TEST(CellLandblockRecord, ShortRecordFailsAtTheFirstFieldThatDoesNotFit) {
  const Bytes full = landblock_bytes();
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    // The field boundaries are 4, 8 and 170 (8 + 81 * 2), so every cut length maps to exactly one
    // field.
    const char* field = len < 4 ? "id" : len < 8 ? "has_objects" : len < 170 ? "terrain" : "height";
    // Only the heights are a run of single bytes, which the facility reports differently.
    const char* message = len < 170 ? "failed to fill whole buffer" : "not enough bytes in reader";
    auto lb = CellLandblock::unpack(full.span().first(len));
    ASSERT_FALSE(lb);
    EXPECT_EQ(lb.error().message, message);
    ASSERT_EQ(lb.error().frames.size(), 1u);
    EXPECT_EQ(lb.error().frames[0].message, std::string("While parsing field '") + field + "' in CellLandblock");
    EXPECT_NE(lb.error().frames[0].location.find("dat/landblock.cpp:"), std::string::npos);
  }
}

TEST(CellLandblockRecord, WriterRoundTrips) {
  auto lb = CellLandblock::unpack(landblock_bytes().span());
  ASSERT_TRUE(lb);
  // Re-encoding the decoded record must reproduce every one of the 251 bytes.
  const auto bytes = test::encode_cell_landblock(*lb);
  EXPECT_EQ(bytes, landblock_bytes().vec());
}

TEST(CellLandblockRecord, TerrainRecordIds) {
  struct Case {
    std::uint16_t landblock;
    std::uint32_t record;
  };
  // The cases pin the record id as the landblock in the high half and 0xFFFF in the low half.
  const Case cases[] = {{0xA9B4, 0xA9B4FFFF}, {0x0000, 0x0000FFFF}, {0xFFFF, 0xFFFFFFFF}, {0x00FF, 0x00FFFFFF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.landblock);
    EXPECT_EQ(terrain_record_id(c.landblock), c.record);
  }
}

TEST(CellLandblockRecord, TerrainWordKeysUseOnlyTheirBits) {
  struct Case {
    std::uint16_t word;
    std::uint32_t terrain_type, scene_type;
  };
  // The cases pin terrain type to bits 2 to 6 (0x007C gives 31) and scene type to bits 11 to 15
  // (0xF800 gives 31); bits 0 and 1 and bits 7 to 10 affect neither.
  const Case cases[] = {{0xFFFF, 31, 31}, {0x0804, 1, 1}, {0x0003, 0, 0}, {0x0780, 0, 0}, {0x007C, 31, 0}, {0xF800, 0, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(terrain_type_of(c.word), c.terrain_type);
    EXPECT_EQ(scene_type_of(c.word), c.scene_type);
  }
}

}  // namespace
}  // namespace marrowline::dat
