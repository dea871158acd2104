#pragma once
// The calendar block of a region record. Little-endian; strings carry a 16-bit length and are
// followed by an align step counted from the region record's first byte:
//   f64 base_time, u32 value_a, u32 value_b, u32 value_c, string label, align,
//   u32 T, T × { u32 start, u32 flag, string name, align },
//   u32 W, W × { string, align },
//   u32 S, S × { u32 start, string name, align }.
// Nothing downstream interprets the calendar; it is decoded because the blocks after it can only
// be found by reading through it.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "common/record_cursor.h"

namespace marrowline::dat {

struct TimeOfDay {
  std::uint32_t start = 0;
  /// True when its file word is non-zero.
  bool flag = false;
  std::string name;
  bool operator==(const TimeOfDay&) const = default;
};

struct Season {
  std::uint32_t start = 0;
  std::string name;
  [[nodiscard]] static std::expected<Season, RecordError> unpack(RecordCursor& c);
  bool operator==(const Season&) const = default;
};

struct GameTime {
  double base_time = 0;
  std::uint32_t value_a = 0;
  std::uint32_t value_b = 0;
  std::uint32_t value_c = 0;
  std::string label;
  std::vector<TimeOfDay> times_of_day;
  std::vector<std::string> names;
  std::vector<Season> seasons;
  [[nodiscard]] static std::expected<GameTime, RecordError> unpack(RecordCursor& c);
  bool operator==(const GameTime&) const = default;
};

}  // namespace marrowline::dat
