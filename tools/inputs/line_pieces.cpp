/*
 * Hands out a descriptor's bytes as line pieces through one fixed buffer. `next` scans the unread
 * bytes for a line feed and calls `refill`, which moves them to the front and reads more behind
 * them. `skip_line` and `keep` only set state that the next `next` call acts on.
 */
#include "tools/inputs/line_pieces.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace marrowline::tools {

LinePieces::LinePieces(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

LinePieces::Status LinePieces::next(Piece& piece) {
  while (true) {
    // Refill when nothing is unread, or when kept bytes still need more input behind them; once
    // the input has ended, no refill is tried.
    if ((begin_ == end_ || kept_) && !at_end_) {
      if (!refill()) return Status::Error;
      continue;
    }
    const std::string_view unread(buffer_.get() + begin_, end_ - begin_);
    const auto newline = unread.find('\n');
    if (newline == std::string_view::npos && at_end_) {
      // A last line without a line feed still counts.
      begin_ = end_;
      // With nothing unread and no line begun, a final line feed opens no empty line.
      if (!line_open_ && unread.empty()) return Status::End;
      line_open_ = false;
      if (std::exchange(skipping_, false)) continue;
      piece = {unread, true};
      return Status::Piece;
    }
    piece = {unread.substr(0, newline), newline != std::string_view::npos};
    begin_ = piece.line_ends ? begin_ + newline + 1 : end_;
    line_open_ = !piece.line_ends;
    if (skipping_) {
      skipping_ = line_open_;
      continue;
    }
    return Status::Piece;
  }
}

void LinePieces::keep(std::size_t count) {
  begin_ = end_ - count;
  kept_ = true;
}

bool LinePieces::refill() {
  const std::size_t kept = end_ - begin_;
  // Moving the unread bytes to the front leaves `kBufferSize - kept` bytes free for the read.
  std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  while (true) {
    const ssize_t got = ::read(fd_, buffer_.get() + kept, kBufferSize - kept);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (got == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(got);
    kept_ = false;
    return true;
  }
}

}  // namespace marrowline::tools
