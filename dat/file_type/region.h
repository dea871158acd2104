#pragma once
// The region record of the portal archive and the sky description it carries.
//
// Byte contract: little-endian; every count is a u32; a string is a u16 length and that many
// bytes, followed by an align step to the next multiple of 4 counted from the record's first byte.
//   u32 id, u32 header_a, u32 header_b, string name, align,
//   8 × 32-bit scalars, 256 × u32 table (no count), GameTime, u32 parts_mask,
//   SkyDesc if mask & 0x10, SoundDesc if mask & 0x01, SceneDesc if mask & 0x02,
//   TerrainDesc always, RegionMisc (6 × u32) if mask & 0x200; later bytes are ignored.
// The optional blocks follow in that order, which is not the order of their bits. Nothing is
// validated: counts have no limit and indices are not compared with the lists they index (the
// ambient baker checks them). Every value is kept, including the many nothing reads, because the
// blocks after them can only be found by reading through them.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "dat/file_type/game_time.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

// ---- Sky description ----
//   f64 value_a, f64 value_b, align, u32 D, D × DayGroup.
//   DayGroup: f32 chance, string name, align, u32 S, S × { SkyObject (9 × 32-bit), align },
//             u32 T, T × SkyTimeOfDay.
//   SkyTimeOfDay: 11 × 32-bit, align, u32 R, R × { 6 × 32-bit, align }.
// Inside a region every element starts on a multiple of 4, so only the align after a string ever
// skips bytes; the others are kept because they belong to the reading order.

struct SkyObject {
  float active_fraction_start = 0;
  float active_fraction_end = 0;
  std::uint32_t word_2 = 0;
  std::uint32_t word_3 = 0;
  std::uint32_t word_4 = 0;
  std::uint32_t word_5 = 0;
  std::uint32_t object_id = 0;
  /// 0 when the object names no script of its own.
  std::uint32_t physics_script_id = 0;
  std::uint32_t word_8 = 0;
  bool operator==(const SkyObject&) const = default;
};

struct SkyTimeOfDayItem {
  std::array<std::uint32_t, 6> words{};
  bool operator==(const SkyTimeOfDayItem&) const = default;
};

struct SkyTimeOfDay {
  std::array<std::uint32_t, 11> words{};
  std::vector<SkyTimeOfDayItem> items;
  bool operator==(const SkyTimeOfDay&) const = default;
};

struct DayGroup {
  float chance = 0;
  std::string name;
  std::vector<SkyObject> sky_objects;
  std::vector<SkyTimeOfDay> sky_times;
  bool operator==(const DayGroup&) const = default;
};

struct SkyDesc {
  double value_a = 0;
  double value_b = 0;
  std::vector<DayGroup> day_groups;
  [[nodiscard]] static std::expected<SkyDesc, RecordError> unpack(RecordCursor& c);
  bool operator==(const SkyDesc&) const = default;
};

// ---- Terrain, scene and sound tables ----

struct TerrainType {
  std::string name;
  std::uint32_t value = 0;
  /// Indexed by scene type; each value indexes `SceneDesc::scene_types`.
  std::vector<std::uint32_t> scene_info_indices;
  bool operator==(const TerrainType&) const = default;
};

struct WordPair {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool operator==(const WordPair&) const = default;
};

struct TerrainDescEntry {
  std::array<std::uint32_t, 11> words{};
  bool operator==(const TerrainDescEntry&) const = default;
};

/// u32 N, N × { string name, align, u32 value, u32 M, M × u32 }, u32 value_a, u32 value_b,
/// three lists of u32 pairs (count first), u32 count, count × 11 words.
struct TerrainDesc {
  /// Indexed by terrain type.
  std::vector<TerrainType> terrain_types;
  std::uint32_t value_a = 0;
  std::uint32_t value_b = 0;
  std::vector<WordPair> pairs_a;
  std::vector<WordPair> pairs_b;
  std::vector<WordPair> pairs_c;
  std::vector<TerrainDescEntry> entries;
  [[nodiscard]] static std::expected<TerrainDesc, RecordError> unpack(RecordCursor& c);
  bool operator==(const TerrainDesc&) const = default;
};

struct SceneType {
  /// Signed: an index into `SoundDesc::stb_descs` that may be stored as -1.
  std::int32_t stb_index = 0;
  std::vector<std::uint32_t> scene_ids;
  bool operator==(const SceneType&) const = default;
};

/// u32 N, N × { i32 stb_index, u32 M, M × u32 }.
struct SceneDesc {
  std::vector<SceneType> scene_types;
  [[nodiscard]] static std::expected<SceneDesc, RecordError> unpack(RecordCursor& c);
  bool operator==(const SceneDesc&) const = default;
};

/// 20 bytes: u32 s_type, then four f32.
struct AmbientSound {
  std::uint32_t s_type = 0;
  float volume = 0;
  float base_chance = 0;
  float min_rate = 0;
  float max_rate = 0;
  bool operator==(const AmbientSound&) const = default;
};

struct AmbientSTBDesc {
  std::uint32_t stb_id = 0;
  std::vector<AmbientSound> ambient_sounds;
  bool operator==(const AmbientSTBDesc&) const = default;
};

/// u32 N, N × { u32 stb_id, u32 M, M × AmbientSound }.
struct SoundDesc {
  std::vector<AmbientSTBDesc> stb_descs;
  [[nodiscard]] static std::expected<SoundDesc, RecordError> unpack(RecordCursor& c);
  bool operator==(const SoundDesc&) const = default;
};

/// 24 bytes: six words.
struct RegionMisc {
  std::array<std::uint32_t, 6> words{};
  [[nodiscard]] static std::expected<RegionMisc, RecordError> unpack(RecordCursor& c);
  bool operator==(const RegionMisc&) const = default;
};

// ---- The record ----

/// The eight values after the name; the third and sixth are floats.
struct RegionScalars {
  std::uint32_t value_0 = 0;
  std::uint32_t value_1 = 0;
  float value_2 = 0;
  std::uint32_t value_3 = 0;
  std::uint32_t value_4 = 0;
  float value_5 = 0;
  std::uint32_t value_6 = 0;
  std::uint32_t value_7 = 0;
  bool operator==(const RegionScalars&) const = default;
};

/// Bits of `Region::parts_mask` that select optional blocks; no other bit means anything.
inline constexpr std::uint32_t kRegionHasSound = 0x01;
inline constexpr std::uint32_t kRegionHasScene = 0x02;
inline constexpr std::uint32_t kRegionHasSky = 0x10;
inline constexpr std::uint32_t kRegionHasMisc = 0x200;

struct Region {
  /// Stored only; never compared with the id the record was fetched by.
  std::uint32_t id = 0;
  std::uint32_t header_a = 0;
  std::uint32_t header_b = 0;
  std::string name;
  RegionScalars scalars;
  std::array<std::uint32_t, 256> table{};
  GameTime game_time;
  std::uint32_t parts_mask = 0;
  std::optional<SkyDesc> sky_info;
  std::optional<SoundDesc> sound_info;
  std::optional<SceneDesc> scene_info;
  TerrainDesc terrain_info;
  std::optional<RegionMisc> misc;
  [[nodiscard]] static std::expected<Region, RecordError> unpack(RecordCursor& c);
  bool operator==(const Region&) const = default;
};

}  // namespace marrowline::dat
