/*
 * Checks the baker that turns a region's sky description into particle triggers. Triggers are
 * listed by day group, then sky object, then entry of the physics script that object reaches, with
 * one trigger per particle hook whose payload is long enough. A sky object reaches a script in one
 * of two ways: it names the script directly, or, when it names none, it goes through the default
 * script of the setup model its object id refers to. The baker sees scripts and setups only
 * through two lookup maps, where the tests store a failed load as a null pointer and leave a
 * record that was never loaded without a key. The maps are built by hand from a small in-memory
 * world, and once from the demo world archive.
 */
#include "bakers/sky_chain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dat/lib.h"
#include "tests/support/byte_builder.h"
#include "tests/support/demo_world.h"
#include "tests/support/files.h"

namespace marrowline::bakers {
namespace {

using test::Bytes;

constexpr std::uint32_t kScript1 = 0x33000001;  // sound, particle, blocking, short payload, other type
constexpr std::uint32_t kScript2 = 0x33000002;  // one particle entry
constexpr std::uint32_t kScriptFailed = 0x33000003;
constexpr std::uint32_t kScriptMissing = 0x33000099;
// Named, so loaded and decoded like a script; only its kind keeps it out of the chain.
constexpr std::uint32_t kWrongKindScript = 0x12345678;

// Setup ids, one for each way a setup lookup can end: a default script that resolves, no default,
// a default of another kind, a null (failed) record, no entry at all, and defaults that name a
// failed or a missing script.
constexpr std::uint32_t kSetupWithScript = 0x02000001;
constexpr std::uint32_t kSetupWithoutScript = 0x02000002;
constexpr std::uint32_t kSetupWrongKindScript = 0x02000003;
constexpr std::uint32_t kSetupFailed = 0x02000004;
constexpr std::uint32_t kSetupMissing = 0x02000005;
constexpr std::uint32_t kSetupFailedScript = 0x02000006;
constexpr std::uint32_t kSetupMissingScript = 0x02000007;

// Builds one script entry whose hook has the given type and payload. The cases show that the
// payload's first word is what the baker reports as the emitter id, and that a particle payload
// too short for the hook is skipped.
dat::PhysicsScriptData entry(double start, std::uint32_t type, Bytes payload) {
  return dat::PhysicsScriptData{start, dat::AnimationHook{type, 0, payload.vec()}};
}

/// The records, owned here the way the record cache owns them; the maps only point at them.
struct World {
  // Start times rise from 0.0 to 2.0 in half seconds. The two entries that count, at 0.5 and 1.0,
  // carry 8- and 12-byte payloads, and the longer one belongs to the blocking hook.
  dat::PhysicsScript script1{kScript1,
                             {entry(0.0, dat::SoundHook, Bytes{}.u32(0x0A000001).f32(1.0f)),
                              entry(0.5, dat::ParticleHook, Bytes{}.u32(0x32000001).u32(0)),
                              entry(1.0, dat::BlockingParticleHook, Bytes{}.u32(0x32000002).u32(3).u32(9)),
                              entry(1.5, dat::ParticleHook, Bytes{}.u32(0x32000003).u16(0).u8(0)),
                              entry(2.0, 5, Bytes{}.u32(0x32000004).u32(0))}};
  // Its single entry starts at negative zero, which the copy test uses to see the start time
  // passed through unchanged.
  dat::PhysicsScript script2{kScript2, {entry(-0.0, dat::ParticleHook, Bytes{}.u32(0x32000005).u32(1))}};
  // These setup models differ only in default_script_id, which the constructor sets.
  // without_script keeps its default value.
  dat::SetupModel with_script, without_script, wrong_kind_script, failed_script, missing_script;
  PhysicsScriptLookup scripts;
  SetupModelLookup setups;

