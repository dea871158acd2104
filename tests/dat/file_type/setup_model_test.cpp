/*
 * Checks the readers for setup-model records and their parts: single animation hooks, animation
 * frames, three fixed-size structures and the whole SetupModel::unpack. Each test builds a record
 * with the Bytes builder, reads it through a RecordCursor, and checks the decoded fields and where
 * the cursor ends. On failure it also checks the error kind, message and chain of context frames.
 * hook_bytes and setup_tail supply reusable pieces, and the last test round-trips a model through
 * test::encode_setup_model.
 */
#include "dat/file_type/setup_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/record_checks.h"
#include "tests/support/entity_writer.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

using test::frame_messages;

// Turns a list of small integers into std::byte values so expected payloads can be written inline.
std::vector<std::byte> bytes_of(std::initializer_list<std::uint8_t> raw) {
  std::vector<std::byte> out;
  for (auto b : raw) out.push_back(std::byte{b});
  return out;
}

// A hook of `type` whose payload bytes count 1, 2, 3, ... so a wrong length or offset shows.
Bytes hook_bytes(std::uint32_t type, std::size_t payload_len) {
  // Every hook starts with eight bytes, the type word and a header word; 0xABCD1234 is distinctive
  // so the tests can see header_word came from this position.
  Bytes b = Bytes{}.u32(type).u32(0xABCD1234);
  for (std::size_t i = 0; i < payload_len; ++i) b.u8(static_cast<std::uint8_t>(i + 1));
  return b;
}

// Running out of data is an Io error with exactly this text; checking both separates it from the
// Invalid error an unknown hook type gives.
bool is_short_read(const RecordError& e) {
  return e.kind == RecordError::Kind::Io && e.message == "failed to fill whole buffer";
}

// The table gives each hook's whole length, head included, so the payload is length - 8 bytes;
// type 13 at 48, for example, carries the 40 payload bytes the particle test below reads.
TEST(AnimationHook, EveryTypeHasItsOwnPayloadSize) {
  // (type, hook length in the record); type 5 is covered on its own below.
  const std::pair<std::uint32_t, std::size_t> table[] = {
      {0, 8},   {1, 12},  {2, 12},  {3, 36},  {4, 8},   {6, 12},  {7, 24},  {8, 20},  {9, 24},
      {10, 20}, {11, 24}, {12, 16}, {13, 48}, {14, 12}, {15, 12}, {16, 12}, {17, 8},  {18, 12},
      {19, 16}, {20, 20}, {21, 24}, {22, 20}, {23, 16}, {24, 20}, {25, 12}, {26, 48}};
  for (const auto& [type, length] : table) {
    SCOPED_TRACE(type);
    // A second hook follows, so a payload read too long would swallow its bytes.
    const auto full = hook_bytes(type, length - 8).append(hook_bytes(0, 0));
    RecordCursor c{full.span()};
    auto hook = AnimationHook::read(c);
    ASSERT_TRUE(hook) << display(hook.error());
    EXPECT_EQ(hook->hook_type, type);
    EXPECT_EQ(hook->header_word, 0xABCD1234u);
    EXPECT_EQ(hook->payload, std::vector<std::byte>(full.vec().begin() + 8, full.vec().begin() + length));
    EXPECT_EQ(c.position(), length);
    // The next read lands on the zero-payload hook and sees type 0 only if the first read stopped
    // exactly at its end.
    auto next = AnimationHook::read(c);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->hook_type, 0u);

    // One byte short anywhere in the payload is a short read, never a type error.
    for (std::size_t cut = 0; cut < length; ++cut) {
      SCOPED_TRACE(cut);
      // Cuts 0 to 7 end inside the eight-byte head and the rest inside the payload; in both cases
      // the error carries no context frames.
      RecordCursor short_c{full.span().first(cut)};
      auto got = AnimationHook::read(short_c);
      ASSERT_FALSE(got);
      EXPECT_TRUE(is_short_read(got.error()));
      EXPECT_TRUE(got.error().frames.empty());
    }
  }
}

