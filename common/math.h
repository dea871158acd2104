#pragma once
// Geometric values shared by the record readers: 32-bit IEEE-754 floats, little-endian, no padding,
// stored exactly as read (nothing is normalised or validated).

#include <cstdint>
#include <expected>

#include "common/record_cursor.h"

namespace marrowline {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  [[nodiscard]] static std::expected<Vector3, RecordError> read(RecordCursor& c);
};
inline constexpr std::uint64_t kVector3Size = 12;

/// `w` comes first in the file.
struct Quaternion {
  float w = 0, x = 0, y = 0, z = 0;
  [[nodiscard]] static std::expected<Quaternion, RecordError> read(RecordCursor& c);
};

struct Sphere {
  Vector3 center;
  float radius = 0;
  [[nodiscard]] static std::expected<Sphere, RecordError> read(RecordCursor& c);
};
inline constexpr std::uint64_t kSphereSize = 16;

}  // namespace marrowline
