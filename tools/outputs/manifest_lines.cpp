/*
 * Builds the JSON object for one trigger of each kind, with its keys always in the same order, and
 * appends it to `out` without a line feed. Each object opens with "source" and "trigger" keys that
 * name its kind. Ids are written as quoted hex, counts and indices as plain decimals, and
 * fractional values at six places, with a non-finite value written as null. Particle and sky
 * objects close on a fixed "anchor" value.
 */
#include "tools/outputs/manifest_lines.h"

#include "tools/outputs/output_format.h"

namespace marrowline::tools {

void append_ambient_line(std::string& out, const bakers::AmbientTrigger& t) {
  // Each literal ends with the colon of its key, and the value follows at once; each later literal
  // opens with the comma before its own key.
  out += R"({"source":"ambient","trigger":"terrain","terrain_type":)";
  append_decimal(out, t.terrain_type);
  out += R"(,"scene_type":)";
  append_decimal(out, t.scene_type);
  out += R"(,"scene_info_idx":)";
  append_decimal(out, t.scene_info_idx);
  out += R"(,"stb_index":)";
  // Never negative: the baker keeps only indices from 0 up.
  append_decimal(out, static_cast<std::uint32_t>(t.stb_index));
  out += R"(,"stb_id":)";
  append_id(out, t.stb_id);
  out += R"(,"vertex_indices":)";
  // The callback writes each vertex index as a plain decimal.
  append_array(out, t.vertex_indices, [](std::string& o, std::uint32_t v) { append_decimal(o, v); });
  out += R"(,"ambient_sounds":)";
  // Each sound becomes a nested object holding its type, four six-place numbers and its continuous
  // flag.
  append_array(out, t.ambient_sounds, [](std::string& o, const bakers::AmbientTriggerSound& s) {
    o += R"({"s_type":)";
    append_decimal(o, s.s_type);
    o += R"(,"volume":)";
    append_six_decimal(o, s.volume);
    o += R"(,"base_chance":)";
    append_six_decimal(o, s.base_chance);
    o += R"(,"min_rate":)";
    append_six_decimal(o, s.min_rate);
    o += R"(,"max_rate":)";
    append_six_decimal(o, s.max_rate);
    o += R"(,"continuous":)";
    append_bool(o, s.continuous);
    o += '}';
  });
  out += '}';
}

void append_anim_sound_line(std::string& out, const bakers::AnimSoundTrigger& t) {
  out += R"({"source":"animation_sound","trigger":"animation_sound","csetup_id":)";
  append_id(out, t.csetup_id);
  out += R"(,"motion_table_id":)";
  append_id(out, t.motion_table_id);
  out += R"(,"motion_key":)";
  append_id(out, t.motion_key);
  out += R"(,"motion_kind":)";
  append_decimal(out, t.motion_kind);
  out += R"(,"link_outer_key":)";
  // When `link_outer_key` is absent, the key is still written, with null as its value, so every
  // line of this kind has the same keys.
  if (t.link_outer_key) {
    append_decimal(out, *t.link_outer_key);
  } else {
    append_null(out);
  }
  out += R"(,"is_default_stance":)";
  append_bool(out, t.is_default_stance);
  out += R"(,"animation_did":)";
  append_id(out, t.animation_did);
  out += R"(,"hook_frame":)";
  append_decimal(out, t.hook_frame);
  out += R"(,"hook_type":)";
  append_decimal(out, t.hook_type);
  out += R"(,"sound_id":)";
  append_decimal(out, t.sound_id);
  out += R"(,"priority":)";
  append_six_decimal(out, t.priority);
  out += R"(,"probability":)";
  append_six_decimal(out, t.probability);
  out += R"(,"volume":)";
  append_six_decimal(out, t.volume);
  out += '}';
}

void append_particle_line(std::string& out, const bakers::ParticleTrigger& t) {
  out += R"({"source":"physics_script_particle","trigger":"physics_script_particle","default_script_id":)";
  append_id(out, t.default_script_id);
  out += R"(,"start_time_s":)";
  append_six_decimal(out, t.start_time_s);
  out += R"(,"emitter_id":)";
  append_id(out, t.emitter_id);
  out += R"(,"part_index":)";
  append_decimal(out, t.part_index);
  out += R"(,"blocking":)";
  append_bool(out, t.blocking);
  // The particle is placed at the entity's origin, where a sky line below uses "sky_cell_origin".
  out += R"(,"anchor":"entity_origin"})";
}

void append_sky_line(std::string& out, const bakers::SkyParticleTrigger& t, std::uint32_t hw_gfx_obj_id) {
  out += R"({"source":"sky_chain","trigger":"time_of_day","day_group_idx":)";
  append_decimal(out, t.day_group_idx);
  out += R"(,"day_group_name":)";
  // The day group's name is the only free text in these lines, and the only value escaped.
  append_json_string(out, t.day_group_name);
  out += R"(,"day_group_chance":)";
  append_six_decimal(out, t.day_group_chance);
  out += R"(,"active_fraction_start":)";
  append_six_decimal(out, t.active_fraction_start);
  out += R"(,"active_fraction_end":)";
  append_six_decimal(out, t.active_fraction_end);
  out += R"(,"sky_object_idx":)";
  append_decimal(out, t.sky_object_idx);
  out += R"(,"sky_object_id":)";
  append_id(out, t.sky_object_id);
  out += R"(,"physics_script_id":)";
  append_id(out, t.physics_script_id);
  // This literal opens the quote around the source name, and the next literal closes it.
  out += R"(,"physics_script_source":")";
  out += bakers::physics_script_source_name(t.physics_script_source);
  out += R"(","hook_idx":)";
  append_decimal(out, t.hook_idx);
  out += R"(,"start_time_s":)";
  append_six_decimal(out, t.start_time_s);
  out += R"(,"emitter_id":)";
  append_id(out, t.emitter_id);
  out += R"(,"hw_gfx_obj_id":)";
  // This id is passed in by the caller rather than read from the trigger.
  append_id(out, hw_gfx_obj_id);
  out += R"(,"blocking":)";
  append_bool(out, t.blocking);
  out += R"(,"anchor":"sky_cell_origin"})";
}

}  // namespace marrowline::tools
