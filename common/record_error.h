#pragma once
// The error every record reader returns: a short read or bad seek (Io), a rejected value (Invalid),
// or either of those wrapped in field-context frames by field-list readers (Context).

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace marrowline {

struct ContextFrame {
  /// "While parsing field '{field}' in {Type}".
  std::string message;
  /// Where the field is declared in our source, "path:line".
  std::string location;
};

struct RecordError {
  enum class Kind { Io, Invalid };

  /// The inner error's form; a Context is an Io or Invalid error with frames.
  Kind kind = Kind::Io;
  /// Io: the I/O message; Invalid: the rejection message.
  std::string message;
  /// Invalid only: the cursor position the rejection refers to.
  std::uint64_t position = 0;
  /// Field-context frames, innermost first; empty unless the error passed a field-list reader.
  std::vector<ContextFrame> frames;

  /// "failed to fill whole buffer"
  [[nodiscard]] static RecordError short_read();
  /// "not enough bytes in reader": a fixed run of single bytes that runs short.
  [[nodiscard]] static RecordError short_byte_run();
  /// "invalid seek to a negative or overflowing position"
  [[nodiscard]] static RecordError bad_seek();
  /// An operating-system error met while a field-list reader read straight from a file.
  [[nodiscard]] static RecordError os(std::string message);
  [[nodiscard]] static RecordError invalid(std::uint64_t position, std::string message);

  [[nodiscard]] bool is_context() const { return !frames.empty(); }

  /// Appends the frame of a failed field (innermost frames are added first).
  void add_frame(std::string_view field, std::string_view type, const std::source_location& declared_at);
};

/// The display text: the message, "{message} at 0x{pos:x}", or the framed backtrace block.
[[nodiscard]] std::string display(const RecordError& e);

}  // namespace marrowline
