/*
 * Turns a setup's motion table into sound-hook triggers. motion_entries walks the table's two
 * motion maps and the nested link map in sorted key order, handing out pointers into the table.
 * bake_anim_sound_manifest passes each entry's animation ranges to enumerate_motion_data. That
 * function looks each animation up in the caller's map, clamps the range to the animation's
 * frames, and emits a record for every sound hook whose payload is long enough. The records are
 * then stably sorted. animation_ids_of runs the same walk, so the ids it lists are exactly those
 * the bake will look up.
 */
#include "bakers/anim_sound.h"

#include <algorithm>
#include <tuple>

namespace marrowline::bakers {

namespace {

// Map keys are unique, so the result has no repeats; it only fixes their order.
template <class Map>
[[nodiscard]] std::vector<std::uint32_t> sorted_keys(const Map& map) {
  std::vector<std::uint32_t> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Compared with the whole 32-bit stance word, so a stance of 0x10000 or more never matches.
[[nodiscard]] bool in_default_stance(std::uint32_t motion_key, std::uint32_t default_stance) {
  // The stance is the high half of a motion key: 0x003C0002 >> 16 is 0x3C, so that key is in the
  // default stance when default_stance is 0x3C.
  return (motion_key >> 16) == default_stance;
}

}  // namespace

std::vector<MotionEntry> motion_entries(const dat::MotionTable& table) {
  std::vector<MotionEntry> entries;
  // Keys are collected and sorted first: the hash maps' iteration order must not reach the output.
  const auto walk_map = [&entries](const dat::MotionDataMap& map, std::uint8_t motion_kind,
                                   std::optional<std::uint32_t> outer) {
    // at() cannot miss, since every key came from the same map; the stored pointer stays valid
    // only while the table lives.
    for (const auto key : sorted_keys(map)) entries.push_back(MotionEntry{key, motion_kind, outer, &map.at(key)});
  };
  walk_map(table.motion_map_a, 0, std::nullopt);
  walk_map(table.motion_map_b, 1, std::nullopt);
  // Each outer link key's inner map is walked in turn, tagged kind 2 with that outer key, after
  // both plain maps.
  for (const auto outer : sorted_keys(table.link_map)) walk_map(table.link_map.at(outer), 2, outer);
  return entries;
}

std::vector<std::uint32_t> animation_ids_of(const dat::MotionTable& table) {
  std::vector<std::uint32_t> ids;
  for (const auto& entry : motion_entries(table)) {
    for (const auto& range : entry.data->anims) ids.push_back(range.animation_id);
  }
  std::sort(ids.begin(), ids.end());
  // Different entries often name the same animation; sorting first lets unique() drop every
  // repeat, not only adjacent ones.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

void enumerate_motion_data(std::uint32_t csetup_id, std::uint32_t motion_table_id, std::uint32_t motion_key,
                           std::uint8_t motion_kind, std::optional<std::uint32_t> link_outer_key,
                           bool is_default_stance, const std::vector<dat::AnimationRange>& anims,
                           const AnimationLookup& animations, std::vector<AnimSoundTrigger>& out) {
  if (anims.empty() || animations.empty()) return;
  for (const auto& range : anims) {
    const auto found = animations.find(range.animation_id);
    // An id absent from the lookup and one mapped to nullptr are both skipped, with no record for
    // that range.
    if (found == animations.end() || found->second == nullptr) continue;
    const dat::Animation& animation = *found->second;
    if (animation.frames.empty()) continue;

    // Windows are clamped in 64-bit signed arithmetic: the frame count may exceed INT32_MAX.
    const auto count = static_cast<std::int64_t>(animation.frames.size());
    // A negative first frame starts at 0, and a last frame that is negative or past the end means
    // the final frame. For example, on 5 frames, (-1, -1) gives 0..4 and (2, 10) gives 2..4. A
    // first frame past the last, such as (7, -1), gives an empty loop rather than an out-of-range
    // read.
    const std::int64_t first = range.first_frame > 0 ? range.first_frame : 0;
    const std::int64_t last = (range.last_frame >= 0 && range.last_frame < count) ? range.last_frame : count - 1;
    for (std::int64_t f = first; f <= last; ++f) {
      for (const auto& hook : animation.frames[static_cast<std::size_t>(f)].hooks) {
        // A plain sound hook plays at full probability and volume.
        AnimSoundTrigger trigger{.csetup_id = csetup_id,
                                 .motion_table_id = motion_table_id,
                                 .motion_key = motion_key,
                                 .motion_kind = motion_kind,
                                 .link_outer_key = link_outer_key,
                                 .is_default_stance = is_default_stance,
                                 .animation_did = animation.id,
                                 .hook_frame = static_cast<std::uint32_t>(f),
                                 .hook_type = hook.hook_type,
                                 .sound_id = 0,
                                 .priority = 0.0f,
                                 .probability = 1.0f,
                                 .volume = 1.0f};
        // A parameterised sound hook needs 16 bytes: id, priority, probability and volume at
        // offsets 0, 4, 8 and 12. A shorter payload, or any other hook type such as a particle
        // hook, produces no record.
        if (hook.hook_type == dat::SoundParamsHook && hook.payload.size() >= 16) {
          trigger.sound_id = dat::payload_u32(hook, 0);
          trigger.priority = dat::payload_f32(hook, 4);
          trigger.probability = dat::payload_f32(hook, 8);
          trigger.volume = dat::payload_f32(hook, 12);
        } else if (hook.hook_type == dat::SoundHook && hook.payload.size() >= 4) {
          trigger.sound_id = dat::payload_u32(hook, 0);
        } else {
          continue;
        }
        out.push_back(trigger);
      }
    }
  }
}

std::vector<AnimSoundTrigger> bake_anim_sound_manifest(std::uint32_t csetup_id, const dat::MotionTable& table,
                                                       const AnimationLookup& animations) {
  std::vector<AnimSoundTrigger> out;
  // Entries come in motion_entries order, which is the generation order the later stable sort
  // preserves among equal keys.
  for (const auto& entry : motion_entries(table)) {
    enumerate_motion_data(csetup_id, table.id, entry.motion_key, entry.motion_kind, entry.link_outer_key,
                          in_default_stance(entry.motion_key, table.default_stance), entry.data->anims, animations,
                          out);
  }

  // Stable: records with equal keys keep their generation order (kind, then keys, then ranges).
  std::stable_sort(out.begin(), out.end(), [](const AnimSoundTrigger& a, const AnimSoundTrigger& b) {
    // hook_type is the last tie-breaker, so on one frame a plain sound hook and a parameterised
    // one keep a fixed order by type.
    return std::tie(a.motion_key, a.animation_did, a.hook_frame, a.hook_type) <
           std::tie(b.motion_key, b.animation_did, b.hook_frame, b.hook_type);
  });
  return out;
}

}  // namespace marrowline::bakers
