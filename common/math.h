#pragma once
// Geometric values shared by the record readers: 32-bit IEEE-754 floats, little-endian, no padding,
// stored exactly as read (nothing is normalised or validated).

#include <expected>

#include "dat/record_cursor.h"

namespace marrowline {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  [[nodiscard]] static std::expected<Vector3, dat::RecordError> read(dat::RecordCursor& c);
};

/// `w` comes first in the file.
struct Quaternion {
  float w = 0, x = 0, y = 0, z = 0;
  [[nodiscard]] static std::expected<Quaternion, dat::RecordError> read(dat::RecordCursor& c);
};

struct Sphere {
  Vector3 center;
  float radius = 0;
  [[nodiscard]] static std::expected<Sphere, dat::RecordError> read(dat::RecordCursor& c);
};

}  // namespace marrowline
