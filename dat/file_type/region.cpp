#include "dat/file_type/region.h"

#include <bit>

#include "dat/utils.h"

namespace marrowline::dat {

namespace {

// Smallest encoded size of one list element: the most a count from a damaged record may reserve
// is what the bytes left could hold at this size.
constexpr std::uint64_t kMinTerrainTypeSize = 10;  // empty name, value, zero count
constexpr std::uint64_t kWordSize = 4;             // scene-info index, scene id
constexpr std::uint64_t kPairSize = 8;
constexpr std::uint64_t kTerrainDescEntrySize = 44;
constexpr std::uint64_t kMinSceneTypeSize = 8;
constexpr std::uint64_t kMinStbDescSize = 8;
constexpr std::uint64_t kAmbientSoundSize = 20;
constexpr std::uint64_t kMinDayGroupSize = 14;  // chance, empty name, two zero counts
constexpr std::uint64_t kSkyObjectSize = 36;
constexpr std::uint64_t kMinSkyTimeOfDaySize = 48;
constexpr std::uint64_t kSkyTimeOfDayItemSize = 24;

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

/// A u32 count and that many u32 words.
[[nodiscard]] std::expected<std::vector<std::uint32_t>, RecordError> read_word_list(RecordCursor& c) {
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<std::uint32_t> out;
  out.reserve(reservable(c, *count, kWordSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto v = read_u32(c);
    if (!v) return std::unexpected(std::move(v.error()));
    out.push_back(*v);
  }
  return out;
}

[[nodiscard]] std::expected<std::vector<WordPair>, RecordError> read_pair_list(RecordCursor& c) {
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  std::vector<WordPair> out;
  out.reserve(reservable(c, *count, kPairSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto words = read_words<2>(c);
    if (!words) return std::unexpected(std::move(words.error()));
    out.push_back(WordPair{(*words)[0], (*words)[1]});
  }
  return out;
}

[[nodiscard]] std::expected<TerrainType, RecordError> read_terrain_type(RecordCursor& c) {
  TerrainType out;
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  auto value = read_u32(c);
  if (!value) return std::unexpected(std::move(value.error()));
  out.value = *value;
  auto indices = read_word_list(c);
  if (!indices) return std::unexpected(std::move(indices.error()));
  out.scene_info_indices = std::move(*indices);
  return out;
}

[[nodiscard]] std::expected<AmbientSound, RecordError> read_ambient_sound(RecordCursor& c) {
  AmbientSound out;
  auto s_type = read_u32(c);
  if (!s_type) return std::unexpected(std::move(s_type.error()));
  out.s_type = *s_type;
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

[[nodiscard]] std::expected<SkyTimeOfDay, RecordError> read_sky_time_of_day(RecordCursor& c) {
  SkyTimeOfDay out;
  auto words = read_words<11>(c);
  if (!words) return std::unexpected(std::move(words.error()));
  out.words = *words;
  auto aligned = align4(c);
  if (!aligned) return std::unexpected(std::move(aligned.error()));
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.items.reserve(reservable(c, *count, kSkyTimeOfDayItemSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto item = read_words<6>(c);
    if (!item) return std::unexpected(std::move(item.error()));
    auto item_aligned = align4(c);
    if (!item_aligned) return std::unexpected(std::move(item_aligned.error()));
    out.items.push_back(SkyTimeOfDayItem{*item});
  }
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

  auto object_count = read_u32(c);
  if (!object_count) return std::unexpected(std::move(object_count.error()));
  out.sky_objects.reserve(reservable(c, *object_count, kSkyObjectSize));
  for (std::uint32_t i = 0; i < *object_count; ++i) {
    auto object = read_sky_object(c);
    if (!object) return std::unexpected(std::move(object.error()));
    auto aligned = align4(c);
    if (!aligned) return std::unexpected(std::move(aligned.error()));
    out.sky_objects.push_back(*object);
  }

  auto time_count = read_u32(c);
  if (!time_count) return std::unexpected(std::move(time_count.error()));
  out.sky_times.reserve(reservable(c, *time_count, kMinSkyTimeOfDaySize));
  for (std::uint32_t i = 0; i < *time_count; ++i) {
    auto time = read_sky_time_of_day(c);
    if (!time) return std::unexpected(std::move(time.error()));
    out.sky_times.push_back(std::move(*time));
  }
  return out;
}

[[nodiscard]] std::expected<RegionScalars, RecordError> read_scalars(RecordCursor& c) {
  auto w = read_words<8>(c);
  if (!w) return std::unexpected(std::move(w.error()));
  const auto& words = *w;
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
  auto aligned = align4(c);
  if (!aligned) return std::unexpected(std::move(aligned.error()));

  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.day_groups.reserve(reservable(c, *count, kMinDayGroupSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto group = read_day_group(c);
    if (!group) return std::unexpected(std::move(group.error()));
    out.day_groups.push_back(std::move(*group));
  }
  return out;
}

std::expected<TerrainDesc, RecordError> TerrainDesc::unpack(RecordCursor& c) {
  TerrainDesc out;
  auto type_count = read_u32(c);
  if (!type_count) return std::unexpected(std::move(type_count.error()));
  out.terrain_types.reserve(reservable(c, *type_count, kMinTerrainTypeSize));
  for (std::uint32_t i = 0; i < *type_count; ++i) {
    auto type = read_terrain_type(c);
    if (!type) return std::unexpected(std::move(type.error()));
    out.terrain_types.push_back(std::move(*type));
  }

  auto values = read_words<2>(c);
  if (!values) return std::unexpected(std::move(values.error()));
  out.value_a = (*values)[0];
  out.value_b = (*values)[1];

  for (auto* pairs : {&out.pairs_a, &out.pairs_b, &out.pairs_c}) {
    auto list = read_pair_list(c);
    if (!list) return std::unexpected(std::move(list.error()));
    *pairs = std::move(*list);
  }

  auto entry_count = read_u32(c);
  if (!entry_count) return std::unexpected(std::move(entry_count.error()));
  out.entries.reserve(reservable(c, *entry_count, kTerrainDescEntrySize));
  for (std::uint32_t i = 0; i < *entry_count; ++i) {
    auto words = read_words<11>(c);
    if (!words) return std::unexpected(std::move(words.error()));
    out.entries.push_back(TerrainDescEntry{*words});
  }
  return out;
}

std::expected<SceneDesc, RecordError> SceneDesc::unpack(RecordCursor& c) {
  SceneDesc out;
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.scene_types.reserve(reservable(c, *count, kMinSceneTypeSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    SceneType scene;
    auto stb_index = read_i32(c);
    if (!stb_index) return std::unexpected(std::move(stb_index.error()));
    scene.stb_index = *stb_index;
    auto ids = read_word_list(c);
    if (!ids) return std::unexpected(std::move(ids.error()));
    scene.scene_ids = std::move(*ids);
    out.scene_types.push_back(std::move(scene));
  }
  return out;
}

std::expected<SoundDesc, RecordError> SoundDesc::unpack(RecordCursor& c) {
  SoundDesc out;
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.stb_descs.reserve(reservable(c, *count, kMinStbDescSize));
  for (std::uint32_t i = 0; i < *count; ++i) {
    AmbientSTBDesc table;
    auto stb_id = read_u32(c);
    if (!stb_id) return std::unexpected(std::move(stb_id.error()));
    table.stb_id = *stb_id;
    auto sound_count = read_u32(c);
    if (!sound_count) return std::unexpected(std::move(sound_count.error()));
    table.ambient_sounds.reserve(reservable(c, *sound_count, kAmbientSoundSize));
    for (std::uint32_t j = 0; j < *sound_count; ++j) {
      auto sound = read_ambient_sound(c);
      if (!sound) return std::unexpected(std::move(sound.error()));
      table.ambient_sounds.push_back(*sound);
    }
    out.stb_descs.push_back(std::move(table));
  }
  return out;
}

std::expected<RegionMisc, RecordError> RegionMisc::unpack(RecordCursor& c) {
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
  auto table = read_words<256>(c);
  if (!table) return std::unexpected(std::move(table.error()));
  out.table = *table;
  auto game_time = GameTime::unpack(c);
  if (!game_time) return std::unexpected(std::move(game_time.error()));
  out.game_time = std::move(*game_time);
  auto mask = read_u32(c);
  if (!mask) return std::unexpected(std::move(mask.error()));
  out.parts_mask = *mask;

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
  if (out.parts_mask & kRegionHasMisc) {
    auto misc = RegionMisc::unpack(c);
    if (!misc) return std::unexpected(std::move(misc.error()));
    out.misc = *misc;
  }
  // Bytes after the last block are not looked at.
  return out;
}

}  // namespace marrowline::dat
