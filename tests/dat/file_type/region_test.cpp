/*
 * Tests Region::unpack and its block readers against byte layouts built by hand with Bytes and
 * against the test region writer. A region is read in file order: the id and two header words,
 * then a length-prefixed name padded to 4 bytes, eight scalars, a 256-word table, a game-time
 * block and a parts mask. After the mask come the sky, sound and scene blocks its bits select, a
 * terrain block that is always present, and a misc block when its bit is set. Every read that runs
 * out of bytes must fail as a plain I/O short read with no field frames, whatever count or cut
 * caused it.
 */
#include "dat/file_type/region.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/region_writer.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

// This is the shared check for every truncation: the error kind, its displayed message, and an
// empty frame list.
void expect_short_read(const RecordError& e) {
  EXPECT_EQ(e.kind, RecordError::Kind::Io);
  EXPECT_EQ(display(e), "failed to fill whole buffer");
  // Hand-written readers add no field frames.
  EXPECT_TRUE(e.frames.empty());
}

// ---- Hand-built encodings, independent of the writer ----

/// 20-byte head, empty label (2 bytes and 2 skipped), three zero counts: 36 bytes.
Bytes smallest_game_time() {
  Bytes b;
  b.f64(0.0).u32(0).u32(0).u32(0).pstring("").align4();
  return b.u32(0).u32(0).u32(0);
}

/// Every count 0: 28 bytes. `value_a` marks where the reader found the block.
Bytes empty_terrain(std::uint32_t value_a = 0) {
  // The field order is type count, value_a, value_b, the three pair-list counts and the entry
  // count, as the huge-count cases below also lay it out.
  return Bytes{}.u32(0).u32(value_a).u32(0).u32(0).u32(0).u32(0).u32(0);
}

// It is written as the first scalar so a test can tell where the reader began the scalars.
constexpr std::uint32_t kScalarMarker = 0x5CA1A400;

/// A region up to and including its parts mask; the name's alignment bytes are 0xAA so a reader
/// that fails to skip them reads garbage.
Bytes region_through_mask(std::string_view name, std::uint32_t mask) {
  Bytes b;
  // The name's 2-byte length follows 12 bytes of id and header words, so the padding after it
  // depends on the name's length.
  b.u32(0x13000000).u32(0xA).u32(0xB).pstring(name);
  while (b.size() % 4) b.u8(0xAA);
  // These are eight scalars, 32 bytes; value_2 and value_5 are floats and the rest are words.
  b.u32(kScalarMarker).u32(1).f32(2.5f).u32(3).u32(4).f32(-5.5f).u32(6).u32(7);
  // The table is 256 words, 1024 bytes, each distinct, so table[0] and table[255] show where the
  // reader placed the table's start and end.
  for (std::uint32_t i = 0; i < 256; ++i) b.u32(0x100 + i);
  return b.append(smallest_game_time()).u32(mask);
}

RecordCursor cursor(const Bytes& b) { return RecordCursor{b.span()}; }

std::expected<Region, RecordError> unpack_region(std::span<const std::byte> bytes) {
  RecordCursor c{bytes};
  return Region::unpack(c);
}

// ---- Region ----

