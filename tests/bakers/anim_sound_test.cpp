/*
 * Tests the animation sound bake by passing hand-built motion tables and animations through
 * bake_anim_sound_manifest, enumerate_motion_data, motion_entries and animation_ids_of, then
 * checking the AnimSoundTrigger records that come out. The helpers build hooks as raw byte
 * payloads, give each hook list its own frame, and make tables with a single map-a entry. The
 * cases fix which ranges resolve, how frame windows clamp, which hooks emit and in what order, how
 * records sort, and how the default stance is judged. They also fix how equality treats floats,
 * and show that the ids animation_ids_of lists are all the bake needs.
 */
#include "bakers/anim_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>

#include "tests/support/byte_builder.h"

namespace marrowline::bakers {
namespace {

using dat::Animation;
using dat::AnimationFrame;
using dat::AnimationHook;
using dat::AnimationRange;
using dat::MotionData;
using dat::MotionTable;
using test::Bytes;

// Type 1 hook whose payload is the sound id followed by extra zero bytes; the bake reads only the
// leading id and gives the record priority 0, probability 1 and volume 1.
AnimationHook sound(std::uint32_t id, std::size_t extra = 0) {
  return AnimationHook{1, 0, Bytes{}.u32(id).zeros(extra).vec()};
}
// Type 21 hook with a 16-byte payload: the id, then priority, probability and volume, which the
// bake copies as given.
AnimationHook params(std::uint32_t id, float priority, float probability, float volume) {
  return AnimationHook{21, 0, Bytes{}.u32(id).f32(priority).f32(probability).f32(volume).vec()};
}
// Hook of any type with a zeroed payload of the given size, used for types and lengths the bake
// must skip.
AnimationHook other(std::uint32_t type, std::size_t size) { return AnimationHook{type, 0, std::vector<std::byte>(size)}; }

// Frame i carries frames[i], in order, and num_frames is kept equal to the frame count.
Animation animation(std::uint32_t id, std::vector<std::vector<AnimationHook>> frames) {
  Animation a;
  a.id = id;
  for (auto& hooks : frames) a.frames.push_back(AnimationFrame{{}, std::move(hooks)});
  a.num_frames = static_cast<std::uint32_t>(a.frames.size());
  return a;
}

// Motion data holding only the given ranges, with its other fields zero or empty.
MotionData anims(std::vector<AnimationRange> ranges) { return MotionData{0, 0, std::move(ranges), {}, {}}; }

// Table with one map-a entry under key; its fixed id shows up as motion_table_id in each record it
// yields.
MotionTable table_a(std::uint32_t key, std::vector<AnimationRange> ranges) {
  MotionTable t;
  t.id = 0x09000001;
  t.motion_map_a = {{key, anims(std::move(ranges))}};
  return t;
}

// Projects records onto one field so a whole ordered list can be compared in one assertion.
std::vector<std::uint32_t> frames_of(const std::vector<AnimSoundTrigger>& got) {
  std::vector<std::uint32_t> out;
  for (const auto& t : got) out.push_back(t.hook_frame);
  return out;
}

std::vector<std::uint32_t> sounds_of(const std::vector<AnimSoundTrigger>& got) {
  std::vector<std::uint32_t> out;
  for (const auto& t : got) out.push_back(t.sound_id);
  return out;
}

// A map-b key whose top half equals the default stance gives kind 1, no outer key and
// is_default_stance true; the link-map entry gives kind 2, outer key 0x44 and false, while both
// share csetup, table, animation, frame and hook fields.
TEST(AnimSoundBake, FillsEveryFieldOfARecord) {
  const auto a = animation(0x03000010, {{params(0x0A000001, 0.25f, 0.5f, 0.75f)}});
  MotionTable t;
  t.id = 0x09000007;
  t.default_stance = 0x3D;
  t.motion_map_b = {{0x003D0005, anims({{0x03000010, 0, 0, 30}})}};
  t.link_map = {{0x44, {{0x00000006, anims({{0x03000010, 0, 0, 30}})}}}};
  const AnimationLookup lookup{{0x03000010, &a}};
  const auto got = bake_anim_sound_manifest(0x02000001, t, lookup);
  ASSERT_EQ(got.size(), 2u);
  const AnimSoundTrigger kind1{0x02000001, 0x09000007, 0x003D0005, 1, std::nullopt, true, 0x03000010, 0, 21,
                               0x0A000001, 0.25f,      0.5f,       0.75f};
  const AnimSoundTrigger kind2{0x02000001, 0x09000007, 0x00000006, 2,   0x44u, false, 0x03000010, 0, 21,
                               0x0A000001, 0.25f,      0.5f,       0.75f};
  EXPECT_EQ(got[0], kind2);  // motion key 6 sorts before 0x003D0005
  EXPECT_EQ(got[1], kind1);
}

// Each case leaves nothing to emit: no map entries, entries without ranges, an empty lookup, an id
// absent from the lookup, a null lookup entry, or an animation with no frames.
TEST(AnimSoundBake, NothingToEnumerate) {
  const auto a = animation(0x03000001, {{sound(1)}});
  const auto empty = animation(0x03000002, {});
  struct Case {
    const char* name;
    MotionTable table;
    AnimationLookup lookup;
  };
  MotionTable empty_entries;
  empty_entries.motion_map_a = {{1, anims({})}};
  empty_entries.motion_map_b = {{1, anims({})}};
  // Outer key 2 maps to an empty inner map, so the link walk must get past an outer entry that
  // holds no motions.
  empty_entries.link_map = {{1, {{1, anims({})}}}, {2, {}}};
  const Case cases[] = {
      {"three empty maps", MotionTable{}, {{0x03000001, &a}}},
      {"entries without ranges", empty_entries, {{0x03000001, &a}}},
      {"no animations at all", table_a(1, {{0x03000001, 0, -1, 0}}), {}},
      {"animation missing", table_a(1, {{0x03000009, 0, -1, 0}}), {{0x03000001, &a}}},
      {"animation failed to load", table_a(1, {{0x03000001, 0, -1, 0}}), {{0x03000001, nullptr}}},
      {"animation without frames", table_a(1, {{0x03000002, 0, -1, 0}}), {{0x03000002, &empty}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_TRUE(bake_anim_sound_manifest(0x02000001, k.table, k.lookup).empty());
  }
}

TEST(AnimSoundBake, UnresolvedRangesDoNotStopTheOthers) {
  const auto a = animation(0x03000001, {{sound(7)}});
  // The first range names an id absent from the lookup and the second a null entry; both are
  // skipped and the third still emits its hook.
  const auto t = table_a(1, {{0x03000009, 0, -1, 0}, {0x03000002, 0, -1, 0}, {0x03000001, 0, -1, 0}});
  const auto got = bake_anim_sound_manifest(1, t, {{0x03000001, &a}, {0x03000002, nullptr}});
  EXPECT_EQ(sounds_of(got), std::vector<std::uint32_t>{7});
}

TEST(AnimSoundBake, WindowsAreClampedToTheAnimation) {
  // Five frames, each with one sound hook.
  const auto a = animation(0x03000001, {{sound(0)}, {sound(1)}, {sound(2)}, {sound(3)}, {sound(4)}});
  struct Case {
    std::int32_t first;
    std::int32_t last;
    std::vector<std::uint32_t> frames;
  };
  // Sound ids equal frame indices, so matching sounds_of against the frames also checks that each
  // frame yields its own hook. A negative first starts at frame 0, a last of -1 or past the end
  // stops at frame 4, and a first past the last or past the end gives nothing; e.g. 1..9 on five
  // frames yields 1, 2, 3, 4.
  const Case cases[] = {
      {-3, -1, {0, 1, 2, 3, 4}}, {2, 2, {2}},  {1, 9, {1, 2, 3, 4}}, {7, -1, {}},
      {3, 1, {}},                {0, 5, {0, 1, 2, 3, 4}}, {4, 4, {4}}, {5, 5, {}},
      {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), {0, 1, 2, 3, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.first << ".." << k.last);
    const auto got = bake_anim_sound_manifest(1, table_a(1, {{0x03000001, k.first, k.last, 0}}), {{0x03000001, &a}});
    EXPECT_EQ(frames_of(got), k.frames);
    EXPECT_EQ(sounds_of(got), k.frames);
  }
}

TEST(AnimSoundBake, OnlyWellFormedSoundHooksEmit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    std::vector<AnimationHook> hooks;
    std::vector<AnimSoundTrigger> expected;  // only hook_type, sound_id and the three floats are compared
  };
  // Fills only the compared fields; the rest stay at their defaults.
  const auto rec = [](std::uint32_t type, std::uint32_t id, float p, float q, float v) {
    AnimSoundTrigger t;
    t.hook_type = type;
    t.sound_id = id;
    t.priority = p;
    t.probability = q;
    t.volume = v;
    return t;
  };
  // Within one frame, type 1 records come before type 21, and hooks of one type keep hook order.
  // Type 1 needs at least 4 payload bytes and type 21 at least 16, so payloads of 3 and 15 bytes
  // emit nothing; extra bytes beyond those are ignored.
  const Case cases[] = {
      {"types 21, 13, 1 sort as 1, 21", {params(21, 2, 0.5f, 0.25f), other(13, 40), sound(1)},
       {rec(1, 1, 0, 1, 1), rec(21, 21, 2, 0.5f, 0.25f)}},
      {"sound hook ignores the rest of its payload", {sound(5, 12)}, {rec(1, 5, 0, 1, 1)}},
      {"short payloads emit nothing", {other(21, 15), other(1, 3), AnimationHook{1, 0, {}}}, {}},
      {"hooks of other types emit nothing", {other(0, 0), other(5, 4), other(26, 40), other(2, 4)}, {}},
      {"a long type-21 payload reads its first 16 bytes",
       {AnimationHook{21, 0, Bytes{}.u32(9).f32(1).f32(2).f32(3).u32(0xFFFFFFFF).vec()}}, {rec(21, 9, 1, 2, 3)}},
      {"two hooks of one type keep hook order", {sound(20), sound(10)}, {rec(1, 20, 0, 1, 1), rec(1, 10, 0, 1, 1)}},
      {"infinite floats pass through", {params(3, inf, -inf, 0)}, {rec(21, 3, inf, -inf, 0)}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const auto a = animation(0x03000001, {k.hooks});
    // Range 0..0 limits the bake to the single frame that holds the case's hooks.
    const auto got = bake_anim_sound_manifest(1, table_a(1, {{0x03000001, 0, 0, 0}}), {{0x03000001, &a}});
    ASSERT_EQ(got.size(), k.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].hook_type, k.expected[i].hook_type);
      EXPECT_EQ(got[i].sound_id, k.expected[i].sound_id);
      EXPECT_EQ(got[i].priority, k.expected[i].priority);
      EXPECT_EQ(got[i].probability, k.expected[i].probability);
      EXPECT_EQ(got[i].volume, k.expected[i].volume);
    }
  }
  // A NaN passes through bit for bit (it would not compare equal as a number).
  const auto a = animation(0x03000001, {{params(3, nan, std::bit_cast<float>(0x7FC00ABCu), 1)}});
  const auto got = bake_anim_sound_manifest(1, table_a(1, {{0x03000001, 0, 0, 0}}), {{0x03000001, &a}});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(std::isnan(got[0].priority));
  // bit_cast shows the NaN's chosen bit pattern survives unchanged, which == could not show since
  // a NaN never compares equal.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(got[0].probability), 0x7FC00ABCu);
}

// Expected order is by motion key, then frame; records tied on both keep generation order, with
// map a before map b and link entries by ascending outer key.
TEST(AnimSoundBake, SortIsStableOverGenerationOrder) {
  const auto a = animation(0x03000001, {{sound(1)}, {sound(2)}});
  const AnimationLookup lookup{{0x03000001, &a}};
  struct Expect {
    std::uint32_t motion_key;
    std::uint8_t kind;
    std::optional<std::uint32_t> outer;
    std::uint32_t frame;
  };
  MotionTable t;
  t.id = 0x09000001;
  // Key 5 in both maps; key 3 only in map b, so a kind 1 record sorts before kind 0 ones.
  t.motion_map_a = {{5, anims({{0x03000001, 0, -1, 0}})}};
  // Range 1..1 keeps only frame 1, so the key-3 record carries frame 1 and still sorts first on
  // its key.
  t.motion_map_b = {{5, anims({{0x03000001, 0, -1, 0}})}, {3, anims({{0x03000001, 1, 1, 0}})}};
  // The same inner key under two outer keys: the smaller outer key comes first.
  t.link_map = {{0x20, {{4, anims({{0x03000001, 0, 0, 0}})}}}, {0x10, {{4, anims({{0x03000001, 0, 0, 0}})}}}};
  const Expect expected[] = {
      {3, 1, std::nullopt, 1}, {4, 2, 0x10u, 0}, {4, 2, 0x20u, 0},
      {5, 0, std::nullopt, 0}, {5, 1, std::nullopt, 0}, {5, 0, std::nullopt, 1}, {5, 1, std::nullopt, 1},
  };
  const auto got = bake_anim_sound_manifest(1, t, lookup);
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].motion_key, expected[i].motion_key);
    EXPECT_EQ(got[i].motion_kind, expected[i].kind);
    EXPECT_EQ(got[i].link_outer_key, expected[i].outer);
    EXPECT_EQ(got[i].hook_frame, expected[i].frame);
  }
}

