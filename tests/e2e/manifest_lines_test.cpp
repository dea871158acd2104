// The lines the command writes for a small world whose every trigger was worked out by hand:
// every line form, the order and duplicate rules, and the float rules.

#include <limits>
#include <map>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/e2e_harness.h"
#include "tests/support/world_records.h"

namespace marrowline::test {
namespace {

const std::filesystem::path kTool = MARROWLINE_BIN;
constexpr std::uint16_t kLandblock = 0xA9B4;

// ---- the world ----
//
// Terrain of 0xA9B4: every word is (terrain 1, scene 0), whose scene entry has no sound table,
// except vertices 0 and 9 (terrain 0, scene 0; 9 also sets the ignored bits), 5 and 80
// (terrain 0, scene 1), 40 (terrain 31: no such terrain type) and 41 (scene 5: past the
// terrain's scene list).
//
// Spawns: wcids 100 and 300 both map to setup 0x02000010, 200 to 0x02000002, 500 to 0x02000001,
// 400 to a setup the archive lacks; line 6 is not JSON and line 7 names its wcid as a string.
//
// Setups, in the order the bake visits them:
//   0x02000001  no motion table,      script 0x33000002
//   0x02000002  motion table 0x09000001, script 0x33000001
//   0x02000010  motion table 0x09000002, script 0x33000001 (shared with the one above)
//
// Sky: day group 0 "Dawn "red" \ sky" (chance 0.5) shows object 0x01000001 with its own script
// 0x33000003 and the setup 0x02000005, whose default script is 0x33000004; day group 1 "Night",
// whose name ends in a line feed and whose chance is -0.0, shows the same setup again.
// Emitter 0x32000009 is not in the archive.

dat::Region hand_region() {
  dat::Region region;
  region.id = 0x13000000;
  region.name = "Hand";
  region.terrain_info.terrain_types = {dat::TerrainType{"Grass", 0, {0, 1}}, dat::TerrainType{"Rock", 0, {2}}};
  region.scene_info = dat::SceneDesc{{dat::SceneType{0, {}}, dat::SceneType{1, {}}, dat::SceneType{-1, {}}}};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  region.sound_info = dat::SoundDesc{{
      dat::AmbientSTBDesc{0x0000ABCD,
                          {dat::AmbientSound{7, 0.5f, -0.0f, 1.0f / 128.0f, -0.0f},
                           dat::AmbientSound{3, -1e-7f, 0.25f, 1.5f, nan}}},
      dat::AmbientSTBDesc{0x00000012, {}},
  }};
  dat::DayGroup dawn{0.5f, "Dawn \"red\" \\ sky",
                     {sky_object(0x01000001, 0x33000003, 0.0f, 0.25f), sky_object(0x02000005, 0, 0.5f, 1.0f)},
                     {}};
  dat::DayGroup night{-0.0f, "Night\n", {sky_object(0x02000005, 0, -0.0f, 0.125f)}, {}};
  region.sky_info = dat::SkyDesc{0, 0, {dawn, night}};
  return region;
}

dat::CellLandblock hand_terrain() {
  auto terrain = uniform_terrain(kLandblock, terrain_word(1, 0));
  terrain.terrain[0] = terrain_word(0, 0);
  terrain.terrain[9] = 0x0783;  // terrain 0, scene 0 with bits 0, 1 and 7..10 set
  terrain.terrain[5] = terrain_word(0, 1);
  terrain.terrain[80] = terrain_word(0, 1);
  terrain.terrain[40] = terrain_word(31, 0);
  terrain.terrain[41] = terrain_word(0, 5);
  return terrain;
}

WorldBuilder hand_world() {
  dat::MotionTable first;  // for setup 0x02000002
  first.id = 0x09000001;
  first.default_stance = 0x3D;
  // The same range twice: its records come out twice, side by side after the sort.
  first.motion_map_a[0x003D0001] = motion_of({anim_range(0x03000001), anim_range(0x03000001)});
  // Only keyframe 0 of animation 0x03000002 lies in the window.
  first.link_map[7][0x10000001] = motion_of({anim_range(0x03000002, 0, 0)});

  dat::MotionTable second;  // for setup 0x02000010
  second.id = 0x09000002;
  second.default_stance = 0x3D;
  // 0x03000003 is not in the archive; only keyframe 1 of 0x03000001 lies in the second window.
  second.motion_map_b[0x00010002] = motion_of({anim_range(0x03000003), anim_range(0x03000001, 1, 1)});

  WorldBuilder world;
  world.region(0x13000000, hand_region())
      .landblock(kLandblock, hand_terrain())
      .setup(0x02000001, setup_with(0x02000001, 0, 0x33000002))
      .setup(0x02000002, setup_with(0x02000002, 0x09000001, 0x33000001))
      .setup(0x02000010, setup_with(0x02000010, 0x09000002, 0x33000001), Storage::Compressed)
      .setup(0x02000005, setup_with(0x02000005, 0, 0x33000004))
      .motion_table(0x09000001, first)
      .motion_table(0x09000002, second, Storage::Compressed)
      .animation(0x03000001, animation_with_hooks(0x03000001, {{sound_hook(4096)},
                                                               {sound_params_hook(12, 1.0f / 128.0f, -1e-7f, -0.0f),
                                                                particle_hook(0x32000001, 0)}}))
      .animation(0x03000002, animation_with_hooks(0x03000002, {{sound_hook(5), sound_hook(6), sound_hook(5)},
                                                               {sound_hook(9)}}),
                 Storage::Compressed)
      .physics_script(0x33000001, script_with(0x33000001, {at_time(5.0, particle_hook(0x32000002, 0)),
                                                           at_time(-1.0, particle_hook(0x32000002, 0)),
                                                           at_time(0.0, particle_hook(0x32000002, 0)),
                                                           at_time(-0.0, particle_hook(0x32000002, 0)),
                                                           at_time(0.25, particle_hook(0x32000001, 3, true)),
                                                           at_time(0.5, sound_hook(77))}),
                      Storage::Compressed)
      .physics_script(0x33000002, script_with(0x33000002, {at_time(0.1, particle_hook(0x32000001, 1))}))
      .physics_script(0x33000003, script_with(0x33000003, {at_time(0.0, particle_hook(0x32000001, 0)),
                                                           at_time(1.5, sound_hook(1)),
                                                           at_time(2.0, particle_hook(0x32000009, 0, true))}))
      .physics_script(0x33000004, script_with(0x33000004, {at_time(-0.0, particle_hook(0x32000002, 0))}))
      .particle_emitter(0x32000001, emitter_with(0x32000001, 0x01000ABC))
      .particle_emitter(0x32000002, emitter_with(0x32000002, 0x0100BEEF), Storage::Compressed)
      .wcid(100, 0x02000010)
      .wcid(200, 0x02000002)
      .wcid(300, 0x02000010)
      .wcid(400, 0x02000099)
      .wcid(500, 0x02000001)
      .spawns(kLandblock, {R"({"wcid":100,"name":"Guard"})", "", R"({"wcid":200})", "   ", R"({"wcid":300})",
                           R"({"wcid":)", R"({"wcid":"500"})", R"({"wcid":400})", R"({"wcid":500,"name":"Lamp"})"});
  return world;
}

// ---- the lines, worked out by hand ----

const std::string kAmbientLines =
    // Key (0, 0): vertices 0 and 9, sound table 0. base_chance -0.0 is continuous and written as
    // zero; 1/128 rounds to even; -1e-7 keeps its sign; a NaN has no number form.
    R"({"source":"ambient","trigger":"terrain","terrain_type":0,"scene_type":0,"scene_info_idx":0,"stb_index":0,)"
    R"("stb_id":"0x0000ABCD","vertex_indices":[0,9],"ambient_sounds":[)"
    R"({"s_type":7,"volume":0.500000,"base_chance":0.000000,"min_rate":0.007812,"max_rate":0.000000,"continuous":true},)"
    R"({"s_type":3,"volume":-0.000000,"base_chance":0.250000,"min_rate":1.500000,"max_rate":null,"continuous":false}]})"
    "\n"
    // Key (0, 1): vertices 5 and 80, sound table 1, which has no sounds.
    R"({"source":"ambient","trigger":"terrain","terrain_type":0,"scene_type":1,"scene_info_idx":1,"stb_index":1,)"
    R"("stb_id":"0x00000012","vertex_indices":[5,80],"ambient_sounds":[]})"
    "\n";

std::string anim_line(const std::string& setup, const std::string& table, const std::string& key, int kind,
                      const std::string& link, bool default_stance, const std::string& animation, int frame,
                      const std::string& hook_and_sound) {
  return R"({"source":"animation_sound","trigger":"animation_sound","csetup_id":")" + setup +
         R"(","motion_table_id":")" + table + R"(","motion_key":")" + key + R"(","motion_kind":)" +
         std::to_string(kind) + R"(,"link_outer_key":)" + link + R"(,"is_default_stance":)" +
         (default_stance ? "true" : "false") + R"(,"animation_did":")" + animation + R"(","hook_frame":)" +
         std::to_string(frame) + "," + hook_and_sound + "}\n";
}

