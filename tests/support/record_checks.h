#pragma once
// Checks that the record-reader tests share: the messages of an error's field frames, and a
// record that must decode, encode back to its own bytes, and run short at every cut.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/record_cursor.h"
#include "common/record_error.h"

namespace marrowline::test {

/// The messages of `e`'s field frames, innermost first.
[[nodiscard]] inline std::vector<std::string> frame_messages(const RecordError& e) {
  std::vector<std::string> out;
  for (const auto& f : e.frames) out.push_back(f.message);
  return out;
}

/// Whether the short read of a cut record may come wrapped in field frames: it does where the
/// cut falls inside a fixed structure that a field list reads.
enum class CutFrames { None, Allowed };

/// Decodes `full` with `read` and expects it to be read to its end and to encode back to the same
/// bytes with `encode`; then expects every shorter prefix to fail with a short read ("failed to
/// fill whole buffer", shown as it is unless `frames` allows field frames). Returns the decoded
/// value, or nothing when `full` itself did not decode.
template <class Read, class Encode>
auto expect_round_trip_then_short_at_every_cut(std::span<const std::byte> full, Read read, Encode encode,
                                                CutFrames frames = CutFrames::None)
    -> std::optional<typename std::invoke_result_t<Read, RecordCursor&>::value_type> {
  RecordCursor c{full};
  auto got = read(c);
  if (!got) {
    ADD_FAILURE() << "the whole record does not decode: " << display(got.error());
    return std::nullopt;
  }
  EXPECT_EQ(c.position(), full.size());
  EXPECT_EQ(encode(*got), std::vector<std::byte>(full.begin(), full.end()));
  for (std::size_t len = 0; len < full.size(); ++len) {
    SCOPED_TRACE(len);
    RecordCursor cut{full.first(len)};
    auto short_got = read(cut);
    if (short_got) {
      ADD_FAILURE() << "a record cut to " << len << " bytes decodes";
      continue;
    }
    if (frames == CutFrames::None) {
      EXPECT_EQ(display(short_got.error()), "failed to fill whole buffer");
    } else {
      EXPECT_EQ(short_got.error().message, "failed to fill whole buffer");
    }
  }
  return std::move(*got);
}

}  // namespace marrowline::test