TEST(AnimationHook, ParticleHookCarriesEmitterAndPart) {
  // 48 bytes: type 13, header word 0, then a 40-byte payload whose first two words are 0x32000ABC
  // and 7.
  const auto b = Bytes{}.u32(13).u32(0).u32(0x32000ABC).u32(7).zeros(32);
  RecordCursor c{b.span()};
  auto hook = AnimationHook::read(c);
  ASSERT_TRUE(hook);
  ASSERT_EQ(hook->payload.size(), 40u);
  // The payload is kept as raw bytes, so a fresh cursor over it reads those two words back.
  RecordCursor p{hook->payload};
  EXPECT_EQ(*read_u32(p), 0x32000ABCu);
  EXPECT_EQ(*read_u32(p), 7u);
}

// Type 5 has no fixed length: a byte and a 16-bit word, a second word when the first is negative
// as a signed value, then pad bytes. In both good cases the pad brings the position to a multiple
// of four: 8 + 1 + 2 = 11 takes one pad byte to end at 12, 8 + 1 + 2 + 2 = 13 takes three to end
// at 16. The trailing 0xFFFFFFFF must stay unread.
TEST(AnimationHook, ReplaceObjectPayloadTakesItsAlignmentFromTheRecord) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::byte> payload;  // empty: the read must fail as a short read
    std::uint64_t end;
  };
  const Case cases[] = {
      {"positive word: byte, word, one pad byte", Bytes{}.u32(5).u32(0).u8(0x11).u16(0x7FFF).u8(0xEE).u32(0xFFFFFFFF),
       bytes_of({0x11, 0xFF, 0x7F, 0xEE}), 12},
      {"negative word: a second word and three pad bytes",
       Bytes{}.u32(5).u32(0).u8(0x22).u16(0x8000).u16(0x1234).u8(0xA1).u8(0xA2).u8(0xA3).u32(0xFFFFFFFF),
       bytes_of({0x22, 0x00, 0x80, 0x34, 0x12, 0xA1, 0xA2, 0xA3}), 16},
      {"record ends inside the pad byte", Bytes{}.u32(5).u32(0).u8(0x11).u16(0x0001), {}, 0},
      {"record ends inside the three pad bytes", Bytes{}.u32(5).u32(0).u8(0x11).u16(0xFFFF).u16(0).u8(0).u8(0), {}, 0},
      {"record ends before the second word", Bytes{}.u32(5).u32(0).u8(0x11).u16(0x8001).u8(0), {}, 0},
      {"record ends inside the first word", Bytes{}.u32(5).u32(0).u8(0x11).u8(0x00), {}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto hook = AnimationHook::read(c);
    // An empty expected payload marks a truncated record, which must fail as a short read rather
    // than yield a partial hook.
    if (k.payload.empty()) {
      ASSERT_FALSE(hook);
      EXPECT_TRUE(is_short_read(hook.error()));
      continue;
    }
    ASSERT_TRUE(hook) << display(hook.error());
    EXPECT_EQ(hook->payload, k.payload);
    EXPECT_EQ(c.position(), k.end);
  }
}

