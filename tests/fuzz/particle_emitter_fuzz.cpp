// Particle emitter records.
#include <cstddef>
#include <cstdint>

#include "dat/file_type/particle_emitter.h"
#include "tests/fuzz/fuzz_input.h"

using namespace marrowline;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)dat::ParticleEmitter::unpack(fuzz::bytes_of(data, size));
  return 0;
}
