#pragma once
// The lines of a text input, read through one fixed buffer so that no line costs more memory than
// the cap its reader sets. A line feed ends a line and a carriage return just before it is
// dropped; the last line needs no line feed, and a line feed at the very end opens no empty line.

#include <array>
#include <cstddef>
#include <string>

namespace marrowline::tools {

class LineReader {
 public:
  /// Reads from `fd`, which stays the caller's; lines may be up to `max_line_bytes` long.
  LineReader(int fd, std::size_t max_line_bytes) : fd_(fd), max_line_bytes_(max_line_bytes) {}

  /// `TooLong`: the line passed the cap. It is reported before the rest of it is read; the next
  /// call passes over that rest.
  enum class Status { Line, TooLong, End, Error };

  /// The next line into `line`, or why there is none.
  [[nodiscard]] Status next(std::string& line);

  /// The OS error number behind `Status::Error`.
  [[nodiscard]] int error() const { return error_; }

 private:
  [[nodiscard]] Status finish(std::string& line) const;

  static constexpr std::size_t kBufferSize = 8192;

  int fd_;
  std::size_t max_line_bytes_;
  std::array<char, kBufferSize> buffer_{};
  std::size_t begin_ = 0, end_ = 0;
  /// Bytes of an unfinished line have been taken from the buffer.
  bool pending_ = false;
  /// The rest of an over-long line is being passed over.
  bool skipping_ = false;
  int error_ = 0;
};

}  // namespace marrowline::tools
