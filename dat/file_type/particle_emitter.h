#pragma once
// The particle emitter record: 176 bytes of fixed fields, little-endian, back to back with no
// alignment (several 8-byte values sit at offsets that are not multiples of 8). Bytes after
// offset 175 are ignored; a shorter record fails at the field that holds its first missing byte.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

#include "common/math.h"
#include "common/record_error.h"

namespace marrowline::dat {

struct ParticleEmitter {
  std::uint32_t id = 0;
  std::uint32_t reserved = 0;
  std::uint32_t emitter_type = 0;
  std::uint32_t particle_type = 0;
  std::uint32_t gfx_obj_id = 0;
  /// The one field the bake reads.
  std::uint32_t hw_gfx_obj_id = 0;
  double birthrate = 0;
  std::uint32_t max_particles = 0;
  std::uint32_t initial_particles = 0;
  std::uint32_t total_particles = 0;
  double total_seconds = 0;
  double lifespan = 0;
  double lifespan_rand = 0;
  Vector3 offset_dir;
  float min_offset = 0;
  float max_offset = 0;
  Vector3 a;
  float min_a = 0;
  float max_a = 0;
  Vector3 b;
  float min_b = 0;
  float max_b = 0;
  Vector3 c;
  float min_c = 0;
  float max_c = 0;
  float start_scale = 0;
  float final_scale = 0;
  float scale_rand = 0;
  float start_trans = 0;
  float final_trans = 0;
  float trans_rand = 0;
  bool is_parent_local = false;

  /// Decodes from the first byte of `bytes` with a cursor of its own.
  [[nodiscard]] static std::expected<ParticleEmitter, RecordError> unpack(std::span<const std::byte> bytes);
};

}  // namespace marrowline::dat
