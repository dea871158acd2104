#pragma once
// A placement in space: origin then orientation, 28 bytes.

#include <cstdint>

#include "common/math.h"

namespace marrowline::dat {

struct Frame {
  Vector3 origin;
  Quaternion orientation;
  [[nodiscard]] static std::expected<Frame, RecordError> read(RecordCursor& c);
};

/// The encoded size of a Frame: the shortest element a count of frames may reserve storage for.
inline constexpr std::uint64_t kFrameSize = 28;

}  // namespace marrowline::dat
