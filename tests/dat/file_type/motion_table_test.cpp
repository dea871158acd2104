/*
 * Checks MotionTable::read and parse_motion_data_map on hand-built records laid out as id, default
 * stance, a pair map, two motion-data maps and a link map of inner motion-data maps, each map a
 * u32 count followed by entries. The tests pin the byte layout and the pad after each entry
 * header, which is skipped by moving the cursor rather than read. They also check that later
 * entries replace earlier ones with the same key, that short data and huge counts fail, and that
 * reading stops right after the link map.
 */
#include "dat/file_type/motion_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/entity_writer.h"
#include "tests/support/record_checks.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

// One 16-byte animation range: id, first and last frame, and rate.
Bytes range(std::uint32_t animation_id, std::int32_t first, std::int32_t last, float rate = 30.0f) {
  return Bytes{}.u32(animation_id).i32(first).i32(last).f32(rate);
}

// One map entry: key, count byte, bitfield, flags, pad byte (0xEE, never read), then `body`.
Bytes entry(std::uint32_t key, std::uint8_t count, std::uint8_t bitfield, std::uint8_t flags, const Bytes& body) {
  // The header is 8 bytes, and its count byte gives the number of ranges in the body.
  return Bytes{}.u32(key).u8(count).u8(bitfield).u8(flags).u8(0xEE).append(body);
}

// id, stance, no pairs, then the three map sections as given.
Bytes table(const Bytes& map_a, const Bytes& map_b, const Bytes& links) {
  // The pair count is zero, so the first map starts at byte 12.
  return Bytes{}.u32(0x09000001).u32(0x3D).u32(0).append(map_a).append(map_b).append(links);
}

const Bytes kEmptyMap = Bytes{}.u32(0);

// Id, stance and four zero counts make 24 bytes, and every shorter prefix fails with a plain short
// read.
TEST(MotionTable, SmallestRecordIs24Bytes) {
  const auto full = Bytes{}.u32(0x09000042).u32(0x8000003D).u32(0).u32(0).u32(0).u32(0);
  RecordCursor c{full.span()};
  auto t = MotionTable::read(c);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->id, 0x09000042u);
  EXPECT_EQ(t->default_stance, 0x8000003Du);
  EXPECT_TRUE(t->pair_map.empty() && t->motion_map_a.empty() && t->motion_map_b.empty() && t->link_map.empty());
  EXPECT_EQ(c.position(), 24u);
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    RecordCursor cut{full.span().first(len)};
    auto got = MotionTable::read(cut);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), "failed to fill whole buffer");
  }
}

