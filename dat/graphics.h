#pragma once
// A placement in space: origin then orientation, 28 bytes.

#include "common/math.h"

namespace marrowline::dat {

struct Frame {
  Vector3 origin;
  Quaternion orientation;
  [[nodiscard]] static std::expected<Frame, RecordError> read(RecordCursor& c);
};

}  // namespace marrowline::dat