const std::string kSound4096 = R"("hook_type":1,"sound_id":4096,"priority":0.000000,"probability":1.000000,"volume":1.000000)";
const std::string kSound12 = R"("hook_type":21,"sound_id":12,"priority":0.007812,"probability":-0.000000,"volume":0.000000)";
std::string plain_sound(int id) {
  return R"("hook_type":1,"sound_id":)" + std::to_string(id) + R"(,"priority":0.000000,"probability":1.000000,"volume":1.000000)";
}

const std::string kAnimSoundLines =
    // Setup 0x02000002. The doubled range gives each record twice in a row; one of each stays.
    anim_line("0x02000002", "0x09000001", "0x003D0001", 0, "null", true, "0x03000001", 0, kSound4096) +
    anim_line("0x02000002", "0x09000001", "0x003D0001", 0, "null", true, "0x03000001", 1, kSound12) +
    // The link entry: sounds 5, 6, 5 share a sort key and keep hook order; the two 5s are not
    // neighbours, so both stay. Keyframe 1 (sound 9) is outside the window.
    anim_line("0x02000002", "0x09000001", "0x10000001", 2, "7", false, "0x03000002", 0, plain_sound(5)) +
    anim_line("0x02000002", "0x09000001", "0x10000001", 2, "7", false, "0x03000002", 0, plain_sound(6)) +
    anim_line("0x02000002", "0x09000001", "0x10000001", 2, "7", false, "0x03000002", 0, plain_sound(5)) +
    // Setup 0x02000010: the missing animation gives nothing, the second range keyframe 1 only.
    anim_line("0x02000010", "0x09000002", "0x00010002", 1, "null", false, "0x03000001", 1, kSound12);

