#pragma once
// A failure of the JSON reader as users see it: "{reason} at line {L} column {C}".

#include <cstddef>
#include <string>
#include <string_view>

namespace marrowline::tools {

struct JsonError {
  /// One of the reader's fixed reason texts ("trailing comma", "EOF while parsing an object", ...).
  std::string_view reason;
  /// Line of the byte where reading stopped, counted from 1.
  std::size_t line = 1;
  /// Bytes of that line read up to and including the stopping byte (0 when it stopped at the
  /// line's start, as at the end of an input that ends with a line feed).
  std::size_t column = 0;
};

/// "{reason} at line {L} column {C}".
[[nodiscard]] std::string describe(const JsonError& error);

}  // namespace marrowline::tools
