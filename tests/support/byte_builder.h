/*
 * Builds byte buffers for hand-made fixtures by appending values in little-endian order. Every
 * appender returns the builder, so calls chain. The finished bytes are read back through span or
 * vec. Every multi-byte value goes through one shift-and-mask loop, and floats first go through
 * bit_cast to an integer of the same width.
 */
#pragma once
// A tiny little-endian byte builder for hand-made record fixtures.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace marrowline::test {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<std::uint8_t> raw) { for (auto b : raw) data_.push_back(std::byte{b}); }

  Bytes& u8(std::uint8_t v) { data_.push_back(std::byte{v}); return *this; }
  Bytes& u16(std::uint16_t v) { return le(v); }
  Bytes& u32(std::uint32_t v) { return le(v); }
  // Two's-complement conversion: -1 becomes 0xFFFFFFFF and is written as FF FF FF FF.
  Bytes& i32(std::int32_t v) { return le(static_cast<std::uint32_t>(v)); }
  Bytes& u64(std::uint64_t v) { return le(v); }
  Bytes& f32(float v) { return le(std::bit_cast<std::uint32_t>(v)); }
  Bytes& f64(double v) { return le(std::bit_cast<std::uint64_t>(v)); }
  // Copies the characters only, with no length or terminator; pstring adds the length.
  Bytes& raw(std::string_view s) { for (char ch : s) data_.push_back(static_cast<std::byte>(ch)); return *this; }
  Bytes& append(const Bytes& other) { data_.insert(data_.end(), other.data_.begin(), other.data_.end()); return *this; }
  Bytes& zeros(std::size_t n) { data_.insert(data_.end(), n, std::byte{0}); return *this; }
  /// Pads with zero bytes to the next multiple of 4 of the whole buffer.
  Bytes& align4() { while (data_.size() % 4) data_.push_back(std::byte{0}); return *this; }
  /// A 16-bit length prefix followed by the bytes (no alignment).
  Bytes& pstring(std::string_view s) { u16(static_cast<std::uint16_t>(s.size())); return raw(s); }

  [[nodiscard]] std::size_t size() const { return data_.size(); }
  [[nodiscard]] std::span<const std::byte> span() const { return data_; }
  [[nodiscard]] const std::vector<std::byte>& vec() const { return data_; }
  // Mutable access lets a test damage or truncate a buffer after it has been built.
  [[nodiscard]] std::vector<std::byte>& vec() { return data_; }

 private:
  template <class T>
  Bytes& le(T v) {
    // Emits the lowest byte first, so u16(0x1234) appends 0x34 and then 0x12. Every caller passes
    // an unsigned type (i32 converts first), so the shifts bring in zero bits.
    for (std::size_t i = 0; i < sizeof v; ++i) data_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  std::vector<std::byte> data_;
};

}  // namespace marrowline::test
