#include "tools/inputs/line_reader.h"

namespace marrowline::tools {

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  LinePieces::Piece piece;
  while (true) {
    const auto status = input_.next(piece);
    if (status == LinePieces::Status::End) return Status::End;
    if (status == LinePieces::Status::Error) return Status::Error;
    // One byte over the cap is allowed for a carriage return that the line end drops.
    if (line.size() + piece.bytes.size() > max_line_bytes_ + 1) {
      std::string().swap(line);
      input_.skip_line();
      return Status::TooLong;
    }
    line.append(piece.bytes);
    if (!piece.line_ends) continue;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > max_line_bytes_) {
      line.clear();
      return Status::TooLong;
    }
    return Status::Line;
  }
}

}  // namespace marrowline::tools