TEST(RegionRecord, SmallestRegionIs1140BytesAndEveryCutFails) {
  // The sizes add up as follows: 12 header bytes plus a 2-byte empty name make 14, padded to 16;
  // the scalars bring it to 48, the table to 1072, the game time to 1108, the mask to 1112 and
  // terrain to 1140.
  const Bytes b = Bytes{}.append(region_through_mask("", 0)).append(empty_terrain());
  ASSERT_EQ(b.size(), 1140u);
  auto r = unpack_region(b.span());
  ASSERT_TRUE(r) << display(r.error());
  EXPECT_EQ(r->id, 0x13000000u);
  EXPECT_EQ(r->name, "");
  EXPECT_EQ(r->parts_mask, 0u);
  // Mask 0 selects no optional block, yet terrain is still read.
  EXPECT_FALSE(r->sky_info || r->sound_info || r->scene_info || r->misc);
  EXPECT_TRUE(r->terrain_info.terrain_types.empty());
  EXPECT_EQ(r->scalars.value_2, 2.5f);
  EXPECT_EQ(r->scalars.value_5, -5.5f);
  EXPECT_EQ(r->table[0], 0x100u);
  EXPECT_EQ(r->table[255], 0x1FFu);
  EXPECT_EQ(r->game_time, GameTime{});

  // Every prefix, including the empty one, must fail as a short read.
  for (std::size_t len = 0; len < b.size(); ++len) {
    SCOPED_TRACE(len);
    auto cut = unpack_region(b.span().first(len));
    ASSERT_FALSE(cut);
    expect_short_read(cut.error());
  }
}

