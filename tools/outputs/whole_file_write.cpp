#include "tools/outputs/whole_file_write.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "common/file_io.h"

namespace marrowline::tools {

namespace {

// The error the kernel gives a write that would pass the file-size limit, asked before writing:
// a write that crosses the limit writes up to it first and only then fails.
[[nodiscard]] int over_size_limit(std::size_t length) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return errno;
  return limit.rlim_cur != RLIM_INFINITY && length > limit.rlim_cur ? EFBIG : 0;
}

// Claims the blocks of the new length, so no write into them can run out of room part-way. The
// file's length and bytes stay as they were even when the claim fails half done. On a file system
// that cannot claim blocks ahead the write takes its chances.
[[nodiscard]] int reserve(int fd, std::size_t length) {
  if (length == 0) return 0;
  while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length)) != 0) {
    if (errno == EOPNOTSUPP) return 0;
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Result<void> write_whole_file(const std::filesystem::path& path, std::string_view text, std::string_view context_verb,
                              std::span<const FileIdentity> inputs) {
  const auto failure = [&](Error cause) {
    return std::unexpected(context(std::move(cause), fmt::format("{} {}", context_verb, path_text(path))));
  };
  // Opened keeping its bytes: emptied first, the older file would be lost to any failure below.
  std::int64_t older_size = 0;
  auto opened = open_output(path, inputs, context_verb, OutputOpen::kCreateKeeping, &older_size);
  if (!opened) return std::unexpected(std::move(opened.error()));
  OpenFile file{*opened};
  // A file without older bytes has nothing to keep: it is written as far as it goes, and keeps
  // what landed, as every other output does.
  if (older_size > 0) {
    if (const int code = over_size_limit(text.size()); code != 0) return failure(Error::os(code));
    if (const int code = reserve(file.fd, text.size()); code != 0) return failure(Error::os(code));
  }
  // Nothing has moved the offset since the open: the text goes in from the file's start.
  if (auto written = write_all(file.fd, text); !written) return failure(std::move(written.error()));
  // Cuts what is left of a longer older file; never longer than the limit allowed above.
  if (::ftruncate(file.fd, static_cast<off_t>(text.size())) != 0) return failure(Error::os(errno));
  if (auto closed = file.close(); !closed) return failure(std::move(closed.error()));
  return {};
}

}  // namespace marrowline::tools
