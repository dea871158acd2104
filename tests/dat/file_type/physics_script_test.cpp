/*
 * Tests PhysicsScript::read on hand-built records. Each record is an id and an entry count,
 * followed by entries made of a double start time and an AnimationHook whose length depends on its
 * type and contents. The cases check that entries are packed with no padding and that start times
 * keep their exact bits. They also check that damaged counts and unknown hook types fail with the
 * expected messages, and that a written script round-trips and fails at every shorter cut.
 */
#include "dat/file_type/physics_script.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/entity_writer.h"
#include "tests/support/record_checks.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

// Builds a type-13 hook: the type word, a zero word, then a 40-byte payload whose first word is
// the emitter id, 48 bytes in all.
Bytes particle_hook(std::uint32_t emitter) { return Bytes{}.u32(13).u32(0).u32(emitter).u32(0).zeros(32); }

TEST(PhysicsScript, EntriesFollowEachOtherWithoutPadding) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<double> start_times;
    std::vector<std::uint32_t> hook_types;
    std::uint64_t end;
  };
  // The two type-5 cases differ only in the 16-bit word. With 0x7FFF the entry is start time,
  // type, zero word and a 4-byte payload, 20 bytes in all; with 0x8000 the reader takes 4 more
  // payload bytes, 24 in all. Type-0 and type-17 hooks carry no payload, so their entries are 16
  // bytes.
  const Case cases[] = {
      {"no entries: 8 bytes", Bytes{}.u32(0x33000001).u32(0).u32(0xFFFFFFFF), {}, {}, 8},
      // A 20-byte entry puts the next start time at offset 28, off any 8-byte boundary.
      {"type 5 entry of 20 bytes", Bytes{}.u32(0x33000001).u32(2).f64(0.5).u32(5).u32(0).u8(1).u16(0x7FFF).u8(0)
                                       .f64(-2.25).append(particle_hook(0x32000001)),
       {0.5, -2.25}, {5, 13}, 8 + 20 + 56},
      {"type 5 entry of 24 bytes", Bytes{}.u32(0x33000001).u32(2).f64(1).u32(5).u32(0).u8(1).u16(0x8000).u16(0).zeros(3)
                                       .f64(2).u32(0).u32(0),
       {1, 2}, {5, 0}, 8 + 24 + 16},
      {"trailing bytes ignored", Bytes{}.u32(0x33000001).u32(1).f64(3).u32(17).u32(0).u32(0xFFFFFFFF), {3}, {17}, 24},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto s = PhysicsScript::read(c);
    ASSERT_TRUE(s) << display(s.error());
    EXPECT_EQ(s->id, 0x33000001u);
    std::vector<double> times;
    std::vector<std::uint32_t> types;
    for (const auto& e : s->data) {
      times.push_back(e.start_time);
      types.push_back(e.hook.hook_type);
    }
    EXPECT_EQ(times, k.start_times);
    EXPECT_EQ(types, k.hook_types);
    // The cursor must stop right after the last entry, leaving trailing bytes unread: it ends at 8
    // in the first case and at 8 + 16 in the last.
    EXPECT_EQ(c.position(), k.end);
  }
}

TEST(PhysicsScript, StartTimesKeepTheirBits) {
  const std::uint64_t patterns[] = {0x8000000000000000u, 0x7FF8000000000ABCu, 0xFFF0000000000000u};
  for (const auto bits : patterns) {
    SCOPED_TRACE(bits);
    // Twenty-four bytes: id 1, one entry, the raw start time, then a type-0 hook with no payload.
    const auto b = Bytes{}.u32(1).u32(1).u64(bits).u32(0).u32(0);
    RecordCursor c{b.span()};
    auto s = PhysicsScript::read(c);
    ASSERT_TRUE(s);
    // The bits are compared through bit_cast, so the check holds even for patterns whose
    // comparison as doubles would not match them exactly.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(s->data.at(0).start_time), bits);
  }
}

TEST(PhysicsScript, DamagedRecordsFail) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string display;
  };
  // In the first case one complete 16-byte entry follows the huge count, and the read then runs
  // out while reading the second. In the second case the unknown type 0x1B is reported at 0x28,
  // the cursor position after the second entry's type and zero word, which is the end of the
  // 40-byte input.
  const Case cases[] = {
      {"entry count 0xFFFFFFFF", Bytes{}.u32(1).u32(0xFFFFFFFF).f64(0).u32(0).u32(0).f64(0), "failed to fill whole buffer"},
      // The second entry starts at 0x18: its hook's type is judged at 0x18 + 16.
      {"unknown hook type", Bytes{}.u32(1).u32(2).f64(0).u32(0).u32(0).f64(0).u32(0x1B).u32(0),
       "Unsupported AnimationHook type: 0x0000001B at 0x28"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RecordCursor c{k.bytes.span()};
    auto got = PhysicsScript::read(c);
    ASSERT_FALSE(got);
    EXPECT_EQ(display(got.error()), k.display);
  }
}

TEST(PhysicsScript, EveryTruncationFails) {
  PhysicsScript s;
  s.id = 0x33000002;
  // The script uses type 26 with a 40-byte payload and a type-5 hook in its 8-byte form, where
  // payload bytes 1..2 hold 0x8000, so cuts fall inside both payload shapes.
  s.data = {PhysicsScriptData{0.0, AnimationHook{26, 0, std::vector<std::byte>(40, std::byte{7})}},
            PhysicsScriptData{1.5, AnimationHook{5, 0, {std::byte{1}, std::byte{0}, std::byte{0x80}, std::byte{0},
                                                        std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}}}}};
  const auto full = test::encode_physics_script(s);
  // Checks that the encoding decodes and re-encodes to the same bytes, and that every shorter
  // prefix fails.
  test::expect_round_trip_then_short_at_every_cut(
      full, [](RecordCursor& c) { return PhysicsScript::read(c); },
      [](const PhysicsScript& got) { return test::encode_physics_script(got); });
}

}  // namespace
}  // namespace marrowline::dat
