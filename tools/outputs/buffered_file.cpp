#include "tools/outputs/buffered_file.h"

#include "common/file_io.h"

namespace marrowline::tools {

Result<void> BufferedFile::write(std::string_view text) {
  // The buffer goes out only when full, so the file grows in whole, page-aligned 8 KiB steps. A
  // write that ends inside a page makes the kernel zero the rest of it and touch the page again
  // on the next write, which cost more than all the formatting of the lines.
  while (buffer_.size() + text.size() >= kBufferSize) {
    const auto room = kBufferSize - buffer_.size();
    buffer_.append(text.substr(0, room));
    text.remove_prefix(room);
    if (auto ok = flush(); !ok) return ok;
  }
  buffer_.append(text);
  return {};
}

Result<void> BufferedFile::flush() {
  auto ok = write_all(file_.fd, buffer_);
  if (ok) written_ += buffer_.size();
  buffer_.clear();
  return ok;
}

Result<void> BufferedFile::close() {
  if (auto ok = flush(); !ok) return ok;
  return file_.close();
}

}  // namespace marrowline::tools
