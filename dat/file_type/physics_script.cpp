#include "dat/file_type/physics_script.h"

namespace marrowline::dat {

namespace {
// An 8-byte start time and the shortest, 8-byte hook.
constexpr std::uint64_t kShortestEntry = 16;
}  // namespace

std::expected<PhysicsScript, RecordError> PhysicsScript::read(RecordCursor& c) {
  PhysicsScript out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  out.data.reserve(reservable(c, *count, kShortestEntry));
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto start = read_f64(c);
    if (!start) return std::unexpected(std::move(start.error()));
    auto hook = AnimationHook::read(c);
    if (!hook) return std::unexpected(std::move(hook.error()));
    out.data.push_back(PhysicsScriptData{*start, std::move(*hook)});
  }
  return out;
}

}  // namespace marrowline::dat
