// Particle emitter records.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dat/file_type/particle_emitter.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto emitter = dat::ParticleEmitter::unpack(fuzz::bytes_of(data, size));
  fuzz::require(emitter.has_value() == (size >= 176), "a record fails exactly when it is short");
  if (emitter) {
    std::uint32_t hw_gfx_obj_id = 0, parent_local = 0;
    std::memcpy(&hw_gfx_obj_id, data + 20, 4);
    std::memcpy(&parent_local, data + 172, 4);
    fuzz::require(emitter->hw_gfx_obj_id == hw_gfx_obj_id && emitter->is_parent_local == (parent_local != 0),
                  "fields read from their offsets");
    return 0;
  }
  // One frame for a plain field, two for a component of a vector field; the outermost names the
  // emitter's field.
  const auto& e = emitter.error();
  fuzz::require(e.message == "failed to fill whole buffer" && !e.frames.empty() && e.frames.size() <= 2 &&
                    e.frames.back().message.ends_with("' in ParticleEmitter"),
                "a short record fails with the frame of its field");
  return 0;
}
