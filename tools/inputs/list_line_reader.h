#pragma once
// The id lines of a landblock list file. Each line is trimmed of Unicode white space at both ends,
// which takes a carriage return before the line feed with it; a line that is then empty or starts
// with "#" is skipped. Blank lines, comments and the white space around an id are passed over as
// they stream by, whatever their length; only the text of an id is held, and only up to a cap.
// Every byte is checked to be UTF-8, the passed-over ones too.

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/inputs/line_pieces.h"

namespace marrowline::tools {

class ListLineReader {
 public:
  /// Reads from `fd`, which stays the caller's; an id's text may be up to `max_id_bytes` long.
  ListLineReader(int fd, std::size_t max_id_bytes) : input_(fd), max_id_bytes_(max_id_bytes) {}

  /// `TooLong`: the text of an id passed the cap. It is reported before the rest of its line is
  /// read; the next call passes over that rest. `NotUtf8`: a byte that is no part of UTF-8 text.
  enum class Status { Id, TooLong, NotUtf8, End, Error };

  /// The trimmed text of the next line that is neither blank nor a comment into `id`, or why
  /// there is none.
  [[nodiscard]] Status next(std::string& id);

  /// The number of the line that the last `Id` or `TooLong` came from, counting every line from 1.
  [[nodiscard]] std::size_t line_number() const { return reported_line_; }

  /// The OS error number behind `Status::Error`.
  [[nodiscard]] int error() const { return input_.error(); }

 private:
  enum class Part { Leading, Comment, Id, Skipping };

  /// Ends the current line; `Id` when it held one.
  [[nodiscard]] bool end_line();

  LinePieces input_;
  std::size_t max_id_bytes_;
  /// What is left of the last piece: a call may return in the middle of one.
  LinePieces::Piece rest_;
  Part part_ = Part::Leading;
  /// White space after the id text so far: inner white space when more of the id follows, dropped
  /// when the line ends. Held only while the id with it stays within the cap.
  std::string white_;
  bool white_past_cap_ = false;
  std::size_t current_line_ = 1;
  std::size_t reported_line_ = 0;
};

}  // namespace marrowline::tools
