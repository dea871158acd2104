#pragma once
// Run-wide cache of the portal records the bake asks for by DID. Each (kind, DID) is fetched and
// decoded at most once per run; a record that is absent or does not decode is remembered as absent.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "dat/file_type/animation.h"
#include "dat/file_type/motion_table.h"
#include "dat/file_type/physics_script.h"
#include "dat/file_type/setup_model.h"
#include "dat/lib.h"

namespace marrowline::tools {

/// Lookups hand out read-only views of the cached records (nullptr = absent). Map nodes never
/// move, so a view stays valid for the cache's lifetime however many entries are added later.
class ResourceCache {
 public:
  [[nodiscard]] const dat::SetupModel* setup(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::MotionTable* motion_table(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::Animation* animation(const dat::DatDatabase& portal, std::uint32_t did);
  [[nodiscard]] const dat::PhysicsScript* physics_script(const dat::DatDatabase& portal, std::uint32_t did);

 private:
  std::unordered_map<std::uint32_t, std::optional<dat::SetupModel>> setups_;
  std::unordered_map<std::uint32_t, std::optional<dat::MotionTable>> motion_tables_;
  std::unordered_map<std::uint32_t, std::optional<dat::Animation>> animations_;
  std::unordered_map<std::uint32_t, std::optional<dat::PhysicsScript>> physics_scripts_;
};

}  // namespace marrowline::tools