TEST(RegionRecord, NameLengthDecidesWhereScalarsStart) {
  struct Case {
    std::string name;
    std::size_t scalars_at;
  };
  // Scalars start at 12 + 2 + the name length, rounded up to 4: 14 and 16 both become 16, while 17
  // and 20 both become 20.
  const Case cases[] = {{"", 16}, {"ab", 16}, {"abc", 20}, {"abcdef", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = Bytes{}.append(region_through_mask(c.name, 0)).append(empty_terrain());
    // Only the padded name length changes, so the total shifts by scalars_at - 16.
    ASSERT_EQ(b.size(), 1140u - 16u + c.scalars_at);
    auto r = unpack_region(b.span());
    ASSERT_TRUE(r) << display(r.error());
    EXPECT_EQ(r->name, c.name);
    // Finding the marker in value_0 shows that the 0xAA padding was skipped rather than read as a
    // scalar.
    EXPECT_EQ(r->scalars.value_0, kScalarMarker);
    EXPECT_EQ(r->scalars.value_7, 7u);
  }
}

TEST(RegionRecord, PartsMaskSelectsBlocksInFileOrder) {
  // Each block carries a distinct marker, so reading them in any other order fails or mismatches.
  const Bytes sky = Bytes{}.f64(1.0).f64(2.0).u32(0);                         // 20 bytes, no day groups
  const Bytes sound = Bytes{}.u32(1).u32(0x20000001).u32(0);                   // one table, no sounds
  const Bytes scene = Bytes{}.u32(1).u32(0xFFFFFFFF).u32(0);                   // stb_index -1, no ids
  const Bytes misc = Bytes{}.u32(1).u32(2).u32(3).u32(4).u32(5).u32(6);
  // Terrain is read whatever the mask, so its marker is checked in every case.
  constexpr std::uint32_t kTerrainMarker = 0x7E77A1;
  struct Case {
    const char* name;
    std::uint32_t mask;
    Bytes after_mask;
    bool sky, sound, scene, misc;
  };
  // Bits 0x10, 0x01, 0x02 and 0x200 select sky, sound, scene and misc, and 0x213 sets all four.
  // The blocks are read as sky, sound, scene, then terrain, then misc. Bits 0x0C and 0x100 select
  // nothing, and each bit stands alone, so scene can appear without sound.
  const Case cases[] = {
      {"mask 0", 0, Bytes{}.append(empty_terrain(kTerrainMarker)), false, false, false, false},
      {"mask 0x0C: bits without meaning", 0x0C, Bytes{}.append(empty_terrain(kTerrainMarker)), false, false, false, false},
      {"mask 0x100", 0x100, Bytes{}.append(empty_terrain(kTerrainMarker)), false, false, false, false},
      {"mask 0x213: every block", 0x213,
       Bytes{}.append(sky).append(sound).append(scene).append(empty_terrain(kTerrainMarker)).append(misc), true, true,
       true, true},
      {"sky alone", 0x10, Bytes{}.append(sky).append(empty_terrain(kTerrainMarker)), true, false, false, false},
      {"scene without sound", 0x02, Bytes{}.append(scene).append(empty_terrain(kTerrainMarker)), false, false, true, false},
      {"trailing bytes after misc are ignored", 0x200,
       Bytes{}.append(empty_terrain(kTerrainMarker)).append(misc).u32(0xDEADBEEF).u8(1), false, false, false, true},
      {"trailing bytes after terrain are ignored", 0, Bytes{}.append(empty_terrain(kTerrainMarker)).u8(9), false, false,
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes b = Bytes{}.append(region_through_mask("x", c.mask)).append(c.after_mask);
    auto r = unpack_region(b.span());
    ASSERT_TRUE(r) << display(r.error());
    // The mask is kept as read, including bits that select nothing.
    EXPECT_EQ(r->parts_mask, c.mask);
    EXPECT_EQ(r->terrain_info.value_a, kTerrainMarker);
    ASSERT_EQ(r->sky_info.has_value(), c.sky);
    ASSERT_EQ(r->sound_info.has_value(), c.sound);
    ASSERT_EQ(r->scene_info.has_value(), c.scene);
    ASSERT_EQ(r->misc.has_value(), c.misc);
    if (c.sky) {
      EXPECT_EQ(r->sky_info->value_b, 2.0);
      EXPECT_TRUE(r->sky_info->day_groups.empty());
    }
    if (c.sound) {
      ASSERT_EQ(r->sound_info->stb_descs.size(), 1u);
      EXPECT_EQ(r->sound_info->stb_descs[0].stb_id, 0x20000001u);
      EXPECT_TRUE(r->sound_info->stb_descs[0].ambient_sounds.empty());
    }
    if (c.scene) {
      ASSERT_EQ(r->scene_info->scene_types.size(), 1u);
      // The word 0xFFFFFFFF reads as the signed value -1.
      EXPECT_EQ(r->scene_info->scene_types[0].stb_index, -1);
      EXPECT_TRUE(r->scene_info->scene_types[0].scene_ids.empty());
    }
    if (c.misc) {
      EXPECT_EQ(r->misc->words, (std::array<std::uint32_t, 6>{1, 2, 3, 4, 5, 6}));
    }
  }
}

TEST(RegionRecord, MiscBitWithoutMiscBytesFails) {
  // Only two of the six misc words follow terrain, so the misc read runs out.
  const Bytes b = Bytes{}.append(region_through_mask("", 0x200)).append(empty_terrain()).u32(1).u32(2);
  auto r = unpack_region(b.span());
  ASSERT_FALSE(r);
  expect_short_read(r.error());
}

/// A region with every list non-empty, odd string lengths everywhere and non-ASCII texts.
Region rich_region() {
  Region r;
  r.id = 0x13000001;
  r.header_a = 1;
  r.header_b = 2;
  r.name = "Ashen Val\u00e9e";
  r.scalars = {1, 2, 0.25f, 4, 5, -1.5f, 7, 8};
  for (std::uint32_t i = 0; i < 256; ++i) r.table[i] = i * 3;
  r.game_time = GameTime{
      .base_time = 1234.5,
      .value_a = 1,
      .value_b = 2,
      .value_c = 3,
      .label = "cal",
      .times_of_day = {{10, true, "Dawn"}, {20, false, "Noon!"}},
      .names = {"a", "", "Thawmonth"},
      .seasons = {{5, "Spring"}, {9, "Wintr"}},
  };
  // Bit 0x4000 selects no block; the round trip checks that it is kept.
  r.parts_mask = 0x213 | 0x4000;
  SkyObject object{0.25f, 0.75f, 2, 3, 4, 5, 0x01000010, 0x33000009, 8};
  r.sky_info = SkyDesc{
      .value_a = 0.5,
      .value_b = 7.0,
      .day_groups =
          {
              DayGroup{0.5f, "abc", {object, object}, {SkyTimeOfDay{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {{{1, 2, 3, 4, 5, 6}}}}}},
              DayGroup{1.0f, "", {}, {}},
              DayGroup{0.0f, "Sky\u00fc", {}, {SkyTimeOfDay{{}, {}}, SkyTimeOfDay{{}, {{{9, 9, 9, 9, 9, 9}}, {}}}}},
          },
  };
  r.sound_info = SoundDesc{{
      AmbientSTBDesc{0x20000001, {{5, 0.9f, 0.0f, 1.0f, 2.0f}, {6, 0.5f, -0.0f, 3.0f, 4.0f}}},
      AmbientSTBDesc{0x20000002, {}},
  }};
  r.scene_info = SceneDesc{{SceneType{1, {0x12000001, 0x12000002}}, SceneType{-1, {}}}};
  r.terrain_info = TerrainDesc{
      .terrain_types = {TerrainType{"Grass", 0x11, {0, 1, 0}}, TerrainType{"", 0, {}}, TerrainType{"Mud", 3, {1}}},
      .value_a = 0xA,
      .value_b = 0xB,
      .pairs_a = {{1, 2}},
      .pairs_b = {},
      .pairs_c = {{3, 4}, {5, 6}},
      .entries = {TerrainDescEntry{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
  };
  r.misc = RegionMisc{{6, 5, 4, 3, 2, 1}};
  return r;
}

TEST(RegionRecord, WriterRoundTripsAndEveryCutFails) {
  const Region rich = rich_region();
  // The input comes from the writer rather than a hand layout, so the comparison checks that
  // reader and writer agree on every list and string.
  const auto bytes = test::encode_region(rich);
  auto back = unpack_region(bytes);
  ASSERT_TRUE(back) << display(back.error());
  EXPECT_EQ(*back, rich);

  // The region ends with a read (the misc words), so a cut anywhere, inside blocks that nothing
  // reads (the table, a terrain entry, a sky item, the misc words) included, is a short read.
  for (std::size_t len = 0; len < bytes.size(); ++len) {
    SCOPED_TRACE(len);
    auto cut = unpack_region(std::span(bytes).first(len));
    ASSERT_FALSE(cut);
    expect_short_read(cut.error());
  }
}

TEST(RegionRecord, WriterMatchesHandBuiltLayout) {
  Region smallest;
  smallest.id = 0x13000000;
  smallest.header_a = 0xA;
  smallest.header_b = 0xB;
  smallest.name = "x";
  smallest.scalars = {kScalarMarker, 1, 2.5f, 3, 4, -5.5f, 6, 7};
  for (std::uint32_t i = 0; i < 256; ++i) smallest.table[i] = 0x100 + i;
  // Bits of the mask that select blocks follow the optionals; the rest are kept.
  smallest.parts_mask = 0x0C | 0x10;
  Bytes hand = Bytes{}.append(region_through_mask("x", 0x0C)).append(empty_terrain());
  // The writer pads alignment with zeros, the hand-built head with 0xAA.
  hand.vec()[15] = std::byte{0};
  EXPECT_EQ(test::encode_region(smallest), hand.vec());
}

// ---- Block readers: counts from damaged records ----

template <class T>
std::expected<void, RecordError> unpack_as(RecordCursor& c) {
  // The value is discarded so that readers of different block types fit the one function-pointer
  // type in the case table.
  auto v = T::unpack(c);
  if (!v) return std::unexpected(std::move(v.error()));
  return {};
}

TEST(RegionBlocks, HugeCountsInShortRecordsFailAsShortReads) {
  // A count of 0xFFFFFFFF with a few bytes left: reserving from the count alone would ask for
  // gigabytes (and abort under the sanitizers); the reader must reserve only what fits and then
  // run out of bytes.
  constexpr std::uint32_t kHuge = 0xFFFFFFFF;
  // The sky head is the two doubles that come before the day-group count.
  const Bytes sky_head = Bytes{}.f64(0).f64(0);
  // The day-group head is the float and a 2-character name, 8 bytes, already aligned to 4.
  const Bytes group_head = Bytes{}.f32(1.0f).pstring("ab");
  // These 24 bytes are the game-time head, an empty label and its 2 alignment bytes, ending where
  // the times-of-day count begins.
  const Bytes calendar_head = Bytes{}.f64(0).u32(0).u32(0).u32(0).pstring("").align4();
  struct Case {
    const char* name;
    Bytes bytes;
    std::expected<void, RecordError> (*unpack)(RecordCursor&);
  };
  // Each case gives one list a count of 0xFFFFFFFF, with any earlier counts small. At most a few
  // items' worth of bytes follow, so the reader must run out of bytes inside that list.
  const Case cases[] = {
      {"terrain types", Bytes{}.u32(kHuge).pstring("ab").u32(1).u32(0), &unpack_as<TerrainDesc>},
      {"scene-info indices", Bytes{}.u32(1).pstring("ab").u32(1).u32(kHuge).u32(1).u32(2), &unpack_as<TerrainDesc>},
      {"pairs a", Bytes{}.u32(0).u32(0).u32(0).u32(kHuge).u32(1).u32(2).u32(3), &unpack_as<TerrainDesc>},
      {"pairs b", Bytes{}.u32(0).u32(0).u32(0).u32(0).u32(kHuge).u32(1).u32(2).u32(3), &unpack_as<TerrainDesc>},
      {"pairs c", Bytes{}.u32(0).u32(0).u32(0).u32(0).u32(0).u32(kHuge).u32(1).u32(2).u32(3), &unpack_as<TerrainDesc>},
      {"terrain entries", Bytes{}.u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(kHuge).zeros(50), &unpack_as<TerrainDesc>},
      {"scene types", Bytes{}.u32(kHuge).u32(0).u32(0).u32(0), &unpack_as<SceneDesc>},
      {"scene ids", Bytes{}.u32(1).u32(0).u32(kHuge).u32(1).u32(2), &unpack_as<SceneDesc>},
      {"sound tables", Bytes{}.u32(kHuge).u32(1).u32(0).u32(2), &unpack_as<SoundDesc>},
      {"ambient sounds", Bytes{}.u32(1).u32(1).u32(kHuge).zeros(30), &unpack_as<SoundDesc>},
      {"times of day", Bytes{}.append(calendar_head).u32(kHuge).u32(1).u32(1).pstring(""), &unpack_as<GameTime>},
      {"calendar names", Bytes{}.append(calendar_head).u32(0).u32(kHuge).pstring("ab").u16(0), &unpack_as<GameTime>},
      {"seasons", Bytes{}.append(calendar_head).u32(0).u32(0).u32(kHuge).u32(1).pstring("ab"), &unpack_as<GameTime>},
      {"day groups", Bytes{}.append(sky_head).u32(kHuge).append(group_head).u32(0).u32(0), &unpack_as<SkyDesc>},
      {"sky objects", Bytes{}.append(sky_head).u32(1).append(group_head).u32(kHuge).zeros(40), &unpack_as<SkyDesc>},
      {"sky times", Bytes{}.append(sky_head).u32(1).append(group_head).u32(0).u32(kHuge).zeros(50), &unpack_as<SkyDesc>},
      {"sky time items", Bytes{}.append(sky_head).u32(1).append(group_head).u32(0).u32(1).zeros(44).u32(kHuge).zeros(30),
       &unpack_as<SkyDesc>},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordCursor cur = cursor(c.bytes);
    // The block reader is called directly, outside any region.
    auto got = c.unpack(cur);
    ASSERT_FALSE(got);
    expect_short_read(got.error());
  }
}

// ---- Game time ----

TEST(GameTimeBlock, SmallestIs36Bytes) {
  const Bytes b = smallest_game_time();
  ASSERT_EQ(b.size(), 36u);
  RecordCursor c = cursor(b);
  auto t = GameTime::unpack(c);
  ASSERT_TRUE(t) << display(t.error());
  // The reader must consume exactly the 36 bytes and yield the default GameTime.
  EXPECT_EQ(c.position(), 36u);
  EXPECT_EQ(*t, GameTime{});
}

TEST(GameTimeBlock, FlagIsAnyNonZeroWordAndNamesAlign) {
  struct Case {
    std::uint32_t word;
    bool flag;
  };
  // The words 2 and 0xFFFFFFFF read as true just like 1; only 0 reads as false.
  const Case cases[] = {{0, false}, {1, true}, {2, true}, {0xFFFFFFFF, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    Bytes b;
    // The label "abc" ends at 8 + 12 + 5 = 25 and is padded to 28, where the times-of-day count
    // sits.
    b.f64(8.5).u32(1).u32(2).u32(3).pstring("abc");
    while (b.size() % 4) b.u8(0xAA);
    b.u32(1).u32(7).u32(c.word).pstring("Dawn").u8(0xAA).u8(0xAA);  // the name ends at 46, align to 48
    b.u32(1).pstring("x").u8(0xAA);                                  // one name: 52 + 3, align to 56
    b.u32(1).u32(9).pstring("Spring");                               // one season: 60 + 4 + 8 = 72
    ASSERT_EQ(b.size(), 72u);
    RecordCursor cur = cursor(b);
    auto t = GameTime::unpack(cur);
    ASSERT_TRUE(t) << display(t.error());
    EXPECT_EQ(cur.position(), 72u);
    EXPECT_EQ(t->base_time, 8.5);
    EXPECT_EQ(t->label, "abc");
    ASSERT_EQ(t->times_of_day.size(), 1u);
    EXPECT_EQ(t->times_of_day[0], (TimeOfDay{7, c.flag, "Dawn"}));
    EXPECT_EQ(t->names, std::vector<std::string>{"x"});
    EXPECT_EQ(t->seasons, std::vector<Season>{(Season{9, "Spring"})});
  }
}

// ---- Sky description ----

TEST(SkyDescBlock, LayoutCases) {
  // One sky object is nine words, 36 bytes, matching the decoded value below.
  const Bytes object = Bytes{}.f32(0.25f).f32(0.5f).u32(2).u32(3).u32(4).u32(5).u32(0x02000001).u32(0).u32(8);
  const SkyObject decoded{0.25f, 0.5f, 2, 3, 4, 5, 0x02000001, 0, 8};
  struct Case {
    const char* name;
    Bytes bytes;
    std::size_t end;
    std::vector<DayGroup> groups;
  };
  // In the second case the group starts at 20; the float and an empty name end at 26, two padding
  // bytes reach 28, and two zero counts make 36. In the third case, 32 + 4 for the count + 36 for
  // the object + 4 for the time count gives 76.
  const Case cases[] = {
      {"no day groups: 20 bytes", Bytes{}.f64(1.0).f64(2.0).u32(0), 20, {}},
      {"a group without objects or times",
       Bytes{}.f64(1.0).f64(2.0).u32(1).f32(0.5f).pstring("").u16(0xAAAA).u32(0).u32(0), 36, {{0.5f, "", {}, {}}}},
      // The group starts at 20; chance and a 3-byte name end at 29, align skips 3, count at 32.
      {"a 3-byte group name",
       Bytes{}.f64(1.0).f64(2.0).u32(1).f32(0.5f).pstring("abc").u8(0xAA).u8(0xAA).u8(0xAA).u32(1).append(object).u32(0),
       76, {{0.5f, "abc", {decoded}, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.bytes.size(), c.end);
    RecordCursor cur = cursor(c.bytes);
    auto sky = SkyDesc::unpack(cur);
    ASSERT_TRUE(sky) << display(sky.error());
    // end is both the buffer size and where the cursor must stop, so the reader must leave nothing
    // unread.
    EXPECT_EQ(cur.position(), c.end);
    EXPECT_EQ(*sky, (SkyDesc{1.0, 2.0, c.groups}));
  }
}

}  // namespace
}  // namespace marrowline::dat
