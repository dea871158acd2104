/*
 * Checks RecordCursor and the read helpers built on it: little-endian numbers, floats kept bit for
 * bit, position handling, alignment, fixed arrays, and lists and maps read element by element. A
 * cursor may sit past the end of its bytes. Zero-length reads succeed there, and any read that
 * cannot be completed fails. A single read that fails leaves the position where it was, while list
 * and map reads stop at the first failing element without rewinding. Short numeric reads say
 * "failed to fill whole buffer", while fixed byte arrays say "not enough bytes in reader".
 */
#include "common/record_cursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/support/byte_builder.h"

namespace marrowline {
namespace {

using test::Bytes;

// Top of the position range, used where position plus length would pass 2^64.
constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();

TEST(RecordCursor, ReadsNumbersLittleEndian) {
  // The last byte has its top bit set, so the same bytes also test signs: as an i8 it is -120, and
  // as the top byte of a u64 it makes the i64 negative.
  const Bytes b{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  {
    RecordCursor c{b.span()};
    EXPECT_EQ(*read_u8(c), 0x01u);
    EXPECT_EQ(*read_u16(c), 0x0302u);
    EXPECT_EQ(*read_u32(c), 0x07060504u);
    EXPECT_EQ(*read_i8(c), std::int8_t{-120});
    EXPECT_EQ(c.position(), 8u);
    EXPECT_EQ(c.remaining(), 0u);
  }
  {
    RecordCursor c{b.span()};
    EXPECT_EQ(*read_u64(c), 0x8807060504030201u);
  }
  {
    RecordCursor c{b.span()};
    EXPECT_EQ(*read_i64(c), static_cast<std::int64_t>(0x8807060504030201u));
  }
  // 0xFFFE and 0xFFFFFFFD are -2 and -3 in two's complement.
  const Bytes negatives = Bytes{}.u16(0xFFFE).u32(0xFFFFFFFD);
  RecordCursor c{negatives.span()};
  EXPECT_EQ(*read_i16(c), -2);
  EXPECT_EQ(*read_i32(c), -3);
}

TEST(RecordCursor, FloatsKeepTheirBits) {
  // Each pattern is one that an arithmetic conversion could change: negative zero, a denormal,
  // infinity and a NaN payload.
  const std::uint32_t cases32[] = {0x3F800000u, 0x80000000u /* -0 */, 0x00000001u /* denormal */,
                                   0x7F800000u /* inf */, 0x7FC12345u /* NaN with payload */};
  for (const auto bits : cases32) {
    SCOPED_TRACE(bits);
    const auto b = Bytes{}.u32(bits);
    RecordCursor c{b.span()};
    auto v = read_f32(c);
    ASSERT_TRUE(v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(*v), bits);
  }
  // A NaN with payload bits, then 1.0, read back to back.
  const auto b = Bytes{}.u64(0x7FF8000000000ABCu).u64(0x3FF0000000000000u);
  RecordCursor c{b.span()};
  EXPECT_EQ(std::bit_cast<std::uint64_t>(*read_f64(c)), 0x7FF8000000000ABCu);
  EXPECT_EQ(*read_f64(c), 1.0);
}

TEST(RecordCursor, ShortReadsFailWithoutMoving) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint64_t start;
    bool (*read)(RecordCursor&);  // true when the read succeeded
  };
  // Some starts lie past the end, such as 8 of 5. The two huge lengths would overflow position
  // plus length, yet must still fail and leave the position alone.
  const Case cases[] = {
      {"u8 at end", 4, 4, [](RecordCursor& c) { return read_u8(c).has_value(); }},
      {"u16 with one byte", 3, 2, [](RecordCursor& c) { return read_u16(c).has_value(); }},
      {"u32 with three bytes", 3, 0, [](RecordCursor& c) { return read_u32(c).has_value(); }},
      {"i32 with three bytes", 5, 2, [](RecordCursor& c) { return read_i32(c).has_value(); }},
      {"u64 with seven bytes", 7, 0, [](RecordCursor& c) { return read_u64(c).has_value(); }},
      {"f32 with two bytes", 6, 4, [](RecordCursor& c) { return read_f32(c).has_value(); }},
      {"f64 with seven bytes", 9, 2, [](RecordCursor& c) { return read_f64(c).has_value(); }},
      {"u8 past the end", 5, 8, [](RecordCursor& c) { return read_u8(c).has_value(); }},
      {"three bytes with two", 5, 3, [](RecordCursor& c) { return c.read_bytes(3).has_value(); }},
      {"huge byte run", 5, 0, [](RecordCursor& c) { return c.read_bytes(kMax).has_value(); }},
      {"huge view", 5, 1, [](RecordCursor& c) { return c.take(kMax - 1).has_value(); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto b = Bytes{}.zeros(k.size);
    RecordCursor c{b.span()};
    c.set_position(k.start);
    EXPECT_FALSE(k.read(c));
    EXPECT_EQ(c.position(), k.start);
  }
  // The error itself is the short-read Io form.
  const Bytes three{1, 2, 3};
  RecordCursor c{three.span()};
  auto v = read_u32(c);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().kind, RecordError::Kind::Io);
  EXPECT_EQ(display(v.error()), "failed to fill whole buffer");
  EXPECT_FALSE(v.error().is_context());
}

TEST(RecordCursor, ExactFitSucceedsAndEmptiesTheCursor) {
  // From position 1, the four bytes fill the rest exactly. A zero-byte read at the end then still
  // succeeds.
  const Bytes b{0xAA, 1, 2, 3, 4};
  RecordCursor c{b.span()};
  c.set_position(1);
  EXPECT_EQ(*read_u32(c), 0x04030201u);
  EXPECT_EQ(c.remaining(), 0u);
  EXPECT_EQ(c.position(), 5u);

  RecordCursor r{b.span()};
  auto run = r.read_bytes(5);
  ASSERT_TRUE(run);
  EXPECT_EQ(*run, b.vec());
  EXPECT_EQ(r.position(), 5u);
  auto empty = r.read_bytes(0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(RecordCursor, EmptyRunsPastTheEndSucceed) {
  const auto b = Bytes{}.zeros(5);
  RecordCursor c{b.span()};
  // Position 8 lies three bytes past the end of a 5-byte span. Zero-length runs need no bytes, so
  // they succeed there and do not move.
  c.set_position(8);
  auto run = c.read_bytes(0);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->empty());
  auto view = c.take(0);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->empty());
  EXPECT_EQ(c.position(), 8u);
}

TEST(RecordCursor, Align4) {
  struct Case {
    std::uint64_t from;
    std::uint64_t to;
  };
  // Positions round up to the next multiple of 4, and multiples stay put: 5 goes to 8 and 9 to 12.
  const Case cases[] = {{0, 0}, {4, 4}, {8, 8}, {1, 4}, {2, 4}, {3, 4}, {5, 8}, {7, 8}, {9, 12}};
  const auto b = Bytes{}.zeros(16);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.from);
    RecordCursor c{b.span()};
    c.set_position(k.from);
    ASSERT_TRUE(align4(c));
    EXPECT_EQ(c.position(), k.to);
  }
}

