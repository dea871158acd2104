#include "bakers/particle.h"

#include <bit>
#include <tuple>

namespace marrowline::bakers {

namespace {
// Shorter payloads cannot hold the emitter id and part index.
constexpr std::size_t kMinParticlePayload = 8;
}  // namespace

std::optional<ParticleHookFields> particle_hook_fields(const dat::AnimationHook& hook) {
  if (hook.hook_type != dat::ParticleHook && hook.hook_type != dat::BlockingParticleHook) return std::nullopt;
  if (hook.payload.size() < kMinParticlePayload) return std::nullopt;
  return ParticleHookFields{dat::payload_u32(hook, 0), dat::payload_u32(hook, 4),
                            hook.hook_type == dat::BlockingParticleHook};
}

bool particle_sort_less(const ParticleTrigger& a, const ParticleTrigger& b) {
  // The bit pattern, not the number: gives a total order even over NaNs and signed zeros.
  const auto a_time = std::bit_cast<std::uint64_t>(a.start_time_s);
  const auto b_time = std::bit_cast<std::uint64_t>(b.start_time_s);
  return std::tie(a.default_script_id, a.emitter_id, a_time) < std::tie(b.default_script_id, b.emitter_id, b_time);
}

std::vector<ParticleTrigger> bake_particle_manifest(std::uint32_t default_script_id, const dat::PhysicsScript& script) {
  std::vector<ParticleTrigger> out;
  for (const auto& entry : script.data) {
    const auto fields = particle_hook_fields(entry.hook);
    if (!fields) continue;
    out.push_back(ParticleTrigger{default_script_id, entry.start_time, fields->emitter_id, fields->part_index,
                                  fields->blocking});
  }
  return out;
}

}  // namespace marrowline::bakers
