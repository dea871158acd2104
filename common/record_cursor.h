#pragma once
// Read position over one record's complete bytes. All numbers are little-endian; every read checks
// the bytes that remain first, and a failed read leaves the position where it was. Counted lists
// and maps reserve storage only as far as the bytes that remain could back it.

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/little_endian.h"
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

  // Forced inline: record readers are long functions of many small reads, where the compiler
  // would otherwise stop inlining this one partway through.
  template <std::integral T>
  [[nodiscard, gnu::always_inline]] std::expected<T, RecordError> read_le() {
    if (remaining() < sizeof(T)) return std::unexpected(RecordError::short_read());
    const T value = load_le<T>(bytes_.data() + pos_);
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

/// Encoded width of a 32-bit word, the unit most records are counted in.
inline constexpr std::uint64_t kWordSize = 4;

/// `count` elements read one after the other into `out`, which starts empty. `min_size` is the
/// element's shortest encoding: storage is reserved only for what the remaining bytes could hold,
/// so a count larger than the data costs nothing up front and fails with the short read of the
/// first element that runs past the end. Filling the caller's list, rather than returning one,
/// keeps the hot readers free of moves.
template <class T, class Read>
[[nodiscard, gnu::always_inline]] inline std::expected<void, RecordError> read_list(RecordCursor& c, std::uint64_t count, std::uint64_t min_size,
                                                         Read read, std::vector<T>& out) {
  out.reserve(reservable(c, count, min_size));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto element = read(c);
    if (!element) return std::unexpected(std::move(element.error()));
    out.push_back(std::move(*element));
  }
  return {};
}

/// A u32 count, then that many elements as `read_list` reads them.
template <class T, class Read>
[[nodiscard, gnu::always_inline]] inline std::expected<void, RecordError> read_counted_list(RecordCursor& c, std::uint64_t min_size, Read read,
                                                                 std::vector<T>& out) {
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  return read_list(c, *count, min_size, std::move(read), out);
}

/// `count` entries of an integer key and a value into `out`, which starts empty. `min_value_size`
/// is the value's shortest encoding; the key adds its own width. A key that comes again replaces
/// the earlier entry's value.
template <std::integral K, class V, class ReadKey, class ReadValue>
[[nodiscard, gnu::always_inline]] inline std::expected<void, RecordError> read_map(RecordCursor& c, std::uint64_t count, ReadKey read_key,
                                                        std::uint64_t min_value_size, ReadValue read_value,
                                                        std::unordered_map<K, V>& out) {
  out.reserve(reservable(c, count, sizeof(K) + min_value_size));
  for (std::uint64_t i = 0; i < count; ++i) {
    auto key = read_key(c);
    if (!key) return std::unexpected(std::move(key.error()));
    auto value = read_value(c);
    if (!value) return std::unexpected(std::move(value.error()));
    out.insert_or_assign(*key, std::move(*value));
  }
  return {};
}

/// A u32 count, then that many entries as `read_map` reads them.
template <std::integral K, class V, class ReadKey, class ReadValue>
[[nodiscard, gnu::always_inline]] inline std::expected<void, RecordError> read_counted_map(RecordCursor& c, ReadKey read_key,
                                                                std::uint64_t min_value_size, ReadValue read_value,
                                                                std::unordered_map<K, V>& out) {
  auto count = read_u32(c);
  if (!count) return std::unexpected(std::move(count.error()));
  return read_map(c, *count, std::move(read_key), min_value_size, std::move(read_value), out);
}

}  // namespace marrowline
