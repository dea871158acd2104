#pragma once
// Read position over one record's complete bytes. All numbers are little-endian; every read checks
// the bytes that remain first, and a failed read leaves the position where it was.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <vector>

#include "common/record_error.h"

namespace marrowline {

class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::byte> bytes) : bytes_(bytes) {}

  [[nodiscard]] std::uint64_t position() const { return pos_; }
  /// Only field-list readers move the position back (to a structure's first byte).
  void set_position(std::uint64_t pos) { pos_ = pos; }
  [[nodiscard]] std::span<const std::byte> bytes() const { return bytes_; }
  /// 0 when the position lies at or beyond the end (an align step can put it there).
  [[nodiscard]] std::uint64_t remaining() const { return pos_ >= bytes_.size() ? 0 : bytes_.size() - pos_; }

  template <std::integral T>
  [[nodiscard]] std::expected<T, RecordError> read_le() {
    if (remaining() < sizeof(T)) return std::unexpected(RecordError::short_read());
    T value;
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = std::byteswap(value);
    pos_ += sizeof value;
    return value;
  }

  /// The next n bytes, copied; a short run is "failed to fill whole buffer".
  [[nodiscard]] std::expected<std::vector<std::byte>, RecordError> read_bytes(std::uint64_t n) {
    if (remaining() < n) return std::unexpected(RecordError::short_read());
    // An empty run is fine even past the end (after an align step); don't form an iterator there.
    if (n == 0) return std::vector<std::byte>{};
    std::vector<std::byte> out(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return out;
  }

  /// A view of the next n bytes without copying; same failure as read_bytes.
  [[nodiscard]] std::expected<std::span<const std::byte>, RecordError> take(std::uint64_t n) {
    if (remaining() < n) return std::unexpected(RecordError::short_read());
    if (n == 0) return std::span<const std::byte>{};
    auto view = bytes_.subspan(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
    pos_ += n;
    return view;
  }

 private:
  std::span<const std::byte> bytes_;
  std::uint64_t pos_ = 0;
};

// Plain, non-overloaded reads so field lists can name them by pointer.
[[nodiscard]] inline std::expected<std::uint8_t, RecordError> read_u8(RecordCursor& c) { return c.read_le<std::uint8_t>(); }
[[nodiscard]] inline std::expected<std::int8_t, RecordError> read_i8(RecordCursor& c) { return c.read_le<std::int8_t>(); }
[[nodiscard]] inline std::expected<std::uint16_t, RecordError> read_u16(RecordCursor& c) { return c.read_le<std::uint16_t>(); }
[[nodiscard]] inline std::expected<std::int16_t, RecordError> read_i16(RecordCursor& c) { return c.read_le<std::int16_t>(); }
[[nodiscard]] inline std::expected<std::uint32_t, RecordError> read_u32(RecordCursor& c) { return c.read_le<std::uint32_t>(); }
[[nodiscard]] inline std::expected<std::int32_t, RecordError> read_i32(RecordCursor& c) { return c.read_le<std::int32_t>(); }
[[nodiscard]] inline std::expected<std::uint64_t, RecordError> read_u64(RecordCursor& c) { return c.read_le<std::uint64_t>(); }
[[nodiscard]] inline std::expected<std::int64_t, RecordError> read_i64(RecordCursor& c) { return c.read_le<std::int64_t>(); }
[[nodiscard]] inline std::expected<float, RecordError> read_f32(RecordCursor& c) {
  auto bits = c.read_le<std::uint32_t>();
  if (!bits) return std::unexpected(std::move(bits.error()));
  return std::bit_cast<float>(*bits);
}
[[nodiscard]] inline std::expected<double, RecordError> read_f64(RecordCursor& c) {
  auto bits = c.read_le<std::uint64_t>();
  if (!bits) return std::unexpected(std::move(bits.error()));
  return std::bit_cast<double>(*bits);
}
/// A 32-bit word read as a boolean: true when non-zero.
[[nodiscard]] inline std::expected<bool, RecordError> read_bool32(RecordCursor& c) {
  auto word = c.read_le<std::uint32_t>();
  if (!word) return std::unexpected(std::move(word.error()));
  return *word != 0;
}

/// A fixed run of single bytes read as one field: a short run is "not enough bytes in reader",
/// and a run that would carry the position past the 64-bit range is a bad seek.
template <std::size_t N>
[[nodiscard]] std::expected<std::array<std::uint8_t, N>, RecordError> read_byte_array(RecordCursor& c) {
  if (c.position() > UINT64_MAX - N) return std::unexpected(RecordError::bad_seek());
  if (c.remaining() < N) return std::unexpected(RecordError::short_byte_run());
  std::array<std::uint8_t, N> out;
  std::memcpy(out.data(), c.bytes().data() + c.position(), N);
  c.set_position(c.position() + N);
  return out;
}

/// N little-endian 16-bit words read as one field; a short run is "failed to fill whole buffer".
template <std::size_t N>
[[nodiscard]] std::expected<std::array<std::uint16_t, N>, RecordError> read_u16_array(RecordCursor& c) {
  if (c.remaining() < N * 2) return std::unexpected(RecordError::short_read());
  std::array<std::uint16_t, N> out;
  for (auto& w : out) w = *c.read_le<std::uint16_t>();
  return out;
}

/// Moves to the next multiple of 4 counted from the record's first byte; never checks the end.
[[nodiscard]] inline std::expected<void, RecordError> align4(RecordCursor& c) {
  const auto pos = c.position();
  if ((pos & 3) == 0) return {};
  const auto base = pos & ~std::uint64_t{3};
  if (base > UINT64_MAX - 4) return std::unexpected(RecordError::bad_seek());
  c.set_position(base + 4);
  return {};
}

/// How many elements of at least `min_size` bytes the remaining bytes could hold: the most
/// storage a count read from a record may reserve up front.
[[nodiscard]] inline std::size_t reservable(const RecordCursor& c, std::uint64_t count, std::uint64_t min_size) {
  const auto fit = min_size == 0 ? count : c.remaining() / min_size;
  return static_cast<std::size_t>(count < fit ? count : fit);
}

}  // namespace marrowline
