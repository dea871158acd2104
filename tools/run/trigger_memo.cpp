/*
 * Keeps baked trigger lists per DID. A lookup returns a pointer that is null for a DID never kept,
 * and keeping a list returns a reference to the stored copy.
 */
#include "tools/run/trigger_memo.h"

#include <utility>

namespace marrowline::tools {

namespace {

template <class T>
const T* find_kept(const std::unordered_map<std::uint32_t, T>& map, std::uint32_t did) {
  const auto it = map.find(did);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const TableAnimSounds* TriggerMemo::table_anim_sounds(std::uint32_t motion_table_did) const {
  return find_kept(table_anim_sounds_, motion_table_did);
}
const ScriptParticles* TriggerMemo::script_particles(std::uint32_t script_did) const {
  return find_kept(script_particles_, script_did);
}
// insert_or_assign replaces any list already kept under the DID. The reference stays valid across
// later inserts because unordered_map rehashing never moves elements.
const TableAnimSounds& TriggerMemo::keep_table_anim_sounds(std::uint32_t motion_table_did, TableAnimSounds triggers) {
  return table_anim_sounds_.insert_or_assign(motion_table_did, std::move(triggers)).first->second;
}
const ScriptParticles& TriggerMemo::keep_script_particles(std::uint32_t script_did, ScriptParticles triggers) {
  return script_particles_.insert_or_assign(script_did, std::move(triggers)).first->second;
}

}  // namespace marrowline::tools