  World() {
    with_script.default_script_id = kScript2;
    wrong_kind_script.default_script_id = kWrongKindScript;
    failed_script.default_script_id = kScriptFailed;
    missing_script.default_script_id = kScriptMissing;
    // kScriptFailed maps to null, standing for a failed load, while kScriptMissing has no key at
    // all, so the baker meets both kinds of absence.
    scripts = {{kScript1, &script1}, {kScript2, &script2}, {kScriptFailed, nullptr}, {kWrongKindScript, &script2}};
    // kSetupFailed is null and kSetupMissing has no key, mirroring the two script failures one
    // step earlier.
    setups = {{kSetupWithScript, &with_script},
              {kSetupWithoutScript, &without_script},
              {kSetupWrongKindScript, &wrong_kind_script},
              {kSetupFailed, nullptr},
              {kSetupFailedScript, &failed_script},
              {kSetupMissingScript, &missing_script}};
  }
};

dat::SkyObject object(std::uint32_t object_id, std::uint32_t script_id) {
  return dat::SkyObject{0.25f, 0.75f, 0, 0, 0, 0, object_id, script_id, 0};
}

// Each test group gets chance 0.5 and name "g", which its triggers carry as day_group_chance and
// day_group_name.
dat::DayGroup group(std::vector<dat::SkyObject> objects) { return dat::DayGroup{0.5f, "g", std::move(objects), {}}; }

// Wraps day groups in a region's sky description. A default-constructed region, like no_sky below,
// has none.
dat::Region sky_region(std::vector<dat::DayGroup> groups) {
  dat::Region r;
  r.sky_info = dat::SkyDesc{0, 0, std::move(groups)};
  return r;
}

// One expected trigger. The group name, chance, active range and start time are checked by the
// copy test and the demo world test instead.
struct Want {
  std::uint32_t day_group_idx, sky_object_idx, sky_object_id, physics_script_id;
  PhysicsScriptSource source;
  std::uint32_t hook_idx, emitter_id;
  bool blocking;
};

// Short names for where a script came from: named on the object, or the setup model's default.
constexpr auto kDirect = PhysicsScriptSource::SkyObject;
constexpr auto kViaSetup = PhysicsScriptSource::SetupModel;

// Each case feeds one region to the baker against the shared World lookups and compares every
// listed trigger field, in order.
TEST(SkyChainBaker, ChoosesScriptsAndOrdersTriggers) {
  const World world;
  const dat::Region no_sky;
  struct Case {
    const char* name;
    dat::Region region;
    std::vector<Want> want;
  };
  // Indices are positions in the region, not counts of triggers. An empty group or an object whose
  // setup failed still uses up its index, as the last case shows with sky object 2 after the
  // failed setup at 1.
  const std::vector<Case> cases = {
      {"no sky description", no_sky, {}},
      {"no day groups", sky_region({}), {}},
      // Entry 0 is a sound hook, 3 has a 7-byte payload, 4 another type: none counts, yet every
      // entry keeps its index.
      {"only particle hooks with a full payload count", sky_region({group({object(0x01000010, kScript1)})}),
       {{0, 0, 0x01000010, kScript1, kDirect, 1, 0x32000001, false},
        {0, 0, 0x01000010, kScript1, kDirect, 2, 0x32000002, true}}},
      {"an empty day group still takes its position", sky_region({group({}), group({object(0x01000010, kScript2)})}),
       {{1, 0, 0x01000010, kScript2, kDirect, 0, 0x32000005, false}}},
      {"a script id of another kind has no fallback", sky_region({group({object(kSetupWithScript, kWrongKindScript)})}),
       {}},
      {"no script and an object id that is no setup", sky_region({group({object(0x01000010, 0)})}), {}},
      {"through the setup model's default script", sky_region({group({object(kSetupWithScript, 0)})}),
       {{0, 0, kSetupWithScript, kScript2, kViaSetup, 0, 0x32000005, false}}},
      {"setups that lead nowhere",
       sky_region({group({object(kSetupWithoutScript, 0), object(kSetupWrongKindScript, 0), object(kSetupFailed, 0),
                          object(kSetupMissing, 0), object(kSetupFailedScript, 0), object(kSetupMissingScript, 0)})}),
       {}},
      {"scripts that failed or are missing", sky_region({group({object(0, kScriptFailed), object(0, kScriptMissing)})}),
       {}},
      {"two objects reaching one script are not merged",
       sky_region({group({object(0x01000010, kScript2), object(kSetupWithScript, 0)})}),
       {{0, 0, 0x01000010, kScript2, kDirect, 0, 0x32000005, false},
        {0, 1, kSetupWithScript, kScript2, kViaSetup, 0, 0x32000005, false}}},
      {"day group, then sky object, then entry",
       sky_region({group({object(0, kScript2), object(kSetupFailed, 0), object(0, kScript1)}),
                   group({object(kSetupWithScript, 0)})}),
       {{0, 0, 0, kScript2, kDirect, 0, 0x32000005, false},
        {0, 2, 0, kScript1, kDirect, 1, 0x32000001, false},
        {0, 2, 0, kScript1, kDirect, 2, 0x32000002, true},
        {1, 0, kSetupWithScript, kScript2, kViaSetup, 0, 0x32000005, false}}},
  };
  // A size mismatch stops the test at that case, since ASSERT_EQ returns from the test body,
  // before lists of unequal length are compared by index.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = enumerate_sky_particle_chain(c.region, world.scripts, world.setups);
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const auto& g = got[i];
      const auto& w = c.want[i];
      EXPECT_EQ(g.day_group_idx, w.day_group_idx);
      EXPECT_EQ(g.sky_object_idx, w.sky_object_idx);
      EXPECT_EQ(g.sky_object_id, w.sky_object_id);
      EXPECT_EQ(g.physics_script_id, w.physics_script_id);
      EXPECT_EQ(g.physics_script_source, w.source);
      EXPECT_EQ(g.hook_idx, w.hook_idx);
      EXPECT_EQ(g.emitter_id, w.emitter_id);
      EXPECT_EQ(g.blocking, w.blocking);
    }
  }
}