// The type is checked only after the header word: a type-27 hook cut inside its header word is a
// short read, while a complete one is an Invalid error whose reported offset 0x18 is 16 + 8, the
// end of the header word.
TEST(AnimationHook, UnknownTypesAreRejectedAfterTheHeaderWord) {
  struct Case {
    const char* name;
    Bytes hook;
    std::string display;  // empty: a short read
  };
  const Case cases[] = {
      {"type 27", Bytes{}.u32(27).u32(0), "Unsupported AnimationHook type: 0x0000001B at 0x18"},
      {"type 0xFFFFFFFF", Bytes{}.u32(0xFFFFFFFF).u32(9).zeros(40), "Unsupported AnimationHook type: 0xFFFFFFFF at 0x18"},
      {"type 27 without a complete header word", Bytes{}.u32(27).u8(0).u8(0).u8(0), ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The hook starts at record offset 0x10: the error's position counts from the record.
    const auto full = Bytes{}.zeros(16).append(k.hook);
    RecordCursor c{full.span()};
    c.set_position(16);
    auto got = AnimationHook::read(c);
    ASSERT_FALSE(got);
    if (k.display.empty()) {
      EXPECT_TRUE(is_short_read(got.error()));
    } else {
      EXPECT_EQ(got.error().kind, RecordError::Kind::Invalid);
      EXPECT_EQ(display(got.error()), k.display);
    }
  }
}

// An animation frame is num_parts frames of 28 bytes, a 32-bit hook count, then the hooks. In the
// second case: 2 × 28 = 56, the count 4, hook 17 with 8, the type-5 hook with 8 + 1 + 2 + 1 = 12
// ending on offset 80, and hook 1 with 12, ending at 92.
TEST(AnimationFrame, PartFramesThenCountedHooks) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t num_parts;
    std::size_t frames;
    std::vector<std::uint32_t> hook_types;
    std::uint64_t end;
  };
  // Origin (1, 2, 3), then the quaternion w = 1, x = y = z = 0; the single-part read below checks
  // origin.z and w to confirm that order.
  const auto frame = Bytes{}.f32(1).f32(2).f32(3).f32(1).f32(0).f32(0).f32(0);
  const Case cases[] = {
      {"no parts, no hooks: the count alone", Bytes{}.u32(0).u32(0xDEADBEEF), 0, 0, {}, 4},
      {"two parts and hooks aligning themselves",
       Bytes{}.append(frame).append(frame).u32(3).append(hook_bytes(17, 0)).u32(5).u32(0).u8(1).u16(2).u8(0)
           .append(hook_bytes(1, 4)),
       2, 2, {17, 5, 1}, 56 + 4 + 8 + 12 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    // num_parts comes from the caller, not the bytes; with 0 only the count is read, so 0xDEADBEEF
    // is left and the position ends at 4.
    auto got = AnimationFrame::read(c, k.num_parts);
    ASSERT_TRUE(got) << display(got.error());
    EXPECT_EQ(got->part_frames.size(), k.frames);
    std::vector<std::uint32_t> types;
    for (const auto& h : got->hooks) types.push_back(h.hook_type);
    EXPECT_EQ(types, k.hook_types);
    EXPECT_EQ(c.position(), k.end);
  }
  const auto single = Bytes{}.append(frame).u32(0);
  RecordCursor c{single.span()};
  auto one = AnimationFrame::read(c, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->part_frames[0].origin.z, 3.0f);
  EXPECT_EQ(one->part_frames[0].orientation.w, 1.0f);
}

// AnimationFrame adds no context frame of its own; the frames are the inner reader's, innermost
// first. 27 bytes fail in the quaternion's z. A part count of 0xFFFFFFFF over 28 bytes decodes one
// frame and fails at the second's origin x. A hook count of 0xFFFFFFFF reads both hooks present,
// then runs out. Type 99 is reported at 0xc, after count, type and header word.
TEST(AnimationFrame, FailuresPassThroughUnchanged) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t num_parts;
    std::vector<std::string> frames;
    std::string display;
  };
  const Case cases[] = {
      {"frame cut in its orientation", Bytes{}.zeros(27), 1,
       {"While parsing field 'z' in Quaternion", "While parsing field 'orientation' in Frame"},
       ""},
      {"hook count of 0xFFFFFFFF with two hooks present", Bytes{}.u32(0xFFFFFFFF).append(hook_bytes(0, 0)).append(hook_bytes(0, 0)),
       0, {}, "failed to fill whole buffer"},
      {"part count of 0xFFFFFFFF with one frame present", Bytes{}.zeros(28), 0xFFFFFFFF,
       {"While parsing field 'x' in Vector3", "While parsing field 'origin' in Frame"}, ""},
      {"missing hook count", Bytes{}.u8(0).u8(0).u8(0), 0, {}, "failed to fill whole buffer"},
      {"unknown hook type", Bytes{}.u32(1).u32(99).u32(0), 0, {}, "Unsupported AnimationHook type: 0x00000063 at 0xc"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto got = AnimationFrame::read(c, k.num_parts);
    ASSERT_FALSE(got);
    EXPECT_EQ(frame_messages(got.error()), k.frames);
    if (!k.display.empty()) {
      EXPECT_EQ(display(got.error()), k.display);
    }
  }
}

