/*
 * Checks Frame::read against its byte layout, the context frames it attaches when a record runs
 * short, and how display renders such an error. Reads start after leading filler bytes, so the
 * tests can see the cursor end, or on failure return, at the right offset.
 */
#include "dat/graphics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/expected_text.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

// Seven distinct values, origin 1, 2, 3 then quaternion w, x, y, z as 0.5, -0.5, 0.25, -0.25, so a
// swapped or skipped field changes what is read.
Bytes frame_bytes() {
  return Bytes{}.f32(1).f32(2).f32(3).f32(0.5f).f32(-0.5f).f32(0.25f).f32(-0.25f);
}

TEST(Frame, OriginThenOrientationWFirst) {
  // The trailing 0x77 must stay unread: the position ends at 2 + 28.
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
    // A cut of len bytes ends inside word (len - 2) / 4; len 17 leaves 15 frame bytes and lands in
    // word 3, the quaternion's w.
    EXPECT_EQ(messages, by_field[(len - 2) / 4]);
    EXPECT_EQ(c.position(), 2u);
  }
}

// A Frame read from a record that ends one byte into the y of its origin.
TEST(RecordErrorDisplay, ShortFrameReadsAsElevenLines) {
  // Four bytes fill x and one more starts y, so the innermost frame names y.
  const auto b = test::Bytes{}.f32(1).u8(0);
  RecordCursor c{b.span()};
  auto got = Frame::read(c);
  ASSERT_FALSE(got);
  auto text = display(got.error());
  EXPECT_TRUE(text.starts_with("\n"));
  EXPECT_TRUE(text.ends_with("\u2578\n\n"));
  // Style sequences are removed before splitting so the lines compare as plain text.
  for (const auto& style : {test::kBold, test::kPlain}) {
    for (auto at = text.find(style); at != std::string::npos; at = text.find(style)) text.erase(at, style.size());
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], test::backtrace_open_rule());
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[3], " 0: Error: failed to fill whole buffer");
  EXPECT_EQ(lines[4], "           While parsing field 'y' in Vector3");
  // Only the source file is compared, not the line number after it.
  EXPECT_TRUE(lines[5].starts_with("     at common/math.cpp:")) << lines[5];
  EXPECT_EQ(lines[6], " 1: While parsing field 'origin' in Frame");
  EXPECT_TRUE(lines[7].starts_with("     at dat/graphics.cpp:")) << lines[7];
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], test::backtrace_close_rule());
  EXPECT_EQ(lines[10], "");
}

}  // namespace
}  // namespace marrowline::dat