// Aligning may carry the position past the end, from 5 to 8 with only 5 bytes. The error shows
// only at the next read, which leaves the position at 8.
TEST(RecordCursor, Align4PastTheEndSucceedsAndTheNextReadIsShort) {
  const auto b = Bytes{}.zeros(5);
  RecordCursor c{b.span()};
  c.set_position(5);
  ASSERT_TRUE(align4(c));
  EXPECT_EQ(c.position(), 8u);
  EXPECT_EQ(c.remaining(), 0u);
  auto v = read_u8(c);
  ASSERT_FALSE(v);
  EXPECT_EQ(display(v.error()), "failed to fill whole buffer");
  EXPECT_EQ(c.position(), 8u);
}

TEST(RecordCursor, Align4AtTheTopOfThePositionRangeIsABadSeek) {
  struct Case {
    std::uint64_t from;
    bool ok;
    std::uint64_t to;
  };
  // kMax is 2^64 - 1, which is 3 mod 4, so kMax - 3 is a multiple of 4. kMax - 6 rounds up by 3 to
  // kMax - 3, while kMax - 2 would need kMax + 1, which overflows and fails without moving.
  const Case cases[] = {
      {kMax - 3, true, kMax - 3},   // already a multiple of 4
      {kMax - 6, true, kMax - 3},   // the last target that fits
      {kMax - 2, false, kMax - 2},  // the target would be 2^64
      {kMax, false, kMax},
  };
  const Bytes b{1, 2, 3};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.from);
    RecordCursor c{b.span()};
    c.set_position(k.from);
    auto r = align4(c);
    EXPECT_EQ(r.has_value(), k.ok);
    EXPECT_EQ(c.position(), k.to);
    if (!r) {
      EXPECT_EQ(display(r.error()), "invalid seek to a negative or overflowing position");
    }
  }
}

