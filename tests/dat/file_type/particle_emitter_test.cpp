/*
 * Checks ParticleEmitter::unpack against the fixed 176-byte record that kLayout describes. A
 * counting buffer makes each decoded field show which offsets it came from. Every shorter prefix
 * must fail and name the field, and for a Vector3 also the component, that holds the first missing
 * byte. Decoded records are re-encoded with the test writer and compared with the input, and the
 * last word decodes as a boolean.
 */
#include "dat/file_type/particle_emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"
#include "tests/support/entity_writer.h"

namespace marrowline::dat {
namespace {

using test::Bytes;

// The record's layout: (offset, size, field); a size of 12 is a Vector3.
struct Slot {
  std::size_t offset;
  std::size_t size;
  const char* field;
};
// The slots are contiguous from 0 to 176, so each cut length below 176 falls in exactly one slot;
// the truncation test asserts that it finds one.
constexpr Slot kLayout[] = {
    {0, 4, "id"},              {4, 4, "reserved"},        {8, 4, "emitter_type"},   {12, 4, "particle_type"},
    {16, 4, "gfx_obj_id"},     {20, 4, "hw_gfx_obj_id"},  {24, 8, "birthrate"},     {32, 4, "max_particles"},
    {36, 4, "initial_particles"}, {40, 4, "total_particles"}, {44, 8, "total_seconds"}, {52, 8, "lifespan"},
    {60, 8, "lifespan_rand"},  {68, 12, "offset_dir"},    {80, 4, "min_offset"},    {84, 4, "max_offset"},
    {88, 12, "a"},             {100, 4, "min_a"},         {104, 4, "max_a"},        {108, 12, "b"},
    {120, 4, "min_b"},         {124, 4, "max_b"},         {128, 12, "c"},           {140, 4, "min_c"},
    {144, 4, "max_c"},         {148, 4, "start_scale"},   {152, 4, "final_scale"},  {156, 4, "scale_rand"},
    {160, 4, "start_trans"},   {164, 4, "final_trans"},   {168, 4, "trans_rand"},   {172, 4, "is_parent_local"}};

// Byte i holds i, so every field's value shows where it was read from.
Bytes counting(std::size_t n) {
  Bytes b;
  // The cast would wrap past 255, but both sizes used here stay below 256, so every byte value is
  // distinct.
  for (std::size_t i = 0; i < n; ++i) b.u8(static_cast<std::uint8_t>(i));
  return b;
}

TEST(ParticleEmitter, DecodesTheWhole176Bytes) {
  // The 200-byte input checks that bytes past 176 are ignored; the re-encoded record is still 176
  // bytes for both sizes.
  for (const std::size_t size : {176u, 200u}) {
    SCOPED_TRACE(size);
    const auto b = counting(size);
    auto e = ParticleEmitter::unpack(b.span());
    ASSERT_TRUE(e) << display(e.error());
    // Fields are read little-endian: bytes 00 01 02 03 give 0x03020100, and hw_gfx_obj_id at
    // offset 20 gives 0x17161514 the same way.
    EXPECT_EQ(e->id, 0x03020100u);
    EXPECT_EQ(e->hw_gfx_obj_id, 0x17161514u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(e->birthrate), 0x1F1E1D1C1B1A1918u);
    EXPECT_EQ(e->total_particles, 0x2B2A2928u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(e->lifespan_rand), 0x434241403F3E3D3Cu);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e->offset_dir.x), 0x47464544u);
    // c starts at 128, so its z component begins at 136, which is 0x88.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e->c.z), 0x8B8A8988u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(e->trans_rand), 0xABAAA9A8u);
    // The last word holds bytes 0xAC..0xAF, which is non-zero.
    EXPECT_TRUE(e->is_parent_local);
    // The boolean is written back as 1, so the record matches up to its last word.
    const auto again = test::encode_particle_emitter(*e);
    ASSERT_EQ(again.size(), 176u);
    EXPECT_TRUE(std::equal(again.begin(), again.begin() + 172, b.vec().begin()));
    EXPECT_EQ(again[172], std::byte{1});
  }
}

TEST(ParticleEmitter, EveryCutNamesTheFieldHoldingTheFirstMissingByte) {
  const auto full = counting(176);
  for (std::size_t len = 0; len < 176; ++len) {
    SCOPED_TRACE(len);
    const Slot* slot = nullptr;
    for (const auto& s : kLayout)
      if (len >= s.offset && len < s.offset + s.size) slot = &s;
    ASSERT_NE(slot, nullptr);
    std::vector<std::string> expected;
    if (slot->size == 12) {
      const char* component[] = {"x", "y", "z"};
      // Inside a Vector3 the component index is (len - offset) / 4; for len 70, inside offset_dir
      // at 68, that is 0, which gives 'x'. This frame is pushed first because frames run from
      // innermost to outermost.
      expected.push_back(std::string("While parsing field '") + component[(len - slot->offset) / 4] + "' in Vector3");
    }
    expected.push_back(std::string("While parsing field '") + slot->field + "' in ParticleEmitter");

    auto got = ParticleEmitter::unpack(full.span().first(len));
    ASSERT_FALSE(got);
    // The root error is the short read at every cut; only the frames change with the cut.
    EXPECT_EQ(got.error().message, "failed to fill whole buffer");
    std::vector<std::string> messages;
    for (const auto& f : got.error().frames) messages.push_back(f.message);
    EXPECT_EQ(messages, expected);
  }
}

TEST(ParticleEmitter, ParentLocalIsAnyNonZeroWord) {
  // Stored little-endian, 0x80000000 has a zero low byte, so it would read as false if only the
  // first byte were tested.
  const std::pair<std::uint32_t, bool> cases[] = {{0, false}, {1, true}, {2, true}, {0x80000000, true}};
  for (const auto& [word, expected] : cases) {
    SCOPED_TRACE(word);
    // The 172 zero bytes put the word exactly at is_parent_local, which makes a full 176-byte
    // record.
    const auto b = Bytes{}.zeros(172).u32(word);
    auto e = ParticleEmitter::unpack(b.span());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->is_parent_local, expected);
  }
}

}  // namespace
}  // namespace marrowline::dat