// Records take animation_did from the animation itself, not from the id it is filed under in the
// lookup, and the two records order by that id: 0x03000050 before 0x03000099.
TEST(AnimSoundBake, AnimationDidIsTheRecordsOwnId) {
  // Filed under 0x03000001 but carrying id 0x03000099; the other sorts before it by its own id.
  const auto renamed = animation(0x03000099, {{sound(1)}});
  const auto plain = animation(0x03000050, {{sound(2)}});
  const auto t = table_a(1, {{0x03000001, 0, 0, 0}, {0x03000002, 0, 0, 0}});
  const auto got = bake_anim_sound_manifest(1, t, {{0x03000001, &renamed}, {0x03000002, &plain}});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].animation_did, 0x03000050u);
  EXPECT_EQ(got[1].animation_did, 0x03000099u);
}

TEST(AnimSoundBake, DefaultStanceComparesTheKeysTopHalf) {
  const auto a = animation(0x03000001, {{sound(1)}});
  struct Case {
    std::uint32_t stance;
    std::uint32_t key;
    bool expected;
  };
  // is_default_stance holds when the key's top 16 bits equal the whole stance: 0x003D0001 gives
  // 0x3D and matches 0x3D, 0x013D0001 gives 0x13D and does not. The stance is not cut to 16 bits,
  // so 0x1003D fails against 0x003D0001.
  const Case cases[] = {
      {0x3D, 0x003D0001, true},  {0x3D, 0x013D0001, false}, {0x3D, 0x0000003D, false},
      {0, 0x0000FFFF, true},     {0x1003D, 0x003D0001, false}, {0x10000, 0x00000001, false},
      {0xFFFF, 0xFFFF0000, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.stance << " " << k.key);
    auto t = table_a(k.key, {{0x03000001, 0, 0, 0}});
    t.default_stance = k.stance;
    const auto got = bake_anim_sound_manifest(1, t, {{0x03000001, &a}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].is_default_stance, k.expected);
  }
}

