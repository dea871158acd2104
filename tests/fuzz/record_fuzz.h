#pragma once
// The record targets differ only in the reader they call and in what their formats allow at the end
// of a record and in a rejected value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include <fmt/format.h>

#include "common/record_cursor.h"
#include "tests/fuzz/fuzz_input.h"

namespace marrowline::fuzz {

/// What a record format allows beyond the rules every reader shares.
struct RecordRules {
  /// How far a successful read may leave the position past the record's end: only a final align
  /// step puts it there, onto a multiple of 4, so never more than 3 bytes; 0 for formats whose last
  /// step is always a read.
  std::uint64_t past_end = 0;
  /// The format holds animation hooks, whose type word may be out of range.
  bool hooks = false;
  /// The format holds a signed placement count, which may be negative.
  bool placements = false;
};

[[nodiscard]] inline std::uint32_t word_at(std::span<const std::byte> bytes, std::uint64_t at) {
  std::uint32_t w = 0;
  std::memcpy(&w, bytes.data() + at, sizeof w);
  return w;
}

/// Checks one failed read: a short read, or a value the format rejects, named where it was read.
inline void check_failure(const RecordError& e, std::span<const std::byte> bytes, const RecordRules& rules) {
  if (e.kind == RecordError::Kind::Io) {
    // No record read here has a byte-array field, and no position of an in-memory record nears 2^64.
    require(e.message == "failed to fill whole buffer", "a record fails only by a short read or a rejected value");
    return;
  }
  // A value is rejected only after it was read, so the position lies within the record, past it.
  require(e.position <= bytes.size(), "a rejection names a position within the record");
  if (rules.hooks && e.position >= 8) {
    // The type word is read, then the second word, then the type judged.
    const auto type = word_at(bytes, e.position - 8);
    if (type > 26 && e.message == fmt::format("Unsupported AnimationHook type: 0x{:08X}", type)) return;
  }
  if (rules.placements && e.position >= 4) {
    const auto count = static_cast<std::int32_t>(word_at(bytes, e.position - 4));
    if (count < 0 &&
        e.message == fmt::format("SetupModel 0x{:08X} declared negative placement count {}", word_at(bytes, 0), count))
      return;
  }
  require(false, "a rejected value is one the format rejects, told as it was read");
}

/// Reads one record from the whole input with `read(cursor)`, then checks what the reading rules
/// allow: where the position may end, that the bytes after it were never looked at, and that the
/// last bytes read were needed.
template <class Read>
void read_record(const std::uint8_t* data, std::size_t size, Read read, const RecordRules& rules = {}) {
  const auto bytes = bytes_of(data, size);
  RecordCursor c{bytes};
  auto record = read(c);
  if (!record) {
    check_failure(record.error(), bytes, rules);
    return;
  }
  const std::uint64_t end = c.position();
  if (end > size) {
    require(end % 4 == 0 && end - size <= rules.past_end, "position past the end only through a final align step");
  } else {
    RecordCursor prefix{bytes.first(static_cast<std::size_t>(end))};
    require(read(prefix).has_value() && prefix.position() == end, "bytes after the record are never looked at");
  }
  // The last read ended at most `past_end` bytes before `end` (a final align skips no more), and
  // that read needed its last byte.
  require(end > rules.past_end, "a record reads at least one byte");
  RecordCursor cut{bytes.first(static_cast<std::size_t>(end - rules.past_end - 1))};
  require(!read(cut).has_value(), "a record one byte short of its last read fails");
}

}  // namespace marrowline::fuzz