std::string particle_line(const std::string& script, const std::string& start, const std::string& emitter, int part,
                          bool blocking) {
  return R"({"source":"physics_script_particle","trigger":"physics_script_particle","default_script_id":")" + script +
         R"(","start_time_s":)" + start + R"(,"emitter_id":")" + emitter + R"(","part_index":)" + std::to_string(part) +
         R"(,"blocking":)" + (blocking ? "true" : "false") + R"(,"anchor":"entity_origin"})" + "\n";
}

const std::string kParticleLines =
    // Script 0x33000001 comes from two setups; sorting puts the copies side by side and one of
    // each stays. Within emitter 0x32000002 the start times go by bit pattern: 0.0, 5.0, then
    // -0.0 (written as zero, kept because 5.0 lies between it and 0.0), then -1.0.
    particle_line("0x33000001", "0.250000", "0x32000001", 3, true) +
    particle_line("0x33000001", "0.000000", "0x32000002", 0, false) +
    particle_line("0x33000001", "5.000000", "0x32000002", 0, false) +
    particle_line("0x33000001", "0.000000", "0x32000002", 0, false) +
    particle_line("0x33000001", "-1.000000", "0x32000002", 0, false) +
    // Script 0x33000002 belongs to the first setup visited, yet sorts after 0x33000001.
    particle_line("0x33000002", "0.100000", "0x32000001", 1, false);

std::string sky_line(int group, const std::string& name, const std::string& chance, const std::string& active,
                     int object, const std::string& object_id, const std::string& script, const std::string& source,
                     int hook, const std::string& start, const std::string& emitter, const std::string& gfx,
                     bool blocking) {
  return R"({"source":"sky_chain","trigger":"time_of_day","day_group_idx":)" + std::to_string(group) +
         R"(,"day_group_name":)" + name + R"(,"day_group_chance":)" + chance + "," + active +
         R"(,"sky_object_idx":)" + std::to_string(object) + R"(,"sky_object_id":")" + object_id +
         R"(","physics_script_id":")" + script + R"(","physics_script_source":")" + source + R"(","hook_idx":)" +
         std::to_string(hook) + R"(,"start_time_s":)" + start + R"(,"emitter_id":")" + emitter +
         R"(","hw_gfx_obj_id":")" + gfx + R"(","blocking":)" + (blocking ? "true" : "false") +
         R"(,"anchor":"sky_cell_origin"})" + "\n";
}

const std::string kDawn = R"("Dawn \"red\" \\ sky")";
const std::string kNight = R"("Night\n")";

