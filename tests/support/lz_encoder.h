#pragma once
// Builds compressed streams for fixtures: the decoded length as a little-endian u32, then flag
// bytes (bit 7 first, set = back-reference) each steering up to eight literals or back-references.

#include <cstddef>
#include <span>
#include <vector>

namespace marrowline::test {

/// A greedy encoder (window 4095, match lengths 2..17) whose output decompresses back to `input`.
/// The first item is always a literal, so the stream is never reported corrupt.
[[nodiscard]] std::vector<std::byte> compress_lrs(std::span<const std::byte> input);

}  // namespace marrowline::test
