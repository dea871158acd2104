#include "dat/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

Bytes frame_bytes() {
  return Bytes{}.f32(1).f32(2).f32(3).f32(0.5f).f32(-0.5f).f32(0.25f).f32(-0.25f);
}

TEST(Frame, OriginThenOrientationWFirst) {
  const auto b = Bytes{0xEE, 0xEE}.append(frame_bytes()).u8(0x77);
  RecordCursor c{b.span()};
  c.set_position(2);
  auto f = Frame::read(c);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->origin.x, 1.0f);
  EXPECT_EQ(f->origin.y, 2.0f);
  EXPECT_EQ(f->origin.z, 3.0f);
  EXPECT_EQ(f->orientation.w, 0.5f);
  EXPECT_EQ(f->orientation.x, -0.5f);
  EXPECT_EQ(f->orientation.y, 0.25f);
  EXPECT_EQ(f->orientation.z, -0.25f);
  EXPECT_EQ(c.position(), 2u + 28u);
}

TEST(Frame, EveryCutNamesTheFieldThatRanShort) {
  const std::vector<std::vector<std::string>> by_field = {
      {"While parsing field 'x' in Vector3", "While parsing field 'origin' in Frame"},
      {"While parsing field 'y' in Vector3", "While parsing field 'origin' in Frame"},
      {"While parsing field 'z' in Vector3", "While parsing field 'origin' in Frame"},
      {"While parsing field 'w' in Quaternion", "While parsing field 'orientation' in Frame"},
      {"While parsing field 'x' in Quaternion", "While parsing field 'orientation' in Frame"},
      {"While parsing field 'y' in Quaternion", "While parsing field 'orientation' in Frame"},
      {"While parsing field 'z' in Quaternion", "While parsing field 'orientation' in Frame"},
  };
  // Two leading bytes: the position must go back to the frame's first byte, not to 0.
  const auto full = Bytes{0xEE, 0xEE}.append(frame_bytes());
  for (std::size_t len = 2; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    RecordCursor c{full.span().first(len)};
    c.set_position(2);
    auto got = Frame::read(c);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "failed to fill whole buffer");
    std::vector<std::string> messages;
    for (const auto& f : got.error().frames) messages.push_back(f.message);
    EXPECT_EQ(messages, by_field[(len - 2) / 4]);
    EXPECT_EQ(c.position(), 2u);
  }
}

}  // namespace
}  // namespace marrowline::dat
