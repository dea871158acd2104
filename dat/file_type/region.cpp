/*
 * Decodes a region record into nested description blocks. All of them read from one shared cursor,
 * so each reader starts where the previous one stopped and the call order is the byte order.
 * Region::unpack reads the fixed head, the name, the scalars, a 256-word table and the calendar.
 * The parts mask then decides which of the sky, sound, scene and misc blocks follow, and the
 * terrain block is read in every case. Small readers in the anonymous namespace decode list
 * elements and pass them to read_counted_list with a minimum element size. Every step stops at the
 * first failing read and returns its RecordError unchanged.
 */
#include "dat/file_type/region.h"

#include <bit>

#include "dat/utils.h"

namespace marrowline::dat {

namespace {

// Smallest encoded size of one list element: the most a count from a damaged record may reserve
// is what the bytes left could hold at this size. Scene-info indices and scene ids are words.
constexpr std::uint64_t kMinTerrainTypeSize = 10;  // empty name, value, zero count
// Two words, 8 bytes. Each pair list also begins with its own count word.
constexpr std::uint64_t kPairSize = 2 * kWordSize;
// Eleven raw words, 44 bytes per terrain descriptor entry.
constexpr std::uint64_t kTerrainDescEntrySize = 11 * kWordSize;
constexpr std::uint64_t kMinSceneTypeSize = 8;  // index, zero count
constexpr std::uint64_t kMinStbDescSize = 8;    // id, zero count
constexpr std::uint64_t kAmbientSoundSize = 5 * kWordSize;
// A 4-byte chance, a 2-byte empty-name length and two 4-byte counts give 14. Align padding can add
// bytes but never remove any.
constexpr std::uint64_t kMinDayGroupSize = 14;  // chance, empty name, two zero counts
constexpr std::uint64_t kSkyObjectSize = 9 * kWordSize;
// Eleven words plus the item count give 48 bytes. The align step between them is not counted.
constexpr std::uint64_t kMinSkyTimeOfDaySize = 12 * kWordSize;  // eleven words, zero count
constexpr std::uint64_t kSkyTimeOfDayItemSize = 6 * kWordSize;

// Reads N words back to back into a zeroed array. On the first failure the partly filled array is
// discarded and only the error is returned.
template <std::size_t N>
[[nodiscard]] std::expected<std::array<std::uint32_t, N>, RecordError> read_words(RecordCursor& c) {
  std::array<std::uint32_t, N> out{};
  for (auto& w : out) {
    auto v = read_u32(c);
    if (!v) return std::unexpected(std::move(v.error()));
    w = *v;
  }
  return out;
}

/// An element followed by one align step.
template <auto Read>
[[nodiscard]] auto read_then_align(RecordCursor& c) -> decltype(Read(c)) {
  // Read is fixed at compile time, so read_then_align<f> can be passed wherever a plain element
  // reader is expected. A failed element returns its own error and skips the align step.
  auto value = Read(c);
  if (!value) return value;
  // The align error is rewrapped because the return type is the element's expected type.
  if (auto aligned = align4(c); !aligned) return std::unexpected(std::move(aligned.error()));
  return value;
}

[[nodiscard]] std::expected<WordPair, RecordError> read_pair(RecordCursor& c) {
  auto words = read_words<2>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  return WordPair{(*words)[0], (*words)[1]};
}

// Matches kMinTerrainTypeSize: an empty name (2 bytes), the value word and a zero index count make
// 10 bytes.
[[nodiscard]] std::expected<TerrainType, RecordError> read_terrain_type(RecordCursor& c) {
  TerrainType out;
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  auto value = read_u32(c);
  if (!value) return std::unexpected(std::move(value.error()));
  out.value = *value;
  if (auto ok = read_counted_list(c, kWordSize, read_u32, out.scene_info_indices); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

[[nodiscard]] std::expected<AmbientSound, RecordError> read_ambient_sound(RecordCursor& c) {
  AmbientSound out;
  auto s_type = read_u32(c);
  if (!s_type) return std::unexpected(std::move(s_type.error()));
  out.s_type = *s_type;
  // The four floats follow s_type in this fixed order. Together with it they make the 20 bytes of
  // kAmbientSoundSize.
  for (auto* field : {&out.volume, &out.base_chance, &out.min_rate, &out.max_rate}) {
    auto v = read_f32(c);
    if (!v) return std::unexpected(std::move(v.error()));
    *field = *v;
  }
  return out;
}

[[nodiscard]] std::expected<SkyObject, RecordError> read_sky_object(RecordCursor& c) {
  auto w = read_words<9>(c);
  if (!w) return std::unexpected(std::move(w.error()));
  const auto& words = *w;
  // Words 0 and 1 are reinterpreted bit for bit as floats, so 0x3F800000 becomes 1.0f. The other
  // seven stay raw words.
  return SkyObject{
      .active_fraction_start = std::bit_cast<float>(words[0]),
      .active_fraction_end = std::bit_cast<float>(words[1]),
      .word_2 = words[2],
      .word_3 = words[3],
      .word_4 = words[4],
      .word_5 = words[5],
      .object_id = words[6],
      .physics_script_id = words[7],
      .word_8 = words[8],
  };
}

[[nodiscard]] std::expected<SkyTimeOfDayItem, RecordError> read_sky_time_of_day_item(RecordCursor& c) {
  auto words = read_words<6>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  return SkyTimeOfDayItem{*words};
}

[[nodiscard]] std::expected<SkyTimeOfDay, RecordError> read_sky_time_of_day(RecordCursor& c) {
  SkyTimeOfDay out;
  auto words = read_words<11>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  out.words = *words;
  // The align step sits between the eleven words and the item count. Each item then gets its own
  // align step through read_then_align.
  auto aligned = align4(c);
  if (!aligned) return std::unexpected(std::move(aligned.error()));
  if (auto ok = read_counted_list(c, kSkyTimeOfDayItemSize, read_then_align<read_sky_time_of_day_item>, out.items); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

[[nodiscard]] std::expected<DayGroup, RecordError> read_day_group(RecordCursor& c) {
  DayGroup out;
  auto chance = read_f32(c);
  if (!chance) return std::unexpected(std::move(chance.error()));
  out.chance = *chance;
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);

  // Each sky object is followed by an align step, so the 36-byte minimum covers the words but not
  // any padding.
  if (auto ok = read_counted_list(c, kSkyObjectSize, read_then_align<read_sky_object>, out.sky_objects); !ok)

    return std::unexpected(std::move(ok.error()));
  if (auto ok = read_counted_list(c, kMinSkyTimeOfDaySize, read_sky_time_of_day, out.sky_times); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

[[nodiscard]] std::expected<TerrainDescEntry, RecordError> read_terrain_desc_entry(RecordCursor& c) {
  auto words = read_words<11>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  return TerrainDescEntry{*words};
}

[[nodiscard]] std::expected<SceneType, RecordError> read_scene_type(RecordCursor& c) {
  SceneType out;
  // Read as signed, unlike the scene ids that follow it.
  auto stb_index = read_i32(c);
  if (!stb_index) return std::unexpected(std::move(stb_index.error()));
  out.stb_index = *stb_index;
  if (auto ok = read_counted_list(c, kWordSize, read_u32, out.scene_ids); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

[[nodiscard]] std::expected<AmbientSTBDesc, RecordError> read_ambient_stb_desc(RecordCursor& c) {
  AmbientSTBDesc out;
  auto stb_id = read_u32(c);
  if (!stb_id) return std::unexpected(std::move(stb_id.error()));
  out.stb_id = *stb_id;
  if (auto ok = read_counted_list(c, kAmbientSoundSize, read_ambient_sound, out.ambient_sounds); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

[[nodiscard]] std::expected<RegionScalars, RecordError> read_scalars(RecordCursor& c) {
  auto w = read_words<8>(c);
  if (!w) return std::unexpected(std::move(w.error()));
  const auto& words = *w;
  // Words 2 and 5 are float bits reinterpreted with bit_cast. The other six keep their raw
  // unsigned values.
  return RegionScalars{
      .value_0 = words[0],
      .value_1 = words[1],
      .value_2 = std::bit_cast<float>(words[2]),
      .value_3 = words[3],
      .value_4 = words[4],
      .value_5 = std::bit_cast<float>(words[5]),
      .value_6 = words[6],
      .value_7 = words[7],
  };
}

}  // namespace

std::expected<SkyDesc, RecordError> SkyDesc::unpack(RecordCursor& c) {
  SkyDesc out;
  auto value_a = read_f64(c);
  if (!value_a) return std::unexpected(std::move(value_a.error()));
  out.value_a = *value_a;
  auto value_b = read_f64(c);
  if (!value_b) return std::unexpected(std::move(value_b.error()));
  out.value_b = *value_b;
  // The align step comes after the two f64 values and before the day-group count.
  auto aligned = align4(c);
  if (!aligned) return std::unexpected(std::move(aligned.error()));

  if (auto ok = read_counted_list(c, kMinDayGroupSize, read_day_group, out.day_groups); !ok)

    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<TerrainDesc, RecordError> TerrainDesc::unpack(RecordCursor& c) {
  TerrainDesc out;
  // Byte order: terrain types, two plain words, three pair lists, then the entries. Reordering
  // these calls misreads everything after the change.
  if (auto ok = read_counted_list(c, kMinTerrainTypeSize, read_terrain_type, out.terrain_types); !ok)
    return std::unexpected(std::move(ok.error()));

  auto values = read_words<2>(c);
  if (!values) return std::unexpected(std::move(values.error()));
  out.value_a = (*values)[0];
  out.value_b = (*values)[1];

  // Each pair list carries its own count, so one list can be empty while the next is not.
  for (auto* pairs : {&out.pairs_a, &out.pairs_b, &out.pairs_c}) {
    if (auto ok = read_counted_list(c, kPairSize, read_pair, *pairs); !ok)
      return std::unexpected(std::move(ok.error()));
  }

  if (auto ok = read_counted_list(c, kTerrainDescEntrySize, read_terrain_desc_entry, out.entries); !ok)

    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<SceneDesc, RecordError> SceneDesc::unpack(RecordCursor& c) {
  SceneDesc out;
  if (auto ok = read_counted_list(c, kMinSceneTypeSize, read_scene_type, out.scene_types); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<SoundDesc, RecordError> SoundDesc::unpack(RecordCursor& c) {
  SoundDesc out;
  if (auto ok = read_counted_list(c, kMinStbDescSize, read_ambient_stb_desc, out.stb_descs); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

std::expected<RegionMisc, RecordError> RegionMisc::unpack(RecordCursor& c) {
  // Six raw words, with no count and no alignment.
  auto words = read_words<6>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  return RegionMisc{*words};
}

std::expected<Region, RecordError> Region::unpack(RecordCursor& c) {
  Region out;
  auto head = read_words<3>(c);
  if (!head) return std::unexpected(std::move(head.error()));
  out.id = (*head)[0];
  out.header_a = (*head)[1];
  out.header_b = (*head)[2];
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  auto scalars = read_scalars(c);
  if (!scalars) return std::unexpected(std::move(scalars.error()));
  out.scalars = *scalars;
  // A fixed table of 256 words, 1024 bytes, with no count in front of it.
  auto table = read_words<256>(c);
  if (!table) return std::unexpected(std::move(table.error()));
  out.table = *table;
  // The calendar must be read through even though nothing uses it, because the parts mask comes
  // right after it.
  auto game_time = GameTime::unpack(c);
  if (!game_time) return std::unexpected(std::move(game_time.error()));
  out.game_time = std::move(*game_time);
  auto mask = read_u32(c);
  if (!mask) return std::unexpected(std::move(mask.error()));
  out.parts_mask = *mask;

  // The optional blocks follow in the fixed order sky, sound, scene. A clear bit means the block
  // has no bytes at all, so the next block present starts here. Terrain is read whatever the mask
  // says.
  if (out.parts_mask & kRegionHasSky) {
    auto sky = SkyDesc::unpack(c);
    if (!sky) return std::unexpected(std::move(sky.error()));
    out.sky_info = std::move(*sky);
  }
  if (out.parts_mask & kRegionHasSound) {
    auto sound = SoundDesc::unpack(c);
    if (!sound) return std::unexpected(std::move(sound.error()));
    out.sound_info = std::move(*sound);
  }
  if (out.parts_mask & kRegionHasScene) {
    auto scene = SceneDesc::unpack(c);
    if (!scene) return std::unexpected(std::move(scene.error()));
    out.scene_info = std::move(*scene);
  }
  auto terrain = TerrainDesc::unpack(c);
  if (!terrain) return std::unexpected(std::move(terrain.error()));
  out.terrain_info = std::move(*terrain);
  // Misc is the only optional block that comes after terrain.
  if (out.parts_mask & kRegionHasMisc) {
    auto misc = RegionMisc::unpack(c);
    if (!misc) return std::unexpected(std::move(misc.error()));
    out.misc = *misc;
  }
  // Bytes after the last block are not looked at.
  return out;
}

}  // namespace marrowline::dat