TEST(RecordCursor, ByteArrays) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint64_t start;
    const char* error;  // nullptr: the read succeeds
  };
  // Byte i holds 0x10 + i, so from start 2 the bytes read are 0x12 to 0x15. kMax - 3 + 4 is 2^64
  // and gives the seek error, whereas kMax - 4 + 4 = kMax fits in the range and fails only for
  // lack of bytes.
  const Case cases[] = {
      {"exact", 6, 2, nullptr},
      {"one short", 5, 2, "not enough bytes in reader"},
      {"past the end", 3, 7, "not enough bytes in reader"},
      {"would pass 2^64", 3, kMax - 3, "invalid seek to a negative or overflowing position"},
      {"would end at the top of the range", 3, kMax - 4, "not enough bytes in reader"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes b;
    for (std::size_t i = 0; i < k.size; ++i) b.u8(static_cast<std::uint8_t>(0x10 + i));
    RecordCursor c{b.span()};
    c.set_position(k.start);
    auto v = read_byte_array<4>(c);
    if (k.error == nullptr) {
      ASSERT_TRUE(v);
      EXPECT_EQ(*v, (std::array<std::uint8_t, 4>{0x12, 0x13, 0x14, 0x15}));
      EXPECT_EQ(c.position(), k.start + 4);
    } else {
      ASSERT_FALSE(v);
      EXPECT_EQ(display(v.error()), k.error);
      EXPECT_EQ(c.position(), k.start);
    }
  }
}

TEST(RecordCursor, WordArraysRunningShortAreOrdinaryShortReads) {
  // Two full words and one spare byte. Three words need six bytes of the five, so the read fails
  // and consumes none of the two words it could have read.
  const auto b = Bytes{}.u16(0x1234).u16(0xABCD).u8(0x01);
  RecordCursor c{b.span()};
  auto two = read_u16_array<2>(c);
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::array<std::uint16_t, 2>{0x1234, 0xABCD}));

  RecordCursor exact{b.span().first(4)};
  auto fitting = read_u16_array<2>(exact);
  ASSERT_TRUE(fitting);
  EXPECT_EQ(exact.position(), 4u);

  RecordCursor shorter{b.span()};
  auto three = read_u16_array<3>(shorter);
  ASSERT_FALSE(three);
  EXPECT_EQ(display(three.error()), "failed to fill whole buffer");
  EXPECT_EQ(shorter.position(), 0u);
}

TEST(RecordCursor, ReservableNeverExceedsWhatTheBytesHold) {
  struct Case {
    const char* name;
    std::size_t size;
    std::uint64_t position;
    std::uint64_t count;
    std::uint64_t min_size;
    std::size_t expected;
  };
  // The result is the count capped at the bytes left divided by min_size. So 40 / 8 = 5 caps
  // 0xFFFFFFFF, from position 17 of 40 it is 23 / 8 = 2, past the end it is 0, and a min_size of 0
  // leaves the count uncapped.
  const Case cases[] = {
      {"count fits", 40, 0, 3, 8, 3},
      {"count too big", 40, 0, 0xFFFFFFFF, 8, 5},
      {"counted from the position", 40, 17, 1000, 8, 2},
      {"position past the end", 40, 44, 1000, 1, 0},
      {"elements that take no bytes", 40, 0, 7, 0, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto b = Bytes{}.zeros(k.size);
    RecordCursor c{b.span()};
    c.set_position(k.position);
    EXPECT_EQ(reservable(c, k.count, k.min_size), k.expected);
  }
}

// A word that reads as an error when it holds 0xBAD, so a failing element can be placed anywhere.
std::expected<std::uint32_t, RecordError> read_checked_word(RecordCursor& c) {
  // Taking the position before the read lets the error name where the bad element starts, e.g. 0x8
  // for the third word.
  const auto at = c.position();
  auto word = read_u32(c);
  if (word && *word == 0xBAD) return std::unexpected(RecordError::invalid(at, "bad element"));
  return word;
}

TEST(RecordCursor, CountedListsReadTheCountThenEveryElement) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::uint32_t> expected;  // when the list decodes
    std::string error;                    // when it does not
    std::uint64_t position;
  };
  // On failure the position is not rewound. A short count leaves it at 0. A count of 0xFFFFFFFF
  // reads two elements and stops at 12 when the third runs short. The bad element is read in full,
  // which also ends at 12.
  const Case cases[] = {
      {"empty", Bytes{}.u32(0), {}, "", 4},
      {"in file order", Bytes{}.u32(3).u32(7).u32(5).u32(6), {7, 5, 6}, "", 16},
      {"bytes after the last element are left", Bytes{}.u32(1).u32(9).u32(4), {9}, "", 8},
      {"count cut short", Bytes{0x01, 0x00, 0x00}, {}, "failed to fill whole buffer", 0},
      {"count beyond the data", Bytes{}.u32(0xFFFFFFFF).u32(1).u32(2), {}, "failed to fill whole buffer", 12},
      {"a failing element ends the list with its error", Bytes{}.u32(3).u32(1).u32(0xBAD).u32(2), {},
       "bad element at 0x8", 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    std::vector<std::uint32_t> list;
    auto got = read_counted_list(c, kWordSize, read_checked_word, list);
    if (k.error.empty()) {
      ASSERT_TRUE(got) << display(got.error());
      EXPECT_EQ(list, k.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(display(got.error()), k.error);
    }
    EXPECT_EQ(c.position(), k.position);
  }
}

TEST(RecordCursor, ListsWithAGivenCountReadNoCountWord) {
  const auto b = Bytes{}.u16(0x0102).u16(0x0304).u16(0x0506);
  RecordCursor c{b.span()};
  std::vector<std::uint16_t> list;
  // read_list takes its count from the caller, so two words are read, the third is left, and the
  // position ends at 4.
  ASSERT_TRUE(read_list(c, 2, 2, read_u16, list));
  EXPECT_EQ(list, (std::vector<std::uint16_t>{0x0102, 0x0304}));
  EXPECT_EQ(c.position(), 4u);
}

// Storage for a count is bounded by the bytes left: were it reserved from the count alone, four
// billion elements of 4 KiB would not fit in any memory and the reserve would throw.
TEST(RecordCursor, HugeCountsReserveOnlyWhatTheBytesCouldHold) {
  // After the count come 4196 bytes, so one 4096-byte element fits and the second runs short. In
  // the map, each entry is a 4-byte key and a 4092-byte value, so the second key reads and its
  // value fails.
  const auto b = Bytes{}.u32(0xFFFFFFFF).zeros(4096 + 100);
  {
    RecordCursor c{b.span()};
    std::vector<std::array<std::uint8_t, 4096>> list;
    auto got = read_counted_list(c, 4096, read_byte_array<4096>, list);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), "not enough bytes in reader");
  }
  {
    RecordCursor c{b.span()};
    std::unordered_map<std::uint32_t, std::array<std::uint8_t, 4092>> map;
    auto got = read_counted_map(c, read_u32, 4092, read_byte_array<4092>, map);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), "not enough bytes in reader");
  }
}

