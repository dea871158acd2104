#pragma once
// The physics script record: a list of hooks, each with the time it fires.
//
// Byte contract (little-endian): id (u32), entry count (u32), then each entry as a start time
// (f64, read wherever the entry begins: no 8-byte alignment) and one hook with its own alignment
// bytes. Bytes after the last entry are ignored.

#include <cstdint>
#include <expected>
#include <vector>

#include "dat/file_type/setup_model.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

struct PhysicsScriptData {
  /// Seconds.
  double start_time = 0;
  AnimationHook hook;
};

struct PhysicsScript {
  std::uint32_t id = 0;
  std::vector<PhysicsScriptData> data;

  [[nodiscard]] static std::expected<PhysicsScript, RecordError> read(RecordCursor& c);
};

}  // namespace marrowline::dat