// The sky step loads what this rule names and the baker looks up the same, so a setup model must
// be asked for only when the object reaches its script through it.
TEST(SkyChainBaker, NamesTheRecordsASkyObjectRefersTo) {
  const World world;
  struct Case {
    const char* name;
    dat::SkyObject object;
    std::optional<std::uint32_t> script;
    PhysicsScriptSource source;
    std::vector<std::uint32_t> setups_asked;
  };
  // Cases that expect no script still fill in a source. It is unused, because the loop stops
  // before the id and source checks when nothing comes back.
  const std::vector<Case> cases = {
      {"a script named directly", object(kSetupWithScript, kScript1), kScript1, kDirect, {}},
      // Named, so loaded; the baker then drops it for its kind.
      {"a directly named id of another kind", object(kSetupWithScript, kWrongKindScript), kWrongKindScript, kDirect,
       {}},
      {"neither script nor setup", object(0x01000010, 0), std::nullopt, kDirect, {}},
      {"the setup model's default script", object(kSetupWithScript, 0), kScript2, kViaSetup, {kSetupWithScript}},
      {"a setup without default script", object(kSetupWithoutScript, 0), std::nullopt, kDirect, {kSetupWithoutScript}},
      {"a default script of another kind", object(kSetupWrongKindScript, 0), std::nullopt, kDirect,
       {kSetupWrongKindScript}},
      {"a setup that failed to load", object(kSetupFailed, 0), std::nullopt, kDirect, {kSetupFailed}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> asked;
    // The lookup records every id it is asked for. This shows that an object naming a script, or
    // with an id like 0x01000010 that the baker does not treat as a setup, causes no setup lookup.
    const auto got = sky_object_script(c.object, [&](std::uint32_t did) -> const dat::SetupModel* {
      asked.push_back(did);
      const auto it = world.setups.find(did);
      return it == world.setups.end() ? nullptr : it->second;
    });
    // The asked ids are compared before the result, so the lookup rule is checked even when the
    // result's presence is wrong.
    EXPECT_EQ(asked, c.setups_asked);
    ASSERT_EQ(got.has_value(), c.script.has_value());
    if (!got) continue;
    EXPECT_EQ(got->id, *c.script);
    EXPECT_EQ(got->source, c.source);
  }
}

// One object reaching script2 through kSetupWithScript gives exactly one trigger. It must carry
// the group's name with its quotes, the group's chance, the object's active fractions and the
// entry's start time, all unchanged.
TEST(SkyChainBaker, CopiesGroupObjectAndEntryValues) {
  const World world;
  // 0.125 and 0.0078125 (2^-7) are exact in binary, so the exact float comparisons below hold.
  dat::DayGroup g{0.125f, "Dusk \"one\"", {dat::SkyObject{0.0f, 0.0078125f, 1, 2, 3, 4, 0x02000001, 0, 5}}, {}};
  const auto got = enumerate_sky_particle_chain(sky_region({g}), world.scripts, world.setups);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].day_group_name, "Dusk \"one\"");
  EXPECT_EQ(got[0].day_group_chance, 0.125f);
  EXPECT_EQ(got[0].active_fraction_start, 0.0f);
  EXPECT_EQ(got[0].active_fraction_end, 0.0078125f);
  // The start time is copied bit for bit, sign of zero included.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(got[0].start_time_s), std::bit_cast<std::uint64_t>(-0.0));
}

