#pragma once
// One line of a spawn list: a single JSON value of which only the top-level object's `wcid`
// matters, and only when written as a non-negative integer literal that fits 64 bits.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "tools/inputs/json_error.h"

namespace marrowline::tools {

/// The whole line, untrimmed, read as one JSON document. A JSON failure comes back as the error;
/// otherwise the wcid (the low 32 bits of the last top-level `wcid` literal), or nothing when the
/// line names none in the required form.
[[nodiscard]] std::expected<std::optional<std::uint32_t>, JsonError> parse_spawn_line(std::string_view line);

}  // namespace marrowline::tools
