/*
 * Implements the four lookups of ResourceCache with one shared template. The first request for a
 * DID fetches its bytes from the given portal, decodes them with that kind's reader, and stores
 * either the record or an empty optional. Later requests return the stored answer without touching
 * the archive. The key is only the DID, so an answer stored from one archive is returned for any
 * archive passed later.
 */
#include "tools/run/resource_cache.h"

#include <utility>

namespace marrowline::tools {

namespace {

// Absent, unreadable and undecodable all mean "absent" to the bake; the error itself is dropped
// because no caller reports it.
template <class T, class Decode>
const T* lookup(std::unordered_map<std::uint32_t, std::optional<T>>& map, const dat::DatDatabase& portal,
                std::uint32_t did, Decode decode) {
  auto it = map.find(did);
  if (it == map.end()) {
    std::optional<T> outcome;
    if (auto bytes = portal.get_file(did)) {
      RecordCursor cursor(*bytes);
      if (auto record = decode(cursor)) outcome = std::move(*record);
    }
    // Failures are stored as well, so a missing DID is fetched once rather than on every request.
    it = map.emplace(did, std::move(outcome)).first;
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace

const dat::SetupModel* ResourceCache::setup(const dat::DatDatabase& portal, std::uint32_t did) {
  return lookup(setups_, portal, did, [](RecordCursor& c) { return dat::SetupModel::unpack(c); });
}
const dat::MotionTable* ResourceCache::motion_table(const dat::DatDatabase& portal, std::uint32_t did) {
  return lookup(motion_tables_, portal, did, [](RecordCursor& c) { return dat::MotionTable::read(c); });
}
const dat::Animation* ResourceCache::animation(const dat::DatDatabase& portal, std::uint32_t did) {
  return lookup(animations_, portal, did, [](RecordCursor& c) { return dat::Animation::read(c); });
}
const dat::PhysicsScript* ResourceCache::physics_script(const dat::DatDatabase& portal, std::uint32_t did) {
  return lookup(physics_scripts_, portal, did, [](RecordCursor& c) { return dat::PhysicsScript::read(c); });
}

}  // namespace marrowline::tools