TEST(AnimSoundBake, EnumerateAppendsToWhatIsThere) {
  const auto a = animation(0x03000001, {{sound(8)}});
  std::vector<AnimSoundTrigger> out(1);
  // Arguments fill, in order, the csetup, table, motion key, kind, outer key and default-stance
  // fields of each record; out already holds one default record, which must stay in front of the
  // appended one.
  enumerate_motion_data(2, 3, 4, 2, 5u, true, {{0x03000001, 0, 0, 0}}, {{0x03000001, &a}}, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], AnimSoundTrigger{});
  EXPECT_EQ(out[1], (AnimSoundTrigger{2, 3, 4, 2, 5u, true, 0x03000001, 0, 1, 8, 0, 1, 1}));
}

TEST(MotionWalk, VisitsEveryEntryInGenerationOrder) {
  MotionTable t;
  // Map a is given keys 2 then 1, and the link map outer keys 0x20 then 0x10, yet the walk yields
  // map a, then map b, then link entries by outer and then inner key, each ascending; pair_map
  // yields nothing.
  t.motion_map_a = {{0x003D0002, anims({})}, {0x003D0001, anims({})}};
  t.motion_map_b = {{0x003D0001, anims({})}};
  t.link_map = {{0x20, {{0x003D0001, anims({})}}}, {0x10, {{0x003D0003, anims({})}, {0x003D0002, anims({})}}}};
  t.pair_map = {{0x003D0009, 0x003D0008}};
  struct Visit {
    std::uint8_t kind;
    std::uint32_t key;
    std::optional<std::uint32_t> outer;
    const MotionData* data;
  };
  const Visit expected[] = {
      {0, 0x003D0001, std::nullopt, &t.motion_map_a.at(0x003D0001)},
      {0, 0x003D0002, std::nullopt, &t.motion_map_a.at(0x003D0002)},
      {1, 0x003D0001, std::nullopt, &t.motion_map_b.at(0x003D0001)},
      {2, 0x003D0002, 0x10u, &t.link_map.at(0x10).at(0x003D0002)},
      {2, 0x003D0003, 0x10u, &t.link_map.at(0x10).at(0x003D0003)},
      {2, 0x003D0001, 0x20u, &t.link_map.at(0x20).at(0x003D0001)},
  };
  const auto got = motion_entries(t);
  ASSERT_EQ(got.size(), std::size(expected));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].motion_kind, expected[i].kind);
    EXPECT_EQ(got[i].motion_key, expected[i].key);
    EXPECT_EQ(got[i].link_outer_key, expected[i].outer);
    // data must be the address of the MotionData inside t, so the entries point into the table and
    // are valid only while it lives.
    EXPECT_EQ(got[i].data, expected[i].data);
  }
}

