#include "tools/inputs/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace marrowline::tools {

LineReader::Status LineReader::next(std::string& line) {
  line.clear();
  while (true) {
    if (begin_ == end_) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        return Status::Error;
      }
      if (got == 0) {
        // A last line without a line feed still counts.
        const bool last = pending_;
        pending_ = false;
        skipping_ = false;
        return last ? finish(line) : Status::End;
      }
      begin_ = 0;
      end_ = static_cast<std::size_t>(got);
    }
    const std::string_view chunk(buffer_.data() + begin_, end_ - begin_);
    const auto newline = chunk.find('\n');
    const auto part = chunk.substr(0, newline);  // the whole chunk when no line feed is in it
    begin_ = newline == std::string_view::npos ? end_ : begin_ + newline + 1;
    if (skipping_) {
      skipping_ = newline == std::string_view::npos;
      continue;
    }
    pending_ = true;
    // One byte over the cap is allowed for a carriage return that the line end drops.
    if (line.size() + part.size() > max_line_bytes_ + 1) {
      std::string().swap(line);
      pending_ = false;
      skipping_ = newline == std::string_view::npos;
      return Status::TooLong;
    }
    line.append(part);
    if (newline == std::string_view::npos) continue;
    pending_ = false;
    return finish(line);
  }
}

LineReader::Status LineReader::finish(std::string& line) const {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > max_line_bytes_) {
    line.clear();
    return Status::TooLong;
  }
  return Status::Line;
}

}  // namespace marrowline::tools