// The sections after the placements, all counts 0: 104 bytes in all with the 24-byte head.
Bytes setup_tail(std::uint32_t id1, std::uint32_t script, std::uint32_t motion, std::uint32_t id4, std::uint32_t id5) {
  // In order: cylinder and sphere counts, four sizes (1.5 to 4.5), two bounding spheres as centre
  // then radius (10 to 13 and 20 to 23), a light count and five ids. These 80 bytes plus the
  // 24-byte head make 104.
  return Bytes{}
      .u32(0)  // cyl spheres
      .u32(0)  // spheres
      .f32(1.5f).f32(2.5f).f32(3.5f).f32(4.5f)
      .f32(10).f32(11).f32(12).f32(13)
      .f32(20).f32(21).f32(22).f32(23)
      .u32(0)  // lights
      .u32(id1).u32(script).u32(motion).u32(id4).u32(id5);
}

Bytes smallest_setup() {
  // The 24-byte head: id, flags, part count, the two location counts and the signed placement
  // count, all zero.
  return Bytes{}.u32(0x02000123).u32(0).u32(0).u32(0).u32(0).i32(0).append(setup_tail(0, 0x33000000, 0, 5, 0));
}

TEST(SetupModel, SmallestRecordIs104Bytes) {
  const auto full = smallest_setup();
  ASSERT_EQ(full.size(), 104u);
  RecordCursor c{full.span()};
  auto s = SetupModel::unpack(c);
  ASSERT_TRUE(s) << display(s.error());
  EXPECT_EQ(s->id, 0x02000123u);
  EXPECT_TRUE(s->part_ids.empty() && s->part_words.empty() && s->part_vectors.empty());
  EXPECT_TRUE(s->location_map_a.empty() && s->location_map_b.empty() && s->placements.empty());
  EXPECT_TRUE(s->cyl_spheres.empty() && s->spheres.empty() && s->lights.empty());
  EXPECT_EQ(s->size_1, 1.5f);
  EXPECT_EQ(s->size_4, 4.5f);
  EXPECT_EQ(s->bound_sphere_1.center.x, 10.0f);
  EXPECT_EQ(s->bound_sphere_1.radius, 13.0f);
  EXPECT_EQ(s->bound_sphere_2.center.z, 22.0f);
  EXPECT_EQ(s->bound_sphere_2.radius, 23.0f);
  // The zero ids in slots one, three and five come back as nullopt, while default_script_id is a
  // plain value and slot four's 5 stays 5.
  EXPECT_EQ(s->optional_id_1, std::nullopt);
  EXPECT_EQ(s->default_script_id, 0x33000000u);
  EXPECT_EQ(s->motion_table_id, std::nullopt);
  EXPECT_EQ(s->optional_id_4, 5u);
  EXPECT_EQ(s->optional_id_5, std::nullopt);
  EXPECT_EQ(c.position(), 104u);

  // All five trailing ids must be present: every shorter record fails.
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    RecordCursor cut{full.span().first(len)};
    auto got = SetupModel::unpack(cut);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message, "failed to fill whole buffer");
  }

  // Bytes after the fifth id are ignored.
  const auto longer = smallest_setup().u32(0xFFFFFFFF).u32(0xFFFFFFFF);
  RecordCursor lc{longer.span()};
  auto l = SetupModel::unpack(lc);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->optional_id_4, 5u);
  // unpack stops after the fifth id, so the two extra words stay unread.
  EXPECT_EQ(lc.position(), 104u);
}

