#include "tests/support/lz_encoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace marrowline::test {

namespace {

constexpr std::size_t kWindow = 4095;
constexpr std::size_t kMinMatch = 2;
constexpr std::size_t kMaxMatch = 17;
constexpr std::size_t kNone = SIZE_MAX;

// Appends items behind a flag byte that is patched as each item's kind becomes known.
class ItemWriter {
 public:
  explicit ItemWriter(std::vector<std::byte>& out) : out_(out) {}

  void literal(std::byte b) {
    next_item(false);
    out_.push_back(b);
  }
  void back_reference(std::size_t distance, std::size_t length) {
    next_item(true);
    out_.push_back(static_cast<std::byte>(distance & 0xFF));
    out_.push_back(static_cast<std::byte>(((distance >> 8) << 4) | (length - kMinMatch)));
  }

 private:
  void next_item(bool is_reference) {
    if (mask_ == 0) {
      flag_at_ = out_.size();
      out_.push_back(std::byte{0});
      mask_ = 0x80;
    }
    if (is_reference) out_[flag_at_] |= static_cast<std::byte>(mask_);
    mask_ >>= 1;
  }

  std::vector<std::byte>& out_;
  std::size_t flag_at_ = 0;
  std::uint8_t mask_ = 0;
};

std::size_t key_of(std::span<const std::byte> in, std::size_t pos) {
  return static_cast<std::size_t>(in[pos]) << 8 | static_cast<std::size_t>(in[pos + 1]);
}

}  // namespace

std::vector<std::byte> compress_lrs(std::span<const std::byte> input) {
  std::vector<std::byte> out;
  const auto n = static_cast<std::uint32_t>(input.size());
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::byte>((n >> shift) & 0xFF));

  // Hash chains over two-byte prefixes: head holds the latest position with a prefix, previous
  // links each position to the one before it with the same prefix.
  std::vector<std::size_t> head(1u << 16, kNone);
  std::vector<std::size_t> previous(input.size(), kNone);
  auto remember = [&](std::size_t pos) {
    if (pos + 1 >= input.size()) return;
    const auto key = key_of(input, pos);
    previous[pos] = head[key];
    head[key] = pos;
  };

  ItemWriter writer(out);
  std::size_t pos = 0;
  while (pos < input.size()) {
    std::size_t best_length = 0;
    std::size_t best_distance = 0;
    // Position 0 has nothing behind it: the first item must be a literal.
    if (pos + 1 < input.size()) {
      const auto limit = std::min(kMaxMatch, input.size() - pos);
      for (auto cand = head[key_of(input, pos)]; cand != kNone && pos - cand <= kWindow; cand = previous[cand]) {
        std::size_t length = 0;
        // Overlapping matches are fine: the decoder copies byte by byte from output equal to input.
        while (length < limit && input[cand + length] == input[pos + length]) ++length;
        if (length > best_length) {
          best_length = length;
          best_distance = pos - cand;
          if (length == limit) break;
        }
      }
    }
    if (best_length >= kMinMatch) {
      writer.back_reference(best_distance, best_length);
      for (std::size_t k = 0; k < best_length; ++k) remember(pos + k);
      pos += best_length;
    } else {
      writer.literal(input[pos]);
      remember(pos);
      ++pos;
    }
  }
  return out;
}

}  // namespace marrowline::test
