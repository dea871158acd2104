/*
 * Decodes a particle emitter record by running a table of field descriptors in order. Each Field
 * pairs a name, a member pointer and a reader, and read_fields applies them one after another to a
 * cursor made just for this call.
 */
#include "dat/file_type/particle_emitter.h"

#include "common/field_list.h"

namespace marrowline::dat {

namespace {
using PE = ParticleEmitter;
// The tuple order is the byte order, so reordering or inserting an entry shifts every later
// offset. Counting 4 bytes for each u32, f32 and bool32 and 8 for each f64, birthrate starts at 24
// and total_seconds at 44, so the 8-byte values are read unaligned.
const auto kParticleEmitterFields = std::tuple{
    Field{"id", &PE::id, read_u32},
    Field{"reserved", &PE::reserved, read_u32},
    Field{"emitter_type", &PE::emitter_type, read_u32},
    Field{"particle_type", &PE::particle_type, read_u32},
    Field{"gfx_obj_id", &PE::gfx_obj_id, read_u32},
    Field{"hw_gfx_obj_id", &PE::hw_gfx_obj_id, read_u32},
    Field{"birthrate", &PE::birthrate, read_f64},
    Field{"max_particles", &PE::max_particles, read_u32},
    Field{"initial_particles", &PE::initial_particles, read_u32},
    Field{"total_particles", &PE::total_particles, read_u32},
    Field{"total_seconds", &PE::total_seconds, read_f64},
    Field{"lifespan", &PE::lifespan, read_f64},
    Field{"lifespan_rand", &PE::lifespan_rand, read_f64},
    Field{"offset_dir", &PE::offset_dir, &Vector3::read},
    Field{"min_offset", &PE::min_offset, read_f32},
    Field{"max_offset", &PE::max_offset, read_f32},
    Field{"a", &PE::a, &Vector3::read},
    Field{"min_a", &PE::min_a, read_f32},
    Field{"max_a", &PE::max_a, read_f32},
    Field{"b", &PE::b, &Vector3::read},
    Field{"min_b", &PE::min_b, read_f32},
    Field{"max_b", &PE::max_b, read_f32},
    Field{"c", &PE::c, &Vector3::read},
    Field{"min_c", &PE::min_c, read_f32},
    Field{"max_c", &PE::max_c, read_f32},
    Field{"start_scale", &PE::start_scale, read_f32},
    Field{"final_scale", &PE::final_scale, read_f32},
    Field{"scale_rand", &PE::scale_rand, read_f32},
    Field{"start_trans", &PE::start_trans, read_f32},
    Field{"final_trans", &PE::final_trans, read_f32},
    Field{"trans_rand", &PE::trans_rand, read_f32},
    Field{"is_parent_local", &PE::is_parent_local, read_bool32}};
}  // namespace

std::expected<ParticleEmitter, RecordError> ParticleEmitter::unpack(std::span<const std::byte> bytes) {
  // The cursor starts at the span's first byte, and no length is checked beforehand.
  RecordCursor cursor{bytes};
  return read_fields<ParticleEmitter>(cursor, "ParticleEmitter", kParticleEmitterFields);
}

}  // namespace marrowline::dat