// Flag bit 0 adds one 32-bit word per part and bit 1 one Vector3 (12 bytes) per part, words before
// vectors; with only bit 1 the vectors follow the ids directly. Higher bits are stored in flags
// but change nothing read.
TEST(SetupModel, FlagsChooseThePartLists) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    Bytes parts;  // what follows num_parts = 2
    std::size_t words;
    std::size_t vectors;
  };
  const auto ids = Bytes{}.u32(0x01000001).u32(0x01000002);
  const auto words = Bytes{}.u32(7).u32(8);
  const auto vectors = Bytes{}.f32(1).f32(2).f32(3).f32(4).f32(5).f32(6);
  const Case cases[] = {
      {"flags 0: ids only", 0, Bytes{}.append(ids), 0, 0},
      {"flags 1: ids, words", 1, Bytes{}.append(ids).append(words), 2, 0},
      {"flags 2: vectors right after ids", 2, Bytes{}.append(ids).append(vectors), 0, 2},
      {"flags 3: ids, words, vectors", 3, Bytes{}.append(ids).append(words).append(vectors), 2, 2},
      {"other bits are kept but read nothing", 0xFFFFFFFC, Bytes{}.append(ids), 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Id 1, the flags, num_parts 2, the part lists, zero location and placement counts, and an
    // all-zero tail.
    const auto full =
        Bytes{}.u32(1).u32(k.flags).u32(2).append(k.parts).u32(0).u32(0).i32(0).append(setup_tail(0, 0, 0, 0, 0));
    RecordCursor c{full.span()};
    auto s = SetupModel::unpack(c);
    ASSERT_TRUE(s) << display(s.error());
    EXPECT_EQ(s->flags, k.flags);
    EXPECT_EQ(s->part_ids, (std::vector<std::uint32_t>{0x01000001, 0x01000002}));
    EXPECT_EQ(s->part_words.size(), k.words);
    ASSERT_EQ(s->part_vectors.size(), k.vectors);
    if (k.words) {
      EXPECT_EQ(s->part_words[1], 8u);
    }
    if (k.vectors) {
      EXPECT_EQ(s->part_vectors[1].z, 6.0f);
    }
    EXPECT_EQ(c.position(), full.size());
  }
  // With no parts the flags read nothing.
  const auto none = Bytes{}.u32(1).u32(3).u32(0).u32(0).u32(0).i32(0).append(setup_tail(0, 0, 0, 0, 0));
  RecordCursor c{none.span()};
  ASSERT_TRUE(SetupModel::unpack(c));
}

