#include "tools/inputs/landblock_spec.h"

#include <fcntl.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"
#include "common/text.h"
#include "tools/inputs/list_line_reader.h"
#include "tools/inputs/number.h"

namespace marrowline::tools {
namespace {

constexpr std::uint32_t kMaxLandblockId = 0xFFFF;

[[nodiscard]] std::string_view strip_repeated_prefix(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

[[nodiscard]] Error wider_than_16_bits(std::string message) {
  return context(Error::msg(std::string(kOutOfRangeConversionReason)), std::move(message));
}

/// The longest id text held. An id is a few hex digits; without a cap a file that never ends a
/// line (a device, an endless pipe) would be held in memory whole. Blank lines, comments and the
/// white space around an id have no cap, as they are passed over, not held.
constexpr std::size_t kMaxIdBytes = 4096;

/// The most ids a list may hold: sixteen times every landblock. Repeats are baked again, so a
/// list has no natural length, and an endless pipe must not fill memory with ids.
constexpr std::size_t kMaxListIds = std::size_t{1} << 20;

// The ids of the list file, read line by line through one fixed buffer. A failure to read the
// file (the OS's, or bytes that are not UTF-8) wins over every failure of a line; among those, the
// first line's wins. So after a bad line reading goes on, holding nothing, only to find a read
// failure further on, and an over-long id or too many ids end it as they would end any reading.
[[nodiscard]] Result<std::vector<std::uint16_t>> parse_list_file(std::string_view path) {
  const std::string shown_path = path_text(path);
  const auto read_failure = [&](Error cause) {
    return std::unexpected(context(std::move(cause), fmt::format("read landblock list `{}`", shown_path)));
  };
  // Opened blocking: "@/dev/stdin" and named pipes are meant to be waited for.
  OpenFile file{::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return read_failure(Error::os(errno));

  ListLineReader reader(file.fd, kMaxIdBytes);
  std::vector<std::uint16_t> ids;
  std::optional<Error> bad_line;
  const auto fail_line = [&](Error error) {
    if (bad_line) return;
    bad_line = std::move(error);
    std::vector<std::uint16_t>().swap(ids);
  };
  std::size_t entries = 0;
  std::string text;
  while (true) {
    const auto status = reader.next(text);
    if (status == ListLineReader::Status::End) break;
    if (status == ListLineReader::Status::Error) return read_failure(Error::os(reader.error()));
    if (status == ListLineReader::Status::NotUtf8) {
      return read_failure(Error::msg("stream did not contain valid UTF-8"));
    }
    if (status == ListLineReader::Status::TooLong) {
      fail_line(context(Error::msg(fmt::format("line is longer than {} bytes", kMaxIdBytes)),
                        fmt::format("landblock list `{}` line {}", shown_path, reader.line_number())));
      break;
    }
    if (++entries > kMaxListIds) {
      fail_line(context(Error::msg(fmt::format("list is longer than {} ids", kMaxListIds)),
                        fmt::format("landblock list `{}`", shown_path)));
      break;
    }
    if (bad_line) continue;
    auto value = parse_hex_u32(text);
    if (!value) {
      fail_line(context(std::move(value.error()),
                        fmt::format("landblock list `{}` line {}", shown_path, reader.line_number())));
    } else if (*value > kMaxLandblockId) {
      fail_line(
          wider_than_16_bits(fmt::format("landblock id `{}` is wider than 16 bits — expected packed key", text)));
    } else {
      ids.push_back(static_cast<std::uint16_t>(*value));
    }
  }
  if (bad_line) return std::unexpected(std::move(*bad_line));
  return ids;
}

[[nodiscard]] Result<std::vector<std::uint16_t>> parse_rectangle(std::string_view low_text,
                                                                 std::string_view high_text) {
  auto lo = parse_hex_u32(low_text);
  if (!lo) return std::unexpected(std::move(lo.error()));
  auto hi = parse_hex_u32(high_text);
  if (!hi) return std::unexpected(std::move(hi.error()));

  if (*hi < *lo) {
    return std::unexpected(Error::msg(fmt::format("--landblocks range high `0x{:X}` is below low `0x{:X}`", *hi, *lo)));
  }
  if (*lo > kMaxLandblockId)
    return std::unexpected(wider_than_16_bits(fmt::format("range bound `0x{:X}` is wider than 16 bits", *lo)));
  if (*hi > kMaxLandblockId)
    return std::unexpected(wider_than_16_bits(fmt::format("range bound `0x{:X}` is wider than 16 bits", *hi)));

  const std::uint32_t x_lo = *lo >> 8;
  const std::uint32_t y_lo = *lo & 0xFF;
  const std::uint32_t x_hi = *hi >> 8;
  const std::uint32_t y_hi = *hi & 0xFF;
  // hi >= lo already holds, so only the y bytes can be out of order here.
  if (x_hi < x_lo || y_hi < y_lo) {
    return std::unexpected(Error::msg(fmt::format(
        "--landblocks rectangle: hi=(0x{:X},0x{:X}) must dominate lo=(0x{:X},0x{:X})", x_hi, y_hi, x_lo, y_lo)));
  }

  std::vector<std::uint16_t> ids;
  ids.reserve(std::size_t{x_hi - x_lo + 1} * std::size_t{y_hi - y_lo + 1});
  for (std::uint32_t x = x_lo; x <= x_hi; ++x) {
    for (std::uint32_t y = y_lo; y <= y_hi; ++y) ids.push_back(static_cast<std::uint16_t>((x << 8) | y));
  }
  return ids;
}

}  // namespace

Result<std::uint32_t> parse_hex_u32(std::string_view text) {
  const std::string_view trimmed = trim_unicode_white_space(text);
  // Each prefix is stripped in its own pass, "0x" first: "0x0X1F" reads as 1F but "0X0x1F" does not.
  std::string_view digits = strip_repeated_prefix(trimmed, "0x");
  digits = strip_repeated_prefix(digits, "0X");
  auto value = parse_u32_radix(digits, 16);
  if (!value)
    return std::unexpected(context(Error::msg(std::move(value.error())), fmt::format("parse hex u32 `{}`", trimmed)));
  return *value;
}

std::optional<std::string_view> landblock_list_path(std::string_view spec) {
  const std::string_view s = trim_unicode_white_space(spec);
  if (!s.starts_with('@')) return std::nullopt;
  return s.substr(1);
}

Result<std::vector<std::uint16_t>> parse_landblock_spec(std::string_view spec) {
  // "@" decides first, so a list path may itself contain "..".
  if (const auto path = landblock_list_path(spec)) return parse_list_file(*path);
  const std::string_view s = trim_unicode_white_space(spec);

  if (const auto dots = s.find(".."); dots != std::string_view::npos) {
    return parse_rectangle(s.substr(0, dots), s.substr(dots + 2));
  }

  auto value = parse_hex_u32(s);
  if (!value) return std::unexpected(std::move(value.error()));
  if (*value > kMaxLandblockId)
    return std::unexpected(wider_than_16_bits(fmt::format("landblock id `{}` is wider than 16 bits", s)));
  return std::vector<std::uint16_t>{static_cast<std::uint16_t>(*value)};
}

}  // namespace marrowline::tools
