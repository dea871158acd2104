/*
 * Writes the region record and the landblock terrain record with a Bytes builder, field by field.
 * Texts go out with a 16-bit length and are padded to 4-byte alignment measured from the record's
 * first byte. The region's parts mask is rebuilt from which optional blocks are present, and those
 * blocks follow the mask in a fixed order with the terrain block between scene and misc.
 */
#include "tests/support/region_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "tests/support/byte_builder.h"

namespace marrowline::test {

namespace {

// A string as the readers take it: 16-bit length, bytes, then padding to the next multiple of 4
// of the whole record (the builder holds the record from its first byte).
void aligned_string(Bytes& out, std::string_view text) {
  // Any byte of 0x80 or above makes the text non-ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  // The length counts the three byte-order-mark bytes, so a 2-byte non-ASCII text gets length 5.
  const std::size_t length = text.size() + (ascii ? 0 : 3);
  if (length > 0xFFFF) throw std::length_error("text too long for a 16-bit length prefix");
  out.u16(static_cast<std::uint16_t>(length));
  if (!ascii) out.u8(0xEF).u8(0xBB).u8(0xBF);
  // The padding depends on where the string starts. A 3-byte text starting at offset 12 ends at
  // 17, so three zeros bring it to 20.
  out.raw(text).align4();
}

// Each word of the fixed-size array is written in order, with no count in front.
template <std::size_t N>
void words(Bytes& out, const std::array<std::uint32_t, N>& ws) {
  for (auto w : ws) out.u32(w);
}

void game_time(Bytes& out, const dat::GameTime& t) {
  out.f64(t.base_time).u32(t.value_a).u32(t.value_b).u32(t.value_c);
  aligned_string(out, t.label);
  out.u32(static_cast<std::uint32_t>(t.times_of_day.size()));
  for (const auto& tod : t.times_of_day) {
    // The flag takes a whole word, 1 or 0.
    out.u32(tod.start).u32(tod.flag ? 1 : 0);
    aligned_string(out, tod.name);
  }
  out.u32(static_cast<std::uint32_t>(t.names.size()));
  for (const auto& name : t.names) aligned_string(out, name);
  out.u32(static_cast<std::uint32_t>(t.seasons.size()));
  for (const auto& season : t.seasons) {
    out.u32(season.start);
    aligned_string(out, season.name);
  }
}

void sky_desc(Bytes& out, const dat::SkyDesc& sky) {
  // The padding after the two doubles is zero or more bytes, depending on where the block starts
  // in the record.
  out.f64(sky.value_a).f64(sky.value_b).align4();
  out.u32(static_cast<std::uint32_t>(sky.day_groups.size()));
  for (const auto& group : sky.day_groups) {
    out.f32(group.chance);
    aligned_string(out, group.name);
    out.u32(static_cast<std::uint32_t>(group.sky_objects.size()));
    for (const auto& o : group.sky_objects) {
      out.f32(o.active_fraction_start).f32(o.active_fraction_end);
      out.u32(o.word_2).u32(o.word_3).u32(o.word_4).u32(o.word_5);
      // Every sky object is padded so the next one starts aligned.
      out.u32(o.object_id).u32(o.physics_script_id).u32(o.word_8).align4();
    }
    out.u32(static_cast<std::uint32_t>(group.sky_times.size()));
    for (const auto& time : group.sky_times) {
      words(out, time.words);
      // The padding after the time's words comes before the item count.
      out.align4().u32(static_cast<std::uint32_t>(time.items.size()));
      for (const auto& item : time.items) {
        words(out, item.words);
        out.align4();
      }
    }
  }
}

void sound_desc(Bytes& out, const dat::SoundDesc& sound) {
  out.u32(static_cast<std::uint32_t>(sound.stb_descs.size()));
  for (const auto& table : sound.stb_descs) {
    out.u32(table.stb_id).u32(static_cast<std::uint32_t>(table.ambient_sounds.size()));
    for (const auto& s : table.ambient_sounds) {
      // Each ambient sound takes 20 bytes: a type word and four floats.
      out.u32(s.s_type).f32(s.volume).f32(s.base_chance).f32(s.min_rate).f32(s.max_rate);
    }
  }
}

void scene_desc(Bytes& out, const dat::SceneDesc& scene) {
  out.u32(static_cast<std::uint32_t>(scene.scene_types.size()));
  for (const auto& type : scene.scene_types) {
    // The stb index is written signed, followed by the count of scene ids.
    out.i32(type.stb_index).u32(static_cast<std::uint32_t>(type.scene_ids.size()));
    for (auto id : type.scene_ids) out.u32(id);
  }
}

// A count, then 8 bytes for each pair.
void pairs(Bytes& out, const std::vector<dat::WordPair>& list) {
  out.u32(static_cast<std::uint32_t>(list.size()));
  for (const auto& p : list) out.u32(p.first).u32(p.second);
}

void terrain_desc(Bytes& out, const dat::TerrainDesc& terrain) {
  out.u32(static_cast<std::uint32_t>(terrain.terrain_types.size()));
  for (const auto& type : terrain.terrain_types) {
    aligned_string(out, type.name);
    out.u32(type.value).u32(static_cast<std::uint32_t>(type.scene_info_indices.size()));
    for (auto index : type.scene_info_indices) out.u32(index);
  }
  // The terrain block is always written, as no mask bit governs it.
  out.u32(terrain.value_a).u32(terrain.value_b);
  pairs(out, terrain.pairs_a);
  pairs(out, terrain.pairs_b);
  pairs(out, terrain.pairs_c);
  out.u32(static_cast<std::uint32_t>(terrain.entries.size()));
  for (const auto& entry : terrain.entries) words(out, entry.words);
}

}  // namespace

std::vector<std::byte> encode_region(const dat::Region& r) {
  constexpr std::uint32_t kBlockBits = dat::kRegionHasSky | dat::kRegionHasSound | dat::kRegionHasScene | dat::kRegionHasMisc;
  // Bits outside the four block bits are kept as they are. A parts_mask that has kRegionHasSky set
  // but no sky_info loses that bit, and one that lacks kRegionHasSound gains it when sound_info is
  // present.
  std::uint32_t mask = r.parts_mask & ~kBlockBits;
  if (r.sky_info) mask |= dat::kRegionHasSky;
  if (r.sound_info) mask |= dat::kRegionHasSound;
  if (r.scene_info) mask |= dat::kRegionHasScene;
  if (r.misc) mask |= dat::kRegionHasMisc;

  Bytes out;
  out.u32(r.id).u32(r.header_a).u32(r.header_b);
  aligned_string(out, r.name);
  const auto& s = r.scalars;
  out.u32(s.value_0).u32(s.value_1).f32(s.value_2).u32(s.value_3);
  out.u32(s.value_4).f32(s.value_5).u32(s.value_6).u32(s.value_7);
  words(out, r.table);
  game_time(out, r.game_time);
  // The mask comes after the game time and before the optional blocks, which it announces.
  out.u32(mask);
  if (r.sky_info) sky_desc(out, *r.sky_info);
  if (r.sound_info) sound_desc(out, *r.sound_info);
  if (r.scene_info) scene_desc(out, *r.scene_info);
  terrain_desc(out, r.terrain_info);
  // Misc comes last, after the always-present terrain block.
  if (r.misc) words(out, r.misc->words);
  return std::move(out.vec());
}

std::vector<std::byte> encode_cell_landblock(const dat::CellLandblock& lb) {
  Bytes out;
  out.u32(lb.id).u32(lb.has_objects);
  // No counts go before the terrain and height arrays, so their fixed sizes set the record's
  // length.
  for (auto w : lb.terrain) out.u16(w);
  for (auto h : lb.height) out.u8(h);
  return std::move(out.vec());
}

}  // namespace marrowline::test
