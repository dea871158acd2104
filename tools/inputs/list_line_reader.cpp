#include "tools/inputs/list_line_reader.h"

#include "common/text.h"

namespace marrowline::tools {

ListLineReader::Status ListLineReader::next(std::string& id) {
  id.clear();
  while (true) {
    if (rest_.bytes.empty()) {
      if (rest_.line_ends) {
        rest_.line_ends = false;
        if (end_line()) return Status::Id;
        continue;
      }
      const auto status = input_.next(rest_);
      if (status == LinePieces::Status::End) return Status::End;
      if (status == LinePieces::Status::Error) return Status::Error;
      continue;
    }
    const auto lead = static_cast<unsigned char>(rest_.bytes.front());
    char32_t c = lead;
    std::size_t length = 1;
    if (lead >= 0x80) {
      const auto sequence = decode_utf8_sequence(rest_.bytes);
      if (!sequence.valid) {
        // A sequence cut by the end of one read goes on in the next.
        if (sequence.end == rest_.bytes.size() && !rest_.line_ends) {
          input_.keep(rest_.bytes.size());
          rest_.bytes = {};
          continue;
        }
        return Status::NotUtf8;
      }
      c = sequence.code_point;
      length = sequence.end;
    }
    const std::string_view bytes = rest_.bytes.substr(0, length);
    rest_.bytes.remove_prefix(length);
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

bool ListLineReader::end_line() {
  const bool held_id = part_ == Part::Id;
  if (held_id) reported_line_ = current_line_;
  part_ = Part::Leading;
  white_.clear();
  white_past_cap_ = false;
  ++current_line_;
  return held_id;
}

}  // namespace marrowline::tools