TEST(RecordCursor, CountedMapsKeepTheLaterEntryOfARepeatedKey) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::unordered_map<std::int32_t, std::uint32_t> expected;
    std::string error;
    std::uint64_t position;
  };
  // Keys are read as signed, so -1 is a key of its own. A repeated key overwrites the earlier
  // value, leaving fewer entries than the count. A failure leaves the position after the last read
  // that took its bytes, e.g. 20 after the bad value at 0x10.
  const Case cases[] = {
      {"empty", Bytes{}.u32(0), {}, "", 4},
      {"signed keys", Bytes{}.u32(2).i32(-1).u32(10).i32(5).u32(20), {{-1, 10}, {5, 20}}, "", 20},
      {"a repeated key keeps the later value", Bytes{}.u32(3).i32(-1).u32(10).i32(5).u32(20).i32(-1).u32(30),
       {{-1, 30}, {5, 20}}, "", 28},
      {"key cut short", Bytes{}.u32(1).u16(7), {}, "failed to fill whole buffer", 4},
      {"value cut short", Bytes{}.u32(1).i32(7).u16(1), {}, "failed to fill whole buffer", 8},
      {"a failing value ends the map with its error", Bytes{}.u32(2).i32(1).u32(2).i32(3).u32(0xBAD), {},
       "bad element at 0x10", 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    std::unordered_map<std::int32_t, std::uint32_t> map;
    auto got = read_counted_map(c, read_i32, kWordSize, read_checked_word, map);
    if (k.error.empty()) {
      ASSERT_TRUE(got) << display(got.error());
      EXPECT_EQ(map, k.expected);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(display(got.error()), k.error);
    }
    EXPECT_EQ(c.position(), k.position);
  }
}

TEST(RecordCursor, MapsWithAGivenCountReadNoCountWord) {
  const auto b = Bytes{}.u32(4).u32(40).u32(8).u32(80);
  RecordCursor c{b.span()};
  std::unordered_map<std::uint32_t, std::uint32_t> map;
  // One key and value pair is read with no count word before it. The second pair is left, and the
  // position ends at 8.
  ASSERT_TRUE(read_map(c, 1, read_u32, kWordSize, read_u32, map));
  EXPECT_EQ(map, (std::unordered_map<std::uint32_t, std::uint32_t>{{4, 40}}));
  EXPECT_EQ(c.position(), 8u);
}

}  // namespace
}  // namespace marrowline