// A repeated key in a keyed section replaces the earlier entry, though both are read: map a sees
// key 4 twice and keeps part 3, placements see -1 twice and keep hook type 17, lights see 8 twice
// and keep colour 0xBB.
TEST(SetupModel, MapsKeepTheLaterEntryForARepeatedKey) {
  // 32 bytes: the part id, origin x, then the rest of the frame as zeros.
  const auto location = [](std::uint32_t part, float x) { return Bytes{}.u32(part).f32(x).zeros(24); };
  // 44 bytes: a zero frame, the colour, then intensity, falloff and cone angle as 1, 2 and 3.
  const auto light = [](std::uint32_t color) { return Bytes{}.zeros(28).u32(color).f32(1).f32(2).f32(3); };
  // Each placement's animation frame is read with the model's part count, here 1: one 28-byte
  // frame, a hook count of 1 and an eight-byte hook.
  const auto placement = [](std::uint32_t hook_type) { return Bytes{}.zeros(28).u32(1).append(hook_bytes(hook_type, 0)); };
  // Id, flags 0, one part, map a keyed 4, 9, 4, map b keyed 4, three placements, one cylinder
  // (origin, radius 4, height 5), two spheres, 48 bytes of sizes and bounding spheres, two lights
  // and the five ids.
  const auto full = Bytes{}
                        .u32(0x02000001).u32(0).u32(1).u32(0x01000001)
                        .u32(3).u32(4).append(location(1, 1)).u32(9).append(location(2, 2)).u32(4).append(location(3, 3))
                        .u32(1).u32(4).append(location(5, 5))
                        .i32(3).i32(-1).append(placement(0)).i32(6).append(placement(4)).i32(-1).append(placement(17))
                        .u32(1).f32(1).f32(2).f32(3).f32(4).f32(5)
                        .u32(2).zeros(16).f32(0).f32(0).f32(0).f32(9)
                        .zeros(16 + 32)
                        .u32(2).u32(8).append(light(0xAA)).u32(8).append(light(0xBB))
                        .zeros(20);
  RecordCursor c{full.span()};
  auto s = SetupModel::unpack(c);
  ASSERT_TRUE(s) << display(s.error());
  EXPECT_EQ(c.position(), full.size());
  ASSERT_EQ(s->location_map_a.size(), 2u);
  EXPECT_EQ(s->location_map_a.at(4).part_id, 3u);
  EXPECT_EQ(s->location_map_a.at(4).frame.origin.x, 3.0f);
  EXPECT_EQ(s->location_map_b.at(4).part_id, 5u);
  ASSERT_EQ(s->placements.size(), 2u);
  EXPECT_EQ(s->placements.at(-1).anim_frame.hooks.at(0).hook_type, 17u);
  EXPECT_EQ(s->placements.at(6).anim_frame.part_frames.size(), 1u);
  ASSERT_EQ(s->cyl_spheres.size(), 1u);
  EXPECT_EQ(s->cyl_spheres[0].height, 5.0f);
  ASSERT_EQ(s->spheres.size(), 2u);
  EXPECT_EQ(s->spheres[1].radius, 9.0f);
  ASSERT_EQ(s->lights.size(), 1u);
  EXPECT_EQ(s->lights.at(8).color, 0xBBu);
  EXPECT_EQ(s->lights.at(8).cone_angle, 3.0f);
}

