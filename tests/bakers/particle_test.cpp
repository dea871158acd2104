/*
 * Tests the particle bake and the ordering and equality of ParticleTrigger records.
 * bake_particle_manifest turns a PhysicsScript's hooks into triggers under a script id the caller
 * supplies. particle_sort_less and == are then checked alone and together, through a stable sort
 * followed by std::unique, to fix how NaN and the sign of a start time affect ordering and
 * deduplication.
 */
#include "bakers/particle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/byte_builder.h"

namespace marrowline::bakers {
namespace {

using dat::AnimationHook;
using dat::PhysicsScript;
using dat::PhysicsScriptData;
using test::Bytes;

// The payload starts with the emitter id and part index as u32s, then is padded with 0xEE up to
// size, or cut short when size is under 8.
PhysicsScriptData entry(double start, std::uint32_t type, std::uint32_t emitter, std::uint32_t part, std::size_t size = 40) {
  auto payload = Bytes{}.u32(emitter).u32(part).vec();
  payload.resize(size, std::byte{0xEE});
  return PhysicsScriptData{start, AnimationHook{type, 0, payload}};
}

TEST(ParticleBake, KeepsParticleHooksInScriptOrder) {
  struct Case {
    const char* name;
    std::vector<PhysicsScriptData> data;
    std::vector<ParticleTrigger> expected;
  };
  // Types 13 and 26 emit, with blocking false and true respectively; other types are dropped, as
  // is any payload under 8 bytes. Output keeps script order, so 0.25 stays after 1.0, and
  // default_script_id is the caller's 0x33000001 rather than the script's own id.
  const Case cases[] = {
      {"no entries", {}, {}},
      {"other hook types are skipped",
       {entry(0.5, 1, 9, 9, 4), entry(1.0, 13, 0x32000002, 1), entry(2.0, 21, 9, 9, 16), entry(0.25, 26, 0x32000001, 3),
        entry(3.0, 0, 0, 0, 0)},
       {{0x33000001, 1.0, 0x32000002, 1, false}, {0x33000001, 0.25, 0x32000001, 3, true}}},
      {"identical entries give equal triggers", {entry(1, 13, 5, 0), entry(1, 13, 5, 0)},
       {{0x33000001, 1, 5, 0, false}, {0x33000001, 1, 5, 0, false}}},
      {"an 8-byte payload is enough, 7 is not", {entry(1, 13, 5, 2, 8), entry(2, 26, 6, 0, 7), entry(3, 13, 7, 0, 0)},
       {{0x33000001, 1, 5, 2, false}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto got = bake_particle_manifest(0x33000001, PhysicsScript{0x3300FFFF, k.data});
    EXPECT_EQ(got, k.expected);
  }
}

TEST(ParticleBake, StartTimesAreCopiedBitForBit) {
  // Compared through bit_cast, so a NaN pattern or a changed sign that == would miss is still
  // caught.
  for (const std::uint64_t bits : {0x8000000000000000u, 0xBFF0000000000000u, 0x7FF8000000000123u}) {
    SCOPED_TRACE(bits);
    const auto got = bake_particle_manifest(1, PhysicsScript{1, {entry(std::bit_cast<double>(bits), 13, 2, 3)}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got[0].start_time_s), bits);
  }
}

TEST(ParticleBake, TheCallersIdNotTheScriptsIsCopied) {
  const PhysicsScript script{0x33000005, {entry(1, 13, 2, 3), entry(2, 26, 4, 5)}};
  const auto a = bake_particle_manifest(0x33000010, script);
  auto b = bake_particle_manifest(0x33000020, script);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].default_script_id, 0x33000010u);
    EXPECT_EQ(b[i].default_script_id, 0x33000020u);
    // Once the ids are made the same, the triggers match, so the caller's id is their only
    // difference.
    b[i].default_script_id = a[i].default_script_id;
    EXPECT_EQ(a[i], b[i]);
  }
}

TEST(ParticleTrigger, SortLessOrdersByScriptEmitterThenTimeBits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    ParticleTrigger a;
    ParticleTrigger b;
    bool less;
  };
  // Time is ordered by its raw 64-bit pattern as an unsigned number, not by value: +0.0 first,
  // positives up to +inf, then the quiet NaN used here, then -0.0 and negatives by growing
  // magnitude down to -inf. Part and blocking are not keys, so records differing only there are
  // not less either way.
  const Case cases[] = {
      {"script id first", {1, 9, 9, 0, false}, {2, 0, 0, 0, false}, true},
      {"then emitter", {1, 9, 1, 0, false}, {1, 0, 2, 0, false}, true},
      {"then time", {1, 1, 1, 0, false}, {1, 2, 1, 0, false}, true},
      {"equal keys are not less", {1, 1, 1, 0, false}, {1, 1, 1, 7, true}, false},
      {"+0.0 before -0.0", {1, 0.0, 1, 0, false}, {1, -0.0, 1, 0, false}, true},
      {"-0.0 not before +0.0", {1, -0.0, 1, 0, false}, {1, 0.0, 1, 0, false}, false},
      {"positive before negative", {1, 5, 1, 0, false}, {1, -1, 1, 0, false}, true},
      {"-0.5 before -1.0", {1, -0.5, 1, 0, false}, {1, -1.0, 1, 0, false}, true},
      {"+inf before NaN", {1, inf, 1, 0, false}, {1, nan, 1, 0, false}, true},
      {"NaN before -0.0", {1, nan, 1, 0, false}, {1, -0.0, 1, 0, false}, true},
      {"-1.0 before -inf", {1, -1, 1, 0, false}, {1, -inf, 1, 0, false}, true},
      {"large script ids compare unsigned", {0x7FFFFFFF, 0, 1, 0, false}, {0x80000000, 0, 0, 0, false}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(particle_sort_less(k.a, k.b), k.less);
  }
}

TEST(ParticleTrigger, EqualityComparesTimesAsNumbers) {
  // Times compare as numbers, so -0.0 equals 0.0, while a NaN time makes a record unequal to
  // itself.
  const ParticleTrigger base{1, 0.0, 2, 3, false};
  struct Case {
    const char* name;
    ParticleTrigger other;
    bool equal;
  };
  const Case cases[] = {
      {"identical", {1, 0.0, 2, 3, false}, true},
      {"-0.0 equals 0.0", {1, -0.0, 2, 3, false}, true},
      {"script", {9, 0.0, 2, 3, false}, false},
      {"emitter", {1, 0.0, 9, 3, false}, false},
      {"part", {1, 0.0, 2, 9, false}, false},
      {"blocking", {1, 0.0, 2, 3, true}, false},
      {"time", {1, 0.5, 2, 3, false}, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.other == base, k.equal);
  }
  const ParticleTrigger with_nan{1, std::numeric_limits<double>::quiet_NaN(), 2, 3, false};
  EXPECT_FALSE(with_nan == with_nan);
}

// The landblock bake's use of the two: a stable sort, then dropping each trigger equal to the one kept before it.
std::vector<ParticleTrigger> sort_and_dedup(std::vector<ParticleTrigger> list) {
  // A stable sort keeps input order among triggers the sort treats as tied, which decides which of
  // two equal neighbours unique keeps.
  std::stable_sort(list.begin(), list.end(), particle_sort_less);
  // unique drops only neighbours that compare ==, so equal triggers with a different one sorted
  // between them both survive.
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

TEST(ParticleTrigger, SortThenDedupAsTheLandblockDoes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<ParticleTrigger> in;
    std::vector<ParticleTrigger> out;
  };
  // The sort ignores part, so alternating parts at one time stay interleaved and never become
  // equal neighbours. 0.0 and -0.0 compare equal but sort apart, so they merge only when nothing
  // sorts between them.
  const Case cases[] = {
      {"a script shared by two setups appears once",
       {{7, 0, 1, 0, false}, {7, 1, 2, 0, true}, {7, 0, 1, 0, false}, {7, 1, 2, 0, true}},
       {{7, 0, 1, 0, false}, {7, 1, 2, 0, true}}},
      {"same time and emitter, parts alternate and all stay",
       {{7, 1, 1, 0, false}, {7, 1, 1, 1, false}, {7, 1, 1, 0, false}, {7, 1, 1, 1, false}},
       {{7, 1, 1, 0, false}, {7, 1, 1, 1, false}, {7, 1, 1, 0, false}, {7, 1, 1, 1, false}}},
      {"times 5, -1, 0, -0 order as 0, 5, -0, -1",
       {{7, 5, 1, 0, false}, {7, -1, 1, 1, false}, {7, 0.0, 1, 2, false}, {7, -0.0, 1, 3, false}},
       {{7, 0.0, 1, 2, false}, {7, 5, 1, 0, false}, {7, -0.0, 1, 3, false}, {7, -1, 1, 1, false}}},
      {"0.0 and -0.0 adjacent: the second goes",
       {{7, -0.0, 1, 0, false}, {7, 0.0, 1, 0, false}},
       {{7, 0.0, 1, 0, false}}},
      {"0.0 and -0.0 apart: both stay",
       {{7, -0.0, 1, 0, false}, {7, 2.0, 1, 0, false}, {7, 0.0, 1, 0, false}},
       {{7, 0.0, 1, 0, false}, {7, 2.0, 1, 0, false}, {7, -0.0, 1, 0, false}}},
      {"equal keys keep input order", {{7, 1, 1, 5, false}, {7, 1, 1, 4, true}, {3, 1, 1, 0, false}},
       {{3, 1, 1, 0, false}, {7, 1, 1, 5, false}, {7, 1, 1, 4, true}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto got = sort_and_dedup(k.in);
    ASSERT_EQ(got.size(), k.out.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i], k.out[i]);
      // == treats the zeros alike: the sign shows where the sort put each one.
      EXPECT_EQ(std::signbit(got[i].start_time_s), std::signbit(k.out[i].start_time_s));
    }
  }
  // NaN times equal nothing, so two NaN triggers both stay.
  const auto nans = sort_and_dedup({{7, nan, 1, 0, false}, {7, nan, 1, 0, false}});
  EXPECT_EQ(nans.size(), 2u);
}

}  // namespace
}  // namespace marrowline::bakers
