#include "bakers/particle.h"

#include <bit>
#include <cstring>
#include <tuple>

namespace marrowline::bakers {

namespace {
// Payload words are little-endian in the record whatever the host.
[[nodiscard]] std::uint32_t payload_u32(const std::vector<std::byte>& payload, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, payload.data() + offset, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}
}  // namespace

bool particle_sort_less(const ParticleTrigger& a, const ParticleTrigger& b) {
  // The bit pattern, not the number: gives a total order even over NaNs and signed zeros.
  const auto a_time = std::bit_cast<std::uint64_t>(a.start_time_s);
  const auto b_time = std::bit_cast<std::uint64_t>(b.start_time_s);
  return std::tie(a.default_script_id, a.emitter_id, a_time) < std::tie(b.default_script_id, b.emitter_id, b_time);
}

std::vector<ParticleTrigger> bake_particle_manifest(std::uint32_t default_script_id, const dat::PhysicsScript& script) {
  std::vector<ParticleTrigger> out;
  for (const auto& entry : script.data) {
    const auto& hook = entry.hook;
    if (hook.hook_type != dat::ParticleHook && hook.hook_type != dat::BlockingParticleHook) continue;
    if (hook.payload.size() < 8) continue;
    out.push_back(ParticleTrigger{default_script_id, entry.start_time, payload_u32(hook.payload, 0),
                                  payload_u32(hook.payload, 4), hook.hook_type == dat::BlockingParticleHook});
  }
  return out;
}

}  // namespace marrowline::bakers