// A placement count with its top bit set is rejected outright, naming the model id and offset
// 0x18, just past the count. Every other oversized count fails only when the items run out, with a
// short read and the context frames of the item that ran short; the cylinder and sphere cases read
// one complete item first.
TEST(SetupModel, BadCountsFailWithoutReserving) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string display;
    std::vector<std::string> frames;
  };
  const auto head = [] { return Bytes{}.u32(0x02000001).u32(0).u32(0); };
  const Case cases[] = {
      {"negative placement count", head().u32(0).u32(0).u32(0xFFFFFFFF).append(setup_tail(0, 0, 0, 0, 0)),
       "SetupModel 0x02000001 declared negative placement count -1 at 0x18", {}},
      {"most negative placement count", Bytes{}.u32(0xAB).u32(0).u32(0).u32(0).u32(0).u32(0x80000000),
       "SetupModel 0x000000AB declared negative placement count -2147483648 at 0x18", {}},
      {"placement count 0x7FFFFFFF", head().u32(0).u32(0).i32(0x7FFFFFFF).zeros(40), "failed to fill whole buffer", {}},
      {"part count 0xFFFFFFFF", Bytes{}.u32(1).u32(3).u32(0xFFFFFFFF).zeros(40), "failed to fill whole buffer", {}},
      {"location count 0xFFFFFFFF", head().u32(0xFFFFFFFF).u32(1).zeros(2),
       "failed to fill whole buffer",
       {"While parsing field 'part_id' in LocationType"}},
      {"cylinder count 0xFFFFFFFF", head().u32(0).u32(0).i32(0).u32(0xFFFFFFFF).zeros(20),
       "failed to fill whole buffer",
       {"While parsing field 'x' in Vector3", "While parsing field 'origin' in CylSphere"}},
      {"sphere count 0xFFFFFFFF", head().u32(0).u32(0).i32(0).u32(0).u32(0xFFFFFFFF).zeros(16),
       "failed to fill whole buffer",
       {"While parsing field 'x' in Vector3", "While parsing field 'center' in Sphere"}},
      {"light count 0xFFFFFFFF", head().u32(0).u32(0).i32(0).u32(0).u32(0).zeros(48).u32(0xFFFFFFFF).u32(0).zeros(40),
       "failed to fill whole buffer",
       {"While parsing field 'cone_angle' in LightInfo"}},
      {"unknown hook type in a placement", head().u32(0).u32(0).i32(1).i32(0).u32(1).u32(40).u32(0),
       "Unsupported AnimationHook type: 0x00000028 at 0x28", {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto got = SetupModel::unpack(c);
    ASSERT_FALSE(got);
    EXPECT_EQ(frame_messages(got.error()), k.frames);
    // Errors without frames are compared through display, which for them is the bare message;
    // errors with frames are compared by message and frames.
    if (k.frames.empty()) {
      EXPECT_EQ(display(got.error()), k.display);
    } else {
      EXPECT_EQ(got.error().message, k.display);
    }
  }
}

// Each fixed structure, cut anywhere, must fail with the short-read message, name the field it was
// reading, and return the cursor to where the structure began. by_word[i] holds the frames for a
// cut inside its i-th four-byte word.
TEST(SetupModel, FixedStructuresNameTheFieldThatRanShort) {
  struct Case {
    const char* name;
    std::size_t size;
    std::expected<void, RecordError> (*read)(RecordCursor&);
    // Expected frames for a cut at each 4-byte word.
    std::vector<std::vector<std::string>> by_word;
  };
  // The seven cuts inside a Frame held by field `field` of `type`.
  const auto frame_field = [](const std::string& field, const std::string& type) {
    // One entry per word of a Frame, three origin floats then four quaternion floats, each wrapped
    // by the frame of the field holding it.
    const std::string outer = "While parsing field '" + field + "' in " + type;
    std::vector<std::vector<std::string>> out;
    for (const char* c : {"x", "y", "z"})
      out.push_back({std::string("While parsing field '") + c + "' in Vector3", "While parsing field 'origin' in Frame", outer});
    for (const char* c : {"w", "x", "y", "z"})
      out.push_back({std::string("While parsing field '") + c + "' in Quaternion", "While parsing field 'orientation' in Frame", outer});
    return out;
  };
  // LightInfo is a Frame then four 4-byte fields, 11 words or 44 bytes; LocationType is part_id
  // then a Frame, 8 words or 32 bytes.
  auto light = frame_field("viewer_space_location", "LightInfo");
  for (const char* f : {"color", "intensity", "falloff", "cone_angle"})
    light.push_back({std::string("While parsing field '") + f + "' in LightInfo"});
  auto location = frame_field("frame", "LocationType");
  location.insert(location.begin(), {"While parsing field 'part_id' in LocationType"});
  const Case cases[] = {
      {"CylSphere", 20,
       [](RecordCursor& c) -> std::expected<void, RecordError> {
         auto v = CylSphere::read(c);
         if (!v) return std::unexpected(v.error());
         return {};
       },
       {{"While parsing field 'x' in Vector3", "While parsing field 'origin' in CylSphere"},
        {"While parsing field 'y' in Vector3", "While parsing field 'origin' in CylSphere"},
        {"While parsing field 'z' in Vector3", "While parsing field 'origin' in CylSphere"},
        {"While parsing field 'radius' in CylSphere"},
        {"While parsing field 'height' in CylSphere"}}},
      {"LightInfo", 44,
       [](RecordCursor& c) -> std::expected<void, RecordError> {
         auto v = LightInfo::read(c);
         if (!v) return std::unexpected(v.error());
         return {};
       },
       light},
      {"LocationType", 32,
       [](RecordCursor& c) -> std::expected<void, RecordError> {
         auto v = LocationType::read(c);
         if (!v) return std::unexpected(v.error());
         return {};
       },
       location},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(k.by_word.size(), k.size / 4);
    // Three leading bytes: the position must return to the structure's first byte.
    const auto full = Bytes{0xEE, 0xEE, 0xEE}.zeros(k.size);
    RecordCursor whole{full.span()};
    whole.set_position(3);
    ASSERT_TRUE(k.read(whole));
    EXPECT_EQ(whole.position(), 3 + k.size);
    // The word index is (len - 3) / 4: for LightInfo, len 43 leaves 40 structure bytes and lands
    // in word 10, cone_angle.
    for (std::size_t len = 3; len < full.size(); ++len) {
      SCOPED_TRACE(len);
      RecordCursor c{full.span().first(len)};
      c.set_position(3);
      auto got = k.read(c);
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message, "failed to fill whole buffer");
      EXPECT_EQ(frame_messages(got.error()), k.by_word[(len - 3) / 4]);
      EXPECT_EQ(c.position(), 3u);
    }
  }
}

