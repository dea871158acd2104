/*
 * Builds the errors record readers return and renders them as text. Io and Invalid errors display
 * as one line, and Invalid adds its position in hex. Once field-list readers have attached frames
 * through add_frame, display instead produces a backtrace framed between two rule lines, and frame
 * 0 also carries the inner error's text.
 */
#include "common/record_error.h"

#include <fmt/format.h>

namespace marrowline {

namespace {
// Terminal escape sequences that turn bold on and set intensity back to normal; they wrap each
// frame's text.
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kNormal = "\x1b[22m";
constexpr std::string_view kOpenRule =
    "\n \u257A\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501"
    "\u2501\u2501\u2501\u2501\u2505 Backtrace \u2505\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501"
    "\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2501\u2578\n\n";

// The closing rule is built at run time from 53 repeated rule characters between two end caps,
// with the same surrounding newlines as the opening rule.
std::string close_rule() {
  std::string s = "\n \u257A";
  for (int i = 0; i < 53; ++i) s += "\u2501";
  s += "\u2578\n\n";
  return s;
}

std::string display_inner(const RecordError& e) {
  // Example: message "bad tag" at position 255 gives "bad tag at 0xff".
  if (e.kind == RecordError::Kind::Invalid) return fmt::format("{} at 0x{:x}", e.message, e.position);
  return e.message;
}
}  // namespace

RecordError RecordError::short_read() { return RecordError{Kind::Io, "failed to fill whole buffer", 0, {}}; }
RecordError RecordError::short_byte_run() { return RecordError{Kind::Io, "not enough bytes in reader", 0, {}}; }
RecordError RecordError::bad_seek() {
  return RecordError{Kind::Io, "invalid seek to a negative or overflowing position", 0, {}};
}
RecordError RecordError::os(std::string message) { return RecordError{Kind::Io, std::move(message), 0, {}}; }
RecordError RecordError::invalid(std::uint64_t position, std::string message) {
  return RecordError{Kind::Invalid, std::move(message), position, {}};
}

void RecordError::add_frame(std::string_view field, std::string_view type, const std::source_location& declared_at) {
  frames.push_back(ContextFrame{fmt::format("While parsing field '{}' in {}", field, type),
                                fmt::format("{}:{}", declared_at.file_name(), declared_at.line())});
}

std::string display(const RecordError& e) {
  // An error without frames prints as its single line, with no rules around it.
  if (!e.is_context()) return display_inner(e);
  std::string out(kOpenRule);
  for (std::size_t k = 0; k < e.frames.size(); ++k) {
    const auto& f = e.frames[k];
    std::string text;
    if (k == 0) {
      // The frame-0 message lines up under the inner error's text ("  0: Error: " is 11 wide).
      text = fmt::format("{}Error: {}{}\n           {}{}{}", kBold, display_inner(e), kNormal, kBold, f.message, kNormal);
    } else {
      text = f.message;
    }
    // Each frame is numbered from 0 in the order it was appended, and its declared location
    // follows on an indented "at" line.
    out += fmt::format(" {}: {}{}{}\n     at {}\n", k, kBold, text, kNormal, f.location);
  }
  out += close_rule();
  return out;
}

}  // namespace marrowline
