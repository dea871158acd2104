/*
 * Helpers for the end-to-end tests that fit one path. A world is assembled with basic_world, and
 * the built command runs inside the world folder through run_tool with world_args. Its standard
 * error is then compared after masked, and its output folder after files_below. Logger and colour
 * variables are stripped from the inherited environment, so a developer's shell cannot change what
 * the child prints.
 */
#include "tests/support/e2e_harness.h"

#include <regex>
#include <system_error>

#include "tests/support/world_records.h"

namespace marrowline::test {

namespace {

// The logger's own variables and everything that steers colouring; a developer's shell may set
// any of them.
const std::vector<std::string> kInheritedButIgnored{"MARROWLINE_LOG", "MARROWLINE_LOG_STYLE", "NO_COLOR", "CLICOLOR*"};

}  // namespace

ChildSpec tool_spec(const std::filesystem::path& binary, const std::filesystem::path& cwd,
                    const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  // Aggregate order fills program, args, cwd and env. Every other field keeps its default: no
  // timeout, no limits and standard error readable.
  return ChildSpec{binary, args, cwd, environment_without(kInheritedButIgnored, env)};
}

ChildRun run_tool(const std::filesystem::path& binary, const std::filesystem::path& cwd,
                  const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  return run_child(tool_spec(binary, cwd, args, env));
}

std::map<std::string, std::string> preloading(const std::filesystem::path& module,
                                              std::map<std::string, std::string> set) {
  // Replaces any LD_PRELOAD already in `set`. The map is taken by value, so the caller's copy is
  // untouched.
  set["LD_PRELOAD"] = module.string();
#if defined(__SANITIZE_ADDRESS__)
  // The preloaded module comes before the sanitizer's runtime, which it does not replace.
  set["ASAN_OPTIONS"] = "verify_asan_link_order=0";
#endif
  return set;
}

std::vector<std::string> world_args(const std::vector<std::string>& extra) {
  // Every path is relative, so the child must run with the world folder as its working folder.
  std::vector<std::string> args{"--dat-dir", "dat", "--spawns-dir", "spawns", "--setup-table-path",
                                "wcid_to_setup.json", "--out", "out"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::string masked(std::string_view err) {
  constexpr std::size_t kLongestMaskedLine = 4096;
  static const std::regex kTimestamp(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ )");
  static const std::regex kSpawnJsonError(R"(^(.*spawn-json parse error in `.*` line \d+): .+ at line \d+ column \d+$)");
  static const std::regex kFrameLocation(R"(^(\s*)at \S.*$)");
  std::string out;
  std::size_t start = 0;
  // The `<=` lets an error ending in a newline keep it. With "a\n", the pass yields "a", appends
  // '\n', then finds an empty last line at start 2 and stops. The result is "a\n", and an empty
  // input gives an empty result.
  while (start <= err.size()) {
    const auto end = err.find('\n', start);
    std::string line(err.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // std::regex recurses per character and would exhaust the stack on a line of megabytes; no
    // line worth masking is that long.
    if (line.size() <= kLongestMaskedLine) {
      // The pattern is anchored at the line start. Only the stamp and its trailing space are
      // replaced, and the rest of the line stays.
      line = std::regex_replace(line, kTimestamp, "[TS ", std::regex_constants::format_first_only);
      // $1 keeps everything up to the spawn file's own line number. Only the reader's reason and
      // its line and column are replaced.
      line = std::regex_replace(line, kSpawnJsonError, "$1: <json-error>");
      // $1 keeps the frame's indentation, so nesting stays visible after masking.
      line = std::regex_replace(line, kFrameLocation, "$1at <location>");
    }
    out += line;
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::map<std::string, std::string> files_below(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // Any iteration error ends the walk without reporting. A missing folder gives an empty map,
  // which a comparison then shows as missing output.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files[std::filesystem::relative(it->path(), folder).string()] = read_file(it->path());
  }
  return files;
}

// The fixture's ids chain together. Region sky script 0x33000100 fires emitter 0x32000100. Wcid 1
// maps to setup 0x02000001, which is built with motion table 0x09000001 and script 0x33000001. The
// table's one motion plays animation 0x03000001, which carries sound hook 1, and script 0x33000001
// fires the same emitter at time 0.5.
WorldBuilder basic_world(const std::vector<std::uint16_t>& present) {
  dat::Region region;
  region.id = 0x13000000;
  region.name = "Basic";
  region.terrain_info.terrain_types = {dat::TerrainType{"Plain", 0, {0}}};
  region.scene_info = dat::SceneDesc{{dat::SceneType{0, {}}}};
  region.sound_info = dat::SoundDesc{{dat::AmbientSTBDesc{0x00000001, {dat::AmbientSound{1, 1.0f, 0.5f, 1.0f, 2.0f}}}}};
  dat::DayGroup day{1.0f, "Day", {sky_object(0x01000001, 0x33000100, 0.0f, 1.0f)}, {}};
  region.sky_info = dat::SkyDesc{0, 0, {day}};

  dat::MotionTable table;
  table.id = 0x09000001;
  table.default_stance = 0x3D;
  table.motion_map_a[0x003D0001] = motion_of({anim_range(0x03000001)});

  WorldBuilder world;
  world.region(0x13000000, region)
      .physics_script(0x33000100, script_with(0x33000100, {at_time(0.0, particle_hook(0x32000100, 0))}))
      .particle_emitter(0x32000100, emitter_with(0x32000100, 0x01000100))
      .setup(0x02000001, setup_with(0x02000001, 0x09000001, 0x33000001))
      .motion_table(0x09000001, table)
      .animation(0x03000001, animation_with_hooks(0x03000001, {{sound_hook(1)}}))
      .physics_script(0x33000001, script_with(0x33000001, {at_time(0.5, particle_hook(0x32000100, 0))}))
      .wcid(1, 0x02000001);
  // Only landblocks listed in `present` get terrain and a spawn list. Each spawn list names wcid 1
  // once.
  for (const auto lb : present) world.landblock(lb, uniform_terrain(lb, 0)).spawns(lb, {R"({"wcid":1})"});
  return world;
}

}  // namespace marrowline::test
