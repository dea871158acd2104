#pragma once
// The JSON value forms of every JSON Lines file the tool writes, as appenders onto the line being
// built. They sit on the hot path of every manifest line, so none allocates beyond the growth of
// `out` itself.

#include <cstdint>
#include <string>
#include <string_view>

namespace marrowline::tools {

/// Base 10, no sign, no leading zeros.
void append_decimal(std::string& out, std::uint64_t value);
/// A JSON string holding "0x" and eight upper-case hex digits: "0x02000001".
void append_id(std::string& out, std::uint32_t id);
/// Six digits after the point, the exact value rounded half to even; zero of either sign gives
/// 0.000000, other negatives keep their minus even when they round to zero. JSON has no text for
/// NaN or the infinities, so they are written null. A float is passed widened, which keeps its text.
void append_six_decimal(std::string& out, double value);
void append_bool(std::string& out, bool value);
void append_null(std::string& out);
/// A quoted JSON string of valid UTF-8 text: `"` and `\` escaped, U+0000..U+001F as the two-letter
/// escapes where JSON has one and as \u00xx otherwise; everything else as it stands.
void append_json_string(std::string& out, std::string_view text);

/// "[" then each item written by `append_item(out, item)`, separated by ",", then "]".
template <class Range, class AppendItem>
void append_array(std::string& out, const Range& items, AppendItem&& append_item) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    append_item(out, item);
  }
  out += ']';
}

}  // namespace marrowline::tools
