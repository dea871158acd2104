#include "tools/inputs/spawn_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

#include "common/error.h"
#include "common/text.h"
#include "tools/inputs/spawn_line.h"

namespace marrowline::tools {

namespace {

constexpr std::size_t kReadBuffer = 8192;
/// Longest spawn line kept in memory. Real lines are a few hundred bytes; without a cap one line
/// could take as much memory as the file is long.
constexpr std::size_t kMaxLineBytes = std::size_t{16} << 20;

// Hands out the file's lines through one fixed read buffer. A line feed ends a line and a carriage
// return just before it is dropped; the last line needs no line feed.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  ~LineReader() { ::close(fd_); }

  /// `TooLong`: a line of more than kMaxLineBytes bytes was read to its end and dropped.
  enum class Status { Line, TooLong, End, Error };

  Status next(std::string& line) {
    line.clear();
    bool too_long = false;
    while (true) {
      if (begin_ == end_) {
        const auto n = ::read(fd_, buffer_, kReadBuffer);
        if (n < 0) {
          if (errno == EINTR) continue;
          error_ = errno;
          return Status::Error;
        }
        if (n == 0) {
          // A last line without a line feed still counts.
          const bool last = pending_;
          pending_ = false;
          if (!last) return Status::End;
          return too_long || line.size() > kMaxLineBytes ? Status::TooLong : Status::Line;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
      }
      pending_ = true;
      const std::string_view chunk(buffer_ + begin_, end_ - begin_);
      const auto nl = chunk.find('\n');
      const auto part = chunk.substr(0, nl);  // the whole chunk when no line feed is in it
      // One byte over the cap is allowed for a carriage return that the line end drops.
      if (!too_long && line.size() + part.size() > kMaxLineBytes + 1) {
        too_long = true;
        std::string().swap(line);
      }
      if (!too_long) line.append(part);
      if (nl == std::string_view::npos) {
        begin_ = end_;
        continue;
      }
      begin_ += nl + 1;
      pending_ = false;
      if (too_long) return Status::TooLong;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > kMaxLineBytes) {
        line.clear();
        return Status::TooLong;
      }
      return Status::Line;
    }
  }

  [[nodiscard]] int error() const { return error_; }

 private:
  int fd_;
  char buffer_[kReadBuffer];
  std::size_t begin_ = 0, end_ = 0;
  /// Bytes of an unfinished line have been taken from the buffer.
  bool pending_ = false;
  int error_ = 0;
};

}  // namespace

std::vector<std::uint32_t> read_spawn_wcids(const std::filesystem::path& path) {
  std::vector<std::uint32_t> wcids;
  // O_NONBLOCK: a FIFO under the list's name would otherwise wait for a writer for ever. It is
  // refused below, and on a regular file the flag changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return wcids;
  LineReader reader(fd);
  // A FIFO, a device or a folder has no end that a list can rely on (a device of zeros never
  // ends its first line), so it counts as unreadable.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    spdlog::warn("spawn list `{}` is not a regular file \u2014 ignored", path_text(path.native()));
    return wcids;
  }
  std::string line;
  std::uint64_t line_no = 0;
  while (true) {
    const auto status = reader.next(line);
    if (status == LineReader::Status::End) break;
    if (status == LineReader::Status::Error) {
      // A read error does not go away by asking again, so the list ends here and the landblock
      // keeps the rows read so far.
      spdlog::warn("spawn list `{}` unreadable, using the {} rows read before: {}", path_text(path.native()),
                   wcids.size(), IoError::from_errno(reader.error()).message);
      break;
    }
    ++line_no;
    if (status == LineReader::Status::TooLong) {
      spdlog::warn("spawn list `{}` line {} is longer than {} bytes \u2014 skipped", path_text(path.native()), line_no,
                   kMaxLineBytes);
      continue;
    }
    if (!is_valid_utf8(line)) continue;
    if (trim_unicode_white_space(line).empty()) continue;
    auto parsed = parse_spawn_line(line);
    if (!parsed) {
      spdlog::warn("spawn-json parse error in `{}` line {}: {}", path_text(path.native()), line_no, describe(parsed.error()));
      continue;
    }
    if (*parsed) wcids.push_back(**parsed);
  }
  return wcids;
}

}  // namespace marrowline::tools
