#pragma once
// The animation record: a run of keyframes, each with one Frame per part and its hooks.
//
// Byte contract (little-endian): id, flags word, num_parts, num_frames (u32 each); when flags
// bit 0 is set, num_frames object Frames; then num_frames keyframes read with num_parts.
// No alignment step besides each hook's own; bytes after the last keyframe are ignored.

#include <cstdint>
#include <expected>
#include <vector>

#include "dat/file_type/setup_model.h"
#include "dat/graphics.h"
#include "common/record_cursor.h"

namespace marrowline::dat {

struct Animation {
  /// The record's own id word, not the id it was fetched by.
  std::uint32_t id = 0;
  /// Bit 0 of the flags word only.
  std::uint32_t flags = 0;
  std::uint32_t num_parts = 0;
  /// As stored; users count `frames` instead.
  std::uint32_t num_frames = 0;
  /// One per keyframe when flags bit 0 is set, empty otherwise.
  std::vector<Frame> object_frames;
  std::vector<AnimationFrame> frames;

  [[nodiscard]] static std::expected<Animation, RecordError> read(RecordCursor& c);
};

}  // namespace marrowline::dat
