#include "tools/inputs/list_line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/text.h"

namespace marrowline::tools {

ListLineReader::Status ListLineReader::next(std::string& id) {
  id.clear();
  while (true) {
    if (begin_ == end_) {
      if (!at_end_ && !refill()) return Status::Error;
      if (begin_ == end_) {
        // A last line without a line feed still counts.
        if (in_line_ && end_line()) return Status::Id;
        return Status::End;
      }
    }
    const auto lead = static_cast<unsigned char>(buffer_[begin_]);
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
      const auto sequence = decode_utf8_sequence(std::string_view(buffer_.data() + begin_, end_ - begin_));
      if (!sequence.valid) {
        // A sequence cut by the end of one read goes on in the next.
        if (sequence.end == end_ - begin_ && !at_end_) {
          if (!refill()) return Status::Error;
          continue;
        }
        return Status::NotUtf8;
      }
      c = sequence.code_point;
      length = sequence.end;
    }
    const std::string_view bytes(buffer_.data() + begin_, length);
    begin_ += length;
    in_line_ = true;
    if (c == U'\n') {
      if (end_line()) return Status::Id;
      continue;
    }
    if (part_ == Part::Comment || part_ == Part::Skipping) continue;
    const bool white = is_unicode_white_space(c);
    if (part_ == Part::Leading) {
      if (white) continue;
      if (c == U'#') {
        part_ = Part::Comment;
        continue;
      }
      part_ = Part::Id;
    }
    if (white) {
      // White space inside an id counts towards its length; at the end of the line it is dropped,
      // so past the cap it is only noted, not held.
      if (!white_past_cap_ && id.size() + white_.size() + length <= max_id_bytes_) {
        white_.append(bytes);
      } else {
        white_past_cap_ = true;
      }
      continue;
    }
    if (white_past_cap_ || id.size() + white_.size() + length > max_id_bytes_) {
      part_ = Part::Skipping;
      white_.clear();
      white_past_cap_ = false;
      id.clear();
      reported_line_ = current_line_;
      return Status::TooLong;
    }
    id += white_;
    white_.clear();
    id.append(bytes);
  }
}

bool ListLineReader::refill() {
  // At most the first bytes of one sequence are left over.
  const std::size_t kept = end_ - begin_;
  std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
  begin_ = 0;
  end_ = kept;
  while (true) {
    const ssize_t got = ::read(fd_, buffer_.data() + kept, buffer_.size() - kept);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    if (got == 0) at_end_ = true;
    end_ += static_cast<std::size_t>(got);
    return true;
  }
}

bool ListLineReader::end_line() {
  const bool held_id = part_ == Part::Id;
  if (held_id) reported_line_ = current_line_;
  part_ = Part::Leading;
  white_.clear();
  white_past_cap_ = false;
  in_line_ = false;
  ++current_line_;
  return held_id;
}

}  // namespace marrowline::tools
