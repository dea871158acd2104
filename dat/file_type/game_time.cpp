/*
 * Decodes the calendar block of a region record field by field from a shared cursor, so the order
 * of the reads is the byte order. The first failing read ends the decode with its RecordError. The
 * cursor is left just past the last season, where the region record's next block begins.
 */
#include "dat/file_type/game_time.h"

#include "dat/utils.h"

namespace marrowline::dat {

namespace {

// Smallest encoded sizes, so a count from a damaged record cannot reserve more than the bytes
// left could hold: a 4-byte word (or two) plus an empty string's 2-byte length.
constexpr std::uint64_t kMinTimeOfDaySize = 10;
constexpr std::uint64_t kMinNameSize = 2;
constexpr std::uint64_t kMinSeasonSize = 6;

[[nodiscard]] std::expected<TimeOfDay, RecordError> read_time_of_day(RecordCursor& c) {
  TimeOfDay out;
  auto start = read_u32(c);
  if (!start) return std::unexpected(std::move(start.error()));
  out.start = *start;
  auto flag = read_bool32(c);
  if (!flag) return std::unexpected(std::move(flag.error()));
  out.flag = *flag;
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  return out;
}

}  // namespace

std::expected<Season, RecordError> Season::unpack(RecordCursor& c) {
  Season out;
  auto start = read_u32(c);
  if (!start) return std::unexpected(std::move(start.error()));
  out.start = *start;
  auto name = read_aligned_string(c);
  if (!name) return std::unexpected(std::move(name.error()));
  out.name = std::move(*name);
  return out;
}

std::expected<GameTime, RecordError> GameTime::unpack(RecordCursor& c) {
  GameTime out;
  auto base_time = read_f64(c);
  if (!base_time) return std::unexpected(std::move(base_time.error()));
  out.base_time = *base_time;
  // The three plain words follow base_time directly, in the order a, b, c.
  for (auto* word : {&out.value_a, &out.value_b, &out.value_c}) {
    auto v = read_u32(c);
    if (!v) return std::unexpected(std::move(v.error()));
    *word = *v;
  }
  auto label = read_aligned_string(c);
  if (!label) return std::unexpected(std::move(label.error()));
  out.label = std::move(*label);

  // Each list is a u32 count followed by its entries. With 100 bytes left, a damaged count cannot
  // reserve storage for more than 10 times of day at 10 bytes each.
  if (auto ok = read_counted_list(c, kMinTimeOfDaySize, read_time_of_day, out.times_of_day); !ok)

    return std::unexpected(std::move(ok.error()));
  // read_aligned_string is used directly as the element reader, so each name is one string and
  // nothing more.
  if (auto ok = read_counted_list(c, kMinNameSize, read_aligned_string, out.names); !ok)
    return std::unexpected(std::move(ok.error()));
  // Seasons come last. Whatever follows belongs to the region record's later blocks.
  if (auto ok = read_counted_list(c, kMinSeasonSize, &Season::unpack, out.seasons); !ok)
    return std::unexpected(std::move(ok.error()));
  return out;
}

}  // namespace marrowline::dat
