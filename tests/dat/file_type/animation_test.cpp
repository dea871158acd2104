/*
 * Checks Animation::read on hand-built records: how the header decides which sections follow, that
 * frames keep file order, that damaged counts fail, and that every truncation of a valid encoding
 * fails. Most cases also check the cursor position after reading, which pins the exact number of
 * bytes consumed.
 */
#include "dat/file_type/animation.h"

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

// One frame is seven floats, 28 bytes; x is the first of them, read back as origin.x.
Bytes frame(float x) { return Bytes{}.f32(x).f32(0).f32(0).f32(1).f32(0).f32(0).f32(0); }

TEST(Animation, HeaderDecidesWhatFollows) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t flags;
    std::size_t object_frames;
    std::vector<std::size_t> hooks_per_frame;
    std::uint64_t end;
  };
  // A 12-byte hook: type 1, a zero word and one word of payload.
  const auto sound = Bytes{}.u32(1).u32(0).u32(0x0A000001);
  // The 16-byte header is id, flags, part count and keyframe count. Object frames, one per
  // keyframe, follow only when flags bit 0 is set. Each keyframe then holds one frame per part and
  // a hook count with its hooks. For example, flags 1 with no parts and three keyframes gives 84
  // bytes of object frames, then hook lists of 4, 16 and 28 bytes. The expected flags keep only
  // bit 0 in these cases.
  const Case cases[] = {
      {"flags 0xFFFFFFFE: no object frames", Bytes{}.u32(0x03000001).u32(0xFFFFFFFE).u32(0).u32(1).u32(0),
       0, 0, {0}, 20},
      {"flags 1, three keyframes: 84 bytes of object frames first",
       Bytes{}.u32(0x03000001).u32(1).u32(0).u32(3).append(frame(1)).append(frame(2)).append(frame(3))
           .u32(0).u32(1).append(sound).u32(2).append(sound).append(sound),
       1, 3, {0, 1, 2}, 16 + 84 + 4 + 16 + 28},
      {"no keyframes: 16 bytes whatever the flags", Bytes{}.u32(0x03000001).u32(0xFFFFFFFF).u32(7).u32(0).u32(0xDEAD), 1, 0, {}, 16},
      {"parts per keyframe", Bytes{}.u32(0x03000001).u32(0).u32(2).u32(1).append(frame(1)).append(frame(2)).u32(1).append(sound),
       0, 0, {1}, 16 + 56 + 4 + 12},
      {"trailing bytes ignored", Bytes{}.u32(0x03000001).u32(0).u32(0).u32(1).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF), 0, 0, {0}, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto a = Animation::read(c);
    ASSERT_TRUE(a) << display(a.error());
    EXPECT_EQ(a->id, 0x03000001u);
    EXPECT_EQ(a->flags, k.flags);
    EXPECT_EQ(a->object_frames.size(), k.object_frames);
    std::vector<std::size_t> hooks;
    for (const auto& f : a->frames) hooks.push_back(f.hooks.size());
    EXPECT_EQ(hooks, k.hooks_per_frame);
    EXPECT_EQ(c.position(), k.end);
  }
}

TEST(Animation, FramesKeepFileOrder) {
  // Id, flags 1, one part and two keyframes, then object frames 10 and 11. Keyframe 0 holds part
  // frame 20 and no hooks; keyframe 1 holds part frame 21 and one type-21 hook with 16 payload
  // bytes.
  const auto b = Bytes{}.u32(0x03000002).u32(1).u32(1).u32(2).append(frame(10)).append(frame(11))
                     .append(frame(20)).u32(0).append(frame(21)).u32(1).u32(21).u32(0).u32(7).f32(1).f32(2).f32(3);
  RecordCursor c{b.span()};
  auto a = Animation::read(c);
  ASSERT_TRUE(a) << display(a.error());
  EXPECT_EQ(a->num_parts, 1u);
  EXPECT_EQ(a->num_frames, 2u);
  EXPECT_EQ(a->object_frames[1].origin.x, 11.0f);
  EXPECT_EQ(a->frames[0].part_frames[0].origin.x, 20.0f);
  EXPECT_EQ(a->frames[1].part_frames[0].origin.x, 21.0f);
  EXPECT_EQ(a->frames[1].hooks[0].hook_type, 21u);
  EXPECT_EQ(c.position(), b.size());
}

TEST(Animation, DamagedRecordsFail) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string display;
    std::size_t frames;
  };
  // An empty display skips the text check. The unknown hook type is reported at 0x1c, which is 28:
  // the 16-byte header, the 4-byte hook count and both 4-byte hook words.
  const Case cases[] = {
      {"frame count 0xFFFFFFFF with object frames", Bytes{}.u32(1).u32(1).u32(0).u32(0xFFFFFFFF).append(frame(1)),
       "", 2},
      {"frame count 0xFFFFFFFF, parts 0xFFFFFFFF", Bytes{}.u32(1).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF).zeros(8), "", 2},
      {"keyframe count 0xFFFFFFFF without parts", Bytes{}.u32(1).u32(0).u32(0).u32(0xFFFFFFFF).u32(0).u32(0),
       "failed to fill whole buffer", 0},
      {"unknown hook type", Bytes{}.u32(1).u32(0).u32(0).u32(1).u32(1).u32(27).u32(0),
       "Unsupported AnimationHook type: 0x0000001B at 0x1c", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto got = Animation::read(c);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().frames.size(), k.frames);
    if (!k.display.empty()) {
      EXPECT_EQ(display(got.error()), k.display);
    }
  }
}

TEST(Animation, EveryTruncationFails) {
  Animation a;
  a.id = 0x03000003;
  a.flags = 1;
  a.num_parts = 1;
  a.object_frames = {Frame{}, Frame{{1, 2, 3}, {}}};
  a.frames = {AnimationFrame{{Frame{}}, {AnimationHook{5, 0, {std::byte{1}, std::byte{2}, std::byte{0}, std::byte{9}}}}},
              AnimationFrame{{Frame{}}, {AnimationHook{21, 0, std::vector<std::byte>(16, std::byte{3})}}}};
  const auto full = test::encode_animation(a);
  // The helper checks that the encoding reads back and re-encodes to the same bytes, and that
  // every shorter prefix fails, under the CutFrames::Allowed setting.
  test::expect_round_trip_then_short_at_every_cut(
      full, [](RecordCursor& c) { return Animation::read(c); },
      [](const Animation& got) { return test::encode_animation(got); }, test::CutFrames::Allowed);
}

}  // namespace
}  // namespace marrowline::dat
