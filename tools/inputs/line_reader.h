#pragma once
// The lines of a text input, each held whole up to a cap that its reader sets, so that no line
// costs more memory than that. A carriage return just before a line feed is dropped.

#include <cstddef>
#include <string>

#include "tools/inputs/line_pieces.h"

namespace marrowline::tools {

class LineReader {
 public:
  /// Reads from `fd`, which stays the caller's; lines may be up to `max_line_bytes` long.
  LineReader(int fd, std::size_t max_line_bytes) : input_(fd), max_line_bytes_(max_line_bytes) {}

  /// `TooLong`: the line passed the cap. It is reported before the rest of it is read; the next
  /// call passes over that rest.
  enum class Status { Line, TooLong, End, Error };

  /// The next line into `line`, or why there is none.
  [[nodiscard]] Status next(std::string& line);

  /// The OS error number behind `Status::Error`.
  [[nodiscard]] int error() const { return input_.error(); }

 private:
  LinePieces input_;
  std::size_t max_line_bytes_;
};

}  // namespace marrowline::tools