const std::string kSkyLines =
    // The object's own script: entry 1 is a sound hook and gives nothing, entry 2 names the
    // missing emitter and is written with graphics object 0.
    sky_line(0, kDawn, "0.500000", R"("active_fraction_start":0.000000,"active_fraction_end":0.250000)", 0,
             "0x01000001", "0x33000003", "sky_object", 0, "0.000000", "0x32000001", "0x01000ABC", false) +
    sky_line(0, kDawn, "0.500000", R"("active_fraction_start":0.000000,"active_fraction_end":0.250000)", 0,
             "0x01000001", "0x33000003", "sky_object", 2, "2.000000", "0x32000009", "0x00000000", true) +
    // Through the setup model: the setup's DID is the object id, its default script the script.
    sky_line(0, kDawn, "0.500000", R"("active_fraction_start":0.500000,"active_fraction_end":1.000000)", 1,
             "0x02000005", "0x33000004", "setup_model", 0, "0.000000", "0x32000002", "0x0100BEEF", false) +
    sky_line(1, kNight, "0.000000", R"("active_fraction_start":0.000000,"active_fraction_end":0.125000)", 0,
             "0x02000005", "0x33000004", "setup_model", 0, "0.000000", "0x32000002", "0x0100BEEF", false);

// Which escape a control character gets is the implementer's choice; the short form and the
// \u forms all mean the same line feed.
std::string with_short_line_feed_escapes(std::string text) {
  for (const std::string form : {R"(\u000a)", R"(\u000A)"}) {
    for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at)) text.replace(at, form.size(), R"(\n)");
  }
  return text;
}

class E2eHandWorld : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(hand_world().write(folder_.path())); }
  [[nodiscard]] ChildRun bake(const std::map<std::string, std::string>& env = {}) const {
    return run_tool(kTool, folder_.path(), world_args({"--landblocks", "0xA9B4", "--sky"}), env);
  }
  [[nodiscard]] std::string out_file(const std::string& name) const { return read_file(folder_.path() / "out" / name); }

  TempDir folder_{"marrowline-e2e"};
};

TEST_F(E2eHandWorld, LandblockManifestHoldsTheHandComputedLines) {
  const auto run = bake();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(out_file("0xA9B4.events.jsonl"), kAmbientLines + kAnimSoundLines + kParticleLines);
}

TEST_F(E2eHandWorld, SkyManifestHoldsTheHandComputedLines) {
  const auto run = bake();
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(with_short_line_feed_escapes(out_file("region.sky-events.jsonl")), kSkyLines);
}

// Digest prefixes depend on the archives' bytes and are pinned by the run tests; here only their form.
std::string with_hash_prefixes_masked(const std::string& err) {
  static const std::regex kPrefix("(hash=)[0-9a-f]{16}");
  return std::regex_replace(err, kPrefix, "$1<16 hex>");
}

TEST_F(E2eHandWorld, StandardErrorAtEachLogLevel) {
  const std::string spawn_warning =
      "[TS WARN  marrowline] spawn-json parse error in `spawns/0xA9B4.spawns.jsonl` line 6: <json-error>\n";
  const std::string sky_warning =
      "[TS WARN  marrowline] sky-chain: ParticleEmitter 0x32000009 (day_group=0 sky_object=0) failed to resolve "
      "\u2014 emitting hw_gfx_obj_id=0x00000000\n";
  const std::string summary =
      "marrowline done: 1 LBs baked, 0 skipped \u2014 ambient=2 anim_sound=6 particle=6 sky_chain=4 "
      "(total events = 18)\n";
  const std::string debug_run =
      "[TS INFO  marrowline] marrowline: --dat-dir=dat --landblocks=0xA9B4 (1 LBs) --region-did=0x13000000 --out=out\n"
      "[TS INFO  marrowline] pre-flight ok: portal_hash=<16 hex> cell_hash=<16 hex> local_hash=<16 hex>\n"
      "[TS INFO  marrowline] wcid_to_setup loaded: 5 entries (hash=<16 hex>)\n" +
      spawn_warning +
      "[TS DEBUG marrowline] LB 0xA9B4: SetupModel 0x02000099 not loadable\n"
      "[TS DEBUG marrowline] LB 0xA9B4: ambient=2 anim_sound=6 particle=6 \u2192 out/0xA9B4.events.jsonl\n" +
      sky_warning +
      "[TS DEBUG marrowline] sky-chain: 4 triggers (skipped_emitter_resolve=1) \u2192 out/region.sky-events.jsonl\n"
      "[TS INFO  marrowline] sky-chain: 4 triggers baked (skipped_emitter_resolve=1)\n" +
      summary;
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::string err;
  };
  const Case cases[] = {
      {"default: warnings and the summary", {}, spawn_warning + sky_warning + summary},
      {"a bare debug level is replaced by the base level", {{"MARROWLINE_LOG", "debug"}},
       spawn_warning + sky_warning + summary},
      {"a debug directive for the target", {{"MARROWLINE_LOG", "marrowline=debug"}}, debug_run},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = bake(c.env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(with_hash_prefixes_masked(masked(run.err)), c.err);
  }
}

}  // namespace
}  // namespace marrowline::test
