/*
 * Decodes a physics script: its id word, then a counted list of entries, each an f64 start time
 * followed by one animation hook.
 */
#include "dat/file_type/physics_script.h"

namespace marrowline::dat {

namespace {

// An 8-byte start time and the shortest hook.
constexpr std::uint64_t kShortestEntry = 8 + kShortestHookSize;

// The time is read before the hook because it precedes the hook in the bytes. The decoded hook is
// moved into the entry.
[[nodiscard]] std::expected<PhysicsScriptData, RecordError> read_entry(RecordCursor& c) {
  auto start = read_f64(c);
  if (!start) return std::unexpected(std::move(start.error()));
  auto hook = AnimationHook::read(c);
  if (!hook) return std::unexpected(std::move(hook.error()));
  return PhysicsScriptData{*start, std::move(*hook)};
}

}  // namespace

std::expected<PhysicsScript, RecordError> PhysicsScript::read(RecordCursor& c) {
  PhysicsScript out;
  auto id = read_u32(c);
  if (!id) return std::unexpected(std::move(id.error()));
  out.id = *id;
  // A damaged count can reserve room only for as many entries as the remaining bytes could hold at
  // 8 bytes plus the shortest hook each.
  if (auto ok = read_counted_list(c, kShortestEntry, read_entry, out.data); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace marrowline::dat