// Fills every section, encodes with the test writer, decodes and re-encodes. Keys 0xFFFFFFFF and
// -5 cover an all-ones unsigned key and a negative placement key. Each placement has two part
// frames, matching the two part ids.
TEST(SetupModel, WriterOutputDecodesToTheSameBytes) {
  SetupModel s;
  s.id = 0x02000ABC;
  s.flags = 3;
  s.part_ids = {0x01000010, 0x01000011};
  s.part_words = {1, 2};
  s.part_vectors = {Vector3{1, 2, 3}, Vector3{4, 5, 6}};
  s.location_map_a = {{7, LocationType{3, Frame{{1, 1, 1}, {1, 0, 0, 0}}}}, {2, LocationType{4, {}}}};
  s.location_map_b = {{0xFFFFFFFF, LocationType{5, {}}}};
  // A type-5 payload with the negative word 0x8000: byte 1, the word, a second word 0x0002, then
  // three pad bytes.
  AnimationHook replace{5, 0x10, {std::byte{1}, std::byte{0}, std::byte{0x80}, std::byte{2}, std::byte{0},
                                  std::byte{0xC1}, std::byte{0xC2}, std::byte{0xC3}}};
  s.placements = {{-5, PlacementType{AnimationFrame{{Frame{}, Frame{}}, {replace, AnimationHook{0, 1, {}}}}}},
                  {3, PlacementType{AnimationFrame{{Frame{}, Frame{{9, 9, 9}, {}}}, {}}}}};
  s.cyl_spheres = {CylSphere{{1, 2, 3}, 4, 5}};
  s.spheres = {Sphere{{1, 2, 3}, 4}, Sphere{{5, 6, 7}, 8}};
  s.size_1 = 0.25f;
  s.bound_sphere_2 = Sphere{{0, 0, 1}, 2};
  s.lights = {{4, LightInfo{Frame{}, 0xFF00FF, 1, 2, 3}}, {1, LightInfo{}}};
  s.default_script_id = 0x33000005;
  s.motion_table_id = 0x09000007;
  s.optional_id_5 = 1;

  const auto bytes = test::encode_setup_model(s);
  RecordCursor c{bytes};
  auto decoded = SetupModel::unpack(c);
  ASSERT_TRUE(decoded) << display(decoded.error());
  EXPECT_EQ(c.position(), bytes.size());
  // Equal bytes on re-encoding mean every field read survives the trip.
  EXPECT_EQ(test::encode_setup_model(*decoded), bytes);
  EXPECT_EQ(decoded->placements.at(-5).anim_frame.hooks.at(0).payload, replace.payload);
  EXPECT_EQ(decoded->lights.at(4).color, 0xFF00FFu);
  EXPECT_EQ(decoded->default_script_id, 0x33000005u);
  EXPECT_EQ(decoded->motion_table_id, 0x09000007u);
  // optional_id_1 was never set and comes back absent.
  EXPECT_EQ(decoded->optional_id_1, std::nullopt);
}

}  // namespace
}  // namespace marrowline::dat