// The landblock bake loads exactly the animations that animation_ids_of names; anything the bake
// looks up beyond them would be read as absent and its triggers would vanish without a word.
TEST(MotionWalk, AnimationIdsAreWhatTheBakeLooksUp) {
  MotionTable t;
  t.id = 0x09000007;
  t.motion_map_a = {{0x003D0001, anims({{0x03000002, 0, -1}, {0x03000001, 0, -1}})}, {0x003D0002, anims({})}};
  t.motion_map_b = {{0x003D0001, anims({{0x03000003, 0, -1}, {0x03000001, 0, -1}})}};
  t.link_map = {{0x10, {{0x003D0002, anims({{0x03000004, 0, -1}})}}},
                {0x20, {{0x003D0002, anims({{0x03000005, 0, -1}})}, {0x003D0003, anims({{0x03000004, 0, -1}})}}}};
  // A pair_map value is no animation id: it stays out of the list.
  t.pair_map = {{0x003D0001, 0x03000006}};

  // Ids repeat across maps (0x03000001 in both, 0x03000004 under two outer keys) and arrive out of
  // order; the list comes back ascending with each id once.
  const auto ids = animation_ids_of(t);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{0x03000001, 0x03000002, 0x03000003, 0x03000004, 0x03000005}));

  std::vector<Animation> loaded;
  // All six animations are pushed before any address is taken, so vector growth cannot leave
  // dangling pointers in the lookups; each frame's sound hook makes any looked-up id show up in
  // the output.
  for (std::uint32_t id = 0x03000001; id <= 0x03000006; ++id) loaded.push_back(animation(id, {{sound(id & 0xFF)}}));
  AnimationLookup every;
  for (const auto& a : loaded) every.emplace(a.id, &a);
  AnimationLookup preloaded;
  // preloaded holds only the listed ids while every also holds 0x03000006; equal bakes mean the
  // extra animation changes nothing.
  for (const auto id : ids) preloaded.emplace(id, every.at(id));

  const auto baked = bake_anim_sound_manifest(0x02000001, t, preloaded);
  EXPECT_EQ(baked, bake_anim_sound_manifest(0x02000001, t, every));
  // Every preloaded animation is looked up: each one yields triggers.
  std::vector<std::uint32_t> baked_ids;
  for (const auto& trigger : baked) baked_ids.push_back(trigger.animation_did);
  // Sort and unique reduce the records to their distinct animation ids for comparison with the
  // list.
  std::sort(baked_ids.begin(), baked_ids.end());
  baked_ids.erase(std::unique(baked_ids.begin(), baked_ids.end()), baked_ids.end());
  EXPECT_EQ(baked_ids, ids);
}

