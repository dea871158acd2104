#pragma once
// The bytes of a text input, line by line, read through one fixed buffer: the part that every line
// reader shares, whatever it does with the bytes. A line feed ends a line and is not handed out;
// the last line needs no line feed, and a line feed at the very end opens no empty line. A line
// longer than the buffer comes in several pieces, so no reader has to hold a line to see its end.

#include <cstddef>
#include <memory>
#include <string_view>

namespace marrowline::tools {

class LinePieces {
 public:
  /// Reads from `fd`, which stays the caller's.
  explicit LinePieces(int fd);

  /// The bytes of the current line that come next: up to its line feed or to the end of what one
  /// read brought in. `line_ends`: no more of this line follows, because its line feed or the end
  /// of the input came next. A line's last piece may be empty.
  struct Piece {
    std::string_view bytes;
    bool line_ends = false;
  };

  /// `End`: the input ended with no line begun.
  enum class Status { Piece, End, Error };

  /// The next piece into `piece`; its bytes stay valid until the next call.
  [[nodiscard]] Status next(Piece& piece);

  /// Passes over the rest of the current line: the next piece handed out is the next line's first.
  void skip_line() { skipping_ = line_open_; }

  /// Hands out the last `count` bytes of the last piece again, at the start of the next one and
  /// with more of the input behind them: for a sequence of bytes cut by the end of a read. The
  /// last piece must not have ended its line, and `count` must be small against the buffer.
  void keep(std::size_t count);

  /// The OS error number behind `Status::Error`.
  [[nodiscard]] int error() const { return error_; }

 private:
  /// Reads more behind the unread bytes, which move to the front first.
  [[nodiscard]] bool refill();

  static constexpr std::size_t kBufferSize = 8192;

  int fd_;
  /// On the heap: a reader is often a local, and 8 KiB is too much for a stack frame.
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool at_end_ = false;
  /// Bytes were kept for the next piece, which must bring more than them.
  bool kept_ = false;
  /// Some of the current line has been handed out or passed over.
  bool line_open_ = false;
  bool skipping_ = false;
  int error_ = 0;
};

}  // namespace marrowline::tools