TEST(MotionTable, MotionDataLayout) {
  struct Case {
    const char* name;
    Bytes map;
    std::uint8_t bitfield;
    std::uint8_t flags;
    std::size_t ranges;
    bool vector_a;
    bool vector_b;
  };
  const auto v = Bytes{}.f32(1).f32(2).f32(3);
  const auto w = Bytes{}.f32(4).f32(5).f32(6);
  Bytes many;
  // Range i has first frame i, so the last of the 255 has first frame 254 and id 0x030000FE.
  for (int i = 0; i < 255; ++i) many.append(range(0x03000000u + static_cast<std::uint32_t>(i), i, -1));
  // Flags bit 0 brings vector_a and bit 1 brings vector_b, each 12 bytes after the ranges, in that
  // order. Only those two bits are kept: 0xFF stores 3 and 0xFE stores 2. 255 ranges of 16 bytes
  // are 4080 bytes.
  const Case cases[] = {
      {"no ranges, no vectors: 8 bytes", Bytes{}.u32(1).append(entry(7, 0, 0x5A, 0, {})), 0x5A, 0, 0, false, false},
      {"flags 0xFF read both vectors and keep two bits", Bytes{}.u32(1).append(entry(7, 1, 0, 0xFF, range(5, 0, 1).append(v).append(w))),
       0, 3, 1, true, true},
      {"flags bit 1 alone", Bytes{}.u32(1).append(entry(7, 0, 0, 0xFE, w)), 0, 2, 0, false, true},
      {"flags bit 0 alone", Bytes{}.u32(1).append(entry(7, 0, 0, 0x01, v)), 0, 1, 0, true, false},
      {"count 255 reads 4080 bytes of ranges", Bytes{}.u32(1).append(entry(7, 255, 0, 0, many)), 0, 0, 255, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Map b and the link map are empty, so everything read belongs to the one map-a entry.
    const auto full = table(k.map, kEmptyMap, Bytes{}.u32(0));
    RecordCursor c{full.span()};
    auto t = MotionTable::read(c);
    ASSERT_TRUE(t) << display(t.error());
    EXPECT_EQ(c.position(), full.size());
    ASSERT_EQ(t->motion_map_a.size(), 1u);
    const auto& d = t->motion_map_a.at(7);
    EXPECT_EQ(d.bitfield, k.bitfield);
    EXPECT_EQ(d.flags, k.flags);
    EXPECT_EQ(d.anims.size(), k.ranges);
    ASSERT_EQ(d.vector_a.has_value(), k.vector_a);
    ASSERT_EQ(d.vector_b.has_value(), k.vector_b);
    if (k.vector_a) {
      EXPECT_EQ(d.vector_a->z, 3.0f);
    }
    if (k.vector_b) {
      EXPECT_EQ(d.vector_b->x, 4.0f);
    }
    if (k.ranges == 255) {
      EXPECT_EQ(d.anims[254].animation_id, 0x030000FEu);
      EXPECT_EQ(d.anims[254].first_frame, 254);
    }
  }
}

TEST(MotionTable, RangesAreStoredAsRead) {
  // The link map holds one outer key, 0x44, with an inner map of one entry.
  const auto full = table(Bytes{}.u32(1).append(entry(0x0003003D, 2, 0, 0, range(0x03000010, -1, -1, 0.5f).append(range(0x03000011, 2, 9)))),
                          Bytes{}.u32(1).append(entry(0x10, 0, 0, 0, {})),
                          Bytes{}.u32(1).u32(0x44).u32(1).append(entry(0x20, 1, 0, 0, range(0x03000012, 0, 0))));
  RecordCursor c{full.span()};
  auto t = MotionTable::read(c);
  ASSERT_TRUE(t) << display(t.error());
  const auto& anims = t->motion_map_a.at(0x0003003D).anims;
  ASSERT_EQ(anims.size(), 2u);
  EXPECT_EQ(anims[0].animation_id, 0x03000010u);
  EXPECT_EQ(anims[0].first_frame, -1);
  EXPECT_EQ(anims[0].last_frame, -1);
  EXPECT_EQ(anims[0].frame_rate, 0.5f);
  EXPECT_EQ(anims[1].last_frame, 9);
  EXPECT_TRUE(t->motion_map_b.at(0x10).anims.empty());
  EXPECT_EQ(t->link_map.at(0x44).at(0x20).anims.at(0).animation_id, 0x03000012u);
}

TEST(MotionTable, RepeatedKeysKeepTheLaterEntry) {
  // The pairs give key 5 twice, so 51 replaces 50. Map a repeats key 7, so range 0xB wins. Map b
  // is empty, and the link map repeats outer key 0x99.
  const auto full = Bytes{}
                        .u32(1).u32(0)
                        .u32(3).u32(5).u32(50).u32(6).u32(60).u32(5).u32(51)
                        .u32(2).append(entry(7, 1, 0, 0, range(0xA, 0, 0))).append(entry(7, 1, 0, 0, range(0xB, 0, 0)))
                        .u32(0)
                        .u32(2)
                        .u32(0x99).u32(2).append(entry(1, 0, 0, 0, {})).append(entry(2, 0, 0, 0, {}))
                        .u32(0x99).u32(1).append(entry(3, 0, 0, 0, {}));
  RecordCursor c{full.span()};
  auto t = MotionTable::read(c);
  ASSERT_TRUE(t) << display(t.error());
  EXPECT_EQ(t->pair_map, (std::unordered_map<std::uint32_t, std::uint32_t>{{5, 51}, {6, 60}}));
  ASSERT_EQ(t->motion_map_a.size(), 1u);
  EXPECT_EQ(t->motion_map_a.at(7).anims.at(0).animation_id, 0xBu);
  // The second inner map replaces the first whole: keys 1 and 2 are gone.
  ASSERT_EQ(t->link_map.size(), 1u);
  ASSERT_EQ(t->link_map.at(0x99).size(), 1u);
  EXPECT_TRUE(t->link_map.at(0x99).contains(3));
}

TEST(MotionTable, AlignmentStepIsNotARead) {
  // The last entry is empty: its pad byte is skipped, never read, so a record without it decodes.
  const auto full = Bytes{}.u32(1).u32(0).u32(0).u32(1).u32(7).u8(0).u8(0).u8(0);
  // Map a holds key 7 with a 7-byte header and no pad; that entry decodes, and the read fails only
  // at the missing map-b count.
  RecordCursor c{full.span()};
  auto t = MotionTable::read(c);
  ASSERT_FALSE(t);  // the map b count is still missing
  // Here the empty entry is the link map's last one, so the record ends inside its skipped pad.
  const auto whole = Bytes{}.u32(1).u32(0).u32(0).u32(0).u32(0).u32(1).u32(9).u32(1).u32(7).u8(0).u8(0).u8(0);
  RecordCursor w{whole.span()};
  auto ok = MotionTable::read(w);
  ASSERT_TRUE(ok) << display(ok.error());
  EXPECT_TRUE(ok->link_map.at(9).contains(7));
  // The skip moves the cursor one byte past the data without reading, so the position ends at the
  // size plus one.
  EXPECT_EQ(w.position(), whole.size() + 1);
}

TEST(MotionTable, AlignmentCountsFromTheRecordStart) {
  // A map that starts two bytes into the record: its header ends at 13, so three bytes are skipped.
  const auto full = Bytes{0xEE, 0xEE}.u32(1).u32(7).u8(1).u8(0).u8(0).u8(0xEE).u8(0xEE).u8(0xEE).append(range(0x55, 1, 2));
  RecordCursor c{full.span()};
  // Counted from the map's own start, the header would end at 11 and only one byte would be
  // skipped, misplacing the range; the expected result needs alignment counted from byte 0.
  c.set_position(2);
  auto map = parse_motion_data_map(c);
  ASSERT_TRUE(map) << display(map.error());
  EXPECT_EQ(map->at(7).anims.at(0).animation_id, 0x55u);
  EXPECT_EQ(c.position(), full.size());
}

TEST(MotionTable, ShortAndBombedRecordsFail) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::string> frames;
  };
  // Huge counts fail with a short read and no frames, and the range count of 200 has only one
  // range behind it. Flags 2 asks for vector_b, which is cut after two floats, so only that read
  // adds a frame.
  const Case cases[] = {
      {"pair count 0xFFFFFFFF", Bytes{}.u32(1).u32(0).u32(0xFFFFFFFF).u32(1).u32(2).u32(3), {}},
      {"map count 0xFFFFFFFF", Bytes{}.u32(1).u32(0).u32(0).u32(0xFFFFFFFF).append(entry(1, 0, 0, 0, {})), {}},
      {"link count 0xFFFFFFFF", Bytes{}.u32(1).u32(0).u32(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(1).u32(0), {}},
      {"range count beyond the data", table(Bytes{}.u32(1).append(entry(1, 200, 0, 0, range(1, 0, 0))), kEmptyMap, Bytes{}.u32(0)), {}},
      {"vector cut short", Bytes{}.u32(1).u32(0).u32(0).u32(1).append(entry(1, 0, 0, 2, Bytes{}.f32(1).f32(2))),
       {"While parsing field 'z' in Vector3"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto got = MotionTable::read(c);
    ASSERT_FALSE(got);
    // Every case is a short read; only the frames differ.
    EXPECT_EQ(got.error().message, "failed to fill whole buffer");
    std::vector<std::string> messages;
    for (const auto& f : got.error().frames) messages.push_back(f.message);
    EXPECT_EQ(messages, k.frames);
  }
}

TEST(MotionTable, EndsExactlyAfterTheLinkMap) {
  MotionTable t;
  t.id = 0x09000100;
  t.default_stance = 0x3D;
  t.pair_map = {{1, 2}, {3, 4}};
  t.motion_map_a = {{0x003D0001, MotionData{1, 1, {{0x03000001, 0, -1, 30}}, Vector3{1, 2, 3}, std::nullopt}}};
  t.motion_map_b = {{0x003D0001, MotionData{0, 0, {{0x03000001, 2, 2, 30}, {0x03000002, -3, 9, 10}}, std::nullopt, std::nullopt}}};
  // The last entry written (highest outer key) ends in a vector: a record that ended in an entry's
  // pad byte would still decode, since the alignment step never reads.
  t.link_map = {{0x08, {{5, MotionData{}}}}, {0x10, {{6, MotionData{0, 3, {}, Vector3{}, Vector3{7, 8, 9}}}}}};
  const auto full = test::encode_motion_table(t);

  // Reads the encoding back, checks that it re-encodes to the same bytes and that each shorter
  // prefix fails, and returns the decoded table.
  const auto got = test::expect_round_trip_then_short_at_every_cut(
      full, [](RecordCursor& c) { return MotionTable::read(c); },
      [](const MotionTable& decoded) { return test::encode_motion_table(decoded); }, test::CutFrames::Allowed);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->link_map.at(0x10).at(6).vector_b->z, 9.0f);

  // Thirteen trailing bytes are left unread; re-encoding gives back the original bytes, so reading
  // stopped right after the link map.
  auto longer = full;
  longer.insert(longer.end(), 13, std::byte{0xFF});
  RecordCursor lc{longer};
  auto extra = MotionTable::read(lc);
  ASSERT_TRUE(extra);
  EXPECT_EQ(test::encode_motion_table(*extra), full);
}

}  // namespace
}  // namespace marrowline::dat