// Floats compare with ==, so -0.0 equals 0.0 and a NaN field makes a record unequal even to
// itself; an empty link_outer_key differs from a present 0 but equals another empty one.
TEST(AnimSoundTrigger, EqualityComparesFloatsAsNumbers) {
  const AnimSoundTrigger base{1, 2, 3, 2, 4u, true, 5, 6, 21, 7, 0.0f, 0.5f, 1.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    void (*change)(AnimSoundTrigger&);
    bool equal;
  };
  const Case cases[] = {
      {"identical", [](AnimSoundTrigger&) {}, true},
      {"-0.0 priority", [](AnimSoundTrigger& t) { t.priority = -0.0f; }, true},
      {"link key absent", [](AnimSoundTrigger& t) { t.link_outer_key.reset(); }, false},
      {"link key 0", [](AnimSoundTrigger& t) { t.link_outer_key = 0; }, false},
      {"csetup", [](AnimSoundTrigger& t) { t.csetup_id = 9; }, false},
      {"motion table", [](AnimSoundTrigger& t) { t.motion_table_id = 9; }, false},
      {"motion key", [](AnimSoundTrigger& t) { t.motion_key = 9; }, false},
      {"kind", [](AnimSoundTrigger& t) { t.motion_kind = 1; }, false},
      {"stance", [](AnimSoundTrigger& t) { t.is_default_stance = false; }, false},
      {"animation", [](AnimSoundTrigger& t) { t.animation_did = 9; }, false},
      {"frame", [](AnimSoundTrigger& t) { t.hook_frame = 9; }, false},
      {"type", [](AnimSoundTrigger& t) { t.hook_type = 1; }, false},
      {"sound", [](AnimSoundTrigger& t) { t.sound_id = 9; }, false},
      {"probability", [](AnimSoundTrigger& t) { t.probability = 0.25f; }, false},
      {"volume", [](AnimSoundTrigger& t) { t.volume = 0.25f; }, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto changed = base;
    k.change(changed);
    EXPECT_EQ(changed == base, k.equal);
    EXPECT_EQ(base == changed, k.equal);
  }
  auto with_nan = base;
  with_nan.volume = nan;
  EXPECT_FALSE(with_nan == with_nan);
  AnimSoundTrigger absent_a = base, absent_b = base;
  absent_a.link_outer_key.reset();
  absent_b.link_outer_key.reset();
  EXPECT_TRUE(absent_a == absent_b);
}

}  // namespace
}  // namespace marrowline::bakers
