/*
 * Checks how the geometric values are read from a RecordCursor: field order, floats kept bit for
 * bit, and how far the cursor moves. It also checks the error a cut-short read gives. That error
 * is framed by the field that ran short and, for a nested value, also by the field holding it.
 */
#include "common/math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/record_checks.h"

namespace marrowline {
namespace {

using test::Bytes;

// Each fixture starts with one byte that is read first, so a failed read must put the position
// back to 1 (the value's first byte), not to 0.
constexpr std::uint64_t kStart = 1;

using test::frame_messages;

// Tries every truncation from the start byte up to one byte short of the full value. Every field
// is 4 bytes, so (len - kStart) / 4 picks the field that runs short: len 6 gives (6 - 1) / 4 = 1,
// the second field.
template <class T>
void expect_every_cut_fails(const Bytes& full, const std::vector<std::vector<std::string>>& frames_by_field) {
  for (std::size_t len = kStart; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    RecordCursor c{full.span().first(len)};
    c.set_position(kStart);
    auto got = T::read(c);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "failed to fill whole buffer");
    EXPECT_EQ(frame_messages(got.error()), frames_by_field[(len - kStart) / 4]);
    EXPECT_EQ(c.position(), kStart);
  }
}

TEST(Vector3, ReadsXYZInFileOrder) {
  const auto b = Bytes{0xEE}.f32(1.5f).f32(-2.0f).f32(1e-3f).u8(0x99);
  RecordCursor c{b.span()};
  c.set_position(kStart);
  auto v = Vector3::read(c);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->x, 1.5f);
  EXPECT_EQ(v->y, -2.0f);
  EXPECT_EQ(v->z, 1e-3f);
  EXPECT_EQ(c.position(), kStart + 12);
}

TEST(Vector3, EveryCutNamesTheFieldThatRanShort) {
  expect_every_cut_fails<Vector3>(Bytes{0xEE}.f32(1).f32(2).f32(3), {
      {"While parsing field 'x' in Vector3"},
      {"While parsing field 'y' in Vector3"},
      {"While parsing field 'z' in Vector3"},
  });
}

TEST(Quaternion, WComesFirst) {
  // Only the first four bytes after the lead byte are nonzero, and w comes back 1.0 with x, y, z
  // zero, showing that w is read first.
  const auto b = Bytes{0xEE, 0x00, 0x00, 0x80, 0x3F}.zeros(12);
  RecordCursor c{b.span()};
  c.set_position(kStart);
  auto q = Quaternion::read(c);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->w, 1.0f);
  EXPECT_EQ(q->x, 0.0f);
  EXPECT_EQ(q->y, 0.0f);
  EXPECT_EQ(q->z, 0.0f);
  EXPECT_EQ(c.position(), kStart + 16);

  // Nothing is normalised: a non-unit quaternion with a NaN comes back bit for bit.
  const auto odd = Bytes{}.f32(2.0f).u32(0x7FC00001u).f32(-0.0f).f32(5.0f);
  RecordCursor o{odd.span()};
  auto r = Quaternion::read(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->w, 2.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r->x), 0x7FC00001u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(r->y), 0x80000000u);
  EXPECT_EQ(r->z, 5.0f);
}

TEST(Quaternion, EveryCutNamesTheFieldThatRanShort) {
  expect_every_cut_fails<Quaternion>(Bytes{0xEE}.f32(1).f32(2).f32(3).f32(4), {
      {"While parsing field 'w' in Quaternion"},
      {"While parsing field 'x' in Quaternion"},
      {"While parsing field 'y' in Quaternion"},
      {"While parsing field 'z' in Quaternion"},
  });
}

TEST(Sphere, CenterThenRadius) {
  const auto b = Bytes{0xEE}.f32(1).f32(2).f32(3).f32(0.5f);
  RecordCursor c{b.span()};
  c.set_position(kStart);
  auto s = Sphere::read(c);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->center.x, 1.0f);
  EXPECT_EQ(s->center.y, 2.0f);
  EXPECT_EQ(s->center.z, 3.0f);
  EXPECT_EQ(s->radius, 0.5f);
  EXPECT_EQ(c.position(), kStart + 16);
}

TEST(Sphere, EveryCutNamesTheFieldThatRanShort) {
  // Frames run innermost first: a short read inside center gives the Vector3 field's frame, then
  // Sphere's center frame.
  expect_every_cut_fails<Sphere>(Bytes{0xEE}.f32(1).f32(2).f32(3).f32(4), {
      {"While parsing field 'x' in Vector3", "While parsing field 'center' in Sphere"},
      {"While parsing field 'y' in Vector3", "While parsing field 'center' in Sphere"},
      {"While parsing field 'z' in Vector3", "While parsing field 'center' in Sphere"},
      {"While parsing field 'radius' in Sphere"},
  });
}

TEST(FieldFrames, LocationsNameEachFieldsOwnDeclaration) {
  // One location per field declaration, in the geometric values' own source file: a location
  // taken inside the shared field-list routine would be the same line for every field.
  std::vector<std::string> seen;
  // Zero, four and eight bytes make the read fail at x, y and z in turn. Each failure has a single
  // frame, whose location must differ from the others.
  for (std::size_t len : {0u, 4u, 8u}) {
    SCOPED_TRACE(len);
    const auto b = Bytes{}.zeros(len);
    RecordCursor c{b.span()};
    auto got = Vector3::read(c);
    ASSERT_FALSE(got);
    ASSERT_EQ(got.error().frames.size(), 1u);
    const auto& loc = got.error().frames[0].location;
    EXPECT_TRUE(loc.starts_with("common/math.cpp:")) << loc;
    const auto line = std::stoul(loc.substr(loc.rfind(':') + 1));
    EXPECT_GT(line, 0u);
    for (const auto& other : seen) EXPECT_NE(loc, other);
    seen.push_back(loc);
  }
}

}  // namespace
}  // namespace marrowline