TEST(SkyChainBaker, SourceNames) {
  EXPECT_EQ(physics_script_source_name(PhysicsScriptSource::SkyObject), "sky_object");
  EXPECT_EQ(physics_script_source_name(PhysicsScriptSource::SetupModel), "setup_model");
}

/// The record, or none when it cannot be fetched or decoded.
template <class T>
std::optional<T> load(const dat::DatDatabase& portal, std::uint32_t id,
                      std::expected<T, RecordError> (*decode)(RecordCursor&)) {
  // Both failures, no bytes for the id and a decode error, give nullopt. The caller can then store
  // the failed load and map it to a null pointer later.
  auto bytes = portal.get_file(id);
  if (!bytes) return std::nullopt;
  RecordCursor c{*bytes};
  auto record = decode(c);
  if (!record) return std::nullopt;
  // Moving out of the expected lets the decoded record move into the optional rather than be
  // copied.
  return std::move(*record);
}

// The demo world's sky chain, as make_world writes it, with every script and setup that a sky
// object names loaded from the portal archive (absent when it fails), against the triggers its
// description gives. The emitter's graphics id is not the baker's business and is not compared.
TEST(SkyChainBakerWorld, GivesTheDemoWorldSkyTriggers) {
  // Builds the demo world in a temporary directory with the make_world binary, then reads the demo
  // region from its portal archive. Each step stops the test with its error text if it fails.
  test::TempDir scratch("marrowline-sky");
  const auto made = test::write_demo_world(MAKE_WORLD_BIN, scratch.path() / "world");
  ASSERT_TRUE(made) << made.error();
  auto portal = dat::DatDatabase::open(scratch.path() / "world" / "dat" / "client_portal.dat");
  ASSERT_TRUE(portal) << dat::display(portal.error());
  const auto region = test::read_region(*portal, test::kDemoRegionId);
  ASSERT_TRUE(region) << region.error();
  ASSERT_TRUE(region->sky_info.has_value());

  // These stores own every decoded record, with nullopt for a failed load. std::map nodes never
  // move, so pointers taken into them stay valid while the baker runs.
  std::map<std::uint32_t, std::optional<dat::PhysicsScript>> script_store;
  std::map<std::uint32_t, std::optional<dat::SetupModel>> setup_store;
  // Only ids whose top byte marks a script are loaded, which also skips a zero id, and each id is
  // loaded at most once.
  auto load_script = [&](std::uint32_t id) {
    if ((id & 0xFF000000) == 0x33000000 && !script_store.contains(id))
      script_store.emplace(id, load(*portal, id, &dat::PhysicsScript::read));
  };
  for (const auto& group : region->sky_info->day_groups) {
    for (const auto& object : group.sky_objects) {
      load_script(object.physics_script_id);
      // Only object ids with the setup top byte are fetched as setups, and then the setup's
      // default script as well.
      if ((object.object_id & 0xFF000000) != 0x02000000) continue;
      auto setup = load(*portal, object.object_id, &dat::SetupModel::unpack);
      if (setup && setup->default_script_id) load_script(*setup->default_script_id);
      // emplace keeps the first record when two objects share a setup id, as the clouds do in both
      // groups.
      setup_store.emplace(object.object_id, std::move(setup));
    }
  }
  PhysicsScriptLookup scripts;
  // Failed loads become null entries, the same convention the World fixture uses by hand.
  for (const auto& [id, s] : script_store) scripts.emplace(id, s ? &*s : nullptr);
  SetupModelLookup setups;
  for (const auto& [id, s] : setup_store) setups.emplace(id, s ? &*s : nullptr);

  // Clear skies (0.6): the sun glare plays its own script, one particle at once; the clouds play
  // their setup's default script, one particle at 1.5 s. Storm (0.3): the lightning's script fires
  // a particle, plays a sound (no trigger) and fires a blocking particle from an emitter the
  // archive lacks, which the baker does not look up. Overcast (0.1) has no sky objects.
  struct WorldWant {
    Want ids;
    const char* group;
    float chance, active_start, active_end;
    double start;
  };
  const WorldWant want[] = {
      {{0, 0, 0x01000301, 0x33000301, kDirect, 0, 0x32000301, false}, "Clear skies", 0.6f, 0.2f, 0.8f, 0.0},
      {{0, 1, 0x02000310, 0x33000310, kViaSetup, 0, 0x32000310, false}, "Clear skies", 0.6f, 0.0f, 1.0f, 1.5},
      {{1, 0, 0x01000302, 0x33000302, kDirect, 0, 0x32000302, false}, "Storm \"Ashfall\"", 0.3f, 0.0f, 1.0f, 0.0},
      {{1, 0, 0x01000302, 0x33000302, kDirect, 2, 0x320001FF, true}, "Storm \"Ashfall\"", 0.3f, 0.0f, 1.0f, 0.5},
      {{1, 1, 0x02000310, 0x33000310, kViaSetup, 0, 0x32000310, false}, "Storm \"Ashfall\"", 0.3f, 0.25f, 0.75f, 1.5},
  };
  // Here every field is compared, group name, chance, active range and start time included, since
  // they come from the archive rather than from the test's helpers.
  const auto got = enumerate_sky_particle_chain(*region, scripts, setups);
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& g = got[i];
    const auto& w = want[i];
    EXPECT_EQ(g.day_group_idx, w.ids.day_group_idx);
    EXPECT_EQ(g.day_group_name, w.group);
    EXPECT_EQ(g.day_group_chance, w.chance);
    EXPECT_EQ(g.active_fraction_start, w.active_start);
    EXPECT_EQ(g.active_fraction_end, w.active_end);
    EXPECT_EQ(g.sky_object_idx, w.ids.sky_object_idx);
    EXPECT_EQ(g.sky_object_id, w.ids.sky_object_id);
    EXPECT_EQ(g.physics_script_id, w.ids.physics_script_id);
    EXPECT_EQ(g.physics_script_source, w.ids.source);
    EXPECT_EQ(g.hook_idx, w.ids.hook_idx);
    EXPECT_EQ(g.start_time_s, w.start);
    EXPECT_EQ(g.emitter_id, w.ids.emitter_id);
    EXPECT_EQ(g.blocking, w.ids.blocking);
  }
}

}  // namespace
}  // namespace marrowline::bakers
