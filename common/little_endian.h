#pragma once
// Little-endian numbers in memory. Every multi-byte number the archives hold is little-endian,
// whatever the host's own byte order.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>

namespace marrowline {

/// The number whose sizeof(T) bytes start at `bytes`; the caller has checked that they exist.
template <std::integral T>
[[nodiscard]] inline T load_le(const std::byte* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
  return value;
}

}  // namespace marrowline
