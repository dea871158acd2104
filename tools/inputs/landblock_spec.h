#pragma once
// Hexadecimal ids of the command line and the `--landblocks` specification: one id, an inclusive
// rectangle of two ids joined by "..", or "@" and the path of a UTF-8 file with one id per line.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace marrowline::tools {

/// Reads a 32-bit hexadecimal id. `text` must be valid UTF-8; it is trimmed of Unicode white
/// space, then leading "0x" runs and after them leading "0X" runs are dropped. The error's
/// outermost message quotes the trimmed text; its cause is the number reader's reason.
[[nodiscard]] Result<std::uint32_t> parse_hex_u32(std::string_view text);

/// Turns the `--landblocks` text (valid UTF-8) into the landblock ids to bake, in baking order;
/// duplicates are kept and the list may be empty. Reads the list file of the "@" form, nothing
/// else, line by line: an id text longer than 4096 bytes is refused before the rest of it is
/// read, and a list of more than 1,048,576 ids before the rest of the list is read. A file that
/// cannot be read, or is not UTF-8, is refused as such; otherwise the first bad line is named.
[[nodiscard]] Result<std::vector<std::uint16_t>> parse_landblock_spec(std::string_view spec);

/// The path of the list file that the `--landblocks` text names, when it has the "@" form.
[[nodiscard]] std::optional<std::string_view> landblock_list_path(std::string_view spec);

}  // namespace marrowline::tools
